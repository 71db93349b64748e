/*
 * Drives token scanning by a table with one routine per byte and, in the same pass, keeps the
 * stack of fold blocks and, on request, records the fold nodes of a line. SetLine prepares a line
 * and calls Next, which asks ScanToken first and otherwise dispatches on the current byte.
 * RangeKind and RangeFlags are working copies of range state: SetRange loads them and GetRange
 * stores them. A run of comments or lines is found to have ended only when a later line is
 * scanned, and PendingCloses passes that close back to the line before.
 */
#include "editor/highlighters/common_fold_highlighter.h"
#include "platform/synedit/fast_cast.h"

#include "editor/highlighters/keyword_list.h"
#include "platform/synedit/range_list.h"
#include "platform/synedit/text_lines.h"

#include <algorithm>
#include <typeinfo>

namespace orvik {

// TSynCommonFoldRange -----------------------------------------------------------------------

std::unique_ptr<TSynCustomHighlighterRange> TSynCommonFoldRange::Clone() const {
    auto r = std::make_unique<TSynCommonFoldRange>();
    r->Assign(*this);
    return r;
}

// Ranges are equal only if all three added fields match too, so a different PendingCloses alone
// keeps two ranges apart. A field added to the class has to be handled in Compare, Assign, Clear
// and Hash alike.
[[gnu::hot]] int TSynCommonFoldRange::Compare(const TSynCustomHighlighterRange& other) const {
    int c = TSynCustomHighlighterRange::Compare(other);
    if (c != 0 || this == &other) return c;
    const auto& o = static_cast<const TSynCommonFoldRange&>(other);  // same class: checked above
    if (PendingCloses != o.PendingCloses) return PendingCloses < o.PendingCloses ? -1 : 1;
    if (RangeFlags != o.RangeFlags) return RangeFlags < o.RangeFlags ? -1 : 1;
    if (SavedIndent != o.SavedIndent) return SavedIndent < o.SavedIndent ? -1 : 1;
    return 0;
}

[[gnu::hot]] void TSynCommonFoldRange::Assign(const TSynCustomHighlighterRange& src) {
    TSynCustomHighlighterRange::Assign(src);
    // A source of another class leaves the three fields as they were.
    if (auto* s = FastCast<const TSynCommonFoldRange>(&src)) {
        PendingCloses = s->PendingCloses;
        RangeFlags = s->RangeFlags;
        SavedIndent = s->SavedIndent;
    }
}

void TSynCommonFoldRange::Clear() {
    TSynCustomHighlighterRange::Clear();
    PendingCloses = 0;
    RangeFlags = 0;
    SavedIndent = 0;
}

[[gnu::hot]] std::size_t TSynCommonFoldRange::Hash() const {
    std::size_t h = TSynCustomHighlighterRange::Hash();
    // The 32-bit cast keeps a negative count from being sign-extended, so -1 enters the product as
    // 0xFFFFFFFF.
    h ^= std::size_t(std::uint32_t(PendingCloses)) * 0x9e3779b1u;
    h ^= std::size_t(RangeFlags) << 7;
    h ^= std::size_t(std::uint32_t(SavedIndent)) * 0x85ebca6bu;
    return h;
}

// TSynCommonFoldHighlighter -----------------------------------------------------------------

SYN_DEFINE_CLASS(TSynCommonFoldHighlighter, TSynCustomFoldHighlighter)

namespace {
bool IsEolChar(unsigned char c) { return c == 0 || c == '\n' || c == '\r'; }
}  // namespace

TSynCommonFoldHighlighter::TSynCommonFoldHighlighter() : FKeywords(std::make_unique<TSynKeywordList>()) {
    // Passes the setting on to FKeywords, so the list must already exist, as the initializer above
    // ensures.
    SetCaseSensitive(true);
    CommentAttri = AddAttribute("Comment");
    CommentAttri->SetForeground(clGray);
    CommentAttri->SetStyle(fsItalic);
    IdentifierAttri = AddAttribute("Identifier");
    KeyAttri = AddAttribute("Reserved word");
    KeyAttri->SetStyle(fsBold);
    NonReservedKeyAttri = AddAttribute("Non-reserved keyword");
    NonReservedKeyAttri->SetForeground(clNavy);
    NonReservedKeyAttri->SetStyle(fsBold);
    StringAttri = AddAttribute("String");
    StringAttri->SetForeground(clBlue);
    NumberAttri = AddAttribute("Number");
    SpaceAttri = AddAttribute("Space");
    SymbolAttri = AddAttribute("Symbol");
    SymbolAttri->SetForeground(clRed);
}

TSynCommonFoldHighlighter::~TSynCommonFoldHighlighter() = default;

void TSynCommonFoldHighlighter::InitHighlighter() {
    TSynCustomFoldHighlighter::InitHighlighter();
    // ScanChar is virtual, so this loop has to run after construction: called from the base
    // constructor it would not reach a descendant's override.
    for (int c = 0; c < 256; ++c) ScanChar((unsigned char)c);
    for (auto& entry : ScanTable)  // an entry a descendant left empty scans an ordinary character
        if (!entry.Code) entry = MakeScanProc<&TSynCommonFoldHighlighter::ScanOtherChars>(this);
    IdentTable = GetIdentChars();
    IdentTable[0] = false;  // a word never runs into the terminating NUL
    LoadKeywords(0);
}

std::unique_ptr<TSynCustomHighlighterRange> TSynCommonFoldHighlighter::CreateRange() const {
    return std::make_unique<TSynCommonFoldRange>();
}

std::unique_ptr<TLazSynFoldNodeInfoList> TSynCommonFoldHighlighter::CreateFoldNodeInfoList() const {
    return std::make_unique<TSynCommonFoldNodeInfoList>();
}

std::unique_ptr<TSynCustomFoldConfig> TSynCommonFoldHighlighter::GetFoldConfigInstance(int index) const {
    // Comment runs and block comments can be hidden as well as folded; the other block types only
    // fold.
    if (index == ftCommentRun || index == ftBlockComment) {
        auto c = std::make_unique<TSynCustomFoldConfig>(fmFold | fmHide, true);
        c->SetModes(fmFold | fmHide);
        return c;
    }
    return std::make_unique<TSynCustomFoldConfig>(fmFold, true);
}

TSynIdentChars TSynCommonFoldHighlighter::GetIdentChars() const {
    TSynIdentChars t{};
    for (int c = '0'; c <= '9'; ++c) t[std::size_t(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c) t[std::size_t(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[std::size_t(c)] = true;
    t['_'] = true;
    return t;
}

// Zero and the line breaks are tested before the range up to 32, which would otherwise take them
// as spaces. Each byte gets an entry, so an override can pass on the bytes it does not handle
// itself.
void TSynCommonFoldHighlighter::ScanChar(unsigned char ch) {
    TSynScanProc p;
    if (ch == 0) p = MakeScanProc<&TSynCommonFoldHighlighter::ScanEol>(this);
    else if (ch == '\n') p = MakeScanProc<&TSynCommonFoldHighlighter::ScanLF>(this);
    else if (ch == '\r') p = MakeScanProc<&TSynCommonFoldHighlighter::ScanCR>(this);
    else if (ch <= 32) p = MakeScanProc<&TSynCommonFoldHighlighter::ScanSpace>(this);
    else if (ch == '"' || ch == '\'') p = MakeScanProc<&TSynCommonFoldHighlighter::ScanQuotedString>(this);
    else if (ch >= '0' && ch <= '9') p = MakeScanProc<&TSynCommonFoldHighlighter::ScanNumber>(this);
    else if (ch == '@' || ch >= 127) p = MakeScanProc<&TSynCommonFoldHighlighter::ScanOtherChars>(this);
    else if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_')
        p = MakeScanProc<&TSynCommonFoldHighlighter::ScanDefault>(this);
    else p = MakeScanProc<&TSynCommonFoldHighlighter::ScanSymbol>(this);
    ScanTable[ch] = p;
}

// Words -------------------------------------------------------------------------------------

[[gnu::hot]] void TSynCommonFoldHighlighter::ScanDefault() {
    int len = 0;
    int kind = KeywordKind(Line + ScanPos, len);
    TokenKind = kind;
    TokenSubKind = kind;
    // A word of length zero leaves ScanPos unmoved, and Next then steps over one character.
    ScanPos += len;
}

// Measures the word at text, stores its length and looks it up in FKeywords, with tkIdentifier as
// the answer for an unknown word. Text inside the current line stops at LineLen. Other text has no
// known end and must be NUL-terminated; the loop stops there because IdentTable[0] is false.
[[gnu::hot]] int TSynCommonFoldHighlighter::KeywordKind(const char* text, int& length) {
    const char* p = text;
    const bool inLine = text >= Line && text <= Line + LineLen;
    const char* end = inLine ? Line + LineLen : nullptr;
    while ((!end || p < end) && IdentTable[(unsigned char)*p]) ++p;
    length = int(p - text);
    // Only a point directly before the word counts here; spaces between the two are not skipped.
    if (inLine && text > Line && text[-1] == '.') return tkIdentifier;
    const std::string_view word(text, std::size_t(length));
    return FCaseSensitive ? FKeywords->FindKind(word, tkIdentifier) : FKeywords->FindKindLowered(word, tkIdentifier);
}

bool TSynCommonFoldHighlighter::IsKeyword(const std::string& word) const {
    int len = 0;
    // The cast is needed because KeywordKind is not const. The word lies outside the current line,
    // so the override in TSynCBaseSyn leaves its scan flags alone. Non-reserved keywords give
    // false.
    int kind = const_cast<TSynCommonFoldHighlighter*>(this)->KeywordKind(word.c_str(), len);
    return kind >= tkReservedFirst && kind <= tkReservedLast;
}

void TSynCommonFoldHighlighter::AddKeywords(std::initializer_list<const char*> words, bool clearFirst, int kind) {
    if (clearFirst) FKeywords->Clear();
    for (const char* w : words) FKeywords->AddKeyword(w, kind);
}

void TSynCommonFoldHighlighter::AddKeywords(const std::string& words, bool clearFirst, int kind) {
    if (clearFirst) FKeywords->Clear();
    std::size_t i = 0;
    // The cast keeps bytes above 127 from comparing as negative and being taken for separators.
    auto sep = [](char c) { return c == ',' || (unsigned char)c <= 32; };
    while (i < words.size()) {
        while (i < words.size() && sep(words[i])) ++i;
        std::size_t j = i;
        while (j < words.size() && !sep(words[j])) ++j;
        // Separators in a row yield no empty word: "if,, else" adds if and else.
        if (j > i) FKeywords->AddKeyword(words.substr(i, j - i), kind);
        i = j;
    }
}

void TSynCommonFoldHighlighter::SetCaseSensitive(bool value) {
    FCaseSensitive = value;
    // FCaseSensitive picks the lookup in KeywordKind and must agree with the list's own setting.
    FKeywords->SetCaseSensitive(value);
}

void TSynCommonFoldHighlighter::RenameAttribute(TSynHighlighterAttributes* attr, const std::string& caption,
                                                const std::string& storedName) {
    if (!attr) return;
    attr->SetCaption(caption);
    // An empty stored name falls back to the caption.
    attr->SetStoredName(storedName.empty() ? caption : storedName);
}

// Token stream ------------------------------------------------------------------------------

[[gnu::hot]] void TSynCommonFoldHighlighter::SetLine(const std::string& line, int lineIndex) {
    // A further part of a line keeps the lowest levels of the line so far: a block opened in an
    // earlier part and closed in this one is a one-line block.
    const TSynCustomHighlighterRange* before = ContinuingLine ? CurrentRange() : nullptr;
    // Copied out before the base SetLine works on the range. If 2 was saved and 3 is found
    // afterwards, 2 is put back, and a block closing from level 3 then counts as opened on this
    // line.
    const int minCode = before ? before->MinimumCodeFoldBlockLevel : 0;
    const int minNest = before ? before->MinimumNestFoldBlockLevel : 0;
    TSynCustomFoldHighlighter::SetLine(line, lineIndex);
    if (before) {
        TSynCustomHighlighterRange* r = CurrentRange();
        r->MinimumCodeFoldBlockLevel = std::min(r->MinimumCodeFoldBlockLevel, minCode);
        r->MinimumNestFoldBlockLevel = std::min(r->MinimumNestFoldBlockLevel, minNest);
    }
    AtLineStart = true;
    LineRunUnseen = true;
    // SetLineRef has left a text to use in place. The pointer is taken once, so the next plain
    // SetLine copies its string again.
    if (FRefText) {
        FLineText.clear();
        Line = FRefText;
        LineLen = FRefLen;
        FRefText = nullptr;
    } else {
        FLineText = line;
        // Line points into FLineText, so that string must not change while the line is being
        // scanned.
        Line = FLineText.c_str();
        LineLen = int(FLineText.size());
    }
    ScanPos = 0;
    TokenStart = 0;
    // A tkEol left from the line before would make Next return at once on an empty line, where
    // ScanPos is already at LineLen.
    TokenKind = -1;
    // The count belongs to this line, so it restarts before Next can close a run.
    CurRange()->PendingCloses = 0;
    ScanLineStart(FLineText, lineIndex);
    Next();
}

// Scans text without copying it, so the buffer must stay valid while tokens of the line are read.
// A null text or a negative length gives an empty line.
[[gnu::hot]] void TSynCommonFoldHighlighter::SetLineRef(const char* text, int len, int lineIndex) {
    static const std::string empty;
    FRefText = text ? text : "";
    FRefLen = text ? std::max(0, len) : 0;
    SetLine(empty, lineIndex);
}

[[gnu::hot]] void TSynCommonFoldHighlighter::Next() {
    if (TokenKind == tkEol && ScanPos >= LineLen) return;  // stays at the line end
    TokenStart = ScanPos;
    TokenSubKind = 0;
    // The table is used only if ScanToken returns false and has not moved, so a token it has taken
    // is not scanned twice.
    if (!ScanToken() && ScanPos == TokenStart) ScanTable[(unsigned char)Line[ScanPos]]();
    // Every token moves on and the line ends only at its end, whatever a routine did.
    if (ScanPos > LineLen) ScanPos = LineLen;
    // A routine that reports tkEol at offset 3 of a 10-character line without moving gets tkOther,
    // and ScanPos becomes 4. Otherwise a loop that stops at tkEol would lose the rest of the line.
    if (TokenKind == tkEol && TokenStart < LineLen) {
        if (ScanPos <= TokenStart) ScanPos = TokenStart + 1;
        TokenKind = tkOther;
    } else if (ScanPos <= TokenStart && TokenKind != tkEol) {
        if (TokenStart < LineLen) ScanPos = TokenStart + 1;
        else TokenKind = tkEol;
    }
    // The first token that is neither space nor comment shows that this line does not continue a
    // comment run. AtLineStart is cleared first because an unforced CloseCommentRunBlock returns
    // while it is set.
    if (AtLineStart && TokenKind != tkComment && TokenKind != tkSpace) {
        AtLineStart = false;
        // A line of only spaces or comments reaches tkEol with ScanPos above 0 and closes no run
        // here; an empty line does.
        if (!(TokenKind == tkEol && ScanPos > 0)) {
            CloseCommentRunBlock(false);
            CloseLineRunBlock(false, true);
        }
    }
}

// The start pointer leads into the line buffer and the token is not terminated, so callers need
// the length as well.
void TSynCommonFoldHighlighter::GetTokenEx(const char*& start, int& length) const {
    start = Line + TokenStart;
    length = ScanPos - TokenStart;
}

TSynHighlighterAttributes* TSynCommonFoldHighlighter::GetTokenAttribute() const {
    const int k = TokenKind;
    if (k == tkComment) return CommentAttri;
    if (k == tkIdentifier || k == tkOther) return IdentifierAttri;
    if (k >= tkNonReservedFirst && k <= tkNonReservedLast) return NonReservedKeyAttri;
    if (k >= tkReservedFirst && k <= tkReservedLast) return KeyAttri;
    if (k >= tkNumberFirst && k <= tkNumberLast) return NumberAttri;
    if (k == tkSpace) return SpaceAttri;
    if (k >= tkString && k <= tkStringLast) return StringAttri;
    if (k == tkSymbol) return SymbolAttri;
    return nullptr;
}

TSynHighlighterAttributes* TSynCommonFoldHighlighter::GetDefaultAttribute(int index) const {
    switch (index) {
        case SYN_ATTR_COMMENT: return CommentAttri;
        case SYN_ATTR_IDENTIFIER: return IdentifierAttri;
        case SYN_ATTR_KEYWORD: return KeyAttri;
        case SYN_ATTR_STRING: return StringAttri;
        case SYN_ATTR_WHITESPACE: return SpaceAttri;
        case SYN_ATTR_SYMBOL: return SymbolAttri;
        case SYN_ATTR_NUMBER: return NumberAttri;
        default: return nullptr;
    }
}

[[gnu::hot]] bool TSynCommonFoldHighlighter::IsLineEndAt(int offset) const {
    // Offsets outside the line count as its end, so loops built on this test need no bounds check
    // of their own.
    if (offset < 0 || offset >= LineLen) return true;
    return IsEolChar((unsigned char)Line[offset]);
}

[[gnu::hot]] void TSynCommonFoldHighlighter::ScanBlockCommentRest(bool stopAtLineBreak) {
    // With stopAtLineBreak the scan also stops at NUL, CR or LF; otherwise it passes over them up
    // to LineLen.
    while (stopAtLineBreak ? !IsLineEndAt(ScanPos) : ScanPos < LineLen) {
        if (Line[ScanPos] == '*' && CharAt(ScanPos + 1) == '/') {
            ScanPos += 2;
            // The closing pair clears the range and ends the block opened with the comment. If the
            // text runs out first, RangeKind stays set and the comment continues on the next line.
            RangeKind = rkNone;
            EndCodeFoldBlock();
            return;
        }
        ++ScanPos;
    }
}

// Ranges ------------------------------------------------------------------------------------

TSynCommonFoldRange* TSynCommonFoldHighlighter::CurRange() const {
    // The cast relies on CreateRange making a TSynCommonFoldRange; a descendant with a range class
    // of its own must derive it from that one.
    return static_cast<TSynCommonFoldRange*>(CurrentRange());
}

[[gnu::hot]] const TSynCustomHighlighterRange* TSynCommonFoldHighlighter::GetRange() {
    AfterConstruction();
    // Scan routines change only the working copies, so these are written to the range before the
    // base class returns it.
    CurRange()->RangeType = RangeKind;
    CurRange()->RangeFlags = RangeFlags;
    return TSynCustomFoldHighlighter::GetRange();
}

[[gnu::hot]] void TSynCommonFoldHighlighter::SetRange(const TSynCustomHighlighterRange* range) {
    TSynCustomFoldHighlighter::SetRange(range);
    // Has to follow the base call, since the values are read from the current range it has just
    // set.
    RangeKind = unsigned(CurRange()->RangeType);
    RangeFlags = CurRange()->RangeFlags;
}

void TSynCommonFoldHighlighter::ResetRange() {
    TSynCustomFoldHighlighter::ResetRange();
    // The working copies are cleared too, or the next GetRange would write the old state back.
    RangeKind = 0;
    RangeFlags = 0;
}

// The routines here only lower the count, so -1 means that this line closed one block which ended
// with the line before. Without a range the answer is 0.
int TSynCommonFoldHighlighter::PendingCloseCount(int line) const {
    const TSynHighlighterRangeList* list = CurrentRanges();
    auto* r = FastCast<const TSynCommonFoldRange>(list ? list->Range(line) : nullptr);
    return r ? r->PendingCloses : 0;
}

// Default scan routines ---------------------------------------------------------------------

void TSynCommonFoldHighlighter::ScanEol() {
    if (ScanPos >= LineLen) {
        TokenKind = tkEol;
        return;
    }
    // A NUL inside the line is an ordinary character.
    TokenKind = tkOther;
    ++ScanPos;
}

void TSynCommonFoldHighlighter::ScanCR() {
    TokenKind = tkSpace;
    ++ScanPos;
    // CR and LF together make one token, so a line break of two characters is not counted twice.
    if (ScanPos < LineLen && Line[ScanPos] == '\n') ++ScanPos;
}

void TSynCommonFoldHighlighter::ScanLF() {
    TokenKind = tkSpace;
    ++ScanPos;
}

[[gnu::hot]] void TSynCommonFoldHighlighter::ScanSpace() {
    TokenKind = tkSpace;
    ++ScanPos;
    while (ScanPos < LineLen) {
        unsigned char c = (unsigned char)Line[ScanPos];
        // Bytes 1 to 32 count as space except CR and LF, which stop the run so that their own
        // routines take them.
        if (c >= '!' || IsEolChar(c)) break;
        ++ScanPos;
    }
}

void TSynCommonFoldHighlighter::ScanLineComment() {
    TokenKind = tkComment;
    OpenCommentRunBlock();
    while (ScanPos < LineLen && !IsEolChar((unsigned char)Line[ScanPos])) ++ScanPos;
}

[[gnu::hot]] void TSynCommonFoldHighlighter::ScanOpenBrace() {
    TokenKind = tkSymbol;
    ++ScanPos;
    StartCodeFoldBlock(ftBracket);
}

[[gnu::hot]] void TSynCommonFoldHighlighter::ScanCloseBrace() {
    TokenKind = tkSymbol;
    ++ScanPos;
    // Ends the innermost block whatever its type, since kinds of bracket are not matched against
    // each other.
    EndCodeFoldBlock();
}

void TSynCommonFoldHighlighter::ScanQuotedString() {
    TokenKind = tkString;
    const char quote = Line[ScanPos];
    // Of three quotes in a row the third is taken as the opening one. For an empty pair the loop
    // steps onto the second quote and stops, so the token has two characters.
    if (CharAt(ScanPos + 1) == (unsigned char)quote && CharAt(ScanPos + 2) == (unsigned char)quote) ScanPos += 2;
    do {
        ++ScanPos;
    } while (ScanPos < LineLen && Line[ScanPos] != quote && !IsEolChar((unsigned char)Line[ScanPos]));
    if (ScanPos < LineLen && Line[ScanPos] == quote) ++ScanPos;
}

void TSynCommonFoldHighlighter::ScanEscapedString() {
    TokenKind = tkString;
    const char quote = Line[ScanPos];
    if (CharAt(ScanPos + 1) == (unsigned char)quote && CharAt(ScanPos + 2) == (unsigned char)quote) ScanPos += 2;
    do {
        // In "a\"b" the quote at offset 3 is skipped and the one at offset 5 ends the token. The
        // bound keeps a backslash at the end of the line from skipping past it.
        if (Line[ScanPos] == '\\' && ScanPos + 1 < LineLen) ++ScanPos;
        ++ScanPos;
    } while (ScanPos < LineLen && Line[ScanPos] != quote && !IsEolChar((unsigned char)Line[ScanPos]));
    if (ScanPos < LineLen && Line[ScanPos] == quote) ++ScanPos;
}

[[gnu::hot]] void TSynCommonFoldHighlighter::ScanString() {
    TokenKind = tkString;
    const bool continuing = RangeKind >= rkDoubleQuoted && RangeKind <= rkTemplate;
    char quote;
    if (continuing) quote = RangeKind == rkDoubleQuoted ? '"' : RangeKind == rkSingleQuoted ? '\'' : '`';
    else quote = Line[ScanPos];
    // Cleared at once and set again below only if the string goes on.
    RangeKind = rkNone;
    // Two more quotes after a new string's opening one: the string starts at the third. A
    // continued string has no opening quote on this line, so nothing is skipped there.
    if (!continuing && CharAt(ScanPos + 1) == (unsigned char)quote && CharAt(ScanPos + 2) == (unsigned char)quote)
        ScanPos += 2;
    const bool raw = (RangeFlags & rfRawString) != 0;
    bool escapedEnd = false;
    // The loop moves before it tests, so it is skipped when a continued line begins with the
    // closing quote; otherwise that quote would be missed.
    if (!(continuing && Line[ScanPos] == quote)) {
        do {
            // In a raw string a backslash is an ordinary character: it neither hides a quote nor
            // carries a double-quoted string into the next line.
            if (Line[ScanPos] == '\\' && !raw) {
                if (ScanPos + 1 < LineLen) ++ScanPos;
                else escapedEnd = true;  // the line ends in an escaping backslash
            }
            ++ScanPos;
        } while (ScanPos < LineLen && Line[ScanPos] != quote && !IsEolChar((unsigned char)Line[ScanPos]));
    }
    if (ScanPos > LineLen) ScanPos = LineLen;
    const bool closed = ScanPos < LineLen && Line[ScanPos] == quote;
    bool goesOn = false;
    if (!closed) {
        if (quote == '`') {
            RangeKind = rkTemplate;
            goesOn = true;
        } else if (escapedEnd && (quote == '"' || quote == '\'')) {
            RangeKind = quote == '"' ? rkDoubleQuoted : rkSingleQuoted;
            goesOn = true;
        }
    }
    if (!goesOn) {
        RangeFlags &= ~rfRawString;
        // Only a string from an earlier line has a block to close, since one that ends on its
        // first line opens none.
        if (continuing) EndCodeFoldBlock();
    } else if (!continuing) {
        StartCodeFoldBlock(ftMultiLineString);
    }
    if (closed) ++ScanPos;
}

void TSynCommonFoldHighlighter::ContinueStringRange() {
    if (ScanPos >= LineLen) {
        TokenKind = tkEol;
        // An empty line has no backslash to carry a single- or double-quoted string further.
        // Backquoted and triple-quoted strings pass through it with their range kept.
        if (LineLen == 0 && (RangeKind == rkDoubleQuoted || RangeKind == rkSingleQuoted)) {
            RangeKind = rkNone;
            RangeFlags &= ~rfRawString;
            // The string ended with the line before: its block ends there too.
            if (TopFoldBlockType() == ftMultiLineString) {
                AtLineStart = false;
                EndCodeFoldBlock();
                --CurRange()->PendingCloses;
            }
        }
        return;
    }
    // The comparison depends on the order of the rk values: kinds after rkTemplate must be the
    // triple-quoted ones.
    if (RangeKind <= rkTemplate) ScanString();
    else ScanTripleQuotedString();
}

void TSynCommonFoldHighlighter::ScanTripleQuotedString() {
    if (RangeKind >= rkDoubleQuoted && RangeKind <= rkTemplate) {
        ScanString();
        return;
    }
    char quote;
    // A carried-over string takes its quote from RangeKind. A new one needs three equal quotes;
    // anything less, such as an empty pair, goes to ScanString.
    if (RangeKind == rkTripleDouble || RangeKind == rkTripleSingle) {
        quote = RangeKind == rkTripleDouble ? '"' : '\'';
    } else {
        const char c = Line[ScanPos];
        if (!((c == '"' || c == '\'') && CharAt(ScanPos + 1) == (unsigned char)c &&
              CharAt(ScanPos + 2) == (unsigned char)c)) {
            ScanString();
            return;
        }
        quote = c;
        ScanPos += 3;
        RangeKind = c == '"' ? rkTripleDouble : rkTripleSingle;
        // Opened even if the string closes on the same line, so the closing branch below can end a
        // block in either case.
        StartCodeFoldBlock(ftMultiLineString);
    }
    TokenKind = tkTripleString;
    const bool raw = (RangeFlags & rfRawString) != 0;
    while (ScanPos < LineLen) {
        const char c = Line[ScanPos];
        if (c == '\\' && !raw) {
            // A backslash at the very end has no partner to skip, so ScanPos stops exactly at
            // LineLen.
            ScanPos += ScanPos + 1 < LineLen ? 2 : 1;
            continue;
        }
        if (c == quote && CharAt(ScanPos + 1) == (unsigned char)quote && CharAt(ScanPos + 2) == (unsigned char)quote) {
            ScanPos += 3;
            RangeKind = rkNone;
            RangeFlags &= ~rfRawString;
            EndCodeFoldBlock();
            return;
        }
        ++ScanPos;
    }
}

void TSynCommonFoldHighlighter::ScanNumber() {
    TokenKind = tkNumberFirst;
    // Points are not counted, so "1.2.3" is one number token.
    ++ScanPos;
    while (ScanPos < LineLen && ((Line[ScanPos] >= '0' && Line[ScanPos] <= '9') || Line[ScanPos] == '.')) ++ScanPos;
}

[[gnu::hot]] void TSynCommonFoldHighlighter::ScanSymbol() {
    TokenKind = tkSymbol;
    // Neighbours join while they are bound to this same routine, so "+=" is one token. A character
    // that a descendant binds to another routine ends the run before it.
    const auto routine = ScanRoutine<&TSynCommonFoldHighlighter::ScanSymbol>();
    ++ScanPos;
    while (ScanPos < LineLen && ScanTable[(unsigned char)Line[ScanPos]].Code == routine) ++ScanPos;
}

void TSynCommonFoldHighlighter::ScanOtherChars() {
    TokenKind = tkOther;
    const auto routine = ScanRoutine<&TSynCommonFoldHighlighter::ScanOtherChars>();
    ++ScanPos;
    while (ScanPos < LineLen) {
        const unsigned char c = (unsigned char)Line[ScanPos];
        // Bytes 128 to 191 are UTF-8 continuation bytes and stay with the bytes before them, even
        // if a descendant has bound them to another routine.
        if (!((c >= 128 && c <= 191) || ScanTable[c].Code == routine)) break;
        ++ScanPos;
    }
}

// Runs and fold blocks ----------------------------------------------------------------------

bool TSynCommonFoldHighlighter::IsCommentOrStringRange(unsigned kind) { return kind == 1 || kind == 2; }

void TSynCommonFoldHighlighter::OpenCommentRunBlock() {
    // A further comment line finds ftCommentRun on top and joins it, so three such lines in a row
    // open one block.
    if (AtLineStart && TopFoldBlockType() != ftCommentRun) StartCodeFoldBlock(ftCommentRun);
}

[[gnu::hot]] void TSynCommonFoldHighlighter::CloseCommentRunBlock(bool force) {
    if (!force && AtLineStart) return;
    if (TopFoldBlockType() != ftCommentRun) return;
    // Cleared before the close, because EndCodeFoldBlock would otherwise look for runs itself and
    // end one block too many.
    AtLineStart = false;
    EndCodeFoldBlock();
    --CurRange()->PendingCloses;
}

void TSynCommonFoldHighlighter::OpenLineRunBlock() {
    if (!AtLineStart) return;
    // Marks this line as part of the run, so an unforced CloseLineRunBlock leaves it open. A line
    // that does not get here keeps the flag set and lets the run be closed.
    LineRunUnseen = false;
    if (TopFoldBlockType() != ftLineRun) StartCodeFoldBlock(ftLineRun);
}

[[gnu::hot]] void TSynCommonFoldHighlighter::CloseLineRunBlock(bool force, bool forPreviousLine) {
    if (TopFoldBlockType() != ftLineRun || !(force || LineRunUnseen)) return;
    EndCodeFoldBlock();
    // A second unforced call on this line then leaves an enclosing run alone.
    LineRunUnseen = false;
    if (forPreviousLine) --CurRange()->PendingCloses;
}

[[gnu::hot]] void TSynCommonFoldHighlighter::StartCodeFoldBlock(int blockType, bool increaseLevel) {
    // A block of another type ends an open run before it goes on the stack; otherwise the run
    // would enclose it. AtLineStart is cleared first, since the unforced close does nothing while
    // it is set.
    if (blockType != ftCommentRun) {
        AtLineStart = false;
        CloseCommentRunBlock(false);
    }
    if (blockType != ftLineRun) {
        AtLineStart = false;
        CloseLineRunBlock(false, true);
    }
    // Recorded before the push, so the node starts at the old stack size, for example 2, and its
    // NestLvlEnd is 3.
    if (CollectingNodes && NodeList) RecordOpenNode(blockType, increaseLevel);
    TSynCustomFoldHighlighter::StartCodeFoldBlock(blockType, increaseLevel);
}

[[gnu::hot]] void TSynCommonFoldHighlighter::EndCodeFoldBlock(bool decreaseLevel) {
    if (NestFoldStackSize() == 0) return;  // nothing open: nothing to close
    // For a closing brace after comment lines, the stack holds the bracket block with the run on
    // top. The run is closed first on behalf of the line before, and the brace then ends its own
    // block. The stack is checked again because the run may have been the only block.
    if (AtLineStart) {
        AtLineStart = false;
        CloseCommentRunBlock(false);
        CloseLineRunBlock(false, true);
        if (NestFoldStackSize() == 0) return;
    }
    // Recorded before the pop, while the closing block is still on top of the stack.
    if (CollectingNodes && NodeList) RecordCloseNode();
    TSynCustomFoldHighlighter::EndCodeFoldBlock(decreaseLevel);
}

// Fold nodes --------------------------------------------------------------------------------

void TSynCommonFoldHighlighter::InitFoldNode(TSynFoldNodeInfo& node, int endOffset, TSynFoldActions actions, int type) {
    node = TSynFoldNodeInfo{};
    node.LineIndex = FLineIndex;
    node.FoldType = type;
    // Taken as multi-line until RecordCloseNode finds both ends on one line.
    node.FoldAction = actions | sfaMultiLine;
    node.FoldGroup = 0;
    node.FoldLvlStart = CodeFoldStackSize();
    node.NestLvlStart = CodeFoldStackSize();
    // The offset is +1 for an opening node and -1 for a closing one. The nesting level always
    // follows it, the fold level only if the actions include sfaFold.
    node.NestLvlEnd = node.NestLvlStart + endOffset;
    node.FoldLvlEnd = (actions & sfaFold) ? node.FoldLvlStart + endOffset : node.FoldLvlStart;
}

void TSynCommonFoldHighlighter::RecordOpenNode(int type, bool increaseLevel) {
    TSynFoldActions actions = sfaOpen;
    // A block that does not raise the level only nests: it never folds.
    if (increaseLevel) {
        actions |= sfaOpenFold;
        // An enabled type takes its actions from its configuration; any other type gets the plain
        // fold actions.
        if (IsFoldConfigEnabled(type)) actions |= FoldConfig(type)->FoldActions();
        else actions |= sfaFold | sfaFoldFold;
    }
    TSynFoldNodeInfo node;
    InitFoldNode(node, +1, actions, type);
    NodeList->Add(node);
}

void TSynCommonFoldHighlighter::RecordCloseNode() {
    TSynFoldNodeInfo node;
    // Needs a block on the stack, which EndCodeFoldBlock has checked before the call.
    const bool raised = CurrentRange()->FoldStack.back().IncreaseLevel;
    InitFoldNode(node, -1, raised ? sfaClose | sfaCloseFold : sfaClose, TopFoldBlockType());
    if (!raised) {
        NodeList->Add(node);
        return;
    }
    // The stack exceeds the line's lowest level only if a block was opened on it. From level 2 an
    // opening brace leads to 3, and its closing brace sees 3 > 2. A closing brace at the start of
    // a line at level 3 sees 3 > 3 and stays multi-line.
    if (CodeFoldStackSize() > CurRange()->MinimumCodeFoldBlockLevel) {
        // Opened on this line: find its open node and make the pair a one-line pair.
        auto& nodes = NodeList->Nodes();
        // Searched from the end, so the partner is the nearest open node of the same type whose
        // end level equals the start level of the close.
        for (int i = int(nodes.size()) - 1; i >= 0; --i) {
            TSynFoldNodeInfo& open = nodes[std::size_t(i)];
            if (open.FoldType != node.FoldType || open.FoldGroup != node.FoldGroup) continue;
            if (!(open.FoldAction & sfaOpenFold) || open.FoldLvlEnd != node.FoldLvlStart) continue;
            open.FoldAction = (open.FoldAction | sfaOneLineOpen | sfaSingleLine) & ~sfaMultiLine;
            node.FoldAction = (node.FoldAction | sfaOneLineClose | sfaSingleLine) & ~sfaMultiLine;
            // A pair on one line has no lines to fold away. A block that can be hidden loses only
            // sfaFoldFold, while any other loses all its fold actions.
            if (open.FoldAction & sfaFoldHide) {
                open.FoldAction &= ~sfaFoldFold;
                node.FoldAction &= ~sfaFoldFold;
            } else {
                open.FoldAction &= ~(sfaOpenFold | sfaFold | sfaFoldFold);
                node.FoldAction &= ~(sfaCloseFold | sfaFold | sfaFoldFold);
            }
            break;
        }
    }
    NodeList->Add(node);
}

// Fills the list by scanning the line again with CollectingNodes set, so that StartCodeFoldBlock
// and EndCodeFoldBlock record nodes as they work. The state is reset at the end, or a later
// ordinary scan would go on adding to this list.
void TSynCommonFoldHighlighter::InitFoldNodeInfo(TLazSynFoldNodeInfoList& list, int line) {
    CollectingNodes = true;
    NodeList = &list;
    const TSynEditStrings* lines = CurrentLines();
    // A line longer than 500 characters gets no nodes.
    if (lines && int(lines->Get(line).size()) <= 500) {
        if (NodeScanDelegate) {
            NodeScanDelegate->InitFoldNodeInfo(list, line);
        } else {
            StartAtLineIndex(line);
            NextToEol();
        }
        // The delegate serves one call; the next one scans here unless it is set again.
        NodeScanDelegate = nullptr;
        // Blocks the next line closes on behalf of this one end here. The line is scanned, so no
        // run may be closed again by a close below.
        AtLineStart = false;
        // A count of -2 on the next line ends two blocks here, or fewer if the stack runs empty.
        for (int n = -PendingCloseCount(line + 1); n > 0 && NestFoldStackSize() > 0; --n) EndCodeFoldBlock();
        if (line == lines->Count() - 1) {
            // Taken before the final closes, so that only the nodes they add are marked with
            // sfaLastLineClose.
            const int first = list.Count();
            while (NestFoldStackSize() > 0) EndCodeFoldBlock();
            for (int i = first; i < list.Count(); ++i) list.Item(i).FoldAction |= sfaLastLineClose;
        }
    }
    NodeScanDelegate = nullptr;
    CollectingNodes = false;
    NodeList = nullptr;
}

// Fold levels and extents -------------------------------------------------------------------

int TSynCommonFoldHighlighter::FoldBlockEndLevel(int line) {
    const TSynEditStrings* lines = CurrentLines();
    if (!lines || line < 0 || line >= lines->Count()) return 0;
    // With a base level of 2 and a count of -1 on the next line the result is 1; it is never below
    // 0.
    return std::max(0, TSynCustomFoldHighlighter::FoldBlockEndLevel(line) + PendingCloseCount(line + 1));
}

int TSynCommonFoldHighlighter::FoldBlockMinLevel(int line) {
    // The next line's count can pull the end level below the base minimum, so the smaller of the
    // two is taken.
    return std::min(FoldBlockEndLevel(line), TSynCustomFoldHighlighter::FoldBlockMinLevel(line));
}

int TSynCommonFoldHighlighter::FoldLineLength(int line, int foldIndex) {
    TSynFoldNodeInfo node = FoldNodeInfo(line)->NodeInfoEx(foldIndex, sfaOpen | sfaFold);
    // Here -1 means that there is no such opening fold, while 0 stands for a block that ends on
    // its own line.
    if (node.FoldAction & sfaInvalid) return -1;
    if (node.FoldAction & sfaOneLineOpen) return 0;
    return FoldLineLengthOf(node);
}

// Finds the node as FoldLineLength does but returns a line index, so a one-line block gives the
// line itself.
int TSynCommonFoldHighlighter::FoldEndLine(int line, int foldIndex) {
    TSynFoldNodeInfo node = FoldNodeInfo(line)->NodeInfoEx(foldIndex, sfaOpen | sfaFold);
    if (node.FoldAction & sfaInvalid) return -1;
    if (node.FoldAction & sfaOneLineOpen) return line;
    return line + FoldLineLengthOf(node);
}

}  // namespace orvik
