// What HTML Tidy needs of the windows above it: the main window's menu of tool configuration
// files, opening a document, jumping to a line and column (the messages window is reached through
// documents/hooks/messages_window.h).
// The shell and the user interface install them; unset, nothing is shown.
#pragma once

#include <functional>
#include <string>

namespace orvik {

class TCustomConfigFile;

struct TTidyWindowHooks {
    // Adds an item to the main window's menu of tool configuration files; OnClick runs when it
    // is chosen. False when there is no main window (asked again at the next pass).
    std::function<bool(const std::string& caption, std::function<void()> onClick)> AddConfigMenuItem;
    std::function<void(bool enabled)> EnableConfigMenuItem;
    // Unset: the main window's OpenDocument.
    std::function<bool(const std::string& fileName)> OpenFile;
    // Line and column 1-based, the column in bytes of the line's UTF-8 text; gives the editor the
    // focus. Unset: the navigation's JumpToFileLineCol.
    std::function<bool(const std::string& fileName, int line, int byteColumn)> JumpToFileLineCol;
};
TTidyWindowHooks& TidyWindowHooks();

}  // namespace orvik
