// The project model's commands by name (the actions its menus offer): a caption and what runs. The
// project window makes actions of them; the model and the tests run them by name.
#pragma once

#include <functional>
#include <string>

namespace orvik {

struct TProjectCommand {
    std::string Caption;
    std::function<void()> Execute;
};

// Adds (or replaces) a command.
void RegisterProjectCommand(const std::string& name, const std::string& caption, std::function<void()> execute);
bool FindProjectCommand(const std::string& name, TProjectCommand& command);
// Runs the command of that name; false when there is none.
bool ExecuteProjectCommand(const std::string& name);
// The two commands every project offers: "actRemoveProjectItem" (removes the selected item) and
// "actShowProjectParentDir" (toggles the working folder's entries); made once.
void CreateProjectCommands();

}  // namespace orvik
