// Whole text files: loading and saving with the program's short encoding names, guessing the
// encoding of raw bytes, byte-order marks, and conversion between UTF-8 and the code pages.
//
// Encoding names are lower-case without hyphens: "utf8", "utf8bom" (EF BB BF), "ucs2le" (FF FE),
// "ucs2be" (FE FF), "ansi" (the legacy page, see SetAnsiCodePage) and code pages such as "cp1251",
// "cp932", "iso88591", "iso885915", "koi8".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/files/files.h"

namespace orvik {

// "UTF-8" -> "utf8", "ISO-8859-1" -> "iso88591": ASCII lower case, every "-" removed.
std::string NormalizeEncodingName(std::string_view name);

// The legacy code page used for text that is not valid UTF-8 and for "ansi"; default 1252.
int GetAnsiCodePage() noexcept;
void SetAnsiCodePage(int codePage) noexcept;

// The encoding found for raw file contents: "" for empty text; "utf8bom", "ucs2le" or "ucs2be" by
// mark; the normalised word after a leading "{%encoding "; "utf8" when every byte from 0x80 up
// starts a complete UTF-8 sequence; otherwise "cp" + the legacy code page.
std::string GuessEncoding(std::string_view text);
bool IsUTF8Text(std::string_view text);

// Marks look at the exact names "utf8bom", "ucs2le" and "ucs2be"; other names have none.
std::string AddBOM(std::string_view encoding, std::string_view text);
std::string StripBOM(std::string_view encoding, std::string_view text);

// Conversion between UTF-8 and Encoding (any name above, normalised or not). False when the
// name is unknown. Characters that Encoding cannot hold are written as "?"; bytes that are not
// valid in Encoding are read as U+FFFD.
bool ConvertToUTF8(std::string_view encoding, std::string_view bytes, std::string& utf8);
bool ConvertFromUTF8(std::string_view encoding, std::string_view utf8, std::string& bytes);
bool IsKnownEncoding(std::string_view encoding);

// The encodings offered to the user: the four Unicode forms, "ansi" and the usual code pages,
// each only when a converter for it opens. Name is the program's (normalised) name.
struct TEncodingEntry {
    std::string DisplayName;
    std::string Name;
};
std::vector<TEncodingEntry> GetEncodingList();

// Every line break (CR LF, LF or CR) becomes the style of the first one in Text; CR LF when none.
std::string NormalizeLineBreaksToFirst(std::string_view text);

enum class TFileOpenMode {
    Read,    // for loads
    Create,  // create or empty an existing file
};

// Tries to open the file until TimeoutMs has passed, 1 ms between attempts; a time-out of 0 makes
// no attempt.
bool WaitForFileOpen(const std::string& fileName, TFileOpenMode mode, TFileHandle& stream, uint32_t timeoutMs);

// The whole file into Text; false (Text empty) when it is missing or cannot be read. With
// ReportErrors a file that exists but cannot be read is reported ("Cannot read file").
bool ReadFileToString(const std::string& fileName, std::string& text, bool reportErrors = false);
// The file's bytes; empty when it cannot be read. NormalizeLineBreaks works on the raw bytes.
std::string LoadTextFile(const std::string& fileName, bool normalizeLineBreaks = false);
// Creates the folder, then writes Text as the whole file (new file in the same folder, flushed,
// renamed over the old one). On failure the old file is untouched and, with ReportErrors, the
// error is shown ("write access denied").
bool SaveTextFile(const std::string& fileName, std::string_view text, bool reportErrors = false);

// Loads a text file as UTF-8. An empty Encoding is guessed and filled in; a given one is used
// as it is (its own mark stripped). An encoding name that cannot be converted is replaced by the
// one actually used. Line breaks are normalised on the decoded text. Missing or unreadable
// files give an empty text (and "utf8" when Encoding was empty).
std::string LoadTextFileUTF8(std::string& encoding, const std::string& fileName, bool normalizeLineBreaks = false);
// The same for a file's bytes already read (Raw is taken over, not copied).
std::string DecodeTextUTF8(std::string& encoding, std::string raw, bool normalizeLineBreaks = false);
// Converts Text to Encoding, adds its mark and saves it as SaveTextFile does. An encoding that
// cannot be converted fails without touching the file.
bool SaveTextFileUTF8(const std::string& fileName, std::string_view text, std::string_view encoding,
                      bool reportErrors = false);

// The file's contents as UTF-16 units in little-endian order, no mark interpreted; an odd last
// byte is ignored; empty when missing or unreadable.
std::u16string LoadWideFile(const std::string& fileName);
// Writes the units little-endian without a mark, as SaveTextFile does.
bool SaveWideFile(const std::string& fileName, std::u16string_view text, bool reportErrors = false);

}  // namespace orvik
