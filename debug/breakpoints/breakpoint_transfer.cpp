// Breakpoints between the stores, the debugged-file records and the debuggee; the editor's
// debugger services.
#include <algorithm>

#include "codemodel/files/parsed_file.h"
#include "codemodel/files/source_map.h"
#include "debug/breakpoints/breakpoint_store.h"
#include "debug/files/debug_files.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/message_window.h"
#include "foundation/core/app_events.h"
#include "foundation/files/files.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/urls_and_programs.h"
#include "codemodel/registries/project_hooks.h"

namespace orvik {

namespace {

// A breakpoint of a source placed at its generated position in the generated file's record.
void AddMappedEntry(TDebugFileRec& generated, int line, int column, bool active) {
    // Stands for a breakpoint whose own entry lives in the source's record. LoadFileBreakpoints
    // and ToggleBreakpoint call this with the generated file's lock held, because the entry is
    // added to a record that other threads can read.
    TDebugDocLineInfoRec e;
    e.FileIndex = generated.Index;
    e.Line = line;
    e.Column = column;
    e.Active = active;
    // The mark tells a projection from a breakpoint set in the generated file itself:
    // MoveBreakpoint neither finds such an entry by line, nor moves it, nor counts it as occupying
    // a line.
    e.Mapped = true;
    generated.Lines.push_back(e);
    // LoadFileBreakpoints set this flag from the file's own stored entries, before anything was
    // projected, so a generated file with an empty section needs it taken back here.
    generated.NoBreakpoints = false;
}

}  // namespace

// Without a running session only the store changes. In a session the order is record, then store,
// then debuggee, and for a source of a generated file the debuggee is given the generated position
// instead of the one clicked.
void TCustomDebugger::ToggleBreakpoint(const std::string& fileName, int line, int column) {
    if (!Running.load()) {
        TBreakpointStore store;
        const std::string key = std::to_string(line);
        if (store.Ini().ValueExists(fileName, key)) store.Ini().DeleteKey(fileName, key);
        else store.Ini().WriteString(fileName, key, "1");
        FireBreakpointsChanged(fileName);
        return;
    }
    const int fileIndex = GetDebugFileIndex(fileName, true, -1);
    bool newActive = false;
    TDebugFileRec copy;
    {
        // The record is locked for this block only. What the later steps need is taken out in the
        // copy, so the store, the source map and the debuggee are reached without holding the
        // lock.
        TDebugFileLock rec = DebugFiles->FindByIndex(fileIndex);
        if (!rec) return;
        TDebugDocLineInfoRec* entry = nullptr;
        for (TDebugDocLineInfoRec& e : rec->Lines)
            if (e.Line == line && (!rec->HasSourceMap || e.Column == column)) {
                entry = &e;
                break;
            }
        // A missing entry and an inactive one both turn active. Switching off keeps the entry in
        // the record as inactive, and the next toggle finds it and uses it again.
        newActive = !(entry && entry->Active);
        if (!entry) {
            TDebugDocLineInfoRec e;
            e.FileIndex = fileIndex;
            e.Line = line;
            rec->Lines.push_back(e);
            // The pointer is taken after the push, since push_back may move the whole array and
            // would leave an earlier pointer dangling.
            entry = &rec->Lines.back();
        }
        entry->Column = column;
        entry->Active = newActive;
        rec->Modified = true;
        copy = *rec;
    }
    // The store follows the session: the next session and the gutter see what this one did.
    StoreBreakpointState(fileName, line, newActive);
    std::string target = fileName;
    int targetLine = line, targetColumn = column;
    // A record with SourceOf set is a source the debuggee does not run by that name. Its position
    // is translated through the map, and without a usable map or a generated position nothing is
    // sent.
    if (copy.SourceOf != -1) {
        std::string generated;
        TCustomSourceMap* map = nullptr;
        if (!GetGeneratedFileSourceMap(copy.SourceOf, generated, map) || !map || !map->Refresh()) return;
        int32_t genLine = 0, genColumn = 0;
        if (!map->GeneratedPositionFor(copy.SourceName, line, column, genLine, genColumn)) return;
        target = ResolveLinkedPath(generated);
        targetLine = genLine;
        targetColumn = genColumn;
        if (TDebugFileLock gen = DebugFiles->FindByIndex(copy.SourceOf)) AddMappedEntry(*gen, genLine, genColumn, newActive);
    }
    FireBreakpointsChanged(fileName);
    DoSetBreakpoint(target, targetLine, targetColumn, newActive);
}

// In a session this switches off the record's entries and tells the debuggee but leaves the store
// alone, so a later load brings the breakpoints back. ClearFileBreakpoints erases the stored
// section first for a lasting removal.
void TCustomDebugger::RemoveFileBreakpoints(const std::string& fileName) {
    if (!Running.load()) {
        TBreakpointStore store;
        store.Ini().EraseSection(fileName);
        FireBreakpointsChanged(fileName);
        return;
    }
    bool send = false;
    {
        TDebugFileLock rec = DebugFiles->FindOrAdd(fileName, true, -1);
        if (!rec) return;
        rec->Modified = true;
        rec->NoBreakpoints = false;
        // Only a file the debuggee knows by its own name is sent, and only when there is something
        // to remove.
        send = rec->SourceOf == -1 && !rec->Lines.empty();
    }
    if (send) {
        // The entries are made inactive after this call, not before: DoRemoveBreakpoints sends a
        // removal for active entries only and would find none. It also reads the record itself, so
        // the lock above is already released.
        DoRemoveBreakpoints(fileName);
        if (TDebugFileLock rec = DebugFiles->FindOrAdd(fileName, false, -1))
            for (TDebugDocLineInfoRec& e : rec->Lines) e.Active = false;
    }
    FireBreakpointsChanged(fileName);
}

void TCustomDebugger::ClearFileBreakpoints(const std::string& fileName) {
    // The user's clearing outlives the session (a Refresh's clearing does not: the store reloads).
    if (Running.load()) {
        // The block gives the store back before RemoveFileBreakpoints runs, which opens one of its
        // own when no session is running.
        TBreakpointStore store;
        store.Ini().EraseSection(fileName);
    }
    RemoveFileBreakpoints(fileName);
}

// Returns true when the entry took the new line or was dropped in favour of one already there. An
// unknown file, no matching entry, a projected entry, an unchanged line or a line below 1 gives
// false and leaves store and lines as they were.
bool TCustomDebugger::MoveBreakpoint(int fileIndex, int line, int toLine, int toColumn, const std::string& remoteId,
                                     std::string* dropped) {
    if (dropped) dropped->clear();
    std::string fileName;
    int fromLine = 0;
    {
        TDebugFileLock rec = DebugFiles->FindByIndex(fileIndex);
        if (!rec) return false;
        TDebugDocLineInfoRec* entry = nullptr;
        // The debuggee's id is tried first because it names one entry whatever its line. The line
        // is the fallback for an entry whose id is not recorded yet, and the id is then noted on
        // it even if the move below is refused.
        if (!remoteId.empty())
            for (TDebugDocLineInfoRec& e : rec->Lines)
                if (e.RemoteId == remoteId) {
                    entry = &e;
                    break;
                }
        if (!entry && line > 0)
            for (TDebugDocLineInfoRec& e : rec->Lines)
                if (e.Line == line && e.Active && !e.Mapped) {
                    entry = &e;
                    break;
                }
        if (!entry) return false;
        if (!remoteId.empty()) entry->RemoteId = remoteId;
        // a breakpoint projected from a source keeps its source's line
        if (entry->Mapped || entry->Line == toLine || toLine < 1) return false;
        fromLine = entry->Line;
        fileName = rec->FileName;
        // The position is kept as an index, both to skip the entry itself in the search for a
        // rival and to erase it. With breakpoints on 10 and 12, moving 10 to 12 erases the first
        // entry; with 12 free, its line simply becomes 12.
        const size_t at = size_t(entry - rec->Lines.data());
        bool taken = false;
        for (size_t i = 0; i < rec->Lines.size(); ++i)
            if (i != at && rec->Lines[i].Line == toLine && rec->Lines[i].Active && !rec->Lines[i].Mapped) taken = true;
        if (taken) {
            // the line has its own breakpoint already: one mark, one entry
            if (dropped) *dropped = entry->RemoteId;
            rec->Lines.erase(rec->Lines.begin() + std::ptrdiff_t(at));
        } else {
            entry->Line = toLine;
            entry->Column = toColumn;
        }
        rec->Modified = true;
    }
    // The store follows after the record's lock is released, and from the line the entry had
    // before the move, as its key is still the old line number.
    MoveStoredBreakpoint(fileName, fromLine, toLine);
    // the windows hear of it on the main thread (an adapter's answer may come on its reader)
    QueueDebugCall([move = TBreakpointMove{fileName, fromLine, toLine}]() mutable {
        // The move travels by value inside the queued call, since this method may have returned
        // before the call runs.
        FireAppEvent(BreakpointMovedEvent(), &move);
        FireBreakpointsChanged(move.FileName);
    });
    return true;
}

void TCustomDebugger::RemoveAllBreakpoints() {
    for (const std::string& name : GetDebugFileNames(false)) RemoveFileBreakpoints(name);
}

// Works on a copy of the record, so DoSetBreakpoint is called without the lock. The Active flags
// stay as they are; RemoveFileBreakpoints clears them afterwards.
void TCustomDebugger::DoRemoveBreakpoints(const std::string& fileName) {
    TDebugFileRec rec;
    if (!GetDebugFileRecByName(fileName, rec, false)) return;
    for (const TDebugDocLineInfoRec& e : rec.Lines)
        if (e.Active) DoSetBreakpoint(fileName, e.Line, e.Column, false);
}

std::string SourceMapLocalFile(const std::string& sourceName, const std::string& generatedFile,
                               const std::string& mapFile, const std::string& projectRoot) {
    static const std::string webpack = "webpack:";
    if (sourceName.compare(0, webpack.size(), webpack) == 0) {
        std::string rest = sourceName.substr(webpack.size());
        size_t skip = rest.find_first_not_of("/.");
        rest = skip == std::string::npos ? std::string() : rest.substr(skip);
        if (rest.compare(0, 2, "~/") == 0) rest = "node_modules/" + rest.substr(2);
        if (rest.empty()) return std::string();
        // The bundle's package: the nearest folder above it that holds "package.json", never
        // beyond the project's root.
        std::string root = projectRoot;
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        std::string folder = GetFileDir(generatedFile);
        std::string base = folder;
        for (;;) {
            if (CheckFileExists(folder + "/package.json")) {
                base = folder;
                break;
            }
            // The climb ends at the project's root or the top of the file system. Reaching the
            // root makes it the base; otherwise the generated file's own folder stays the base
            // when no package was found.
            if ((!root.empty() && IsSameFileName(folder, root)) || folder.empty() || folder == "/") {
                if (!root.empty() && IsSameFileName(folder, root)) base = folder;
                break;
            }
            const std::string up = GetFileDir(folder);
            if (up == folder) break;
            folder = up;
        }
        return ResolveRelativeFileName(rest, base);
    }
    std::string name = sourceName.compare(0, 7, "file://") == 0 ? UrlToFilePath(sourceName) : sourceName;
    if (name.empty()) return std::string();
    if (IsAbsolutePath(name)) return ResolveLinkedPath(name);
    return ResolveRelativeFileName(name, GetFileDir(mapFile.empty() ? generatedFile : mapFile));
}

// Loads a file's own entries and, when it is a generated file, adds the entries its sources hold
// at this moment as projections. Sources must therefore be loaded first, an order
// ResendAllFileBreakpoints takes care of.
void TCustomDebugger::LoadFileBreakpoints(int fileIndex) {
    {
        TDebugFileLock rec = DebugFiles->FindByIndex(fileIndex);
        if (!rec) return;
        LoadBreakpointsFromStore(rec->Lines, rec->FileName);
        for (TDebugDocLineInfoRec& e : rec->Lines) e.FileIndex = rec->Index;
        rec->NoBreakpoints = rec->Lines.empty();
        // A source stops here: its breakpoints reach the debuggee through the record of its
        // generated file.
        if (rec->SourceOf != -1) return;
    }
    std::string generated;
    TCustomSourceMap* map = nullptr;
    if (!GetGeneratedFileSourceMap(fileIndex, generated, map) || !map || !map->Refresh()) return;
    if (TDebugFileLock rec = DebugFiles->FindByIndex(fileIndex)) rec->HasSourceMap = true;
    std::string projectRoot;
    if (auto project = GetActiveProject()) projectRoot = project->GetRootDir();
    const std::vector<std::string> sources = map->Sources;
    for (const std::string& source : sources) {
        const std::string local = SourceMapLocalFile(source, generated, map->MapFile, projectRoot);
        if (local.empty() || !CheckFileExists(local)) continue;
        TDebugDocLineInfoRecArray lines;
        {
            TDebugFileLock src = DebugFiles->FindOrAdd(local, true, fileIndex);
            // A map may name the generated file as its own source. Marking it as a source of
            // itself would make SendFileBreakpoints pass over it.
            if (!src || src->Index == fileIndex) continue;
            src->SourceOf = fileIndex;
            src->SourceName = source;
            lines = src->Lines;
        }
        for (const TDebugDocLineInfoRec& e : lines) {
            int32_t genLine = 0, genColumn = 0;
            if (!map->GeneratedPositionFor(source, e.Line, e.Column, genLine, genColumn)) continue;
            if (TDebugFileLock gen = DebugFiles->FindByIndex(fileIndex)) AddMappedEntry(*gen, genLine, genColumn, true);
        }
    }
}

// The session's files: the main file, the scripts its page links and every file of the session
// store.
void TCustomDebugger::FillDebugFiles() {
    {
        std::lock_guard lock(DebugFiles->Lock());
        DebugFiles->Clear();
        DebugFiles->FindOrAdd(MainFile, true, -1);
    }
    for (const std::string& name : LinkedPageScripts(MainFile)) GetDebugFileIndex(name, true, -1);
    for (const std::string& name : BreakpointStoreFiles()) GetDebugFileIndex(name, true, -1);
    // every session starts with its files' breakpoints from the session store
    ResendAllFileBreakpoints();
}

void TCustomDebugger::ResendAllFileBreakpoints() {
    // The indexes are collected under the lock and loaded after it, because loading can add
    // records for the sources it meets.
    std::vector<int> sources, others;
    {
        std::lock_guard lock(DebugFiles->Lock());
        for (TDebugFileRec* rec : DebugFiles->Records()) (rec->SourceOf != -1 ? sources : others).push_back(rec->Index);
    }
    for (int i : sources) LoadFileBreakpoints(i);
    for (int i : others) LoadFileBreakpoints(i);
    // A generated file that met its sources only in this pass (the first one of a session) projected
    // them before their own entries were loaded: project them again now that they are.
    std::vector<int> generated;
    {
        std::lock_guard lock(DebugFiles->Lock());
        // Picks each generated file once whose source was not yet known as one when the pass
        // began. With bundle 0 and source 1 both in "others", 0 was loaded before 1 had entries,
        // so 0 is loaded again.
        for (TDebugFileRec* rec : DebugFiles->Records())
            if (rec->SourceOf != -1 && std::find(sources.begin(), sources.end(), rec->Index) == sources.end() &&
                std::find(generated.begin(), generated.end(), rec->SourceOf) == generated.end())
                generated.push_back(rec->SourceOf);
    }
    for (int i : generated) LoadFileBreakpoints(i);
}

bool TCustomDebugger::SendFileBreakpoints(int fileIndex) {
    TDebugFileRec rec;
    GetDebugFileRec(fileIndex, rec);
    // Sources are left out, since their breakpoints are sent as the projected entries of the
    // generated file.
    if (rec.FileName.empty() || rec.SourceOf != -1) return true;
    for (const TDebugDocLineInfoRec& e : rec.Lines)
        if (e.Active) DoSetBreakpoint(rec.FileName, e.Line, e.Column, true);
    return true;
}

bool TCustomDebugger::SendBreakpointsOfFile(const std::string& fileName) {
    return SendFileBreakpoints(GetDebugFileIndex(fileName, true, -1));
}

void TCustomDebugger::SendAllBreakpoints() {
    for (int i : GetDebugFileIndexes()) SendFileBreakpoints(i);
}

// ---- the editor's services ---------------------------------------------------------------------------

namespace {

class TDebuggerServicesImpl : public IDebuggerServices {
public:
    IEditorDebugger* GetActiveDebugger() override { return orvik::GetActiveDebugger(); }
    void ReadFileBreakpoints(TDebugDocLineInfoRecArray& items, const std::string& fileName) override {
        LoadBreakpointsFromStore(items, fileName);
    }
    void SaveFileBreakpoints(const std::string& fileName, const TDebugDocLineInfoRecArray& items) override {
        SaveBreakpointsToStore(fileName, items);
        FireBreakpointsChanged(fileName);
    }
    void WriteFileBreakpoints(const std::string& fileName, TBreakpointStore& store,
                              const TDebugDocLineInfoRecArray& items) override {
        WriteBreakpointsToIni(fileName, store.Ini(), items);
    }
};

TDebuggerServicesImpl gServices;

}  // namespace

void InstallDebuggerServices() { SetDebuggerServices(&gServices); }

void RemoveDebuggerServices() {
    // Services that someone else has installed since are left in place.
    if (DebuggerServices() == &gServices) SetDebuggerServices(nullptr);
}

}  // namespace orvik
