// Where the body element of an HTML text lies, and the start tags' order in it: what the design
// view's synchronisation needs of the source. Positions are 0-based byte offsets.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvik {

struct TBodyRange {
    bool Found = false;
    // The "<" of "<body".
    size_t BodyStart = 0;
    // Just after the ">" of the start tag.
    size_t ContentStart = 0;
    // From BodyStart through the ">" of the closing tag.
    size_t BodyLength = 0;
    // The content ends where the closing tag starts (also for "</BODY >" or a tag over two lines).
    size_t ContentLength = 0;
    size_t BodyEnd() const { return BodyStart + BodyLength; }
};

// The first body start tag outside comments, scripts and styles, and its closing tag; not found
// when either is missing.
TBodyRange FindBodyRange(std::string_view text);
// The range still fits Text: it starts with "<body" and ends with a body closing tag.
bool BodyRangeFits(std::string_view text, const TBodyRange& range);
// The attributes text of the body start tag (between "<body" and ">"), trimmed.
std::string BodyAttributesText(std::string_view text, const TBodyRange& range);

// Rebuilt markup of a body with Source's own whitespace outside the part that changed: from each
// end, while the two texts agree but for the length of their blank runs, Source's bytes are kept;
// only the middle comes from Rebuilt.
std::string KeepSourceWhitespace(std::string_view source, std::string_view rebuilt);

// The start tags of the text in document order, as the page numbers its elements: positions of
// the tags' "<", with a place held for the table body the page adds to a table whose rows stand
// directly in it (npos for such an implied element).
std::vector<size_t> StartTagPositions(std::string_view text);
// The selection index of a caret: the ordinal of the last start tag at or before Caret minus the
// ordinal of the body's start tag; -1 when the caret is before the body or there is no body.
int SelectionIndexAtCaret(std::string_view text, size_t caret);
// The position of the start tag whose ordinal lies Index after the body's; npos when none.
size_t TagPositionForSelection(std::string_view text, int index);

}  // namespace orvik
