// The Python highlighter and the Cython declaration-file highlighter on top of it: Python's
// numbers, string prefixes, dunder names and built-ins, bracket blocks, runs of import lines, and
// folding by indentation. The Python source parser drives the Cython class as its lexer and
// follows the indentation blocks (fold type 0) as scopes.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"
#include "platform/synedit/fast_cast.h"

#include <vector>

namespace orvik {

// The range of a Python line: the common range plus the indentation levels above the eleven that
// fit in the range flags, so that blocks opened deeper than 40 columns are closed like the others.
class TSynPythonRange : public TSynCommonFoldRange {
public:
    std::unique_ptr<TSynCustomHighlighterRange> Clone() const override;
    int Compare(const TSynCustomHighlighterRange& other) const override;
    void Assign(const TSynCustomHighlighterRange& src) override;
    void Clear() override;
    std::size_t Hash() const override;

    // Open indentation levels (indentation / 4) above 10, ascending.
    std::vector<int> DeepIndentLevels;
};

class TSynPythonSyn : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TSynPythonSyn)
public:
    // Fold type of an indentation block (the parser's scopes follow it).
    static constexpr int ftIndentBlock = 0;
    // Fold type of a pair of round, square or curly brackets.
    static constexpr int ftPythonBracket = 5;
    // Bits 0..10 of the range flags: an indentation block opened by a line indented 4 * bit.
    static constexpr std::uint32_t IndentLevelsMask = 0x7FF;
    static constexpr int IndentLevelBits = 11;
    // Word kind of "import" and "from" (their token kind is 6).
    static constexpr int kwImport = 1000;

    TSynPythonSyn();

    std::string GetLanguageName() const override { return "Python"; }
    void ScanChar(unsigned char ch) override;
    bool ScanToken() override;
    void ScanDefault() override;
    int KeywordKind(const char* text, int& length) override;
    void LoadKeywords(int arg) override;
    TSynHighlighterAttributes* GetTokenAttribute() const override;
    void SetLine(const std::string& line, int lineIndex) override;
    // Starts earlier: the block of a line depends on the next code line.
    int PerformScan(int startIndex, int endIndex) override;

    // Scan routines.
    void ScanOpenBracket();
    void ScanCloseBracket();
    void ScanNumberToken();
    void ScanPrefixBR();
    void ScanPrefixFU();
    // A character beyond ASCII: a name when it is a letter, else an ordinary character.
    void ScanWideChar();

    // The indentation step of the current line (run at its end).
    void IndentFoldStep();
    // IndentLevels of the current range (bits 0..10 of the range flags).
    std::uint32_t IndentLevels() const { return RangeFlags & IndentLevelsMask; }
    // The working range as a Python range; null when a host highlighter shares a range of its own.
    TSynPythonRange* PythonRange() const { return FastCast<TSynPythonRange>(CurRange()); }

    TSynHighlighterAttributes* SystemAttri = nullptr;
    TSynHighlighterAttributes* HexAttri = nullptr;
    TSynHighlighterAttributes* OctalAttri = nullptr;
    TSynHighlighterAttributes* FloatAttri = nullptr;
    TSynHighlighterAttributes* DocStringAttri = nullptr;
    TSynHighlighterAttributes* ErrorAttri = nullptr;

    bool LineEndHandled = false;

protected:
    std::unique_ptr<TSynCustomHighlighterRange> CreateRange() const override;

private:
    void ScanQuotedAfterPrefix(int prefixLength);
    // Indentation of the next line after the current one that is neither blank nor a '#' line,
    // rounded up to a multiple of 4; 0 at the end of the lines.
    int NextCodeIndent() const;
};

// Cython declaration files: the Python lists plus Cython's words.
class TSynPythonPxdSyn : public TSynPythonSyn {
    SYN_DECLARE_CLASS(TSynPythonPxdSyn)
public:
    void LoadKeywords(int arg) override;
};

// Registers the Python highlighter with the placeable highlighters (the Cython class is chosen by
// file extension only).
void RegisterPythonHighlighters();

}  // namespace orvik
