// Small Pascal and form-file highlighters on the common base: case-insensitive words, "{ }",
// "(* *)" and "//" comments, strings in single quotes with '#' character codes, '$' hexadecimal
// numbers; Pascal folds begin/end blocks, form files object/end blocks.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"

namespace orvik {

// What Pascal and form files share.
class TSynPascalLikeSyn : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TSynPascalLikeSyn)
public:
    // Range kind of a "(* *)" comment ("{ }" uses the base's block-comment kind).
    static constexpr unsigned rkStarComment = 7;
    // Word kinds that open and close a fold (their token kind is 6).
    static constexpr int kwFoldOpen = 1000;
    static constexpr int kwFoldClose = 1001;

    TSynPascalLikeSyn();
    void ScanChar(unsigned char ch) override;
    bool ScanToken() override;
    void ScanDefault() override;

    void ScanBrace();
    void ScanParen();
    void ScanSlash();
    void ScanPascalString();
    void ScanHexNumber();
    // '#' with a decimal or '$' hexadecimal character code: a string token.
    void ScanCharCode();

protected:
    // The rest of a block comment that ends with Close (one or two characters).
    void ScanCommentRest(const char* close, int closeLen);
    void OpenBlockComment(unsigned kind, int openLen);
};

class TSynPasSyn : public TSynPascalLikeSyn {
    SYN_DECLARE_CLASS(TSynPasSyn)
public:
    TSynPasSyn();
    std::string GetLanguageName() const override { return "ObjectPascal"; }
    void LoadKeywords(int arg) override;
};

class TSynLFMSyn : public TSynPascalLikeSyn {
    SYN_DECLARE_CLASS(TSynLFMSyn)
public:
    TSynLFMSyn();
    std::string GetLanguageName() const override { return "Lazarus Form definition"; }
    void LoadKeywords(int arg) override;
};

}  // namespace orvik
