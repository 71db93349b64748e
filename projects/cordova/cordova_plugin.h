// Cordova and PhoneGap projects: the project types, the plug-in with its own menu (platforms,
// build, run, emulate, serve, plug-ins from a favourites list), the installed-platform list read
// from the tool, the settings of the family and of the project, and the project wizards.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "projects/types/project_types.h"

namespace orvik {

class IPluginMenuItem;
class TCordovaDebugger;
class TFSMultiChangeMonitor;

// Menu tags.
enum : int {
    cdAddPlatform = 1,
    cdRemovePlatform = 2,
    cdBuild = 3,
    cdRun = 4,
    cdEmulate = 5,
    cdServe = 6,
    cdUpdate = 7,
    cdAddPlugins = 8,
    cdRemovePlugins = 9,
    cdFavourites = 10,
    cdInfo = 15,
    cdRequirements = 16,
    cdDocs = 24,
    cdPhonegapDocs = 1012,
};

// The sections of "<tool> platform ls": the entries of Section ("installed" or "available");
// false with Error ("Cannot extract available platforms", "No available platforms").
bool ParsePlatformList(const std::vector<std::string>& lines, const std::string& section,
                       std::vector<std::string>& entries, std::string& error);
// A line of "<tool> plugin list": its id and its description (the rest, else the id after its last
// "."); false for lines that name no plug-in.
bool ParsePluginLine(const std::string& line, std::string& id, std::string& description);
// "1.2.0 \"Device\"" shows as "Device 1.2.0"; other descriptions stay.
std::string PluginDisplayName(const std::string& description);
// A port typed by the user: a whole number from 1 to 65535 (trimmed); empty when not.
std::string ValidPort(const std::string& text);

class TPlatformListThread;

class TCordovaPlugin : public TCustomProjectPlugin {
public:
    TCordovaPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents);
    ~TCordovaPlugin() override;
    // True for the PhoneGap family (known from construction on, since the constructor builds the menu).
    bool IsPhonegap() const { return FPhonegap; }

    void ActiveChanged() override;
    void SaveToConfig(TJSONConfig& config) override;
    void LoadFromConfig(TJSONConfig& config) override;

    virtual std::string GetServePort();
    virtual std::string GetDefaultServePort() { return FPhonegap ? "3000" : "8000"; }
    virtual void RegisterServerPath(const std::string& port);
    virtual bool CheckTool(bool silent);
    virtual bool RunCommand(int tag, const std::string& caption, int flags);
    // The family's tool name and menu caption.
    std::string ToolName() const { return FPhonegap ? "phonegap" : "cordova"; }
    std::string MenuCaption() const { return FPhonegap ? "Phonegap" : "Cordova"; }
    std::string ServeFormat(int flags) const;
    std::string ServerMapping(const std::string& port) const;

    bool RunMenuCommand(int tag, const std::string& caption, int flags);
    bool ListPlatforms(std::vector<std::string>& dest, bool available, bool refresh, bool showError);
    // Lists the installed platforms on a worker thread (one listing at a time), then updates the
    // debugger's commands on the main thread.
    void ListPlatformsAsync(bool force);
    bool RunPlatformCommand(const std::string& tool, const std::string& prompt, const std::string& cmd, bool available,
                            bool showCheckAll, bool noDialog, bool consoleOpt, bool refresh, bool dontRun, int index,
                            bool addSave);
    void RunToolCommand(const std::string& tool, const std::string& cmd, bool addD, bool consoleOpt, bool capture);
    void RunCommands(bool consoleOpt, bool redirect, bool capture);
    bool EditPlugins(const std::string& tool, const std::string& caption, bool add);
    bool StartServe(const std::string& caption, const std::string& fmt, int flags);
    void UpdateDebuggerCommands();
    // Stop: the first change seen (1) and the monitor stopped; else the monitor armed on "src"
    // and "www" (0).
    void WatchSources(bool stop);
    // The tool as one shell word of a command script.
    std::string GetToolCall(const std::string& tool);
    std::vector<std::string> GetPlatforms();
    void SetPlatforms(const std::vector<std::string>& lines);
    // The favourites file ("CordovaPlugins.txt" of the shared "Common" folder).
    static std::string FavouritesFile();
    // True while a listing thread runs (tests wait for it).
    bool ListingPlatforms();

    std::atomic<bool> PlatformsListed{false};
    std::atomic<int32_t> SourcesChanged{1};
    std::atomic<int32_t> ServeReady{0};
    std::string ServePort;
    std::string ToolPath;
    std::string NpmPath;
    std::vector<std::string> Commands;
    std::vector<std::string> PluginList;
    std::vector<std::string> PluginNames;
    IPluginMenuItem* RootMenu = nullptr;
    int LastCommand = 0;
    // Registered with (and owned by) the debugger manager while the plug-in is active.
    TCordovaDebugger* Debugger = nullptr;

    // Tests: the command scripts handed to the debugger manager (unset: the manager runs them).
    using TRunBatchHook = std::function<void(const std::vector<std::string>& lines, bool consoleOpt,
                                             const std::string& workDir, bool redirect, bool capture)>;
    static TRunBatchHook& RunBatchHook();

protected:
    TCordovaPlugin(const std::string& name, TCustomProject* project, bool persist, bool phonegap, int);
    bool FPhonegap = false;
    void BuildMenu();
    void FreeMenu();
    bool RunTool(const std::string& params, std::vector<std::string>& lines, int timeoutSec);
    void HandleBatchState(void* data);
    void HandleProjectOpened(void* data);
    void StopListing();
    std::unique_ptr<TFSMultiChangeMonitor> FFolderMonitor;
    std::recursive_mutex FPlatformsLock;
    std::vector<std::string> FPlatforms;
    bool FBatchHooked = false;
    std::mutex FListLock;
    std::unique_ptr<TPlatformListThread> FListThread;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    friend class TPlatformListThread;
};

class TPhonegapPlugin : public TCordovaPlugin {
public:
    TPhonegapPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents)
        : TCordovaPlugin(name.empty() ? "phonegap" : name, project, persist, true, 0) {}
};

// The family settings (sections "Cordova" and "Phonegap" of the main settings file).
struct TCordovaSettings {
    std::string IdPrefix = "com.example.";
    std::string CordovaPort = "8000";
    std::string PhonegapPort = "3000";
};
TCordovaSettings& CordovaSettings();

class TCordovaWizard : public TCustomProjectWizard {
public:
    TCordovaWizard(const std::string& typeName, const std::string& fileName, const std::string& workingDir);
    bool Execute(std::string& jsonText) override;
    virtual bool ProjectCreated();

    std::string ToolName = "cordova";
    std::string ToolPath;  // the generator (PhoneGap: its own tool)
};

class TPhoneGapWizard : public TCordovaWizard {
public:
    TPhoneGapWizard(const std::string& typeName, const std::string& fileName, const std::string& workingDir);
    bool Execute(std::string& jsonText) override;
};

void RegisterCordovaProjects();
void UnregisterCordovaProjects();

inline constexpr const char* rsNoInternet = "No Internet Connection";
inline constexpr const char* rsCannotExtractPlatforms = "Cannot extract available platforms";
inline constexpr const char* rsNoPlatforms = "No available platforms";
inline constexpr const char* rsInvalidPort = "\"%s\" is not a valid port";
inline constexpr const char* rsCreatingProjectText = "Creating project";
inline constexpr const char* rsStartingServe = "Starting Cordova Serve";

}  // namespace orvik
