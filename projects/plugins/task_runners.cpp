/*
 * Lists the tasks of a project's "Gruntfile.js" or "gulpfile.js" in a root menu and runs the
 * chosen one. Tasks arrive by two roads: ListTasksFromTree asks the parser tool for a syntax tree
 * and walks it with TTreeTasks, while the code-model fill meets the same calls in the
 * HandleStatement methods of the library data classes and queues them to the plug-in. A fill must
 * queue in a fixed order: the clear, the tasks, then the server path, which also marks its end.
 * Queued calls and late answers are dropped unless the plug-in is alive, active and in the
 * activation that asked for them. FLock guards what the fill reads directly: the configuration
 * path and the section handlers.
 */
#include "projects/plugins/task_runners.h"

#include <algorithm>

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/links/file_outdated.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/registries/host_info.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/settings/json_settings.h"
#include "foundation/system/runner.h"
#include "foundation/text/json.h"
#include "foundation/threads/thread.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "parsers/ipc/ipc_tool_queue.h"
#include "parsers/jstree/js_nodes.h"
#include "parsers/jstree/js_tree_reader.h"
#include "projects/model/custom_project.h"
#include "projects/plugins/plugin_menu.h"

namespace orvik {

namespace {

// Both are null before CreateTaskRunnerPlugins and after FreeTaskRunnerPlugins, so users of
// GruntPlugin() and GulpPlugin() must test the pointer.
std::unique_ptr<TGruntPlugin> gGrunt;
std::unique_ptr<TGruntPlugin> gGulp;

// Marks the configuration file outdated and puts its parse at the front of the definitions checker's
// requests, which the checker runs before anything else at its next start: the task entries do not
// wait behind the open documents and the files queued for a recheck.
void ParseConfigFileSoon(const IPtr<ILangsFile>& file) {
    SetOutdated(file, true);
    // Nothing is queued for a file that does not count as changed even after the marking above.
    if (!file || !file->GetChanged()) return;
    TLangsFillFileItemsRec request;
    request.Items = TILangsFileItems::Create(file);
    request.HighlighterKind = file->GetHighlighterKind();
    GetCheckDefsQueue()->Push(request, true);
}

// Call when its callee is Object.Member (exactly two segments); nil otherwise.
TJsonValue* TwoSegmentCallNode(TJsonValue* call, const char* object, std::string& member) {
    // Cleared first, so a failed match never leaves the name of an earlier call. With object
    // "grunt", grunt.registerTask("build") gives member "registerTask".
    // grunt.task.registerTask(...) fails because its object is itself a member expression, and
    // grunt["registerTask"](...) fails because it is computed.
    member.clear();
    TJsonValue* callee = JsObject(call, "callee");
    if (JsKind(callee) != jnMember || JsBool(callee, "computed")) return nullptr;
    TJsonValue* obj = JsObject(callee, "object");
    TJsonValue* prop = JsObject(callee, "property");
    if (JsKind(obj) != jnIdentifier || JsString(obj, "name") != object || JsKind(prop) != jnIdentifier) return nullptr;
    member = JsString(prop, "name");
    return call;
}

// The call of a statement whose callee is Object.Member (exactly two segments); nil otherwise.
TJsonValue* TwoSegmentCall(TStatementInfo* statement, const char* object, std::string& member) {
    member.clear();
    auto* info = dynamic_cast<TJsStatementInfo*>(statement);
    // A statement without a Filler is refused because the callers go on to take node positions
    // from it.
    if (!info || info->Kind != jnCall || !info->Filler) return nullptr;
    return TwoSegmentCallNode(info->Node, object, member);
}

// Nil when the call has fewer arguments. Only the upper bound is tested, so index must not be
// negative.
TJsonValue* CallArg(TJsonValue* call, int index) {
    TJsonValue* args = JsArray(call, "arguments");
    return args && index < args->Count() ? args->Item(index) : nullptr;
}

bool IsNameNode(TJsonValue* n, const char* id) { return JsKind(n) == jnIdentifier && JsString(n, "name") == id; }

// Matches the plain form module.exports only; module["exports"] is computed and does not count.
bool IsModuleExports(TJsonValue* n) {
    return JsKind(n) == jnMember && !JsBool(n, "computed") && IsNameNode(JsObject(n, "object"), "module") &&
           IsNameNode(JsObject(n, "property"), "exports");
}

// A value gulp can run as a task (no literal, object, array or template).
bool GulpTaskValue(TJsonValue* node) {
    // Identifiers, functions and calls such as gulp.series(...) pass. TGulpLibData::AddExport
    // tests the same four kinds: change both together, or the quick list and the fill will
    // disagree about which exports are tasks.
    const int kind = JsKind(node);
    return kind != jnLiteral && kind != jnObject && kind != jnArray && kind != jnTemplate;
}

// The tasks of a task file's syntax tree, read the way its code-model fill reads them: the
// registerTask (grunt) or task (gulp) calls whose first argument is a string, in the file's order;
// for gulp then its exports. Statements at any depth (a Gruntfile registers inside its function).
struct TTreeTasks {
    // Set before Walk: it chooses the object and method names looked for, and whether assignments
    // are read at all.
    bool Gulp = false;
    std::vector<std::pair<std::string, std::string>> Tasks;  // name, hint
    std::vector<std::string> Exports;

    // The first registration of a name wins: a later one changes neither its place nor its hint.
    void AddTask(const std::string& name, const std::string& hint) {
        for (const auto& t : Tasks)
            if (t.first == name) return;
        Tasks.emplace_back(name, hint);
    }
    void AddExport(const std::string& name, TJsonValue* value) {
        if (name.empty() || !GulpTaskValue(value)) return;
        if (std::find(Exports.begin(), Exports.end(), name) == Exports.end()) Exports.push_back(name);
    }
    // Takes the expression inside an expression statement. For grunt, registerTask("build",
    // "Builds all", fn) gives the task "build" with the hint "Builds all"; in
    // registerTask("default", ["jshint"]) the second argument is no string, so the task has no
    // hint.
    void Statement(TJsonValue* expr) {
        std::string member, name, hint;
        if (JsKind(expr) == jnCall) {
            TJsonValue* call = TwoSegmentCallNode(expr, Gulp ? "gulp" : "grunt", member);
            if (call && member == (Gulp ? "task" : "registerTask") && JsStringLiteral(CallArg(call, 0), name)) {
                if (!Gulp) JsStringLiteral(CallArg(call, 1), hint);
                AddTask(name, hint);
            }
        } else if (Gulp && JsKind(expr) == jnAssign) {
            // Three forms are told apart by the left side. In exports.build = f the object is
            // exports and the key "build"; in module.exports.build = f the object is
            // module.exports. In module.exports = {...} the object is only module, so the first
            // test fails and the whole left side is compared instead.
            TJsonValue* left = JsObject(expr, "left");
            TJsonValue* right = JsObject(expr, "right");
            if (JsKind(left) != jnMember) return;
            TJsonValue* obj = JsObject(left, "object");
            TJsonValue* prop = JsObject(left, "property");
            std::string key;
            // exports["build"] yields a key, but exports[name] leaves it empty and AddExport then
            // drops it.
            if (JsBool(left, "computed")) JsStringLiteral(prop, key);
            else if (JsKind(prop) == jnIdentifier) key = JsString(prop, "name");
            if (IsNameNode(obj, "exports") || IsModuleExports(obj)) {
                AddExport(key, right);
            } else if (IsModuleExports(left) && JsKind(right) == jnObject) {
                if (TJsonValue* props = JsArray(right, "properties"))
                    for (int i = 0; i < props->Count(); ++i) {
                        TJsonValue* p = props->Item(i);
                        TJsonValue* k = JsObject(p, "key");
                        TJsonValue* value = JsObject(p, "value");
                        std::string pkey;
                        // A plain key is taken by its name and a quoted one by its text. A
                        // computed key that is no string literal stays empty, so its property is
                        // skipped.
                        if (JsKind(k) == jnIdentifier && !JsBool(p, "computed")) pkey = JsString(k, "name");
                        else JsStringLiteral(k, pkey);
                        // A property without a value node is judged by the property node itself.
                        AddExport(pkey, value ? value : p);
                    }
            }
        }
    }
    // Visits a node before its children, which keeps the tasks in file order and an outer
    // statement ahead of those nested in it. Object and array levels both count toward the depth
    // of 200; anything deeper is ignored, which bounds the recursion on heavily nested files.
    void Walk(TJsonValue* node, int depth) {
        if (!node || depth > 200) return;
        if (node->Kind() == jkObject && JsKind(node) == jnExprStatement) Statement(JsObject(node, "expression"));
        if (node->Kind() == jkObject || node->Kind() == jkArray)
            for (int i = 0; i < node->Count(); ++i) Walk(node->Item(i), depth + 1);
    }
    // As "gulp --tasks-simple" lists them: the "gulp.task" tasks, then the exports.
    std::vector<std::pair<std::string, std::string>> List() {
        // A name that is both a task and an export appears once, at its task's place: Tasks
        // {clean} with Exports {build, clean} gives clean, build. Exports have no hint.
        std::vector<std::pair<std::string, std::string>> all = Tasks;
        for (const std::string& e : Exports) {
            bool known = false;
            for (const auto& t : Tasks) known = known || t.first == e;
            if (!known) all.emplace_back(e, std::string());
        }
        return all;
    }
};

// The fallback of RegisterServerPath for a plug-in without a project of its own; empty when no
// project is open.
std::string ProjectWorkingDir() {
    std::shared_ptr<TProjectBase> project = GetActiveProject();
    return project ? project->GetWorkingDir() : std::string();
}

}  // namespace

std::string DefaultTaskRunnerServerPath(const std::string& workingDir) {
    return "http://localhost:9000/=" + IncludeTrailingPathDelimiter(workingDir) + "app/";
}

// ---- the plug-in ----

TGruntPlugin::TGruntPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents)
    : TGruntPlugin(name, project, persist, hookEvents, true) {}

// With initNames false the derived constructor must call its own InitNames, since the tool and
// file names stay unset until then. Running grunt's version for gulp would also register the
// "Gruntfile.js" masks a second time.
TGruntPlugin::TGruntPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents,
                           bool initNames)
    : TNpmCommandPlugin(name, project, persist, hookEvents) {
    // A derived plug-in names itself in its own constructor (no virtual call reaches it from here).
    if (initNames) InitNames();
    // These two events are registered whatever hookEvents says; HandleEvent expects a TJSONConfig
    // as their data.
    RegisterAppEvents(EventHandler(), {AppEventProjectSaving, AppEventProjectSettingsLoaded});
}

// The weak pointers taken from FAlive protect the queued calls only if the plug-in is freed on the
// thread that runs those calls; otherwise it could vanish between the test and the use.
TGruntPlugin::~TGruntPlugin() {
    // Queued calls check this before they touch the plug-in.
    FAlive.reset();
}

void TGruntPlugin::InitNames() {
    ToolName = "grunt";
    ToolPackage = "grunt-cli";
    ConfigFileName = "Gruntfile.js";
    InitCaption = Name;
    SearchPluginsUrl = "https://gruntjs.com/plugins";
    DocumentationUrl = "https://gruntjs.com/getting-started";
    // The mask ties the file name to TGruntLib, whose library data reads the tasks during a fill.
    // It matches by name alone, so ConfigPlugin still has to compare the path.
    GetLibInfo()->AddFileMask(LibClassOf<TGruntLib>(), ConfigFileName);
    GetHostInfo()->AddHostFileMask(ConfigFileName, 4);
}

TGulpPlugin::TGulpPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents)
    : TGruntPlugin(name, project, persist, hookEvents, false) {
    InitNames();
}

// ToolName is more than a label: ListTasksFromTree compares it with "gulp" to choose the reading
// rules.
void TGulpPlugin::InitNames() {
    ToolName = "gulp";
    ToolPackage.clear();
    ConfigFileName = "gulpfile.js";
    InitCaption = Name;
    SearchPluginsUrl = "https://gulpjs.com/plugins/";
    DocumentationUrl = "https://github.com/gulpjs/gulp/tree/master/docs";
    GetLibInfo()->AddFileMask(LibClassOf<TGulpLib>(), ConfigFileName);
    GetHostInfo()->AddHostFileMask(ConfigFileName, 4);
}

// The two settings events end here and do not reach the base class; an event without a
// configuration object is ignored.
void TGruntPlugin::HandleEvent(void* data, int id) {
    if (id == AppEventProjectSaving || id == AppEventProjectSettingsLoaded) {
        auto* config = static_cast<TJSONConfig*>(data);
        if (!config) return;
        // Grunt and gulp keep their mapping under one key: the active one of the two writes it.
        TGruntPlugin* sibling = this == GruntPlugin() ? GulpPlugin() : GruntPlugin();
        // With gulp active and grunt not, grunt returns here and gulp's path is the one kept. When
        // neither is active both write, and the later write stays.
        if (id == AppEventProjectSaving && !Active && sibling && sibling != this && sibling->Active) return;
        if (id == AppEventProjectSaving) config->WriteOrDeleteString(GruntServerPathKey, ServerPath, "");
        else ServerPath = config->ReadString(GruntServerPathKey, "");
        return;
    }
    TNpmCommandPlugin::HandleEvent(data, id);
}

// The counter goes up before anything else, so calls queued under the earlier state become void
// even if the plug-in is active again when they run. A call queued at activation 3 finds 5 after a
// switch off and on, and is dropped although Active is true.
void TGruntPlugin::ActiveChanged() {
    ++FActivation;
    TNpmCommandPlugin::ActiveChanged();
    {
        std::lock_guard lock(FLock);
        FConfigPath = Active ? GetConfigFileName() : std::string();
    }
    // The menu goes with its task entries, so the insert position and a pending clear must be
    // reset too, or they would carry over to the next menu.
    if (!Active) {
        TaskCount = 0;
        FClearPending = false;
        FreeRootMenu();
        return;
    }
    IPluginMenuHost* host = PluginMenuHost();
    // Without a host RootMenu stays null; AddTask then does nothing, while the parse and the
    // server path still go ahead.
    if (host && !RootMenu) RootMenu = host->CreateRootMenu(Name);
    if (RootMenu) {
        TaskCount = 0;
        AddMenuItem("-", 0, std::string(), -1, nullptr, false);
        AddMenuItem("Search Plugins", trSearchPlugins, std::string(), -1, nullptr, false);
        AddMenuItem("Documentation", trDocumentation, std::string(), -1, nullptr, false);
    }
    MarkCheckPending();
    // The next definitions check parses the file, which fills the task entries.
    ParseConfigFileSoon(ConfigFile);
    // Gives the menu its entries without waiting for the fill, which may first have to parse the
    // modules the file requires.
    ListTasksFromTree();
}

// Reads the file's bytes, has the parser tool build the tree and fills the menu from the answer. A
// missing, unreadable or empty file leaves the menu as it is.
void TGruntPlugin::ListTasksFromTree() {
    const std::string fileName = GetConfigFileName();
    std::string text;
    if (fileName.empty() || !ReadFileBytes(fileName, text) || text.empty()) return;
    const bool gulp = ToolName == "gulp";
    // Both counters are noted before the request goes out, so the answer can tell whether the
    // plug-in was switched or a fill ended in the meantime.
    const uint32_t activation = FActivation.load();
    const uint32_t fills = FFillsEnded;
    std::weak_ptr<int> alive = FAlive;
    IpcToolRequestAsync(
        IpcToolKindParser, fileName, text,
        [this, alive, activation, fills, gulp](TIPCToolAsync* worker) {
            // A fill that ended meanwhile listed them from the whole code model.
            if (alive.expired() || !Active || FActivation.load() != activation || FFillsEnded != fills) return;
            // The old entries are cleared only once a usable tree is in hand: a failed or
            // unanswered request, or a result that is no valid JSON, leaves them in place.
            IPtr<TJsonValue> tree;
            if (!worker || !worker->Answered || !JsonParseValue(worker->Result, tree, false) || !tree) return;
            TTreeTasks tasks;
            tasks.Gulp = gulp;
            tasks.Walk(tree.get(), 0);
            ClearTasks();
            for (const auto& t : tasks.List()) AddTask(t.first, t.second);
        },
        0, std::string(), true);
}

// No task entry is made here; the parse asked for below brings them through the fill.
void TGruntPlugin::RebuildMenu() {
    TNpmCommandPlugin::RebuildMenu();
    if (Active && ConfigFile) ParseConfigFileSoon(ConfigFile);
}

// False while the plug-in is inactive, because ActiveChanged empties the path. ConfigPlugin then
// gives nil and the fill queues nothing. The lock is needed as a fill may ask while ActiveChanged
// replaces the path.
bool TGruntPlugin::IsConfigFile(const std::string& fileName) {
    std::lock_guard lock(FLock);
    return !FConfigPath.empty() && IsSameFileName(fileName, FConfigPath);
}

// The two link entries are handled here even when no ShellOpen hook is set, in which case the
// click has no effect. Other entries, tasks included, go to the base.
void TGruntPlugin::MenuItemClick(IPluginMenuItem* item) {
    if (item && item->Tag() == trSearchPlugins) {
        if (PluginUiHooks().ShellOpen) PluginUiHooks().ShellOpen(SearchPluginsUrl);
        return;
    }
    if (item && item->Tag() == trDocumentation) {
        if (PluginUiHooks().ShellOpen) PluginUiHooks().ShellOpen(DocumentationUrl);
        return;
    }
    TNpmCommandPlugin::MenuItemClick(item);
}

// Appends two lines for a task: a change to the project's folder, then the tool call. "build"
// becomes the tool, the quoted name and --force; "default" is left out, since the tool runs that
// task when none is named. For other tags it returns false with lines and redirect untouched.
bool TGruntPlugin::BuildCommands(const std::string& command, int tag, std::vector<std::string>& lines, bool& redirect) {
    if (tag != trTask) return false;
    // Tasks always run in a terminal.
    redirect = false;
    lines.push_back("cd " + ShellQuote(Project ? Project->RealWorkingDir : std::string()));
    std::string call = GetToolCall();
    if (command != "default") call += " " + ShellQuote(command);
    lines.push_back(call + " --force");
    // No pause line: the terminal itself waits for Enter after the task, with its exit code.
    return true;
}

// One handler per section: adding a second for the same name replaces the first.
void TGruntPlugin::AddConfigHandler(const std::string& sectionName, TConfigSectionHandler handler) {
    std::lock_guard lock(FLock);
    FConfigHandlers[sectionName] = std::move(handler);
}

// The handlers are copied under the lock and called after its release, so a handler may add
// another or take its time without holding up IsConfigFile. At csFillStarted and csFillEnded they
// get a null filler and a null node and must accept both.
void TGruntPlugin::CallConfigHandlers(TAcornFillFileItems* filler, TJsonValue* valueNode, int stage) {
    std::vector<TConfigSectionHandler> handlers;
    {
        std::lock_guard lock(FLock);
        for (auto& [name, handler] : FConfigHandlers) handlers.push_back(handler);
    }
    for (auto& h : handlers)
        if (h) h(filler, valueNode, stage);
}

// The result tells whether the section is registered, not whether anything ran: an empty handler
// still gives true.
bool TGruntPlugin::CallConfigHandler(const std::string& section, TAcornFillFileItems* filler, TJsonValue* valueNode) {
    TConfigSectionHandler handler;
    {
        std::lock_guard lock(FLock);
        auto it = FConfigHandlers.find(section);
        if (it == FConfigHandlers.end()) return false;
        handler = it->second;
    }
    if (handler) handler(filler, valueNode, csSectionFound);
    return true;
}

// A clear left pending by QueueClearTasks is done here, just before the first new entry. TaskCount
// is the insert position, so tasks go in at 0, 1, 2... ahead of the separator and the links; it
// grows only when an entry was really added.
void TGruntPlugin::AddTask(const std::string& name, const std::string& hint) {
    if (FClearPending) ClearTasks();
    if (!Active || !RootMenu) return;
    AddMenuItem(name, trTask, hint, TaskCount, nullptr, false);
    ++TaskCount;
}

// Only entries tagged trTask go; the separator and the two links stay. TaskCount must return to 0
// with them, or the next task would be inserted too far down.
void TGruntPlugin::ClearTasks() {
    FClearPending = false;
    if (RootMenu) RootMenu->RemoveTagged(trTask);
    TaskCount = 0;
}

void TGruntPlugin::RegisterServerPath() {
    // From the project open now: a second project gets its own folder.
    const std::string workingDir = Project ? Project->WorkingDir : ProjectWorkingDir();
    if (workingDir.empty()) return;
    DefaultServerPath = DefaultTaskRunnerServerPath(workingDir);
    // The hook gets the new default together with the path in use until now, so it has to run
    // before ServerPath is replaced.
    if (PluginUiHooks().AddServerPath) PluginUiHooks().AddServerPath(DefaultServerPath, ServerPath);
    ServerPath = DefaultServerPath;
}

// The activation is noted on the calling thread and tested when the call runs. The alive test must
// come first, since the other two read members of a plug-in that may be gone. The clear, the tasks
// and the end of a fill all pass through here and depend on running in the order they were queued.
void TGruntPlugin::QueueIfStillActive(std::function<void()> call) {
    const uint32_t activation = FActivation.load();
    std::weak_ptr<int> alive = FAlive;
    TThread::Queue(nullptr, [this, alive, activation, call = std::move(call)] {
        if (alive.expired() || !Active || FActivation.load() != activation) return;
        call();
    });
}

// Name and hint are captured by value because the caller's strings are gone by the time the call
// runs.
void TGruntPlugin::QueueAddTask(const std::string& name, const std::string& hint) {
    QueueIfStillActive([this, name, hint] { AddTask(name, hint); });
}

void TGruntPlugin::QueueClearTasks() {
    // The entries stay until the fill gives its first one or ends: the menu is never empty while a
    // long fill (one that parses the modules the file requires) runs.
    QueueIfStillActive([this] { FClearPending = true; });
}

// Ends a fill as well as setting the path. If the fill gave no task, the pending clear is still
// open and is done here, so a file that lost its last task empties the list. Raising FFillsEnded
// makes a tree answer that arrives later be dropped.
void TGruntPlugin::QueueRegisterServerPath() {
    QueueIfStillActive([this] {
        if (FClearPending) ClearTasks();
        ++FFillsEnded;
        RegisterServerPath();
    });
}

// ---- reading "Gruntfile.js" ----

std::unique_ptr<TCustomLangLibData> TGruntLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TGruntLibData>(items);
}

std::unique_ptr<TCustomLangLibData> TGulpLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TGulpLibData>(items);
}

// Nil for a "Gruntfile.js" that is not the active project's own, such as one inside a dependency's
// folder: its tasks must not reach the menu.
TGruntPlugin* TGruntLibData::ConfigPlugin() {
    ILangsFileItems* items = GetItems();
    TGruntPlugin* plugin = GruntPlugin();
    return plugin && items && plugin->IsConfigFile(items->GetFileName()) ? plugin : nullptr;
}

TGruntPlugin* TGulpLibData::ConfigPlugin() {
    ILangsFileItems* items = GetItems();
    TGruntPlugin* plugin = GulpPlugin();
    return plugin && items && plugin->IsConfigFile(items->GetFileName()) ? plugin : nullptr;
}

// True the first time a call's start and end are seen. A call at 120 to 164 met again in the same
// fill gives false, which prevents a second entry. Asking also records the call, so test it last,
// after the conditions that could reject the call.
bool TGruntLibData::FirstSight(TAcornFillFileItems* filler, TJsonValue* call) {
    return FSeenCalls.insert({filler->NodeStart(call), filler->NodeEnd(call)}).second;
}

// Makes the parent item on first need and keeps its number in index, so a file without matching
// calls gets no empty branch. Without an item list the result is -1, which AddEntry refuses as a
// parent.
int32_t TGruntLibData::Container(int32_t& index, const std::string& name, int32_t parent) {
    ILangsFileItems* items = GetItems();
    if (items && items->IsValidIndex(index)) return index;
    index = items ? items->AddItem(name, parent, GetLangsOptsList()->GetOpts(6), ikExport) : -1;
    if (TLangsVarInfRec* rec = items ? items->GetItem(index) : nullptr) rec->StartPos = 100;
    return index;
}

// The entry spans the given node: the name literal for a task, the value for an initConfig
// section.
void TGruntLibData::AddEntry(TAcornFillFileItems* filler, const std::string& name, int32_t parent, TJsonValue* node) {
    ILangsFileItems* items = GetItems();
    if (!items || parent < 0) return;
    const int32_t index = items->AddItem(name, parent, GetLangsOptsList()->GetOpts(6), 1);
    if (TLangsVarInfRec* rec = items->GetItem(index)) {
        rec->StartPos = filler->NodeStart(node);
        rec->EndPos = filler->NodeEnd(node);
    }
}

void TGruntLibData::BeginFill() {
    TNodeJsLibData::BeginFill();
    // Item numbers belong to one fill; an old one could point at an unrelated item of the new
    // list.
    GruntIndex = TasksIndex = InitConfigIndex = -1;
    FSeenCalls.clear();
}

void TGruntLibData::InitRootItem() {
    TNodeJsLibData::InitRootItem();
    // Positions from an earlier text could equal those of new calls, which would then be skipped
    // as already seen.
    FSeenCalls.clear();
    if (TGruntPlugin* plugin = ConfigPlugin()) {
        plugin->QueueClearTasks();
        // The section handlers are called directly within the fill, while menu changes are queued.
        plugin->CallConfigHandlers(nullptr, nullptr, csFillStarted);
    }
}

void TGruntLibData::LocateSpecialItems() {
    TNodeJsLibData::LocateSpecialItems();
    if (TGruntPlugin* plugin = ConfigPlugin()) {
        // Has to follow every QueueAddTask of the fill, because it closes the pending clear and
        // counts the fill as ended.
        plugin->QueueRegisterServerPath();
        plugin->CallConfigHandlers(nullptr, nullptr, csFillEnded);
    }
}

// Reads the grunt calls in passing: recognised or not, each statement still goes to the base
// handler, whose result is returned. FirstSight stands last in the test, so only registerTask and
// initConfig calls of the configuration file are recorded.
bool TGruntLibData::HandleStatement(TStatementInfo* statement) {
    std::string member;
    TJsonValue* call = TwoSegmentCall(statement, "grunt", member);
    TGruntPlugin* plugin = call ? ConfigPlugin() : nullptr;
    TAcornFillFileItems* filler = call ? static_cast<TJsStatementInfo*>(statement)->Filler : nullptr;
    if (!plugin || (member != "registerTask" && member != "initConfig") || !FirstSight(filler, call))
        return TNodeJsLibData::HandleStatement(statement);
    TJsonValue* first = CallArg(call, 0);
    if (member == "registerTask") {
        std::string name, hint;
        if (JsStringLiteral(first, name)) {
            // The plug-in's item must exist before "Tasks", which takes it as parent. For "build"
            // the branch reads Grunt, Tasks, build.
            Container(GruntIndex, plugin->Name, -1);
            Container(TasksIndex, "Tasks", GruntIndex);
            AddEntry(filler, name, TasksIndex, first);
            JsStringLiteral(CallArg(call, 1), hint);
            plugin->QueueAddTask(name, hint);
        }
    } else if (JsKind(first) == jnObject) {
        Container(GruntIndex, plugin->Name, -1);
        Container(InitConfigIndex, "initConfig", GruntIndex);
        if (TJsonValue* props = JsArray(first, "properties"))
            for (int i = 0; i < props->Count(); ++i) {
                TJsonValue* prop = props->Item(i);
                TJsonValue* value = JsObject(prop, "value");
                std::string key;
                // Properties without a value or a readable key are skipped.
                if (!value || !filler->PropertyKeyName(prop, key) || key.empty()) continue;
                AddEntry(filler, key, InitConfigIndex, value);
                // Every section gets an entry, but handlers run only for object values, so they
                // can count on an object node.
                if (JsKind(value) == jnObject) plugin->CallConfigHandler(key, filler, value);
            }
    }
    return TNodeJsLibData::HandleStatement(statement);
}

// ---- reading "gulpfile.js" ----

void TGulpLibData::InitRootItem() {
    TNodeJsLibData::InitRootItem();
    // The names are cleared with the seen calls; leftovers would keep an export out of the list as
    // already known.
    FSeenCalls.clear();
    FTaskNames.clear();
    FExportNames.clear();
    GulpIndex = -1;
    if (TGruntPlugin* plugin = ConfigPlugin()) plugin->QueueClearTasks();
}

void TGulpLibData::LocateSpecialItems() {
    TNodeJsLibData::LocateSpecialItems();
    if (TGruntPlugin* plugin = ConfigPlugin()) {
        // As "gulp --tasks-simple" lists them: the "gulp.task" tasks as the file ran, then the exports.
        for (const std::string& name : FExportNames)
            if (std::find(FTaskNames.begin(), FTaskNames.end(), name) == FTaskNames.end())
                plugin->QueueAddTask(name, std::string());
        plugin->QueueRegisterServerPath();
    }
}

// Puts the export in the code model at once but only remembers its name for the menu. An empty
// name, which a computed key leaves behind, and a repeated one are dropped.
void TGulpLibData::AddExport(TAcornFillFileItems* filler, TGruntPlugin* plugin, const std::string& name,
                             TJsonValue* node) {
    // A value gulp cannot run is no task.
    const int kind = JsKind(node);
    if (name.empty() || kind == jnLiteral || kind == jnObject || kind == jnArray || kind == jnTemplate) return;
    if (std::find(FExportNames.begin(), FExportNames.end(), name) != FExportNames.end()) return;
    FExportNames.push_back(name);
    Container(GulpIndex, plugin->Name, -1);
    AddEntry(filler, name, GulpIndex, node);
}

bool TGulpLibData::HandleStatement(TStatementInfo* statement) {
    std::string member, name;
    TJsonValue* call = TwoSegmentCall(statement, "gulp", member);
    TGruntPlugin* plugin = call && member == "task" ? ConfigPlugin() : nullptr;
    TJsonValue* first = plugin ? CallArg(call, 0) : nullptr;
    TAcornFillFileItems* filler = plugin ? static_cast<TJsStatementInfo*>(statement)->Filler : nullptr;
    // FirstSight runs only once the name is known to be a string, so other gulp.task calls are not
    // recorded.
    if (plugin && JsStringLiteral(first, name) && FirstSight(filler, call)) {
        FTaskNames.push_back(name);
        plugin->QueueAddTask(name, std::string());
        Container(GulpIndex, plugin->Name, -1);
        AddEntry(filler, name, GulpIndex, first);
    }
    // gulp 4's own form: "exports.name = task", "module.exports.name = task", "module.exports = {...}".
    auto* info = dynamic_cast<TJsStatementInfo*>(statement);
    // The node may be the assignment itself or the statement around it; unwrapping lets both be
    // read alike.
    TJsonValue* assign = info ? info->Node : nullptr;
    if (JsKind(assign) == jnExprStatement) assign = JsObject(assign, "expression");
    // The node kind is tested before ConfigPlugin, which takes a lock, so most statements never
    // reach it.
    if (info && info->Filler && JsKind(assign) == jnAssign)
        if (TGruntPlugin* gulp = ConfigPlugin()) {
            TJsonValue* left = JsObject(assign, "left");
            TJsonValue* right = JsObject(assign, "right");
            auto isName = [](TJsonValue* n, const char* id) {
                return JsKind(n) == jnIdentifier && JsString(n, "name") == id;
            };
            auto isModuleExports = [&](TJsonValue* n) {
                return JsKind(n) == jnMember && !JsBool(n, "computed") && isName(JsObject(n, "object"), "module") &&
                       isName(JsObject(n, "property"), "exports");
            };
            // Tells the same three export forms apart as TTreeTasks::Statement; a form added to
            // one belongs in the other, or the two lists will differ.
            if (JsKind(left) == jnMember) {
                TJsonValue* obj = JsObject(left, "object");
                TJsonValue* prop = JsObject(left, "property");
                std::string key;
                if (JsBool(left, "computed")) JsStringLiteral(prop, key);
                else if (JsKind(prop) == jnIdentifier) key = JsString(prop, "name");
                if (isName(obj, "exports") || isModuleExports(obj)) {
                    AddExport(info->Filler, gulp, key, right);
                } else if (isModuleExports(left) && JsKind(right) == jnObject) {
                    if (TJsonValue* props = JsArray(right, "properties"))
                        for (int i = 0; i < props->Count(); ++i) {
                            TJsonValue* p = props->Item(i);
                            std::string pkey;
                            TJsonValue* value = JsObject(p, "value");
                            if (!info->Filler->PropertyKeyName(p, pkey)) continue;
                            AddExport(info->Filler, gulp, pkey, value ? value : p);
                        }
                }
            }
        }
    return TNodeJsLibData::HandleStatement(statement);
}

// ---- the instances ----

TGruntPlugin* GruntPlugin() { return gGrunt.get(); }
TGruntPlugin* GulpPlugin() { return gGulp.get(); }

// A second call does nothing while the plug-ins exist. The library classes are registered first,
// as the plug-in constructors add file masks that refer to them; without a library list the
// plug-ins are still made.
void CreateTaskRunnerPlugins() {
    if (gGrunt) return;
    if (TLangsLibList* libs = GetLangsLibList()) {
        libs->RegisterLibClass(LibClassOf<TGruntLib>());
        libs->RegisterLibClass(LibClassOf<TGulpLib>());
    }
    gGrunt = std::make_unique<TGruntPlugin>("Grunt", nullptr, false, true);
    gGulp = std::make_unique<TGulpPlugin>("Gulp", nullptr, false, true);
}

// reset() empties the pointer before it deletes the object, so GulpPlugin() and GruntPlugin()
// already give null while their destructors run.
void FreeTaskRunnerPlugins() {
    gGulp.reset();
    gGrunt.reset();
}

}  // namespace orvik
