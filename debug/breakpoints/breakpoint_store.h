// The breakpoint stores: the session store that the editor's gutter and every session share (an
// ini file per program instance in the temporary folder), the persistent "BreakInfo.ini" kept
// beside the projects, and the value format "1[,passcount[,condition]]".
#pragma once

#include <string>
#include <vector>

#include "editor/debugging/debugger_services.h"
#include "foundation/core/base.h"

namespace orvik {

class IFPThreadIniFileUTF8;
class IFPIniFileUTF8;

// The session store opened and held under its update lock (a series of writes is one unit).
class TBreakpointStore {
public:
    TBreakpointStore();
    explicit TBreakpointStore(const std::string& fileName);
    ~TBreakpointStore();
    TBreakpointStore(const TBreakpointStore&) = delete;
    TBreakpointStore& operator=(const TBreakpointStore&) = delete;
    IFPIniFileUTF8& Ini();

private:
    IPtr<IFPThreadIniFileUTF8> FFile;
    IPtr<IFPIniFileUTF8> FIni;
};

// The store value of an entry; empty for an inactive entry.
std::string BreakpointValue(const TDebugDocLineInfoRec& entry);
// An entry from a key and value; false when the key is not a line number above 0 or the value is empty.
bool ReadBreakpointValue(const std::string& key, const std::string& value, TDebugDocLineInfoRec& entry);

// The entries of FileName's section of the session store, in key order, with columns from the
// file's text (its model's, else the file's).
void LoadBreakpointsFromStore(TDebugDocLineInfoRecArray& lines, const std::string& fileName);
// Erases FileName's section of Ini and writes one key per active entry.
void WriteBreakpointsToIni(const std::string& fileName, IFPIniFileUTF8& ini, const TDebugDocLineInfoRecArray& lines);
// WriteBreakpointsToIni on the session store under its update lock.
void SaveBreakpointsToStore(const std::string& fileName, const TDebugDocLineInfoRecArray& lines);
// The files with a section in the session store, in section order.
std::vector<std::string> BreakpointStoreFiles();
// The column (0-based bytes) of the first non-blank character of line Line (from 1) of Text; 0
// when the line is not in the text.
int FirstNonBlankColumn(const std::string& text, int line);

// The scripts a page links (its model's script links from the second on, library files left out).
std::vector<std::string> LinkedPageScripts(const std::string& pageFile);

// The local file of a source a generated file's map names: "webpack:" names under the nearest
// folder above GeneratedFile holding "package.json" (never above ProjectRoot; "~/" is
// "node_modules/"), file URLs as paths, absolute names with their links resolved, relative ones
// against the map file's folder. Empty when the name gives none.
std::string SourceMapLocalFile(const std::string& sourceName, const std::string& generatedFile,
                               const std::string& mapFile, const std::string& projectRoot);

// Fired (data: the file name, a std::string) whenever a breakpoint is set, changed or removed.
int BreakpointsChangedEvent();
void FireBreakpointsChanged(const std::string& fileName);

// A breakpoint the debuggee placed on another line than the one it was set on (a line without
// code moves to the next statement). Fired on the main thread with this record as data.
struct TBreakpointMove {
    std::string FileName;
    int FromLine = 0;
    int ToLine = 0;
};
int BreakpointMovedEvent();

// The session store's key of one line made to follow a breakpoint set (kept with its pass count
// and condition when it is there) or removed during a session.
void StoreBreakpointState(const std::string& fileName, int line, bool active);
// The stored breakpoint of FromLine moved to ToLine (dropped when ToLine has one already).
void MoveStoredBreakpoint(const std::string& fileName, int fromLine, int toLine);

// Installs the editor's debugger services (IDebuggerServices) over the stores and the active debugger.
void InstallDebuggerServices();
void RemoveDebuggerServices();

}  // namespace orvik
