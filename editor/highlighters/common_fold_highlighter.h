// The common base of the program's highlighters: token kinds with eight standard attributes, a
// 256-entry scan table of routines bound to the instance, default scan routines (line ends,
// spaces, strings, numbers, symbols, words), a keyword list with token kinds, a range kind and
// range flags kept per line, and folding of brackets, comment runs, block comments, runs of like
// lines and multi-line strings.
#pragma once

#include "platform/synedit/fold_highlighter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace orvik {

class TSynKeywordList;

// Token kinds.
enum : int {
    tkComment = 0,
    tkIdentifier = 1,
    tkNonReservedFirst = 2,  // 2..5
    tkNonReservedLast = 5,
    tkReservedFirst = 6,     // 6..10
    tkReservedLast = 10,
    tkEol = 11,
    tkNumberFirst = 12,      // 12..15
    tkNumberLast = 15,
    tkSpace = 16,
    tkString = 17,           // 17..19
    tkTripleString = 18,
    tkStringLast = 19,
    tkSymbol = 20,
    tkOther = 49,
};

// Range kinds.
enum : unsigned {
    rkNone = 0,
    rkBlockComment = 1,
    rkDoubleQuoted = 2,
    rkSingleQuoted = 3,
    rkTemplate = 4,
    rkTripleDouble = 5,
    rkTripleSingle = 6,
};

// Range flag: a backslash inside a string is an ordinary character (raw string).
inline constexpr std::uint32_t rfRawString = 0x10000000u;

// Fold types.
enum : int {
    ftBracket = 0,
    ftCommentRun = 1,
    ftBlockComment = 2,
    ftLineRun = 3,
    ftMultiLineString = 4,
    ftInlineComment5 = 5,
    ftInlineComment6 = 6,
};

// The per-line range object.
class TSynCommonFoldRange : public TSynCustomHighlighterRange {
public:
    std::unique_ptr<TSynCustomHighlighterRange> Clone() const override;
    int Compare(const TSynCustomHighlighterRange& other) const override;
    void Assign(const TSynCustomHighlighterRange& src) override;
    void Clear() override;
    std::size_t Hash() const override;

    int PendingCloses = 0;       // 0 or minus the blocks closed here on behalf of the line before
    std::uint32_t RangeFlags = 0;
    int SavedIndent = 0;         // for descendants
};

class TSynCommonFoldNodeInfoList : public TLazSynFoldNodeInfoList {};

// One entry of the scan table: a routine bound to an object. Entries compare by routine.
struct TSynScanProc {
    void (*Code)(void* data) = nullptr;
    void* Data = nullptr;
    void operator()() const { Code(Data); }
    bool SameRoutine(const TSynScanProc& other) const { return Code == other.Code; }
};

// The token and line steps of the highlighters, of their bases and of the multi-language base are
// marked [[gnu::hot]]: the compiler puts them into .text.hot, so that the steps of the three or
// four highlighters a page runs at once lie together in the instruction cache instead of spread
// over half a megabyte of code.
template <auto Method>
struct TSynScanThunk;
template <class T, void (T::*Method)()>
struct TSynScanThunk<Method> {
    using Class = T;
    [[gnu::hot]] static void Call(void* data) { (static_cast<T*>(data)->*Method)(); }
};

// Binds a member routine of an object into a scan-table entry:
//   ScanTable[c] = MakeScanProc<&TMySyn::ScanSlash>(this);
template <auto Method>
TSynScanProc MakeScanProc(typename TSynScanThunk<Method>::Class* obj) {
    return TSynScanProc{&TSynScanThunk<Method>::Call, obj};
}
// The routine part alone, to compare entries with.
template <auto Method>
constexpr void (*ScanRoutine())(void*) {
    return &TSynScanThunk<Method>::Call;
}

class TSynCommonFoldHighlighter : public TSynCustomFoldHighlighter {
    SYN_DECLARE_CLASS(TSynCommonFoldHighlighter)
public:
    TSynCommonFoldHighlighter();
    ~TSynCommonFoldHighlighter() override;

    // --- virtual operations for descendants ---
    virtual void ScanDefault();
    virtual void ScanString();
    // Length of the word at Text and its kind (1 after '.', else the keyword's kind, else 1).
    virtual int KeywordKind(const char* text, int& length);
    // Installs the scan routine of Ch into ScanTable.
    virtual void ScanChar(unsigned char ch);
    // Scans one token; the base only continues an open string range and answers whether it did.
    // In line: every token of the descendants asks it first.
    virtual bool ScanToken() {
        if (RangeKind >= rkDoubleQuoted && RangeKind <= rkTripleSingle) {
            ContinueStringRange();
            return true;
        }
        return false;
    }
    virtual void ScanLineStart(const std::string& line, int lineIndex) {}
    virtual bool IsCommentOrStringRange(unsigned kind);
    virtual void CloseLineRunBlock(bool force, bool forPreviousLine);
    virtual void LoadKeywords(int arg) {}

    // --- token stream ---
    void SetLine(const std::string& line, int lineIndex) override;
    // Sets the line to the Len bytes at Text without copying them (SetLine runs with an empty
    // text, and so does ScanLineStart: read the line through Line and LineLen). Text must stay
    // valid and have a NUL at Len until the next line is set. The multi-language highlighter hands
    // its sub-highlighters parts of its own line this way.
    void SetLineRef(const char* text, int len, int lineIndex);
    void Next() override;
    bool GetEol() const override { return TokenKind == tkEol; }
    void GetTokenEx(const char*& start, int& length) const override;
    int GetTokenPos() const override { return TokenStart; }
    int GetTokenKind() const override { return TokenKind; }
    TSynHighlighterAttributes* GetTokenAttribute() const override;
    TSynHighlighterAttributes* GetDefaultAttribute(int index) const override;
    TSynIdentChars GetIdentChars() const override;
    bool IsKeyword(const std::string& word) const override;
    // True when the token stream is the scan fields below as they are (TokenStart, ScanPos,
    // TokenKind): a caller stepping every token may read them instead of the virtual accessors.
    virtual bool HasPlainTokenFields() const { return true; }
    // True when setting a line resets everything an empty line sets but the range: an empty line
    // followed, before any token, by a new range and a further part of the same line (as the
    // multi-language highlighter does on a switch) then leaves nothing behind.
    virtual bool EmptyLineLeavesOnlyItsRange() const { return false; }

    // --- ranges ---
    const TSynCustomHighlighterRange* GetRange() override;
    void SetRange(const TSynCustomHighlighterRange* range) override;
    void ResetRange() override;
    TSynCommonFoldRange* CurRange() const;

    // --- folding ---
    int GetFoldConfigCount() const override { return 8; }
    int GetFoldConfigInternalCount() const override { return 9; }
    void StartCodeFoldBlock(int blockType, bool increaseLevel = true) override;
    void EndCodeFoldBlock(bool decreaseLevel = true) override;
    void InitFoldNodeInfo(TLazSynFoldNodeInfoList& list, int line) override;
    int FoldBlockEndLevel(int line) override;
    int FoldBlockMinLevel(int line) override;
    int FoldLineLength(int line, int foldIndex) override;
    int FoldEndLine(int line, int foldIndex) override;

    // --- routines for descendants ---
    void AddKeywords(const std::string& words, bool clearFirst, int kind);  // words separated by blanks or ','
    void AddKeywords(std::initializer_list<const char*> words, bool clearFirst, int kind);
    bool GetCaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value);
    void RenameAttribute(TSynHighlighterAttributes* attr, const std::string& caption, const std::string& storedName);
    void SetRangeFlags(std::uint32_t mask, bool on) {
        if (on) RangeFlags |= mask;
        else RangeFlags &= ~mask;
    }
    void ExcludeRangeFlags(std::uint32_t mask) { RangeFlags &= ~mask; }
    void OpenCommentRunBlock();
    void CloseCommentRunBlock(bool force);
    void OpenLineRunBlock();
    int TopFoldBlockType() const { return TopCodeFoldBlockType(0); }
    // PendingCloses of the range stored for Line; 0 outside the lines.
    int PendingCloseCount(int line) const;
    // True when the character at Offset of the current line is #0, LF or CR, or Offset is at or
    // past the line's end.
    bool IsLineEndAt(int offset) const;
    // Scans on to the "*/" that ends a block comment, then leaves the comment range and closes its
    // fold; without one the comment runs to the line's end (with StopAtLineBreak, to the first #0,
    // CR or LF).
    void ScanBlockCommentRest(bool stopAtLineBreak = false);

    // Default scan routines.
    void ContinueStringRange();
    void ScanEol();
    void ScanCR();
    void ScanLF();
    void ScanSpace();
    void ScanLineComment();
    void ScanOpenBrace();
    void ScanCloseBrace();
    void ScanEscapedString();
    void ScanQuotedString();
    void ScanTripleQuotedString();
    void ScanNumber();
    void ScanSymbol();
    void ScanOtherChars();

    // The highlighter asked for fold nodes on behalf of a multi highlighter (see InitFoldNodeInfo).
    TSynCommonFoldHighlighter* NodeScanDelegate = nullptr;
    bool CollectingNodes = false;
    TLazSynFoldNodeInfoList* NodeList = nullptr;

    // --- scan state (read by lexer clients) ---
    TSynKeywordList& Keywords() const { return *FKeywords; }
    std::array<TSynScanProc, 256> ScanTable{};
    std::array<bool, 256> IdentTable{};
    int ScanPos = 0;
    bool AtLineStart = false;
    bool LineRunUnseen = false;
    // Set by a multi highlighter while it gives this highlighter a further part of a line it
    // already read a part of: per-line state of the earlier part is kept.
    bool ContinuingLine = false;
    int LineLen = 0;
    int TokenStart = 0;
    const char* Line = "";       // the current line, NUL-terminated at LineLen
    int TokenKind = tkEol;
    int TokenSubKind = 0;
    unsigned RangeKind = 0;
    std::uint32_t RangeFlags = 0;

    TSynHighlighterAttributes* CommentAttri = nullptr;
    TSynHighlighterAttributes* IdentifierAttri = nullptr;
    TSynHighlighterAttributes* KeyAttri = nullptr;
    TSynHighlighterAttributes* NonReservedKeyAttri = nullptr;
    TSynHighlighterAttributes* StringAttri = nullptr;
    TSynHighlighterAttributes* NumberAttri = nullptr;
    TSynHighlighterAttributes* SpaceAttri = nullptr;
    TSynHighlighterAttributes* SymbolAttri = nullptr;

    const std::string& LineText() const { return FLineText; }
    unsigned char CharAt(int pos) const { return pos >= 0 && pos < LineLen ? (unsigned char)Line[pos] : 0; }

protected:
    // Builds the scan table (ScanChar for 0..255) and IdentTable, then calls LoadKeywords(0): all
    // of these reach the most-derived class and see the fields its constructor set.
    void InitHighlighter() override;
    std::unique_ptr<TSynCustomHighlighterRange> CreateRange() const override;
    std::unique_ptr<TLazSynFoldNodeInfoList> CreateFoldNodeInfoList() const override;
    std::unique_ptr<TSynCustomFoldConfig> GetFoldConfigInstance(int index) const override;
    // Records a node while nodes are collected.
    void InitFoldNode(TSynFoldNodeInfo& node, int endOffset, TSynFoldActions actions, int type);

private:
    void RecordOpenNode(int type, bool increaseLevel);
    void RecordCloseNode();
    std::unique_ptr<TSynKeywordList> FKeywords;
    bool FCaseSensitive = true;
    std::string FLineText;
    const char* FRefText = nullptr;
    int FRefLen = 0;
};

}  // namespace orvik
