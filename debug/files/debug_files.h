// The files of a debug session and the current location: the call-stack frames and TBreakPoint
// (where execution stopped), the record of one debugged file with its breakpoints and the names the
// debuggee or a source map gives it, and the locked list of those records.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "codemodel/files/parsed_file.h"
#include "debug/model/debug_types.h"
#include "editor/debugging/debugger_services.h"
#include "foundation/core/base.h"

namespace orvik {

class TCustomDebugger;

// One frame of the call stack.
struct TDebugFrameStack {
    std::string Id;  // the debuggee's identifier of the frame
    int FileIndex = -1;
    std::string Name;  // the function name
    int Line = 0;
    TDebugPropertyInfoArray Properties;
};
using TDebugFrameStackArray = std::vector<TDebugFrameStack>;

// The current execution point and call stack. Back-ends may derive from it (BreakPointClass).
class TBreakPoint {
public:
    TBreakPoint() = default;
    virtual ~TBreakPoint() = default;
    // Frames emptied, Line 0, FileIndex -1, FileName and ThreadId empty.
    virtual void Clear();

    void AddFrame(const std::string& id, const std::string& name, int fileIndex, int line);
    // The Id of frame Index; empty when out of range.
    void GetFrameId(int index, std::string& id) const;
    // ThreadId as a number; 1 when it is not one.
    int ThreadIdAsInteger() const;

    int Line = 0;
    int Column = 0;
    int FileIndex = -1;
    std::string FileName;
    TDebugFrameStackArray Frames;
    std::string ThreadId;
};

// One debugged file.
struct TDebugFileRec {
    int Index = 0;  // the list's count - 1 when it was added; stable until the list is cleared
    std::string FileName;
    IPtr<ILangsFile> Model;
    TDebugDocLineInfoRecArray Lines;
    std::string RemoteName;  // the debuggee's name of the script
    bool Prepared = false;
    bool NoBreakpoints = false;  // Lines was loaded and is empty
    bool Modified = false;       // a breakpoint changed during the session
    bool HasSourceMap = false;   // generated code whose model has a source map
    int SourceOf = -1;           // Index of the generated file this one is a source of
    std::string SourceName;      // the name the generated file's map gives this source
};

class TDebugFilesList;

// A record of the list with the list's lock held; empty (Rec null, not locked) when not found.
class TDebugFileLock {
public:
    TDebugFileLock() = default;
    TDebugFileLock(std::unique_lock<std::recursive_mutex> lock, TDebugFileRec* rec)
        : FLock(std::move(lock)), Rec(rec) {}
    explicit operator bool() const { return Rec != nullptr; }
    TDebugFileRec* operator->() const { return Rec; }
    TDebugFileRec& operator*() const { return *Rec; }
    void Unlock() {
        Rec = nullptr;
        if (FLock.owns_lock()) FLock.unlock();
    }

private:
    std::unique_lock<std::recursive_mutex> FLock;

public:
    TDebugFileRec* Rec = nullptr;
};

// A line entry of the list with the list's lock held.
class TDebugLineLock {
public:
    TDebugLineLock() = default;
    TDebugLineLock(std::unique_lock<std::recursive_mutex> lock, TDebugDocLineInfoRec* entry)
        : FLock(std::move(lock)), Entry(entry) {}
    explicit operator bool() const { return Entry != nullptr; }
    TDebugDocLineInfoRec* operator->() const { return Entry; }

private:
    std::unique_lock<std::recursive_mutex> FLock;

public:
    TDebugDocLineInfoRec* Entry = nullptr;
};

// The debugged files, sorted by name (the program's file-name comparison), each under one lock.
// Index counts additions, so records are never deleted one by one: the list is cleared whole.
class TDebugFilesList {
public:
    explicit TDebugFilesList(TCustomDebugger* owner) : FOwner(owner) {}
    TDebugFilesList(const TDebugFilesList&) = delete;
    TDebugFilesList& operator=(const TDebugFilesList&) = delete;

    TCustomDebugger* Owner() const { return FOwner; }
    std::recursive_mutex& Lock() { return FLock; }
    int Count();
    void Clear();

    // Under the lock: the record of FileName, added when missing and Create (Index = count - 1,
    // the file's model when one exists, SourceOf = Context).
    TDebugFileLock FindOrAdd(const std::string& fileName, bool create, int context);
    // Under the lock: the record with that Index.
    TDebugFileLock FindByIndex(int fileIndex);
    TDebugFileLock FindByRemoteName(const std::string& remoteName);
    void SetNoBreakpoints(int fileIndex, bool value);
    // Every record, in list (name) order; call with the lock held.
    std::vector<TDebugFileRec*> Records();

private:
    TCustomDebugger* FOwner;
    std::recursive_mutex FLock;
    std::vector<std::unique_ptr<TDebugFileRec>> FItems;  // sorted by FileName
};

}  // namespace orvik
