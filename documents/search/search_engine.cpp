// The search engine over a document's bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "documents/search/search_engine.h"

#include <pcre2.h>

#include <cstring>
#include <string.h>

namespace orvik {

namespace {

std::string Pcre2Message(int code) {
    PCRE2_UCHAR buf[256];
    const int n = pcre2_get_error_message(code, buf, sizeof buf);
    // A negative result means PCRE2 gave no complete text for the code, so the bare number is
    // reported.
    if (n < 0) return "regular expression error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buf), size_t(n));
}

// A case-sensitive pattern of ASCII characters that matches only ASCII bytes reads the same
// without UTF mode, which runs much faster: no dot, no negated class or escape, no escape that
// names a code point or a property, no verb.
bool MatchesAsciiOnly(std::string_view pattern) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(pattern[i]);
        if (c >= 0x80 || c == '.') return false;
        if (c == '[' && i + 1 < pattern.size() && pattern[i + 1] == '^') return false;
        if (c == '(' && i + 1 < pattern.size() && pattern[i + 1] == '*') return false;
        if (c == '\\') {
            // Steps over the escaped character as well, so "\." does not count as a dot nor "\["
            // as the start of a class. A lone backslash at the end is left to UTF mode.
            if (++i >= pattern.size()) return false;
            const char n = pattern[i];
            if (std::string_view("WDSHVNXCRpPxoEQhvuUlLc").find(n) != std::string_view::npos) return false;
        }
    }
    return true;
}

// The first place of a literal pattern: memchr to each place of its first byte, then a compare,
// which runs far faster than a general search while that byte is rare; where it turns out
// frequent, the general search takes the rest.
const char* FindBytes(const char* text, size_t length, std::string_view pattern) {
    const size_t m = pattern.size();
    if (m == 0) return text;
    if (m > length) return nullptr;
    const char* p = text;
    // The last place where the whole pattern still fits; it bounds memchr, so the compare below
    // cannot read past the text.
    const char* const lastStart = text + (length - m);
    size_t misses = 0;
    while (p <= lastStart) {
        p = static_cast<const char*>(std::memchr(p, pattern[0], size_t(lastStart - p) + 1));
        if (!p) return nullptr;
        if (std::memcmp(p + 1, pattern.data() + 1, m - 1) == 0) return p;
        ++p;
        // After 16 or more misses that average less than 64 bytes apart, the first byte is too
        // frequent for this loop. For example, 16 misses within the first 1024 bytes hand the rest
        // to memmem.
        if (++misses >= 16 && size_t(p - text) < misses * 64)
            return static_cast<const char*>(memmem(p, size_t(text + length - p), pattern.data(), m));
    }
    return nullptr;
}

}  // namespace

// Owns the PCRE2 objects of one pattern. The null defaults matter, because the destructor also
// runs when the constructor throws on a bad pattern, before the later objects exist.
struct TTextSearch::TPcre {
    pcre2_code* Code = nullptr;
    pcre2_match_data* Data = nullptr;
    pcre2_match_context* Context = nullptr;
    pcre2_jit_stack* Stack = nullptr;
    bool Jit = false;

    ~TPcre() {
        if (Data) pcre2_match_data_free(Data);
        if (Context) pcre2_match_context_free(Context);
        if (Stack) pcre2_jit_stack_free(Stack);
        if (Code) pcre2_code_free(Code);
    }
};

TTextSearch::TTextSearch(std::string_view pattern, TSynSearchOptions options, std::string_view wordDelimiters)
    : FPattern(pattern),
      FOptions(options),
      FRegExpr((options & ssoRegExpr) != 0),
      FWholeWord((options & ssoWholeWord) != 0) {
    // Control characters and the blank delimit words whatever the caller's list says.
    for (int c = 0; c <= 32; ++c) FDelim[c] = true;
    // The table is looked up by single bytes, so the bytes of a multi-byte character in the list
    // are left out; they would otherwise match parts of unrelated characters.
    for (char c : wordDelimiters)
        if (static_cast<unsigned char>(c) < 0x80) FDelim[static_cast<unsigned char>(c)] = true;
    if (FPattern.empty()) return;
    const bool matchCase = (options & ssoMatchCase) != 0;
    // A literal, case-sensitive search needs only a byte compare. FPcre stays null then, so code
    // that uses it must test FUseByteSearch first, as RawFind does.
    if (!FRegExpr && matchCase) {
        FUseByteSearch = true;
        return;
    }
    FPcre = std::make_unique<TPcre>();
    // The second flag lets a document with broken UTF-8 be searched instead of failing with an
    // error.
    uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (FRegExpr && matchCase && MatchesAsciiOnly(FPattern)) flags = 0;
    if (!matchCase) flags |= PCRE2_CASELESS;
    // A regular expression gets "^" and "$" at each line; a plain pattern has its special
    // characters taken literally.
    if (FRegExpr)
        flags |= PCRE2_MULTILINE;
    else
        flags |= PCRE2_LITERAL;
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    // CR, LF and CR LF all end a line, whatever default the library was built with.
    pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
    int err = 0;
    PCRE2_SIZE errOffset = 0;
    FPcre->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(FPattern.data()), FPattern.size(), flags, &err,
                                &errOffset, cc);
    // Freed before the error test, so the throw does not leak it.
    pcre2_compile_context_free(cc);
    if (!FPcre->Code) throw ESearchError(Pcre2Message(err));
    // A failed JIT compile is no error: pcre2_match then interprets the pattern.
    FPcre->Jit = pcre2_jit_compile(FPcre->Code, PCRE2_JIT_COMPLETE) == 0;
    FPcre->Data = pcre2_match_data_create_from_pattern(FPcre->Code, nullptr);
    FPcre->Context = pcre2_match_context_create(nullptr);
    if (FPcre->Jit) {
        // Up to 4 MB, as patterns that backtrack deeply can exhaust the 32 KB JIT uses by default.
        // Should the creation fail, that default stays in force.
        FPcre->Stack = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);
        if (FPcre->Stack) pcre2_jit_stack_assign(FPcre->Context, nullptr, FPcre->Stack);
    }
}

TTextSearch::~TTextSearch() = default;

void TTextSearch::SetText(const char* text, size_t length) {
    // Only the pointer is kept, so the bytes must stay alive and unchanged while this text is
    // searched.
    FText = text ? text : "";
    FLength = text ? length : 0;
    // The remembered match belongs to the old text, and Replacement must not reuse it.
    FLastValid = false;
}

void TTextSearch::RaiseMatchError(int code) const { throw ESearchError(Pcre2Message(code)); }

size_t TTextSearch::NextCharPos(size_t pos) const {
    // Going past the end is intended: it makes the callers' loops finish.
    if (pos >= FLength) return pos + 1;
    // A line break CR LF is one place.
    if (FText[pos] == '\r' && pos + 1 < FLength && FText[pos + 1] == '\n') return pos + 2;
    ++pos;
    // At most three continuation bytes follow a lead byte, so the step stays bounded in broken
    // text. From the first byte of C3 A9 it moves two bytes.
    for (int i = 0; i < 3 && pos < FLength && (static_cast<unsigned char>(FText[pos]) & 0xC0) == 0x80; ++i) ++pos;
    return pos;
}

size_t TTextSearch::CharStartAtOrBefore(size_t pos) const {
    if (pos >= FLength) return FLength;
    for (int i = 0; i < 3 && pos > 0 && (static_cast<unsigned char>(FText[pos]) & 0xC0) == 0x80; ++i) --pos;
    return pos;
}

// The single entry to both search methods. It returns false when nothing matches and throws on any
// other PCRE2 error. Flags reach only PCRE2; the byte search ignores them.
bool TTextSearch::RawFind(size_t pos, unsigned flags, TSearchMatch& match) {
    if (pos > FLength) return false;
    if (FUseByteSearch) {
        const char* p = FindBytes(FText + pos, FLength - pos, FPattern);
        if (!p) return false;
        match.Start = static_cast<size_t>(p - FText);
        match.End = match.Start + FPattern.size();
        FLast = match;
        FLastValid = true;
        return true;
    }
    // The whole text goes in with Pos as the start offset, so that lookbehind, "^" and "\b" can
    // see the bytes before Pos.
    const int rc = pcre2_match(FPcre->Code, reinterpret_cast<PCRE2_SPTR>(FText), FLength, pos, flags, FPcre->Data,
                               FPcre->Context);
    if (rc == PCRE2_ERROR_NOMATCH) {
        FLastValid = false;
        return false;
    }
    if (rc < 0) {
        FLastValid = false;
        RaiseMatchError(rc);
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(FPcre->Data);
    match.Start = ov[0];
    match.End = ov[1];
    // \K can put the start after the end; such a match counts from its end.
    if (match.End < match.Start) match.Start = match.End;
    FLast = match;
    FLastValid = true;
    return true;
}

// Only the neighbouring bytes are tested, and either end of the text counts as a delimiter.
bool TTextSearch::IsWholeWord(const TSearchMatch& m) const {
    if (m.Start > 0 && !FDelim[static_cast<unsigned char>(FText[m.Start - 1])]) return false;
    if (m.End < FLength && !FDelim[static_cast<unsigned char>(FText[m.End])]) return false;
    return true;
}

bool TTextSearch::FindForward(size_t from, size_t scopeEnd, bool skipEmptyAtFrom, TSearchMatch& match) {
    if (FindsNothing()) return false;
    if (scopeEnd > FLength) scopeEnd = FLength;
    size_t pos = from;
    // Lets a repeated search move off an empty match at From, which would otherwise be found again
    // and again.
    unsigned flags = skipEmptyAtFrom ? PCRE2_NOTEMPTY_ATSTART : 0;
    TSearchMatch m;
    while (pos <= scopeEnd) {
        if (!RawFind(pos, flags, m)) return false;
        if (m.Start > scopeEnd) return false;
        if (m.End <= scopeEnd && (!FWholeWord || IsWholeWord(m))) {
            match = m;
            return true;
        }
        // A later start may still end inside the scope or stand as a whole word.
        pos = NextCharPos(m.Start);
        // Only the first place bars an empty match.
        flags = 0;
    }
    return false;
}

// Scans forward through windows that reach ever further back and keeps the last acceptable match.
// With Before 10000 and scope start 0, the windows begin at 5904, 1808 and 0. Each pass examines
// only starts below the previous window, but its matches may run on beyond it.
bool TTextSearch::FindBackward(size_t scopeStart, size_t before, bool skipEmptyAtBefore, TSearchMatch& match) {
    if (FindsNothing()) return false;
    if (before > FLength) before = FLength;
    if (scopeStart > before) return false;
    // One past Before, so that an empty match exactly at Before is still considered.
    size_t examinedFrom = before + 1;  // starts at or after this were looked at already
    size_t window = 4096;
    while (true) {
        size_t winStart = before > scopeStart + window ? before - window : scopeStart;
        // Keeps the search from starting inside a character; the next line stops that alignment
        // from leaving the scope.
        winStart = CharStartAtOrBefore(winStart);
        if (winStart < scopeStart) winStart = scopeStart;
        bool found = false;
        TSearchMatch best, m;
        size_t pos = winStart;
        while (pos < examinedFrom) {
            if (!RawFind(pos, 0, m)) break;
            if (m.Start >= examinedFrom) break;
            if (m.End <= before && !(skipEmptyAtBefore && m.Empty() && m.Start == before) &&
                (!FWholeWord || IsWholeWord(m))) {
                best = m;
                found = true;
            }
            // Stepping from the match's start and not its end lets overlapping matches compete:
            // for "aa" in "aaa" the one at 1 wins.
            pos = NextCharPos(m.Start);
        }
        if (found) {
            match = best;
            return true;
        }
        // The window reached the scope's start, so no place is left to look at.
        if (winStart <= scopeStart) return false;
        examinedFrom = winStart;
        window *= 2;
    }
}

// Returns how many matches were handed to the callback, including one on which it returned false
// to stop.
size_t TTextSearch::FindAll(size_t start, size_t end, const std::function<bool(const TSearchMatch&)>& callback,
                            bool skipEmptyAtStart) {
    if (FindsNothing()) return 0;
    if (end > FLength) end = FLength;
    size_t count = 0;
    size_t pos = start;
    unsigned flags = skipEmptyAtStart ? PCRE2_NOTEMPTY_ATSTART : 0;
    TSearchMatch m;
    while (pos <= end) {
        if (!RawFind(pos, flags, m)) {
            // Without the anchor, a miss means nothing follows in the whole text. With it, only
            // the place of the last empty match was tried.
            if (!(flags & PCRE2_ANCHORED)) break;
            // No other match where the empty one was: step on by one character.
            pos = NextCharPos(pos);
            flags = 0;
            continue;
        }
        if (m.Start > end) break;
        // A rejected match may hide a usable one that starts inside it, so the search moves on by
        // one character only.
        if (m.End > end || (FWholeWord && !IsWholeWord(m))) {
            pos = NextCharPos(m.Start);
            flags = 0;
            continue;
        }
        ++count;
        if (!callback(m)) break;
        // Matches do not overlap: "aa" is found twice in "aaaa". For "a*" in "baa" there are
        // three: the empty one at 0, "aa" at 1 and the empty one at 3.
        pos = m.End;
        // After an empty match try a non-empty one at the same place before moving on.
        flags = m.Empty() ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
        if (m.Empty() && FUseByteSearch) {
            pos = NextCharPos(pos);
            flags = 0;
        }
    }
    return count;
}

std::string TTextSearch::Replacement(const TSearchMatch& match, std::string_view replaceTemplate) {
    if (!FRegExpr) return std::string(replaceTemplate);
    // The substitution below reuses the match data of the last search, so that data must belong to
    // this very match; otherwise the match is made again at its start.
    if (!FLastValid || FLast.Start != match.Start || FLast.End != match.End) {
        TSearchMatch m;
        // The anchor forbids a later start, and a non-empty match must not come back as an empty
        // one.
        const unsigned flags = PCRE2_ANCHORED | (match.Empty() ? 0 : PCRE2_NOTEMPTY_ATSTART);
        if (!RawFind(match.Start, flags, m) || m.End != match.End)
            throw ESearchError("The match is no longer in the text");
    }
    std::string out;
    out.resize(replaceTemplate.size() + 64);
    // Only the expanded template is returned, not the text around it. Groups that took no part
    // expand to nothing, and a buffer that is too small reports the length it needs.
    const uint32_t opts = PCRE2_SUBSTITUTE_MATCHED | PCRE2_SUBSTITUTE_REPLACEMENT_ONLY | PCRE2_SUBSTITUTE_EXTENDED |
                          PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
    // The first try guesses the size; the second uses the length PCRE2 reported, which includes
    // the terminating zero.
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE outLen = out.size();
        const int rc = pcre2_substitute(FPcre->Code, reinterpret_cast<PCRE2_SPTR>(FText), FLength, match.Start, opts,
                                        FPcre->Data, FPcre->Context,
                                        reinterpret_cast<PCRE2_SPTR>(replaceTemplate.data()), replaceTemplate.size(),
                                        reinterpret_cast<PCRE2_UCHAR*>(out.data()), &outLen);
        if (rc >= 0) {
            // On success the length leaves out the terminating zero, so the string ends exactly at
            // the replacement.
            out.resize(outLen);
            return out;
        }
        if (rc == PCRE2_ERROR_NOMEMORY && attempt == 0) {
            out.resize(outLen);
            continue;
        }
        RaiseMatchError(rc);
    }
    RaiseMatchError(PCRE2_ERROR_NOMEMORY);
}

}  // namespace orvik
