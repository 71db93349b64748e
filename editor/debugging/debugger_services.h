// What the editor needs of the debugger framework, which lives in a higher layer: the breakpoint
// record, the active debugger's breakpoint operations and the breakpoint store. The debugger
// installs its services at start-up; without them the editor's gutter still shows and edits marks.
#pragma once

#include <string>
#include <vector>

namespace orvik {

// One breakpoint or line information of a debugged file.
struct TDebugDocLineInfoRec {
    int FileIndex = 0;
    int PassCount = 0;      // the second value of a stored breakpoint (0 when none)
    int Line = 0;           // 1-based
    int Column = 0;         // the first non-blank column of the line when loaded from a store
    bool Active = false;    // the breakpoint is set (enabled)
    std::string Condition;  // the third value of a stored breakpoint
    std::string RemoteId;   // the debuggee's identifier of the breakpoint
    bool Mapped = false;    // projected onto a generated file from one of its sources
};
using TDebugDocLineInfoRecArray = std::vector<TDebugDocLineInfoRec>;

// The breakpoint store, opened and locked by a caller (defined by the debugger framework).
class TBreakpointStore;

// The breakpoint operations of a debugger (the debugger base class implements them).
class IEditorDebugger {
public:
    virtual ~IEditorDebugger() = default;
    // Toggles the breakpoint of a file line in the store and, while debugging, in the script host.
    virtual void ToggleBreakpoint(const std::string& fileName, int line, int column) = 0;
    // Removes every breakpoint of the file.
    virtual void ClearFileBreakpoints(const std::string& fileName) = 0;
};

class IDebuggerServices {
public:
    virtual ~IDebuggerServices() = default;
    // The active debugger; when none is set, the default debugger becomes active.
    virtual IEditorDebugger* GetActiveDebugger() = 0;
    // The stored breakpoints of a file.
    virtual void ReadFileBreakpoints(TDebugDocLineInfoRecArray& items, const std::string& fileName) = 0;
    // Opens and locks the store and rewrites the file's breakpoints from Items.
    virtual void SaveFileBreakpoints(const std::string& fileName, const TDebugDocLineInfoRecArray& items) = 0;
    // The same into a store the caller has opened and locked.
    virtual void WriteFileBreakpoints(const std::string& fileName, TBreakpointStore& store,
                                      const TDebugDocLineInfoRecArray& items) = 0;
};

// The installed services (null: none). The debugger installs them; they outlive every editor.
IDebuggerServices* DebuggerServices();
void SetDebuggerServices(IDebuggerServices* services);

}  // namespace orvik
