// The base's IDebugProtocol: each request through the operations the back-ends override, the
// answers of a back-end that answers later through its TDebugAsyncRequest callbacks.
#include <memory>

#include "debug/framework/custom_debugger.h"

namespace orvik {

void TCustomDebugger::StepAsync(TDebugStep step, TSent sent) {
    switch (step) {
        case TDebugStep::Into:
            StepInto();
            break;
        case TDebugStep::Over:
            StepOver();
            break;
        case TDebugStep::Out:
            StepOut();
            break;
    }
    if (sent) sent();
}

void TCustomDebugger::PauseAsync(TSent sent) {
    Pause();
    if (sent) sent();
}

void TCustomDebugger::ResumeAsync(bool repeatLastStep, TSent sent) {
    Continue(repeatLastStep);
    if (sent) sent();
}

void TCustomDebugger::SetBreakpointAsync(const std::string& fileName, int line, int column, bool enable,
                                         TBreakpointSet done) {
    const bool ok = DoSetBreakpoint(fileName, line, column, enable);
    if (done) done(ok);
}

void TCustomDebugger::RemoveBreakpointsAsync(const std::string& fileName, TSent sent) {
    DoRemoveBreakpoints(fileName);
    if (sent) sent();
}

void TCustomDebugger::EvaluateAsync(const std::string& expr, TEvaluated done) {
    if (!done) return;
    TDebugPropertyInfo info;
    info.Name = expr;
    if (!Paused.load()) {
        done(false, info);
        return;
    }
    // Answered once: by the callback (later, or at once by a back-end that calls it during the
    // request), else by what the request gave back.
    auto finish = std::make_shared<TEvaluated>(std::move(done));
    auto answered = std::make_shared<bool>(false);
    TDebugAsyncRequest request;
    request.Callback = [finish, answered, expr](void*, const TDebugPropertyInfoArray& answer) {
        if (*answered) return;
        *answered = true;
        TDebugPropertyInfo got = answer.empty() ? TDebugPropertyInfo{} : answer.front();
        if (got.Name.empty()) got.Name = expr;
        (*finish)(!answer.empty(), got);
    };
    const bool ok = DoEvaluate(expr, info, &request);
    if (request.Pending || *answered) return;
    *answered = true;
    (*finish)(ok, info);
}

void TCustomDebugger::GetPropertiesAsync(const std::string& ref, const std::string& path, TListed done) {
    if (!done) return;
    if (!Paused.load()) {
        done(false, {});
        return;
    }
    // One answer: what the back-end listed during the call, then what its callback brought.
    struct TListing {
        TListed Done;
        TDebugPropertyInfoArray AtOnce;
        bool Returned = false, Answered = false, Later = false;
        TDebugPropertyInfoArray Came;
    };
    auto listing = std::make_shared<TListing>();
    listing->Done = std::move(done);
    const auto finish = [listing] {
        if (listing->Answered) return;
        listing->Answered = true;
        TDebugPropertyInfoArray all = std::move(listing->AtOnce);
        all.insert(all.end(), listing->Came.begin(), listing->Came.end());
        listing->Done(!all.empty(), all);
    };
    TDebugAsyncRequest request;
    request.Callback = [listing, finish](void*, const TDebugPropertyInfoArray& vars) {
        if (listing->Later) return;
        listing->Later = true;
        listing->Came = vars;
        // an answer given during the call waits for the part the call itself returns
        if (listing->Returned) finish();
    };
    if (!ref.empty()) DoGetProperties(ref, listing->AtOnce, true, &request);
    else DoGetVariables(path, listing->AtOnce, true, &request);
    listing->Returned = true;
    if (!request.Pending || listing->Later) finish();
}

}  // namespace orvik
