// The Process Debug Manager utilities: create the machine debug manager and the program provider,
// list and count the machine's script applications, find the one a script host has just
// registered, read the top frame's locals and plant breakpoints by line. Here the Process Debug
// Manager exists only when something in this process registered its classes (the tests' stand-in
// host): creation fails with the message why, and the functions that create one for themselves
// answer false, 0 or empty. Every function runs on the main thread.
#pragma once

#include "platform/activedebug/active_debug.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

// One application of a snapshot of the machine debug manager.
struct TRDAInfoRec {
    int NodeCount = 0;  // document nodes below the root, at every depth
    std::string Name;   // the root node's application-node name
    std::shared_ptr<IRemoteDebugApplication> App;
};
using TRDAInfoArray = std::vector<TRDAInfoRec>;

struct TRDAInfo1Rec {
    int ProcessId = 0;  // 0 when the source of the list does not know it
    std::shared_ptr<IRemoteDebugApplication> App;
};
using TRDAInfo1Array = std::vector<TRDAInfo1Rec>;

// The engines the program provider is asked about: the script debug engine.
const std::vector<std::string>& ScriptEngineFilter();

// Unless Silent, a failure is shown (error, OK and Help, help context 5001).
bool CreateProgramProvider(std::shared_ptr<IDebugProgramProvider2>& provider, bool silent);
bool IsProgramProviderAvailable(bool silent);
bool CreateMachineDebugManager(std::shared_ptr<IMachineDebugManager>& mdm, bool silent);
bool IsMachineDebugManagerAvailable(bool silent);

// A null provider or manager is created silently for the call. These let exceptions of the
// applications pass to the caller.
bool EnumProcessApplications(std::shared_ptr<IDebugProgramProvider2> provider, TRDAInfo1Array& list);
bool EnumAllApplications(std::shared_ptr<IMachineDebugManager> mdm, TRDAInfo1Array& list);
int CountApplications(std::shared_ptr<IMachineDebugManager> mdm);
int CountDocumentNodes(const std::shared_ptr<IDebugApplicationNode>& node, int count);
void ListApplications(TRDAInfoArray& list);
// The application a script host registered after OldList was taken and that shows DocName.
bool FindNewApplication(std::shared_ptr<IRemoteDebugApplication>& app, const std::string& docName,
                        const TRDAInfoArray& oldList);
bool GetFrameLocalsProperty(const std::shared_ptr<IRemoteDebugApplicationThread>& thread,
                            std::shared_ptr<IDebugProperty>& prop);
// Doc is a document offering IDebugDocumentText; Line is 0-based, Column a character offset.
bool IsCodeAtLine(const std::shared_ptr<IComObject>& doc, int line);
// Line, or -1 when no code context at that place took the state.
int SetBreakPointAtLine(const std::shared_ptr<IComObject>& doc, int line, int column, BREAKPOINT_STATE state);

// cscript.exe (Console) or wscript.exe from the system folder, else the Windows folder; empty when
// neither holds it (always, here).
void GetScriptHostPath(bool console, std::string& path);
std::string GetScriptHostPath(bool console);
// The file version of wscript.exe; empty here.
void GetWSHVersion(std::string& version);

// Where the script hosts are looked for and how a program's version is read; tests replace them.
struct TScriptHostHooks {
    std::function<std::string()> SystemFolder;
    std::function<std::string()> WindowsFolder;
    std::function<std::string(const std::string& fileName)> ProgramVersion;
};
TScriptHostHooks& ScriptHostHooks();
// Puts the program's own back.
void ResetScriptHostHooks();

}  // namespace orvik
