// The arguments of the Debug Adapter Protocol requests the client sends, one small record each,
// written with the JSON member writer (strings escaped, compact as the adapter's log shows them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/text/json_writer.h"

namespace orvik {

struct TDapInitializeArgs {
    std::string AdapterId;
    std::string Text() const { return TJsonMembers().String("adapterID", AdapterId).Object(); }
};

struct TDapThreadArgs {
    int64_t ThreadId = 0;
    std::string Text() const { return TJsonMembers().Integer("threadId", ThreadId).Object(); }
};

// Lines is the complete set for Path, because the protocol replaces a source's breakpoints with
// each request. An empty Lines is therefore meaningful: it clears the file.
struct TDapSetBreakpointsArgs {
    std::string Path;
    std::vector<int> Lines;
    std::string Text() const {
        std::string list;
        for (int line : Lines) list += (list.empty() ? "" : ",") + TJsonMembers().Integer("line", line).Object();
        // Raw takes the source object and the list as finished JSON; String would quote them as
        // text.
        return TJsonMembers().Raw("source", TJsonMembers().String("path", Path).Object()).Raw("breakpoints", "[" + list + "]").Object();
    }
};

struct TDapEvaluateArgs {
    std::string Expression;
    int64_t FrameId = 0;
    std::string Text() const { return TJsonMembers().String("expression", Expression).Integer("frameId", FrameId).Object(); }
};

struct TDapScopesArgs {
    int64_t FrameId = 0;
    std::string Text() const { return TJsonMembers().Integer("frameId", FrameId).Object(); }
};

// The reference comes from an earlier scopes or variables answer and is valid only while the
// program stays stopped.
struct TDapVariablesArgs {
    int64_t VariablesReference = 0;
    std::string Text() const {
        return TJsonMembers().Integer("variablesReference", VariablesReference).Object();
    }
};

struct TDapSetExpressionArgs {
    std::string Expression, Value;
    int64_t FrameId = 0;
    std::string Text() const {
        return TJsonMembers().String("expression", Expression).String("value", Value).Integer("frameId", FrameId).Object();
    }
};

// The variable is found by Name inside the container VariablesReference, so no frame id is needed.
struct TDapSetVariableArgs {
    int64_t VariablesReference = 0;
    std::string Name, Value;
    std::string Text() const {
        return TJsonMembers()
            .Integer("variablesReference", VariablesReference)
            .String("name", Name)
            .String("value", Value)
            .Object();
    }
};

}  // namespace orvik
