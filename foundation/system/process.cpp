/*
 * Starts programs, follows them until they end and kills them singly or as process groups.
 * SpawnProcess enters each child in a table by process id, where OpenProcessById finds it again. A
 * TProcess collects the exit status under its lock when it is polled, and keeps the result. A
 * handle dropped while its child runs leaves the id in a second list, which the next SpawnProcess
 * works through. TJob signals a whole group and tells its leader which exit code to report.
 * RunProgramCaptureOutput and ShellOpenEx are built on these parts.
 */
#include "foundation/system/process.h"
#include "foundation/system/system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <thread>

#include "foundation/system/system_helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/waits.h"
#include "foundation/system/process_testing.h"

extern char** environ;

namespace orvik {

namespace {

bool IsProgramTerminating() { return (AppState.load() & asTerminating) != 0; }

// On failure errno matters: OpenProcessById takes ENOSYS to mean that pid descriptors are not
// available and falls back to checking the id.
int PidFdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

int PidFdSendSignal(int pidFd, int sig) {
#ifdef SYS_pidfd_send_signal
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidFd, sig, nullptr, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Our children by process id (not owning), and children whose handles went while they ran.
// Never freed: a handle kept in another unit's static object may go at the program's exit after
// this unit's objects would have.
std::mutex& gTableLock = *new std::mutex;
// The entries are plain pointers. The destructor removes its own under gTableLock, so a pointer
// read under that lock still leads to an object, though perhaps to one with no references left;
// TProcessFactory::TryRef sorts that out.
std::map<pid_t, TProcess*>& gChildren = *new std::map<pid_t, TProcess*>;
std::vector<pid_t>& gAbandoned = *new std::vector<pid_t>;

// A program that exits with 3 gives 3; one ended by SIGTERM (15) gives 143. SIGKILL counts as ours
// only when a kill was requested, and then the requested code is reported in place of 137.
int StatusToExitCode(int status, bool killRequested, int requestedCode) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        if (killRequested && WTERMSIG(status) == SIGKILL) return requestedCode;
        return 128 + WTERMSIG(status);
    }
    return -1;
}

bool ReadProcStat(pid_t pid, TProcessEntry& e) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return false;
    buf[n] = 0;
    // "pid (comm) S ppid pgrp ..." where comm may hold blanks and parentheses
    char* close = std::strrchr(buf, ')');
    if (!close) return false;
    char state = 0;
    int ppid = 0, pgrp = 0;
    // Parsing starts after the last ")": "42 (a) b) S 1 42" gives state S, parent 1 and group 42,
    // which a scan from the start of the line would misread.
    if (std::sscanf(close + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) return false;
    e.Pid = pid;
    e.State = state;
    e.ParentPid = ppid;
    e.Group = pgrp;
    return true;
}

bool GroupHasLiveMember(pid_t pgid) {
    // Zombies (Z) and dead entries (X) keep their group id until they are collected, so counting
    // them would keep a finished job active.
    for (const TProcessEntry& e : ListProcesses())
        if (e.Group == pgid && e.State != 'Z' && e.State != 'X') return true;
    return false;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string CurrentDir() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string FolderOf(const std::string& fileName) {
    size_t slash = fileName.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0) return "/";
    return fileName.substr(0, slash);
}

// A descriptor the child can take as 0, 1 or 2 without clashing with the others.
int HighFd(int fd, std::vector<int>& temps) {
    // Were StdOut given as 0, the child's copy of its input onto 0 would overwrite it before it is
    // copied to 1; a duplicate at 3 or above stays out of the way. Negative values pass through
    // and mean that no descriptor was given.
    if (fd < 0 || fd > 2) return fd;
    int d = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (d >= 0) temps.push_back(d);
    return d;
}

// Lines as a string list reads them from text: CR LF, LF and CR end a line; no empty last line.
std::vector<std::string> TextToLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t i = 0, start = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

bool LooksLikeUrl(const std::string& s) {
    // scheme ":" with a scheme of two or more letters (so that "c:" style names do not count)
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    if (!std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = s[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

// ---- TProcess -----------------------------------------------------------------------------------

struct TProcessFactory {
    static TProcessHandle Make(pid_t pid, bool ownChild, int pidFd) { return TProcessHandle(new TProcess(pid, ownChild, pidFd)); }
    // A reference to a live object of the table, or null when it is being destroyed.
    static TProcessHandle TryRef(TProcess* p) {
        // The count is raised only while it is above zero, since at zero the destructor is already
        // due. From 1, the exchange makes 2, the new handle 3, and Release brings it back to 2, so
        // exactly the caller's reference has been added.
        int n = p->FRefCount.load();
        while (n > 0)
            if (p->FRefCount.compare_exchange_weak(n, n + 1)) {
                TProcessHandle h(p);
                p->Release();
                return h;
            }
        return nullptr;
    }
    static void NoteKill(TProcess* p, int code) {
        std::lock_guard lock(p->FLock);
        if (!p->FEnded) {
            p->FKillRequested = true;
            p->FRequestedCode = code;
        }
    }
};

TProcess::TProcess(pid_t pid, bool ownChild, int pidFd) : FPid(pid), FOwnChild(ownChild), FPidFd(pidFd) {}

TProcess::~TProcess() {
    bool ended;
    {
        std::lock_guard lock(FLock);
        ended = PollLocked();
    }
    {
        std::lock_guard lock(gTableLock);
        if (FOwnChild) {
            auto it = gChildren.find(FPid);
            // Once this child was collected, the system may have given its id to a newer one; the
            // entry of that child must stay.
            if (it != gChildren.end() && it->second == this) gChildren.erase(it);
            // Its status is still to be collected, or it would stay a zombie after its end. The
            // process itself is not stopped by the loss of its handle.
            if (!ended) gAbandoned.push_back(FPid);
        }
    }
    if (FPidFd >= 0) ::close(FPidFd);
}

// Caller holds FLock. True when the process has ended.
bool TProcess::PollLocked() {
    // After waitpid has collected a child its id is free for reuse, so the end is recorded once
    // and the id is not asked about again.
    if (FEnded) return true;
    if (FOwnChild) {
        int status = 0;
        pid_t r;
        do r = ::waitpid(FPid, &status, WNOHANG);
        while (r < 0 && errno == EINTR);
        if (r == 0) return false;
        FEnded = true;
        FExitCode = r == FPid ? StatusToExitCode(status, FKillRequested, FRequestedCode) : -1;
        return true;
    }
    bool ended;
    if (FPidFd >= 0) {
        pollfd pf{FPidFd, POLLIN, 0};
        // A pid descriptor becomes readable when its process ends.
        ended = ::poll(&pf, 1, 0) > 0;
    } else {
        TProcessEntry e;
        ended = (::kill(FPid, 0) != 0 && errno == ESRCH) || (ReadProcStat(FPid, e) && e.State == 'Z');
    }
    if (ended) {
        FEnded = true;
        // The status of a process that is not our child cannot be collected, so 0 stands for an
        // end that was not requested through this object.
        FExitCode = FKillRequested ? FRequestedCode : 0;
    }
    return ended;
}

bool TProcess::IsRunning() {
    std::lock_guard lock(FLock);
    return !PollLocked();
}

bool TProcess::Wait(int timeoutMs) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        {
            // The lock covers the check alone and not the sleep, so another thread can call
            // Terminate meanwhile. Checking before looking at the clock makes a timeout of 0 a
            // plain query.
            std::lock_guard lock(FLock);
            if (PollLocked()) return true;
        }
        int left = -1;
        // A negative timeout waits without limit. Otherwise each sleep is cut to the time left:
        // with a pid descriptor, 2500 ms become waits of about 1000, 1000 and 500.
        if (timeoutMs >= 0) {
            auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (spent >= timeoutMs) return false;
            left = static_cast<int>(timeoutMs - spent);
        }
        if (FPidFd >= 0) {
            pollfd pf{FPidFd, POLLIN, 0};
            ::poll(&pf, 1, left < 0 ? 1000 : std::min(left, 1000));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(left < 0 ? 10 : std::min(left, 10)));
        }
    }
}

int TProcess::ExitCode() {
    std::lock_guard lock(FLock);
    return PollLocked() ? FExitCode : ProcessStillRunning;
}

bool TProcess::Terminate(int exitCode) {
    std::lock_guard lock(FLock);
    // A true result means that the signal was sent, not that the process is gone; Wait tells that.
    // The check and the kill share the lock, so this object cannot collect its child, and free the
    // id for reuse, between the two.
    if (PollLocked()) return false;
    int r;
    if (FPidFd >= 0) r = PidFdSendSignal(FPidFd, SIGKILL);
    else r = FOwnChild ? ::kill(FPid, SIGKILL) : -1;  // without a pid descriptor a foreign id may be reused
    if (r != 0 && FPidFd < 0 && !FOwnChild) {
        // no pid descriptors on this system: signal by id, checked just before
        TProcessEntry e;
        if (ReadProcStat(FPid, e) && e.State != 'Z') r = ::kill(FPid, SIGKILL);
    }
    if (r != 0) return false;
    // Still under the lock, so the poll that collects the status already sees the requested code.
    FKillRequested = true;
    FRequestedCode = exitCode;
    return true;
}

// ---- TJob ---------------------------------------------------------------------------------------

// kill(-1) reaches every process and kill(-0) our own group: such ids never make a job.
static bool IsValidJobGroup(pid_t pgid) { return pgid > 1 && pgid != ::getpgrp(); }

bool TJob::IsActive() {
    std::lock_guard lock(FLock);
    if (FEnded || !IsValidJobGroup(FPgid)) return false;
    // The cheapest test comes first: a running leader settles the question without a scan of
    // /proc. After the leader's end the job can still be active through other members of the
    // group. The job's lock is taken before the leader's, here and in Terminate; keep that order.
    if (FLeader && FLeader->IsRunning()) return true;
    if (::kill(-FPgid, 0) != 0 && errno == ESRCH) {
        FEnded = true;
        return false;
    }
    // kill() succeeds on zombies too: look at the members' states
    if (GroupHasLiveMember(FPgid)) return true;
    FEnded = true;  // once empty, the id may go to an unrelated group later
    return false;
}

bool TJob::Terminate(int exitCode) {
    std::lock_guard lock(FLock);
    if (!IsValidJobGroup(FPgid)) return false;
    // A job already found empty counts as success, unlike in TProcess::Terminate, which returns
    // false for an ended process.
    if (FEnded) return true;
    auto& hooks = GetProcessHooks();
    bool ok;
    if (hooks.KillGroup) {
        ok = hooks.KillGroup(FPgid, SIGKILL);
    } else {
        ok = ::kill(-FPgid, SIGKILL) == 0;
        if (!ok && errno == ESRCH) {
            FEnded = true;
            return true;
        }
    }
    // The leader dies by the signal sent to the group, not through its own Terminate; without this
    // note its exit code would read 137.
    if (ok && FLeader) TProcessFactory::NoteKill(FLeader.get(), exitCode);
    return ok;
}

// ---- starting -----------------------------------------------------------------------------------

std::string ResolveProgramPath(const std::string& program) {
    if (program.empty()) return std::string();
    // A name with a slash is taken relative to the current folder and not looked up in PATH. The
    // result is absolute, which matters to SpawnProcess: the child changes to its working folder
    // before the program file is opened.
    if (program.find('/') != std::string::npos) {
        std::string path = program[0] == '/' ? program : CurrentDir() + "/" + program;
        return IsExecutableFile(path) ? path : std::string();
    }
    const char* env = std::getenv("PATH");
    std::string list = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t i = 0;
    while (i <= list.size()) {
        size_t j = list.find(':', i);
        if (j == std::string::npos) j = list.size();
        std::string dir = list.substr(i, j - i);
        i = j + 1;
        if (dir.empty() || dir[0] != '/') continue;  // never the current folder
        std::string path = dir + "/" + program;
        if (IsExecutableFile(path)) return path;
    }
    return std::string();
}

TProcessHandle SpawnProcess(const TSpawnOptions& options, std::string* error) {
    ReapAbandonedChildren();
    std::string path = ResolveProgramPath(options.Program);
    if (path.empty()) {
        if (error) *error = "program not found: " + options.Program;
        errno = ENOENT;
        return nullptr;
    }
    std::vector<int> temps;
    int in = HighFd(options.StdIn, temps), out = HighFd(options.StdOut, temps), err = HighFd(options.StdErr, temps);
    if (options.StdErr == options.StdOut) err = out;

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child runs these actions in the order added: the copies to 0, 1 and 2 come first, then
    // the closing from 3 up, which would otherwise close their sources. Without an input the child
    // reads /dev/null; without an output it keeps ours.
    if (in >= 0) posix_spawn_file_actions_adddup2(&fa, in, 0);
    else posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&fa, out, 1);
    if (err >= 0) posix_spawn_file_actions_adddup2(&fa, err, 2);
    // Only the three standard descriptors reach the child, whatever else is open here.
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    if (!options.WorkDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, options.WorkDir.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.NewGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 stands for the child's own id, so the new group has the same number as the
        // process; RunProgramCaptureOutput builds its TJob on that.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
    // Blocked and ignored signals are inherited by a started program; here the child begins with
    // none blocked and with default handling.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.Program.c_str()));
    for (const std::string& a : options.Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<char*> envp;
    // The environment is read (and copied) while no other thread of the program changes it.
    std::unique_lock<std::mutex> envCopyLock(EnvironmentLock());
    // An entry of Env replaces the inherited one of that name: with "LANG=C" given, an inherited
    // "LANG=de_DE" is left out and "LANG=C" appended. The other pointers lead into the strings of
    // environ itself, so the lock stays held until posix_spawn has returned.
    if (!options.Env.empty()) {
        auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
        for (char** e = environ; e && *e; ++e) {
            std::string_view name = nameOf(*e);
            bool replaced = false;
            for (const std::string& x : options.Env) replaced = replaced || nameOf(x) == name;
            if (!replaced) envp.push_back(*e);
        }
        for (const std::string& x : options.Env) envp.push_back(const_cast<char*>(x.c_str()));
        envp.push_back(nullptr);
    }

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, path.c_str(), &fa, &attr, argv.data(), envp.empty() ? environ : envp.data());
    envCopyLock.unlock();
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    for (int fd : temps) ::close(fd);
    if (rc != 0) {
        if (error) *error = "cannot start " + options.Program + ": " + std::strerror(rc);
        // posix_spawn returns its error instead of setting errno. Stored this late, the value is
        // not overwritten by the closes above.
        errno = rc;
        return nullptr;
    }
    TProcessHandle h = TProcessFactory::Make(pid, true, PidFdOpen(pid));
    std::lock_guard lock(gTableLock);
    gChildren[pid] = h.get();
    return h;
}

void ReapAbandonedChildren() {
    std::lock_guard lock(gTableLock);
    for (size_t i = gAbandoned.size(); i-- > 0;) {
        int status;
        pid_t r = ::waitpid(gAbandoned[i], &status, WNOHANG);
        // A result of 0 means still running, and the id stays. A collected child goes, as does one
        // that waitpid does not know. Walking backwards keeps the lower indexes valid during the
        // erase.
        if (r != 0 && !(r < 0 && errno == EINTR)) gAbandoned.erase(gAbandoned.begin() + static_cast<long>(i));
    }
}

std::vector<TProcessEntry> ListProcesses() {
    std::vector<TProcessEntry> list;
    DIR* d = ::opendir("/proc");
    if (!d) return list;
    while (dirent* e = ::readdir(d)) {
        char* end;
        long pid = std::strtol(e->d_name, &end, 10);
        if (*end || pid <= 0) continue;
        TProcessEntry p;
        if (ReadProcStat(static_cast<pid_t>(pid), p)) list.push_back(p);
    }
    ::closedir(d);
    return list;
}

ProcessHooks& GetProcessHooks() {
    static ProcessHooks hooks;
    return hooks;
}

// ---- text splitting -----------------------------------------------------------------------------

std::vector<std::string> SplitCommaText(const std::string& text, bool strict) {
    // Example without strict: a, "b ""c""", gives three items: a, then b "c", then an empty one
    // for the comma at the very end. Blanks outside quotes also separate items there, so a b is
    // two; with strict it is one.
    std::vector<std::string> items;
    const size_t n = text.size();
    auto blank = [&](size_t i) { return i < n && static_cast<unsigned char>(text[i]) <= ' '; };
    size_t p = 0;
    if (!strict)
        while (blank(p)) ++p;
    while (p < n) {
        std::string s;
        if (text[p] == '"') {
            // quoted: up to the closing quote, a doubled quote gives one
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        s += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += text[p++];
            }
        } else {
            size_t start = p;
            while (p < n && text[p] != ',' && (strict || !blank(p))) ++p;
            s = text.substr(start, p - start);
        }
        items.push_back(std::move(s));
        if (!strict)
            while (blank(p)) ++p;
        if (p < n && text[p] == ',') {
            if (p + 1 == n) items.emplace_back();
            do ++p;
            while (!strict && blank(p));
        }
    }
    return items;
}

std::vector<std::string> SplitCommandLine(const std::string& text) {
    std::vector<std::string> args;
    size_t p = 0;
    const size_t n = text.size();
    while (p < n) {
        while (p < n && static_cast<unsigned char>(text[p]) <= ' ') ++p;
        if (p >= n) break;
        std::string arg;
        bool quoted = false;
        // Quotes can open and close inside an argument: -x "a b"c "" gives three arguments, -x, a
        // bc and an empty one. A quote left open runs to the end of the text.
        while (p < n && (quoted || static_cast<unsigned char>(text[p]) > ' ')) {
            if (text[p] == '"') {
                if (quoted && p + 1 < n && text[p + 1] == '"') {
                    arg += '"';
                    p += 2;
                    continue;
                }
                quoted = !quoted;
                ++p;
                continue;
            }
            arg += text[p++];
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::string QuoteCommandLineArg(const std::string& arg) {
    bool quote = arg.empty();
    for (char c : arg) quote = quote || static_cast<unsigned char>(c) <= ' ' || c == '"';
    if (!quote) return arg;
    std::string out = "\"";
    for (char c : arg) {
        // Doubled inside the quotes, as SplitCommandLine reads it: a"b becomes "a""b" and splits
        // back into a"b.
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// ---- shell open ---------------------------------------------------------------------------------

bool ShellOpenEx(const std::string& fileName, const std::string& params, const std::string& dir,
                 TProcessHandle& processHandle, bool useEx) {
    processHandle = nullptr;
    if (fileName.empty()) return false;
    std::string workDir = dir.empty() ? FolderOf(fileName) : dir;
    TSpawnOptions o;
    o.WorkDir = workDir;
    TProcessHandle p;
    if (LooksLikeUrl(fileName)) {
        o.WorkDir = dir;  // a URL has no folder of its own
        o.Program = "xdg-open";
        o.Args = {fileName};
        p = SpawnProcess(o);
    } else {
        // a relative name means the working folder, then (for a bare name) the search path
        std::string path = fileName;
        if (path[0] != '/') {
            std::string base = workDir.empty() ? CurrentDir() : (workDir[0] == '/' ? workDir : CurrentDir() + "/" + workDir);
            std::string inDir = base + "/" + fileName;
            struct stat st;
            if (::stat(inDir.c_str(), &st) == 0 || fileName.find('/') != std::string::npos) path = inDir;
            else if (std::string found = ResolveProgramPath(fileName); !found.empty()) path = found;
            else path = inDir;
        }
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return false;
        if (IsExecutableFile(path)) {
            o.Program = path;
            o.Args = SplitCommandLine(params);
            p = SpawnProcess(o);
        }
        if (!p) {  // a document, a folder, or a file marked executable that is not a program
            o.Program = "xdg-open";
            o.Args = {path};
            p = SpawnProcess(o);
        }
    }
    if (!p) return false;
    // Without useEx the handle is dropped on return; a program still running then goes on, its id
    // kept in gAbandoned. A true result says that the program or xdg-open was started, not that
    // the document opened.
    if (useEx) processHandle = p;
    return true;
}

bool ShellOpen(const std::string& fileName, const std::string& params, const std::string& dir, bool useEx) {
    TProcessHandle h;
    return ShellOpenEx(fileName, params, dir, h, useEx);
}

// ---- running with captured output ---------------------------------------------------------------

int RunProgramCaptureOutput(const std::string& fileName, const std::string& params,
                            std::vector<std::string>* output, int timeoutSec, const std::string& dir,
                            bool killOnTimeout) {
    if (output) output->clear();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);

    TSpawnOptions o;
    o.Program = fileName;
    o.Args = SplitCommaText(params);
    o.WorkDir = dir.empty() ? FolderOf(fileName) : dir;
    o.StdOut = o.StdErr = fds[1];
    o.NewGroup = true;
    // Our copy of the write end has to be closed right after the start; while it is open, reading
    // can never report the end of the output.
    TProcessHandle p = SpawnProcess(o);
    ::close(fds[1]);
    if (!p) {
        ::close(fds[0]);
        return -1;
    }
    TJobHandle job = MakeIntf<TJob>(p->Pid(), p);

    using Clock = std::chrono::steady_clock;
    const auto silence = std::chrono::milliseconds(static_cast<long long>(timeoutSec) * 1000);
    // The timeout measures silence, not run time, since each chunk read moves the deadline. With 5
    // seconds, a tool that prints every 3 seconds runs on undisturbed. With 0 the deadline is not
    // consulted.
    auto deadline = Clock::now() + silence;
    std::string buffer;
    char chunk[2048];
    bool timedOut = false, eof = false;
    while (p->IsRunning()) {
        // The program ending, or the worker that runs this asked to stop: the program's whole
        // group ends, so a tool that never answers holds up neither.
        if ((IsProgramTerminating() && (timeoutSec == 0 || !IsMainThread())) ||
            (!IsMainThread() && GetCurrentThreadObject()->Terminated())) {
            job->Terminate(-1);
            p->Wait(5000);
            ::close(fds[0]);
            // The text read so far is discarded and output stays empty, the same picture as when
            // the program could not be started.
            return -1;
        }
        if (!eof) {
            ssize_t n = ::read(fds[0], chunk, sizeof chunk);
            if (n > 0) {
                buffer.append(chunk, static_cast<size_t>(n));
                deadline = Clock::now() + silence;
                continue;
            }
            if (n == 0) eof = true;  // the child closed its output; its end comes through the process
        }
        pollfd pf[2];
        int count = 0;
        if (!eof) pf[count++] = {fds[0], POLLIN, 0};
        if (p->WaitFd() >= 0) pf[count++] = {p->WaitFd(), POLLIN, 0};
        // The wait is limited to 100 ms so that stop requests and the deadline are looked at even
        // when nothing arrives.
        if (count) ::poll(pf, static_cast<nfds_t>(count), 100);
        else std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (timeoutSec > 0 && Clock::now() > deadline) {
            timedOut = true;
            break;
        }
    }
    // Takes what is left in the pipe, after a timeout too. The read end is non-blocking, so a
    // silent grandchild that still holds the write end cannot stall this loop.
    for (;;) {
        ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<size_t>(n));
    }
    ::close(fds[0]);

    if (output)
        for (std::string& line : TextToLines(buffer)) output->push_back(IsUTF8Text(line) ? line : OemToUTF8(line));

    if (killOnTimeout && timedOut) {
        job->Terminate(-2);
        p->Wait(5000);
        return -2;
    }
    // A timed-out program that is not to be killed runs on and gives ProcessStillRunning; the
    // destructor of p then leaves its id in gAbandoned.
    return p->IsRunning() ? ProcessStillRunning : p->ExitCode();
}

int RunProgramGetOutput(const std::string& fileName, const std::string& params, std::string& output,
                        int timeoutSec, const std::string& dir, bool killOnTimeout) {
    std::vector<std::string> lines;
    int code = RunProgramCaptureOutput(fileName, params, &lines, timeoutSec, dir, killOnTimeout);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) joined += "\r\n";
        joined += lines[i];
    }
    output = TrimBlanks(joined);
    return code;
}

// ---- handles ------------------------------------------------------------------------------------

TProcessHandle OpenProcessById(pid_t processId) {
    if (processId <= 0) return nullptr;
    {
        // Our own children are looked up first, because a handle made from the bare id is marked
        // as foreign and could not collect the exit status.
        std::lock_guard lock(gTableLock);
        auto it = gChildren.find(processId);
        if (it != gChildren.end())
            if (TProcessHandle h = TProcessFactory::TryRef(it->second)) return h;
    }
    int fd = PidFdOpen(processId);
    if (fd < 0) {
        if (errno != ENOSYS) return nullptr;
        // Signal 0 only tests for the process; a refusal for lack of rights still means that it
        // exists.
        if (::kill(processId, 0) != 0 && errno == ESRCH) return nullptr;
    }
    return TProcessFactory::Make(processId, false, fd);
}

bool CloseHandleSafe(TProcessHandle& handle) {
    if (!handle) return false;
    handle = nullptr;
    return true;
}

bool CloseJob(TJobHandle& job) {
    if (!job) return false;
    job = nullptr;
    return true;
}

bool TerminateProcessHandle(const TProcessHandle& handle, int exitCode) {
    return handle && handle->Terminate(exitCode);
}

bool TerminateProcessById(pid_t processId, int exitCode) {
    TProcessHandle h = OpenProcessById(processId);
    return h && h->Terminate(exitCode);
}

bool TerminateProcessTree(pid_t processId, int exitCode) {
    if (processId < 1) return false;
    // Goes by one snapshot of the process list and takes in the direct children, found by parent
    // id. Their results are ignored; the return value is that of the process itself.
    for (const TProcessEntry& e : ListProcesses())
        if (e.ParentPid == processId) TerminateProcessById(e.Pid, exitCode);
    return TerminateProcessById(processId, exitCode);
}

bool IsProcessRunning(const TProcessHandle& handle) { return handle && handle->IsRunning(); }

bool GetProcessExitCode(const TProcessHandle& handle, int& exitCode) {
    // Set in advance, so a null handle and a running process leave the same value behind, both
    // with false as the result.
    exitCode = ProcessStillRunning;
    if (!handle) return false;
    exitCode = handle->ExitCode();
    return exitCode != ProcessStillRunning;
}

bool IsJobActive(const TJobHandle& job) { return job && job->IsActive(); }

bool TerminateJob(const TJobHandle& job, int exitCode) { return job && job->Terminate(exitCode); }

bool IsProcessInForeground(pid_t) { return false; }

}  // namespace orvik
