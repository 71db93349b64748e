// The webpack plug-in: keeps the debugger's web-server list in step with the project's webpack dev
// server, whose port, host and content folder it reads from the "devServer" object of
// "webpack.config.js" (or, without that file, from the "webpack-dev-server" section of the
// Gruntfile's configuration) while the code model parses the file. It has no menu of its own.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "libmodels/nodejs/nodejs_model.h"
#include "projects/plugins/shell_command_plugin.h"

namespace orvik {

class TAcornFillFileItems;
class TJsonValue;

class TWebpackPlugin : public TShellCommandPlugin {
public:
    TWebpackPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents);
    ~TWebpackPlugin() override;

    void ActiveChanged() override;
    // On the checker's thread: the configuration file is parsed ahead of the checked document.
    void BeforeDefinitionsCheck(void* checker) override;

    // Main thread: the mapping of the dev server registered in place of the previous one.
    void RegisterDevServer();
    // From the parsing thread, queued for the main thread; dropped once the plug-in is gone.
    void QueueRegisterDevServer();
    void ClearDevServer();
    // A property of a dev-server options object: "port", "host" or "contentBase" given as a
    // string literal is taken while still empty (the first one read wins).
    void ReadDevServerOption(const std::string& name, TJsonValue* valueNode);
    // Every property of an options object literal.
    void ReadDevServerOptions(TJsonValue* objectNode);
    // True when FileName is the configuration file of the active plug-in (any thread).
    bool IsConfigFile(const std::string& fileName);
    // The Gruntfile's "webpack-dev-server" section handler.
    void GruntSection(TAcornFillFileItems* filler, TJsonValue* valueNode, int stage);

    std::string ServerPath;
    std::string DevServerPort;
    std::string DevServerHost;
    std::string ContentBase;
    std::atomic<bool> GruntOptionsFound{false};

protected:
    void HandleEvent(void* data, int id) override;

private:
    std::mutex FLock;  // the three dev-server values and FConfigPath
    std::string FConfigPath;
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

class TWebpackLibData : public TNodeJsLibData {
public:
    using TNodeJsLibData::TNodeJsLibData;
    void BeginFill() override;
    void LocateSpecialItems() override;
    // The item "devServer" given an object: its options are read.
    bool ItemCompletedWithValue(int32_t index, TLangsVarInfRec& item, TJsonValue* valueNode,
                                int32_t valueKind) override;

private:
    TWebpackPlugin* ConfigPlugin();
};

class TWebpackLib : public TNodeJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

// The mapping of a dev server: "http://Host:Port/=" and the folder it serves (ContentBase against
// WorkingDir; without it "public" when that folder exists, else WorkingDir), each with its "/".
std::string DevServerMapping(const std::string& host, const std::string& port, const std::string& contentBase,
                             const std::string& workingDir);

inline constexpr const char* WebpackServerPathKey = "/webpack\\server-path";

// The one plug-in of the run: made on application event 9, after the grunt plug-in.
TWebpackPlugin* WebpackPlugin();
void RegisterWebpackModule();
void CreateWebpackPlugin();
void FreeWebpackPlugin();

}  // namespace orvik
