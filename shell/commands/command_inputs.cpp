/*
 * Reads numbers from typed answers; blanks around them are ignored, and an answer that is refused
 * leaves the output argument untouched.
 */
#include "shell/commands/command_inputs.h"

#include <algorithm>

#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"

namespace orvik {

bool ParseTabWidth(const std::string& answer, int& width) {
    int32_t value = 0;
    if (!TryParseInt(Trim(answer), value) || value < 1 || value > 64) return false;
    width = value;
    return true;
}

bool ParseGotoLine(const std::string& answer, int lineCount, int& line) {
    int32_t value = 0;
    if (!TryParseInt(Trim(answer), value)) return false;
    // The inner max keeps the upper bound at 1 or more, which clamp needs for an empty document.
    // With 10 lines, 0 becomes 1 and 99 becomes 10.
    line = std::clamp(value, 1, std::max(lineCount, 1));
    return true;
}

}  // namespace orvik
