// The answers of a debugger's requests for a test that needs them before it goes on: the request
// goes out through IDebugProtocol and the test runs the main-thread queue until its completion came
// (the test waits, the debugger does not).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "debug/framework/debug_protocol.h"
#include "foundation/threads/thread.h"

namespace orvik::test {

namespace protocol_answers {
// Runs the main-thread queue until Came holds or Ms passed.
template <typename TCame>
bool Await(const TCame& came, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!came()) {
        if (std::chrono::steady_clock::now() > end) return false;
        CheckSynchronize(10);
    }
    return true;
}
}  // namespace protocol_answers

// EvaluateAsync's answer: false when it was not ok or did not come within Ms.
inline bool EvaluatedValue(IDebugProtocol& protocol, const std::string& expr, TDebugPropertyInfo& info,
                           int ms = 10000) {
    auto got = std::make_shared<std::pair<bool, bool>>(false, false);  // came, ok
    auto value = std::make_shared<TDebugPropertyInfo>();
    protocol.EvaluateAsync(expr, [got, value](bool ok, const TDebugPropertyInfo& answer) {
        *got = {true, ok};
        *value = answer;
    });
    if (!protocol_answers::Await([&] { return got->first; }, ms)) return false;
    info = *value;
    return got->second;
}

// The value's text ("" when none came).
inline std::string EvaluatedText(IDebugProtocol& protocol, const std::string& expr, int ms = 10000) {
    TDebugPropertyInfo info;
    return EvaluatedValue(protocol, expr, info, ms) ? info.Value : std::string();
}

// GetPropertiesAsync's answer: false when it was not ok or did not come within Ms.
inline bool ListedValues(IDebugProtocol& protocol, const std::string& ref, const std::string& path,
                         TDebugPropertyInfoArray& vars, int ms = 10000) {
    auto got = std::make_shared<std::pair<bool, bool>>(false, false);
    auto list = std::make_shared<TDebugPropertyInfoArray>();
    protocol.GetPropertiesAsync(ref, path, [got, list](bool ok, const TDebugPropertyInfoArray& answer) {
        *got = {true, ok};
        *list = answer;
    });
    vars.clear();
    if (!protocol_answers::Await([&] { return got->first; }, ms)) return false;
    vars = *list;
    return got->second;
}

// The hover hint's text ("" when none came).
inline std::string HintOf(IDebugProtocol& protocol, const std::string& expr, int ms = 10000) {
    auto got = std::make_shared<std::pair<bool, std::string>>(false, std::string());
    protocol.EvaluateHintAsync(expr, [got](const std::string& text) { *got = {true, text}; });
    protocol_answers::Await([&] { return got->first; }, ms);
    return got->second;
}

// SetValueAsync's answer: ok when the value read back equals Value (Back: that text).
inline bool ValueSet(IDebugProtocol& protocol, const std::string& expr, const std::string& value,
                     std::string* back = nullptr, int ms = 10000) {
    auto got = std::make_shared<std::pair<bool, bool>>(false, false);
    auto text = std::make_shared<std::string>();
    protocol.SetValueAsync(expr, value, [got, text](bool ok, const std::string& read) {
        *got = {true, ok};
        *text = read;
    });
    const bool came = protocol_answers::Await([&] { return got->first; }, ms);
    if (back) *back = *text;
    return came && got->second;
}

}  // namespace orvik::test
