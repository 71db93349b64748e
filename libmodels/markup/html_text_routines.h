// HTML and CSS editing routines on text: design-view command names, a start tag or a CSS block
// split into name and value rows, selector names and kinds, one-line CSS, rule and selector
// lookups at a position. Positions are 0-based byte offsets.
#pragma once

#include <string>
#include <string_view>

#include "foundation/text/prop_data_rec.h"

namespace orvik {

class TStringListUTF8;

// The browser editing command of a design-view command id; empty for other ids.
void GetDesignCommandName(int commandId, std::string& name);
// One row per attribute of a start tag; positions + Offset.
void SplitTagAttributes(std::string_view tagText, TStringListUTF8& names, TTVPropDataRecArray& props,
                        int64_t offset);
// One row per declaration of a CSS rule ("sel { a: b; }"); a text without "{" is read as a body.
void SplitCssDeclarations(std::string_view text, TStringListUTF8& names, TTVPropDataRecArray& props,
                          int64_t offset);
// Replaces the selector texts in List by the class ("." ) or id ("#") names in them, sorted, once.
void ExtractSelectorNames(TStringListUTF8& list, char prefixChar, bool keepPrefix);
// 1 "@import" at-rule, 2 class selector, 3 id selector, 4 other.
int GetCssSelectorKind(std::string_view text);
// Runs of blanks and line breaks become one blank; with BreakAfterSemicolon a line break follows
// every ";"; trimmed.
void NormalizeCssText(std::string_view text, bool breakAfterSemicolon, std::string& result);
// The end of the block that starts at Start: after its "}" and one more character (clipped to the
// text). True when exactly one "{" came before that "}", or when neither came (EndPos = Start).
bool FindCssBlockEnd(std::string_view text, size_t start, size_t& endPos);
// The selector of the rule at Pos; Pos becomes the selector's start. False when none.
bool GetCssSelectorAtPos(std::string_view text, size_t& pos, std::string& selector);
// The text between the braces of the rule at Pos; Pos becomes the body's start. False when none.
bool GetCssRuleBodyAtPos(std::string_view text, size_t& pos, std::string& body);

}  // namespace orvik
