// Evaluation and the property tree of the Active Scripting back-end.
// (Placeholder bodies: the evaluation replaces this file.)
#include "debug/activescript/ms_debugger.h"

namespace orvik {

void TMSDebugger::DoEvaluateGlobal(const std::string&, std::string& text) { text.clear(); }
void TMSDebugger::DoEvaluateText(const std::string&, TDebugAsyncRequest*, std::string& text) { text.clear(); }
void TMSDebugger::DoEvaluateHint(const std::string&, TDebugPropertyInfo&, TDebugPropertyInfoArray&, std::string& text) {
    text.clear();
}
void TMSDebugger::DoEvaluateToString(const std::string&, std::string& text) { text.clear(); }
bool TMSDebugger::DoEvaluate(const std::string&, TDebugPropertyInfo&, TDebugAsyncRequest*) { return false; }
bool TMSDebugger::DoSetValue(const std::string&, const std::string&) { return false; }
bool TMSDebugger::DoGetVariables(const std::string&, TDebugPropertyInfoArray&, bool, TDebugAsyncRequest*) {
    return false;
}
std::u16string TMSDebugger::EvaluateGlobalExpr(const std::u16string&, std::uint32_t) { return {}; }
std::u16string TMSDebugger::EvaluateInFrame(const std::u16string&, std::uint32_t) { return {}; }
std::u16string TMSDebugger::EvaluateInFrame(const std::u16string& expr) { return EvaluateInFrame(expr, 7); }
bool TMSDebugger::EvaluateToProperty(const std::u16string&, std::shared_ptr<IDebugProperty>& prop, std::uint32_t) {
    prop.reset();
    return false;
}
bool TMSDebugger::SetPropertyValue(const std::u16string&, const std::u16string&) { return false; }
int TMSDebugger::EnumPropertyMembers(const std::shared_ptr<IDebugProperty>&, TPropertyCallback, void*,
                                     const std::string&) {
    return 0;
}
bool TMSDebugger::HasPropertyMembers(const std::shared_ptr<IDebugProperty>&) { return false; }
void TMSDebugger::FillPropertyInfo(TDebugPropertyInfo&, const DebugPropertyInfo&) {}
void TMSDebugger::AddPropertyInfo(const DebugPropertyInfo&, void*) {}
bool TMSDebugger::IsObjectValue(const std::u16string&) { return false; }
bool TMSDebugger::IsHiddenMember(const std::u16string&) { return false; }

}  // namespace orvik
