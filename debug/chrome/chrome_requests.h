// The DevTools requests the back-end sends, one small record each: the method and its parameters,
// written with the JSON member writer (values escaped, the spacing each method has always had).
// Ids the debuggee handed out (call frames, objects, scripts, breakpoints) are kept as received and
// escaped only here.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/text/json_writer.h"

namespace orvik {

struct TDevToolsSetBreakpointsActive {
    static constexpr const char* Method = "setBreakpointsActive";
    bool Active = false;
    std::string Params() const { return TJsonMembers(true).Boolean("active", Active).Text(); }
};

struct TDevToolsSetPauseOnExceptions {
    static constexpr const char* Method = "setPauseOnExceptions";
    std::string State = "uncaught";
    std::string Params() const { return TJsonMembers().String("state", State).Text(); }
};

struct TDevToolsNavigate {
    static constexpr const char* Method = "Page.navigate";
    std::string Url;
    std::string Params() const { return TJsonMembers(true).String("url", Url).Text(); }
};

// "lineNumber" and "columnNumber" without a blank after the colon, "url" with one; blanks after
// the commas.
struct TDevToolsSetBreakpointByUrl {
    static constexpr const char* Method = "setBreakpointByUrl";
    int LineNumber = 0;  // zero-based
    int ColumnNumber = 0;
    std::string Url;
    std::string Params() const {
        return TJsonMembers(false, true)
            .Integer("lineNumber", LineNumber)
            .Integer("columnNumber", ColumnNumber)
            .ColonBlank(true)
            .Url("url", Url)
            .Text();
    }
};

struct TDevToolsRemoveBreakpoint {
    static constexpr const char* Method = "removeBreakpoint";
    std::string BreakpointId;
    std::string Params() const { return TJsonMembers(true).String("breakpointId", BreakpointId).Text(); }
};

struct TDevToolsEvaluate {
    static constexpr const char* Method = "Runtime.evaluate";
    std::string Expression;
    std::string Params() const { return TJsonMembers(true).String("expression", Expression).Text(); }
};

struct TDevToolsEvaluateOnCallFrame {
    static constexpr const char* Method = "evaluateOnCallFrame";
    std::string CallFrameId;
    std::string Expression;
    std::string Params() const {
        return TJsonMembers().String("callFrameId", CallFrameId).String("expression", Expression).Text();
    }
};

struct TDevToolsGetProperties {
    static constexpr const char* Method = "Runtime.getProperties";
    std::string ObjectId;
    std::string Params() const { return TJsonMembers(true).String("objectId", ObjectId).Text(); }
};

struct TDevToolsGetScriptSource {
    static constexpr const char* Method = "getScriptSource";
    std::string ScriptId;
    std::string Params() const { return TJsonMembers().String("scriptId", ScriptId).Text(); }
};

// The message text: id, method and, when there are any, params; one blank after each colon and comma.
inline std::string DevToolsMessageText(int32_t id, const std::string& method, const std::string& params) {
    TJsonMembers m(true, true);
    m.Integer("id", id).String("method", method);
    if (!params.empty()) m.Raw("params", "{" + params + "}");
    return m.Object();
}

}  // namespace orvik
