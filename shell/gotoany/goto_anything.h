// The main window as a provider of Go to Anything: recent files, projects, the active project's
// files and every menu command (over a plain menu tree the window hands over), the handling of a
// chosen entry, and the Shift+Shift gesture that opens the window.
#pragma once

#include "ui/gotoany/goto_any.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

// What the four sources read.
struct TGotoAnySources {
    std::vector<std::string> RecentFiles;
    std::string ActiveProjectFolder;        // empty without an active project
    std::vector<std::string> ProjectFiles;  // project files found in the project folders
    std::string DefaultProjectFile;
    std::vector<std::string> ActiveProjectFileList;  // the active project's files
    const TGotoAnyMenuNode* MainMenu = nullptr;       // the menu bar's items
};

inline constexpr int GotoAnyMaxProjectFiles = 2000;

// Appends the entries of the four sources, in order.
void FillGotoAnyEntries(IGotoAnyWindow& window, const TGotoAnySources& sources, std::vector<TGotoAnyEntry>& entries,
                        const TGotoAnyHandler& handler);

// How a chosen entry is carried out.
struct TGotoAnyOpenHooks {
    // (file, add to recent, deferred, activate, no project question)
    std::function<void(const std::string& fileName, bool addToRecent, bool deferred, bool activate, bool noProjectQuestion)>
        OpenFile;
    std::string ProjectFileExt = ".prj";
};
void GotoAnyEntryChosen(const TGotoAnyEntry& entry, const TGotoAnyOpenHooks& hooks);

// Shift, Shift: press, release, press. Keys as Qt key codes; Modifiers true when another modifier
// than Shift is down.
class TShiftShiftGesture {
public:
    // True when Go to Anything is to run (the key is then swallowed).
    bool KeyDown(int key, bool otherModifiers);
    void KeyUp(int key);
    int Counter() const { return FCounter; }

private:
    int FCounter = 0;
};

}  // namespace orvik
