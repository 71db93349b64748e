// A code-model file named relative to the active project's folder, and the encoded reference to a
// module that names such a file.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <string>

namespace orvik {

class ILangsFile;

// Character 1, Kind, a length byte and Name (cut to 250 bytes); a Name that already starts with
// character 1 comes back unchanged.
std::string EncodeModuleRef(char kind, const std::string& name);

// Name relative to the active project's folder (or absolute): when that file exists, its model of
// the given language kind (0: the kind its type gives); otherwise a model the cache already holds
// under Name. True when one was found.
bool FindProjectCodeFile(const std::string& name, IPtr<ILangsFile>& file, int32_t flags, uint8_t languageKind);

}  // namespace orvik
