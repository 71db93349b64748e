// The bower plug-in ("bower.json", ".bowerrc", "Bower_Update") and the bower components model that
// answers module names and module resolution from the components folder while the plug-in is
// active (the Node.js model stays silent meanwhile).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "libmodels/nodejs/commonjs_model.h"
#include "projects/plugins/package_managers.h"

namespace orvik {

struct TCodeCompletionRec;
struct TGetFileFromModuleSender;

class TBowerLib : public TCommonJsLib {
public:
    TBowerLib();
    ~TBowerLib() override;
    std::string GetPackageFileName() override { return "bower.json"; }

    // The components folder: relative to the project folder, or absolute as ".bowerrc" gives it.
    void SetComponentsDir(const std::string& relative, const std::string& absolute);
    std::string ComponentsDirName();
    std::string ComponentsDir();
    // Answers the two code-model events while hooked (the plug-in's own instance).
    void Hook();
    int HandleModuleNames(TCodeCompletionRec& request);
    bool HandleResolveModule(TGetFileFromModuleSender& sender);

private:
    void OnModuleNames(void* data, bool& stop, int& result);
    void OnResolveModule(void* data, bool& stop, int& result);
    std::mutex FLock;
    std::string FDirName = "bower_components";
    std::string FDir;
    bool FHooked = false;
};

class TBowerPlugin : public TCustomPackageManager {
public:
    TBowerPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents);
    ~TBowerPlugin() override;

    void ActiveChanged() override;
    bool BuildCommands(const std::string& command, int tag, std::vector<std::string>& lines, bool& redirect) override;
    void ReadBowerrc();

    std::string GetComponentsDir();
    // Main thread only, as ReadBowerrc.
    std::string BowerJsonName;
    double BowerrcTime = 0;
    std::atomic<bool> Reading{false};
    std::unique_ptr<TBowerLib> BowerLib;

protected:
    void TimerTick(const TConfigStat& stat) override;

private:
    std::mutex FLock;
    std::string FComponentsDir;
};

// Said in the Output window before a command that bower runs as root.
inline constexpr const char* rsBowerAllowRoot = "Running as root: bower is given --allow-root";
inline constexpr const char* rsBowerUpdateHint =
    "Update Bower project\u2019s components to the really latest versions, no matter what  bower.json  requires";

void RegisterBowerLib();
// The Node.js model's silence while a bower project is active (tests read it).
int NodeJsModelSuspendCount();

}  // namespace orvik
