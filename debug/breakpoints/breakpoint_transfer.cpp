// Breakpoints between the stores, the debugged-file records and the debuggee; the editor's
// debugger services.
#include "codemodel/files/parsed_file.h"
#include "codemodel/files/source_map.h"
#include "debug/breakpoints/breakpoint_store.h"
#include "debug/files/debug_files.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_hooks.h"
#include "foundation/files/files.h"
#include "foundation/settings/ini_files.h"

namespace orvik {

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
        TDebugFileLock rec = DebugFiles->FindByIndex(fileIndex);
        if (!rec) return;
        TDebugDocLineInfoRec* entry = nullptr;
        for (TDebugDocLineInfoRec& e : rec->Lines)
            if (e.Line == line && (!rec->HasSourceMap || e.Column == column)) {
                entry = &e;
                break;
            }
        newActive = !(entry && entry->Active);
        if (!entry) {
            TDebugDocLineInfoRec e;
            e.FileIndex = fileIndex;
            e.Line = line;
            rec->Lines.push_back(e);
            entry = &rec->Lines.back();
        }
        entry->Column = column;
        entry->Active = newActive;
        rec->Modified = true;
        copy = *rec;
    }
    std::string target = fileName;
    int targetLine = line, targetColumn = column;
    if (copy.SourceOf != -1) {
        std::string generated;
        TCustomSourceMap* map = nullptr;
        if (!GetGeneratedFileSourceMap(copy.SourceOf, generated, map) || !map || !map->Refresh()) return;
        int32_t genLine = 0, genColumn = 0;
        if (!map->GeneratedPositionFor(copy.SourceName, line, column, genLine, genColumn)) return;
        target = ResolveLinkedPath(generated);
        targetLine = genLine;
        targetColumn = genColumn;
        if (TDebugFileLock gen = DebugFiles->FindByIndex(copy.SourceOf)) {
            TDebugDocLineInfoRec e;
            e.FileIndex = gen->Index;
            e.Line = genLine;
            e.Column = genColumn;
            e.Active = newActive;
            e.Mapped = true;
            gen->Lines.push_back(e);
            gen->NoBreakpoints = false;
        }
    }
    FireBreakpointsChanged(fileName);
    DoSetBreakpoint(target, targetLine, targetColumn, newActive);
}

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
        send = rec->SourceOf == -1 && !rec->Lines.empty();
    }
    if (send) {
        DoRemoveBreakpoints(fileName);
        if (TDebugFileLock rec = DebugFiles->FindOrAdd(fileName, false, -1))
            for (TDebugDocLineInfoRec& e : rec->Lines) e.Active = false;
    }
    FireBreakpointsChanged(fileName);
}

void TCustomDebugger::RemoveAllBreakpoints() {
    for (const std::string& name : GetDebugFileNames(false)) RemoveFileBreakpoints(name);
}

void TCustomDebugger::DoRemoveBreakpoints(const std::string& fileName) {
    TDebugFileRec rec;
    if (!GetDebugFileRecByName(fileName, rec, false)) return;
    for (const TDebugDocLineInfoRec& e : rec.Lines)
        if (e.Active) DoSetBreakpoint(fileName, e.Line, e.Column, false);
}

void TCustomDebugger::LoadFileBreakpoints(int fileIndex) {
    TDebugFileLock rec = DebugFiles->FindByIndex(fileIndex);
    if (!rec) return;
    LoadBreakpointsFromStore(rec->Lines, rec->FileName);
    for (TDebugDocLineInfoRec& e : rec->Lines) e.FileIndex = rec->Index;
    rec->NoBreakpoints = rec->Lines.empty();
}

void TCustomDebugger::ResendAllFileBreakpoints() {
    std::vector<int> sources, others;
    {
        std::lock_guard lock(DebugFiles->Lock());
        for (TDebugFileRec* rec : DebugFiles->Records()) (rec->SourceOf != -1 ? sources : others).push_back(rec->Index);
    }
    for (int i : sources) LoadFileBreakpoints(i);
    for (int i : others) LoadFileBreakpoints(i);
}

bool TCustomDebugger::SendFileBreakpoints(int fileIndex) {
    TDebugFileRec rec;
    GetDebugFileRec(fileIndex, rec);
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
    if (DebuggerServices() == &gServices) SetDebuggerServices(nullptr);
}

}  // namespace orvik
