/*
 * Answers source map questions by sending each one to the tool process and parsing its text reply;
 * no map is parsed here. The factory at the end makes these objects once it is registered.
 */
#include "parsers/sourcemaps/ipc_source_map.h"

#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "parsers/sourcemaps/source_map_protocol.h"

namespace orvik {

bool TIPCMozSourceMap::Load() {
    std::string reply, names;
    int32_t a, b, c;
    // The three numbers of a load reply are ignored; only the names matter, and an empty list
    // counts as failure.
    if (!IpcToolRequest(IpcToolKindSourceMap, FileName, MapFile, reply, 0, SourceMapLoadCommand()) ||
        !ParseSourceMapReply(reply, a, b, c, names) || names.empty())
        return false;
    Sources = SplitSourceNames(names);
    return true;
}

bool TIPCMozSourceMap::OriginalPositionFor(int32_t line, int32_t column, std::string& source, int32_t& sourceLine,
                                           int32_t& sourceColumn) {
    source.clear();
    sourceLine = sourceColumn = 0;
    std::string reply;
    int32_t command;
    return IpcToolRequest(IpcToolKindSourceMap, FileName, MapFile, reply, 0, SourceMapSourceCommand(line, column)) &&
           ParseSourceMapReply(reply, command, sourceLine, sourceColumn, source);
}

bool TIPCMozSourceMap::GeneratedPositionFor(const std::string& source, int32_t line, int32_t column,
                                            int32_t& generatedLine, int32_t& generatedColumn) {
    generatedLine = generatedColumn = 0;
    std::string reply, rest;
    int32_t command;
    return IpcToolRequest(IpcToolKindSourceMap, FileName, MapFile, reply, 0,
                          SourceMapGeneratedCommand(line, column, source)) &&
           ParseSourceMapReply(reply, command, generatedLine, generatedColumn, rest);
}

TSourceMapClass IpcSourceMapClass() {
    return [](const std::string& mapFile, const std::string& fileName) -> std::unique_ptr<TCustomSourceMap> {
        // The factory receives the map first, the constructor the generated file first, so the
        // arguments change places.
        return std::make_unique<TIPCMozSourceMap>(fileName, mapFile);
    };
}

void InstallIpcSourceMapClass() { RegisterSourceMapClass(IpcSourceMapClass()); }

}  // namespace orvik
