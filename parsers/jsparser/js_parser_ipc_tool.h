// The window's parser: sends a text to the parser's tool process (kind 1) and reads the JSON
// syntax tree it answers.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/base.h"
#include "parsers/ipc/ipc_tool_client.h"

namespace orvik {

class IJsonObject;

// The longest source sent to the parser's tool process. A longer one gets no tree: its tree's
// text passes the longest reply (eight or more bytes per source byte; the 100 MB script of the
// benchmarks makes 1.1 GB) or its parse outlasts the answer's time limit, after the tool process
// spent half a minute and over a gigabyte on it.
inline constexpr int64_t JsParserMaxSourceBytes = int64_t(64) << 20;

class TJsParserIPCTool : public TCustomIPCTool {
public:
    // Kind 1, watching the parser script "ts.js".
    TJsParserIPCTool();

    // The tree of Text (the file FileName when Text is empty): true with Json when the tool
    // process answered with a JSON object. A blank text's tree is made here, without the tool; a
    // source longer than JsParserMaxSourceBytes fails here, without it. SourceOffset and Options
    // are the caller's, unused here.
    bool Parse(const std::string& text, const std::string& fileName, IPtr<IJsonObject>& json, int& sourceOffset,
               int options = 0);
};

// What the trees of the cache of definition files depend on besides the text: the parser script
// and the tool's executable.
std::string JsParserToolIdentity();

// The window's one parser tool, made on first use and kept to the end of the program.
TJsParserIPCTool* GetJsParserIpcTool();
void FreeJsParserIpcTool();

}  // namespace orvik
