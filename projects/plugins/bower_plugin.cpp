/*
 * Connects a project's bower components to module completion and module resolving. While active,
 * the plug-in owns a TBowerLib that listens to the two module events, and keeps the Node.js
 * model's modules watch suspended. Activation and each timer tick run ReadBowerrc, which works out
 * the components folder and pushes it into the library. Event handlers read that folder as a copy
 * taken under a lock. Deactivation undoes all this and clears the remembered state, so the next
 * activation reads the settings afresh.
 */
#include "projects/plugins/bower_plugin.h"

#include <unistd.h>

#include <filesystem>

#include "codemodel/completion/completion_request.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/startup/code_model_startup.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/time_compare.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/system/runner.h"
#include "foundation/text/json.h"
#include "libmodels/nodejs/commonjs_resolve.h"
#include "libmodels/nodejs/node_environment.h"
#include "libmodels/nodejs/nodejs_model.h"
#include "projects/model/custom_project.h"

namespace orvik {

namespace {

// Null while there is no library list or no Node.js model in it, so callers test the result.
TNodeJsLib* NodeModel() {
    TLangsLibList* libs = GetLangsLibList();
    return libs ? libs->GetLib<TNodeJsLib>() : nullptr;
}

}  // namespace

void RegisterBowerLib() {
    if (TLangsLibList* libs = GetLangsLibList()) libs->RegisterLibClass(LibClassOf<TBowerLib>());
}

int NodeJsModelSuspendCount() {
    TNodeJsLib* node = NodeModel();
    return node ? node->SuspendCount() : 0;
}

// ---- the components model ----

TBowerLib::TBowerLib() = default;

TBowerLib::~TBowerLib() {
    // Mirrors Hook: the events hold methods bound to this object and must not outlive it.
    if (FHooked) {
        UnregisterAppEvent(LangsModuleNamesEvent(), AppEventMethod(this, &TBowerLib::OnModuleNames));
        UnregisterAppEvent(LangsFileFromModuleEvent(), AppEventMethod(this, &TBowerLib::OnResolveModule));
    }
}

void TBowerLib::Hook() {
    if (FHooked) return;
    FHooked = true;
    RegisterAppEvent(LangsModuleNamesEvent(), AppEventMethod(this, &TBowerLib::OnModuleNames));
    RegisterAppEvent(LangsFileFromModuleEvent(), AppEventMethod(this, &TBowerLib::OnResolveModule));
}

void TBowerLib::SetComponentsDir(const std::string& relative, const std::string& absolute) {
    // Both forms of the folder change under one lock, so a reader on another thread does not see a
    // half-written string.
    std::lock_guard lock(FLock);
    FDirName = relative;
    FDir = absolute;
}

std::string TBowerLib::ComponentsDirName() {
    std::lock_guard lock(FLock);
    return FDirName;
}

std::string TBowerLib::ComponentsDir() {
    std::lock_guard lock(FLock);
    return FDir;
}

// Offers the main file of each component as a path below the components folder. With root
// "/p/bower_components/" and main file "/p/bower_components/jquery/dist/jquery.js" the name is
// "jquery/dist/jquery.js", which HandleResolveModule can resolve again.
int TBowerLib::HandleModuleNames(TCodeCompletionRec& request) {
    const std::string dir = ComponentsDir();
    if (dir.empty() || !CheckDirExists(dir)) return 0;
    // Cleared only once the folder is known to exist, so without components the request's list
    // stays as it was.
    request.List().Clear();
    const std::string root = IncludeTrailingPathDelimiter(dir);
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        if (!entry.is_directory(ec)) continue;
        std::string main;
        if (!GetPackageMain(entry.path().string(), main, GetPackageFileName())) continue;
        // A main file outside the components folder has no name relative to it and is left out.
        if (main.rfind(root, 0) == 0) names.push_back(main.substr(root.size()));
    }
    // Directory iteration has no defined order; sorting keeps the list stable.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) request.List().Add(n);
    return request.List().Count();
}

bool TBowerLib::HandleResolveModule(TGetFileFromModuleSender& sender) {
    std::string name = sender.ModuleName;
    while (!name.empty() && name.back() == '/') name.pop_back();
    // A name made only of slashes ends up empty, and name[0] below needs at least one character.
    if (name.empty()) return false;
    const bool bare = name[0] != '.' && name[0] != '/';
    std::string fileName;
    if (!bare) {
        // Relative and absolute names are resolved from the requesting file, without looking in
        // the components folder.
        if (!orvik::ResolveRequire(name, fileName, sender.BaseName)) return false;
        sender.FileName = fileName;
        return true;
    }
    const std::string dir = ComponentsDir();
    if (dir.empty()) return false;
    const size_t slash = name.find('/');
    // Without a slash, substr takes the whole name. "jquery/dist/core" gives the folder "jquery"
    // and the rest "dist/core".
    const std::string folder = IncludeTrailingPathDelimiter(dir) + name.substr(0, slash);
    if (!CheckDirExists(folder)) return false;
    if (slash == std::string::npos) {
        if (!GetPackageMain(folder, fileName, GetPackageFileName())) return false;
    } else {
        fileName = IncludeTrailingPathDelimiter(folder) + name.substr(slash + 1);
        // The exact name wins; ".js" is added only when that file is missing and the longer name
        // exists.
        if (!CheckFileExists(fileName) && CheckFileExists(fileName + ".js")) fileName += ".js";
        if (!CheckFileExists(fileName)) return false;
    }
    sender.FileName = fileName;
    return true;
}

void TBowerLib::OnModuleNames(void* data, bool& stop, int& result) {
    if (!data) return;
    result = HandleModuleNames(*static_cast<TCodeCompletionRec*>(data));
    // Stops the event only when there are names, so an empty answer lets other handlers try.
    stop = result > 0;
}

void TBowerLib::OnResolveModule(void* data, bool& stop, int& result) {
    if (!data) return;
    stop = HandleResolveModule(*static_cast<TGetFileFromModuleSender*>(data));
    if (stop) result = 1;
}

// ---- the plug-in ----

TBowerPlugin::TBowerPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents)
    : TCustomPackageManager(name, project, persist, hookEvents) {
    ToolName = "bower";
    ConfigFileName = "bower.json";
    InitCaption = Name;
    DefaultOptions = "--save";
    FavouritesFile = "BowerComponets.txt";
    PackagesUrl = "https://bower.io/search/";
    DocsUrl = "https://bower.io/docs/api/";
}

TBowerPlugin::~TBowerPlugin() {
    FDestroying = true;
    UnregisterAppEventObject(this);
    // Done here, while virtual calls still reach this class's ActiveChanged, which resumes the
    // modules watch; from the base destructor they no longer would.
    SetActive(false);
}

std::string TBowerPlugin::GetComponentsDir() {
    std::lock_guard lock(FLock);
    return FComponentsDir;
}

void TBowerPlugin::ActiveChanged() {
    TCustomPackageManager::ActiveChanged();
    if (Active) {
        // The library must exist before ReadBowerrc below, which hands it the folder only when
        // there is one.
        BowerLib = std::make_unique<TBowerLib>();
        BowerLib->Hook();
        if (RootMenu)
            AddMenuItem("Bower_Update", DynamicMenuTag, rsBowerUpdateHint, RootMenu->Count() - 4, nullptr, false);
        ReadBowerrc();
        if (TNodeJsLib* node = NodeModel()) node->SuspendModulesWatch();
    } else if (BowerLib) {
        // Reset together with the folder: if only the folder were cleared, an unchanged .bowerrc
        // would not be parsed again and the default would replace its "directory".
        BowerrcTime = 0;
        {
            std::lock_guard lock(FLock);
            FComponentsDir.clear();
        }
        if (TNodeJsLib* node = NodeModel()) node->ResumeModulesWatch();
        BowerLib.reset();
    }
}

void TBowerPlugin::TimerTick(const TConfigStat& stat) {
    TCustomPackageManager::TimerTick(stat);
    if (Active) ReadBowerrc();
}

void TBowerPlugin::ReadBowerrc() {
    // The project test comes first, so an early return does not leave Reading set. The exchange
    // turns away a second call while one is still at work.
    if (!Project || Reading.exchange(true)) return;
    const std::string working = IncludeTrailingPathDelimiter(Project->WorkingDir);
    const std::string rc = working + ".bowerrc";
    std::string folder;
    bool changed = false;
    // A missing file counts as time 0, so deleting .bowerrc is a change too and brings the
    // defaults back.
    const double time = CheckFileExists(rc) ? GetFileDateTime(rc) : 0;
    if (!DateTimesEqual(time, BowerrcTime)) {
        changed = true;
        BowerrcTime = time;
        BowerJsonName.clear();
        std::string text;
        IPtr<IJsonObject> obj;
        // A broken file falls back to the defaults.
        if (time != 0 && ReadFileToString(rc, text) && JsonParseObject(text, obj, false) && obj) {
            obj->TryGetMemberString("directory", folder);
            obj->TryGetMemberString("json", BowerJsonName);
        }
    }
    // The empty folder covers a first read without .bowerrc: the time is 0 before and after, yet
    // the defaults must still be set.
    if (changed || GetComponentsDir().empty()) {
        if (BowerJsonName.empty()) BowerJsonName = "bower.json";
        ConfigFileName = BowerJsonName;
        if (folder.empty()) folder = "bower_components";
        for (char& c : folder)
            if (c == '\\') c = '/';
        // With working "/p/", "lib/js" becomes "/p/lib/js", while "/opt/js" is taken as it is.
        // folder[0] exists because the default has filled an empty name.
        const std::string dir = ExcludeTrailingPathDelimiter(folder[0] == '/' ? folder : working + folder);
        {
            std::lock_guard lock(FLock);
            FComponentsDir = dir;
        }
        if (BowerLib) BowerLib->SetComponentsDir(folder, dir);
    }
    Reading = false;
}

bool TBowerPlugin::BuildCommands(const std::string& command, int tag, std::vector<std::string>& lines,
                                 bool& redirect) {
    if (tag != DynamicMenuTag) {
        // Marks where the base class's lines begin, so lines already in the list do not get the
        // root option.
        const size_t first = lines.size();
        if (!TCustomPackageManager::BuildCommands(command, tag, lines, redirect)) return false;
        // bower refuses to run as root (as in most containers) unless it is told to.
        if (::geteuid() == 0) {
            for (size_t i = first; i < lines.size(); ++i) lines[i] += " --allow-root";
            // Inserted after the loop, so the echo line itself does not get the option.
            lines.insert(lines.begin() + long(first), "echo " + ShellQuote(rsBowerAllowRoot));
        }
        return true;
    }
    std::string tool;
    if (FindOrInstallNpmTool("bower-update", tool, true) && Project)
        RunCommandScript({ShellQuote(tool) + " -i"}, Project->RealWorkingDir);
    // The update tool is started right here, so false tells the caller there are no lines to run.
    return false;
}

}  // namespace orvik
