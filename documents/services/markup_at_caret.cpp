// The HTML token at the caret.
#include "documents/services/markup_at_caret.h"

#include "parsers/markup/html_scanner.h"

namespace orvik {

THtmlCaretScan ScanHtmlAtCaret(std::string_view text, size_t caret) {
    THtmlCaretScan scan;
    if (caret > text.size()) caret = text.size();
    THtmlParser parser;
    const bool inTag = parser.ParseTagAt(text, caret);
    // No "<" before the caret: outside any tag.
    scan.TokenKind = !inTag && parser.TokenKind != tkSlashClose ? uint8_t(tkNothing) : parser.TokenKind;
    if (scan.TokenKind == tkNothing) return scan;
    scan.TagName = parser.TagName;
    scan.TokenStart = parser.TokenStart;
    scan.TokenEnd = parser.TokenEnd;
    return scan;
}

}  // namespace orvik
