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

// A menu command as the window hands it over.
struct TGotoAnyAction {
    std::string Caption;
    std::string Hint;
    std::string ShortcutText;
    bool Enabled = true;
    // Runs the base window's generic group handler: not listed.
    bool Generic = false;
    std::function<void(TGotoAnyAction&)> Update;  // refreshes Enabled before it is read
    std::function<void()> Execute;
};
using TGotoAnyActions = std::vector<std::shared_ptr<TGotoAnyAction>>;

struct TGotoAnyMenuNode {
    std::string Caption;
    std::shared_ptr<TGotoAnyAction> Action;
    std::vector<TGotoAnyMenuNode> Children;
};

// The items' codes: open the file Hint/Name, open the project Hint/Name + extension, run the
// action whose index is Data.
inline constexpr int gacOpenFile = 1;
inline constexpr int gacOpenProject = 2;
inline constexpr int gacExecute = 3;

// What the four sources read.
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

// Appends the items of the four sources, in order, with the kinds "file", "project" and
// "action"; every item gets OnRun. The listed commands go to Actions (an item's Data is its index).
void FillGotoAnyItems(const TGotoAnySources& sources, TGotoAnyItemArray& items, std::vector<std::string>& kinds,
                      TGotoAnyActions& actions, const TGotoAnyRunEvent& onRun);

// How a picked item is carried out.
struct TGotoAnyOpenHooks {
    // (file, add to recent, deferred, activate, no project question)
    std::function<void(const std::string& fileName, bool addToRecent, bool deferred, bool activate, bool noProjectQuestion)>
        OpenFile;
    std::string ProjectFileExt = ".prj";
};
void GotoAnyItemRun(const TGotoAnyItem& item, const TGotoAnyOpenHooks& hooks, const TGotoAnyActions& actions);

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
