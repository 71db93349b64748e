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

void WalkMenu(const TGotoAnyMenuNode& node, const std::string& path, int category, std::vector<TGotoAnyEntry>& entries,
              const TGotoAnyHandler& handler) {
    for (const TGotoAnyMenuNode& item : node.Children) {
        if (!item.Children.empty()) {
            const std::string caption = WithoutAmpersands(item.Caption);
            WalkMenu(item, path.empty() ? caption : path + "." + caption, category, entries, handler);
            continue;
        }
        if (!item.Action || item.Action->Generic) continue;
        TGotoAnyAction& action = *item.Action;
        if (action.Update) action.Update(action);
        const std::string caption = WithoutAmpersands(action.Caption);
        TGotoAnyEntry e;
        e.Category = category;
        e.CategoryName = "action";
        e.Name = path.empty() ? caption : path + "." + caption;
        const std::size_t bar = action.Hint.find('|');
        std::string detail = bar == std::string::npos ? action.Hint : action.Hint.substr(bar + 1);
        if (!detail.empty() && !action.ShortcutText.empty()) detail += "   ";
        e.Detail = detail + action.ShortcutText;
        e.Action = item.Action;
        e.Command = gacExecute;
        e.Handler = handler;
        e.Disabled = !action.Enabled;
        entries.push_back(std::move(e));
    }
}

TGotoAnyEntry FileEntry(int category, const std::string& categoryName, const std::string& file, bool withoutExt,
                        int command, const TGotoAnyHandler& handler) {
    TGotoAnyEntry e;
    e.Category = category;
    e.CategoryName = categoryName;
    e.Name = withoutExt ? ExtractFileNameOnly(file) : GetFileName(file);
    e.Detail = GetFileDir(file);
    e.Command = command;
    e.Handler = handler;
    return e;
}

}  // namespace

void FillGotoAnyEntries(IGotoAnyWindow& window, const TGotoAnySources& sources, std::vector<TGotoAnyEntry>& entries,
                        const TGotoAnyHandler& handler) {
    int category = window.CategoryIndex("file");
    for (const std::string& file : sources.RecentFiles)
        if (!InsideFolder(file, sources.ActiveProjectFolder))
            entries.push_back(FileEntry(category, "file", file, false, gacOpenFile, handler));

    category = window.CategoryIndex("project");
    std::vector<std::string> projects = sources.ProjectFiles;
    if (!sources.DefaultProjectFile.empty()) projects.push_back(sources.DefaultProjectFile);
    for (const std::string& project : projects)
        entries.push_back(FileEntry(category, "project", project, true, gacOpenProject, handler));

    category = window.CategoryIndex("file");
    const std::size_t n = std::min<std::size_t>(sources.ActiveProjectFileList.size(), GotoAnyMaxProjectFiles);
    for (std::size_t i = 0; i < n; ++i)
        entries.push_back(FileEntry(category, "file", sources.ActiveProjectFileList[i], false, gacOpenFile, handler));

    if (sources.MainMenu) {
        category = window.CategoryIndex("action");
        entries.reserve(entries.size() + 250);
        WalkMenu(*sources.MainMenu, std::string(), category, entries, handler);
        entries.shrink_to_fit();
    }
}

void GotoAnyEntryChosen(const TGotoAnyEntry& entry, const TGotoAnyOpenHooks& hooks) {
    switch (entry.Command) {
    case gacOpenFile:
        if (hooks.OpenFile) hooks.OpenFile(IncludeTrailingPathDelimiter(entry.Detail) + entry.Name, true, true, true, true);
        break;
    case gacOpenProject:
        if (hooks.OpenFile)
            hooks.OpenFile(IncludeTrailingPathDelimiter(entry.Detail) + entry.Name + hooks.ProjectFileExt, true, false,
                           false, true);
        break;
    case gacExecute:
        if (entry.Action && entry.Action->Execute) entry.Action->Execute();
        break;
    default:
        break;
    }
}

bool TShiftShiftGesture::KeyDown(int key, bool otherModifiers) {
    if (key != kKeyShift) {
        FCounter = 0;
        return false;
    }
    if (otherModifiers) return false;
    switch (FCounter) {
    case 0: FCounter = 1; return false;
    case 1: FCounter = 3; return false;
    case 2: FCounter = 0; return true;
    default: ++FCounter; return false;
    }
}

void TShiftShiftGesture::KeyUp(int key) { FCounter = key == kKeyShift && FCounter == 1 ? 2 : 0; }

}  // namespace orvik
