// What the caret stands in: a one-pass scan of the statement text before the caret that fills
// the caret-context record (member path, open calls and argument, last assignment, object
// literal, keywords). It keeps counters and strings and never parses.
#pragma once

namespace orvik {

struct TLangsItemInfo;

// Fills ItemInfo.DefInfo (cleared by the caller) from LineText and CaretCol, with the keyword
// test, quote characters and call rule of ItemInfo.Opts and the caret-in-string flag InString.
// Reads up to the first token boundary at or after the caret. Always true.
bool ScanCaretContext(TLangsItemInfo& itemInfo);

}  // namespace orvik
