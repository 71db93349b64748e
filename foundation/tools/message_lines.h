// What a producer of the messages window answers when the user double-clicks a message line: the
// group's lines, the line's index and the file the messages are about. True when it jumped.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvik {

using TMessageLineHandler =
    std::function<bool(const std::vector<std::string>& lines, int index, const std::string& fileName)>;

}  // namespace orvik
