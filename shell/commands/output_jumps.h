// Where a line of the output window points: a file with a line and column, read in two ways (a
// location form "file(line,col)", "file:line" or "at f (file:line:col)", then words such as
// 'File "x", line 7'). Only an existing file counts.
#pragma once

#include <functional>
#include <string>

namespace orvik {

struct TOutputJump {
    std::string FileName;
    int Line = 1;
    int Column = 1;
};

// Exists tells whether a file exists (the disk by default). False when the line names no file.
bool ParseOutputJumpLine(const std::string& text, TOutputJump& jump,
                         const std::function<bool(const std::string&)>& exists = nullptr);

}  // namespace orvik
