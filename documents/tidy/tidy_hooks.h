// What HTML Tidy needs of the windows above it: the main window's menu of tool configuration
// files, opening a document, jumping to a line and column, and the messages window's groups.
// The shell and the user interface install them; unset, nothing is shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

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

// A double-click on line Index of a message group; True when it jumped.
using TMessageLineHandler =
    std::function<bool(const std::vector<std::string>& lines, int index, const std::string& fileName)>;

class IMessagesWindow {
public:
    virtual ~IMessagesWindow() = default;
    // A new group (the code-tool message frame) with its caption, line handler and flags.
    virtual void* AddGroup(const std::string& caption, TMessageLineHandler lineHandler, int flags) = 0;
    // Binds a configuration file object to a group (null clears it).
    virtual void SetGroupTool(void* group, TCustomConfigFile* tool) = 0;
};
// The messages window; null while there is none.
void SetMessagesWindow(IMessagesWindow* window);
IMessagesWindow* MessagesWindow();

}  // namespace orvik
