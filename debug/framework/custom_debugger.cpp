// The debugger back-end base.
#include "debug/framework/custom_debugger.h"

#include <algorithm>

#include "debug/framework/debug_events.h"
#include "foundation/core/app_events.h"
#include "foundation/files/files.h"

namespace orvik {

TCustomDebugger::TCustomDebugger(std::string id) : FId(std::move(id)) {}

TCustomDebugger::~TCustomDebugger() = default;

bool TCustomDebugger::Run(const std::string&, const TCommandInfo&) { return false; }

bool TCustomDebugger::Debug(const std::string&, const TCommandInfo&) { return false; }

void TCustomDebugger::StepInto() { StepMode = smStepInto; }

void TCustomDebugger::StepOver() { StepMode = smStepOver; }

void TCustomDebugger::Stop() {
    const bool was = FRunning.exchange(false);
    FPaused.store(false);
    if (was) ReportState(dsStopped);
}

void TCustomDebugger::SetRunning(bool running) {
    if (FRunning.exchange(running) == running) return;
    if (!running) FPaused.store(false);
    ReportState(running ? dsStarting : dsStopped);
}

bool TCustomDebugger::GetCallStackTop(std::string& fileName, int& line) {
    fileName.clear();
    line = 0;
    return false;
}

void TCustomDebugger::AddSourcePath(const std::string& folder) {
    if (folder.empty()) return;
    auto same = [&](const std::string& f) { return IsSameFileName(f, folder); };
    if (std::none_of(FSourcePaths.begin(), FSourcePaths.end(), same)) FSourcePaths.push_back(folder);
}

bool TCustomDebugger::EvaluateExpression(const std::string&, std::string& value) {
    value.clear();
    return false;
}

void TCustomDebugger::ReportState(int state) {
    FSessionState.store(state);
    TDebuggerStateData data{this, state};
    FireAppEvent(DebuggerStateEvent(), &data);
}

}  // namespace orvik
