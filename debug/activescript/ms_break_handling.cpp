// Stops, stepping and the event sink's events of the Active Scripting back-end.
// (Placeholder bodies: the break handling replaces this file.)
#include "debug/activescript/ms_debugger.h"

namespace orvik {

void TMSDebugger::HandleMessage(TDebugMessage& msg) { THtmlDebugger::HandleMessage(msg); }
void TMSDebugger::DoStepInto() {}
void TMSDebugger::DoStepOver() {}
void TMSDebugger::DoStepOut() {}
void TMSDebugger::DoPause() {}
void TMSDebugger::DoResume(bool) {}
void TMSDebugger::ResumeBreak(BREAKRESUMEACTION) {}
void TMSDebugger::DisconnectScriptUI() {}
bool TMSDebugger::ShouldStopHere() { return false; }
bool TMSDebugger::HasBreakpointAtStop() { return false; }
void TMSDebugger::StepTowardsBreakpoint() {}
void TMSDebugger::ContinueAfterStop() {}
void TMSDebugger::ReportStop(bool) {}
void TMSDebugger::ReportExceptionStop() {}

HRESULT TScriptEventHandler::onAddApplication(std::shared_ptr<IRemoteDebugApplication>, std::uint32_t) { return S_OK; }
HRESULT TScriptEventHandler::onRemoveApplication(std::shared_ptr<IRemoteDebugApplication>, std::uint32_t) {
    return S_OK;
}
HRESULT TScriptEventHandler::onAddChild(std::shared_ptr<IDebugApplicationNode>) { return S_OK; }
HRESULT TScriptEventHandler::onRemoveChild(std::shared_ptr<IDebugApplicationNode>) { return S_OK; }
HRESULT TScriptEventHandler::onDetach() { return S_OK; }
HRESULT TScriptEventHandler::onAttach(std::shared_ptr<IDebugApplicationNode>) { return S_OK; }

}  // namespace orvik
