// The Node.js model: the CommonJS model whose bare module names first name the core modules'
// declaration files of the typings folder, whose module-level "this" is module.exports, and whose
// module-name listing leaves "node_modules" out and adds the core modules. The instance of the
// model itself keeps the list of the active project's installed packages in a cache file that a
// folder monitor drops on every change in "node_modules".
#pragma once

#include <atomic>

#include "libmodels/nodejs/commonjs_model.h"

namespace orvik {

struct TGetFileFromModuleSender;

class TNodeJsLibData : public TCommonJsLibData {
public:
    explicit TNodeJsLibData(ILangsFileItems* items);
    void AddExcludedFolders(std::vector<std::string>& excluded) override { excluded.push_back("node_modules"); }
    bool FillModuleNames(TCodeCompletionRec& request, const std::string& folder) override;
    bool ResolveImportName(const std::string& name, std::string& fileName, const std::string& folder) override;
};

class TNodeJsLib : public TCommonJsLib {
public:
    TNodeJsLib();
    ~TNodeJsLib() override;

    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
    void AddModuleGlobals(TLangsItemInfo& itemInfo) override;
    bool FindTypings(const std::string& name, std::string& fileName) override;
    // The typings folder serves its files with the core-modules model, connect's utils.js and
    // amdefine.js with their models, every other file with the Node.js model.
    static TCustomLangLib* ClassGetLibForFile(TLangLibClass cls, const IPtr<ILangsFile>& file);
    static std::string GetTypingsFolder();

    // The modules watch: the two code-model events handled while on.
    void SetModulesWatch(bool value);
    bool ModulesWatch() const { return FModulesWatch; }
    // Writes the module list file of the working folder's packages when it is missing.
    void UpdateModulesList();
    // Deletes the module list file and stops its folder monitor.
    void DropModulesList();
    void SuspendModulesWatch() { ++FSuspendCount; }
    void ResumeModulesWatch() { --FSuspendCount; }
    int SuspendCount() const { return FSuspendCount; }
    const std::string& ModulesListFile() const { return FModulesListFile; }

    // Application events: 10 settings loaded, 17 project closing, 32 timer tick.
    void SettingsLoaded();
    void ProjectClosing();
    void TimerTick(int intervalMs);
    // The handlers of the module-names and resolve-module events.
    int HandleModuleNames(TCodeCompletionRec& request);
    bool HandleResolveModule(TGetFileFromModuleSender& sender);

private:
    void OnModuleNames(void* data, bool& stop, int& result);
    void OnResolveModule(void* data, bool& stop, int& result);
    void OnSettingsLoaded(void* data, bool& stop, int& result);
    void OnProjectClosing(void* data, bool& stop, int& result);
    void OnTimer(void* data, bool& stop, int& result);
    bool IsOwner() const;
    friend void RegisterNodeJsLibs();

    std::atomic<bool> FModulesWatch{false};
    std::atomic<int> FSuspendCount{0};
    std::string FModulesListFile;
    int FMonitor = 0;  // the folder monitor's handle; 0 when none runs
    bool FOwner = false;
};

// The module initialisation of the Node.js models: registers the CommonJS model and the five
// Node.js models, the host declaration files as Node.js definition files, the default node, the
// host table's Node.js mask and folders, and the handlers of events 10 and 32.
void RegisterNodeJsLibs();
// The instance of the Node.js model (made on first use).
TNodeJsLib* GetNodeJsLib();
// The interval the application timer ticks at (ms); event 32's countdowns use it.
int& NodeJsTimerInterval();

}  // namespace orvik
