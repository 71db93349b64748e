// Tools that run JavaScript in the embedded engine: the base of the code tools (a script context
// of their own on a shared run time, a script file, the run on a text) and the Node-module form
// that requires its script and calls one of the module's functions. Scripts run only in the tool
// process ("-ipc"); elsewhere a tool is made without an engine and runs nothing.
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/script/script_api.h"

namespace orvik {

class ILangsFile;
class IFPIniFileUTF8;
class TCustomConfigFile;
class TCustomMessagesFrame;

// Usage modes of a code tool, stored as the number.
inline constexpr uint8_t ctuIfProjectConfig = 0;
inline constexpr uint8_t ctuAlways = 1;
inline constexpr uint8_t ctuNever = 2;
inline constexpr uint8_t ctuIfNoOtherTool = 3;
// Kinds: the checkers share 1, the formatter is 3.
inline constexpr uint8_t ctkChecker = 1;
inline constexpr uint8_t ctkFormatter = 3;

using TCodeToolFileTypes = std::bitset<72>;

// A checker or formatter run over documents: its usage mode (the user's choice), the enabled state
// that follows from it, the file types it takes, its configuration file and its messages group.
// Every tool is in one process-wide list. A subclass calls Start at the end of its constructor: the
// events and the first evaluation need the finished object.
class TCodeTool : public TObject {
public:
    TCodeTool(const std::string& name, uint8_t kind, uint8_t defaultUsage);
    ~TCodeTool() override;
    TCodeTool(const TCodeTool&) = delete;
    TCodeTool& operator=(const TCodeTool&) = delete;

    virtual void LoadOptions(IFPIniFileUTF8& ini);
    virtual void SaveOptions(IFPIniFileUTF8& ini);
    // A configuration file changed (the timer thread); the files it governs are checked again.
    virtual void ConfigChanged(TCustomConfigFile* config);
    // Whether the tool can work at all.
    virtual bool Prepare() { return true; }
    virtual void EnabledChanged(bool) {}
    virtual void Activate() {}
    virtual void Deactivate() {}
    virtual void HandleAppEvent(void*, int) {}
    // Enabled and, for a checker, the file has no marker of this tool yet.
    virtual bool IsEnabledFor(const IPtr<ILangsFile>& file);

    // Registers the tool's events, reads its settings and (with Evaluate) evaluates the enabled state;
    // without, the first application event that evaluates it does (a tick, on the timer's thread).
    void Start(bool evaluate = true);
    std::string GetSectionName() const { return "CodeTool_" + FName; }
    const std::string& Name() const { return FName; }
    uint8_t Kind() const { return FKind; }
    void SetKind(uint8_t value) { FKind = value; }
    uint8_t DefaultUsage() const { return FDefaultUsage; }
    uint8_t Usage() const { return FUsage.load(); }
    // Applied at the next UpdateEnabled.
    void SetUsage(uint8_t value) { FUsage = value > 3 ? 0 : value; }
    bool Enabled() const { return FEnabled.load(); }
    void SetEnabled(bool value);
    void UpdateEnabled();
    bool HasOtherEnabledTool();
    const TCodeToolFileTypes& FileTypes() const { return FFileTypes; }
    void SetFileTypes(std::initializer_list<int> types);
    TCustomConfigFile* ConfigFile() const { return FConfigFile; }
    // Takes ownership; the listener moves along while the tool is enabled.
    void SetConfigFile(TCustomConfigFile* config);
    // Reads the usage from the user's main settings file.
    void LoadSettings();
    // Every cached file loses the tool's marker (checkers) and is queued for a check.
    void InvalidateOpenFiles();

    TCustomMessagesFrame* Group() const { return FGroup; }
    void SetGroup(TCustomMessagesFrame* group) { FGroup = group; }
    std::string ModuleFile;
    std::string ModulePath;
    double ModuleDate = 0;

protected:
    // The handler of the application events 6, 13, 17, 20 and 32.
    void AppEvent(void* data, bool& stop, int& result, int id);
    void ConfigListener(void* data, bool& stop, int& result);

    TCodeToolFileTypes FFileTypes;

private:
    std::string FName;
    uint8_t FKind;
    uint8_t FDefaultUsage;
    std::atomic<uint8_t> FUsage{0};
    std::atomic<bool> FEnabled{false};
    TCustomConfigFile* FConfigFile = nullptr;
    TCustomMessagesFrame* FGroup = nullptr;
    std::recursive_mutex FStateLock;
    bool FStarted = false;
};

// The code tool list: a snapshot under its lock, and a tool by name (null when none).
std::vector<TCodeTool*> CodeTools();
TCodeTool* FindCodeTool(const std::string& name);

// The messages window as the tools see it: what a group update does on the main thread, and the
// active project's folder for the project-level checks. projects/tools installs them.
struct TCodeToolHooks {
    std::function<void(TCustomMessagesFrame* group, bool hidden)> UpdateGroup;
    std::function<std::string()> ProjectFolder;
};
TCodeToolHooks& CodeToolHooks();
// The active project's folder (through the hook, else the one the project model sets); empty when
// no project is open.
std::string CodeToolProjectFolder();

class TjsCodeTool : public TCodeTool {
public:
    // In the tool process: binds RunTime (the shared Node run time when nil) and makes the tool's
    // context; the tool is usable when that worked. Elsewhere nothing is made.
    explicit TjsCodeTool(const IPtr<IScriptRunTime>& runTime = nullptr, const std::string& name = std::string(),
                         uint8_t kind = 0, uint8_t defaultUsage = ctuAlways);
    ~TjsCodeTool() override;
    TjsCodeTool(const TjsCodeTool&) = delete;
    TjsCodeTool& operator=(const TjsCodeTool&) = delete;

    // The engine context was made.
    bool Usable() const { return bool(FContext); }
    // The script was loaded (LoadScript answered true for the present script file).
    bool Loaded() const { return FLoaded; }
    const std::string& ScriptFile() const { return FScriptFile; }
    double ScriptDate() const { return FScriptDate; }

    // A usable tool takes a new existing Path (and its time stamp) and, in the tool process, loads it.
    // A missing file is reported: in a box, or in the log in the tool process (it has no window).
    bool SetScriptFile(const std::string& path);

    // In the tool process, for a usable tool with its script loaded: runs the tool on Text (the
    // file FileName when Text is empty) under the shared context lock. An empty text answers true
    // without running; an exception of the run is dropped (false).
    bool RunOnText(const std::string& text, const std::string& fileName, const std::string& options, int mode,
                   std::string& result);

    // Passes the effective configuration of FileName and the additional options to the script when
    // either changed since the last call; script errors are dropped.
    void UpdateOptions(const std::string& fileName, const std::string& altOptions);
    const std::string& OptionsText() const { return FOptionsText; }
    // How many times the configuration was passed to the script.
    int OptionsSent() const { return FOptionsSent; }

protected:
    virtual bool LoadScript() { return true; }
    // The script's "setOpts" and "setAltOpts" with Text; false in the base.
    virtual bool SetOptions(const std::string&) { return false; }
    virtual bool SetAltOptions(const std::string&) { return false; }
    // The configuration's text for FileName, read afresh (the tool process watches no files).
    virtual std::string ConfigTextFor(const std::string& fileName);
    virtual bool Run(const std::string& text, const std::string& fileName, std::string& result, int mode,
                     const std::string& options) = 0;

    IPtr<IScriptRunTime> FRunTime;
    IPtr<IScriptContext> FContext;
    std::string FScriptFile;
    double FScriptDate = 0;
    bool FLoaded = false;
    std::string FOptionsText;
    std::string FAltOptionsText;
    bool FOptionsSet = false;
    int FOptionsSent = 0;
};

// A tool whose script is a Node module: loading assigns require(<script>) to a global named after
// the entry point's module and keeps that object and its entry function.
class TNodeJsCodeTool : public TjsCodeTool {
public:
    using TjsCodeTool::TjsCodeTool;
    ~TNodeJsCodeTool() override;

protected:
    bool LoadScript() override;
    virtual bool GetEntryPoint(std::string& module, std::string& func) = 0;

    // The module's method Name called with Text.
    bool CallModuleMethod(const std::string& name, const std::string& text);
    bool SetOptions(const std::string& text) override { return CallModuleMethod("setOpts", text); }
    bool SetAltOptions(const std::string& text) override { return CallModuleMethod("setAltOpts", text); }

    IPtr<IScriptObject> FModule;
    IPtr<IScriptFunction> FEntry;
};

}  // namespace orvik
