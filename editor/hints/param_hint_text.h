// The text of the parameter hint: one line per signature (a signature line begins with "("), the
// current argument's description below them. Two-character codes switch the style: "\b" starts
// bold text, "\*" returns to normal text; any other backslash code switches nothing. Codes are not
// shown; a doubled backslash shows one backslash.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// Line without its backslash codes; a doubled backslash stays.
std::string StripMarks(std::string_view line);

// Line with argument Index (from 0) between "\b" and "\*". Brackets inside an argument nest: only
// commas and the ")" at the signature's own depth end an argument. Unchanged when the line has no
// such argument.
std::string MarkArgumentInLine(std::string_view line, int index);

// Strips every line, drops the lines after the last signature line (the previous description),
// marks argument Index in every line and adds the lines of Descriptions[Index] below, when Index
// lies within Descriptions.
void MarkArgumentLines(std::vector<std::string>& lines, int index, const std::vector<std::string>& descriptions);

// One piece of a hint line between codes.
struct THintSegment {
    std::string Text;
    bool Bold = false;
};
// Cuts Line at its codes; Bold is the style the segment is drawn in, starting from normal.
std::vector<THintSegment> SplitHintSegments(std::string_view line);

}  // namespace orvik
