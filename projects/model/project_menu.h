// The menu that the project's items fill, without a window: an action by its name, a separator,
// a plain item with its own handler. The project window hands in an adapter over its popup menu.
#pragma once

#include <functional>
#include <string>

namespace orvik {

class IProjectMenu {
public:
    virtual ~IProjectMenu() = default;
    // The window's (or the project model's) action of that name; Checked sets its check mark.
    virtual void AddAction(const std::string& actionName, bool checked = false) = 0;
    virtual void AddSeparator() = 0;
    virtual void AddItem(const std::string& caption, std::function<void()> onClick) = 0;
    virtual bool IsEmpty() = 0;
};

}  // namespace orvik
