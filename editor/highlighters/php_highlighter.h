// The PHP highlighter: variables and the '@' operator as kinds of their own, three comment forms,
// operators of up to three characters, brace and block-comment folding, and double-quoted strings
// split at every interpolated variable.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"

namespace orvik {

// Token kinds of its own.
enum : int {
    tkPhpInvalidSymbol = 51,  // '@'
    tkPhpVariable = 52,
};

// Range kinds of its own (1 is the block comment).
enum : unsigned {
    rkPhpSingleQuoted = 50,
    rkPhpDoubleQuoted = 51,
    rkPhpVariable = 52,  // an interpolated variable follows inside a double-quoted string
};

class TSynPHPSyn : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TSynPHPSyn)
public:
    TSynPHPSyn();

    std::string GetLanguageName() const override { return "PHP"; }
    std::string GetSampleSource() const override;
    void ScanChar(unsigned char ch) override;
    bool ScanToken() override;
    void ScanString() override;
    void LoadKeywords(int arg) override;
    TSynHighlighterAttributes* GetTokenAttribute() const override;

    // Scan routines.
    void ScanOpAssign();     // ! % * ^ and an optional '='
    void ScanAmpersand();
    void ScanPlus();
    void ScanMinus();
    void ScanLess();
    void ScanEqual();
    void ScanGreater();
    void ScanBar();
    void ScanAt();
    void ScanVariable();
    void ScanHashComment();
    void ScanSlash();
    void ScanPhpNumber();
    void ScanSingleQuote();
    void ScanDoubleQuote();
    void ContinueBlockComment();
    void ScanInterpolatedVariable();

    // True when the character at Pos is preceded by an odd number of backslashes.
    bool IsEscapedAt(int pos) const;

    TSynHighlighterAttributes* InvalidSymbolAttri = nullptr;  // the base's non-reserved keyword attribute
    TSynHighlighterAttributes* VariableAttri = nullptr;

private:
    void ScanOperator(const char* follows);
    void ScanBraces();
};

// Adds the class to the list of highlighters the user may choose.
void RegisterPHPHighlighter();

}  // namespace orvik
