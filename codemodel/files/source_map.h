// The base of a source map that belongs to a parsed file: it knows the generated file and the map
// file and reloads the map when the map file changes on disk. Reading the map and the position
// lookups are the readers' own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

class TCustomSourceMap {
public:
    TCustomSourceMap(const std::string& fileName, const std::string& mapFile);
    virtual ~TCustomSourceMap();

    bool Loaded = false;
    std::string FileName;  // the generated file
    std::string MapFile;
    double MapTime = 0;  // time of MapFile at the last load; 0 forces a reload
    std::vector<std::string> Sources;

    // Reads MapFile; the base reads nothing.
    virtual bool Load();
    virtual bool OriginalPositionFor(int32_t line, int32_t column, std::string& source, int32_t& sourceLine,
                                     int32_t& sourceColumn) = 0;
    virtual bool GeneratedPositionFor(const std::string& source, int32_t line, int32_t column,
                                      int32_t& generatedLine, int32_t& generatedColumn) = 0;

    void SetMapFile(const std::string& mapFile);
    // Reloads the map when needed; the answer is Loaded.
    bool Refresh();
    bool IsMapFileChanged();
};

}  // namespace orvik
