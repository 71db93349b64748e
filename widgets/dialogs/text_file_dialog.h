// A small dialog that edits a text file: the file's lines in a plain text box, saved on OK.
#pragma once

#include <string>

namespace orvik {

// Shows FileName's text under Caption; OK writes it back. True when the file was saved. A file
// that cannot be written is reported through the error box and answers false.
bool EditTextFileDialog(const std::string& fileName, const std::string& caption);

}  // namespace orvik
