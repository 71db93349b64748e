// JSHint over one file, for the "-jshint" command line.
#pragma once

#include <string>

namespace orvik {

// Runs JSHint over Text (the file's own text when Text is empty) and gives its report. True on
// success.
bool RunJsHintOnFile(const std::string& fileName, std::string& report, const std::string& text = std::string());

}  // namespace orvik
