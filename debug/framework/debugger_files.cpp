// The debugger's operations on its debugged files.
#include "codemodel/files/parsed_file.h"
#include "debug/files/debug_files.h"
#include "debug/framework/custom_debugger.h"
#include "foundation/files/files.h"

namespace orvik {

// Looks up and copies records of the shared DebugFiles list on behalf of the back-ends. A file is
// found by index, local name, remote name, or by the context and source name it was generated
// from. Lookups of a single record go through a TDebugFileLock, while walks over all records hold
// DebugFiles->Lock() for the whole loop. Callers mostly get copies, with -1 or an empty record for
// a miss, so they can go on without the lock.
int TCustomDebugger::GetDebugFileIndex(const std::string& fileName, bool create, int context) {
    TDebugFileLock rec = DebugFiles->FindOrAdd(fileName, create, context);
    return rec ? rec->Index : -1;
}

void TCustomDebugger::GetDebugFileRec(int fileIndex, TDebugFileRec& rec) {
    // The lookup result lives to the end of the whole if statement, so the record is copied while
    // it is still held.
    if (TDebugFileLock found = DebugFiles->FindByIndex(fileIndex)) rec = *found;
    else rec = TDebugFileRec{};
}

bool TCustomDebugger::GetDebugFileRecByName(const std::string& fileName, TDebugFileRec& rec, bool create) {
    if (TDebugFileLock found = DebugFiles->FindOrAdd(fileName, create, -1)) {
        rec = *found;
        return true;
    }
    rec = TDebugFileRec{};
    return false;
}

void TCustomDebugger::GetDebugFileName(int fileIndex, std::string& fileName) {
    if (TDebugFileLock found = DebugFiles->FindByIndex(fileIndex)) fileName = found->FileName;
    else fileName.clear();
}

bool TCustomDebugger::GetDebugFileNameChecked(int fileIndex, std::string& fileName) {
    fileName.clear();
    if (fileIndex < 0) return false;
    GetDebugFileName(fileIndex, fileName);
    // An unknown index gives an empty name, so both a missing file and a nameless one answer
    // false.
    return !fileName.empty();
}

bool TCustomDebugger::FindDebugFileByRemoteName(const std::string& remoteName, TDebugFileRec& rec) {
    if (TDebugFileLock found = DebugFiles->FindByRemoteName(remoteName)) {
        rec = *found;
        return true;
    }
    // A miss leaves rec as the caller passed it, unlike GetDebugFileRecByName, which empties it.
    return false;
}

bool TCustomDebugger::FindGeneratedFile(int context, const std::string& sourceName, std::string& fileName,
                                        int& fileIndex) {
    std::lock_guard lock(DebugFiles->Lock());
    for (TDebugFileRec* rec : DebugFiles->Records())
        if (rec->SourceOf == context && IsSameFileName(rec->SourceName, sourceName)) {
            fileName = rec->FileName;
            fileIndex = rec->Index;
            return true;
        }
    fileName.clear();
    fileIndex = -1;
    return false;
}

bool TCustomDebugger::GetGeneratedFileSourceMap(int fileIndex, std::string& fileName, TCustomSourceMap*& sourceMap) {
    sourceMap = nullptr;
    TDebugFileLock rec = DebugFiles->FindByIndex(fileIndex);
    if (!rec) return false;
    // The name is filled in before the map is looked for, so a known file without a source map
    // answers false but still gives its name.
    fileName = rec->FileName;
    return rec->Model && rec->Model->GetSourceMap(sourceMap) && sourceMap;
}

std::vector<std::string> TCustomDebugger::GetDebugFileNames(bool onlyUnmapped) {
    std::lock_guard lock(DebugFiles->Lock());
    std::vector<std::string> names;
    for (TDebugFileRec* rec : DebugFiles->Records())
        if (!onlyUnmapped || rec->SourceOf == -1) names.push_back(rec->FileName);
    return names;
}

std::vector<int> TCustomDebugger::GetDebugFileIndexes() {
    std::lock_guard lock(DebugFiles->Lock());
    std::vector<int> indexes;
    for (TDebugFileRec* rec : DebugFiles->Records()) indexes.push_back(rec->Index);
    return indexes;
}

void TCustomDebugger::ClearRemoteNames() {
    std::lock_guard lock(DebugFiles->Lock());
    for (TDebugFileRec* rec : DebugFiles->Records()) rec->RemoteName.clear();
}

namespace {
TDebugDocLineInfoRec* FindEntry(TDebugFileRec& rec, int line, int column) {
    for (TDebugDocLineInfoRec& e : rec.Lines)
        if (e.Line == line && (!rec.HasSourceMap || e.Column == column)) return &e;
    return nullptr;
}
}  // namespace

bool TCustomDebugger::FindLineInfo(int fileIndex, int line, int column, TDebugDocLineInfoRec& entry) {
    if (TDebugFileLock rec = DebugFiles->FindByIndex(fileIndex))
        if (TDebugDocLineInfoRec* e = FindEntry(*rec, line, column)) {
            entry = *e;
            return true;
        }
    entry = TDebugDocLineInfoRec{};
    // A miss is marked by FileIndex -1 too, so an entry that is passed on without the result can
    // still be told apart.
    entry.FileIndex = -1;
    return false;
}

bool TCustomDebugger::FindLineInfoByName(const std::string& fileName, int line, int column,
                                         TDebugDocLineInfoRec& entry) {
    if (TDebugFileLock rec = DebugFiles->FindOrAdd(fileName, false, -1))
        if (TDebugDocLineInfoRec* e = FindEntry(*rec, line, column)) {
            entry = *e;
            return true;
        }
    entry = TDebugDocLineInfoRec{};
    entry.FileIndex = -1;
    return false;
}

bool TCustomDebugger::FindLineInfoByRemoteId(const std::string& remoteId, TDebugDocLineInfoRec& entry) {
    std::lock_guard lock(DebugFiles->Lock());
    // Remote ids are searched over all files, so the cost grows with every line entry.
    for (TDebugFileRec* rec : DebugFiles->Records())
        for (const TDebugDocLineInfoRec& e : rec->Lines)
            if (e.RemoteId == remoteId) {
                entry = e;
                return true;
            }
    entry = TDebugDocLineInfoRec{};
    entry.FileIndex = -1;
    return false;
}

bool TCustomDebugger::AddLineInfo(int fileIndex, int line, int column, TDebugDocLineInfoRec* added) {
    TDebugFileLock rec = DebugFiles->FindByIndex(fileIndex);
    if (!rec) return false;
    TDebugDocLineInfoRec e;
    e.FileIndex = fileIndex;
    e.Line = line;
    e.Column = column;
    // Equal entries are not looked for. FindEntry returns the earliest, so a caller that wants one
    // entry for a place must search first.
    rec->Lines.push_back(e);
    if (added) *added = e;
    return true;
}

int TCustomDebugger::FrameCount() { return Location ? int(Location->Frames.size()) : 0; }

}  // namespace orvik
