/*
 * Runs two kinds of worker thread and implements the list classes and the scanner base that stand
 * beside them. Both threads start in their own constructors, and their destructors wait for a loop
 * still running, since it uses members about to vanish. The reader passes chunks from a stream to
 * a replaceable handler; the wait thread repeats a poll and leaves its outcome in Result, which
 * the waiting routines return. The scanner base sets the buffer and clears the stop flag before
 * each Parse.
 */
#include "foundation/core/base_classes.h"

#include <algorithm>
#include <new>

#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"
#include "foundation/threads/waits.h"

namespace orvik {

// ---------------------------------------------------------------------------------------------
// TAsyncStreamReader

TAsyncStreamReader::TAsyncStreamReader(TReadStream* stream, bool direct, TStreamDataEvent onData,
                                       bool freeOnTerminate, std::function<void(TThread*)> onTerminate)
    : Stream(stream), Direct(direct), FOnData(std::move(onData)) {
    // Start comes last because Execute may run at once, and a stream already at its end could
    // finish the thread before later settings were in place.
    OnTerminate = std::move(onTerminate);
    SetFreeOnTerminate(freeOnTerminate);
    Start();
}

// A reader that frees itself runs this destructor on its own thread, where waiting for itself
// would never return; hence the thread ID test.
TAsyncStreamReader::~TAsyncStreamReader() {
    // Execute uses the members above; an owner that deletes a running reader waits for it here.
    if (Started() && !Finished() && ThreadID() != GetCurrentThreadID()) {
        Terminate();
        WaitForNoThrow();
    }
}

void TAsyncStreamReader::SetOnData(TStreamDataEvent onData) {
    std::lock_guard lock(FHandlerLock);
    FOnData = std::move(onData);
}

// Cuts short the SleepMs pause in Execute; a Read that is blocking is not affected.
void TAsyncStreamReader::TerminatedSet() { FWake.SetEvent(); }

void TAsyncStreamReader::Execute() {
    while (!Terminated()) {
        long n = Stream ? Stream->Read(FBuffer, ReadSize) : -1;
        // The end of the stream or an error ends the reader; reading on would only spin.
        if (n <= 0) break;
        FCount = static_cast<int>(n);
        TStreamDataEvent handler;
        {
            std::lock_guard lock(FHandlerLock);
            // The call is made on a copy outside the lock, so a handler can call SetOnData itself
            // without deadlock. A chunk already under way still goes to the former handler.
            handler = FOnData;
        }
        if (handler) {
            // Synchronize returns after the call has run, so the captured locals and FBuffer stay
            // unchanged while the main thread uses them.
            if (Direct)
                handler(FBuffer, static_cast<int>(n));
            else
                Synchronize([&] { handler(FBuffer, static_cast<int>(n)); });
        }
        int ms = SleepMs.load();
        if (ms > 0 && !Terminated()) FWake.WaitFor(static_cast<uint32_t>(ms));
    }
}

// ---------------------------------------------------------------------------------------------
// TIntegerList

void TIntegerList::CheckIndex(int index, int count) const {
    if (index < 0 || index >= count) throw Exception(FormatText("List index out of bounds (%d)", {std::to_string(index)}));
}

void TIntegerList::SetSorted(bool value) {
    if (value && !FSorted) std::stable_sort(FItems.begin(), FItems.end());
    FSorted = value;
}

int TIntegerList::GetValue(int index) const {
    CheckIndex(index, Count());
    return FItems[static_cast<size_t>(index)];
}

void TIntegerList::SetValue(int index, int value) {
    CheckIndex(index, Count());
    FItems[static_cast<size_t>(index)] = value;
}

bool TIntegerList::Find(int value, int& index) const {
    bool found = false;
    int low = 0, high = Count() - 1;
    while (low <= high) {
        int mid = low + (high - low) / 2;
        if (value <= FItems[static_cast<size_t>(mid)]) {
            high = mid - 1;
            if (value == FItems[static_cast<size_t>(mid)]) {
                found = true;
                // Setting low to mid, just after high went to mid - 1, ends the loop at this
                // match. With dupAccept the search goes on to the left instead: for 5 in 5, 5, 5
                // the first probe hits index 1, which is the answer otherwise, while dupAccept
                // also probes index 0 and returns 0.
                if (Duplicates != TDuplicates::dupAccept) low = mid;
            }
        } else {
            low = mid + 1;
        }
    }
    index = low;
    return found;
}

int TIntegerList::Add(int value) {
    if (!FSorted) {
        FItems.push_back(value);
        return Count() - 1;
    }
    int index;
    if (Find(value, index)) {
        if (Duplicates == TDuplicates::dupIgnore) return index;
        if (Duplicates == TDuplicates::dupError)
            throw Exception(FormatText("Duplicates not allowed in this list ($0%s)", {"0"}));
    }
    FItems.insert(FItems.begin() + index, value);
    return index;
}

int TIntegerList::AddIfMissing(int value) {
    int index = IndexOf(value);
    return index >= 0 ? index : Add(value);
}

void TIntegerList::Insert(int index, int value) {
    // The bound of Count() + 1 admits the index just past the end, which appends. The position is
    // not checked against a sorted list's order, on which Find relies.
    CheckIndex(index, Count() + 1);
    FItems.insert(FItems.begin() + index, value);
}

void TIntegerList::Delete(int index) {
    CheckIndex(index, Count());
    FItems.erase(FItems.begin() + index);
}

int TIntegerList::IndexOf(int value) const {
    if (FSorted) {
        int index;
        return Find(value, index) ? index : -1;
    }
    auto it = std::find(FItems.begin(), FItems.end(), value);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

bool TIntegerList::Remove(int value) {
    int index = IndexOf(value);
    if (index < 0) return false;
    Delete(index);
    return true;
}

std::string TIntegerList::GetCommaText() const {
    std::string s;
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (i) s += ',';
        s += std::to_string(FItems[i]);
    }
    return s;
}

void TIntegerList::SetCommaText(const std::string& s) {
    FItems.clear();
    TStringList parts;
    parts.SetCommaText(s);
    // Parts gather here first, so that 1,2,x leaves the list empty instead of holding 1 and 2.
    std::vector<int> values;
    values.reserve(static_cast<size_t>(parts.Count()));
    for (int i = 0; i < parts.Count(); ++i) {
        int32_t v;
        if (!TryParseInt(Trim(parts.Get(i)), v)) return;
        values.push_back(v);
    }
    FItems = std::move(values);
}

// ---------------------------------------------------------------------------------------------
// TStringsDataStringList

using TRow = std::vector<std::string>;

TStringsDataStringList::TStringsDataStringList(int colCount, bool sorted)
    : TDataStringList(sizeof(TRow), nullptr, sorted, nullptr), FColCount(std::max(colCount, 1)) {}

TStringsDataStringList::~TStringsDataStringList() {
    // The rows must go while this class's DoFreeData is still the one that runs.
    Clear();
}

void TStringsDataStringList::DoInitData(void* data) {
    // The item's block is sized for one TRow but holds no object yet, so the vector is constructed
    // in place, with FColCount empty strings, before the base hook runs.
    new (data) TRow(static_cast<size_t>(FColCount));
    TDataStringList::DoInitData(data);
}

void TStringsDataStringList::DoFreeData(void* data) {
    // The reverse order of DoInitData: the base hook runs while the row still exists, then the
    // explicit destructor call releases the strings, which freeing the block alone would not do.
    TDataStringList::DoFreeData(data);
    static_cast<TRow*>(data)->~TRow();
}

TRow& TStringsDataStringList::Row(int row) const { return *static_cast<TRow*>(GetData(row)); }

int TStringsDataStringList::AddRow(const std::string& s, const std::vector<std::string>& values) {
    // A sorted list may place the item anywhere, so the row is found by the index that Add
    // returned.
    int index = Add(s);
    TRow& row = Row(index);
    size_t n = std::min(values.size(), row.size());
    for (size_t i = 0; i < n; ++i) row[i] = values[i];
    return index;
}

std::string TStringsDataStringList::GetCell(int row, int col) const {
    if (col < 0 || col >= FColCount)
        throw EStringListError(FormatText("List index (%d) out of bounds", {std::to_string(col)}));
    return Row(row)[static_cast<size_t>(col)];
}

// ---------------------------------------------------------------------------------------------
// TCustomParser

namespace {
void NoCallback(void*) {}
}  // namespace

TCustomParser::TCustomParser(TParserCallback callback, TParserHandler handler) {
    SetCallback(callback);
    SetHandler(std::move(handler));
}

void TCustomParser::SetCallback(TParserCallback callback) { FCallback = callback ? callback : &NoCallback; }

void TCustomParser::SetHandler(TParserHandler handler) {
    if (handler)
        FHandler = std::move(handler);
    else
        FHandler = [](void*) {};
}

void TCustomParser::DoCallback(void* item) {
    FHandler(item);
    FCallback(item);
}

void TCustomParser::DoParse(const char* buffer, size_t length) {
    // Clearing the flag lets a scanner run again after Stop. The buffer is not copied here, so a
    // direct caller keeps it alive until Parse returns.
    FStopped = false;
    Buffer = buffer;
    Length = length;
    Parse();
}

void TCustomParser::ParseText(const std::string& s) {
    if (s.empty()) return;
    Text = s;
    DoParse(Text.data(), Text.size());
}

void TCustomParser::ParseFile(const std::string& fileName) {
    std::string bytes;
    // This read only tests that the file is readable; on failure FileName and Text keep their
    // former values.
    if (!ReadFileBytes(fileName, bytes)) return;
    FileName = fileName;
    // Decoded to UTF-8 (a mark or a legacy encoding), as the scanners expect.
    std::string encoding;
    ParseText(LoadTextFileUTF8(encoding, fileName));
}

// ---------------------------------------------------------------------------------------------
// TWaitThread

TWaitThread::TWaitThread(int timeout, std::atomic<int32_t>* watched, TWaitCallback callback, void* data,
                         int interval, bool waitChange, bool skipFirst, bool freeOnTerminate)
    : Remaining(timeout),
      Interval(interval),
      Callback(std::move(callback)),
      Watched(watched),
      Expected(static_cast<int32_t>(reinterpret_cast<intptr_t>(data))),
      Data(data),
      WaitChange(waitChange),
      FSkipFirst(skipFirst),
      FCountDown(timeout >= 0) {
    // Stored before Start, so that the first poll cannot end the wait on an old value.
    if (Watched && WaitChange) Watched->store(Expected);
    SetFreeOnTerminate(freeOnTerminate);
    Start();
}

TWaitThread::~TWaitThread() {
    if (Started() && !Finished() && ThreadID() != GetCurrentThreadID()) {
        Terminate();
        WaitForNoThrow();
    }
}

void TWaitThread::Execute() {
    do {
        // A count-down ends at or below zero, also when Timeout is no multiple of Interval.
        if (FCountDown && Remaining.load() <= 0) break;
        if (Callback) {
            if (FSkipFirst) {
                FSkipFirst = false;
            } else {
                bool stop = false;
                // Result is set in every round, so a thread told to terminate leaves the last
                // value returned, whereas a count-down that runs out overwrites it with -1.
                Result = Callback(this, Data, stop);
                if (stop) return;
            }
        } else if (Watched) {
            int32_t v = Watched->load();
            if (WaitChange ? v != Expected : v == Expected) {
                Result = WaitChange ? v : Expected;
                return;
            }
        }
        if (Terminated()) return;
        // Counts rounds, not clock time: with a timeout of 250 and an interval of 100, Remaining
        // goes 250, 150, 50, -50, giving three polls and then -1. A pause cut short by a signal
        // still costs a full Interval.
        if (FCountDown) Remaining -= Interval;
        AppWakeEvent().WaitFor(static_cast<uint32_t>(std::max(Interval, 0)));
    } while ((AppState.load() & asTerminating) == 0);
    Result = -1;
}

int WaitForCondition(int timeout, std::atomic<int32_t>* watched, TWaitCallback callback, void* data, int interval,
                     bool waitChange) {
    // Returns before the thread is built, so a zero timeout neither calls the callback nor stores
    // into the watched integer.
    if (timeout == 0) return 0;
    TWaitThread thread(timeout, watched, std::move(callback), data, interval, waitChange);
    thread.WaitFor();
    return thread.Result.load();
}

int WaitForCallback(int timeout, TWaitCallback callback, void* data, int interval) {
    return WaitForCondition(timeout, nullptr, std::move(callback), data, interval, false);
}

void StartPeriodicCallback(TWaitCallback callback, void* data, int interval) {
    // The last argument makes the thread free itself when it ends, so no pointer is kept. The one
    // before it skips the first round, which puts the first call after one pause. Data must stay
    // valid as long as calls can come.
    new TWaitThread(-1, nullptr, std::move(callback), data, interval, false, true, true);
}

}  // namespace orvik
