// Small base classes that other units build on: an interface provider without reference counting,
// a thread that reads a stream and hands the data on, a list of integers, a string list whose items
// carry a row of column strings, the base of the event-style text scanners, and a polling wait
// thread with the routines that run it. (TInterfacedObjectEx, the reference-counted object with a
// release hook, lives in base.h.)
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/base.h"
#include "foundation/lists/string_lists.h"
#include "foundation/threads/thread.h"

namespace orvik {

// Answers interface queries but keeps no reference count: AddRef and Release return 1 and do
// nothing. The owner deletes the object.
class TNoRefCountIntrefacedObject : public virtual IInterface {
public:
    TNoRefCountIntrefacedObject() = default;
    TNoRefCountIntrefacedObject(const TNoRefCountIntrefacedObject&) = delete;
    TNoRefCountIntrefacedObject& operator=(const TNoRefCountIntrefacedObject&) = delete;
    ~TNoRefCountIntrefacedObject() override = default;

    int AddRef() noexcept override { return 1; }
    int Release() noexcept override { return 1; }
};

// ---------------------------------------------------------------------------------------------

// What a TAsyncStreamReader reads: a pipe, a socket. Read blocks until data arrive and returns the
// number of bytes read, 0 at the end of the stream, or a negative number on an error.
class TReadStream {
public:
    virtual ~TReadStream() = default;
    virtual long Read(void* buffer, size_t count) = 0;
};

// Buffer holds Count bytes; it is reused for the next read, so a handler copies what it keeps.
using TStreamDataEvent = std::function<void(const char* buffer, int count)>;

// A thread that reads Stream in a loop, up to 4096 bytes at a time, and calls OnData for each
// chunk: on the reader thread when Direct is set, else on the main thread (the reader waits for
// each call). It pauses SleepMs after each read, and ends when told to terminate or when the
// stream reports its end or an error.
class TAsyncStreamReader : public TThread {
public:
    static constexpr int ReadSize = 4096;

    // Starts at once. With FreeOnTerminate (the usual way) the reader frees itself when it ends and
    // its owner only tells it to terminate, from OnTerminate or before the reader can end; an owner
    // that must stop it at any time passes false and deletes it (after making a blocked Read
    // return). OnTerminate runs on the main thread after the loop, before the reader is freed.
    TAsyncStreamReader(TReadStream* stream, bool direct, TStreamDataEvent onData, bool freeOnTerminate = true,
                       std::function<void(TThread*)> onTerminate = nullptr);
    ~TAsyncStreamReader() override;

    TReadStream* const Stream;  // not owned
    const bool Direct;
    std::atomic<int> SleepMs{10};

    // The data handler may be changed or cleared while the reader runs.
    void SetOnData(TStreamDataEvent onData);
    // Bytes of the last read.
    int Count() const { return FCount.load(); }

protected:
    void Execute() override;
    void TerminatedSet() override;

private:
    std::mutex FHandlerLock;
    TStreamDataEvent FOnData;
    TEvent FWake;
    std::atomic<int> FCount{0};
    char FBuffer[32768];
};

// ---------------------------------------------------------------------------------------------

// A list of integers; sorted lists stay in ascending order and are searched by halving.
class TIntegerList {
public:
    TIntegerList() = default;
    virtual ~TIntegerList() = default;

    TDuplicates Duplicates = TDuplicates::dupIgnore;

    bool Sorted() const { return FSorted; }
    // Setting it sorts the list.
    void SetSorted(bool value);

    int Count() const { return static_cast<int>(FItems.size()); }
    // Both raise "List index out of bounds (%d)" for a bad index.
    int GetValue(int index) const;
    void SetValue(int index, int value);
    int operator[](int index) const { return GetValue(index); }

    // Unsorted: appends. Sorted: inserts at its place; an equal value already there is returned
    // (dupIgnore), raises (dupError) or gets the new one before it (dupAccept).
    int Add(int value);
    int AddIfMissing(int value);
    void Insert(int index, int value);
    void Delete(int index);
    void Clear() { FItems.clear(); }
    // -1 when absent.
    int IndexOf(int value) const;
    // Binary search; with dupAccept Index is the first of the equal values, otherwise any of them.
    // Not found: false with the index where Value belongs.
    bool Find(int value, int& index) const;
    bool Remove(int value);
    std::string GetCommaText() const;
    // Replaces the items by the parts of the comma text, in order (no sorting or duplicate test);
    // leaves the list empty when a part is not an integer.
    void SetCommaText(const std::string& s);

private:
    void CheckIndex(int index, int count) const;

    std::vector<int> FItems;
    bool FSorted = false;
};

// A data string list whose every item carries a row of ColCount strings.
class TStringsDataStringList : public TDataStringList {
public:
    // A ColCount below 1 becomes 1.
    explicit TStringsDataStringList(int colCount = 1, bool sorted = false);
    ~TStringsDataStringList() override;

    int ColCount() const { return FColCount; }
    // Adds item S and copies the first min(ColCount, Values.size()) values into its row.
    int AddRow(const std::string& s, const std::vector<std::string>& values);
    // Raises "List index (%d) out of bounds" for a bad column; a bad row raises the list's error.
    std::string GetCell(int row, int col) const;
    std::vector<std::string>& Row(int row) const;

protected:
    void DoFreeData(void* data) override;
    void DoInitData(void* data) override;

private:
    int FColCount;
};

// ---------------------------------------------------------------------------------------------

// The base of the event-style text scanners. Parse reads Buffer/Length and calls DoCallback for
// each item it finds, and ends early when Stopped is set. The text stays alive during the whole
// parse, so items may point into Buffer while the callbacks run.
class TCustomParser {
public:
    using TParserCallback = void (*)(void* item);
    using TParserHandler = std::function<void(void* item)>;

    explicit TCustomParser(TParserCallback callback = nullptr, TParserHandler handler = nullptr);
    virtual ~TCustomParser() = default;

    std::string FileName;
    // Free for the scanner's user.
    void* Data = nullptr;

    // An empty text does nothing.
    void ParseText(const std::string& s);
    // A missing or unreadable file does nothing; the text is read as UTF-8 (LoadTextFileUTF8).
    void ParseFile(const std::string& fileName);
    void DoParse(const char* buffer, size_t length);
    void Stop() { FStopped = true; }
    bool Stopped() const { return FStopped; }
    // Null puts the do-nothing default back.
    void SetCallback(TParserCallback callback);
    void SetHandler(TParserHandler handler);
    // Handler first, then Callback.
    void DoCallback(void* item);

protected:
    virtual void Parse() = 0;

    const char* Buffer = nullptr;
    size_t Length = 0;
    std::string Text;

private:
    TParserCallback FCallback;
    TParserHandler FHandler;
    bool FStopped = false;
};

// ---------------------------------------------------------------------------------------------

class TWaitThread;
// Called each round on the wait thread; setting Stop ends the wait with the returned value.
using TWaitCallback = std::function<int(TWaitThread* thread, void* data, bool& stop)>;

// Polls every Interval ms until the callback sets Stop, the watched integer reaches its state, the
// thread is told to terminate, the count-down runs out (Result -1) or the program ends (Result -1).
// A Timeout below 0 means no count-down; a positive one ends when the remaining time is at or
// below zero. The pause between rounds is a wait on AppWakeEvent, which a signal ends early.
class TWaitThread : public TThread {
public:
    // Starts at once. With a watched integer, Data (as an integer) is the expected value; with
    // WaitChange the integer is first set to it and the wait ends when it differs, without
    // WaitChange when it equals it.
    TWaitThread(int timeout, std::atomic<int32_t>* watched, TWaitCallback callback, void* data, int interval,
                bool waitChange, bool skipFirst = false, bool freeOnTerminate = false);
    ~TWaitThread() override;

    std::atomic<int> Result{0};
    std::atomic<int> Remaining;
    const int Interval;
    const TWaitCallback Callback;
    std::atomic<int32_t>* const Watched;
    const int32_t Expected;
    void* const Data;
    const bool WaitChange;

protected:
    void Execute() override;

private:
    bool FSkipFirst;
    bool FCountDown;
};

// Timeout 0 gives 0 at once; otherwise runs a TWaitThread with these settings, waits for it (on the
// main thread running queued calls meanwhile) and returns its Result.
int WaitForCondition(int timeout, std::atomic<int32_t>* watched, TWaitCallback callback, void* data, int interval,
                     bool waitChange);
int WaitForCallback(int timeout, TWaitCallback callback, void* data, int interval);
// Calls Callback every Interval ms on a thread of its own (not at once) until it sets Stop or the
// program ends; does not wait.
void StartPeriodicCallback(TWaitCallback callback, void* data, int interval);

}  // namespace orvik
