// The Node.js environment: the node program in use and its version, the per-version data folder,
// npm and its global prefix, and npm tools and packages found (or on request installed) for the
// debuggers, code tools and plug-ins.
#pragma once

#include <functional>
#include <string>

namespace orvik {

// What the environment needs of later parts of the program; each unset hook does nothing.
struct TNodeEnvironmentHooks {
    // The debugger output window: shown, one line added.
    std::function<void()> ShowOutput;
    std::function<void(const std::string& line)> AddOutputLine;
    // The files monitor: Changed runs when the file changes on disk.
    std::function<void(const std::string& fileName, std::function<void()> changed)> MonitorFile;
    std::function<void(const std::string& fileName)> UnmonitorFile;
    // The code model: parse again the cached JavaScript files of the Node.js host.
    std::function<void()> ReparseNodeFiles;
    // A folder monitor over a folder and its subfolders: Changed runs (on any thread) for every
    // change; the answer is a handle for UnwatchFolderTree, 0 when nothing is watched.
    std::function<int(const std::string& folder, std::function<void()> changed)> WatchFolderTree;
    std::function<void(int handle)> UnwatchFolderTree;
};
TNodeEnvironmentHooks& NodeEnvironmentHooks();

bool GetNodeExe(std::string& nodeExe, bool ask);
bool IsNodeInstalled(bool ask);
// Makes NodeExe (the default node when it names no file) the node in use.
void SetNodeExe(const std::string& nodeExe);
void FindDefaultNodeExe(std::string& nodeExe);
bool GetNpmCmd(std::string& npmCmd, bool report);
// The global prefix tools install into: npm's own when the user may write to it, else
// "npm-global/" of the user's program folder (made on first use).
bool GetNpmPrefix(std::string& prefix);
std::string UserNpmPrefix();
// Tests: whether npm's own prefix counts as writable (unset: the file system's answer).
std::function<bool(const std::string& folder)>& NpmPrefixWritableHook();
void GetNodeVersionText(std::string& version);
int GetNodeMajorVersion();
int GetNodeMinorVersion();
// "-v" of any node, waiting at most 5 seconds; nothing is cached.
void GetNodeVersionOf(const std::string& nodeExe, std::string& version, int& major, int& minor);
void GetNodeVersionDataFolder(std::string& folder);
void GetNodeVersionDataFolderOf(const std::string& nodeExe, std::string& folder);
void GetNodeDataFolder(std::string& folder);
void GetNodeTypingsFolder(std::string& folder);
bool OfferNodeJsDownload();

// Package is the name to install when it differs from the tool or folder name.
bool FindOrInstallNpmTool(const std::string& toolName, std::string& toolPath, bool install,
                          const std::string& package = std::string());
bool FindLocalOrGlobalNpmTool(const std::string& projectDir, const std::string& toolName, std::string& toolPath,
                              bool install, const std::string& package = std::string());
bool FindLocalOrGlobalNpmPackage(const std::string& projectDir, const std::string& name, std::string& folder,
                                 bool install, const std::string& package = std::string());
bool IsNpmToolAvailable(const std::string& projectDir, const std::string& toolName);
bool CheckNpmTool(const std::string& projectDir, const std::string& toolName, std::string& errorText);
// Installs a package into a project with npm (or yarn beside a "yarn.lock"); True when its folder exists.
bool InstallNpmPackage(const std::string& name, const std::string& package, const std::string& projectDir);

// The debugger layer's selection: a debug choice of a JavaScript file whose debugger is one of the
// Node.js debuggers and whose program is node makes that program the node in use.
void NodeFromDebuggerChoice(const std::string& debuggerId, bool noDebug, int fileType, const std::string& program);
// The application timer's tick (event 32) for the environment's part.
void NodeEnvironmentTimerTick(int intervalMs);
// Installs the node lookup of the tool client and configures the default node.
void RegisterNodeEnvironment();
// Empties every cached value and the folder the environment put on PATH (module finalisation).
void ResetNodeEnvironment();

}  // namespace orvik
