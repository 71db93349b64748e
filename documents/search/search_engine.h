// The search engine of the editors: a search text compiled with its option bits, run over the
// bytes of a document (a pointer and a length, never a copy). Regular expressions and plain text
// both go through PCRE2 in UTF mode, where invalid UTF-8 and NUL bytes simply do not match; plain
// case-sensitive text takes a byte searcher. Offsets are 0-based bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/core/base.h"

namespace orvik {

// The option bits of the editors' search and replace.
using TSynSearchOptions = unsigned;
inline constexpr TSynSearchOptions ssoMatchCase = 0x1;
inline constexpr TSynSearchOptions ssoWholeWord = 0x2;
inline constexpr TSynSearchOptions ssoBackwards = 0x4;
inline constexpr TSynSearchOptions ssoEntireScope = 0x8;
inline constexpr TSynSearchOptions ssoSelectedOnly = 0x10;
inline constexpr TSynSearchOptions ssoReplace = 0x20;
inline constexpr TSynSearchOptions ssoReplaceAll = 0x40;
inline constexpr TSynSearchOptions ssoPrompt = 0x80;
inline constexpr TSynSearchOptions ssoRegExpr = 0x200;
inline constexpr TSynSearchOptions ssoFindContinue = 0x800;

// A malformed pattern or replacement, or a match that exceeded PCRE2's limits: PCRE2's message.
class ESearchError : public Exception {
public:
    using Exception::Exception;
};

struct TSearchMatch {
    size_t Start = 0;
    size_t End = 0;
    bool Empty() const { return Start == End; }
};

// One compiled search. Not thread-safe (it keeps its match data); the text must stay unchanged
// between SetText and the last call that reads it.
class TTextSearch {
public:
    // An empty pattern compiles to a search that finds nothing. WordDelimiters: the characters
    // that end words for whole-word matching (bytes at or below space always do, bytes from 0x80
    // up never).
    TTextSearch(std::string_view pattern, TSynSearchOptions options, std::string_view wordDelimiters);
    ~TTextSearch();
    TTextSearch(const TTextSearch&) = delete;
    TTextSearch& operator=(const TTextSearch&) = delete;

    bool FindsNothing() const { return FPattern.empty(); }
    bool IsRegExpr() const { return FRegExpr; }
    void SetText(const char* text, size_t length);
    void SetText(std::string_view text) { SetText(text.data(), text.size()); }

    // The first match that starts at or after From and ends at or before ScopeEnd. With
    // SkipEmptyAtFrom an empty match at From is passed over.
    bool FindForward(size_t from, size_t scopeEnd, bool skipEmptyAtFrom, TSearchMatch& match);
    // The match with the greatest start at or after ScopeStart that ends at or before Before;
    // searched in windows growing back from Before. With SkipEmptyAtBefore an empty match at
    // Before is passed over.
    bool FindBackward(size_t scopeStart, size_t before, bool skipEmptyAtBefore, TSearchMatch& match);
    // Every match wholly inside Start..End, without overlaps, in text order; an empty match right
    // after another match or at a place already matched is not repeated. Callback answers false
    // to stop. Returns the number of matches passed to it.
    size_t FindAll(size_t start, size_t end, const std::function<bool(const TSearchMatch&)>& callback,
                   bool skipEmptyAtStart = false);
    // The text that replaces Match: for a regular expression the template expanded ("$1",
    // "${name}", "\n"...), otherwise the template as it is.
    std::string Replacement(const TSearchMatch& match, std::string_view replaceTemplate);

private:
    // The first raw match (no scope or word test) at or after Pos; Flags are PCRE2 match options.
    bool RawFind(size_t pos, unsigned flags, TSearchMatch& match);
    bool IsWholeWord(const TSearchMatch& match) const;
    size_t NextCharPos(size_t pos) const;
    size_t CharStartAtOrBefore(size_t pos) const;
    [[noreturn]] void RaiseMatchError(int code) const;

    std::string FPattern;
    TSynSearchOptions FOptions;
    bool FRegExpr;
    bool FWholeWord;
    bool FUseByteSearch = false;
    bool FDelim[256] = {};
    const char* FText = "";
    size_t FLength = 0;
    // The match the match data holds (for replacements).
    TSearchMatch FLast;
    bool FLastValid = false;
    struct TPcre;
    std::unique_ptr<TPcre> FPcre;
};

}  // namespace orvik
