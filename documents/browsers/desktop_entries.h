// Desktop entries (".desktop" files) of installed applications, found the freedesktop way:
// $XDG_DATA_HOME/applications, then each folder of $XDG_DATA_DIRS + "/applications".
#pragma once

#include <string>
#include <vector>

namespace orvik {

struct TDesktopEntry {
    std::string FileName;  // the entry file
    std::string Program;   // the full path of its program
    std::string Icon;      // its Icon value (a theme name or a path), may be empty
};

// The folders searched, in order.
std::vector<std::string> DesktopEntryFolders();
// The program an Exec value starts: its first word (quotes respected and removed; a leading "env"
// and its NAME=value words skipped), field codes dropped. A bare name is not resolved here.
std::string ExecProgramWord(const std::string& exec);
// Reads one entry file: False when it is Hidden, its TryExec is missing, or its program is not
// an existing executable file (a bare name is looked up on PATH).
bool ReadDesktopEntry(const std::string& fileName, TDesktopEntry& entry);
// The first entry named Name (for example "firefox.desktop") in the search folders that names a
// usable program. A Hidden entry hides those of the same name in later folders.
bool FindDesktopEntry(const std::string& name, TDesktopEntry& entry);

}  // namespace orvik
