/*
 * Turns dev-server options found in a syntax tree into one URL-to-folder mapping and hands it to
 * the plug-in UI hook. TWebpackLibData clears the old values when a fill of the configuration file
 * begins, collects options as items complete, then queues the registration; GruntSection follows
 * the same three steps through its stages. Both routes share the plug-in's host, port and content
 * fields, guarded by FLock because the parsing thread writes them and the main thread reads them.
 * QueueRegisterDevServer carries a copy of them across, and RegisterDevServer adds defaults and
 * replaces the mapping held in ServerPath. Clearing has to come before reading, since an option is
 * stored only in an empty field.
 */
#include "projects/plugins/webpack_plugin.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/links/file_outdated.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/registries/host_info.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/files/files.h"
#include "foundation/settings/json_settings.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/json.h"
#include "foundation/threads/thread.h"
#include "parsers/jstree/js_nodes.h"
#include "parsers/jstree/js_tree_reader.h"
#include "projects/model/custom_project.h"
#include "projects/plugins/plugin_menu.h"
#include "projects/plugins/task_runners.h"

namespace orvik {

namespace {

std::unique_ptr<TWebpackPlugin> gWebpack;
// Guards against hooking the startup event twice; its address also serves as the owner key under
// which the hook is registered and later removed.
bool gStartupHooked = false;

constexpr const char* kDefaultPort = "8080";
constexpr const char* kLoopbackHost = "localhost";

// A property's key: an identifier or a string literal.
bool PropertyKey(TJsonValue* prop, std::string& name) {
    name.clear();
    TJsonValue* key = JsObject(prop, "key");
    // A computed key such as [port] has no name known from the source, so it is refused even
    // though its node may be an identifier.
    if (JsBool(prop, "computed")) return false;
    if (JsKind(key) == jnIdentifier) {
        name = JsString(key, "name");
        return true;
    }
    TJsonValue* v = JsKind(key) == jnLiteral ? JsChild(key, "value") : nullptr;
    // Literal keys that are not strings, such as 1, are refused as well; name then stays empty.
    if (!v || v->Kind() != jkString) return false;
    name = v->StringValue();
    return true;
}

void StartupDone(void*, bool&, int&) { CreateWebpackPlugin(); }

}  // namespace

std::string DevServerMapping(const std::string& host, const std::string& port, const std::string& contentBase,
                             const std::string& workingDir) {
    const std::string root = IncludeTrailingPathDelimiter(workingDir);
    std::string folder;
    if (!contentBase.empty()) {
        folder = IncludeTrailingPathDelimiter(ResolvePathOrUrl(contentBase, root));
    } else {
        folder = root;
        if (CheckDirExists(root + "public")) folder = root + "public/";
    }
    return "http://" + (host.empty() ? std::string(kLoopbackHost) : host) + ":" +
           (port.empty() ? std::string(kDefaultPort) : port) + "/=" + folder;
}

TWebpackPlugin::TWebpackPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents)
    : TShellCommandPlugin(name, project, persist, hookEvents) {
    ConfigFileName = "webpack.config.js";
    // The grunt plug-in must already exist here, otherwise no section handler is installed. The
    // handler captures this, so the destructor has to replace it.
    if (TGruntPlugin* grunt = GruntPlugin())
        grunt->AddConfigHandler("webpack-dev-server", [this](TAcornFillFileItems* filler, TJsonValue* value, int stage) {
            GruntSection(filler, value, stage);
        });
    InitCaption = "webpack";
    RegisterAppEvents(EventHandler(), {AppEventProjectSaving, AppEventProjectSettingsLoaded});
}

TWebpackPlugin::~TWebpackPlugin() {
    // Expires the weak pointers held by queued registrations, so those still waiting return before
    // touching the plug-in.
    FAlive.reset();
    if (TGruntPlugin* grunt = GruntPlugin()) grunt->AddConfigHandler("webpack-dev-server", nullptr);
}

void TWebpackPlugin::HandleEvent(void* data, int id) {
    // Both events carry the settings object as data and end here without reaching the base class;
    // a null object leaves ServerPath as it is. Keeping the mapping with the project lets the next
    // registration name the entry it replaces.
    if (id == AppEventProjectSaving || id == AppEventProjectSettingsLoaded) {
        auto* config = static_cast<TJSONConfig*>(data);
        if (!config) return;
        if (id == AppEventProjectSaving) config->WriteOrDeleteString(WebpackServerPathKey, ServerPath, "");
        else ServerPath = config->ReadString(WebpackServerPathKey, "");
        return;
    }
    TShellCommandPlugin::HandleEvent(data, id);
}

void TWebpackPlugin::ActiveChanged() {
    TShellCommandPlugin::ActiveChanged();
    {
        std::lock_guard lock(FLock);
        // An empty path means the plug-in is inactive or has no configuration file. IsConfigFile
        // then matches nothing, and GruntSection is allowed to supply the values.
        FConfigPath = Active ? GetConfigFileName() : std::string();
    }
    if (Active) MarkCheckPending();
}

bool TWebpackPlugin::IsConfigFile(const std::string& fileName) {
    std::lock_guard lock(FLock);
    return !FConfigPath.empty() && IsSameFileName(fileName, FConfigPath);
}

void TWebpackPlugin::BeforeDefinitionsCheck(void* checker) {
    // The local reference keeps the file object alive through the parse, even if ConfigFile is
    // changed meanwhile.
    IPtr<ILangsFile> file = ConfigFile;
    if (!file || !file->IsOutdated()) return;
    ParseFileItems(file, 6, static_cast<TThread*>(checker), nullptr);
    SetOutdated(file, true);
}

void TWebpackPlugin::ClearDevServer() {
    std::lock_guard lock(FLock);
    DevServerPort.clear();
    DevServerHost.clear();
    ContentBase.clear();
}

void TWebpackPlugin::ReadDevServerOption(const std::string& name, TJsonValue* valueNode) {
    if (JsKind(valueNode) != jnLiteral) return;
    TJsonValue* v = JsChild(valueNode, "value");
    if (!v || v->Kind() != jkString) return;
    // Only the field's address is picked here; its content is tested and written under the lock.
    // Other option names give null and are ignored.
    std::string* field = name == "port" ? &DevServerPort
                       : name == "host" ? &DevServerHost
                       : name == "contentBase" ? &ContentBase
                                               : nullptr;
    std::lock_guard lock(FLock);
    if (field && field->empty()) *field = v->StringValue();
}

void TWebpackPlugin::ReadDevServerOptions(TJsonValue* objectNode) {
    TJsonValue* props = JsKind(objectNode) == jnObject ? JsArray(objectNode, "properties") : nullptr;
    for (int i = 0; props && i < props->Count(); ++i) {
        std::string name;
        if (PropertyKey(props->Item(i), name)) ReadDevServerOption(name, JsObject(props->Item(i), "value"));
    }
}

// Runs on the parsing thread as the grunt plug-in's handler. The check of FConfigPath sits in its
// own block because the cases below call methods that take FLock again, and a std::mutex must not
// be locked twice by one thread.
void TWebpackPlugin::GruntSection(TAcornFillFileItems*, TJsonValue* valueNode, int stage) {
    {
        // Only while the project has no "webpack.config.js".
        std::lock_guard lock(FLock);
        if (!FConfigPath.empty()) return;
    }
    switch (stage) {
        case csFillStarted:
            GruntOptionsFound = false;
            ClearDevServer();
            break;
        case csSectionFound: {
            // Set before the options are looked at, so a section without an "options" object still
            // gets a mapping, made from the default host and port.
            GruntOptionsFound = true;
            TJsonValue* props = JsArray(valueNode, "properties");
            for (int i = 0; props && i < props->Count(); ++i) {
                std::string name;
                TJsonValue* value = JsObject(props->Item(i), "value");
                if (PropertyKey(props->Item(i), name) && name == "options" && JsKind(value) == jnObject) {
                    ReadDevServerOptions(value);
                    // The first "options" object ends the search; the section's other properties
                    // are not read.
                    break;
                }
            }
            break;
        }
        case csFillEnded:
            if (GruntOptionsFound) QueueRegisterDevServer();
            break;
        default:
            break;
    }
}

void TWebpackPlugin::RegisterDevServer() {
    std::string host, port, base;
    {
        std::lock_guard lock(FLock);
        // The defaults are stored in the fields themselves, which are then no longer empty, so
        // later options are taken only after ClearDevServer.
        if (DevServerPort.empty()) DevServerPort = kDefaultPort;
        if (DevServerHost.empty()) DevServerHost = kLoopbackHost;
        host = DevServerHost;
        port = DevServerPort;
        base = ContentBase;
    }
    // Without a project of its own the plug-in falls back to the active project's folder; with no
    // folder at all, nothing is registered and ServerPath keeps its value.
    std::string workingDir = Project ? Project->WorkingDir : std::string();
    if (workingDir.empty())
        if (std::shared_ptr<TProjectBase> project = GetActiveProject()) workingDir = project->GetWorkingDir();
    if (workingDir.empty()) return;
    const std::string mapping = DevServerMapping(host, port, base, workingDir);
    // The old ServerPath goes along as the entry to replace, so it may be overwritten only after
    // this call. FLock is already released, which keeps the hook from running under it.
    if (PluginUiHooks().AddServerPath) PluginUiHooks().AddServerPath(mapping, ServerPath);
    ServerPath = mapping;
}

void TWebpackPlugin::QueueRegisterDevServer() {
    std::weak_ptr<int> alive = FAlive;
    std::string host, port, base;
    {
        // The values of this fill: the next fill may clear them before the call runs.
        std::lock_guard lock(FLock);
        host = DevServerHost;
        port = DevServerPort;
        base = ContentBase;
    }
    TThread::Queue(nullptr, [this, alive, host, port, base] {
        // Checked on the main thread when the call runs, not when it is queued: the plug-in may
        // have been destroyed or have lost its project in between.
        if (alive.expired() || !Project) return;
        {
            std::lock_guard lock(FLock);
            DevServerHost = host;
            DevServerPort = port;
            ContentBase = base;
        }
        RegisterDevServer();
    });
}

// ---- reading "webpack.config.js" ----

std::unique_ptr<TCustomLangLibData> TWebpackLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TWebpackLibData>(items);
}

// Gives null unless the store being filled belongs to the active plug-in's configuration file, so
// the overrides below leave the plug-in alone for other files.
TWebpackPlugin* TWebpackLibData::ConfigPlugin() {
    ILangsFileItems* items = GetItems();
    TWebpackPlugin* plugin = WebpackPlugin();
    return plugin && items && plugin->IsConfigFile(items->GetFileName()) ? plugin : nullptr;
}

void TWebpackLibData::BeginFill() {
    TNodeJsLibData::BeginFill();
    if (TWebpackPlugin* plugin = ConfigPlugin()) plugin->ClearDevServer();
}

bool TWebpackLibData::ItemCompletedWithValue(int32_t index, TLangsVarInfRec& item, TJsonValue* valueNode,
                                             int32_t valueKind) {
    // The match is by item name alone, wherever the item sits. If several objects qualify, the
    // first string value read for each option is kept.
    if (valueKind == jnObject && item.Name == "devServer")
        if (TWebpackPlugin* plugin = ConfigPlugin()) plugin->ReadDevServerOptions(valueNode);
    return TNodeJsLibData::ItemCompletedWithValue(index, item, valueNode, valueKind);
}

void TWebpackLibData::LocateSpecialItems() {
    TNodeJsLibData::LocateSpecialItems();
    TWebpackPlugin* plugin = ConfigPlugin();
    if (!plugin) return;
    // Queued even when no "devServer" object was found; the mapping then uses the default host,
    // port and folder.
    plugin->QueueRegisterDevServer();
    // The next definitions check looks at the Gruntfile as well.
    if (TGruntPlugin* grunt = GruntPlugin()) grunt->SetCheckPending(true);
}

// ---- the instance ----

TWebpackPlugin* WebpackPlugin() { return gWebpack.get(); }

void RegisterWebpackModule() {
    if (TLangsLibList* libs = GetLangsLibList()) libs->RegisterLibClass(LibClassOf<TWebpackLib>());
    if (gStartupHooked) return;
    gStartupHooked = true;
    RegisterAppEvent(AppEventStartupDone, AppEventProc(&gStartupHooked, "webpack", StartupDone));
}

void CreateWebpackPlugin() {
    // A repeated call keeps the existing plug-in and does not add the file masks again.
    if (gWebpack) return;
    gWebpack = std::make_unique<TWebpackPlugin>("Webpack", nullptr, false, true);
    GetHostInfo()->AddHostFileMask("webpack.config.js", 4);
    GetLibInfo()->AddFileMask(LibClassOf<TWebpackLib>(), "webpack.config.js");
}

void FreeWebpackPlugin() {
    // The startup hook goes first, so the event can no longer create a plug-in after the reset.
    // Clearing the flag lets RegisterWebpackModule hook it again.
    if (gStartupHooked) {
        UnregisterAppEventObject(&gStartupHooked);
        gStartupHooked = false;
    }
    gWebpack.reset();
}

}  // namespace orvik
