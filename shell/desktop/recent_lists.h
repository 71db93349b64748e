// The window's recent files and recent projects: how names are recorded, and their ini form.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/core/helpers.h"

namespace orvik {

class IFPIniFileUTF8;

struct TRecentLists {
    static constexpr int MaxFiles = 100;
    static constexpr int FilesShown = 20;
    static constexpr int MaxProjects = 50;
    static constexpr int ProjectsShown = 5;

    TStrArray Files;
    TStrArray Projects;
    // Changed after start-up; cleared when the lists are written.
    bool Changed = false;

    // Records FileName: templates (".qxt") never; a project file or an existing folder in the
    // projects (nowhere with FilesOnly), anything else in the files. The name goes first; unless
    // Remove it comes back at the top, or with InsertLate at the shown limit (the end of a shorter
    // list), a full list losing its last entry first. AfterStartUp marks the lists changed.
    void Update(const std::string& fileName, bool insertLate, bool remove, bool filesOnly, bool afterStartUp,
                const std::function<bool(const std::string&)>& isProjectFile);
    // Removes the name from both lists.
    void RemoveEverywhere(const std::string& fileName, bool afterStartUp);
};

// Erases Section and writes the entries under "0", "1", ...
void WriteRecentList(IFPIniFileUTF8* ini, const std::string& section, const TStrArray& list);
// The values of Section in order, dropping (from the last to the first) every entry that fails
// Exists and is not an existing folder where folders are allowed.
TStrArray ReadRecentList(IFPIniFileUTF8* ini, const std::string& section, bool foldersAllowed,
                         const std::function<bool(const std::string&)>& exists);

}  // namespace orvik
