// Whole-file writes that never leave a truncated or half-written file behind.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace orvik {

// Writes Bytes to a new file in the target's folder, flushes it to disk and renames it over the
// target. The target's permission bits (and, where allowed, its owner) are kept; a symbolic link
// is resolved and its target written. On failure the old file is untouched and Error (when given)
// holds the reason; errno is left set.
bool WriteFileAtomic(const std::string& fileName, std::string_view bytes, std::string* error = nullptr);

// Reads a whole file; false (errno set) when it cannot be opened or read.
bool ReadFileBytes(const std::string& fileName, std::string& bytes);

// Test hooks: a non-empty function that returns false makes the open-for-write check (or a write)
// fail as if the system refused it. Root may write anything, so tests inject failures here.
struct AtomicFileHooks {
    std::function<bool(const std::string& fileName)> CanOpenForWrite;
    std::function<bool(const std::string& fileName)> CanRead;
    std::function<bool(const std::string& fileName, size_t offset)> WriteChunk;
};
AtomicFileHooks& GetAtomicFileHooks();

}  // namespace orvik
