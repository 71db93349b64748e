// Small types every debugger back-end and window shares: the message of a back-end's own window,
// the session states and step modes, the option and status sets, evaluated values and the record
// of a request answered later.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "documents/frames/main_form_messages.h"

namespace orvik {

class TCustomDebugger;

// A message to a back-end's own window: WM_USER with WParam (3000 for the framework's codes) and
// LParam (the code, or a back-end's own record).
struct TDebugMessage {
    uint32_t Msg = WM_USER;
    intptr_t WParam = 0;
    TMsgParam LParam;
    intptr_t Result = 0;
};

// Where a debugging session is; the state event announces each as it is entered (a byte).
enum class TDebuggerState : uint8_t {
    Idle = 0,
    Starting = 1,
    Prepared = 2,
    CommandLineBuilt = 3,
    Launched = 4,
    Connected = 5,  // running: connected, or started with captured output
    Stopping = 6,
    RefreshBegin = 7,
    RefreshFilesPrepared = 8,
    Stopped = 9,
    NotResponding = 10,
};

// Step modes: how execution was last resumed.
inline constexpr uint8_t smRun = 1;
inline constexpr uint8_t smStepInto = 2;
inline constexpr uint8_t smStepOver = 3;
inline constexpr uint8_t smStepOut = 4;

// A small set over an enumeration (bit N for member N).
template <class E, class T>
class TEnumSet {
public:
    TEnumSet() = default;
    TEnumSet(std::initializer_list<E> members) {
        for (E e : members) Include(e);
    }
    bool Has(E e) const { return (FBits & Bit(e)) != 0; }
    void Include(E e) { FBits = T(FBits | Bit(e)); }
    void Exclude(E e) { FBits = T(FBits & ~Bit(e)); }
    void Clear() { FBits = 0; }
    T Bits() const { return FBits; }
    bool operator==(const TEnumSet& other) const = default;

private:
    static T Bit(E e) { return T(T(1) << unsigned(e)); }
    T FBits = 0;
};

// Session options (Prepare resets them to IgnoreExceptions alone).
enum class TDebuggerOption : uint8_t {
    RefreshResendsBreakpoints,  // Refresh without a temporary folder loads every file's breakpoints again
    KeepSocket,                 // the socket back-ends keep their connection object across sessions
    FilterForcedStops,          // stops are filtered even while ShowNextStop is set
    IgnoreExceptions,           // the debuggee is not asked to pause on exceptions
    ReportScriptEnd,            // the end-of-script line is written also without captured output
    KeepProcess,                // the launched process outlives a failed connection and Stop
};
using TDebuggerOptions = TEnumSet<TDebuggerOption, uint8_t>;

// Session status (Prepare resets it to SkipToMainFile and ReloadPending).
enum class TDebuggerStatus : uint8_t {
    BackEndFlag1,
    ShowNextStop,            // the next stop is shown without filtering
    BackEndFlag3,
    PausedAfterReload,       // a pause was asked because the page reloaded
    SkipToMainFile,          // after a start at the first statement, stops outside MainFile step out
    ReloadPending,           // the next page load is one the session caused
    BreakpointsDeactivated,  // switched off in the debuggee after a reload in the background
    ArgsHadEnvVars,          // expanding the run arguments replaced a %NAME% reference
};
using TDebuggerStatusSet = TEnumSet<TDebuggerStatus, uint16_t>;

// One evaluated value or variable.
struct TDebugPropertyInfo {
    std::string Name;
    std::string TypeName;
    std::string Value;
    uint8_t Kind = 0;  // the back-end's kind code (Chrome: 1 object, 2 function)
    bool HasChildren = false;
    std::string Ref;  // the debuggee's reference of the value, for listing its members
    int Id = 0;
};
using TDebugPropertyInfoArray = std::vector<TDebugPropertyInfo>;
// The Kind of a value that is the message of a failed evaluation: shown as it is, never expanded,
// and no hint.
inline constexpr uint8_t kdEvaluationError = 255;

// A request a back-end may answer later. The callback always runs on the main thread; an
// evaluation answers with one element, a variables request with the values.
struct TDebugAsyncRequest {
    void* Tag = nullptr;  // the tree node the answer is for
    std::function<void(void* tag, const TDebugPropertyInfoArray& answer)> Callback;
    uint8_t NodeKind = 0;
    bool Pending = false;  // the back-end will answer later
    bool ScopeFlag = false;
};

}  // namespace orvik
