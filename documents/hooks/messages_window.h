// The messages window as the producers below the user interface reach it (HTML Tidy, the code
// tools): groups addressed by their frame, a file's messages set or cleared, groups shown, hidden
// or cleared. The window installs itself; while there is none, messages are dropped.
#pragma once

#include <functional>
#include <string>

#include "foundation/tools/message_lines.h"

class QWidget;

namespace orvik {

class TCustomConfigFile;
class TCustomMessagesFrame;

// Makes a group's frame on Parent; unset: the standard frame with a read-only editor.
using TMessagesFrameMaker = std::function<TCustomMessagesFrame*(QWidget* parent)>;

// A group is its frame; a null group is the default group; a frame the window does not know is
// ignored.
class IMessagesWindow {
public:
    virtual TCustomMessagesFrame* AddGroup(const std::string& name, TMessageLineHandler lineHandler, int flags,
                                           TMessagesFrameMaker frameMaker) = 0;
    virtual void SetGroupTool(TCustomMessagesFrame* group, TCustomConfigFile* config) = 0;
    virtual void SetGroupHidden(TCustomMessagesFrame* group, bool hidden) = 0;
    virtual void SetGroupLineHandler(TCustomMessagesFrame* group, TMessageLineHandler lineHandler) = 0;
    // An empty Text does nothing. Reserved is ignored (callers pass 0).
    virtual void SetFileMessages(const std::string& text, TCustomMessagesFrame* group, const std::string& fileName,
                                 int reserved, bool replace, bool activate) = 0;
    virtual void ClearFileMessages(const std::string& fileName, TCustomMessagesFrame* group, bool keepEntry) = 0;
    virtual void ClearGroup(TCustomMessagesFrame* group) = 0;
    virtual void ClearAllGroups() = 0;
    virtual void ShowGroup(TCustomMessagesFrame* group, bool show) = 0;
    // False for a frame the window does not know.
    virtual bool FindGroup(TCustomMessagesFrame* group, TCustomMessagesFrame*& frame, bool activate) = 0;

protected:
    ~IMessagesWindow() = default;
};

// The messages window; null while there is none. Main thread only.
void SetMessagesWindow(IMessagesWindow* window);
IMessagesWindow* MessagesWindow();

}  // namespace orvik
