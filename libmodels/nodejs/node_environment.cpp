// The Node.js environment. The values are process-wide, guarded by one lock; programs are run with
// argument lists (never through a shell) and with time limits, so that a program that never ends
// cannot hang a parse thread.
#include "libmodels/nodejs/node_environment.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "codemodel/cache/definition_cache.h"
#include "codemodel/files/files_list_intf.h"
#include "codemodel/registries/host_info.h"
#include "foundation/core/helpers.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/environment.h"
#include "foundation/system/process.h"
#include "foundation/system/runner.h"
#include "foundation/threads/waits.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "foundation/tools/node_tool_client.h"

namespace orvik {

namespace {

// The limits are in seconds and go to the runner calls below. The version limit is the shortest
// because parse threads wait for that answer.
constexpr int kVersionTimeoutSec = 5;
constexpr int kNpmPrefixTimeoutSec = 30;
constexpr int kNpmInstallTimeoutSec = 600;
constexpr int kPrefixCheckIntervalMs = 5000;

// One lock guards all these fields. The functions below copy what they need under it, release it,
// and only then run programs, change PATH or call hooks. The mutex is not recursive and the file
// monitor's callbacks take it too, so a hook called with it held could deadlock.
struct TNodeState {
    std::mutex Lock;
    std::string ConfiguredNode;
    std::string DefaultNode;
    // Counts only together with a non-empty DefaultNode: a search that found nothing is repeated
    // on the next call, so a node installed later can still be found.
    bool DefaultSearched = false;
    std::string VersionText;
    int Major = 0, Minor = 0;
    std::string VersionFolder;
    std::string NpmPrefix;
    // The value of NPM_CONFIG_PREFIX when NpmPrefix was last worked out; the timer drops NpmPrefix
    // once the two differ.
    std::string SeenPrefixVar;
    // The node whose file the version lookup asked to have watched; it may lag behind
    // ConfiguredNode until SetNodeExe or the timer brings them together.
    std::string MonitoredNode;
    std::string AddedPathFolder;  // the folder this environment appended to PATH
    std::string PrependedPathFolder;  // the user's global tools' bin/ put in front of PATH
    // Milliseconds left until the next check. It starts at 0, so the first timer tick already
    // checks.
    int Countdown = 0;
};

TNodeState& State() {
    static TNodeState state;
    return state;
}

std::string PathVar() {
    std::string path;
    GetEnvVar("PATH", path);
    return path;
}

// Empty entries are kept, because an empty entry in PATH means the current folder: "/a::/b" gives
// "/a", "" and "/b". The loop runs while pos equals the size, so "/a:" still yields its empty last
// entry and JoinPath restores the same text.
std::vector<std::string> PathFolders(const std::string& path) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t colon = path.find(':', pos);
        out.push_back(path.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos));
        if (colon == std::string::npos) break;
        pos = colon + 1;
    }
    return out;
}

std::string JoinPath(const std::vector<std::string>& folders) {
    std::string out;
    for (size_t i = 0; i < folders.size(); ++i) {
        if (i) out += ':';
        out += folders[i];
    }
    return out;
}

// Both sides lose their trailing slash before the comparison, so "/usr/bin/" in PATH matches
// "/usr/bin".
bool PathHasFolder(const std::string& folder) {
    const std::string want = ExcludeTrailingPathDelimiter(folder);
    for (const std::string& f : PathFolders(PathVar()))
        if (IsSameFileName(ExcludeTrailingPathDelimiter(f), want)) return true;
    return false;
}

// Appends Folder to PATH unless it is there already; True when it was appended.
bool AppendToPath(const std::string& folder) {
    // The answer tells SetNodeExe whether it owns the entry: false for a folder already present
    // means that the folder must not be removed later.
    if (folder.empty() || PathHasFolder(folder)) return false;
    std::string path = PathVar();
    SetEnvVar("PATH", path.empty() ? ExcludeTrailingPathDelimiter(folder)
                                   : path + ":" + ExcludeTrailingPathDelimiter(folder));
    return true;
}

// Every entry equal to the folder goes, duplicates included, so callers pass only folders recorded
// as added by this environment. The other entries keep their order and spelling.
void RemoveFromPath(const std::string& folder) {
    const std::string want = ExcludeTrailingPathDelimiter(folder);
    std::vector<std::string> kept;
    for (const std::string& f : PathFolders(PathVar()))
        if (!IsSameFileName(ExcludeTrailingPathDelimiter(f), want)) kept.push_back(f);
    SetEnvVar("PATH", JoinPath(kept));
}

// One argument of comma text, quoted so that commas, blanks and quotes stay inside it.
std::string CommaArg(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        // A quote inside the argument is doubled, so a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The first character is dropped unchecked as the leading "v". For "v18.17.1" the rest is
// "18.17.1", the dots are at 2 and 5, so major is 18 and minor is the two characters from 3, 17.
// "v20" gives 20 and 0, and parts that are not numbers give 0.
void ParseVersion(const std::string& text, int& major, int& minor) {
    major = minor = 0;
    if (text.size() < 2) return;
    const std::string numbers = text.substr(1);
    const size_t dot = numbers.find('.');
    major = StrToIntDefault(numbers.substr(0, dot), 0);
    if (dot == std::string::npos) return;
    const size_t next = numbers.find('.', dot + 1);
    minor = StrToIntDefault(numbers.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1), 0);
}

// The caller must hold the lock. The npm prefix goes along with the version because npm is looked
// for beside node first, so another node may bring another npm.
void ClearVersionCaches(TNodeState& s) {
    s.VersionText.clear();
    s.Major = s.Minor = 0;
    s.VersionFolder.clear();
    s.NpmPrefix.clear();
}

// Without the hook the line is dropped.
void Output(const std::string& line) {
    if (NodeEnvironmentHooks().AddOutputLine) NodeEnvironmentHooks().AddOutputLine(line);
}

std::string HomeFolder() {
    std::string home;
    GetEnvVar("HOME", home);
    return home;
}

std::string PrefixVar() {
    std::string value;
    GetRegistryEnvVar("NPM_CONFIG_PREFIX", value, false);
    return value;
}

// Runs an npm install: on the main thread of a window as a background process behind the waiting
// dialog (the window goes on painting, Cancel ends the install), its output in the output window
// as it comes; elsewhere the output is shown when it ends. Lines receives the output's lines.
int RunInstallToOutput(const std::string& program, const std::string& params, const std::string& dir,
                       const std::string& waitText, std::vector<std::string>& lines, bool& cancelled) {
    cancelled = false;
    lines.clear();
    // Without the main thread or the dialog hook there is nobody to cancel, so the install runs
    // captured under the time limit and cancelled stays false.
    if (!IsMainThread() || !ConfirmActionHook) {
        const int code = RunProgramCaptureOutput(program, params, &lines, kNpmInstallTimeoutSec, dir, true);
        for (const std::string& line : lines) Output(line);
        return code;
    }
    struct TCollected {
        std::mutex Lock;
        std::vector<std::string> Lines;
    };
    // The callback owns a share of the buffer, so the buffer lives as long as the callback does,
    // even past the return of this function. Its lock covers lines that arrive on another thread
    // while the result is copied.
    auto collected = std::make_shared<TCollected>();
    const int code = RunProgramRedirected(
        program, params,
        [collected](const std::string& text, int32_t, bool) {
            {
                std::lock_guard lock(collected->Lock);
                collected->Lines.push_back(text);
            }
            // Outside the buffer's lock, so that the output hook never runs while it is held.
            Output(text);
        },
        dir, waitText, 0);
    {
        std::lock_guard lock(collected->Lock);
        lines = collected->Lines;
    }
    // An exit code of -1 is taken as Cancel; the caller then reports "Cancelled" and does not look
    // for a cause of failure.
    cancelled = code == -1;
    return code;
}

// Runs Program with comma-text Params in Dir, its output going to the output window line by line.
int RunToOutput(const std::string& program, const std::string& params, const std::string& dir) {
    std::vector<std::string> lines;
    int code = RunProgramCaptureOutput(program, params, &lines, kNpmInstallTimeoutSec, dir, true);
    for (const std::string& line : lines) Output(line);
    return code;
}

}  // namespace

TNodeEnvironmentHooks& NodeEnvironmentHooks() {
    static TNodeEnvironmentHooks hooks;
    return hooks;
}

// The search runs without the lock, so two threads may search at once; each stores what it found.
// A search that finds nothing leaves an earlier result in place, and nodeExe is empty when no
// search has succeeded yet.
void FindDefaultNodeExe(std::string& nodeExe) {
    TNodeState& s = State();
    {
        std::lock_guard lock(s.Lock);
        if (s.DefaultSearched && !s.DefaultNode.empty()) {
            nodeExe = s.DefaultNode;
            return;
        }
    }
    std::string found, installDir;
    if (!FindInstalledProgram("bin/node", found, installDir, "nodejs*")) found.clear();
    std::lock_guard lock(s.Lock);
    s.DefaultSearched = true;
    if (!found.empty()) s.DefaultNode = found;
    nodeExe = s.DefaultNode;
}

// The file is checked on every call, so a node deleted after it was configured answers false with
// an empty name. ConfiguredNode itself is left as it is for SetNodeExe to replace.
bool GetNodeExe(std::string& nodeExe, bool ask) {
    {
        TNodeState& s = State();
        std::lock_guard lock(s.Lock);
        nodeExe = s.ConfiguredNode;
    }
    if (!nodeExe.empty() && CheckFileExists(nodeExe)) return true;
    nodeExe.clear();
    if (ask) OfferNodeJsDownload();
    return false;
}

bool IsNodeInstalled(bool ask) {
    std::string exe;
    return GetNodeExe(exe, ask);
}

// Switches the node in a fixed order: caches and name change together under the lock, then the old
// folder and watch are dropped, then the new folder is added and its version read, and last the
// cached files are refreshed, so that they are parsed against the new node.
void SetNodeExe(const std::string& nodeExeIn) {
    std::string nodeExe = nodeExeIn;
    if (!CheckFileExists(nodeExe)) FindDefaultNodeExe(nodeExe);
    TNodeState& s = State();
    std::string oldNode, oldAdded;
    {
        std::lock_guard lock(s.Lock);
        // Naming the same node again stops here, which spares a version run and a new parse of the
        // files. The length is compared too, so a differently long spelling counts as a change.
        if (IsSameFileName(nodeExe, s.ConfiguredNode) && nodeExe.size() == s.ConfiguredNode.size()) return;
        // The caches are emptied in the same locked section that sets the new name, so no thread
        // can read the new node together with the old version.
        ClearVersionCaches(s);
        oldNode = s.ConfiguredNode;
        oldAdded = s.AddedPathFolder;
        s.ConfiguredNode = nodeExe;
        s.AddedPathFolder.clear();
    }
    if (!oldNode.empty()) {
        // Only a folder this environment appended leaves PATH: node's folder is usually /usr/bin.
        if (!oldAdded.empty()) RemoveFromPath(oldAdded);
        std::string monitored;
        {
            std::lock_guard lock(s.Lock);
            monitored = s.MonitoredNode;
            // The field is cleared under the lock, but the hook is called after it is released,
            // working from the copy.
            if (IsSameFileName(monitored, oldNode)) s.MonitoredNode.clear();
        }
        if (IsSameFileName(monitored, oldNode) && NodeEnvironmentHooks().UnmonitorFile)
            NodeEnvironmentHooks().UnmonitorFile(oldNode);
    }
    if (!nodeExe.empty()) {
        const std::string folder = GetFileDir(nodeExe);
        // Recorded only when it was really appended. If the folder was in PATH already,
        // AddedPathFolder stays empty and the next switch leaves PATH alone.
        if (AppendToPath(folder)) {
            std::lock_guard lock(s.Lock);
            s.AddedPathFolder = folder;
        }
        // Called for its effects, the folder itself is not used: it reads and caches the version,
        // starts the watch on the node file and gives the typings folder to the host info.
        std::string versionFolder;
        GetNodeVersionDataFolder(versionFolder);
    }
    // With the hook unset, the cached files are only marked invalid, provided there is a files
    // list.
    if (NodeEnvironmentHooks().ReparseNodeFiles) NodeEnvironmentHooks().ReparseNodeFiles();
    else if (ILangsFilesList* cache = GetLangsFilesIntf()) cache->InvalidateFilesOfType(11, 4, true, false);
}

namespace {

// FileName's identity for a kept answer: size, change time and node, or "-" when it is missing.
std::string FileStamp(const std::string& fileName) {
    // A missing file gets a stamp as well, such as "/etc/x -", so its later creation changes the
    // key. The inode catches a file replaced by another of the same size and time.
    struct stat st {};
    if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0) return fileName + " -\n";
    return fileName + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ino) + "\n";
}

// When the name cannot be resolved it is returned unchanged, so a stamp can still be made from it.
std::string RealFileName(const std::string& fileName) {
    char buf[PATH_MAX];
    return ::realpath(fileName.c_str(), buf) ? std::string(buf) : fileName;
}

// A program's answer kept between runs in the cache folder, valid while Key (the stamps of all it
// depends on) stays the same; the file holds the key's length, the key and the answer.
std::string KeptAnswerFile(const std::string& name) { return DefinitionCacheFolder() + name; }

bool ReadKeptAnswer(const std::string& name, const std::string& key, std::string& answer) {
    std::string bytes;
    if (!ReadFileBytes(KeptAnswerFile(name), bytes)) return false;
    // With the key "k1\n" and the answer "v18" the file holds "3\nk1\nv18". The length in front
    // fixes where the answer begins, so a stored key that merely starts with the wanted one does
    // not match. The head must be compared first: a file shorter than it fails there, before the
    // second compare could start past the end and throw.
    const std::string head = std::to_string(key.size()) + "\n";
    if (bytes.compare(0, head.size(), head) != 0 || bytes.compare(head.size(), key.size(), key) != 0) return false;
    answer = bytes.substr(head.size() + key.size());
    return true;
}

// Failing to keep an answer costs only time, since the program is asked again next time; a write
// error is therefore logged and not returned.
void KeepAnswer(const std::string& name, const std::string& key, const std::string& answer) {
    if (!ForceDirs(DefinitionCacheFolder(), false)) return;
    std::string error;
    if (!WriteFileAtomic(KeptAnswerFile(name), std::to_string(key.size()) + "\n" + key + answer, &error))
        LogError("Keeping the answer \"" + name + "\": " + error);
}

// One file serves every node, so it remembers the last one asked: two nodes queried in turn
// replace each other's answer.
constexpr char kKeptNodeVersion[] = "node-version";

}  // namespace

// Works for any node and leaves the shared state alone. On an empty name, a failed run or a
// timeout without output, version is empty and both numbers are 0.
void GetNodeVersionOf(const std::string& nodeExe, std::string& version, int& major, int& minor) {
    version.clear();
    major = minor = 0;
    if (nodeExe.empty()) return;
    // node takes a tenth of a second to answer: its answer is kept between runs while the program
    // file (and the one a link leads to) stays the same.
    const std::string key = "node -v 1\n" + FileStamp(nodeExe) + FileStamp(RealFileName(nodeExe));
    std::string output;
    // A kept answer must look like one word of at least two characters; anything else, such as a
    // damaged file, leads to a fresh run.
    const bool kept = ReadKeptAnswer(kKeptNodeVersion, key, output) && output.size() >= 2 &&
                      output.find_first_of(" \t\r\n") == std::string::npos;
    if (!kept) {
        RunProgramGetOutput(nodeExe, "-v", output, kVersionTimeoutSec, std::string(), true);
        output = Trim(output);
        // The first line only: a version is one word.
        const size_t eol = output.find_first_of("\r\n");
        if (eol != std::string::npos) output = Trim(output.substr(0, eol));
    }
    // Too short to be a version. It returns before KeepAnswer, so a failed run is not remembered
    // and the next call tries again.
    if (output.size() < 2) return;
    if (!kept) KeepAnswer(kKeptNodeVersion, key, output);
    version = output;
    ParseVersion(version, major, minor);
}

// Fills the cached version on first use. Several threads may arrive together and each ask node;
// the lock is not held meanwhile, so others are not blocked for the length of the run.
void GetNodeVersionText(std::string& version) {
    TNodeState& s = State();
    {
        std::lock_guard lock(s.Lock);
        version = s.VersionText;
    }
    if (!version.empty()) return;
    std::string exe;
    if (!GetNodeExe(exe, false)) return;
    // The limit of GetNodeVersionOf: a configured program that never ends must not hang a parse.
    int major = 0, minor = 0;
    GetNodeVersionOf(exe, version, major, minor);
    bool watch = false;
    {
        std::lock_guard lock(s.Lock);
        // MonitoredNode is set before the hook is called, so of several threads only one registers
        // the watch. It is set even when node gave no version, so that a repaired file is noticed.
        if (!IsSameFileName(s.MonitoredNode, exe)) {
            s.MonitoredNode = exe;
            watch = true;
        }
        // The node may have been switched while the program ran. The caller still gets the version
        // it asked for, but it is cached only if it belongs to the node now configured.
        if (!version.empty() && IsSameFileName(s.ConfiguredNode, exe)) {
            s.VersionText = version;
            s.Major = major;
            s.Minor = minor;
        }
    }
    if (watch && NodeEnvironmentHooks().MonitorFile)
        NodeEnvironmentHooks().MonitorFile(exe, [] {
            // The callback captures nothing and goes through State(). It only empties the caches;
            // the next caller reads the version again.
            TNodeState& st = State();
            std::lock_guard lock(st.Lock);
            ClearVersionCaches(st);
        });
}

int GetNodeMajorVersion() {
    std::string version;
    GetNodeVersionText(version);
    std::lock_guard lock(State().Lock);
    // The text and the number are read under separate locks; if the caches are emptied in between,
    // the number is 0, as it is for an unknown version.
    return version.empty() ? 0 : State().Major;
}

int GetNodeMinorVersion() {
    std::string version;
    GetNodeVersionText(version);
    std::lock_guard lock(State().Lock);
    return version.empty() ? 0 : State().Minor;
}

void GetNodeDataFolder(std::string& folder) {
    // The all-users folder when it can be made, else (the usual case) the user's own.
    std::string common = GetAllUsersVendorFolder(false);
    if (!common.empty()) {
        folder = IncludeTrailingPathDelimiter(common) + "nodejs/";
        if (CheckDirExists(folder) || ForceDirs(folder, false)) return;
    }
    // This folder is returned even if it cannot be made.
    folder = IncludeTrailingPathDelimiter(GetVendorDataFolder(true)) + "nodejs/";
    ForceDirs(folder, false);
}

void GetNodeTypingsFolder(std::string& folder) { folder = GetDataFolder() + "d.ts/node/"; }

// Empty when no version is known. For version "v18.17.1" the name ends in "nodejs/v18.17.1/"; only
// "nodejs/" is made here, the version's own folder is left to its users.
void GetNodeVersionDataFolder(std::string& folder) {
    TNodeState& s = State();
    {
        std::lock_guard lock(s.Lock);
        folder = s.VersionFolder;
    }
    if (!folder.empty()) return;
    std::string version;
    GetNodeVersionText(version);
    if (version.empty()) return;
    std::string data;
    GetNodeDataFolder(data);
    folder = data + version + "/";
    {
        std::lock_guard lock(s.Lock);
        s.VersionFolder = folder;
    }
    std::string typings;
    GetNodeTypingsFolder(typings);
    // Reached only when the folder was not cached yet, so the typings folder is passed on again
    // after each change of node.
    GetHostInfo()->SetHostValue(4, typings);
}

// For a node that is not the configured one: neither the cached folder nor the host info is
// changed.
void GetNodeVersionDataFolderOf(const std::string& nodeExe, std::string& folder) {
    folder.clear();
    std::string version;
    int major = 0, minor = 0;
    GetNodeVersionOf(nodeExe, version, major, minor);
    if (version.empty()) return;
    std::string data;
    GetNodeDataFolder(data);
    folder = data + version + "/";
}

bool OfferNodeJsDownload() {
    // No download is offered in command-line mode.
    if (AppState.load() & asCommandLineMode) return false;
    return OfferDownload("NodeJs", "https://nodejs.org/");
}

bool GetNpmCmd(std::string& npmCmd, bool report) {
    npmCmd.clear();
    std::string exe;
    if (GetNodeExe(exe, report)) {
        // The npm beside the configured node comes before the one found by FindProgramFile, so
        // that npm and node belong to the same installation where possible.
        std::string beside = IncludeTrailingPathDelimiter(GetFileDir(exe)) + "npm";
        if (CheckFileExists(beside)) {
            npmCmd = beside;
            return true;
        }
    }
    if (FindProgramFile("npm", npmCmd) && !npmCmd.empty()) return true;
    npmCmd.clear();
    if (report) ShowErrorBoxFmt("File or folder \"%s\" is not exists", {"npm"});
    return false;
}

namespace {

// What npm's answer for its prefix depends on: npm and the node that runs it, npm's built-in,
// user and project configuration files (the global one is checked with the answer) and the
// variables that set them.
std::string NpmPrefixKey(const std::string& npm) {
    std::string key = "npm get prefix 1\n";
    const std::string realNpm = RealFileName(npm);
    // npm's built-in configuration lies one level above the folder of its real script: for
    // ".../npm/bin/npm-cli.js" that is ".../npm/npmrc". The link must be resolved first, or the
    // path would lead elsewhere.
    key += FileStamp(npm) + FileStamp(realNpm) + FileStamp(IncludeTrailingPathDelimiter(GetFileDir(realNpm)) + "../npmrc");
    std::string node;
    if (GetNodeExe(node, false)) key += FileStamp(node) + FileStamp(RealFileName(node));
    // PATH is part of the key, so adding a folder to it makes the next lookup ask npm again.
    key += "PATH=" + PathVar() + "\nprefix=" + PrefixVar() + "\n";
    for (const char* name : {"NPM_CONFIG_PREFIX", "npm_config_prefix", "NPM_CONFIG_USERCONFIG", "npm_config_userconfig",
                             "NPM_CONFIG_GLOBALCONFIG", "npm_config_globalconfig", "PREFIX"}) {
        const char* value = std::getenv(name);
        // A variable that is unset and one that is set but empty give different keys.
        key += std::string(name) + (value ? "=" + std::string(value) : std::string(" unset")) + "\n";
    }
    const char* userConfig = std::getenv("NPM_CONFIG_USERCONFIG");
    if (!userConfig) userConfig = std::getenv("npm_config_userconfig");
    key += FileStamp(userConfig ? std::string(userConfig) : IncludeTrailingPathDelimiter(HomeFolder()) + ".npmrc");
    char cwd[PATH_MAX];
    const std::string dir = ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
    // npm also reads the configuration of the folder it runs in, so both the current folder and
    // its ".npmrc" count.
    key += "cwd=" + dir + "\n" + FileStamp(IncludeTrailingPathDelimiter(dir) + ".npmrc");
    return key;
}

constexpr char kKeptNpmPrefix[] = "npm-prefix";

// npm's prefix from an earlier run, while nothing it depends on changed (its global configuration
// file, under the prefix, is checked here).
bool KeptNpmPrefix(const std::string& key, std::string& prefix) {
    // The answer holds the prefix on its first line and then the stamp of the global
    // configuration, for example "/usr\n/usr/etc/npmrc -\n". That stamp cannot be in the key,
    // because the file's place is known only from the answer. On false, prefix may already be
    // filled, so the caller must overwrite it.
    std::string answer;
    if (!ReadKeptAnswer(kKeptNpmPrefix, key, answer)) return false;
    const size_t eol = answer.find('\n');
    if (eol == std::string::npos || eol == 0) return false;
    prefix = answer.substr(0, eol);
    return answer.substr(eol + 1) == FileStamp(IncludeTrailingPathDelimiter(prefix) + "etc/npmrc") &&
           CheckDirExists(prefix);
}

// The prefix npm itself reports (its global folder).
bool NpmOwnPrefix(std::string& prefix) {
    TNodeState& s = State();
    // The remembered prefix counts only while its folder exists; a deleted one leads to a new
    // lookup.
    const auto known = [&] {
        {
            std::lock_guard lock(s.Lock);
            prefix = s.NpmPrefix;
        }
        return !prefix.empty() && CheckDirExists(prefix);
    };
    if (known()) return true;
    // One npm run at a time: a caller that comes while it runs takes its answer.
    static std::mutex running;
    std::lock_guard run(running);
    // Asked again because another thread may have finished the run while this one waited. The
    // running lock is always taken before the state lock, never the other way round.
    if (known()) return true;
    prefix.clear();
    std::string npm;
    if (!GetNpmCmd(npm, false)) return false;
    // npm takes a second or more to start: its answer is kept between runs.
    const std::string key = NpmPrefixKey(npm);
    std::string output;
    if (!KeptNpmPrefix(key, output)) {
        // Comma text for "npm get prefix". Only the first line of its output is used.
        RunProgramGetOutput(npm, "get,prefix", output, kNpmPrefixTimeoutSec, std::string(), true);
        output = Trim(output);
        const size_t eol = output.find_first_of("\r\n");
        if (eol != std::string::npos) output = Trim(output.substr(0, eol));
        // Only a folder that exists is kept, so an error text printed by npm is not remembered.
        if (!output.empty() && CheckDirExists(output))
            KeepAnswer(kKeptNpmPrefix, key, output + "\n" + FileStamp(IncludeTrailingPathDelimiter(output) + "etc/npmrc"));
    }
    // Recorded even if npm gave no usable prefix, so that the timer has a value to compare with.
    const std::string seen = PrefixVar();
    {
        std::lock_guard lock(s.Lock);
        s.SeenPrefixVar = seen;
    }
    if (NodeEnvironmentHooks().MonitorFile)
        NodeEnvironmentHooks().MonitorFile(IncludeTrailingPathDelimiter(HomeFolder()) + ".npmrc", [] {
            // Dropping the remembered prefix is enough: the next lookup builds a new key, and a
            // changed user configuration makes the kept answer fail as well.
            std::lock_guard lock(State().Lock);
            State().NpmPrefix.clear();
        });
    if (output.empty() || !CheckDirExists(output)) return false;
    // The trailing slash lets callers append "bin/" or "lib/node_modules/" directly.
    prefix = IncludeTrailingPathDelimiter(output);
    std::lock_guard lock(s.Lock);
    s.NpmPrefix = prefix;
    return true;
}

// The last lines of a failed npm run name its cause: no write access, or no registry.
std::string NpmFailureCause(const std::vector<std::string>& lines, int exitCode) {
    // The path comes from the first line containing " path ": "npm ERR! path /usr/lib/x" gives
    // "/usr/lib/x", the 6 being the length of that mark. A missing permission is reported ahead of
    // a network error when both appear.
    std::string path;
    bool access = false, network = false;
    for (const std::string& line : lines) {
        if (line.find("EACCES") != std::string::npos || line.find("EPERM") != std::string::npos) access = true;
        for (const char* code : {"ENOTFOUND", "EAI_AGAIN", "ETIMEDOUT", "ENOTCACHED", "ECONNREFUSED"})
            if (line.find(code) != std::string::npos) network = true;
        const size_t at = line.find(" path ");
        if (path.empty() && at != std::string::npos) path = Trim(line.substr(at + 6));
    }
    if (access) return "No write access to \"" + path + "\"";
    if (network) return "The package registry was not reached (need internet connection)";
    return "npm exited with code " + std::to_string(exitCode);
}

}  // namespace

std::function<bool(const std::string& folder)>& NpmPrefixWritableHook() {
    static std::function<bool(const std::string&)> hook;
    return hook;
}

std::string UserNpmPrefix() { return GetUserAppFolder(true) + "npm-global/"; }

bool GetNpmPrefix(std::string& prefix) {
    std::string own;
    const bool found = NpmOwnPrefix(own);
    const auto& writable = NpmPrefixWritableHook();
    // A test's hook replaces the file system's answer entirely when it is set.
    if (found && (writable ? writable(own) : ::access(own.c_str(), W_OK) == 0)) {
        prefix = own;
        return true;
    }
    // npm's own global folder belongs to the system: tools go to the user's own folder.
    prefix = UserNpmPrefix();
    // Succeeds too if "bin" could not be made but the prefix folder itself exists.
    return ForceDirs(prefix + "bin", false) || CheckDirExists(prefix);
}

// Looks in the order of FindProgramFile, the user's folder, npm's own folder, and installs only
// after all three fail. Without npm it answers false at once, even for a tool that is already
// there; install also decides whether a missing npm is reported to the user.
bool FindOrInstallNpmTool(const std::string& toolName, std::string& toolPath, bool install,
                          const std::string& package) {
    toolPath.clear();
    std::string npm;
    if (!GetNpmCmd(npm, install)) return false;
    if (FindProgramFile(toolName, toolPath) && !toolPath.empty()) return true;
    // The program's tools live in the user's own folder, whoever runs it (root too): npm's global
    // folder belongs to the system and is only looked in.
    const std::string prefix = UserNpmPrefix();
    ForceDirs(prefix + "bin", false);
    const std::string bin = prefix + "bin/";
    // From here on toolPath is filled even when the answer is false: it then names the place where
    // an install would put the tool, so callers must go by the result.
    toolPath = bin + toolName;
    if (CheckFileExists(toolPath)) {
        AppendToPath(bin);
        return true;
    }
    std::string own;
    // If npm already uses the user's folder as its prefix, that folder was just searched and is
    // not searched again.
    const bool hasOwn = NpmOwnPrefix(own) && !IsSameFileName(own, prefix);
    if (hasOwn && CheckFileExists(own + "bin/" + toolName)) {
        toolPath = own + "bin/" + toolName;
        AppendToPath(own + "bin/");
        return true;
    }
    if (!install) {
        std::string usual;
        // Even a mere query puts the install folder on PATH, so a tool installed there later can
        // be found without a further step.
        AppendToPath(GetNpmPrefix(usual) ? usual + "bin/" : bin);
        return false;
    }
    const std::string text = "Installing " + (package.empty() ? toolName : package) + " (need internet connection)";
    if (NodeEnvironmentHooks().ShowOutput) NodeEnvironmentHooks().ShowOutput();
    Output(text + " ...");
    std::vector<std::string> lines;
    bool cancelled = false;
    const int code = RunInstallToOutput(npm,
                                        "-g,install,--prefix," + CommaArg(ExcludeTrailingPathDelimiter(prefix)) + "," +
                                            CommaArg(package.empty() ? toolName : package),
                                        std::string(), text + " ...", lines, cancelled);
    // The tool's file decides, not the exit code; the code is used only to word the failure.
    const bool ok = !cancelled && CheckFileExists(toolPath);
    Output(text + ": " + (ok ? "OK" : cancelled ? "Cancelled" : "ERROR"));
    if (ok) AppendToPath(bin);
    else if (!cancelled) Output(NpmFailureCause(lines, code));
    return ok;
}

bool FindLocalOrGlobalNpmTool(const std::string& projectDir, const std::string& toolName, std::string& toolPath,
                              bool install, const std::string& package) {
    if (!projectDir.empty()) {
        // A tool of the project wins over a global one, so the project's own version runs. Its
        // folder is not added to PATH.
        toolPath = IncludeTrailingPathDelimiter(projectDir) + "node_modules/.bin/" + toolName;
        if (CheckFileExists(toolPath)) return true;
    }
    return FindOrInstallNpmTool(toolName, toolPath, install, package);
}

bool InstallNpmPackage(const std::string& name, const std::string& package, const std::string& projectDir) {
    std::string program;
    std::string verb = "install";
    std::string prefix;
    // yarn is used only when the project has a "yarn.lock" and yarn itself lies in the install
    // prefix; otherwise npm does the work. The two need different verbs, "add" and "install".
    if (CheckFileExists(IncludeTrailingPathDelimiter(projectDir) + "yarn.lock") && GetNpmPrefix(prefix) &&
        CheckFileExists(prefix + "bin/yarn")) {
        program = prefix + "bin/yarn";
        verb = "add";
    } else if (!GetNpmCmd(program, true)) {
        return false;
    }
    const std::string text = "Installing " + (package.empty() ? name : package) + " (need internet connection)";
    if (NodeEnvironmentHooks().ShowOutput) NodeEnvironmentHooks().ShowOutput();
    Output(text + " ...");
    RunToOutput(program, verb + "," + CommaArg(package.empty() ? name : package), projectDir);
    // Success is read from the folder, so name must be the folder's name, while package may say
    // more, as in "typescript" and "typescript@5".
    const bool ok = CheckDirExists(IncludeTrailingPathDelimiter(projectDir) + "node_modules/" + name);
    Output(text + ": " + (ok ? "OK" : "ERROR"));
    return ok;
}

bool FindLocalOrGlobalNpmPackage(const std::string& projectDir, const std::string& name, std::string& folder,
                                 bool install, const std::string& package) {
    folder.clear();
    if (!projectDir.empty()) {
        std::string local = IncludeTrailingPathDelimiter(projectDir) + "node_modules/" + name;
        if (CheckDirExists(local)) {
            folder = IncludeTrailingPathDelimiter(local);
            return true;
        }
    }
    // Where the program installs (the user's folder), then npm's own global folder.
    std::string global = UserNpmPrefix() + "lib/node_modules/" + name;
    std::string own;
    if (!CheckDirExists(global) && NpmOwnPrefix(own) && CheckDirExists(own + "lib/node_modules/" + name))
        global = own + "lib/node_modules/" + name;
    if (!CheckDirExists(global) && install) {
        std::string tool;
        // Its answer is not used: the tool may be found while the package folder is not, so the
        // folder is checked again below.
        FindOrInstallNpmTool(name, tool, true, package);
    }
    if (!CheckDirExists(global)) return false;
    folder = IncludeTrailingPathDelimiter(global);
    return true;
}

// Never installs, but it is not free of effects: the search may append a folder to PATH.
bool IsNpmToolAvailable(const std::string& projectDir, const std::string& toolName) {
    std::string path;
    return FindLocalOrGlobalNpmTool(projectDir, toolName, path, false);
}

bool CheckNpmTool(const std::string& projectDir, const std::string& toolName, std::string& errorText) {
    errorText.clear();
    // Node is checked first, so that the message names the missing node and not the package that
    // depends on it.
    if (!IsNodeInstalled(false)) {
        errorText = "NodeJs is not installed";
        return false;
    }
    if (!IsNpmToolAvailable(projectDir, toolName)) {
        errorText = "NodeJs package \"" + toolName + "\" is not installed";
        return false;
    }
    return true;
}

void NodeFromDebuggerChoice(const std::string& debuggerId, bool noDebug, int fileType, const std::string& program) {
    if (noDebug || fileType != 11) return;
    if (debuggerId != "nodejs_1" && debuggerId != "nodejs_8") return;
    if (!IsSameFileName(ExtractFileNameOnly(program), "node")) return;
    SetNodeExe(program);
}

void NodeEnvironmentTimerTick(int intervalMs) {
    TNodeState& s = State();
    {
        std::lock_guard lock(s.Lock);
        // With ticks of 1000 ms the first one checks at once and sets 5000; the count then falls
        // to 0 on the fifth tick after it, which checks again.
        s.Countdown -= intervalMs;
        if (s.Countdown > 0) return;
        s.Countdown = kPrefixCheckIntervalMs;
    }
    const std::string prefixVar = PrefixVar();
    std::string configured;
    GetNodeExe(configured, false);
    std::string dropWatch;
    bool bothEmpty = false;
    {
        std::lock_guard lock(s.Lock);
        if (prefixVar != s.SeenPrefixVar) {
            s.NpmPrefix.clear();
            s.SeenPrefixVar.clear();
        }
        // GetNodeExe gives an empty name when the configured file has vanished, so the watch on a
        // deleted node is dropped here as well.
        if (!IsSameFileName(configured, s.MonitoredNode)) {
            dropWatch = s.MonitoredNode;
            s.MonitoredNode.clear();
        }
        // Taken after the clearing above, so a node that has just vanished counts in the same
        // tick.
        bothEmpty = configured.empty() && s.MonitoredNode.empty();
    }
    if (!dropWatch.empty() && NodeEnvironmentHooks().UnmonitorFile) NodeEnvironmentHooks().UnmonitorFile(dropWatch);
    // With no usable node the default is looked up again at each check, which picks up a node
    // installed while the program runs.
    if (bothEmpty) SetNodeExe(std::string());
}

void RegisterNodeEnvironment() {
    NodeToolHooks().GetNodeExe = [](std::string& exe, bool ask) { return GetNodeExe(exe, ask); };
    // An empty name selects the default node, whose folder goes to the end of PATH if it is not
    // there yet.
    SetNodeExe(std::string());
    // Tools installed for the user run from every command script, run and tool process.
    const std::string bin = UserNpmPrefix() + "bin";
    // Put in front, unlike node's folder, so the user's tools win over others of the same name. It
    // is recorded only when added here, so that the reset does not remove an entry that was there
    // before.
    if (!PathHasFolder(bin)) {
        const std::string path = PathVar();
        SetEnvVar("PATH", path.empty() ? bin : bin + ":" + path);
        std::lock_guard lock(State().Lock);
        State().PrependedPathFolder = bin;
    }
}

// Both recorded folders are copied and cleared under the lock, and PATH is changed after it is
// released. With every field back at its start value, a new RegisterNodeEnvironment begins afresh.
void ResetNodeEnvironment() {
    TNodeState& s = State();
    std::string added, prepended;
    {
        std::lock_guard lock(s.Lock);
        added = s.AddedPathFolder;
        s.ConfiguredNode.clear();
        s.DefaultNode.clear();
        s.DefaultSearched = false;
        ClearVersionCaches(s);
        s.SeenPrefixVar.clear();
        s.MonitoredNode.clear();
        s.AddedPathFolder.clear();
        s.Countdown = 0;
        prepended = s.PrependedPathFolder;
        s.PrependedPathFolder.clear();
    }
    if (!added.empty()) RemoveFromPath(added);
    if (!prepended.empty()) RemoveFromPath(prepended);
}

}  // namespace orvik
