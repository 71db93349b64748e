/*
 * Holds one open project: its working folder, item tree, type and plug-ins, and the file they are
 * stored in. Open on the class object closes the active project, makes the new one active and then
 * loads it from a JSON config; Save writes it back, but refuses or asks first when the file could
 * not be read, has a newer format or changed on disk. Two atomic counters keep tree locks and tree
 * updates apart. Document and file-change handlers are registered after loading and removed on
 * closing. The class object sits in a mutex-guarded global and can be replaced.
 */
#include "projects/model/custom_project.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "documents/frames/main_form.h"
#include "foundation/core/active_project.h"
#include "foundation/core/helpers.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/settings/json_settings.h"
#include "foundation/system/environment.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "projects/files/project_files.h"
#include "projects/model/app_timer.h"
#include "projects/model/project_commands.h"
#include "codemodel/projects/project_events.h"
#include "foundation/core/app_events.h"
#include "projects/model/project_menu.h"

namespace orvik {

namespace {

constexpr int64_t ProjectFileVersion = 1;

std::mutex gClassLock;
// Callers hold gClassLock. The pointer is allocated with new and not freed, so it stays usable
// while other statics are destroyed at exit.
std::shared_ptr<TCustomProjectClass>& ClassVar() {
    static auto* cls = new std::shared_ptr<TCustomProjectClass>(std::make_shared<TCustomProjectClass>());
    return *cls;
}

// One-shot: ReadNewProjectSwitch sets it from the command line, and the next Open that gets past
// its first check takes it and clears it.
std::atomic<bool> gNewProjectSwitch{false};

bool Running() { return (AppState.load() & asStarted) && !(AppState.load() & asTerminating); }

// Replaces the first "%s" only and does no further formatting, so a percent sign in a file name is
// harmless: "Open %s" with "a%s" gives "Open a%s".
std::string FormatName(const char* fmt, const std::string& name) {
    std::string s = fmt;
    size_t at = s.find("%s");
    if (at != std::string::npos) s.replace(at, 2, name);
    return s;
}

// Busy (hourglass) around a piece of work, when a window is there.
struct TBusy {
    // Fetched once, so the destructor ends the busy state on the same form that began it.
    IMainForm* Form = MainForm();
    TBusy() {
        if (Form) Form->BeginBusy();
    }
    ~TBusy() {
        if (Form) Form->EndBusy();
    }
};

std::string ActiveFileIndexFileName() { return IncludeTrailingPathDelimiter(GetAppTempFolder(true)) + "__ActFileIdx.txt"; }

// The whole trimmed text must be a number: " 7 " gives 7, while "12x" is refused because stoi used
// 2 of 3 characters. In that last case value has already been overwritten, so callers read it only
// after a true result.
bool ParseInt(const std::string& text, int& value) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    try {
        size_t used = 0;
        value = std::stoi(t, &used);
        return used == t.size();
    } catch (...) {
        // Not a number, or too large for one: the caller skips the entry.
        return false;
    }
}

}  // namespace

// An empty name or a failed stat gives the default stamp instead of an error.
TFileDiskStamp TFileDiskStamp::Of(const std::string& fileName) {
    TFileDiskStamp s;
    struct stat st {};
    if (fileName.empty() || stat(fileName.c_str(), &st) != 0) return s;
    // The cast comes before the multiplication, so the product is computed in 64 bits: 2 s and 5
    // ns become 2000000005.
    s.MTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.Size = int64_t(st.st_size);
    s.Inode = uint64_t(st.st_ino);
    return s;
}

// Returned by reference, so the wait used by BeginLockTree can be changed at run time for all
// projects; it starts at one minute.
uint32_t& TCustomProject::LockTreeTimeoutMs() {
    static uint32_t ms = 60000;
    return ms;
}

// ---- construction ----

TCustomProject::TCustomProject(const std::string& fileName) : TCustomProjectItem(nullptr, ExtractFileNameOnly(fileName)) {
    FixedName = false;
    FileName = fileName;
    SetWorkingDir(GetFileDir(fileName));
    // Passed to the working-folder scans to leave project files out of the tree; an extension of
    // ".abc" gives "*.abc". GetProjectClass takes gClassLock, so a project must not be constructed
    // while that lock is held.
    ExcludeMask = "*" + GetProjectClass().GetDefaultExt();
    CreateProjectCommands();
}

TCustomProject::~TCustomProject() {
    // Stops the auto-save tick first, because its callback holds a bare pointer to this object.
    SetAutoSave(0);
    // Dropped without a Close (it is no longer the active project when it goes): its changes are
    // saved, but no closing event speaks for it.
    if (!Closed) {
        Closed = true;
        // Without force, this writes only when the project is modified. It has to run while
        // plug-ins, type and children still exist, since they supply the content.
        Save(false);
    }
    // The registered handlers capture this object, so they go before the members they would use.
    UnregisterAppEventObject(this);
    Plugins.clear();
    ProjectType.reset();
    ClearChildren();
}

std::unique_ptr<TCustomProjectItem> TCustomProject::CreateDirItem(TCustomProjectItem* parent, const std::string& path) {
    return std::make_unique<TFileSysDirItem>(parent, path);
}

std::unique_ptr<TCustomProjectItem> TCustomProject::CreateFileItem(TCustomProjectItem* parent, const std::string& path) {
    return std::make_unique<TFileSysFileItem>(parent, path);
}

bool TCustomProject::FileExists(const std::string& path, bool reportError) { return CheckFileExists(path, reportError); }

bool TCustomProject::DirExists(const std::string& path, bool reportError) { return CheckDirExists(path, reportError); }

// Keeps the old folder when the new one is empty, missing or the same. The trailing delimiter is
// cut, except from a one-character path: "/home/x/" becomes "/home/x" but "/" stays.
void TCustomProject::SetWorkingDir(const std::string& dir) {
    std::string d = dir.size() > 1 ? ExcludeTrailingPathDelimiter(dir) : dir;
    if (d.empty() || !CheckDirExists(d) || IsSameFileName(d, WorkingDir)) return;
    WorkingDir = d;
    std::string real;
    // Falls back to the unresolved path when the links cannot be followed, so RealWorkingDir is
    // set along with WorkingDir.
    RealWorkingDir = ResolvePathLinks(d, real) && !real.empty() ? ExcludeTrailingPathDelimiter(real) : d;
    SetRootDir(d);
}

// A list that is empty or names just the root folder counts as "nothing configured" and is
// answered with the working folder, or with an empty list when there is none.
std::vector<std::string> TCustomProject::GetFolders() {
    std::vector<std::string> folders = TProjectBase::GetFolders();
    if (folders.empty() || (folders.size() == 1 && IsSameFileName(folders[0], GetRootDir()))) {
        if (WorkingDir.empty()) return {};
        return {IncludeTrailingPathDelimiter(WorkingDir)};
    }
    return folders;
}

// Tries "src", "source" and "app" in that order; the first that exists is added if needed and ends
// the search. Names tried before it are missing on disk and are dropped from the list. If "src"
// was listed but deleted and "app" exists, "src" goes and "app" comes in. Names after the winner
// are not touched.
void TCustomProject::RunSourceFolderRule() {
    std::vector<std::string> folders = TProjectBase::GetFolders();
    const std::string root = GetRootDir();
    // Only the folders this rule keeps; the base answers the working folder when the list is empty.
    folders.erase(std::remove_if(folders.begin(), folders.end(),
                                 [&](const std::string& f) { return IsSameFileName(f, root); }),
                  folders.end());
    for (const char* name : {"src", "source", "app"}) {
        // Joined without a separator, so the root has to end in a path delimiter.
        const std::string full = IncludeTrailingPathDelimiter(root + name);
        auto it = std::find_if(folders.begin(), folders.end(), [&](const std::string& f) { return IsSameFileName(f, full); });
        if (CheckDirExists(root + name)) {
            if (it == folders.end()) folders.push_back(full);
            break;
        }
        if (it != folders.end()) folders.erase(it);
    }
    SetFolders(folders);
}

// ---- items ----

void TCustomProject::SaveToConfig(TJSONConfig& config) {
    std::string name = Name;
    config.WriteString("name", name);
    // Written only when Open took the folder from its argument or the file; otherwise the folder
    // follows from the place of the project file.
    if (HasWorkingDir) config.WriteString("workingDir", WorkingDir);
    std::vector<std::string> persisting;
    // In a config that already has content, the entry of a removed plug-in would otherwise
    // survive, and LoadFromConfig would create that plug-in again.
    config.DeletePath("pluginInfo");
    for (const auto& plugin : Plugins) {
        if (!plugin->Persist) continue;
        persisting.push_back(plugin->Name);
        // Push and pop bracket the absolute OpenKey, so the plug-in writes below its own key and
        // the following writes land where they did before.
        config.PushKey();
        config.OpenKey("/pluginInfo/" + plugin->Name, true);
        plugin->SaveToConfig(config);
        config.PopKey();
    }
    if (!persisting.empty()) {
        config.PushKey();
        config.OpenArray("/plugins", true);
        config.AddArrayStrings(persisting);
        config.PopKey();
    }
    const std::string type = GetTypeName();
    // "Default" is left out because SetTypeName turns the missing value back into it.
    if (!type.empty() && type != "Default") config.WriteString("type", type);
    std::string mainFile;
    if (IMainForm* form = MainForm()) mainFile = form->GetMainFileName();
    // Paths below the working folder are stored relative to it, so the project can be moved: with
    // "/p" as the folder, "/p/src/a.txt" is stored as "src/a.txt". Others are collapsed by
    // CollapseProjectPath if possible, or else stored in full.
    if (!mainFile.empty()) {
        std::string rel;
        if (FileNameStartsWith(IncludeTrailingPathDelimiter(WorkingDir), mainFile))
            rel = mainFile.substr(IncludeTrailingPathDelimiter(WorkingDir).size());
        else if (!CollapseProjectPath(mainFile, rel))
            rel = mainFile;
        config.WriteString("mainFile", rel);
    }
    // Only the value that differs from the default used on loading is stored.
    if (!ShowDirItems) config.WriteBoolean("showDirItems", false);
    SaveOpenedFiles(config);
    config.WriteInteger("fileVersion", ProjectFileVersion);
}

void TCustomProject::SaveOpenedFiles(TJSONConfig& config) {
    IMainForm* form = MainForm();
    // Without a window there are no documents to list, and neither key is written.
    if (!form) return;
    ICustomChildFormArray docs;
    form->GetChildInterfaces(docs, false, "");
    IPtr<ICustomChildForm> active = form->GetActiveDocument();
    std::vector<std::string> names;
    int activeIndex = 0;
    const std::string prefix = IncludeTrailingPathDelimiter(WorkingDir);
    for (const auto& doc : docs) {
        if (!doc) continue;
        std::string name = doc->GetFileName();
        if (name.empty()) continue;
        // The index counts stored names, not windows, because unnamed documents are skipped. With
        // "a", an unnamed one and the active "b", names holds one entry at this point and the
        // index is 1. If the active document is unnamed, it stays 0.
        if (active && doc.get() == active.get()) activeIndex = int(names.size());
        std::string stored;
        if (FileNameStartsWith(prefix, name)) stored = name.substr(prefix.size());
        else if (!CollapseProjectPath(name, stored)) stored = name;
        names.push_back(stored);
    }
    if (names.empty()) return;
    config.PushKey();
    config.OpenArray("/openedFiles", true);
    config.AddArrayStrings(names);
    config.PopKey();
    config.WriteInteger("activeFileIdx", activeIndex);
}

void TCustomProject::LoadFromConfig(TJSONConfig& config) {
    Name = config.ReadString("name", "");
    if (Name.empty()) Name = ExtractFileNameOnly(FileName);
    // Plug-ins: "pluginInfo" wins over "plugins". TryOpenKey pushes the key only when it opens it:
    // each opened key is popped again, so "items" is read from the top afterwards.
    if (config.TryOpenKey("/pluginInfo", true)) {
        std::vector<std::string> names;
        config.ReadSubKeyNames(names);
        for (const std::string& n : names) {
            // A plug-in whose class is not registered gives null; its settings are passed over and
            // the loop goes on.
            TCustomProjectPlugin* plugin = AddPluginByName(n, true);
            if (!plugin || !config.TryOpenKey(n, true)) continue;
            plugin->LoadFromConfig(config);
            config.PopKey();
        }
        config.PopKey();
    } else {
        config.PushKey();
        if (config.OpenArray("/plugins", false)) {
            std::vector<std::string> names;
            config.ReadArrayStrings(names);
            for (const std::string& n : names) AddPluginByName(n, true);
        }
        config.PopKey();
    }
    // An absent type arrives as an empty string, which selects "Default". The type comes after the
    // plug-ins, because switching away from an earlier type removes the plug-in of that type's
    // name.
    SetTypeName(config.ReadString("/type", ""));
    SetShowDirItems(config.ReadBoolean("/showDirItems", true));
    LoadOpenedFiles(config);
    // After the documents: the window marks the main file among its open documents.
    const std::string mainFile = config.ReadString("/mainFile", "");
    if (!mainFile.empty())
        if (IMainForm* form = MainForm()) {
            std::string expanded;
            // Reverses what SaveToConfig stored: environment variables are expanded first, and a
            // path without them is resolved against the working folder.
            std::string full = TryExpandEnvVars(mainFile, expanded) ? expanded
                                                                    : ResolvePathOrUrl(mainFile, IncludeTrailingPathDelimiter(WorkingDir));
            form->SetMainFileName(full);
        }
}

void TCustomProject::LoadOpenedFiles(TJSONConfig& config) {
    IMainForm* form = MainForm();
    std::vector<std::string> names;
    config.PushKey();
    bool any = config.OpenArray("/openedFiles", false) && config.ReadArrayStrings(names);
    // Popped whether or not the array was found, to balance the push above.
    config.PopKey();
    if (!form || !any) return;
    form->BeginBusy();
    for (const std::string& entry : names) {
        std::string name;
        if (!TryExpandEnvVars(entry, name)) name = ResolvePathOrUrl(entry, IncludeTrailingPathDelimiter(WorkingDir));
        try {
            IPtr<ICustomChildForm> doc;
            form->OpenDocument(name, false, doc, false);
        } catch (...) {
            // A document that cannot be opened is skipped.
        }
    }
    // Reached even when documents fail to open, since the loop swallows their exceptions; this
    // keeps the busy calls paired.
    form->EndBusy();
    const int count = form->GetChildCount();
    if (count <= 0) return;
    int index = 0;
    const std::string idxFile = ActiveFileIndexFileName();
    int stored = 0;
    // The temp file holds the index chosen by the last load and is emptied by a successful Save. A
    // number still there means no such Save came in between, and the next document is tried
    // instead of the same one. With three documents, a stored 1 selects 2, and a stored 2 gives 3,
    // which is out of range and becomes 0.
    if (ParseInt(LoadTextFile(idxFile), stored)) index = stored + 1;
    else index = int(config.ReadInteger("/activeFileIdx", 0));
    if (index < 0 || index >= count) index = 0;
    // Written before the document is selected, so the choice is on disk even if selecting it does
    // not return.
    SaveTextFile(idxFile, std::to_string(index));
    form->SelectChildByIndex(index);
}

// The folder scan runs first and reuses the current DirItemsStamp. A false result from it ends the
// update before the project's own children are visited.
bool TCustomProject::UpdateChildren(const TUpdateChildrenCallback& callback) {
    if (ShowDirItems && !TFileSysDirItem::UpdateDirChildren(this, WorkingDir, callback, ExcludeMask, DirItemsStamp()))
        return false;
    return TCustomProjectItem::UpdateChildren(callback);
}

// The base call alone applies the append argument; the children then always append, or each would
// wipe what the one before it found. When appending, entries already in the list also make the
// result true.
bool TCustomProject::GetFiles(std::vector<std::string>& list, const std::string& masks, bool append) {
    TCustomProjectItem::GetFiles(list, masks, append);
    for (const auto& c : FChildren)
        if (c->Included) c->GetFiles(list, masks, true);
    return !list.empty();
}

void TCustomProject::BuildItemMenu(IProjectMenu& menu) { BuildProjectMenu(menu, this); }

void TCustomProject::BuildProjectMenu(IProjectMenu& menu, TCustomProjectItem* item) {
    menu.AddAction("actProjectOpen");
    menu.AddAction("actProjectSave");
    menu.AddAction("actProjectSaveAs");
    menu.AddAction("actShowProjectParentDir", ShowDirItems);
    // Removal is offered neither for the project itself nor for items flagged as auto-added or not
    // saved.
    if (item && item != this && !item->HasFlag(ifAutoAdded | ifNotSaved)) {
        menu.AddSeparator();
        menu.AddAction("actRemoveProjectItem");
    }
}

void TCustomProject::BuildAddMenu(IProjectMenu& menu) {
    if (!menu.IsEmpty()) menu.AddSeparator();
    menu.AddAction("actAddProjectFileItem");
    menu.AddAction("actAddProjectDirItem");
    menu.AddAction("actAddProjectVirtualFolderItem");
    menu.AddSeparator();
    menu.AddAction("actCreateSysFolder");
    menu.AddAction("actCreateSysFile");
}

void TCustomProject::SetShowDirItems(bool value) {
    if (value == ShowDirItems) return;
    ShowDirItems = value;
    if (value) {
        // The returned stamp marks the items of this scan, so that switching the option off can
        // find them again.
        DirItemsStamp() = TFileSysDirItem::AddDirectoryItems(this, WorkingDir, ExcludeMask);
    } else {
        // Only auto-added children carrying the current stamp are removed; items the user added
        // stay. The loop runs backwards because a removal shifts the indexes behind it.
        const int32_t stamp = DirItemsStamp();
        for (int i = ChildCount() - 1; i >= 0; --i)
            if (GetChild(i)->HasFlag(ifAutoAdded) && GetChild(i)->ScanStamp == stamp) RemoveChild(GetChild(i));
    }
}

void TCustomProject::RemoveItem(TCustomProjectItem* item) {
    // Null, the project itself and items without a parent are ignored.
    if (!item || item == this || !item->Parent) return;
    item->Parent->RemoveChild(item);
}

// ---- type and plug-ins ----

std::string TCustomProject::GetTypeName() { return ProjectType ? ProjectType->Name : std::string(); }

void TCustomProject::SetTypeName(const std::string& value) {
    const std::string name = value.empty() ? "Default" : value;
    // The same type under another letter case is no change, so its plug-in is kept.
    if (ProjectType && SameTextUTF8(ProjectType->Name, name)) return;
    if (ProjectType) {
        // The plug-in registered under the old type's name goes with that type. RemovePlugin hands
        // over ownership and the result is dropped here, which destroys the plug-in.
        if (TCustomProjectPlugin* plugin = FindPluginByName(ProjectType->Name)) RemovePlugin(plugin);
        ProjectType.reset();
    }
    TProjectTypeClass cls = nullptr;
    // An unknown name leaves the project without a type; GetTypeName is then empty and
    // SaveToConfig writes none.
    if (FindProjectType(name, cls)) ProjectType = cls(name, this);
}

void TCustomProject::AddPlugin(std::unique_ptr<TCustomProjectPlugin> plugin) {
    if (!plugin) return;
    // A plugin made for this project may have started a thread that reads its project already.
    if (plugin->Project != this) plugin->Project = this;
    Plugins.push_back(std::move(plugin));
}

// Null means the name is not registered. Otherwise the pointer is borrowed: Plugins owns the
// object, and it stays valid until the plug-in is removed or the project goes.
TCustomProjectPlugin* TCustomProject::AddPluginByName(const std::string& name, bool persist) {
    TProjectPluginClass cls;
    if (!FindPluginClass(name, cls)) return nullptr;
    AddPlugin(cls.Make(name, this, persist, false));
    return Plugins.back().get();
}

TCustomProjectPlugin* TCustomProject::AddPluginClass(const TProjectPluginClass& pluginClass, bool persist) {
    if (!pluginClass) return nullptr;
    AddPlugin(pluginClass.Make(std::string(), this, persist, false));
    return Plugins.back().get();
}

// Passes ownership to the caller, so ignoring the result destroys the plug-in. Null means it does
// not belong to this project.
std::unique_ptr<TCustomProjectPlugin> TCustomProject::RemovePlugin(TCustomProjectPlugin* plugin) {
    for (auto it = Plugins.begin(); it != Plugins.end(); ++it)
        if (it->get() == plugin) {
            std::unique_ptr<TCustomProjectPlugin> p = std::move(*it);
            Plugins.erase(it);
            return p;
        }
    return nullptr;
}

TCustomProjectPlugin* TCustomProject::FindPlugin(const std::type_info& pluginClass) {
    // Compares the exact dynamic type; an object of a derived class does not match its base.
    for (const auto& p : Plugins)
        if (typeid(*p) == pluginClass) return p.get();
    return nullptr;
}

TCustomProjectPlugin* TCustomProject::FindPluginByName(const std::string& name) {
    TProjectPluginClass cls;
    return FindPluginClass(name, cls) ? FindPlugin(*cls.Type) : nullptr;
}

// ---- tree locks ----

bool TCustomProject::BeginLockTree() {
    // The count goes up before the wait, so that BeginUpdateTreeProject already throws for this
    // project while running updates drain. Only a lock that finds the count at zero waits; nested
    // ones return at once.
    if (FLockTreeCount.fetch_add(1) == 0) {
        std::shared_ptr<TCustomProject> active = GetActiveCustomProject();
        // The updates waited for are those of the active project, or of this one when none is
        // active.
        TCustomProject* p = active ? active.get() : this;
        if (p->FUpdateTreeCount.load() != 0 &&
            WaitForIntValue(LockTreeTimeoutMs(), &p->FUpdateTreeCount, 0, false, true) != 0) {
            // On a timeout the lock is taken back here, so EndLockTree must be called only after a
            // true result.
            FLockTreeCount.fetch_sub(1);
            return false;
        }
    }
    return true;
}

void TCustomProject::EndLockTree() {
    if (FLockTreeCount.load() > 0) FLockTreeCount.fetch_sub(1);
}

// Throws instead of waiting when the tree is locked. A caller that gets through must call
// EndUpdateTreeProject, or the next lock runs into its timeout.
void TCustomProject::BeginUpdateTreeProject() {
    if (FLockTreeCount.load() > 0) throw Exception(rsLockTreeUpdate);
    FUpdateTreeCount.fetch_add(1);
}

void TCustomProject::EndUpdateTreeProject() {
    int32_t v = FUpdateTreeCount.load();
    // Lowers the count without letting it pass below zero, even with several threads ending
    // updates. A failed exchange reloads v, so the test against zero is repeated with the fresh
    // value.
    while (v > 0 && !FUpdateTreeCount.compare_exchange_weak(v, v - 1)) {
    }
}

// ---- events while open ----

void TCustomProject::RegisterOpenHandlers() {
    FOpenHandlers = true;
    // Opening, closing or activating a document changes what SaveOpenedFiles would write, so the
    // project counts as modified. Document events during program start and shutdown are not
    // counted.
    auto mark = [this](void*, bool&, int&) {
        if (Running()) SetModified(true);
    };
    RegisterAppEvent(AppEventChildOpened, AppEventProc(this, "docs", mark));
    RegisterAppEvent(AppEventChildClosed, AppEventProc(this, "docs", mark));
    RegisterAppEvent(AppEventChildActivated, AppEventProc(this, "docs", mark));
    RegisterAppEvent(AppEventAfterSave, AppEventProc(this, "saved", [this](void* data, bool&, int&) {
                         DocumentSaved(static_cast<TCustomChildFrame*>(data));
                     }));
    RegisterAppEvent(AppEventChildReloaded, AppEventProc(this, "reloaded", [this](void* data, bool&, int&) {
                         DocumentReloaded(static_cast<TCustomChildFrame*>(data));
                     }));
}

void TCustomProject::UnregisterOpenHandlers() {
    // Makes a second call harmless, as well as a call for a project that never got its handlers.
    if (!FOpenHandlers) return;
    FOpenHandlers = false;
    // The object and the name identify a handler, so they must match those in
    // RegisterOpenHandlers; no callback is needed here.
    UnregisterAppEvent(AppEventChildOpened, AppEventProc(this, "docs", nullptr));
    UnregisterAppEvent(AppEventChildClosed, AppEventProc(this, "docs", nullptr));
    UnregisterAppEvent(AppEventChildActivated, AppEventProc(this, "docs", nullptr));
    UnregisterAppEvent(AppEventAfterSave, AppEventProc(this, "saved", nullptr));
    UnregisterAppEvent(AppEventChildReloaded, AppEventProc(this, "reloaded", nullptr));
}

void TCustomProject::OnFilesChanged(void* data) {
    auto* change = static_cast<FilesChangedData*>(data);
    if (!change) return;
    const int kind = change->Action;
    // Actions other than 1, 2 and 5 change nothing here. For these three the source folders are
    // checked again even under a tree lock; just the refresh of the children is left out then.
    if (kind != 1 && kind != 2 && kind != 5) return;
    RunSourceFolderRule();
    if (FLockTreeCount.load() == 0 && ChildrenUpdateStartHook()) ChildrenUpdateStartHook()(this);
}

// ---- auto-save ----

void TCustomProject::SetAutoSave(int32_t intervalMs) {
    // Zero or a negative interval switches auto-save off. The previous tick is unregistered in
    // either case, so a repeated call does not leave two running.
    AutoSaveInterval = intervalMs > 0 ? intervalMs : 0;
    // Saving reads the whole project: the tick runs on the main thread.
    UnregisterMainThreadTick(this);
    if (AutoSaveInterval > 0) RegisterMainThreadTick(this, [this](int ticks) { OnTimerTick(ticks); });
}

void TCustomProject::OnTimerTick(int ticks) {
    // The shared pointer keeps the project alive during the save. A project that is no longer
    // active does not save itself.
    std::shared_ptr<TCustomProject> self = GetActiveCustomProject();
    if (!self || self.get() != this || AutoSaveInterval <= 0) return;
    AutoSaveElapsed += ticks * AppTimerIntervalMs;
    // The interval must be exceeded, not just reached, and the excess is not carried over. With an
    // interval of 1000 and 400 added per call, the sums are 400, 800 and 1200, so the third call
    // saves and counting restarts at 0.
    if (AutoSaveElapsed <= AutoSaveInterval) return;
    AutoSaveElapsed = 0;
    Save(true);
}

// ---- saving ----

bool TCustomProject::WriteFile(const std::string& fileName) {
    TJSONConfig config;
    // Set before the file name, so the config is built from the project alone and not on top of
    // the old file.
    config.SetStartEmpty(true);
    config.SetFilename(fileName);
    SaveItems(config);
    // Listeners get the config before its text is taken, so settings they add to it end up in the
    // same file.
    FireAppEvent(AppEventProjectSaving, &config);
    std::string error;
    // The atomic write keeps the previous file whole if writing fails.
    if (!WriteFileAtomic(fileName, config.CompactText(), &error)) {
        LogError("Cannot save file \"" + fileName + "\": " + error);
        return false;
    }
    return true;
}

bool TCustomProject::Save(bool force, bool explicitSave) {
    // Nothing to write counts as success, so false means the project file was not saved.
    if (!Modified && !force) return true;
    if (FileName.empty()) return false;
    if (ReadFailed || NewerFormat) {
        // Writing would destroy what could not be read (or what a newer program wrote).
        if (explicitSave) {
            std::string why = ReadFailed ? "could not be read" : "was written by a newer version of the program";
            if (ShowConfirmBox("The project file \"" + FileName + "\" " + why +
                                   " and is not overwritten.\r\nSave the project under another name?",
                               true) &&
                ProjectSaveAsDialogHook())
                ProjectSaveAsDialogHook()();
        }
        // Also false when the user saved under another name through the hook, since this call did
        // not write.
        return false;
    }
    // Compares the file with the stamp from the last load or save. A file that has disappeared is
    // simply written again, and without a recorded size there is nothing to compare.
    if (CheckFileExists(FileName) && DiskStamp.Size >= 0 && !(TFileDiskStamp::Of(FileName) == DiskStamp)) {
        if (!explicitSave) {
            // An automatic save would meet the same change at each interval; the flag limits the
            // notice to one until a save succeeds.
            if (!FOutsideChangeReported) {
                FOutsideChangeReported = true;
                const std::string text = "The project file \"" + FileName +
                                         "\" was changed outside the program; it is not saved automatically.";
                LogError(text);
                if (IMainForm* form = MainForm()) form->ShowPopupNotice(text, "Project", 8000, -1, -1);
            }
            return false;
        }
        if (!ShowConfirmBox("The project file \"" + FileName + "\" was changed outside the program.\r\nOverwrite it?",
                            true))
            return false;
    }
    // Collecting the items or a listener can throw as well as the write can fail; both end in the
    // same message, and the project stays modified.
    try {
        if (!WriteFile(FileName)) {
            ShowErrorBox(FormatName(rsCannotSaveFile, FileName));
            return false;
        }
    } catch (const std::exception& e) {
        ShowErrorBox(FormatName(rsCannotSaveFile, FileName));
        return false;
    }
    // Without a fresh stamp, the next Save would take this write for a change from outside.
    DiskStamp = TFileDiskStamp::Of(FileName);
    FOutsideChangeReported = false;
    SetModified(false);
    // Emptied so that the next load uses the index from the project file.
    SaveTextFile(ActiveFileIndexFileName(), "");
    return true;
}

bool TCustomProject::SaveAs(const std::string& fileName) {
    const std::string name = EnsureFileExt(fileName, GetProjectClass().GetDefaultExt(), true);
    try {
        if (!WriteFile(name)) {
            ShowErrorBox(FormatName(rsCannotSaveFile, name));
            return false;
        }
    } catch (const std::exception&) {
        ShowErrorBox(FormatName(rsCannotSaveFile, name));
        return false;
    }
    // Taken over only after the write succeeded, so a failed attempt leaves the project tied to
    // its old file. Name and WorkingDir are not changed.
    FileName = name;
    // The new file was written completely from this project, so the reasons for refusing to
    // overwrite no longer apply.
    ReadFailed = NewerFormat = false;
    DiskStamp = TFileDiskStamp::Of(name);
    FOutsideChangeReported = false;
    SetModified(false);
    return true;
}

bool TCustomProject::Close(bool force, bool forceSave) {
    // A second call does nothing and fires no second closing event.
    if (Closed) return true;
    if (!CanClose() && !force) return false;
    // Removed first, so that file changes no longer start a folder check or a refresh while the
    // project is being closed.
    UnregisterAppEvent(AppEventProjectFilesChanged, AppEventProc(this, "changed", nullptr));
    Save(forceSave);
    // Waits for running tree updates, and new ones throw until the listeners and plug-ins are
    // done. If the wait times out, closing goes on without the lock.
    const bool locked = BeginLockTree();
    UnregisterOpenHandlers();
    std::shared_ptr<TProjectBase> active = GetActiveProject();
    FireAppEvent(AppEventProjectClosing, active.get());
    // Counting by index keeps the loop valid if a plug-in adds another one from its ProjectClosed.
    for (size_t i = 0; i < Plugins.size(); ++i) Plugins[i]->ProjectClosed(this);
    if (locked) EndLockTree();
    // From here on the destructor no longer saves.
    Closed = true;
    return true;
}

// ---- the class object ----

std::string TCustomProjectClass::GetFileFilter() {
    const std::string ext = GetDefaultExt();
    return "Project files(*" + ext + ")|*" + ext;
}

std::shared_ptr<TCustomProject> TCustomProjectClass::Create(const std::string& fileName) {
    auto project = std::make_shared<TCustomProject>(fileName);
    // A plain pointer without ownership: the class object has to outlive its projects.
    project->FClass = this;
    return project;
}

bool TCustomProjectClass::GetProjectsDirs(std::vector<std::string>& list) { return ReadProjectsDirs(list); }

bool TCustomProjectClass::SetProjectsDirs(const std::vector<std::string>& list) {
    WriteProjectsDirs(list);
    return true;
}

// False means that nothing was added, because the folder was empty or already listed. The list is
// kept sorted.
bool TCustomProjectClass::AddProjectsDir(const std::string& dir) {
    std::vector<std::string> dirs;
    GetProjectsDirs(dirs);
    const std::string d = ExcludeTrailingPathDelimiter(dir);
    if (d.empty()) return false;
    for (const std::string& e : dirs)
        if (IsSameFileName(e, d)) return false;
    dirs.push_back(d);
    std::sort(dirs.begin(), dirs.end());
    return SetProjectsDirs(dirs);
}

std::string TCustomProjectClass::GetDefaultProjectFileName() { return GetDefaultProjectsFolder() + "default" + GetDefaultExt(); }

bool TCustomProjectClass::OpenDefaultProject() {
    const std::string name = GetDefaultProjectFileName();
    if (CheckFileExists(name)) return Open(name, "", false);
    if (!ForceDirs(GetFileDir(name))) return false;
    return CreateProjectFile(name, "", true);
}

bool TCustomProjectClass::CreateProjectFile(const std::string& fileName, const std::string& templ, bool openIt) {
    const std::string name = EnsureFileExt(fileName, GetProjectClass().GetDefaultExt(), true);
    // A non-empty templ is either a file or the content itself: if a file of that name exists, its
    // bytes replace the text taken here.
    std::string content = templ.empty() ? GetDefaultContent() : templ;
    if (!templ.empty() && CheckFileExists(templ)) {
        if (!ReadFileBytes(templ, content)) {
            ShowErrorBox(FormatName(rsCannotReadFile, templ));
            return false;
        }
    }
    // Remembers the overwritten file, so it can be put back if the new project is not opened.
    std::string before;
    const bool existed = CheckFileExists(name) && ReadFileBytes(name, before);
    // Replaced in one step: a failed write leaves the old file.
    if (!SaveTextFile(name, content, true)) return false;
    if (!openIt) return true;
    if (Open(name, "", true)) return true;
    // Not opened (the user kept the open project): nothing of the new project stays behind.
    std::shared_ptr<TCustomProject> active = GetActiveCustomProject();
    // Open can answer false although this file is the active project; then it must stay on disk.
    if (!active || !IsSameFileName(active->FileName, name)) {
        if (existed) SaveTextFile(name, before, true);
        else DeleteFileMsg(name, false);
    }
    return false;
}

bool TCustomProjectClass::Open(const std::string& fileName, const std::string& workingDir, bool isNew) {
    AppState.fetch_or(asProjectOpen);
    IMainForm* form = MainForm();
    bool admitted;
    {
        TBusy busy;
        admitted = !form || form->CanOpenProject();
        // Taken out even when isNew is already set, so the switch cannot affect a later project.
        const bool newSwitch = gNewProjectSwitch.exchange(false);
        if (!isNew) isNew = newSwitch;
        admitted = admitted && CanOpen(fileName, isNew);
        std::shared_ptr<TCustomProject> old = GetActiveCustomProject();
        // Another project still being opened or replaced would be pulled away from under that
        // Open; the same file is let through.
        if (admitted && old && !IsSameFileName(old->FileName, fileName) && (old->State & psOpening)) admitted = false;
    }
    if (!admitted) return false;

    std::shared_ptr<TCustomProject> project = Create(fileName);
    bool result = false;
    {
        TJSONConfig config;
        TBusy busy;
        AppState.fetch_or(asProjectOpening);
        try {
            std::shared_ptr<TCustomProject> old = GetActiveCustomProject();
            if (old) {
                // Set before the questions to the user, so an attempt to open yet another file
                // during them is refused.
                old->State |= psOpening;
                // The query about documents comes first, and a refusal there leaves the old
                // project open. Close may still be vetoed by CanClose, but it saves even an
                // unmodified project.
                bool closed = (!form || form->SaveModifiedDocumentsQuery()) && old->Close(false, true);
                if (!closed) {
                    old->State &= uint8_t(~psOpening);
                    project->Closed = true;  // never active: no closing events for it
                    AppState.fetch_and(uint16_t(~asProjectOpening));
                    return false;
                }
            }
            if (isNew) project->State |= psNew;
            // Points to a local variable of this block and is therefore cleared again before the
            // block ends.
            project->Config = &config;
            // Active before anything is loaded, so code called during loading finds this project
            // through GetActiveCustomProject.
            SetActiveProject(project);
            old.reset();
            try {
                config.SetFilename(fileName);
                project->DiskStamp = TFileDiskStamp::Of(fileName);
            } catch (const std::exception& e) {
                // The project opens empty instead of failing. ReadFailed then keeps Save from
                // replacing the file that could not be read.
                config.SetStartEmpty(true);
                project->ReadFailed = true;
                ShowErrorBox(FormatName(rsProjectOpen, fileName) + "\r\n" + e.what());
            }
            // A file without a version counts as current; a stored 2 would be newer than the 1
            // known here.
            if (config.ReadInteger("/fileVersion", ProjectFileVersion) > ProjectFileVersion) {
                project->NewerFormat = true;
                ShowErrorBox("The project file \"" + fileName +
                                 "\" was written by a newer version of the program. It is opened as far as it is "
                                 "understood and is not saved.",
                             "Project");
            }
            // The folder given by the caller wins over the one in the file. Either is used only if
            // it exists and IsFolderProjectFile accepts the project file.
            const std::string wd = workingDir.empty() ? config.ReadString("/workingDir", "") : workingDir;
            if (!wd.empty() && CheckDirExists(wd) && IsFolderProjectFile(fileName)) {
                project->SetWorkingDir(wd);
                project->HasWorkingDir = true;
            }
            SetActiveProjectDir(IncludeTrailingPathDelimiter(project->WorkingDir));
            // Remembers the parent of the working folder: "/home/x/app" adds "/home/x". The
            // default project is left out.
            if (!IsSameFileName(fileName, GetDefaultProjectFileName())) AddProjectsDir(GetFileDir(project->WorkingDir));
            project->State |= psOpening;
            // Set before the items are loaded, because stored paths may contain environment
            // variables.
            SetEnvVar("ProjectDir", project->RealWorkingDir);
            SetEnvVar("ProjectName", project->Name);
            FireAppEvent(AppEventProjectOpening, static_cast<TProjectBase*>(project.get()));
            // From here on the project counts as open; an exception further down shows a message
            // but does not undo the opening.
            result = true;
            if (isNew && !project->ReadFailed) {
                if (config.ReadString("/name", "").empty()) config.WriteString("/name", project->Name);
                config.Flush();
                // The flush has just changed the file, so the stamp is taken again, or the first
                // Save would report a change from outside.
                project->DiskStamp = TFileDiskStamp::Of(fileName);
            }
            try {
                project->LoadItems(config);
                FireAppEvent(AppEventProjectSettingsLoaded, &config);
            } catch (const std::exception&) {
                // Items that fail to load do not stop the opening; the project keeps what was
                // loaded so far.
                ShowErrorBox(FormatName(rsCannotReadFile, fileName));
            }
            project->RunSourceFolderRule();
            // After LoadItems, so that opening the stored documents does not mark the project as
            // modified.
            project->RegisterOpenHandlers();
            FireAppEvent(AppEventProjectOpened, static_cast<TProjectBase*>(project.get()));
            TCustomProject* raw = project.get();
            // The callback holds a bare pointer so that it does not keep the project alive; Close
            // and the destructor remove it.
            RegisterAppEvent(AppEventProjectFilesChanged,
                             AppEventProc(raw, "changed", [raw](void* data, bool&, int&) { raw->OnFilesChanged(data); }));
            // Drops changes flagged during loading. A new project starts out modified, so it gets
            // saved.
            project->SetModified(isNew);
        } catch (const std::exception&) {
            ShowErrorBox(rsProjectOpenFailed);
        }
        AppState.fetch_and(uint16_t(~asProjectOpening));
        if (std::shared_ptr<TCustomProject> active = GetActiveCustomProject()) {
            active->State &= uint8_t(~(psOpening | psNew));
            active->Config = nullptr;
        }
        project->Config = nullptr;
    }
    if (!result) {
        // A project that never became active must not save itself from its destructor.
        if (GetActiveCustomProject() != project) project->Closed = true;
        project.reset();
        // CreateProjectFile opens with isNew set, so this fallback cannot run a second time and
        // loop.
        if (!isNew && !CheckFileExists(fileName)) return CreateProjectFile(fileName, "", true);
        return false;
    }
    // Called after the opening flags and Config are cleared and the busy state has ended; plug-ins
    // that need the config must read it during loading.
    project->Opened();
    for (size_t i = 0; i < project->Plugins.size(); ++i) project->Plugins[i]->ProjectOpened(project.get());
    return true;
}

// ---- services ----

TCustomProjectClass& GetProjectClass() {
    // The lock covers just the lookup. The reference holds as long as SetProjectClass does not
    // replace the object.
    std::lock_guard g(gClassLock);
    return *ClassVar();
}

void SetProjectClass(std::shared_ptr<TCustomProjectClass> cls) {
    std::lock_guard g(gClassLock);
    // Null brings back the standard class. GetDefaultExt then runs under the lock, so it must not
    // call GetProjectClass: the mutex is not recursive.
    ClassVar() = cls ? std::move(cls) : std::make_shared<TCustomProjectClass>();
    SetProjectFileExt(ClassVar()->GetDefaultExt());
}

std::shared_ptr<TCustomProject> GetActiveCustomProject() {
    // Null both when no project is active and when the active one is of another kind.
    return std::dynamic_pointer_cast<TCustomProject>(GetActiveProject());
}

bool OpenProjectFile(const std::string& fileName, const std::string& workingDir) {
    return GetProjectClass().Open(fileName, workingDir, false);
}

bool CreateProjectFileByClass(const std::string& fileName, const std::string& templ, bool openIt) {
    return GetProjectClass().CreateProjectFile(fileName, templ, openIt);
}

bool SaveProjectAs(const std::string& fileName) {
    std::shared_ptr<TCustomProject> p = GetActiveCustomProject();
    return p && p->SaveAs(fileName);
}

void FreeActiveProject() {
    std::shared_ptr<TCustomProject> p = GetActiveCustomProject();
    // Closes even against CanClose, but saves only if modified. This must come before the active
    // project is cleared, because Close passes the active project to the closing event.
    if (p) p->Close(true, false);
    SetActiveProject(nullptr);
    SetActiveProjectDir(std::string());
}

void ReadNewProjectSwitch() { gNewProjectSwitch = HasCmdLineSwitch("-newProject"); }

// Empty until set, so callers test the function before calling it.
std::function<void()>& ProjectSaveAsDialogHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void(TCustomProject*)>& ChildrenUpdateStartHook() {
    static std::function<void(TCustomProject*)> hook;
    return hook;
}

// One value for the whole program, not one per project: a later scan that stores a new stamp
// replaces it for all.
int32_t& DirItemsStamp() {
    static int32_t stamp = 0;
    return stamp;
}

}  // namespace orvik
