// JSHint over one file, for the "-jshint" command line, and the text JSHint is given for a file.
#pragma once

#include <string>

namespace orvik {

// Runs JSHint over Text (the file's own text when Text is empty) and gives its report. True on
// success.
bool RunJsHintOnFile(const std::string& fileName, std::string& report, const std::string& text = std::string());

// The text JSHint checks for FileName. A page of the HTML family keeps only the code of its
// JavaScript blocks, each at its own place, with every other character blank and the line breaks
// kept, so the lines and columns reported are the page's; false when the page has no script to
// check. Any other file's text is checked as it is.
bool PrepareJsHintText(const std::string& fileName, const std::string& text, std::string& prepared);

}  // namespace orvik
