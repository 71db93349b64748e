// The host kind of a file: the default of its file type and the derivation when a file gets its
// type. Kept per file type and per file (project settings, "FilesInfo.ini") by the host-kind
// choice, which completes this.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>

namespace orvik {

class ILangsFile;

// The host kind a file type gets when nothing else decides: HTML for the web types, the script
// host for its script types, Python for Python; 0 for the rest.
uint8_t DefaultHostKind(uint8_t fileType);
uint8_t DefaultHostKindForFileType(uint8_t fileType);
// Derives File's host kind: the host-kind registry's masks and folders first (that kind is then
// fixed), else the default of its file type. A file whose host kind is fixed is left alone.
void InitFileHostKind(const IPtr<ILangsFile>& file);

}  // namespace orvik
