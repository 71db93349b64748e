// Tools that run JavaScript in the embedded engine: the base of the code tools (a script context
// of their own on a shared run time, a script file, the run on a text) and the Node-module form
// that requires its script and calls one of the module's functions. Scripts run only in the tool
// process ("-ipc"); elsewhere a tool is made without an engine and runs nothing.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/script/script_api.h"

namespace orvik {

class TjsCodeTool : public TObject {
public:
    // In the tool process: binds RunTime (the shared Node run time when nil) and makes the tool's
    // context; the tool is usable when that worked. Elsewhere nothing is made.
    explicit TjsCodeTool(const IPtr<IScriptRunTime>& runTime = nullptr);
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

protected:
    virtual bool LoadScript() { return true; }
    virtual bool Run(const std::string& text, const std::string& fileName, std::string& result, int mode,
                     const std::string& options) = 0;

    IPtr<IScriptRunTime> FRunTime;
    IPtr<IScriptContext> FContext;
    std::string FScriptFile;
    double FScriptDate = 0;
    bool FLoaded = false;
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

    IPtr<IScriptObject> FModule;
    IPtr<IScriptFunction> FEntry;
};

}  // namespace orvik
