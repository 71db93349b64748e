// The Python back-ends: pdb driven at the script's console through the program's wrapper
// "qxPyDbg.py" ("python"), and the Debug Adapter Protocol on debugpy ("ptvsd"); their launcher and
// the messages about a missing interpreter or adapter.
#pragma once

#include <string>

#include "debug/dap/debug_adapter_debugger.h"
#include "debug/launchers/script_host_launchers.h"
#include "debug/remote/terminal_debugger.h"

namespace orvik {

inline constexpr uint8_t PythonFileType = 17;
// The interpreter of the commands the back-ends add (Debian has no "python" by default).
inline constexpr const char* PythonProgram = "python3";
inline constexpr const char* PythonDownloadUrl = "https://www.python.org/downloads/";
inline constexpr const char* PythonDebugWrapper = "qxPyDbg";
// The id of the debugpy back-end's debug command.
inline constexpr int32_t PtvsdCommandId = 201;

// Offers the Python download page (naming the Debian package as well).
void OfferPythonDownload();
// The message that debugpy is missing, with the Debian package that brings it (nothing is installed).
void PipInstall(const std::string& package, const std::string& interpreter);
// The folder holding qxPyDbg.py: the Tools folder when it has it, else data/tools/ (no trailing "/").
std::string PythonToolsFolder();
// Whether Interpreter imports the debug adapter (cached per path and file time).
bool PythonHasDebugAdapter(const std::string& interpreter);
void ForgetPythonAdapterCheck(const std::string& interpreter);

class TPythonMSSysCommand : public TMSSysCommand {
public:
    using TMSSysCommand::TMSSysCommand;
    // No console of its own: the output is always captured.
    void PrepareStartup(TSpawnOptions& options, int& creationFlags) override;
};

// pdb at the script's console.
class TPythonDebugger : public TTerminalDebugger {
public:
    TPythonDebugger();

    bool FirstPromptSeen = false;

    TSysCommandClass LauncherClass() override;
    int GetCommands(bool noDebug, TCommandInfoArray& commands, int32_t& nextId, pugi::xml_node node,
                    bool* modified) override;
    bool BuildCommandLine() override;
    bool Connect() override { return true; }
    bool Disconnect() override;
    bool CanPause() override { return false; }
    void DoStepInto() override { SendLine("s"); }
    void DoStepOver() override { SendLine("n"); }
    void DoStepOut() override { SendLine("r"); }
    void DoResume(bool) override { SendLine("c"); }
    void DoPause() override {}
    bool DoSetBreakpoint(const std::string& fileName, int line, int column, bool enable) override;
    bool DoEvaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) override;
    void DoSetValueLater(const std::string& name, const std::string& value, TDebugAsyncRequest* request) override;
    bool DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool flag,
                        TDebugAsyncRequest* request) override;
    void HandleOutput(std::string& line) override;
    // Evaluations and listings answer only through a request's callback, when pdb answers; without
    // one nothing is asked.
    bool AnswersLater() override { return true; }
    bool IsPrompt(const std::string& line) const override { return line.compare(0, 5, "(Pdb)") == 0; }
    // How long a question to pdb may take.
    static constexpr int QueryMs = 3000;

    // A name a script can hold (the code model also keeps records of its own in a module's scope).
    static bool IsVariableName(const std::string& name);
    // The members of an object from pdb's answer to "pp <object>.__dict__".
    static void ParseDictAnswer(const std::string& reply, TDebugPropertyInfoArray& props);
    // The value of an expression from pdb's answer to "pp <expr>".
    static void ReadValueAnswer(const std::string& reply, TDebugPropertyInfo& info);
    // Splits "<file>(<line>)<rest>" at the "(" that follows an existing file (else the first one).
    static bool SplitLocation(const std::string& text, std::string& file, std::string& line, std::string& rest);
};

// The Debug Adapter Protocol on debugpy, started as the adapter's server.
class TPtvsdPythonDebugger : public TDebugAdapterDebugger {
public:
    TPtvsdPythonDebugger();

    int PtvsdMajor = 0;
    int PtvsdMinor = 0;
    bool RedirectOutput = false;

    TSysCommandClass LauncherClass() override;
    int GetCommands(bool noDebug, TCommandInfoArray& commands, int32_t& nextId, pugi::xml_node node,
                    bool* modified) override;
    void AdjustCommand(bool noDebug, TCommandInfo& cmd) override;
    bool BuildCommandLine() override;
    std::unique_ptr<TCustomTransportClient> CreateTransport() override;
    bool GetLaunchArguments(std::string& args) override;
    void AdjustVariable(TDebugPropertyInfo& prop) override;
    bool HandleOutputEvent(IJsonObject* body, const std::string& category) override;
    bool HandleStoppedEvent(IJsonObject* body, bool preserveFocusHint, int threadId) override;
    std::string AdapterName() override { return "debugpy"; }
    // On Stop the adapter is asked to end the script it launched (its own process group), and what
    // the adapter had started by then is ended after it.
    bool Disconnect() override;

    // The script's arguments (the prepared parameters, without the script).
    std::vector<std::string> ScriptArgs;
};

// Creates both back-ends: pdb at the front of the list, debugpy appended.
void RegisterPythonDebuggers();

}  // namespace orvik
