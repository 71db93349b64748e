/*
 * Starts a background run of a program that collects node's module sources, and decides when such
 * a run is due and whether it succeeded. NeedNodeSourceExtraction is the gate before
 * StartNodeSourceExtraction, whose completion is queued to OnNodeSourcesExtracted. The running
 * flag, the set of started folders and the stored "Error" count tie these steps together: the
 * first prevents overlap, the second prevents repeats within one program run, and the third
 * carries over between runs.
 */
#include "debug/nodejs/node_source_extraction.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>

#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "debug/nodejs/node_paths_manager.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "foundation/system/runner.h"
#include "foundation/threads/thread.h"
#include "libmodels/nodejs/node_environment.h"
#include "libmodels/nodejs/nodejs_host_models.h"

namespace orvik {

namespace {

const char* const kSection = "NodeJsSrc";

std::mutex gLock;
// Guarded by gLock. A folder stays here after its extraction fails, so it is not tried again until
// the program restarts or the set is reset.
std::set<std::string> gStartedFolders;  // version folders whose extraction this run started

std::string OwnProgram() {
    std::vector<char> buf(4096);
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), size_t(n)) : std::string();
}

IPtr<IFPThreadIniFileUTF8> UserIni() {
    const std::string name = GetUserIniFileName();
    return name.empty() ? nullptr : GetCachedIniFile(name);
}

}  // namespace

std::string NodeSourcesVersionFolder() {
    std::string folder;
    GetNodeVersionDataFolder(folder);
    return folder.empty() ? folder : IncludeTrailingPathDelimiter(folder);
}

// "exe.txt" names the node a version folder belongs to; a synced write only when it names another.
void NameNodeSourcesFolder(const std::string& folder, const std::string& node) {
    std::string had;
    if (ReadFileToString(folder + "exe.txt", had) && had == node) return;
    ForceDirs(folder);
    SaveTextFile(folder + "exe.txt", node);
}

TNodeExtractionHooks& NodeExtractionHooks() {
    static TNodeExtractionHooks hooks;
    return hooks;
}

std::atomic<int32_t>& NodeExtractionExitCode() {
    static std::atomic<int32_t> code{0};
    return code;
}

// The helper function, 33 module calls and the closing statement make 35 lines, which
// NodeExtractionLastLine must match; adding or removing a module means changing that constant too.
// The try block lets the script go on past modules that a given node version lacks.
std::vector<std::string> NodeExtractionScript() {
    std::vector<std::string> lines = {
        "function get(file){try{var v=require(file);}catch(e){/* a module this node does not have */}}"};
    for (const char* m : {"assert", "buffer", "child_process", "cluster", "console", "constants", "crypto", "dgram",
                          "dns", "domain", "events", "freelist", "fs", "http", "https", "module", "net", "os", "path",
                          "punycode", "querystring", "readline", "repl", "stream", "string_decoder", "sys", "timers",
                          "tls", "tty", "url", "util", "vm", "zlib"})
        lines.push_back(std::string("get(\"") + m + "\");");
    lines.push_back("var _abc=1;");
    return lines;
}

// An unreadable or missing folder ends the loop through ec instead of throwing, and the files
// counted so far are returned.
int CountNodeSourceFiles(const std::string& folder, int upTo) {
    if (folder.empty()) return 0;
    std::error_code ec;
    int count = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         count < upTo && !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && it->path().filename() != "exe.txt") ++count;
    return count;
}

// Stops at the first file: the timer asks this every tick, and a filled folder holds hundreds.
bool HasNodeSourceFiles(const std::string& folder) { return CountNodeSourceFiles(folder, 1) > 0; }

// ---- the background start -----------------------------------------------------------------------------

void StartNodeSourceExtraction() {
    NodeSourceExtractionRunning().store(1);
    if (IPtr<IFPThreadIniFileUTF8> ini = UserIni()) {
        // Counted before the run begins, so an extraction that never reports back still counts as
        // a failure; NodeSourcesDone removes the key on success.
        ini->WriteInteger(kSection, "Error", ini->ReadInteger(kSection, "Error", 0) + 1);
        ini->UpdateFile();
    }
    std::string node;
    const std::string folder = NodeSourcesVersionFolder();
    if (!GetNodeExe(node, false) || folder.empty()) {
        NodeSourceExtractionRunning().store(0);  // nothing runs: a later tick may try again
        return;
    }
    {
        std::lock_guard lock(gLock);
        // Recorded only after the node and folder checks pass, so the early return above does not
        // block a later attempt.
        gStartedFolders.insert(folder);
    }
    NameNodeSourcesFolder(folder, node);
    const std::string program = NodeExtractionHooks().Program.empty() ? OwnProgram() : NodeExtractionHooks().Program;
    CreateGetProgramOutputAsync(
        program, "-ns " + QuoteCommandLineArg(node),
        [](const std::string&, int32_t exitCode, void*) {
            // The completion is passed on through the thread queue, so that the file cache is
            // touched on the main thread and not in the output callback.
            TThread::Queue(nullptr, [exitCode] { OnNodeSourcesExtracted(exitCode); });
        },
        nullptr, 60, std::string(), true);
}

void OnNodeSourcesExtracted(int exitCode) {
    // NodeSourcesDone comes first in the condition because it also updates the stored failure
    // count, which must happen even while the program is terminating.
    if ((NodeSourcesDone(exitCode) || exitCode == 1) && !(AppState.load() & asTerminating)) {
        if (ILangsFilesList* cache = GetLangsFilesIntf()) {
            cache->InvalidateFilesOfType(11, 4, true, false);
            IPtr<ILangsFile> host;
            if (cache->TryFindFile(NodeJsHostTypingsFile(), host) && host) host->SetModified(true);
        }
        if (NodeExtractionHooks().Invalidated) NodeExtractionHooks().Invalidated();
    }
    // Cleared last, so no new extraction can be judged due while the cache is still being
    // invalidated.
    NodeSourceExtractionRunning().store(0);
}

// Exit code 1 or more than 30 files counts as complete. Otherwise the stored count decides: at 1
// or 2 the result is false and the count stays; at 3 it is deleted and whatever was found is
// accepted, so 12 files give true and none gives false.
bool NodeSourcesDone(int exitCode) {
    IPtr<IFPThreadIniFileUTF8> ini = UserIni();
    const int files = CountNodeSourceFiles(NodeSourcesVersionFolder());
    bool done = false;
    if (exitCode == 1 || files > 30) {
        if (ini) ini->DeleteKey(kSection, "Error");
        done = true;
    } else if (ini && ini->ReadInteger(kSection, "Error", 0) > 2) {
        ini->DeleteKey(kSection, "Error");
        done = files > 0;
    }
    if (ini) ini->UpdateFile();
    return done;
}

bool NeedNodeSourceExtraction() {
    std::string node;
    if (!GetNodeExe(node, false)) return false;
    const std::string folder = NodeSourcesVersionFolder();
    if (folder.empty()) return false;
    // Done ahead of the running and started checks, so the folder is named even when no extraction
    // follows.
    if (!CheckFileExists(folder + "exe.txt")) NameNodeSourcesFolder(folder, node);
    if (NodeSourceExtractionRunning().load() != 0) return false;
    {
        std::lock_guard lock(gLock);
        if (gStartedFolders.count(folder)) return false;
    }
    return !HasNodeSourceFiles(folder);
}

void ResetNodeSourceExtraction() {
    std::lock_guard lock(gLock);
    gStartedFolders.clear();
    ++NodeExtractionRun();
}

std::atomic<uint64_t>& NodeExtractionRun() {
    static std::atomic<uint64_t> run{0};
    return run;
}

}  // namespace orvik
