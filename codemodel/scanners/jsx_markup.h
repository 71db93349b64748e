// Where the JSX markup of a script lies, and the script with that markup blanked out, for the
// code tools that read plain JavaScript. Offsets are 0-based byte offsets.
#pragma once

#include "codemodel/languages/language_sections_hook.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// The class of the JSX highlighter whose section scan gives the markup ranges.
inline constexpr const char* JsxHighlighterClassName = "TqxSynJsxSyn";

// False when no JSX markup can start in Text: no '<' token of the script (outside comments,
// strings, templates and regular expressions, cut as the script highlighter cuts them) follows
// one of ( , : ; = ? or an arrow and comes before a name or the '>' of a fragment. A '<' first on
// a line of a block comment (but for blanks) counts as such a token; a CR or NUL byte anywhere
// makes it true.
bool MayHoldJsxMarkup(std::string_view text);

// The scheme ranges of a JSX text: per range the scheme (-1 for the script), the language, the
// start and the end (inclusive). False, with no ranges, when the text has no markup or the JSX
// highlighter is not available.
bool ScanJsxRanges(std::vector<TLanguageSection>& ranges, const std::string& text);

// Blanks the markup of Text given its scheme ranges. Each markup range runs to the start of the
// next script range, or to the end of the text. Before blanking, a ',' next to the markup goes
// (the one before it, else the one after it), else a '(' before and a ')' after it. Every byte
// above the blank becomes a blank; line breaks and blanks stay, so offsets, lines and columns
// keep their places.
void BlankJsxMarkupRanges(std::string& text, const std::vector<TLanguageSection>& ranges);

// ScanJsxRanges, then BlankJsxMarkupRanges; Text stays as it is without ranges.
void BlankJsxMarkup(std::string& text);

}  // namespace orvik
