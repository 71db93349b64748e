// Reading a text file into an editor without a second copy of it: the file is read in chunks,
// converted to UTF-8 chunk by chunk and handed to a sink. The encoding is the given one (its own
// mark stripped) or guessed as the whole-file reader guesses it: mark, "{%encoding ", UTF-8
// validity (checked while the chunks pass, so a valid UTF-8 file is read once), else the legacy
// page. Also the style of a file's first line break, read only up to that break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvik {

class ITextLoadSink {
public:
    virtual ~ITextLoadSink() = default;
    // The text starts (again, after a wrong guess): what was appended before is dropped.
    // ExpectedSize is the likely size of the UTF-8 text.
    virtual void Begin(uint64_t expectedSize) = 0;
    virtual void Append(const char* data, size_t size) = 0;
};

struct TTextLoadResult {
    bool Exists = false;      // the name is an existing file
    bool ReadOk = true;       // false: it exists but could not be read (what was appended is partial)
    int ErrorCode = 0;        // errno of the failed read
    std::string Encoding;     // the encoding the text was read in
    int FirstBreak = -1;      // style of the text's first line break: 0 LF, 1 CR LF, 2 CR; -1 none
    uint64_t Size = 0;        // UTF-8 bytes handed to the sink
};

// A missing file gives an empty text, Exists false and "utf8" when Encoding was empty (a given
// encoding is kept).
TTextLoadResult LoadTextFileStreamed(const std::string& fileName, const std::string& encoding, ITextLoadSink& sink);

// The style of the first line break of the file, decoded in Encoding (empty: guessed); Default when
// it has none or cannot be read. Reads only up to the first break.
int DetectFileLineBreak(const std::string& fileName, const std::string& encoding, int defaultStyle);

// The text's own encoding guess on its first bytes: "utf8bom", "ucs2le", "ucs2be", the word of a
// leading "{%encoding "; empty when the guess needs the whole text (UTF-8 or the legacy page).
std::string GuessEncodingFromStart(const char* data, size_t size);

// Chunk size of the reads (tests make it small).
extern size_t TextLoadChunkSize;

}  // namespace orvik
