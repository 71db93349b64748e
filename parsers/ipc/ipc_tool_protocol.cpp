/*
 * Composes and takes apart the requests sent to tool processes, makes the ids that servers and
 * replies are addressed by, and holds the procedures to run by kind. Server ids rest on a start
 * stamp claimed once per process through a file naming its owner, which is removed at exit.
 * Builders and splitters rely on the same separators in the same order, so they must change
 * together.
 */
#include "parsers/ipc/ipc_tool_protocol.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include "foundation/core/helpers.h"
#include "foundation/files/atomic_file.h"
#include "foundation/net/simple_ipc.h"
#include "foundation/system/process.h"
#include "parsers/ipc/engine_text.h"

namespace orvik {

namespace {

std::mutex gTableLock;
std::array<TIPCToolProc, IpcToolKindLast + 1> gTable;

// False when the file can't be read or its text yields no positive number. A process id since
// taken over by another process also counts as alive, which only costs the caller one tick.
bool ClaimOwnerAlive(const std::string& claim) {
    std::string pid;
    if (!ReadFileBytes(claim, pid)) return false;
    // A claim still being written counts as alive: its owner is on its way.
    if (pid.empty()) return true;
    const long id = std::strtol(pid.c_str(), nullptr, 10);
    return id > 0 && IsProcessRunning(OpenProcessById(pid_t(id)));
}

std::string gStampClaim;

void DropStampClaim() {
    if (!gStampClaim.empty()) ::unlink(gStampClaim.c_str());
}

// The static's initializer runs once even when several threads call, so every server id made in
// this process carries the same stamp.
uint64_t StartStamp() {
    static const uint64_t stamp = [] {
        std::string claim;
        const uint64_t t = ClaimIpcToolStartStamp(GetTickCount64Safe(), &claim);
        if (!claim.empty()) {
            gStampClaim = claim;
            std::atexit(&DropStampClaim);
        }
        return t;
    }();
    return stamp;
}

// The part of S up to the next Sep; the rest after it. Without Sep the whole S, and the rest empty.
std::string_view TakeField(std::string_view& s, char sep, bool& found) {
    size_t p = s.find(sep);
    found = p != std::string_view::npos;
    std::string_view field = found ? s.substr(0, p) : s;
    s = found ? s.substr(p + 1) : std::string_view();
    return field;
}

}  // namespace

// Creation with O_EXCL succeeds for one process only, which makes the file the claim. With tick
// 5000 held by a running process, 5001 is tried next. Without a folder, on another error or after
// 1000 held ticks, the tick comes back unclaimed.
uint64_t ClaimIpcToolStartStamp(uint64_t tick, std::string* claimFile) {
    if (claimFile) claimFile->clear();
    const std::string dir = GetIpcFolder();
    if (dir.empty()) return tick;
    for (int tries = 0; tries < 1000; ++tries, ++tick) {
        const std::string name = dir + "stamp_" + std::to_string(tick);
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST && !ClaimOwnerAlive(name)) {
            // left by a process that ended without taking it away
            ::unlink(name.c_str());
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        }
        if (fd >= 0) {
            const std::string pid = std::to_string(::getpid());
            const bool written = ::write(fd, pid.data(), pid.size()) == ssize_t(pid.size());
            ::close(fd);
            // A claim left empty would count as alive from then on and block its tick, so it is
            // removed; the tick is still used, with claimFile left empty.
            if (!written) ::unlink(name.c_str());
            else if (claimFile) *claimFile = name;
            return tick;
        }
        if (errno != EEXIST) return tick;  // nothing to claim with: the plain tick
    }
    return tick;
}

std::string IpcToolServerId(uint8_t kind) {
    // With stamp 5000, kinds 3 and 4 both give "IpcToolId_5000_3".
    uint8_t k = kind == IpcToolKindSourceMap ? IpcToolKindBeautifier : kind;
    return "IpcToolId_" + std::to_string(StartStamp()) + "_" + std::to_string(k);
}

std::string IpcToolReplyId() {
    static std::atomic<uint64_t> counter{0};
    return "IpcToolId_" + std::to_string(GetTickCount64Safe()) + "_" + std::to_string(::getpid()) + "_" +
           std::to_string(++counter);
}

uint8_t IpcToolKindFromText(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "3" gives 3, while "3x" and " 3" give 0. The range is
    // checked on the int, since 257 narrowed first would pass as 1.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
    return value >= 1 && value <= IpcToolKindLast ? uint8_t(value) : 0;
}

std::string BuildIpcToolMessage(const std::string& replyId, uint8_t kind, const std::string& fileName,
                                const std::string& text, int mode, const std::string& options) {
    std::string m;
    m.reserve(replyId.size() + fileName.size() + text.size() + options.size() + 24);
    m += replyId;
    m += ',';
    m += std::to_string(kind);
    m += ',';
    m += fileName;
    m += IpcToolFieldSeparator;
    m += text;
    m += IpcToolFieldSeparator;
    m += std::to_string(mode);
    m += IpcToolFieldSeparator;
    m += options;
    return m;
}

TIpcToolRequestParts BuildIpcToolRequestParts(std::string_view replyId, uint8_t kind, std::string_view fileName,
                                              std::string_view text, int mode, std::string_view options) {
    TIpcToolRequestParts parts;
    parts.Head.reserve(replyId.size() + fileName.size() + 8);
    parts.Head += replyId;
    parts.Head += ',';
    parts.Head += std::to_string(kind);
    parts.Head += ',';
    AppendEngineValidUtf8(parts.Head, fileName);
    parts.Head += IpcToolFieldSeparator;
    // An unchanged text is only borrowed, so the caller's buffer must stay as it is until the
    // parts are sent.
    if (EngineReadsUnchanged(text)) {
        parts.Text = text;
    } else {
        parts.Checked = true;
        parts.CheckedText.reserve(text.size() + 16);
        AppendEngineValidUtf8(parts.CheckedText, text);
    }
    parts.Tail += IpcToolFieldSeparator;
    parts.Tail += std::to_string(mode);
    parts.Tail += IpcToolFieldSeparator;
    AppendEngineValidUtf8(parts.Tail, options);
    return parts;
}

TIpcToolMessageFields SplitIpcToolMessage(std::string_view message) {
    TIpcToolMessageFields f;
    std::string_view rest = message;
    bool found = true;
    f.ReplyId = TakeField(rest, ',', found);
    if (!found) return f;
    f.KindText = TakeField(rest, ',', found);
    if (!found) return f;
    // Only the first two commas split, so a file name may hold commas: "R,2,a,b.js" followed by
    // the separator gives the name "a,b.js".
    f.FileName = TakeField(rest, IpcToolFieldSeparator, found);
    if (!found) return f;
    f.Text = TakeField(rest, IpcToolFieldSeparator, found);
    if (!found) return f;
    f.ModeText = TakeField(rest, IpcToolFieldSeparator, found);
    if (!found) return f;
    f.Options = rest;
    return f;
}

TIpcToolMessageFields SplitIpcToolMessageKeepText(std::string& message) {
    TIpcToolMessageFields f;
    std::string_view rest = message;
    bool found = true;
    size_t textStart = message.size(), textLength = 0;
    f.ReplyId = TakeField(rest, ',', found);
    if (found) f.KindText = TakeField(rest, ',', found);
    if (found) f.FileName = TakeField(rest, IpcToolFieldSeparator, found);
    if (found) {
        textStart = size_t(rest.data() - message.data());
        textLength = TakeField(rest, IpcToolFieldSeparator, found).size();
    }
    if (found) f.ModeText = TakeField(rest, IpcToolFieldSeparator, found);
    if (found) f.Options = rest;
    // The tail is cut first, because cutting the front would shift textStart. For "R,1,a\1xy\1..."
    // the text starts at 6 with length 2: all from 8 on goes, then the first 6, leaving "xy". When
    // no text was found, the starting values make the two cuts empty the message. The fields are
    // copies and survive both.
    message.erase(textStart + textLength);
    message.erase(0, textStart);
    return f;
}

// Options need no check: as the last field they take all that remains, separators included.
bool IpcToolPayloadAcceptable(std::string_view fileName, std::string_view text) {
    return fileName.find(IpcToolFieldSeparator) == std::string_view::npos &&
           text.find(IpcToolFieldSeparator) == std::string_view::npos;
}

void RegisterIpcToolProc(uint8_t kind, TIPCToolProc proc) {
    if (kind < 1 || kind > IpcToolKindLast) return;
    std::lock_guard g(gTableLock);
    gTable[kind] = std::move(proc);
}

bool GetIpcToolProc(uint8_t kind, TIPCToolProc& proc) {
    if (kind < 1 || kind > IpcToolKindLast) return false;
    std::lock_guard g(gTableLock);
    // Copied under the lock, so the caller can run the procedure without holding it, and clearing
    // the table meanwhile doesn't affect that copy.
    proc = gTable[kind];
    return bool(proc);
}

void ClearIpcToolProcs() {
    std::lock_guard g(gTableLock);
    for (auto& p : gTable) p = nullptr;
}

}  // namespace orvik
