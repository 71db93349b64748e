// The grunt and gulp plug-ins: the tasks of "Gruntfile.js" or "gulpfile.js" as entries of their
// menu, each run in a terminal; the library models that read the tasks (and grunt's configuration
// sections) from the file's syntax tree while the code model parses it; the default web-server
// mapping of such projects; and the hooks other plug-ins put on grunt's configuration sections.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "libmodels/nodejs/nodejs_model.h"
#include "projects/plugins/shell_command_plugin.h"

namespace orvik {

class TAcornFillFileItems;
class TJsonValue;

// Tags of the task runners' menus.
enum : int { trTask = 1, trSearchPlugins = 100, trDocumentation = 101 };

// Stages of a configuration section handler: a fill starts, the section's value was found, the
// fill ended. The handler runs on the parsing thread.
enum : int { csFillStarted = 0, csSectionFound = 1, csFillEnded = 2 };
using TConfigSectionHandler = std::function<void(TAcornFillFileItems* filler, TJsonValue* valueNode, int stage)>;

class TGruntPlugin : public TNpmCommandPlugin {
public:
    TGruntPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents);
    ~TGruntPlugin() override;

    void ActiveChanged() override;
    void BeforeDefinitionsCheck(void* checker) override {}
    // The file changed on disk: its next parse rebuilds the task entries.
    void RebuildMenu() override;
    void MenuItemClick(IPluginMenuItem* item) override;
    bool BuildCommands(const std::string& command, int tag, std::vector<std::string>& lines, bool& redirect) override;

    virtual void InitNames();
    void AddConfigHandler(const std::string& sectionName, TConfigSectionHandler handler);
    // Main thread.
    void AddTask(const std::string& name, const std::string& hint);
    void ClearTasks();
    void RegisterServerPath();
    // The entries at once from the file's syntax tree (the parser tool's, on a worker), without
    // waiting for the code model's fill; a fill that ends first wins.
    void ListTasksFromTree();

    // From the parsing thread: the same, queued for the main thread in order. A call that arrives
    // after the plug-in went inactive (or active again) is dropped.
    void QueueAddTask(const std::string& name, const std::string& hint);
    void QueueClearTasks();
    void QueueRegisterServerPath();
    // True when FileName is the configuration file of the active plug-in (any thread).
    bool IsConfigFile(const std::string& fileName);
    // Calls the handlers (every one, or the one of Section) with Stage.
    void CallConfigHandlers(TAcornFillFileItems* filler, TJsonValue* valueNode, int stage);
    bool CallConfigHandler(const std::string& section, TAcornFillFileItems* filler, TJsonValue* valueNode);

    int TaskCount = 0;
    std::string ServerPath;
    std::string DefaultServerPath;
    std::string SearchPluginsUrl;
    std::string DocumentationUrl;

protected:
    TGruntPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents, bool initNames);
    void HandleEvent(void* data, int id) override;
    // Runs Call on the main thread unless the plug-in's activation changed in between.
    void QueueIfStillActive(std::function<void()> call);

private:
    std::mutex FLock;
    std::string FConfigPath;  // under FLock
    std::map<std::string, TConfigSectionHandler> FConfigHandlers;  // under FLock
    std::atomic<uint32_t> FActivation{0};
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
    // Main thread: a fill began and has not given an entry yet; the fills that ended.
    bool FClearPending = false;
    uint32_t FFillsEnded = 0;
};

class TGulpPlugin : public TGruntPlugin {
public:
    TGulpPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents);
    void InitNames() override;
};

// The library model of "Gruntfile.js".
class TGruntLibData : public TNodeJsLibData {
public:
    using TNodeJsLibData::TNodeJsLibData;
    void BeginFill() override;
    void InitRootItem() override;
    void LocateSpecialItems() override;
    bool HandleStatement(TStatementInfo* statement) override;

    int32_t GruntIndex = -1, TasksIndex = -1, InitConfigIndex = -1;

protected:
    // The plug-in of this model, when the store's file is its configuration file.
    virtual TGruntPlugin* ConfigPlugin();
    // Container Name under Parent (kind 202), made when missing.
    int32_t Container(int32_t& index, const std::string& name, int32_t parent);
    // An entry of kind 1 under Parent spanning Node.
    void AddEntry(TAcornFillFileItems* filler, const std::string& name, int32_t parent, TJsonValue* node);
    // A call statement is seen more than once (walk passes); True the first time in a fill.
    bool FirstSight(TAcornFillFileItems* filler, TJsonValue* call);

    std::set<std::pair<int32_t, int32_t>> FSeenCalls;  // the calls' ranges
};

class TGruntLib : public TNodeJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

class TGulpLibData : public TGruntLibData {
public:
    using TGruntLibData::TGruntLibData;
    void InitRootItem() override;
    void LocateSpecialItems() override;
    bool HandleStatement(TStatementInfo* statement) override;

    int32_t GulpIndex = -1;

protected:
    TGruntPlugin* ConfigPlugin() override;

private:
    // An exported task ("exports.name = ...", "module.exports = {...}"): gulp registers the exports
    // after the file ran, so they join the menu after the "gulp.task" ones, once each.
    void AddExport(TAcornFillFileItems* filler, TGruntPlugin* plugin, const std::string& name, TJsonValue* node);
    std::vector<std::string> FTaskNames;
    std::vector<std::string> FExportNames;
};

class TGulpLib : public TNodeJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

// The one grunt and gulp plug-in of the run (null before they are made).
TGruntPlugin* GruntPlugin();
TGruntPlugin* GulpPlugin();
void CreateTaskRunnerPlugins();
void FreeTaskRunnerPlugins();

// The server mapping grunt and gulp projects get: port 9000 of the local machine serving the
// "app" folder of WorkingDir.
std::string DefaultTaskRunnerServerPath(const std::string& workingDir);

inline constexpr const char* GruntServerPathKey = "/grunt/server-path";

}  // namespace orvik
