// The Lua highlighter: blocks folded by their keywords (do, repeat, then ... end, until, with
// else and elseif switching branches, a function's body from the ')' of its parameters), bracket
// pairs, long comments and runs of comment lines; library names in their own colour.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"

namespace orvik {

class TSynLuaSyn : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TSynLuaSyn)
public:
    // Range flag: "function" was seen and the ')' of its parameters opens its body.
    static constexpr std::uint32_t rfFunctionPending = 0x1;
    // Word kinds of the block words (their token kind is 6) and the library names' kind.
    enum : int {
        lkLibrary = 7,
        lkFunction = 1001,
        lkOpenBlock = 1002,
        lkCloseBlock = 1003,
        lkElse = 1004,
        lkElseIf = 1005,
    };

    TSynLuaSyn();

    std::string GetLanguageName() const override { return "Lua"; }
    bool IsFilterStored() const override;
    void ScanChar(unsigned char ch) override;
    bool ScanToken() override;
    void ScanDefault() override;
    void LoadKeywords(int arg) override;
    bool IsKeyword(const std::string& word) const override;
    TSynHighlighterAttributes* GetTokenAttribute() const override;

    // Scan routines.
    void ScanOpenParen();
    void ScanCloseParen();
    void ScanMinus();
    void ScanPoint();
    void ScanLuaNumber();
    void ScanOperator();

    // The base "Non-reserved keyword" attribute under its Lua name.
    TSynHighlighterAttributes* FunctionAttri = nullptr;

private:
    void ScanLongCommentBody();
    void CloseBranch();
};

// Registers the Lua highlighter with the placeable highlighters.
void RegisterLuaHighlighters();

}  // namespace orvik
