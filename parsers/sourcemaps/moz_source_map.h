// Source maps read by the source-map library ("moz-source-map.js" in the user's modules folder) in
// this process's shared script context; the tool process keeps one per generated file and answers
// the window's kind 4 requests with them.
#pragma once

#include <string>

#include "codemodel/files/source_map.h"

namespace orvik {

// The library as "moz-source-map.js": copied from the program's source-map package into the user's
// modules folder when missing or different. True when the modules folder holds it.
inline constexpr const char* MozSourceMapScriptName = "moz-source-map.js";
std::string MozSourceMapLibrarySource();
bool InstallMozSourceMapLibrary();

class TMozSourceMap : public TCustomSourceMap {
public:
    TMozSourceMap(const std::string& fileName, const std::string& mapFile);
    ~TMozSourceMap() override;

    // The global that holds this map's consumer: "console.mozSourceMap" and a number that only grows,
    // so a new map never takes the name of a live one.
    const std::string VarName;

    bool Load() override;
    bool OriginalPositionFor(int32_t line, int32_t column, std::string& source, int32_t& sourceLine,
                             int32_t& sourceColumn) override;
    bool GeneratedPositionFor(const std::string& source, int32_t line, int32_t column, int32_t& generatedLine,
                              int32_t& generatedColumn) override;
};

// Whether the library is loaded (a map is alive and loading it worked).
bool MozSourceMapLibraryLoaded();

// The tool procedure of kind 4: Text is the map file, FileName the generated file, Options the command.
bool MozSourceMapIpcProc(const std::string& text, const std::string& fileName, std::string& result, int mode,
                         const std::string& options);
// Frees the maps of the tool process (the end of the program).
void FreeMozSourceMaps();

}  // namespace orvik
