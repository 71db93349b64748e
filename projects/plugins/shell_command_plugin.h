// The base of the project plug-ins that drive a command-line tool through its configuration file
// in the project folder ("package.json", "bower.json"...): active while the file exists, a root
// menu kept in step with the file, an "Init" entry that makes the file from a template, and menu
// commands run as command scripts through the debugger manager. Also the npm-tool variant and the
// base of wizards that run a generator in an empty folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "codemodel/files/parsed_file.h"
#include "foundation/core/app_events.h"
#include "projects/types/project_types.h"

namespace orvik {

class IPluginMenuItem;

// Tag of the "Init" entry, and of entries read from the configuration file.
inline constexpr int InitMenuTag = -1;
inline constexpr int DynamicMenuTag = 1000;

class TShellCommandPlugin : public TCustomProjectPlugin {
public:
    TShellCommandPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents);
    ~TShellCommandPlugin() override;

    void HandleProjectEvent(TCustomProject* project, int eventId) override;
    void ActiveChanged() override;

    virtual bool GetConfigTemplate(std::string& text);
    // On the definitions check's thread.
    virtual void BeforeDefinitionsCheck(void* checker) {}
    virtual void RebuildMenu();
    virtual void AdjustCommand(int tag, std::string& command);
    virtual void MenuItemClick(IPluginMenuItem* item);
    virtual bool BuildCommands(const std::string& command, int tag, std::vector<std::string>& lines, bool& redirect) {
        return false;
    }
    virtual bool CheckTool(bool install) { return false; }

    std::string GetConfigFileName();
    void SetCheckPending(bool value);
    // The next definitions check runs BeforeDefinitionsCheck, even with nothing of its own to do.
    void MarkCheckPending();
    // The tool as one shell word of a command script.
    std::string GetToolCall();
    IPluginMenuItem* AddMenuItem(const std::string& caption, int tag, const std::string& hint, int index,
                                 IPluginMenuItem* parent, bool dynamic);
    bool FindMenuItem(int tag, IPluginMenuItem*& item);
    void RunCommands(const std::vector<std::string>& lines, bool redirect);

    std::vector<std::string> Commands;
    std::atomic<bool> CommandRunning{false};
    IPtr<ILangsFile> ConfigFile;
    std::atomic<bool> CheckPending{false};
    std::string ToolPath;
    IPluginMenuItem* RootMenu = nullptr;
    IPluginMenuItem* InitMenuItem = nullptr;
    std::string InitCaption;
    std::string ConfigFileName;
    // Main thread only: the timer's thread sees a copy of the file name (TConfigStat).
    double ConfigFileTime = 0;

    // What the timer's thread found of the configuration file it was last given.
    struct TConfigStat {
        std::string FileName;  // empty: nothing stat yet
        bool Exists = false;
        double Time = 0;
    };

protected:
    // The events of this class beyond the base's (data as fired).
    virtual void HandleEvent(void* data, int id);
    // Makes the "Init" entry (event 20).
    void MakeInitItem();
    // The application timer's tick, on the main thread, with what the timer's thread found of the
    // configuration file (stat again here when the file name changed since).
    virtual void TimerTick(const TConfigStat& stat);
    // The file name the timer's thread stats (main thread).
    void PublishConfigFileName();
    // Frees RootMenu through the window's host.
    void FreeRootMenu();
    void HookCheckEvent();
    TAppEventIdHandler EventHandler();
    bool FDestroying = false;
    int FCheckEventId = 0;

private:
    // Timer thread: stats the copied file name; the result waits for the main thread's tick.
    void StatConfigFile();
    std::mutex FStatLock;
    std::string FStatFileName;
    TConfigStat FStat;
};

// A tool found, and installed when missing, through npm.
class TNpmCommandPlugin : public TShellCommandPlugin {
public:
    using TShellCommandPlugin::TShellCommandPlugin;
    bool CheckTool(bool install) override;

    std::string ToolPackage;
    std::string ToolName;
};

class TShellCommandProjectWizard : public TCustomProjectWizard {
public:
    using TCustomProjectWizard::TCustomProjectWizard;
    // Params is comma text (one program argument per item).
    virtual bool GetCommand(std::string& exe, std::string& params, std::string& dir) {
        exe.clear();
        params.clear();
        return false;
    }
    bool Execute(std::string& jsonText) override;
};

inline constexpr const char* rsFileNotExists = "File or folder \"%s\" is not exists";
inline constexpr const char* rsCreatingProject = "Creating project";
inline constexpr const char* rsNeedInternet = " (need internet connection)";
inline constexpr const char* rsDirNotEmpty = "Directory \"%s\" is not empty.";
// The file type of command scripts, whose run command starts a plug-in's commands.
inline constexpr uint8_t kCommandScriptFileType = 19;
inline constexpr const char* rsNoCommandScriptRunCommand =
    "The command cannot run: no run command is set for command scripts";

}  // namespace orvik
