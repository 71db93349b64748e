// The text a document is saved as, made from the editor's buffer in place: its lines (a final
// break ends the last line and opens no new one), trailing blanks trimmed when asked, joined by the
// document's line break, ending with a break only when asked. Saving streams it through the
// encoding into an atomic write, so a large document is never held twice and a failed save leaves
// the old file as it was. A character the encoding cannot hold fails the save.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace orvik {

struct TSavedTextOptions {
    int LineBreakStyle = 0;  // 0 LF, 1 CR LF, 2 CR
    bool TrimTrailingWhitespace = false;  // strips every trailing byte up to 32 from each line
    bool InsertFinalNewline = false;
};

// Hands the saved form of Text to Sink in pieces (large ones straight out of Text); stops with
// false as soon as Sink answers false.
using TTextPieceSink = std::function<bool(const char* data, size_t size)>;
bool EmitSavedText(std::string_view text, const TSavedTextOptions& options, const TTextPieceSink& sink);
std::string MakeSavedText(std::string_view text, const TSavedTextOptions& options);

struct TSaveTextResult {
    enum TKind { skNone, skWriteFailed, skUnknownEncoding, skUnmappable };
    TKind Kind = skNone;
    int ErrorCode = 0;  // errno of a failed write
    int Line = 0;       // of the first character the encoding cannot hold (1-based)
    int Column = 0;     // in characters, 1-based
    std::string Message;
};

// Writes the saved form of Text into FileName in Encoding (with its mark). Saved, when given,
// receives the saved text (UTF-8).
bool SaveTextStreamed(const std::string& fileName, std::string_view text, const TSavedTextOptions& options,
                      const std::string& encoding, TSaveTextResult& result, std::string* saved = nullptr);

// Rewrites the file with every line break turned into Style; nothing else changes (mark, bytes of
// the lines, a missing final break). UCS-2 files are rewritten by 16-bit units. False, the file
// untouched, when it cannot be read or written.
bool ConvertFileLineBreaks(const std::string& fileName, const std::string& encoding, int style,
                           std::string* error = nullptr);

inline constexpr char rs_errencodingsave[] =
    "Cannot save file \"%s\": the encoding \"%s\" cannot hold the character at line %d, column %d";
inline constexpr char rs_errunknownencoding[] = "Cannot save file \"%s\": unknown encoding \"%s\"";

}  // namespace orvik
