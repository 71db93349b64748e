/*
 * Keeps the list of code tools and decides when each one is active. Tools join the list when
 * constructed; Start hooks them to application events, loads the user's choice and can evaluate
 * it, and later events and timer ticks evaluate it again. UpdateEnabled works out the wanted state
 * and SetEnabled carries out the change under a lock. Script tools add a JavaScript context that
 * is created in the tool process alone, where a script is loaded once and then run on texts under
 * the shared context lock.
 */
#include "parsers/ipc/code_tools.h"

#include "parsers/ipc/ipc_tool_mode.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "foundation/core/caught.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"
#include "foundation/script/jsc_engine.h"
#include "foundation/script/node_context.h"
#include "foundation/text/json.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "foundation/tools/tool_config_files.h"
#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "foundation/core/active_project.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

// ---- the code tool list ------------------------------------------------------------------------

namespace {

// Never destroyed: tools freed from the exit list at the very end still take themselves off it.
std::mutex& ListLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<TCodeTool*>& ToolList() {
    static auto* list = new std::vector<TCodeTool*>;
    return *list;
}

bool Terminating() { return (AppState.load() & asTerminating) != 0; }

// For a checker, an entry under the tool's name in the file's settings makes IsEnabledFor answer
// false. Deleting it before the recheck lets the tool take the file again.
void DropMarkerAndRecheck(const IPtr<ILangsFile>& file, const std::string& name, bool dropMarker) {
    if (dropMarker) {
        IPtr<IJsonObject> settings;
        file->GetSettings(settings);
        if (settings) settings->Delete(name);
    }
    if (TLangsFilesList* cache = GetLangsFilesList()) cache->CheckFileLibraries(file, false);
}

}  // namespace

// Returns a copy, so callers can loop without holding the lock. The pointers are not owned and
// hold good only while the tools live.
std::vector<TCodeTool*> CodeTools() {
    std::lock_guard g(ListLock());
    return ToolList();
}

// The comparison is case-sensitive, and the tool registered first wins; an unknown name gives
// null.
TCodeTool* FindCodeTool(const std::string& name) {
    std::lock_guard g(ListLock());
    for (TCodeTool* t : ToolList())
        if (t->Name() == name) return t;
    return nullptr;
}

TCodeToolHooks& CodeToolHooks() {
    static TCodeToolHooks hooks;
    return hooks;
}

// An installed hook decides, even when it returns an empty folder; the active project is the
// fallback for no hook.
std::string CodeToolProjectFolder() {
    if (CodeToolHooks().ProjectFolder) return CodeToolHooks().ProjectFolder();
    return ActiveProjectDir();
}

// ---- TCodeTool ---------------------------------------------------------------------------------

TCodeTool::TCodeTool(const std::string& name, uint8_t kind, uint8_t defaultUsage)
    : FName(name), FKind(kind), FDefaultUsage(defaultUsage > 3 ? 0 : defaultUsage) {
    // A default above 3 has already become 0, the same rule that LoadOptions applies to stored
    // values.
    FUsage = FDefaultUsage;
    std::lock_guard g(ListLock());
    ToolList().push_back(this);
}

TCodeTool::~TCodeTool() {
    // Events go first, so that none reaches a tool that is half taken down.
    UnregisterAppEventObject(this);
    if (!Terminating()) {
        // Leaving the enabled state deactivates; the tool is going, so without the group update.
        std::lock_guard g(FStateLock);
        // The exchange reads and clears the flag in one step, so Deactivate runs only if the tool
        // was enabled. During termination this block is left out.
        if (FEnabled.exchange(false)) Deactivate();
    }
    // The listener must be off before the config file, which the tool owns, is deleted.
    if (FConfigFile) FConfigFile->RemoveThreadListener(AppEventMethod(this, &TCodeTool::ConfigListener));
    delete FConfigFile;
    std::lock_guard g(ListLock());
    auto& list = ToolList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TCodeTool::Start(bool evaluate) {
    if (FStarted) return;
    FStarted = true;
    RegisterAppEvents(AppEventIdMethod(this, &TCodeTool::AppEvent),
                      {AppEventTerminating, AppEventProjectClosing, AppEventProjectOpened, AppEventTimerTick,
                       AppEventSettingsSaved});
    // Settings load before the first evaluation, which would otherwise use the default usage in
    // place of the user's.
    LoadSettings();
    if (evaluate) UpdateEnabled();
}

void TCodeTool::AppEvent(void* data, bool&, int&, int id) {
    switch (id) {
        case AppEventTerminating:
            // No later tick may evaluate the tool again. SetEnabled still accepts false during
            // termination; it refuses only true.
            UnregisterAppEventObject(this);
            SetEnabled(false);
            break;
        // The tool stays off until a project opens or the next timer tick evaluates it again.
        case AppEventProjectClosing: SetEnabled(false); break;
        case AppEventSettingsSaved:
            if (data) SaveOptions(*static_cast<IFPIniFileUTF8*>(data));
            break;
        case AppEventProjectOpened:
        case AppEventTimerTick: UpdateEnabled(); break;
        default: break;
    }
    // Runs last, so a tool's own handler sees the enabled state already updated.
    HandleAppEvent(data, id);
}

void TCodeTool::LoadOptions(IFPIniFileUTF8& ini) {
    const int v = ini.ReadInteger(GetSectionName(), "Usage", FDefaultUsage);
    // A stored value outside 0 to 3, such as 7, becomes 0 and not the tool's default.
    FUsage = uint8_t(v < 0 || v > 3 ? 0 : v);
}

void TCodeTool::SaveOptions(IFPIniFileUTF8& ini) {
    ini.WriteIntegerDef(GetSectionName(), "Usage", FUsage.load(), FDefaultUsage);
}

void TCodeTool::LoadSettings() {
    try {
        IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName());
        if (!ini) return;
        IPtr<IFPIniFileUTF8> locked = ini->LockIni();
        // The guard releases the ini file on every way out, also when LoadOptions throws.
        TScopeGuard unlock([&ini] { ini->UnlockIni(); });
        if (locked) LoadOptions(*locked);
    } catch (const std::exception& e) {
        LogError("Code tool " + FName + ": " + e.what());
    }
}

// Tools other than checkers need no file. A checker needs one, and takes it as long as the
// settings hold no entry under its name; a file without settings counts as not yet handled.
bool TCodeTool::IsEnabledFor(const IPtr<ILangsFile>& file) {
    if (!Enabled()) return false;
    if (FKind != ctkChecker) return true;
    if (!file) return false;
    IPtr<IJsonObject> settings;
    file->GetSettings(settings);
    return !settings || !settings->Exists(FName);
}

void TCodeTool::SetFileTypes(std::initializer_list<int> types) {
    FFileTypes.reset();
    // The call replaces the earlier set, and numbers outside the bitset are ignored, since set
    // would throw on them.
    for (int t : types)
        if (t >= 0 && t < int(FFileTypes.size())) FFileTypes.set(size_t(t));
}

// Another tool counts when it is enabled, has the same kind and shares at least one file type with
// this one.
bool TCodeTool::HasOtherEnabledTool() {
    std::lock_guard g(ListLock());
    for (TCodeTool* t : ToolList())
        if (t != this && t->FKind == FKind && t->Enabled() && (t->FFileTypes & FFileTypes).any()) return true;
    return false;
}

void TCodeTool::UpdateEnabled() {
    // Prepare has the first word: when it fails, the usage is not looked at and the tool goes off.
    bool e = Prepare();
    if (e) {
        switch (FUsage.load()) {
            case ctuIfProjectConfig: {
                const std::string folder = CodeToolProjectFolder();
                // Without a config file object or a project folder there can be no project config,
                // so the tool is off.
                e = FConfigFile && !folder.empty() && FConfigFile->HasProjectConfig(ExcludeTrailingPathDelimiter(folder));
                break;
            }
            case ctuNever: e = false; break;
            case ctuIfNoOtherTool: e = !HasOtherEnabledTool(); break;
            default: break;
        }
    }
    SetEnabled(e);
}

void TCodeTool::SetEnabled(bool value) {
    // Under the state lock, so the timer and the main thread activate or deactivate once per change.
    std::lock_guard g(FStateLock);
    // An unchanged state does nothing, which makes the repeated timer calls cheap. Nothing is
    // turned on once termination has begun.
    if (value == FEnabled.load() || (value && Terminating())) return;
    FEnabled = value;
    if (TCustomMessagesFrame* group = FGroup) {
        // The queued call captures the group and the flag by value and not the tool, which may be
        // gone when it runs. Termination is tested again at that later time.
        TThread::ForceQueue(nullptr, [group, hidden = !value] {
            if (!Terminating() && CodeToolHooks().UpdateGroup) CodeToolHooks().UpdateGroup(group, hidden);
        });
    }
    EnabledChanged(value);
    if (value) {
        // FEnabled is already true here, so the files sent for a recheck find the tool enabled.
        InvalidateOpenFiles();
        Activate();
        // Keeps the module file's date as of activation; 0 stands for no module file or a disabled
        // tool.
        ModuleDate = ModuleFile.empty() ? 0 : GetFileDateTime(ModuleFile);
    } else {
        Deactivate();
        ModuleDate = 0;
    }
    if (FConfigFile) {
        // The config file is listened to only while the tool is enabled; SetConfigFile keeps the
        // same rule when it swaps the object.
        if (value) FConfigFile->AddThreadListener(AppEventMethod(this, &TCodeTool::ConfigListener));
        else FConfigFile->RemoveThreadListener(AppEventMethod(this, &TCodeTool::ConfigListener));
    }
}

void TCodeTool::SetConfigFile(TCustomConfigFile* config) {
    std::lock_guard g(FStateLock);
    // Setting the same object again must stop here, or the delete below would free the object
    // about to be kept. The tool owns whatever it is given.
    if (config == FConfigFile) return;
    if (FConfigFile && Enabled()) FConfigFile->RemoveThreadListener(AppEventMethod(this, &TCodeTool::ConfigListener));
    delete FConfigFile;
    FConfigFile = config;
    if (FConfigFile && Enabled()) FConfigFile->AddThreadListener(AppEventMethod(this, &TCodeTool::ConfigListener));
}

void TCodeTool::InvalidateOpenFiles() {
    TLangsFilesList* cache = GetLangsFilesList();
    if (!cache) return;
    for (const IPtr<ILangsFile>& file : cache->GetAllFiles()) {
        if (Terminating()) return;
        // Only checkers have their markers dropped; for other kinds the files are just rechecked.
        if (file) DropMarkerAndRecheck(file, FName, FKind == ctkChecker);
    }
}

void TCodeTool::ConfigListener(void* data, bool&, int&) { ConfigChanged(static_cast<TCustomConfigFile*>(data)); }

void TCodeTool::ConfigChanged(TCustomConfigFile* config) {
    if (FKind != ctkChecker || !config) return;
    const std::string changed = config->ChangedFile();
    TLangsFilesList* cache = GetLangsFilesList();
    if (changed.empty() || !cache) return;
    for (const IPtr<ILangsFile>& file : cache->GetAllFiles()) {
        if (Terminating()) return;
        // The remainder keeps the index inside the bitset, whose test throws when out of range.
        if (!file || !FFileTypes.test(file->GetFileType() % FFileTypes.size())) continue;
        // Only files governed by the changed config are checked again; those under another config
        // keep their marker.
        if (IsSameFileName(config->GetConfigFileFor(file->GetFileName()), changed))
            DropMarkerAndRecheck(file, FName, true);
    }
}

// ---- TjsCodeTool -------------------------------------------------------------------------------

TjsCodeTool::TjsCodeTool(const IPtr<IScriptRunTime>& runTime, const std::string& name, uint8_t kind,
                         uint8_t defaultUsage)
    : TCodeTool(name, kind, defaultUsage) {
    // Outside the tool process the object stays without a context, so it can be listed and
    // switched but runs no script.
    if (!IpcToolMode.load()) return;
    // The tool process runs every request it gets; the user's choice applies in the window.
    SetUsage(ctuAlways);
    try {
        std::lock_guard g(GetJsContextLock());
        FRunTime = runTime;
        // A run time passed in is shared; without one, the Node run time is fetched.
        if (!FRunTime) GetNodeRunTime(FRunTime);
        FContext = MakeIntf<TNodeContext>(GlobalNodeAPI(), FRunTime);
    } catch (const std::exception& e) {
        LogError("Script tool: " + std::string(e.what()));
        FContext = nullptr;
    }
}

TjsCodeTool::~TjsCodeTool() {
    std::lock_guard g(GetJsContextLock());
    // The context was made on the run time, so it is released first, under the lock that guards
    // all script work.
    FContext = nullptr;
    FRunTime = nullptr;
}

// True means that the path was taken, not that the script loaded; FLoaded tells that. The current
// path again returns false and is not reloaded.
bool TjsCodeTool::SetScriptFile(const std::string& path) {
    if (!Usable() || IsSameFileName(path, FScriptFile)) return false;
    if (!CheckFileExists(path)) {
        std::string msg = "File or folder \"" + path + "\" is not exists";
        if (IpcToolMode.load()) LogError(msg);
        else ShowErrorBox(msg);
        return false;
    }
    FScriptFile = path;
    FScriptDate = GetFileDateTime(path);
    if (IpcToolMode.load()) {
        std::lock_guard g(GetJsContextLock());
        // Cleared first, so a load that throws leaves the tool marked as not loaded.
        FLoaded = false;
        try {
            FLoaded = LoadScript();
        } catch (const std::exception& e) {
            LogError("Script tool: " + std::string(e.what()));
        }
        // Loading a large script leaves its source and the garbage of its start behind; without a
        // collection the engine keeps that memory while the process rests.
        CollectScriptGarbage();
    }
    return true;
}

bool TjsCodeTool::RunOnText(const std::string& text, const std::string& fileName, const std::string& options, int mode,
                            std::string& result) {
    result.clear();
    // False means that the script did not run or failed; an empty source is a success with an
    // empty result.
    if (!IpcToolMode.load() || !Usable() || !FLoaded) return false;
    // The request's text as it is: a copy of a large one would only raise the process's peak.
    std::string loaded;
    // An empty text asks for the file's content from disk. This happens before the lock, so other
    // scripts do not wait for the read.
    if (text.empty()) loaded = LoadTextFile(fileName);
    const std::string& source = text.empty() ? loaded : text;
    if (source.empty()) return true;
    std::lock_guard g(GetJsContextLock());
    try {
        return Run(source, fileName, result, mode, options);
    } catch (...) {
        LogCaught("Running the code tool on " + fileName);
        result.clear();
        return false;
    }
}

std::string TjsCodeTool::ConfigTextFor(const std::string& fileName) {
    TCustomConfigFile* config = ConfigFile();
    if (!config) return std::string();
    const std::string file = config->GetConfigFileFor(fileName);
    std::string text;
    if (file.empty() || !ReadFileBytes(file, text)) return std::string();
    const std::string key = config->PackageKey();
    // In package.json the options are one member: with key "tool", {"tool": {"a": 1}} gives just
    // the inner object as text. Any other config file is returned whole, and a missing member
    // gives an empty string.
    if (!key.empty() && SameText(GetFileName(file), "package.json")) {
        IPtr<IJSONData> member;
        if (!JsonTextGetData(text, key, member) || !member) return std::string();
        return member->FormatJSON(0, 2);
    }
    return text;
}

void TjsCodeTool::UpdateOptions(const std::string& fileName, const std::string& altOptions) {
    bool changed = altOptions != FAltOptionsText;
    const std::string text = ConfigTextFor(fileName);
    std::lock_guard g(GetJsContextLock());
    try {
        // FOptionsSet makes the first call send the options even when the text is empty and so
        // equals the initial value. After that, unchanged text is not sent again.
        if (changed || text != FOptionsText || !FOptionsSet) {
            changed = true;
            FOptionsText = text;
            FOptionsSet = true;
            ++FOptionsSent;
            SetOptions(text);
        }
        // New main options also cause the alternative ones to be sent again, after them. Empty
        // alternative options are remembered but not sent.
        if (changed) {
            FAltOptionsText = altOptions;
            if (!altOptions.empty()) SetAltOptions(altOptions);
        }
    } catch (const std::exception& e) {
        LogError("Script tool: " + std::string(e.what()));
    }
}

// The module is passed as the object to call on. The function's own result is dropped; the return
// value tells whether the call worked.
bool TNodeJsCodeTool::CallModuleMethod(const std::string& name, const std::string& text) {
    if (!FContext || !FModule) return false;
    IPtr<IScriptValue> result;
    return FContext->CallFunction(name, {TScriptArg(text)}, result, FModule);
}

TNodeJsCodeTool::~TNodeJsCodeTool() {
    std::lock_guard g(GetJsContextLock());
    // These script values must go before the context they belong to, which the base destructor
    // releases after this one has finished.
    FEntry = nullptr;
    FModule = nullptr;
}

bool TNodeJsCodeTool::LoadScript() {
    // The old references are dropped first, so a failed load cannot leave the previous script
    // callable.
    FEntry = nullptr;
    FModule = nullptr;
    std::string module, func;
    if (!FContext || FScriptFile.empty() || !GetEntryPoint(module, func)) return false;
    // The path goes in as a JSON string literal, so no file name can end the literal.
    IPtr<IScriptValue> value;
    if (!FContext->Execute(module + " = require(\"" + JsonEscapeString(FScriptFile) + "\");", value)) return false;
    // The script stored the module under its variable name; it is read back by that name, and the
    // entry function is then looked up on it. Both must be found for the load to count.
    return FContext->GetPropertyAsObject(module, FModule) && FContext->GetPropertyAsFunction(func, FEntry, FModule);
}

}  // namespace orvik
