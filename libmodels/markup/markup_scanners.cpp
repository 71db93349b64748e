// The shared markup scanners and the scans at the caret.
#include "libmodels/markup/markup_scanners.h"

#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_intf.h"
#include "libmodels/markup/markup_opts.h"
#include "parsers/markup/css_scanner.h"
#include "parsers/markup/html_scanner.h"

#include <memory>

namespace orvik {

namespace {

// Keeps one HTML and one CSS scanner with the texts they read, and scans an item's document at its
// caret. A scanner is made on first use. Each scan replaces the shared text without a lock, so
// results must be read before the next scan and on the same thread; a CSS scan also replaces the
// text behind the last HTML result.
std::unique_ptr<THtmlParser> GHtml;
std::unique_ptr<TCssParser> GCss;
// The scanners keep a view of the text they scanned.
std::string GText;
std::string GCssText;

}  // namespace

THtmlParser& SharedHtmlScanner() {
    if (!GHtml) GHtml = std::make_unique<THtmlParser>();
    return *GHtml;
}

TCssParser& SharedCssScanner() {
    if (!GCss) GCss = std::make_unique<TCssParser>();
    return *GCss;
}

void FreeSharedMarkupScanners() {
    // The scanners go first because they hold views into the texts.
    GHtml.reset();
    GCss.reset();
    GText.clear();
    GCssText.clear();
}

const std::string& LastMarkupScanText() { return GText; }

bool ScanHtmlAtCaret(TLangsItemInfo& itemInfo) {
    size_t caret = 0;
    GetMarkupCaretText(itemInfo, GText, caret);
    return SharedHtmlScanner().ParseTagAt(GText, caret);
}

bool ScanCssAtCaret(TLangsItemInfo& itemInfo) {
    size_t caret = 0;
    GetMarkupCaretText(itemInfo, GText, caret);
    size_t base = 0;
    // A style range of a page is a sheet of its own.
    if (itemInfo.RangeEnd > itemInfo.RangeStart && size_t(itemInfo.RangeStart) <= caret &&
        size_t(itemInfo.RangeStart) < GText.size()) {
        base = size_t(itemInfo.RangeStart);
        // RangeEnd belongs to the range: 100 to 149 takes 50 bytes.
        const size_t end = std::min(GText.size(), size_t(itemInfo.RangeEnd) + 1);
        GCssText = GText.substr(base, end - base);
    } else {
        GCssText = GText;
    }
    TCssParser& css = SharedCssScanner();
    if (!css.GetContextAtPos(GCssText, std::min(caret - base, GCssText.size()))) return false;
    // The scanner counted from the start of the range; with a base of 100 its offset 7 becomes 107
    // in the document.
    for (size_t* p : {&css.SelectorStart, &css.SelectorEnd, &css.SelectorFirst, &css.PropStart, &css.PropEnd, &css.TokenStart,
                      &css.TokenEnd})
        *p += base;
    return true;
}

}  // namespace orvik
