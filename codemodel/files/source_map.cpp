// The base of source maps.
#include "codemodel/files/source_map.h"

#include "foundation/core/time_compare.h"
#include "foundation/files/files.h"

namespace orvik {

// Keeps a loaded map in step with its file on disk: while both files exist, Refresh compares the
// map file's time with MapTime and calls the virtual Load when they differ.
TCustomSourceMap::TCustomSourceMap(const std::string& fileName, const std::string& mapFile)
    : FileName(fileName), MapFile(mapFile) {}

TCustomSourceMap::~TCustomSourceMap() = default;

bool TCustomSourceMap::Load() { return false; }

void TCustomSourceMap::SetMapFile(const std::string& mapFile) {
    if (IsSameFileName(mapFile, MapFile)) return;
    MapFile = mapFile;
    MapTime = 0;
}

bool TCustomSourceMap::IsMapFileChanged() { return !DateTimesEqual(GetFileDateTime(MapFile), MapTime); }

bool TCustomSourceMap::Refresh() {
    if (!CheckFileExists(MapFile) || !CheckFileExists(FileName)) {
        Loaded = false;
    } else if (IsMapFileChanged()) {
        Sources.clear();
        // Stored before Load runs, so a map that fails to load is not read again until its file's
        // time changes.
        MapTime = GetFileDateTime(MapFile);
        Loaded = Load();
    }
    return Loaded;
}

}  // namespace orvik
