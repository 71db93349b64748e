/*
 * Ties each request kind to the procedure that serves it, and passes the end of the program on to
 * the parser tool.
 */
#include "parsers/startup/parser_tools_startup.h"

#include "parsers/ipc/ipc_tool_protocol.h"
#include "parsers/jsparser/js_parser_ipc_tool.h"
#include "parsers/jsparser/ts_tool.h"
#include "parsers/sourcemaps/moz_source_map.h"

namespace orvik {

void RegisterIpcToolProcs() {
    RegisterIpcToolProc(IpcToolKindParser, &JsParserIpcProc);
    RegisterIpcToolProc(IpcToolKindSourceMap, &MozSourceMapIpcProc);
}

void ReleaseParserTools() { FreeJsParserIpcTool(); }

}  // namespace orvik
