/*
 * Builds the tree of items that makes up a project: directories and files that mirror the disk,
 * and virtual folders that exist only in the project. A parent owns its children, while a child
 * holds a plain pointer back. Saving and loading walk the tree recursively, and the class name
 * stored with an item selects its factory in a registry, which must be filled before loading.
 * Directory scans compare the disk with the children and either change the list themselves or hand
 * each change to a callback. The item flags decide what marks the project modified, what is
 * announced and what is saved.
 */
#include "projects/items/project_item.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "documents/frames/main_form.h"
#include "foundation/core/helpers.h"
#include "foundation/files/enum_files.h"
#include "foundation/files/files.h"
#include "foundation/settings/json_settings.h"
#include "foundation/system/environment.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "projects/model/custom_project.h"
#include "codemodel/projects/project_events.h"
#include "foundation/core/app_events.h"
#include "projects/model/project_menu.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {

bool ShuttingDown() { return (AppState.load() & asTerminating) != 0; }

// Guards Registry(), which hands out a bare reference; both registering and finding take the lock
// around their access.
std::mutex gRegistryLock;
std::map<std::string, TCustomProjectItem::TItemClass>& Registry() {
    static std::map<std::string, TCustomProjectItem::TItemClass> registry;
    return registry;
}

// The image index of a named bitmap, looked up once per name.
int BitmapIndex(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, int> cache;
    // The lock is held while the Bitmap hook runs, so the hook must not come back into this
    // function.
    std::lock_guard g(lock);
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    int index = ProjectItemImageHooks().Bitmap ? ProjectItemImageHooks().Bitmap(name) : -1;
    // A failed lookup is not remembered, so a name asked for before the hook is installed is tried
    // again later.
    if (index >= 0) cache[name] = index;
    return index;
}

// The ';'-separated masks (an empty list matches nothing here).
bool MatchesAnyMask(const std::string& name, const std::string& masks) {
    if (masks.empty()) return false;
    return MatchesMaskList(name, masks);
}

// For "*.tmp,,build" the masks tried are "*.tmp" and "build"; the empty part is skipped. An empty
// list gives one empty part and so matches nothing.
bool MatchesCommaMasks(const std::string& name, const std::string& masks) {
    size_t start = 0;
    while (start <= masks.size()) {
        size_t comma = masks.find(',', start);
        if (comma == std::string::npos) comma = masks.size();
        std::string m = masks.substr(start, comma - start);
        if (!m.empty() && MatchesMask(name, m)) return true;
        start = comma + 1;
    }
    return false;
}

std::shared_ptr<TCustomProject> Active() { return GetActiveCustomProject(); }

// The active project's item for a directory entry (a plain item when no project is active).
std::unique_ptr<TCustomProjectItem> MakeEntryItem(TCustomProjectItem* parent, const std::string& path, bool folder) {
    if (auto p = Active()) return folder ? p->CreateDirItem(parent, path) : p->CreateFileItem(parent, path);
    if (folder) return std::make_unique<TFileSysDirItem>(parent, path);
    return std::make_unique<TFileSysFileItem>(parent, path);
}

struct TDirEntry {
    std::string Path;
    std::string Name;
    bool Folder = false;
};

// Entries are gathered first and turned into items by the callers afterwards, so the tree does not
// change while the enumeration runs. Bit 16 of Attr marks a folder.
std::vector<TDirEntry> ListDir(const std::string& dir) {
    std::vector<TDirEntry> entries;
    EnumFiles(
        dir,
        [&](const TSearchRec& rec, const std::string& folder, int&) {
            entries.push_back({IncludeTrailingPathDelimiter(folder) + rec.Name, rec.Name, (rec.Attr & 16) != 0});
        },
        "*", 0);
    return entries;
}

}  // namespace

// ProjectDir is tried before AppDir. The character after the prefix must be a slash: with
// ProjectDir "/home/p", the path "/home/p/src/a.c" becomes the variable's reference plus
// "/src/a.c", but "/home/pq/a.c" does not match. A directory equal to the variable's value, or a
// value of "/", falls through to CollapseEnvVars.
bool CollapseProjectPath(const std::string& path, std::string& result) {
    for (const char* name : {"ProjectDir", "AppDir"}) {
        std::string value;
        if (!GetEnvVar(name, value)) continue;
        value = ExcludeTrailingPathDelimiter(value);
        if (value.size() > 1 && path.size() > value.size() && path[value.size()] == '/' &&
            FileNameStartsWith(value, path)) {
            result = EnvVarRef(name) + path.substr(value.size());
            return true;
        }
    }
    return CollapseEnvVars(path, result);
}

TProjectItemImageHooks& ProjectItemImageHooks() {
    // A local static is created on first use, so a hook can be installed without depending on the
    // order in which globals are initialised.
    static TProjectItemImageHooks hooks;
    return hooks;
}

std::function<void(const std::string& path)>& OpenInExplorerHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// ---- TCustomProjectItem ----

TCustomProjectItem::TCustomProjectItem(TCustomProjectItem* parent, const std::string& name) : Name(name), Parent(parent) {
    // Items made below an automatically added parent, or below one whose children are not saved,
    // start as automatically added, so they are neither saved nor able to mark the project
    // modified.
    if (parent && parent->HasFlag(ifAutoAdded | ifChildrenNotSaved)) Flags = ifAutoAdded;
}

TCustomProjectItem::~TCustomProjectItem() = default;

void TCustomProjectItem::SetName(const std::string& value) {
    if (value == Name) return;
    Name = value;
    SetModified(true);
}

void TCustomProjectItem::SaveToConfig(TJSONConfig& config) { config.WriteString("name", Name); }

void TCustomProjectItem::LoadFromConfig(TJSONConfig& config) { Name = config.ReadString("name", ""); }

bool TCustomProjectItem::UpdateChildren(const TUpdateChildrenCallback& callback) {
    bool result = false;
    // A copy: a callback without a thread of its own may change the list.
    std::vector<TCustomProjectItem*> children;
    for (const auto& c : FChildren) children.push_back(c.get());
    for (TCustomProjectItem* c : children) {
        if (ShuttingDown()) break;
        result = c->UpdateChildren(callback);
    }
    return result;
}

// Takes ownership of the item. While this parent is loading, the child is added silently, without
// a modified mark or an event.
void TCustomProjectItem::AddChild(std::unique_ptr<TCustomProjectItem> item) {
    TCustomProjectItem* added = item.get();
    added->Parent = this;
    FChildren.push_back(std::move(item));
    HasChildren = true;
    if (HasFlag(ifLoading)) return;
    // A child found by a scan is no change to the project, and neither is a child of a parent that
    // does not save its children.
    if (!added->HasFlag(ifAutoAdded) && !HasFlag(ifChildrenNotSaved)) SetModified(true);
    FireAppEvent(AppEventProjectItemAdded, added);
}

void TCustomProjectItem::RemoveChild(TCustomProjectItem* item) {
    auto it = std::find_if(FChildren.begin(), FChildren.end(), [&](const auto& c) { return c.get() == item; });
    if (it == FChildren.end()) return;
    // Holding the item here keeps it alive for the selection check and for the event's listeners;
    // it is destroyed on return, so listeners must not keep the pointer.
    std::unique_ptr<TCustomProjectItem> removed = std::move(*it);
    FChildren.erase(it);
    // A selection that goes with the item moves to its parent, never left dangling.
    if (auto* project = dynamic_cast<TCustomProject*>(Root()))
        for (TCustomProjectItem* s = project->SelectedItem; s; s = s->Parent)
            if (s == removed.get()) {
                // The walk goes up from the selected item, so a selection deep inside the removed
                // branch is caught too. Directly below the project the selection becomes null.
                project->SelectedItem = this == project ? nullptr : this;
                break;
            }
    HasChildren = !FChildren.empty();
    SetModified(true);
    FireAppEvent(AppEventProjectItemRemoved, removed.get());
}

// The base adds nothing. Overrides call it first to empty the list unless appending, so the result
// also counts entries that were there before.
bool TCustomProjectItem::GetFiles(std::vector<std::string>& list, const std::string& masks, bool append) {
    if (!append) list.clear();
    return !list.empty();
}

// Visits an item before its children, and what the callback returns for the item becomes the data
// passed to its children. Indexing with a fresh size check lets the callback append children
// safely to the list being walked.
void* TCustomProjectItem::ForEach(void* data, const std::function<void*(void*, TCustomProjectItem*)>& callback) {
    void* r = callback(data, this);
    for (size_t i = 0; i < FChildren.size(); ++i) FChildren[i]->ForEach(r, callback);
    return r;
}

// Setting the mark spreads up to the ancestors, clearing it spreads down to the children. An item
// that already has the value stops the call, so nothing spreads a second time.
void TCustomProjectItem::SetModified(bool value) {
    if (ShuttingDown() && value) return;
    if (HasFlag(ifLoading | ifAutoAdded) || Modified == value) return;
    Modified = value;
    if (value) {
        // The ancestors' fields are set directly, which skips the flag tests that SetModified
        // would apply to them.
        for (TCustomProjectItem* p = Parent; p; p = p->Parent) p->Modified = true;
    } else {
        for (const auto& c : FChildren) c->SetModified(false);
    }
}

int TCustomProjectItem::IndexOfChild(const TCustomProjectItem* item) const {
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i].get() == item) return int(i);
    return -1;
}

std::string TCustomProjectItem::GetHintPath() { return HasFlag(ifNoHint) ? std::string() : GetPath(); }

TCustomProjectItem* TCustomProjectItem::Root() {
    TCustomProjectItem* item = this;
    while (item->Parent) item = item->Parent;
    return item;
}

void TCustomProjectItem::SaveItems(TJSONConfig& config) {
    SaveToConfig(config);
    // Such children are rebuilt from their source, for a directory from the disk, so only the item
    // itself is written.
    if (HasFlag(ifChildrenNotSaved) || FChildren.empty()) return;
    config.OpenArray("items", true);
    for (size_t i = 0; i < FChildren.size(); ++i) {
        TCustomProjectItem* child = FChildren[i].get();
        if (child->HasFlag(ifAutoAdded | ifNotSaved)) continue;
        config.PushKey();
        config.OpenArrayItem(int(i), true);
        child->SaveItems(config);
        config.PopKey();
    }
}

// The loading flag covers the whole read so that setters such as SetName do not mark the item
// modified. The guard clears it on every way out.
void TCustomProjectItem::LoadItems(TJSONConfig& config) {
    Flags |= ifLoading;
    TScopeGuard loaded([this] { Flags &= uint8_t(~ifLoading); });
    {
        LoadFromConfig(config);
        config.PushKey();
        if (config.OpenArray("items", false)) {
            for (int i = 0;; ++i) {
                config.PushKey();
                bool ok = config.OpenArrayItem(i, false);
                if (!ok) {
                    config.PopKey();
                    break;
                }
                TItemClass cls = nullptr;
                // An entry of an unregistered class is skipped and reading goes on; the loop ends
                // at the first index that cannot be opened.
                if (FindProjectItemClass(config.ReadString("class", ""), cls)) {
                    std::unique_ptr<TCustomProjectItem> child = cls(this, std::string());
                    // This must come before LoadItems, because a directory reads its own stored
                    // name only when FixedName is off.
                    if (dynamic_cast<TFileSysDirItem*>(child.get())) child->FixedName = false;
                    child->LoadItems(config);
                    child->Parent = this;
                    // The child is put in the list directly instead of through AddChild, so no
                    // event is fired and a directory's ChildrenLoaded stays as it was.
                    FChildren.push_back(std::move(child));
                    HasChildren = true;
                }
                config.PopKey();
            }
        }
        config.PopKey();
    }
}

// ---- TFileSysDirItem ----

TFileSysDirItem::TFileSysDirItem(TCustomProjectItem* parent, const std::string& path) : TCustomProjectItem(parent, "") {
    // With 100 for virtual folders and 300 for files, directories sort between the two.
    SortOrder = 200;
    Flags |= ifLoading;  // naming a new item marks nothing
    SetPath(path);
    Flags &= uint8_t(~ifLoading);
    auto project = Active();
    Included = project && project->ContainsFile(Path);
    // Set only now, this affects later children: they come from the disk, so they are left out of
    // the project file and adding them does not mark it modified.
    Flags |= ifChildrenNotSaved;
    const std::string prefix = project ? IncludeTrailingPathDelimiter(project->WorkingDir) : std::string();
    // The prefix ends in a delimiter, so "/work/app2/x" does not count as inside "/work/app".
    // Without an active project every directory is outside.
    Outside = prefix.empty() || !FileNameStartsWith(prefix, Path);
}

void TFileSysDirItem::SetPath(const std::string& value) {
    // A trailing delimiter is dropped, except for a lone "/", which would otherwise become empty.
    std::string path = value.size() > 1 ? ExcludeTrailingPathDelimiter(value) : value;
    std::string expanded;
    PathHasEnvVars = TryExpandEnvVars(path, expanded);
    if (PathHasEnvVars) path = expanded;
    if (path == Path) return;
    Path = path;
    SetName(GetFileName(path));
    // Looks at the disk only to learn whether there is something to expand; the children
    // themselves are read later by LoadChildren.
    HasChildren = !Path.empty() && CheckDirExists(Path) && !IsDirEmpty(Path);
}

int TFileSysDirItem::GetImageIndex() { return BitmapIndex(Outside ? "FOLDER_1" : "FOLDER_0"); }

void TFileSysDirItem::SaveToConfig(TJSONConfig& config) {
    config.WriteString("class", "dir");
    std::string path = Path, collapsed;
    // Variables are written back only if the path came with them; a path given in full stays in
    // full.
    if (PathHasEnvVars && CollapseProjectPath(Path, collapsed)) path = collapsed;
    config.WriteString("path", path);
    if (!FixedName) {
        // A name equal to the folder's own is not stored, since LoadFromConfig falls back to the
        // one SetPath derives.
        if (Name == GetFileName(Path)) config.DeleteValue("name");
        else config.WriteString("name", Name);
    }
}

void TFileSysDirItem::LoadFromConfig(TJSONConfig& config) {
    SetPath(config.ReadString("path", ""));
    if (!FixedName) Name = config.ReadString("name", Name);
}

bool TFileSysDirItem::MatchesPath(const std::string& path) { return IsSameFileName(Path, path); }

// Goes down to the children only after this level was merged completely. A directory not yet read,
// a stop from the callback or a shutdown ends the branch here.
bool TFileSysDirItem::UpdateChildren(const TUpdateChildrenCallback& callback) {
    if (UpdateDirChildren(this, Path, callback, "", 0)) return TCustomProjectItem::UpdateChildren(callback);
    return false;
}

void TFileSysDirItem::AddChild(std::unique_ptr<TCustomProjectItem> item) {
    TCustomProjectItem* added = item.get();
    // Passed on before the base call, so listeners to the added event already see the flag.
    if (HasFlag(ifNotSaved)) added->Flags |= ifNotSaved;
    TCustomProjectItem::AddChild(std::move(item));
    ChildrenLoaded = true;
}

void TFileSysDirItem::RemoveChild(TCustomProjectItem* item) {
    TCustomProjectItem::RemoveChild(item);
    // Losing the last child makes the directory count as unread again, so the next scan only
    // updates HasChildren.
    ChildrenLoaded = !FChildren.empty();
}

bool TFileSysDirItem::Exists() {
    auto p = Active();
    return p ? p->DirExists(Path, false) : CheckDirExists(Path);
}

// Adds every entry without looking for children already present, so it is meant for a directory
// not yet read; UpdateDirChildren is the one that merges.
int TFileSysDirItem::LoadChildren() {
    int added = 0;
    for (const TDirEntry& e : ListDir(Path)) {
        AddChild(MakeEntryItem(this, e.Path, e.Folder));
        ++added;
    }
    // Needed for an empty directory, where no AddChild call has set it.
    ChildrenLoaded = true;
    return added;
}

bool TFileSysDirItem::GetFiles(std::vector<std::string>& list, const std::string& masks, bool append) {
    TCustomProjectItem::GetFiles(list, masks, append);
    EnumFiles(Path, [&](const TSearchRec& rec, const std::string& folder, int&) {
        if (!(rec.Attr & 16) && MatchesAnyMask(rec.Name, masks)) list.push_back(IncludeTrailingPathDelimiter(folder) + rec.Name);
    });
    return !list.empty();
}

void TFileSysDirItem::BuildItemMenu(IProjectMenu& menu) {
    if (HasFlag(ifNotSaved)) return;
    if (!menu.IsEmpty()) menu.AddSeparator();
    // The command holds a copy of the path, so it still works if the item is gone by the time it
    // runs.
    const std::string path = Path;
    menu.AddItem("Open In Explorer", [path] {
        if (OpenInExplorerHook()) OpenInExplorerHook()(path);
    });
}

void TFileSysDirItem::BuildAddMenu(IProjectMenu& menu) {
    if (!menu.IsEmpty()) menu.AddSeparator();
    menu.AddAction("actCreateSysFolder");
    menu.AddAction("actCreateSysFile");
}

int32_t TFileSysDirItem::AddDirectoryItems(TCustomProjectItem* parent, const std::string& dir,
                                           const std::string& excludeMasks) {
    // Keeps the low 31 bits so that the stamp is not negative. Zero becomes 1 because
    // UpdateDirChildren takes a stamp of 0 or less to mean all children: a tick count of
    // 2147483648 masks to 0 and gives 1. The caller passes the returned stamp to later scans.
    int32_t stamp = int32_t(GetTickCount64Safe() & 0x7fffffff);
    if (stamp <= 0) stamp = 1;
    for (const TDirEntry& e : ListDir(dir)) {
        if (MatchesCommaMasks(e.Name, excludeMasks)) continue;
        std::unique_ptr<TCustomProjectItem> item = MakeEntryItem(parent, e.Path, e.Folder);
        item->ScanStamp = stamp;
        item->Flags |= ifAutoAdded;
        parent->AddChild(std::move(item));
    }
    return stamp;
}

// First drops children that vanished from the disk, then adds entries that have no item. The
// callback gets 2 for a removal and 1 for an addition, and must carry out the change itself. True
// means that the whole level was merged.
bool TFileSysDirItem::UpdateDirChildren(TCustomProjectItem* item, const std::string& dir,
                                        const TUpdateChildrenCallback& callback, const std::string& excludeMasks,
                                        int32_t stamp) {
    auto* dirItem = dynamic_cast<TFileSysDirItem*>(item);
    const bool loaded = dirItem ? dirItem->ChildrenLoaded : true;
    bool stop = false;
    if (loaded && item->ChildCount() > 0) {
        // Going backwards keeps the remaining indexes valid when a child is removed; the check
        // against ChildCount covers a callback that removes several at once.
        for (int i = item->ChildCount() - 1; i >= 0; --i) {
            if (ShuttingDown()) return false;
            if (i >= item->ChildCount()) continue;
            TCustomProjectItem* child = item->GetChild(i);
            // With a positive stamp only children from the scan that gave it can be dropped, so
            // items added by hand stay even when their file is missing.
            if ((stamp <= 0 || child->ScanStamp == stamp) && !child->Exists()) {
                if (callback) callback(child, 2, stop);
                else item->RemoveChild(child);
                if (stop) return false;
            }
        }
    }
    std::vector<TDirEntry> entries = ListDir(dir);
    // An unread directory gets no items, just a fresh answer to whether it can be expanded.
    if (!loaded) {
        item->HasChildren = !entries.empty();
        return false;
    }
    for (const TDirEntry& e : entries) {
        if (ShuttingDown()) return false;
        // The masks only keep new entries out; a child already in the list is not removed for
        // matching them.
        if (MatchesCommaMasks(e.Name, excludeMasks)) continue;
        bool present = e.Folder ? item->FindChildOfClass<TFileSysDirItem>(true, e.Path)
                                : item->FindChildOfClass<TFileSysFileItem>(true, e.Path);
        if (present) continue;
        std::unique_ptr<TCustomProjectItem> added = MakeEntryItem(item, e.Path, e.Folder);
        added->ScanStamp = stamp;
        added->Flags |= ifAutoAdded;
        if (callback) {
            // The callback takes the item over (it adds it on the main thread).
            TCustomProjectItem* raw = added.release();
            callback(raw, 1, stop);
            if (stop) return false;
        } else {
            item->AddChild(std::move(added));
        }
    }
    return true;
}

// ---- TFileSysFileItem ----

TFileSysFileItem::TFileSysFileItem(TCustomProjectItem* parent, const std::string& path) : TCustomProjectItem(parent, "") {
    SortOrder = 300;
    Flags |= ifLoading;
    SetPath(path);
    Flags &= uint8_t(~ifLoading);
    auto project = Active();
    Included = project && project->ContainsFile(Path);
    // Works on the sender and captures nothing. The cast relies on the handler being used with
    // file items only.
    OnActivate = [](TCustomProjectItem* sender) {
        auto* self = static_cast<TFileSysFileItem*>(sender);
        TMainFormRef form;
        IPtr<ICustomChildForm> doc;
        if (form) form->OpenDocument(self->Path, true, doc, false);
    };
}

void TFileSysFileItem::SetPath(const std::string& value) {
    std::string expanded;
    PathHasEnvVars = TryExpandEnvVars(value, expanded);
    Path = PathHasEnvVars ? expanded : value;
    SetName(GetFileName(Path));
}

int TFileSysFileItem::GetImageIndex() {
    // The icon is asked for once and kept; a negative answer is asked for again next time.
    if (ImageIndex < 0 && ProjectItemImageHooks().FileIcon) ImageIndex = ProjectItemImageHooks().FileIcon(Path);
    return ImageIndex;
}

// No name is stored, because LoadFromConfig derives it from the path.
void TFileSysFileItem::SaveToConfig(TJSONConfig& config) {
    config.WriteString("class", "file");
    std::string path = Path, collapsed;
    if (PathHasEnvVars && CollapseProjectPath(Path, collapsed)) path = collapsed;
    config.WriteString("fileName", path);
}

void TFileSysFileItem::LoadFromConfig(TJSONConfig& config) { SetPath(config.ReadString("fileName", " ")); }

bool TFileSysFileItem::MatchesPath(const std::string& path) { return IsSameFileName(Path, path); }

bool TFileSysFileItem::Exists() {
    auto p = Active();
    return p ? p->FileExists(Path, false) : CheckFileExists(Path);
}

bool TFileSysFileItem::GetFiles(std::vector<std::string>& list, const std::string& masks, bool append) {
    TCustomProjectItem::GetFiles(list, masks, append);
    // The masks are matched against the bare file name, without its directory.
    if (MatchesAnyMask(GetFileName(Path), masks)) list.push_back(Path);
    return !list.empty();
}

void TFileSysFileItem::BuildItemMenu(IProjectMenu& menu) {
    if (HasFlag(ifNotSaved)) return;
    const std::string path = Path;
    menu.AddItem("Open In Explorer", [path] {
        if (OpenInExplorerHook()) OpenInExplorerHook()(path);
    });
}

// ---- TVirtualFolderItem ----

TVirtualFolderItem::TVirtualFolderItem(TCustomProjectItem* parent, const std::string& name)
    : TCustomProjectItem(parent, name) {
    SortOrder = 100;
    FixedName = false;
}

int TVirtualFolderItem::GetImageIndex() { return BitmapIndex("FOLDER_1"); }

void TVirtualFolderItem::SaveToConfig(TJSONConfig& config) {
    config.WriteString("class", "vfolder");
    TCustomProjectItem::SaveToConfig(config);
}

// A virtual folder has no place on the disk, so its name stands in for a path here.
bool TVirtualFolderItem::MatchesPath(const std::string& path) { return SameTextUTF8(Name, path); }

bool TVirtualFolderItem::GetFiles(std::vector<std::string>& list, const std::string& masks, bool append) {
    TCustomProjectItem::GetFiles(list, masks, append);
    // The list was already emptied if needed, so the children always append; otherwise each would
    // wipe out the results of the one before.
    for (const auto& c : FChildren) c->GetFiles(list, masks, true);
    return !list.empty();
}

void TVirtualFolderItem::BuildAddMenu(IProjectMenu& menu) {
    if (!menu.IsEmpty()) menu.AddSeparator();
    menu.AddAction("actAddProjectFileItem");
    menu.AddAction("actAddProjectDirItem");
    menu.AddAction("actAddProjectVirtualFolderItem");
}

// ---- registry ----

void RegisterProjectItemClass(TCustomProjectItem::TItemClass cls, const std::string& name) {
    if (name.empty() || !cls) return;
    std::lock_guard g(gRegistryLock);
    // Registering a name again replaces its factory.
    Registry()[name] = cls;
}

bool FindProjectItemClass(const std::string& name, TCustomProjectItem::TItemClass& cls) {
    std::lock_guard g(gRegistryLock);
    auto it = Registry().find(name);
    cls = it == Registry().end() ? nullptr : it->second;
    return cls != nullptr;
}

// The names must equal the "class" values written by the SaveToConfig methods, or LoadItems will
// skip the saved entries.
void RegisterStandardProjectItemClasses() {
    RegisterProjectItemClass(
        [](TCustomProjectItem* p, const std::string& n) -> std::unique_ptr<TCustomProjectItem> {
            return std::make_unique<TVirtualFolderItem>(p, n);
        },
        "vfolder");
    RegisterProjectItemClass(
        [](TCustomProjectItem* p, const std::string& n) -> std::unique_ptr<TCustomProjectItem> {
            return std::make_unique<TFileSysDirItem>(p, n);
        },
        "dir");
    RegisterProjectItemClass(
        [](TCustomProjectItem* p, const std::string& n) -> std::unique_ptr<TCustomProjectItem> {
            return std::make_unique<TFileSysFileItem>(p, n);
        },
        "file");
}

}  // namespace orvik
