// Answers of the editing commands' input boxes.
#pragma once

#include <string>

namespace orvik {

// The tab width of "Tabs To Spaces..." and "Spaces To Tabs...": confirmed only for a whole number
// from 1 to 64 (a huge width would multiply every tab of the document).
bool ParseTabWidth(const std::string& answer, int& width);
// "Goto Line": a whole number, kept within the document's lines 1..LineCount.
bool ParseGotoLine(const std::string& answer, int lineCount, int& line);

}  // namespace orvik
