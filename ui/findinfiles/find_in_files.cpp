#include "ui/findinfiles/find_in_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <cmath>
#include <set>
#include <utility>

#include "editor/settings/word_delimiters.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/core/shared_lock.h"
#include "foundation/core/types.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/enum_files.h"
#include "foundation/files/files.h"
#include "projects/files/project_files.h"
#include "foundation/files/atomic_file_testing.h"

namespace orvik {

std::function<void(int handled)> FindInFilesTestHook;

TFindFileSources& FindFileSources() {
    static TFindFileSources sources;
    return sources;
}

namespace {

// The least time between two of a worker's calls to its page after a file (the first goes at once).
constexpr int kSendIntervalMs = 20;

// The files of a folder tree; a folder reached again through a link is walked once. Plain files
// come from the folder listing alone (no look-up each): only their names are needed here.
std::vector<std::string> WalkFolder(const std::string& dir, const std::string& mask, bool subDirs) {
    std::vector<std::string> files;
    if (!CheckDirExists(dir)) return files;
    std::set<std::pair<uint64_t, uint64_t>> seen;
    struct stat st {};
    const std::string root = IncludeTrailingPathDelimiter(dir);
    if (::stat(root.c_str(), &st) == 0) seen.emplace(uint64_t(st.st_dev), uint64_t(st.st_ino));
    TPelmoraEnumFiles walk;
    walk.AddDir(root);
    walk.IncludeMask = mask.empty() ? "*.*" : mask;
    walk.MaxDepth = subDirs ? INT32_MAX : 0;
    walk.Attr = 63;
    walk.ListingOnly = true;
    walk.EnumWithMethod([&](const TSearchRec& rec, const std::string& folder, int& stop) {
        if (rec.Attr & 16) {
            struct stat d {};
            if (::stat((folder + rec.Name).c_str(), &d) != 0 ||
                !seen.emplace(uint64_t(d.st_dev), uint64_t(d.st_ino)).second)
                stop = esSkipDir;
            return;
        }
        files.push_back(folder + rec.Name);
    });
    return files;
}

// LF for every line break, as the editor's lines count them.
std::string WithLfBreaks(std::string text) {
    if (text.find('\r') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool IsReadable(const std::string& fileName) { return ::access(fileName.c_str(), R_OK) == 0; }

enum class TPlainRead { Read, Unreadable, NotPlain, Binary };

// A plain file's bytes into Buffer with four calls to the system (open, size, read, close), where
// the general reading makes twice as many. Buffer keeps its room: only bytes beyond its old size
// are cleared. Anything but a plain file is left to the general reading. A file larger than the
// binary probe is read in two steps: when its first block looks binary, Buffer keeps that block
// only and the answer is Binary.
TPlainRead ReadPlainFile(const std::string& fileName, std::string& buffer) {
    const AtomicFileHooks& hooks = GetAtomicFileHooks();
    if (hooks.CanRead && !hooks.CanRead(fileName)) return TPlainRead::Unreadable;
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == ENXIO ? TPlainRead::NotPlain : TPlainRead::Unreadable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return TPlainRead::NotPlain;
    }
    const size_t expected = size_t(st.st_size);
    size_t length = 0;
    bool ok = true;
    // The first block alone first, when there is more: a binary file is not read further.
    bool probing = expected > FindBinaryProbeBytes;
    if (buffer.size() < (probing ? FindBinaryProbeBytes : expected + 1))
        buffer.resize(probing ? FindBinaryProbeBytes : expected + 1);
    for (;;) {
        if (probing && length >= FindBinaryProbeBytes) {
            probing = false;
            if (LooksBinary(std::string_view(buffer.data(), length))) {
                ::close(fd);
                buffer.resize(length);
                return TPlainRead::Binary;
            }
            if (buffer.size() < expected + 1) buffer.resize(expected + 1);
        }
        if (length == buffer.size()) buffer.resize(buffer.size() * 2);
        const size_t room = probing ? FindBinaryProbeBytes - length : buffer.size() - length;
        const ssize_t n = ::read(fd, buffer.data() + length, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        length += size_t(n);
        // The size the file had when opened, read short of the room: the end (no further call).
        if (!probing && length == expected && length < buffer.size()) break;
    }
    ::close(fd);
    buffer.resize(ok ? length : 0);
    return ok ? TPlainRead::Read : TPlainRead::Unreadable;
}

// Line breaks in N bytes at P. No popcount: without a CPU flag for it the compiler calls a
// library routine for each word, which cost more than the comparisons.
size_t CountLineBreaks(const char* p, size_t n) {
    size_t count = 0, i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        // Each byte lane counts its hits for up to 255 blocks of 16 bytes; then the lanes are summed.
        const size_t blocks = std::min<size_t>((n - i) / 16, 255);
        __m128i lanes = _mm_setzero_si128();
        for (size_t b = 0; b < blocks; ++b, i += 16)
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lf));
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    }
#else
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, sizeof word);
        const uint64_t x = word ^ 0x0A0A0A0A0A0A0A0Aull;  // a zero byte for each LF
        // The high bit of each byte of T is set where that byte of X is not zero.
        const uint64_t t = ((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x;
        // One bit per LF at the bottom of its byte; the multiply adds the bytes up in the top one.
        count += size_t((((~t & 0x8080808080808080ull) >> 7) * 0x0101010101010101ull) >> 56);
    }
#endif
    for (; i < n; ++i) count += p[i] == '\n';
    return count;
}

// Files loaded ahead by a few helper threads while the worker searches, handed over strictly in
// the worker's order; at most kAhead files wait loaded at a time. A loader that finds no room
// waits until half of it is free, and each side wakes the other only when it waits, so that
// hand-overs rarely cost a wake-up. The worker gives the buffers of searched files back, so that
// loading reuses memory already mapped instead of new pages.
// The loaders are plain std::threads, not TThreads of the registry: they live inside one search of
// the search worker (a TThread) and the destructor joins them before the worker's Execute goes on,
// so stopping the worker at the program's end stops them too; they touch nothing but this object.
class TReadAhead {
public:
    struct TSlot {
        bool Ready = false;
        bool Readable = true;
        bool Binary = false;
        bool Streamed = false;  // binary: only the first block was read; Text holds nothing
        std::string Text;
    };
    TReadAhead(const std::vector<std::string>& files, const std::map<std::string, std::string>& texts)
        : FFiles(files), FTexts(texts), FSlots(files.size()) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const int loaders = int(std::min<unsigned>(cores > 2 ? 3 : 1, unsigned(files.size())));
        for (int i = 0; i < loaders; ++i) FThreads.emplace_back([this] { Load(); });
    }
    ~TReadAhead() {
        {
            std::lock_guard lock(FLock);
            FStop = true;
        }
        FRoom.notify_all();
        for (std::thread& t : FThreads) t.join();
    }
    // The K-th file in search order (the last listed first); waits until it is loaded.
    TSlot Take(size_t k) {
        std::unique_lock lock(FLock);
        if (!FSlots[k].Ready) {
            FWanted = k;
            FWorkerWaiting = true;
            FReady.wait(lock, [&] { return FSlots[k].Ready; });
            FWorkerWaiting = false;
        }
        TSlot slot = std::move(FSlots[k]);
        FSlots[k] = TSlot();
        FTaken = k + 1;
        const bool wake = FLoadersWaiting > 0 && HalfFree();
        lock.unlock();
        if (wake) FRoom.notify_all();
        return slot;
    }
    // A searched file's buffer, for the next file loaded.
    void Recycle(std::string&& buffer) {
        if (buffer.capacity() < kMinBuffer || buffer.capacity() > kMaxPooled) return;
        std::lock_guard lock(FLock);
        if (FPool.size() < kAhead + FThreads.size()) FPool.push_back(std::move(buffer));
    }

private:
    bool HalfFree() const { return FNext + kAhead / 2 <= FTaken + kAhead; }

    void Load() {
        std::string raw;
        for (;;) {
            size_t k;
            {
                std::unique_lock lock(FLock);
                if (!FStop && FNext < FSlots.size() && FNext >= FTaken + kAhead) {
                    ++FLoadersWaiting;
                    FRoom.wait(lock, [&] { return FStop || FNext >= FSlots.size() || HalfFree(); });
                    --FLoadersWaiting;
                }
                if (FStop || FNext >= FSlots.size()) return;
                k = FNext++;
                if (raw.capacity() < kMinBuffer && !FPool.empty()) {
                    raw = std::move(FPool.back());
                    FPool.pop_back();
                }
            }
            // Room for most source files at once, so that a reused buffer rarely grows.
            if (raw.capacity() < kMinBuffer) raw.reserve(kMinBuffer);
            const std::string& fileName = FFiles[FFiles.size() - 1 - k];
            TSlot slot;
            if (FTexts.count(fileName)) {
                // Searched with the editor's text: nothing to load.
            } else if (const TPlainRead read = ReadPlainFile(fileName, raw); read == TPlainRead::Unreadable) {
                slot.Readable = false;
            } else if (read == TPlainRead::Binary) {
                // The search reads the rest itself, a block at a time.
                slot.Binary = true;
                slot.Streamed = true;
            } else if (read == TPlainRead::NotPlain && (!IsReadable(fileName) || !ReadFileToString(fileName, raw, false))) {
                // Asked first: the read would go on trying to open a file it may not read.
                slot.Readable = false;
            } else if (LooksBinary(raw)) {
                // Kept as its bytes: only whether it matches is asked of it.
                slot.Binary = true;
                slot.Text = std::move(raw);
                raw = std::string();
            } else if (const std::string guessed = raw.empty() ? std::string() : GuessEncoding(raw);
                       raw.empty() || guessed == "utf8") {
                // Plain UTF-8 (or ASCII) without a mark loads as its bytes.
                slot.Text = WithLfBreaks(std::move(raw));
                raw = std::string();
            } else {
                // Decoded from the bytes read: the file is read once.
                std::string encoding = NormalizeEncodingName(guessed);
                if (encoding.empty()) encoding = "utf8";
                slot.Text = WithLfBreaks(DecodeTextUTF8(encoding, std::move(raw), false));
                raw = std::string();
            }
            slot.Ready = true;
            bool wake;
            {
                std::lock_guard lock(FLock);
                FSlots[k] = std::move(slot);
                wake = FWorkerWaiting && FWanted == k;
            }
            if (wake) FReady.notify_one();
        }
    }

    static constexpr size_t kAhead = 8;
    static constexpr size_t kMinBuffer = 256 * 1024;
    static constexpr size_t kMaxPooled = 4 * 1024 * 1024;
    const std::vector<std::string>& FFiles;
    const std::map<std::string, std::string>& FTexts;
    std::vector<TSlot> FSlots;
    std::vector<std::thread> FThreads;
    std::vector<std::string> FPool;
    std::mutex FLock;
    std::condition_variable FReady;  // the worker waits for its file
    std::condition_variable FRoom;   // loaders wait for room
    size_t FNext = 0;                // the next slot a loader takes
    size_t FTaken = 0;               // slots the worker has taken
    size_t FWanted = 0;              // the slot the worker waits for
    bool FWorkerWaiting = false;
    int FLoadersWaiting = 0;
    bool FStop = false;
};

}  // namespace

bool LooksBinary(std::string_view bytes) {
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
        return false;
    return std::memchr(bytes.data(), 0, std::min(bytes.size(), FindBinaryProbeBytes)) != nullptr;
}

bool CollectFindFiles(const TFindScope& scope, std::vector<std::string>& files) {
    files.clear();
    const std::string mask = scope.Mask.empty() ? std::string("*.*") : scope.Mask;
    switch (scope.Where) {
        case fwProject:
            for (std::string& f : TProjectFiles::GetFiles())
                if (MatchesMaskList(GetFileName(f), mask)) files.push_back(std::move(f));
            break;
        case fwOpenFiles:
            if (FindFileSources().OpenFiles) files = FindFileSources().OpenFiles(mask);
            break;
        case fwDirectory:
            if (!scope.Dir.empty()) files = WalkFolder(scope.Dir, mask, scope.SubDirs);
            break;
        default:
            break;
    }
    if (files.empty()) {
        ShowErrorBox(rs_nofilesfound);
        return false;
    }
    return true;
}

namespace {
// "line:column" after Out's text, without the temporaries of number conversions.
void AppendLineColumn(std::string& out, int line, int column) {
    char digits[12];  // the longest int
    out.append(digits, size_t(std::to_chars(digits, digits + sizeof digits, line).ptr - digits));
    out += ':';
    out.append(digits, size_t(std::to_chars(digits, digits + sizeof digits, column).ptr - digits));
}
}  // namespace

std::string MakeFindLocationKey(const std::string& fileName, int line, int column) {
    std::string key;
    key.reserve(fileName.size() + 24);
    key += fileName;
    key += '\x01';
    AppendLineColumn(key, line, column);
    return key;
}

std::string MakeFindMatchDisplay(int line, int column, std::string_view lineText) {
    // Character positions in UTF-8: a character starts at every byte that is not a continuation.
    auto skipChars = [&](size_t from, size_t count) {
        size_t i = from;
        while (count > 0 && i < lineText.size()) {
            ++i;
            while (i < lineText.size() && (static_cast<unsigned char>(lineText[i]) & 0xC0) == 0x80) ++i;
            --count;
        }
        return i;
    };
    const size_t start = column <= 30 ? 0 : skipChars(0, 29);
    const size_t end = skipChars(start, 200);
    std::string display;
    display.reserve(end - start + 28);
    AppendLineColumn(display, line, column);
    display += "    ";
    display += lineText.substr(start, end - start);
    return display;
}

std::string FindProgressText(int handled, int count) {
    if (count <= 0) return "0%";
    // Rounded to the nearest whole number, halves to the even neighbour.
    const double value = std::nearbyint(double(handled + 1) * 100.0 / double(count));
    return std::to_string(int64_t(value)) + "%";
}

// ---- TFindInFileSynEdit ------------------------------------------------------------------------------

std::string TFindInFileSynEdit::WordDelimiters() { return GetWordDelimiters(0); }

void TFindInFileSynEdit::Reset() {
    FLinePos = 0;
    FLine = 1;
    BinaryMatched = false;
}

int TFindInFileSynEdit::ConfirmReplace(std::string_view, std::string_view, size_t pos) {
    if (State && State->StopRequested.load()) return raCancel;
    if (Binary) {
        // One match is all a binary file is searched for.
        BinaryMatched = true;
        return raCancel;
    }
    if (pos < FLinePos) Reset();
    if (pos > TextBuf.size()) pos = TextBuf.size();
    // Matches come in text order: the line count goes on from the last one.
    const char* text = TextBuf.data();
    if (const size_t breaks = CountLineBreaks(text + FLinePos, pos - FLinePos)) {
        FLine += int(breaks);
        FLinePos = size_t(static_cast<const char*>(memrchr(text + FLinePos, '\n', pos - FLinePos)) - text) + 1;
    }
    size_t lineEnd = TextBuf.find('\n', pos);
    if (lineEnd == std::string::npos) lineEnd = TextBuf.size();
    if (OnMatch) OnMatch(FLine, int(pos - FLinePos) + 1, std::string_view(TextBuf).substr(FLinePos, lineEnd - FLinePos));
    return raSkip;
}

// ---- TFindInFileThread ---------------------------------------------------------------------------------

namespace {

// The bytes a block of a binary file keeps of the one before it: a match across the two is found.
// A regular expression's match is taken to be shorter than this.
constexpr size_t kBinaryRegexOverlap = 4096;

// Whether a binary file holds a match, read a block at a time into the editor's buffer (its first
// match ends the search; the whole file is never held).
void SearchBinaryFile(TFindInFileSynEdit& editor, const std::string& search, TSynSearchOptions flags) {
    editor.Reset();
    const int fd = ::open(editor.FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    const size_t overlap = (flags & ssoRegExpr) ? kBinaryRegexOverlap : search.size() * 4 + 8;
    std::string& buffer = editor.TextBuf;
    buffer.clear();
    for (;;) {
        if (buffer.size() > overlap) buffer.erase(0, buffer.size() - overlap);
        const size_t kept = buffer.size();
        buffer.resize(kept + FindBinaryBlockBytes);
        ssize_t n;
        do n = ::read(fd, buffer.data() + kept, FindBinaryBlockBytes);
        while (n < 0 && errno == EINTR);
        buffer.resize(kept + size_t(std::max<ssize_t>(n, 0)));
        if (n <= 0) break;
        editor.Reset();
        SearchReplaceText(editor, search, std::string(), flags);
        if (editor.BinaryMatched || (editor.State && editor.State->StopRequested.load())) break;
    }
    ::close(fd);
}

}  // namespace

TFindInFileThread::TFindInFileThread(std::vector<std::string> files, TSynSearchOptions flags, std::string searchText,
                                     std::string replaceText, bool replace,
                                     std::shared_ptr<IFindInFilesResults> results)
    : Files(std::move(files)),
      Flags(flags | FindInFilesAddedFlags),
      SearchText(std::move(searchText)),
      ReplaceText(replace ? std::move(replaceText) : std::string()),
      Replace(replace),
      State(std::make_shared<TSearchPageState>()),
      Progress(std::make_shared<TFindProgress>()),
      FResults(std::move(results)) {
    // Told to stop when the program terminates.
    RegisterAppEvent(AppEventTerminating, AppEventProc(this, "Terminating", [this](void*, bool&, int&) { Terminate(); }));
}

TFindInFileThread::~TFindInFileThread() { UnregisterAppEventObject(this); }

void TFindInFileThread::Execute() {
    std::shared_ptr<IFindInFilesResults> results = FResults;
    std::shared_ptr<TSearchPageState> state = State;
    const std::string searchText = SearchText;
    // Queued apart from this thread: the calls outlive it.
    TThread::Queue(nullptr, [results, state, searchText] { results->StartPage(searchText, state); });

    TFindInFileSynEdit editor;
    editor.State = State;
    const int count = int(Files.size());
    std::vector<bool> matched(Files.size(), false);
    // What goes to the page next, in search order: a file's matches (or why it was not read).
    struct TPageItem {
        std::string File;
        bool NewFile = false;
        bool Unreadable = false;
        std::vector<TFindMatchNode> Matches;
        const char* Reason = "Cannot read file";
    };
    std::vector<TPageItem> pending;
    bool sentAny = false;
    auto lastSend = std::chrono::steady_clock::now();
    // One queued call takes every item gathered since the last: a call per file would cost a
    // wake-up of the main thread per file for nothing the page shows sooner.
    auto send = [&] {
        if (pending.empty()) return;
        std::vector<TPageItem> items;
        items.swap(pending);
        TThread::Queue(nullptr, [results, items = std::move(items)] {
            for (const TPageItem& item : items) {
                if (item.Unreadable) results->AddUnreadable(item.File, item.Reason);
                else results->AddMatches(item.File, item.NewFile, item.Matches);
            }
        });
        sentAny = true;
        lastSend = std::chrono::steady_clock::now();
    };
    auto due = [&](int ms) { return std::chrono::steady_clock::now() - lastSend >= std::chrono::milliseconds(ms); };
    bool fileStarted = false;
    editor.OnMatch = [&](int line, int column, std::string_view lineText) {
        if (!fileStarted) {
            pending.push_back({editor.FileName, true, false, {}});
            fileStarted = true;
        } else if (pending.empty()) {
            pending.push_back({editor.FileName, false, false, {}});
        }
        pending.back().Matches.push_back(
            {MakeFindMatchDisplay(line, column, lineText), MakeFindLocationKey(editor.FileName, line, column)});
        if (due(FindBatchIntervalMs)) send();
    };
    // After a file: the first matches of the search go at once, later ones when some time has
    // passed (the page shows its batches at most every few tens of milliseconds anyway).
    auto fileDone = [&] {
        if (!sentAny || due(kSendIntervalMs) || FindInFilesTestHook) send();
    };

    TReadAhead reader(Files, Texts);
    int handled = 0;
    for (int i = count - 1; i >= 0; --i, ++handled) {
        {
            TSharedVarsLock lock;
            Progress->Progress = FindProgressText(handled, count);
            Progress->Processed = handled + 1;
        }
        if (Terminated() || State->StopRequested.load()) {
            Stopped = true;
            break;
        }
        const std::string& fileName = Files[size_t(i)];
        editor.FileName = fileName;
        editor.Reset();
        TReadAhead::TSlot slot = reader.Take(size_t(handled));
        auto own = Texts.find(fileName);
        editor.Binary = false;
        if (own != Texts.end()) {
            editor.TextBuf = WithLfBreaks(own->second);
        } else if (!slot.Readable) {
            // Not searched: listed with the reason, not taken for a file without matches.
            pending.push_back({fileName, true, true, {}});
            fileDone();
            if (FindInFilesTestHook) FindInFilesTestHook(handled);
            continue;
        } else {
            editor.TextBuf = std::move(slot.Text);
            editor.Binary = slot.Binary;
        }
        fileStarted = false;
        try {
            if (slot.Streamed) {
                SearchBinaryFile(editor, SearchText, Flags);
            } else {
                const TSearchReplaceResult r = SearchReplaceText(editor, SearchText, std::string(), Flags);
                // A binary file is listed, once, but never left for the replace pass.
                matched[size_t(i)] = r.Found > 0 && !editor.Binary;
            }
        } catch (const std::exception&) {
            // A pattern that fails on this text (PCRE2's limits): the file counts as without matches.
        }
        if (editor.Binary && editor.BinaryMatched) pending.push_back({fileName, true, true, {}, rsBinaryFileSkipped});
        reader.Recycle(std::move(editor.TextBuf));
        editor.TextBuf.clear();
        fileDone();
        if (FindInFilesTestHook) FindInFilesTestHook(handled);
    }
    send();
    const bool stopped = Stopped.load();
    const int processed = Progress->Processed;
    TFindReplaceJob job;
    for (size_t i = 0; i < Files.size(); ++i)
        if (matched[i]) job.Files.push_back(Files[i]);
    job.Flags = Flags;
    job.SearchText = SearchText;
    job.ReplaceText = ReplaceText;
    job.Replace = Replace;
    job.Stopped = stopped;
    // The end and the replace pass go in one step, so nothing that waits for the end sees the
    // search finished before its replace pass is queued.
    TThread::Queue(nullptr, [results, stopped, processed, done = OnDone, job = std::move(job)] {
        results->Finished(stopped, processed);
        if (done && !(AppState.load() & asTerminating)) done(job);
    });
}

}  // namespace orvik
