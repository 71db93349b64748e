// Whole-file writes that never leave a truncated or half-written file behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvik {

// Writes Bytes to a new file in the target's folder, flushes it to disk and renames it over the
// target. The target's permission bits (and, where allowed, its owner) are kept; a symbolic link
// is resolved and its target written. On failure the old file is untouched and Error (when given)
// holds the reason; errno is left set.
bool WriteFileAtomic(const std::string& fileName, std::string_view bytes, std::string* error = nullptr);

// The same in steps, for contents made piece by piece: Open makes the new file, Write appends,
// Commit flushes it and renames it over the target. Until Commit succeeds the target is untouched;
// a writer dropped before (or after a failure) removes its new file.
class TAtomicFileWriter {
public:
    TAtomicFileWriter() = default;
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

    bool Open(const std::string& fileName, std::string* error = nullptr);
    bool Write(std::string_view bytes, std::string* error = nullptr);
    bool Commit(std::string* error = nullptr);
    // Removes the new file; the target stays as it was.
    void Abandon();
    bool IsOpen() const { return FFd >= 0; }
    uint64_t Written() const { return FWritten; }

private:
    int FFd = -1;
    std::string FTarget, FTemp;
    uint64_t FWritten = 0;
};

// Reads a whole file; false (errno set) when it cannot be opened or read.
bool ReadFileBytes(const std::string& fileName, std::string& bytes);

}  // namespace orvik
