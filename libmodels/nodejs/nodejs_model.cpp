// The Node.js model, its choice of model per file, the cached list of installed packages and the
// module initialisation of the Node.js models.
#include "libmodels/nodejs/nodejs_model.h"

#include <fcntl.h>
#include <unistd.h>

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/registries/host_info.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/app_events.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/lists/thread_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/strings.h"
#include "libmodels/nodejs/commonjs_resolve.h"
#include "libmodels/nodejs/module_names.h"
#include "libmodels/nodejs/node_environment.h"
#include "libmodels/nodejs/nodejs_host_models.h"

namespace orvik {

namespace {

// Chooses the model that serves a file, resolves and lists module names, and keeps a text file
// with the package names of the active project. The existence of that file marks the list as
// valid: a folder change or a closing project deletes it, and a later tick or name request builds
// it again. The timer tick also switches the two module event handlers on and off. Registration
// makes one instance the owner, which subscribes to the application events and cleans up at its
// end. The library's lock guards the rebuild and the monitor handle, while monitors are stopped
// outside it.
std::vector<std::string> ProjectFolders() {
    std::shared_ptr<TProjectBase> project = GetActiveProject();
    return project ? project->GetFolders() : std::vector<std::string>();
}

// Empty without an active project, which callers take as having no working folder. They append
// "node_modules" directly and compare the result with a root that ends in a delimiter, so the
// folder is expected to end in one too.
std::string ProjectWorkingDir() {
    std::shared_ptr<TProjectBase> project = GetActiveProject();
    return project ? project->GetWorkingDir() : std::string();
}

// Writes Lines to a new file FileName; false when the file exists already or cannot be made.
bool WriteNewFile(const std::string& fileName, const std::vector<std::string>& lines) {
    // O_EXCL makes creation fail when the name exists, so an existing file is not overwritten.
    // Mode 0600 limits the file to its user.
    int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    bool ok = true;
    // One write call may take only part of the text. With 10 bytes and a first write of 6, the
    // next call starts at offset 6 with 4 bytes left. With no lines the loop is skipped and an
    // empty file remains, which still counts as a built list.
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += size_t(n);
    }
    ::close(fd);
    return ok;
}

std::vector<std::string> ReadLines(const std::string& fileName) {
    std::vector<std::string> lines;
    const std::string text = LoadTextFile(fileName);
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline ends at the text's size. For "a", an empty line and "b",
        // start goes 0, 2, 3 and then 5, past the size of 4, and the result is a and b.
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(start, end - start));
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The library's own lock, held for a scope.
class TLibLock {
public:
    explicit TLibLock(TCustomLangLib& lib) : FLib(lib) { FLib.Lock(); }
    ~TLibLock() { FLib.Unlock(); }
    // A copy would unlock the library a second time.
    TLibLock(const TLibLock&) = delete;
    TLibLock& operator=(const TLibLock&) = delete;

private:
    TCustomLangLib& FLib;
};

}  // namespace

// Returned by reference to one static value, so that a caller can change the interval as well as
// read it; it starts at 500.
int& NodeJsTimerInterval() {
    static int interval = 500;
    return interval;
}

// ---- the per-file data ----

TNodeJsLibData::TNodeJsLibData(ILangsFileItems* items) : TCommonJsLibData(items) {}

// Adds the core modules, taken from the typings folder, to what the base class lists. The result
// tells whether the request's list holds anything, including entries that were there before the
// call.
bool TNodeJsLibData::FillModuleNames(TCodeCompletionRec& request, const std::string& folder) {
    TCommonJsLibData::FillModuleNames(request, folder);
    std::vector<std::string> core;
    TypingsModuleNames(TNodeJsLib::GetTypingsFolder(), core);
    for (const std::string& n : core) request.List().Add(n);
    return request.List().Count() > 0;
}

// The base class tries the given folder first; only when it fails are the active project's folders
// searched. That second search needs the store's library for its typings lookup, so without a
// library or folders the name stays unresolved.
bool TNodeJsLibData::ResolveImportName(const std::string& name, std::string& fileName, const std::string& folder) {
    if (TCommonJsLibData::ResolveImportName(name, fileName, folder)) return true;
    auto* lib = GetItems() ? dynamic_cast<TCommonJsLib*>(GetItems()->GetLib()) : nullptr;
    const std::vector<std::string> folders = ProjectFolders();
    if (!lib || folders.empty()) return false;
    return ResolveRequireInFolders(
        name, fileName, folders, [lib](const std::string& n, std::string& f) { return lib->FindTypings(n, f); });
}

// ---- the model ----

TNodeJsLib::TNodeJsLib() {
    // Only the name is made here; UpdateModulesList writes the file. The random part keeps
    // instances from sharing one list.
    FModulesListFile = GetAppTempFolder(true) + RandomString(30) + ".txt";
}

TNodeJsLib::~TNodeJsLib() {
    // The narrower Node.js models inherit this destructor, but only the instance marked by
    // RegisterNodeJsLibs has events and caches to clean up.
    if (!FOwner) return;
    // Events go first: a timer tick after the drop could write the list again and start a new
    // monitor.
    UnregisterAppEventObject(this);
    DropModulesList();
    std::string data;
    GetNodeDataFolder(data);
    PurgeVersionCache(data, "-v", nullptr);
}

bool TNodeJsLib::IsOwner() const { return FOwner; }

std::unique_ptr<TCustomLangLibData> TNodeJsLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TNodeJsLibData>(items);
}

// Completes the module globals the base model adds: "this" becomes an alias of module.exports,
// "module" gets its type, and "module" receives a require member. Each step is skipped when the
// item it needs is absent.
void TNodeJsLib::AddModuleGlobals(TLangsItemInfo& itemInfo) {
    TCommonJsLib::AddModuleGlobals(itemInfo);
    auto* data = itemInfo.FileItems ? dynamic_cast<TCommonJsLibData*>(itemInfo.FileItems->GetLibData()) : nullptr;
    if (!data) return;
    ILangsFileItems* items = itemInfo.FileItems.get();
    // Module-level "this" is module.exports.
    if (TLangsVarInfRec* t = items->GetItem(data->ThisIndex))
        MakeItemAliasByIndex(items, *t, data->ModuleExportsIndex, itemInfo.FileItems);
    TLangsVarInfRec* m = items->GetItem(data->ModuleIndexItem);
    if (!m) return;
    SetItemObjectType(*m, "NodeJS.Module");
    // module.require is the host declarations' require, when that file is cached.
    ILangsFilesList* cache = GetLangsFilesIntf();
    IPtr<ILangsFile> hostFile;
    IPtr<ILangsFileItems> host;
    if (!cache || !cache->FindFile(NodeJsHostTypingsFile(), hostFile) || !hostFile) return;
    hostFile->GetItems(host);
    auto* hostData = host ? dynamic_cast<TNodeJsGlobalLibData*>(host->GetLibData()) : nullptr;
    if (!hostData || !host->IsValidIndex(hostData->RequireIndex)) return;
    // The alias points at the very item that RequireCallAt compares with, so a lookup that follows
    // it from module.require reaches the same handling as a plain require.
    int32_t require = items->AddAliasItem("require", data->ModuleIndexItem, itemInfo.Opts, hostData->RequireIndex, host);
    if (TLangsVarInfRec* r = items->GetItem(require)) r->Flags |= 0x102003;
}

bool TNodeJsLib::FindTypings(const std::string& name, std::string& fileName) {
    fileName.clear();
    if (name.empty()) return false;
    // For "fs" this gives fs.d.ts in the typings folder. The name stays in fileName even when the
    // file does not exist, so callers must go by the result.
    fileName = GetTypingsFolder() + name + ".d.ts";
    return CheckFileExists(fileName);
}

std::string TNodeJsLib::GetTypingsFolder() {
    std::string typings;
    GetNodeTypingsFolder(typings);
    return typings;
}

TCustomLangLib* TNodeJsLib::ClassGetLibForFile(TLangLibClass cls, const IPtr<ILangsFile>& file) {
    TLangsLibList* list = GetLangsLibList();
    // Only a request for the Node.js model itself is narrowed; other classes, or a request without
    // a file, get their registered library.
    if (cls != LibClassOf<TNodeJsLib>() || !file) return list->GetLib(cls);
    const std::string name = file->GetFileName();
    // This test must come before the folder test: the host file lies in the typings folder too and
    // would otherwise get the core-module model, which knows nothing of require. The globals file
    // does go to that model.
    if (IsSameFileName(name, NodeJsHostTypingsFile())) return list->GetLib<TNodeJsGlobalLib>();
    if (IsSameFileName(GetFilePath(name), GetTypingsFolder())) return list->GetLib<TNodeJsInternalLib>();
    std::string package;
    if (GetPackageName(name, package)) {
        const std::string base = GetFileName(name);
        if (base == "utils.js" && SameText(package, "connect")) return list->GetLib<TNodeJsConnectUtilLib>();
        if (base == "amdefine.js") {
            auto* lib = list->GetLib<TNodeJsSpecialFuncsLib>();
            // Set before the model is returned, so that its AfterFill looks for the define
            // function when this file is filled.
            lib->AmDefine = true;
            return lib;
        }
    }
    return list->GetLib(cls);
}

// ---- the list of installed packages ----

void TNodeJsLib::SetModulesWatch(bool value) {
    // The exchange returns the earlier value, so only a real change registers or unregisters the
    // handlers; timer ticks that repeat the same value do nothing.
    if (FModulesWatch.exchange(value) == value) return;
    if (value) {
        RegisterAppEvent(LangsModuleNamesEvent(), AppEventMethod(this, &TNodeJsLib::OnModuleNames));
        RegisterAppEvent(LangsFileFromModuleEvent(), AppEventMethod(this, &TNodeJsLib::OnResolveModule));
    } else {
        UnregisterAppEvent(LangsModuleNamesEvent(), AppEventMethod(this, &TNodeJsLib::OnModuleNames));
        UnregisterAppEvent(LangsFileFromModuleEvent(), AppEventMethod(this, &TNodeJsLib::OnResolveModule));
    }
}

void TNodeJsLib::UpdateModulesList() {
    int old = 0;
    {
        TLibLock lock(*this);
        std::shared_ptr<TProjectBase> project = GetActiveProject();
        // An existing list file is taken as current, so whatever makes the list stale has to
        // delete it. While the watch is off or the project is busy, no list is built.
        if (!FModulesWatch || (project && project->IsBusy()) || CheckFileExists(FModulesListFile)) return;
        const std::string working = ProjectWorkingDir();
        std::string root;
        if (working.empty() || !FindPackageRoot(working, root)) return;
        std::vector<std::string> names;
        CollectPackageNames(IncludeTrailingPathDelimiter(root) + "node_modules", names);
        WriteNewFile(FModulesListFile, names);
        // The old handle is taken out under the lock and stopped after it. The field is cleared
        // first, so it stays 0 when there is no watch hook.
        old = FMonitor;
        FMonitor = 0;
        if (NodeEnvironmentHooks().WatchFolderTree)
            FMonitor = NodeEnvironmentHooks().WatchFolderTree(working + "node_modules", [this]() { DropModulesList(); });
    }
    // Outside the lock: the old monitor may be reporting a change, which takes the lock.
    if (old != 0 && NodeEnvironmentHooks().UnwatchFolderTree) NodeEnvironmentHooks().UnwatchFolderTree(old);
}

void TNodeJsLib::DropModulesList() {
    ::unlink(FModulesListFile.c_str());
    int monitor;
    {
        // Taking the handle and clearing it in one locked step lets only one of two concurrent
        // callers stop the monitor. The stop itself comes after the lock is released, because a
        // monitor's callback calls this same method.
        TLibLock lock(*this);
        monitor = FMonitor;
        FMonitor = 0;
    }
    if (monitor != 0 && NodeEnvironmentHooks().UnwatchFolderTree) NodeEnvironmentHooks().UnwatchFolderTree(monitor);
}

int TNodeJsLib::HandleModuleNames(TCodeCompletionRec& request) {
    std::string root;
    FindPackageRoot(request.FileName, root);
    const std::string working = ProjectWorkingDir();
    std::vector<std::string> names;
    // The cached list describes the working folder only, so it serves a request just when the
    // file's package root is that folder: root /p becomes /p/ and matches the working folder /p/.
    // Files under another root have their node_modules read on each request.
    if (!working.empty() && IsSameFileName(IncludeTrailingPathDelimiter(root), working)) {
        // Builds the list first when it was dropped, so that the read below does not have to wait
        // for a timer tick.
        UpdateModulesList();
        names = ReadLines(FModulesListFile);
    } else {
        CollectPackageNames(IncludeTrailingPathDelimiter(root) + "node_modules", names);
    }
    for (const std::string& n : names) request.List().Add(n);
    return request.List().Count();
}

bool TNodeJsLib::HandleResolveModule(TGetFileFromModuleSender& sender) {
    std::string fileName;
    // The folder of the asking file is tried first and the project's folders only after it. The
    // sender's FileName is written only on success.
    if (!ResolveRequire(sender.ModuleName, fileName, sender.BaseName)) {
        const std::vector<std::string> folders = ProjectFolders();
        if (folders.empty() ||
            !ResolveRequireInFolders(sender.ModuleName, fileName, folders,
                                     [this](const std::string& n, std::string& f) { return FindTypings(n, f); }))
            return false;
    }
    sender.FileName = fileName;
    return true;
}

void TNodeJsLib::OnModuleNames(void* data, bool&, int& result) {
    // While suspended, the event passes with its result untouched. The stop flag is not set here,
    // so the event is not ended by this handler.
    if (FSuspendCount > 0 || !data) return;
    result = HandleModuleNames(*static_cast<TCodeCompletionRec*>(data));
}

void TNodeJsLib::OnResolveModule(void* data, bool& stop, int& result) {
    if (FSuspendCount > 0 || !data) return;
    if (!HandleResolveModule(*static_cast<TGetFileFromModuleSender*>(data))) return;
    // The event is stopped only once a file was found; a name that stays unresolved is left for
    // other handlers.
    stop = true;
    result = 1;
}

void TNodeJsLib::SettingsLoaded() {
    SetNodeExe(std::string());
    // Settings may be loaded more than once; removing the handler first keeps it from being
    // registered twice.
    UnregisterAppEvent(AppEventProjectClosing, AppEventMethod(this, &TNodeJsLib::OnProjectClosing));
    RegisterAppEvent(AppEventProjectClosing, AppEventMethod(this, &TNodeJsLib::OnProjectClosing));
}

void TNodeJsLib::ProjectClosing() {
    SetNodeExe(std::string());
    // The names belong to the closing project. If the file stayed, UpdateModulesList would find it
    // and keep it for the next project.
    DropModulesList();
}

void TNodeJsLib::TimerTick(int intervalMs) {
    const std::string working = ProjectWorkingDir();
    const bool wanted = FSuspendCount <= 0 && !working.empty() && CheckDirExists(working + "node_modules");
    // The watch must be set before the update below, because UpdateModulesList does nothing while
    // it is off.
    SetModulesWatch(wanted);
    // Without a folder monitor nothing tells of new packages: the list lives one tick.
    if (!NodeEnvironmentHooks().WatchFolderTree) DropModulesList();
    UpdateModulesList();
    NodeEnvironmentTimerTick(intervalMs);
}

void TNodeJsLib::OnSettingsLoaded(void*, bool&, int&) { SettingsLoaded(); }
void TNodeJsLib::OnProjectClosing(void*, bool&, int&) { ProjectClosing(); }
// The interval comes from the shared setting and is not measured, so the countdowns are right only
// while the timer ticks at that rate.
void TNodeJsLib::OnTimer(void*, bool&, int&) { TimerTick(NodeJsTimerInterval()); }

// ---- registration ----

TNodeJsLib* GetNodeJsLib() { return GetLangsLibList()->GetLib<TNodeJsLib>(); }

void RegisterNodeJsLibs() {
    // The model classes are registered before GetNodeJsLib asks this list for its instance.
    TLangsLibList* list = GetLangsLibList();
    list->RegisterLibClass(LibClassOf<TCommonJsLib>());
    list->RegisterLibClass(LibClassOf<TNodeJsLib>());
    list->RegisterLibClass(LibClassOf<TNodeJsGlobalLib>());
    list->RegisterLibClass(LibClassOf<TNodeJsInternalLib>());
    list->RegisterLibClass(LibClassOf<TNodeJsConnectUtilLib>());
    list->RegisterLibClass(LibClassOf<TNodeJsSpecialFuncsLib>());
    TNodeJsLib* lib = GetNodeJsLib();
    // Marks the one instance whose destructor unregisters the events, deletes the list file and
    // purges the version cache.
    lib->FOwner = true;
    for (const std::string& name : {NodeJsHostTypingsFile(), NodeJsGlobalsTypingsFile()}) {
        GetLangsGlobalProcs()->SetFileData(
            name, [](const IPtr<ILangsFile>& file) -> IPtr<ILangsFileHelper> {
                return IPtr<ILangsFileHelper>(new TNodeJsGlobalsFileHelper(file));
            });
        auto locked = GetGlobalFilesList()->Locked();
        // The lock is held from the test to the insertion, so a name is not entered twice, even
        // when registration runs again.
        if (locked->IndexOf(name) < 0) locked->AddObject(name, IntToObj(4));
    }
    RegisterNodeEnvironment();
    THostInfo* hosts = GetHostInfo();
    hosts->AddHostPathMask("*/node_modules/*", 4);
    hosts->AddHostFileFolder(TNodeJsLib::GetTypingsFolder(), 4);
    std::string versionFolder;
    GetNodeVersionDataFolder(versionFolder);
    if (!versionFolder.empty()) hosts->AddHostFileFolder(versionFolder, 4);
    // Clears handlers from an earlier registration so that they do not run twice. It has to
    // precede the two calls below, or it would remove what they add.
    UnregisterAppEventObject(lib);
    RegisterAppEvent(AppEventSettingsLoaded, AppEventMethod(lib, &TNodeJsLib::OnSettingsLoaded));
    RegisterAppEvent(AppEventTimerTick, AppEventMethod(lib, &TNodeJsLib::OnTimer));
}

}  // namespace orvik
