/*
 * Collects files, projects and menu commands into one item list, runs a chosen item, and detects a
 * double press of Shift. FillGotoAnyItems gives each item a code and the data GotoAnyItemRun needs
 * later: files and projects are rebuilt from hint and name, commands are found by index in the
 * actions array. Items and actions must therefore stay together as they were filled.
 */
#include "shell/gotoany/goto_anything.h"

#include "foundation/files/files.h"

#include <algorithm>

namespace orvik {

namespace {

constexpr int kKeyShift = 0x01000020;  // Qt::Key_Shift

std::string WithoutAmpersands(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
    return s;
}

bool InsideFolder(const std::string& file, const std::string& folder) {
    return !folder.empty() && FileNameStartsWith(IncludeTrailingPathDelimiter(folder), file);
}

// Holds references only, so it must not outlive the arguments of FillGotoAnyItems.
struct TFillContext {
    TGotoAnyItemArray& Items;
    std::vector<std::string>& Kinds;
    TGotoAnyActions& Actions;
    const TGotoAnyRunEvent& OnRun;
};

// Descends depth first and joins the captions with dots: "Save &As" below "&File" becomes
// "File.Save As". Submenus give only their caption to the path and get no item.
void WalkMenu(const TGotoAnyMenuNode& node, const std::string& path, TFillContext& c) {
    for (const TGotoAnyMenuNode& item : node.Children) {
        if (!item.Children.empty()) {
            const std::string caption = WithoutAmpersands(item.Caption);
            WalkMenu(item, path.empty() ? caption : path + "." + caption, c);
            continue;
        }
        if (!item.Action || item.Action->Generic) continue;
        TGotoAnyAction& action = *item.Action;
        // Must run before the caption, hint and enabled state are read, since the update may
        // change them.
        if (action.Update) action.Update(action);
        const std::string caption = WithoutAmpersands(action.Caption);
        TGotoAnyItem e;
        e.Kind = "action";
        e.KindIndex = GotoAnyKindIndex(c.Kinds, e.Kind);
        e.Name = path.empty() ? caption : path + "." + caption;
        // Only the part after the bar is shown: "Save|Save the file" with the shortcut "Ctrl+S"
        // gives "Save the file", three spaces and "Ctrl+S".
        const std::size_t bar = action.Hint.find('|');
        std::string hint = bar == std::string::npos ? action.Hint : action.Hint.substr(bar + 1);
        if (!hint.empty() && !action.ShortcutText.empty()) hint += "   ";
        e.Hint = hint + action.ShortcutText;
        // The size before the push is the index the action is about to get.
        e.Data = int32_t(c.Actions.size());
        c.Actions.push_back(item.Action);
        e.Code = gacExecute;
        e.OnRun = c.OnRun;
        e.Disabled = !action.Enabled;
        c.Items.push_back(std::move(e));
    }
}

void AddFileItem(TFillContext& c, const std::string& kind, const std::string& file, bool withoutExt, int code) {
    TGotoAnyItem e;
    e.Kind = kind;
    e.KindIndex = GotoAnyKindIndex(c.Kinds, kind);
    e.Name = withoutExt ? ExtractFileNameOnly(file) : GetFileName(file);
    // More than display text: GotoAnyItemRun joins this folder with the name to get the path back,
    // so changing either breaks opening.
    e.Hint = GetFileDir(file);
    e.Code = code;
    e.OnRun = c.OnRun;
    c.Items.push_back(std::move(e));
}

}  // namespace

void FillGotoAnyItems(const TGotoAnySources& sources, TGotoAnyItemArray& items, std::vector<std::string>& kinds,
                      TGotoAnyActions& actions, const TGotoAnyRunEvent& onRun) {
    TFillContext c{items, kinds, actions, onRun};
    // Recent files inside the active project's folder are left out here; the project's own file
    // list is added further down.
    for (const std::string& file : sources.RecentFiles)
        if (!InsideFolder(file, sources.ActiveProjectFolder)) AddFileItem(c, "file", file, false, gacOpenFile);

    std::vector<std::string> projects = sources.ProjectFiles;
    if (!sources.DefaultProjectFile.empty()) projects.push_back(sources.DefaultProjectFile);
    for (const std::string& project : projects) AddFileItem(c, "project", project, true, gacOpenProject);

    // Caps what a large project can add; files past the limit get no item.
    const std::size_t n = std::min<std::size_t>(sources.ActiveProjectFileList.size(), GotoAnyMaxProjectFiles);
    for (std::size_t i = 0; i < n; ++i) AddFileItem(c, "file", sources.ActiveProjectFileList[i], false, gacOpenFile);

    if (sources.MainMenu) {
        // Spares repeated growth during the menu walk; the unused room is given back afterwards.
        items.reserve(items.size() + 250);
        WalkMenu(*sources.MainMenu, std::string(), c);
        items.shrink_to_fit();
    }
}

void GotoAnyItemRun(const TGotoAnyItem& item, const TGotoAnyOpenHooks& hooks, const TGotoAnyActions& actions) {
    switch (item.Code) {
    case gacOpenFile:
        if (hooks.OpenFile) hooks.OpenFile(IncludeTrailingPathDelimiter(item.Hint) + item.Name, true, true, true, true);
        break;
    case gacOpenProject:
        // Project items were listed without their extension, so it is put back here.
        if (hooks.OpenFile)
            hooks.OpenFile(IncludeTrailingPathDelimiter(item.Hint) + item.Name + hooks.ProjectFileExt, true, false,
                           false, true);
        break;
    case gacExecute:
        // Data is checked against the array and for an empty slot before the call, so an index
        // that does not fit does nothing.
        if (item.Data >= 0 && std::size_t(item.Data) < actions.size() && actions[std::size_t(item.Data)] &&
            actions[std::size_t(item.Data)]->Execute)
            actions[std::size_t(item.Data)]->Execute();
        break;
    default:
        break;
    }
}

// FCounter is 0 when idle, 1 after the first Shift press, 2 once that is released; the next press
// then reports the gesture and resets. A second press without a release, as key repeat sends,
// moves it to 3 and beyond, so holding Shift never counts as a double press.
bool TShiftShiftGesture::KeyDown(int key, bool otherModifiers) {
    if (key != kKeyShift) {
        FCounter = 0;
        return false;
    }
    // Shift pressed together with another modifier leaves the counter as it is.
    if (otherModifiers) return false;
    switch (FCounter) {
    case 0: FCounter = 1; return false;
    case 1: FCounter = 3; return false;
    case 2: FCounter = 0; return true;
    default: ++FCounter; return false;
    }
}

// Only releasing Shift straight after a single press moves on to 2; any other release, including
// the end of a long hold, starts over.
void TShiftShiftGesture::KeyUp(int key) { FCounter = key == kKeyShift && FCounter == 1 ? 2 : 0; }

}  // namespace orvik
