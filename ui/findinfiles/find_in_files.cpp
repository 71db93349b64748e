#include "ui/findinfiles/find_in_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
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
#include "foundation/files/encodings.h"
#include "foundation/files/enum_files.h"
#include "foundation/files/files.h"
#include "projects/files/project_files.h"

namespace orvik {

std::function<void(int handled)> FindInFilesTestHook;

TFindFileSources& FindFileSources() {
    static TFindFileSources sources;
    return sources;
}

namespace {

// The files of a folder tree; a folder reached again through a link is walked once.
std::vector<std::string> WalkFolder(const std::string& dir, const std::string& mask, bool subDirs) {
    std::vector<std::string> files;
    std::set<std::pair<uint64_t, uint64_t>> seen;
    struct stat st {};
    const std::string root = IncludeTrailingPathDelimiter(dir);
    if (::stat(root.c_str(), &st) == 0) seen.emplace(uint64_t(st.st_dev), uint64_t(st.st_ino));
    EnumFiles(
        root,
        [&](const TSearchRec& rec, const std::string& folder, int& stop) {
            if (rec.Attr & 16) {
                struct stat d {};
                if (::stat((folder + rec.Name).c_str(), &d) != 0 ||
                    !seen.emplace(uint64_t(d.st_dev), uint64_t(d.st_ino)).second)
                    stop = esSkipDir;
                return;
            }
            files.push_back(folder + rec.Name);
        },
        mask.empty() ? "*.*" : mask, subDirs ? INT32_MAX : 0, 0, "", 63);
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

// Line breaks in N bytes at P, eight bytes at a time.
size_t CountLineBreaks(const char* p, size_t n) {
    size_t count = 0, i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, sizeof word);
        const uint64_t x = word ^ 0x0A0A0A0A0A0A0A0Aull;  // a zero byte for each LF
        // The high bit of each byte of T is set where that byte of X is not zero.
        const uint64_t t = ((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x;
        count += size_t(std::popcount(~t & 0x8080808080808080ull));
    }
    for (; i < n; ++i) count += p[i] == '\n';
    return count;
}

// Files loaded ahead by a few helper threads while the worker searches, handed over strictly in
// the worker's order; at most kAhead files wait loaded at a time. A loader that finds no room
// waits until half of it is free, and each side wakes the other only when it waits, so that
// hand-overs rarely cost a wake-up. The worker gives the buffers of searched files back, so that
// loading reuses memory already mapped instead of new pages.
class TReadAhead {
public:
    struct TSlot {
        bool Ready = false;
        bool Readable = true;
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
            } else if (!IsReadable(fileName) || !ReadFileToString(fileName, raw, false)) {
                // Asked first: the read would go on trying to open a file it may not read.
                slot.Readable = false;
            } else if (raw.empty() || GuessEncoding(raw) == "utf8") {
                // Plain UTF-8 (or ASCII) without a mark loads as its bytes: no second read.
                slot.Text = WithLfBreaks(std::move(raw));
                raw = std::string();
            } else {
                std::string encoding;
                slot.Text = WithLfBreaks(LoadTextFileUTF8(encoding, fileName, false));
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

std::string MakeFindLocationKey(const std::string& fileName, int line, int column) {
    return fileName + '\x01' + std::to_string(line) + ":" + std::to_string(column);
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
    return std::to_string(line) + ":" + std::to_string(column) + "    " + std::string(lineText.substr(start, end - start));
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
}

int TFindInFileSynEdit::ConfirmReplace(std::string_view, std::string_view, size_t pos) {
    if (State && State->StopRequested.load()) return raCancel;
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
    std::vector<TFindMatchNode> batch;
    std::string batchFile;
    bool batchNewFile = false;
    auto lastFlush = std::chrono::steady_clock::now();
    auto flush = [&] {
        if (batch.empty()) return;
        std::vector<TFindMatchNode> nodes;
        nodes.swap(batch);
        const std::string file = batchFile;
        const bool newFile = batchNewFile;
        batchNewFile = false;
        TThread::Queue(nullptr, [results, file, newFile, nodes = std::move(nodes)] { results->AddMatches(file, newFile, nodes); });
        lastFlush = std::chrono::steady_clock::now();
    };
    editor.OnMatch = [&](int line, int column, std::string_view lineText) {
        batch.push_back({MakeFindMatchDisplay(line, column, lineText), MakeFindLocationKey(editor.FileName, line, column)});
        if (std::chrono::steady_clock::now() - lastFlush >= std::chrono::milliseconds(FindBatchIntervalMs)) flush();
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
        if (own != Texts.end()) {
            editor.TextBuf = WithLfBreaks(own->second);
        } else if (!slot.Readable) {
            // Not searched: listed with the reason, not taken for a file without matches.
            const std::string file = fileName;
            TThread::Queue(nullptr, [results, file] { results->AddUnreadable(file, "Cannot read file"); });
            if (FindInFilesTestHook) FindInFilesTestHook(handled);
            continue;
        } else {
            editor.TextBuf = std::move(slot.Text);
        }
        batchFile = fileName;
        batchNewFile = true;
        try {
            const TSearchReplaceResult r = SearchReplaceText(editor, SearchText, std::string(), Flags);
            matched[size_t(i)] = r.Found > 0;
        } catch (const std::exception&) {
            // A pattern that fails on this text (PCRE2's limits): the file counts as without matches.
        }
        reader.Recycle(std::move(editor.TextBuf));
        editor.TextBuf.clear();
        flush();
        if (FindInFilesTestHook) FindInFilesTestHook(handled);
    }
    const bool stopped = Stopped.load();
    const int processed = Progress->Processed;
    TThread::Queue(nullptr, [results, stopped, processed] { results->Finished(stopped, processed); });

    TFindReplaceJob job;
    for (size_t i = 0; i < Files.size(); ++i)
        if (matched[i]) job.Files.push_back(Files[i]);
    job.Flags = Flags;
    job.SearchText = SearchText;
    job.ReplaceText = ReplaceText;
    job.Replace = Replace;
    job.Stopped = stopped;
    if (OnDone) {
        auto done = OnDone;
        TThread::Queue(nullptr, [done, job = std::move(job)] {
            if (!(AppState.load() & asTerminating)) done(job);
        });
    }
}

}  // namespace orvik
