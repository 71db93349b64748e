// Chunk-by-chunk conversion between a file encoding and UTF-8, for texts too large to hold twice:
// a character split between two chunks is carried over to the next one. The encoding names are
// those of encodings.h ("utf8" and "utf8bom" pass bytes through unchanged).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace orvik {

// True for the names whose bytes are UTF-8 already ("utf8", "utf8bom", any case or hyphens).
bool IsUTF8EncodingName(std::string_view encoding);

// Validates UTF-8 as the encoding guess does (a lead byte followed by its continuation bytes; a
// sequence cut off at the end of the text is invalid), across chunk bounds.
class TUTF8Validator {
public:
    // False once an invalid sequence was seen. With Last, an unfinished sequence is invalid.
    bool Feed(const char* data, size_t size, bool last);
    bool Valid() const { return FValid; }

private:
    bool FValid = true;
    int FPending = 0;  // continuation bytes still expected
};

// Bytes of Encoding to UTF-8. Bytes that are not valid in the encoding become U+FFFD.
class TTextDecoder {
public:
    TTextDecoder();
    ~TTextDecoder();
    TTextDecoder(const TTextDecoder&) = delete;
    TTextDecoder& operator=(const TTextDecoder&) = delete;

    // False when no converter knows the name.
    bool Open(std::string_view encoding);
    bool PassThrough() const { return FPassThrough; }
    // Appends the UTF-8 of Data to Out; Last flushes what an unfinished character left.
    bool Decode(const char* data, size_t size, bool last, std::string& out);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    bool FPassThrough = false;
};

// UTF-8 to bytes of Encoding. Strict: a character the encoding cannot hold fails the conversion,
// and FailOffset is the byte offset in this chunk's UTF-8 of that character; otherwise it is
// written as "?".
class TTextEncoder {
public:
    TTextEncoder();
    ~TTextEncoder();
    TTextEncoder(const TTextEncoder&) = delete;
    TTextEncoder& operator=(const TTextEncoder&) = delete;

    bool Open(std::string_view encoding, bool strict);
    bool PassThrough() const { return FPassThrough; }
    // Appends the bytes of Data to Out. False on an unmappable character (strict) or a failure.
    bool Encode(const char* data, size_t size, bool last, std::string& out, size_t* failOffset = nullptr);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    bool FPassThrough = false;
    bool FStrict = false;
};

}  // namespace orvik
