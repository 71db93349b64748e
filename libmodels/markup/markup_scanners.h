// The shared HTML and CSS scanners of the main thread and the scans at the caret they run.
#pragma once

#include <string>

namespace orvik {

class THtmlParser;
class TCssParser;
struct TLangsItemInfo;

// Made on first use; FreeSharedMarkupScanners ends them (finalisation, tests).
THtmlParser& SharedHtmlScanner();
TCssParser& SharedCssScanner();
void FreeSharedMarkupScanners();

// Runs the shared HTML scanner over the tag at ItemInfo's position in its document; false when
// the position lies in no tag and not after a "<". The scanned text stays valid until the next scan.
bool ScanHtmlAtCaret(TLangsItemInfo& itemInfo);
// The CSS context at ItemInfo's position with the shared CSS scanner; offsets are those of the
// document (a style range of a page is scanned alone). False for a position past the text.
bool ScanCssAtCaret(TLangsItemInfo& itemInfo);
// The document text of the last scan.
const std::string& LastMarkupScanText();

}  // namespace orvik
