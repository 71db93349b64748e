/*
 * Keeps a table of named commands under one mutex and runs them by name. The two built-in commands
 * look up the active project when they run, so they stay valid across project switches and do
 * nothing without one.
 */
#include "projects/model/project_commands.h"

#include <map>
#include <mutex>

#include "projects/model/custom_project.h"

namespace orvik {

namespace {

std::mutex gLock;
std::map<std::string, TProjectCommand>& Commands() {
    static std::map<std::string, TProjectCommand> commands;
    return commands;
}

}  // namespace

void RegisterProjectCommand(const std::string& name, const std::string& caption, std::function<void()> execute) {
    std::lock_guard g(gLock);
    Commands()[name] = {caption, std::move(execute)};
}

bool FindProjectCommand(const std::string& name, TProjectCommand& command) {
    std::lock_guard g(gLock);
    auto it = Commands().find(name);
    if (it == Commands().end()) return false;
    // Copied out so that ExecuteProjectCommand runs it without the lock; a command may then
    // register or find others without deadlock.
    command = it->second;
    return true;
}

bool ExecuteProjectCommand(const std::string& name) {
    TProjectCommand command;
    if (!FindProjectCommand(name, command) || !command.Execute) return false;
    command.Execute();
    return true;
}

void CreateProjectCommands() {
    {
        // The block ends the lock before RegisterProjectCommand takes the same non-recursive
        // mutex.
        std::lock_guard g(gLock);
        if (Commands().count("actRemoveProjectItem")) return;
    }
    RegisterProjectCommand("actRemoveProjectItem", "Remove", [] {
        if (auto p = GetActiveCustomProject()) p->RemoveItem(p->GetSelectedItem());
    });
    RegisterProjectCommand("actShowProjectParentDir", "Show Project Directory Items", [] {
        if (auto p = GetActiveCustomProject()) p->SetShowDirItems(!p->ShowDirItems);
    });
}

}  // namespace orvik
