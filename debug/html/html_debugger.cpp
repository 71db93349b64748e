#include "debug/html/html_debugger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "debug/breakpoints/breakpoint_store.h"
#include "debug/files/debug_files.h"
#include "debug/model/html_pages.h"
#include "debug/paths/paths_manager.h"
#include "foundation/core/identity.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/system_helpers.h"

namespace orvik {

bool THtmlDebugger::CheckPrerequisites() {
    if (!TCustomDebugger::CheckPrerequisites()) return false;
    // UnloadSeen still set here means that no shown stop followed the last hit of the unload
    // breakpoint, since MapLocation clears it when it injects again.
    if (UnloadSeen) {
        UnloadSeen = false;
        InjectionOff = true;
    }
    // A state already at isInjectionOff stays there even when InjectionOff is false; other states
    // start the run over at isNotInjected.
    if (InjectionOff) InjectState = isInjectionOff;
    else if (InjectState != isInjectionOff) InjectState = isNotInjected;
    return true;
}

void THtmlDebugger::Reload() {
    if (InjectState != isInjectionOff) InjectState = isNotInjected;
}

void THtmlDebugger::PrepareFileBreakpoints(int fileIndex, TDebugFileRec& rec) {
    if (InjectState == isInjectionOff || rec.FileName.empty()) return;
    const std::string inject = GetInjectScriptFile();
    if (inject.empty() || !IsSameFileName(rec.FileName, inject)) return;
    // Prepared is the mark by which MapLocation recognizes the script's record at a stop.
    rec.Prepared = true;
    TDebugDocLineInfoRec entry;
    entry.FileIndex = fileIndex;
    entry.Line = 3;
    entry.Column = 0;
    entry.Active = true;
    rec.Lines.push_back(entry);
    SaveBreakpointsToStore(rec.FileName, rec.Lines);
}

bool THtmlDebugger::MapLocation(std::string& fileName, int& line, int column) {
    const bool shown = TCustomDebugger::MapLocation(fileName, line, column);
    if (shown && InjectState != isInjectionOff) {
        TDebugFileRec rec;
        // Looked up after the base call, which gets fileName by reference and may have changed it.
        if (GetDebugFileRecByName(fileName, rec, false) && rec.Prepared) {
            if (line == 3) {
                UnloadSeen = true;
                // When a reload is already pending the stop is not marked here, so this path adds
                // no Refresh at the next shown stop.
                if (!Status.Has(TDebuggerStatus::ReloadPending)) Status.Include(TDebuggerStatus::PausedAfterReload);
                InjectState = isNotInjected;
                DoResume(false);
                // The pause is requested after resuming, so that execution stops again once the
                // unload handler has been let go.
                DoPause();
            } else {
                DoResume(false);
            }
            return false;
        }
        // Only this state injects: later stops in the same page find isInjected or isInjecting and
        // are simply shown.
        if (InjectState == isNotInjected) {
            if (Status.Has(TDebuggerStatus::PausedAfterReload)) {
                Status.Exclude(TDebuggerStatus::PausedAfterReload);
                Refresh(true);
            }
            Status.Exclude(TDebuggerStatus::ReloadPending);
            // evaluation works only while paused
            const bool wasPaused = Paused.exchange(true);
            UnloadSeen = false;
            Inject();
            // ExecuteScript refuses to run while Paused is false, so the flag is forced on around
            // Inject and then gets its earlier value back.
            Paused.store(wasPaused);
        }
        return true;
    }
    // While PausedAfterReload is set, a stop that is not shown asks for another pause, so the
    // search for a showable one goes on.
    if (Status.Has(TDebuggerStatus::PausedAfterReload)) DoPause();
    return shown;
}

void THtmlDebugger::Inject() {
    // Stays at isInjecting when there is no script file or ExecuteScript returns false.
    // MapLocation then makes no second attempt until a reload, an unload stop or a new run resets
    // the state.
    InjectState = isInjecting;
    const std::string file = GetInjectScriptFile();
    if (file.empty()) return;
    std::string snippet = AddHtmlScriptText;
    const size_t at = snippet.find("%s");
    if (at != std::string::npos) snippet.replace(at, 2, FileNameToBrowserUrl(file));
    const size_t async = snippet.find("async=true");
    // 10 is the length of "async=true"; only the first occurrence is replaced.
    if (async != std::string::npos) snippet.replace(async, 10, "async=false");
    if (ExecuteScript(snippet)) InjectState = isInjected;
}

bool THtmlDebugger::ExecuteScript(const std::string& script) {
    if (!Paused.load()) return false;
    std::string text;
    EvaluateText(script, nullptr, text);
    // True means the script was evaluated; the resulting text is dropped.
    return true;
}

std::string GetProfilesFileName() {
    std::string docs = GetSpecialFolder(CSIDL_PERSONAL);
    if (docs.empty()) docs = GetUserAppFolder(true);
    return IncludeTrailingPathDelimiter(docs) + AppShortName + "/profiles/profiles.txt";
}

namespace {

// Every read-modify-write of the list holds this lock, so that two running instances neither lose
// each other's entries nor delete a folder the other has just named. The list file itself is
// replaced on every write, so the lock lives in a file of its own beside it.
class TProfileListLock {
public:
    explicit TProfileListLock(const std::string& listFile) {
        ForceDirs(GetFileDir(listFile));
        FFd = ::open((listFile + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Blocks until the other holder lets go; a wait interrupted by a signal is started again.
        if (FFd >= 0)
            while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~TProfileListLock() {
        // Closing the descriptor releases the lock; the lock file itself stays on disk.
        if (FFd >= 0) ::close(FFd);
    }
    TProfileListLock(const TProfileListLock&) = delete;
    TProfileListLock& operator=(const TProfileListLock&) = delete;

private:
    int FFd = -1;
};

std::vector<std::string> ReadProfileList(const std::string& listFile) {
    std::vector<std::string> lines;
    std::ifstream in(listFile);
    for (std::string line; std::getline(in, line);) {
        // Without this a list with CRLF line ends would yield folder names ending in a carriage
        // return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace

void CleanProfiles() {
    const std::string listFile = GetProfilesFileName();
    const std::string root = GetFileDir(listFile) + "/";
    // Must come before the lock, whose constructor would create the directory.
    if (!CheckDirExists(root)) return;
    TProfileListLock lock(listFile);
    std::vector<std::string> folders;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root, ec))
        if (e.is_directory(ec) && !e.is_symlink(ec)) folders.push_back(e.path().filename().string());
    std::vector<std::string> lines = ReadProfileList(listFile);
    // Runs backwards so that erasing an entry does not shift those still to be visited.
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        // The last '=' separates the parts because a program path may contain one:
        // "/opt/a=b/web=p1" gives key "/opt/a=b/web" and folder "p1".
        const size_t eq = lines[size_t(i)].rfind('=');
        if (eq == std::string::npos) {
            lines.erase(lines.begin() + i);
            continue;
        }
        const std::string key = lines[size_t(i)].substr(0, eq), name = lines[size_t(i)].substr(eq + 1);
        // Whatever remains in folders after the loop is named by no entry. With p1, p2 and p3 on
        // disk and entries for p1 and p2, p3 remains and is deleted at the end.
        std::erase(folders, name);
        const std::string folder = root + name;
        // Has to be tested before the remove_all below: an empty name or "." would mean the
        // profiles directory itself, and ".." or a name with a slash could lead outside it.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
            lines.erase(lines.begin() + i);
        } else if (!CheckDirExists(folder)) {
            lines.erase(lines.begin() + i);
        } else if (!CheckFileExists(key)) {
            std::filesystem::remove_all(folder, ec);
            lines.erase(lines.begin() + i);
        }
    }
    std::ostringstream out;
    for (const std::string& l : lines) out << l << "\n";
    WriteFileAtomic(listFile, out.str());
    for (const std::string& name : folders) std::filesystem::remove_all(root + name, ec);
}

void GetProfileFolder(const std::string& key, const std::string& prefix, std::string& folder) {
    const std::string listFile = GetProfilesFileName();
    const std::string root = GetFileDir(listFile) + "/";
    TProfileListLock lock(listFile);
    std::vector<std::string> lines = ReadProfileList(listFile);
    for (auto it = lines.begin(); it != lines.end();) {
        const size_t eq = it->rfind('=');
        if (eq != std::string::npos && IsSameFileName(it->substr(0, eq), key)) {
            const std::string found = root + it->substr(eq + 1);
            // A usable entry returns at once, leaving the list file unwritten even if stale
            // entries were erased from the copy in memory.
            if (CheckDirExists(found)) {
                folder = found;
                return;
            }
            // The key's entry is dropped when its folder does not exist, which also frees its
            // number: if the browser never created p1, the next call can hand out p1 again.
            it = lines.erase(it);
            continue;
        }
        ++it;
    }
    for (int n = 1;; ++n) {
        folder = root + prefix + std::to_string(n);
        // a name another entry holds is taken even before its browser made the folder
        const std::string name = GetFileName(folder);
        const bool listed = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            const size_t eq = l.rfind('=');
            return eq != std::string::npos && l.compare(eq + 1, std::string::npos, name) == 0;
        });
        // Both the list and the disk must be free of the name: with p1 listed and an unlisted p2
        // on disk, the result is p3.
        if (!listed && !CheckDirExists(folder) && !CheckFileExists(folder)) break;
    }
    // Recorded while the lock is still held, so another instance cannot pick the same name.
    lines.push_back(key + "=" + GetFileName(folder));
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return CompareFileNames(a, b) < 0;
    });
    ForceDirs(root);
    std::ostringstream out;
    for (const std::string& l : lines) out << l << "\n";
    WriteFileAtomic(listFile, out.str());
}

}  // namespace orvik
