// The test seam of the file layer: failures injected where the system would refuse (root may write
// anything).
#pragma once

#include "foundation/files/atomic_file.h"

#include <functional>
#include <string>

namespace orvik {

// Test hooks: a non-empty function that returns false makes the open-for-write check (or a write)
// fail as if the system refused it. Root may write anything, so tests inject failures here.
struct AtomicFileHooks {
    std::function<bool(const std::string& fileName)> CanOpenForWrite;
    std::function<bool(const std::string& fileName)> CanRead;
    std::function<bool(const std::string& fileName, size_t offset)> WriteChunk;
};
AtomicFileHooks& GetAtomicFileHooks();

}  // namespace orvik
