// What a session asks of its debugger back-end: stepping, pausing, resuming, breakpoints,
// evaluations, members and value edits. No request waits: it returns at once and its completion
// runs on the main thread, during the call when the back-end answers at once, else when the answer
// has come (through the back-end's TDebugAsyncRequest bookkeeping). A stop is not a completion: it
// comes as a debug event. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "debug/model/debug_types.h"

namespace orvik {

enum class TDebugStep : uint8_t { Into, Over, Out };

class IDebugProtocol {
public:
    using TSent = std::function<void()>;
    using TBreakpointSet = std::function<void(bool ok)>;
    using TEvaluated = std::function<void(bool ok, const TDebugPropertyInfo& info)>;
    using TListed = std::function<void(bool ok, const TDebugPropertyInfoArray& vars)>;
    using THintText = std::function<void(const std::string& text)>;
    using TValueSet = std::function<void(bool ok, const std::string& text)>;

    // Sent: the request is on its way (the stop that ends it comes as an event).
    virtual void StepAsync(TDebugStep step, TSent sent) = 0;
    virtual void PauseAsync(TSent sent) = 0;
    // RepeatLastStep: the last step goes on instead of running freely.
    virtual void ResumeAsync(bool repeatLastStep, TSent sent) = 0;
    virtual void SetBreakpointAsync(const std::string& fileName, int line, int column, bool enable,
                                    TBreakpointSet done) = 0;
    virtual void RemoveBreakpointsAsync(const std::string& fileName, TSent sent) = 0;
    // The value of Expr at the stop; not ok when not paused or the back-end gave no answer (a failed
    // evaluation is an answer: its Kind is kdEvaluationError, its Value the message).
    virtual void EvaluateAsync(const std::string& expr, TEvaluated done) = 0;
    // The hover hint's text ("" when not paused).
    virtual void EvaluateHintAsync(const std::string& expr, THintText done) = 0;
    // The members of Ref, or without a Ref the variables of Path (the stop's own when Path is empty).
    virtual void GetPropertiesAsync(const std::string& ref, const std::string& path, TListed done) = 0;
    // Sets a value and reads it back: ok when the value read back equals Value.
    virtual void SetValueAsync(const std::string& expr, const std::string& value, TValueSet done) = 0;
    // A running debuggee can be paused.
    virtual bool CanPause() = 0;
    // The back-end answers evaluations and listings later (its completions come after the call).
    virtual bool AnswersLater() = 0;

protected:
    ~IDebugProtocol() = default;
};

}  // namespace orvik
