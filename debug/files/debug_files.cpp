// The debugged-file records and their list; the current location.
#include "debug/files/debug_files.h"

#include <algorithm>
#include <charconv>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "foundation/files/files.h"

namespace orvik {

// Holds the debugged-file records in one vector ordered by file name, and hands a record out
// together with the list's lock, so the list stays still for as long as the caller keeps the
// returned object. A record's Index is its arrival number and not its place in the vector, which
// is why names are found by binary search and the other keys by a scan. The location methods at
// the top take no lock.
void TBreakPoint::Clear() {
    Frames.clear();
    Line = 0;
    FileIndex = -1;
    FileName.clear();
    ThreadId.clear();
}

void TBreakPoint::AddFrame(const std::string& id, const std::string& name, int fileIndex, int line) {
    TDebugFrameStack f;
    f.Id = id;
    f.Name = name;
    f.FileIndex = fileIndex;
    f.Line = line;
    Frames.push_back(std::move(f));
}

void TBreakPoint::GetFrameId(int index, std::string& id) const {
    if (index >= 0 && size_t(index) < Frames.size()) id = Frames[size_t(index)].Id;
    else id.clear();
}

int TBreakPoint::ThreadIdAsInteger() const {
    int value = 0;
    const char* b = ThreadId.data();
    const char* e = b + ThreadId.size();
    auto r = std::from_chars(b, e, value);
    // The number must fill the whole text: "12" gives 12, while "12a" and an empty id give 1.
    return r.ec == std::errc() && r.ptr == e && !ThreadId.empty() ? value : 1;
}

int TDebugFilesList::Count() {
    std::lock_guard lock(FLock);
    return int(FItems.size());
}

void TDebugFilesList::Clear() {
    std::lock_guard lock(FLock);
    FItems.clear();
}

TDebugFileLock TDebugFilesList::FindOrAdd(const std::string& fileName, bool create, int context) {
    std::unique_lock lock(FLock);
    auto it = std::lower_bound(FItems.begin(), FItems.end(), fileName, [](const auto& rec, const std::string& name) {
        return CompareFileNames(rec->FileName, name) < 0;
    });
    if (it != FItems.end() && CompareFileNames((*it)->FileName, fileName) == 0) return {std::move(lock), it->get()};
    if (!create) return {};
    auto rec = std::make_unique<TDebugFileRec>();
    // Counted before the insertion: the third file gets Index 2 even when its name sorts first.
    rec->Index = int(FItems.size());
    rec->FileName = fileName;
    rec->SourceOf = context;
    if (TLangsFilesList* files = GetLangsFilesList()) {
        IPtr<ILangsFile> model;
        if (files->FindFile(fileName, model)) rec->Model = model;
    }
    TDebugFileRec* p = rec.get();
    // Inserting at the place the search found keeps the order the next search needs. P stays good,
    // since the vector moves pointers and not records.
    FItems.insert(it, std::move(rec));
    return {std::move(lock), p};
}

TDebugFileLock TDebugFilesList::FindByIndex(int fileIndex) {
    std::unique_lock lock(FLock);
    for (auto& rec : FItems)
        if (rec->Index == fileIndex) return {std::move(lock), rec.get()};
    return {};
}

TDebugFileLock TDebugFilesList::FindByRemoteName(const std::string& remoteName) {
    // Records without a remote name hold an empty one, so an empty key would match the first of
    // them.
    if (remoteName.empty()) return {};
    std::unique_lock lock(FLock);
    for (auto& rec : FItems)
        if (rec->RemoteName == remoteName) return {std::move(lock), rec.get()};
    return {};
}

void TDebugFilesList::SetNoBreakpoints(int fileIndex, bool value) {
    if (TDebugFileLock rec = FindByIndex(fileIndex)) rec->NoBreakpoints = value;
}

std::vector<TDebugFileRec*> TDebugFilesList::Records() {
    std::lock_guard lock(FLock);
    std::vector<TDebugFileRec*> list;
    for (auto& rec : FItems) list.push_back(rec.get());
    return list;
}

}  // namespace orvik
