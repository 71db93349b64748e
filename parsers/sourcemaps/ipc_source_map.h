// The window's source maps: each operation is a kind 4 request to the tool process, which reads
// the map with the source-map library.
#pragma once

#include <memory>
#include <string>

#include "codemodel/files/source_map.h"
#include "codemodel/jslibs/js_lib_data.h"

namespace orvik {

class TIPCMozSourceMap : public TCustomSourceMap {
public:
    using TCustomSourceMap::TCustomSourceMap;

    // True when the tool process read the map and named at least one source.
    bool Load() override;
    bool OriginalPositionFor(int32_t line, int32_t column, std::string& source, int32_t& sourceLine,
                             int32_t& sourceColumn) override;
    bool GeneratedPositionFor(const std::string& source, int32_t line, int32_t column, int32_t& generatedLine,
                              int32_t& generatedColumn) override;
};

// The class the JavaScript models make their maps with.
TSourceMapClass IpcSourceMapClass();
// The window's start-up: the JavaScript models' maps become TIPCMozSourceMap (the tool process
// never calls this).
void InstallIpcSourceMapClass();

}  // namespace orvik
