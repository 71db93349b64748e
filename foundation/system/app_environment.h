// The user's environment variables for the programs the editor starts: for every project (user
// settings section "Environment"), for one project type ("Environment_" + type) and for the
// active project (its file's "Environment" array). Applying sets them in the process over the
// start-up environment, a "PATH" line adding folders instead of replacing; every apply first
// undoes the previous one, so the process always holds the start-up values plus the current ones.
#pragma once

#include <string>
#include <vector>

namespace orvik {

class TJSONConfig;

// Scopes: 0 all projects, 1 the active project, 2 one project type.
std::string GetEnvSectionName(int kind, const std::string& typeName);
// Writes Name=Value into the scope's section (kind 1 does nothing) and applies. Always true.
bool SetAppEnvVar(const std::string& name, const std::string& value, int kind, const std::string& typeName);
// Adds Folder to the scope's "PATH" once (kind 1 does nothing) and applies.
void AddAppEnvPath(const std::string& folder, int kind, const std::string& typeName);

// Applies the sections and the active project's variables (as the last project applied left them).
void ApplyAppEnvironment();
// The same for a project's settings store ("type", "Environment"); null: no project.
void ApplyAppEnvironmentFor(TJSONConfig* project);
// Puts back the values the process had before the program changed them (removing variables that
// did not exist) and empties the project's list.
void RestoreProcessEnvironment();

// The active project's variables, "name=value" lines.
std::vector<std::string> GetProjectEnvironment();
void SetProjectEnvironment(const std::vector<std::string>& lines);

// Events 19 (a project's settings were read: applied) and 16 (a project is saved: its variables
// are written into the store's "Environment" array). The removal also restores the process.
void RegisterAppEnvironmentEvents();
void UnregisterAppEnvironmentEvents();

}  // namespace orvik
