// The style-sheet highlighter: property names and units from fixed lists, numbers and hexadecimal
// colours, strings, block comments, and folding of rule blocks between braces.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"

namespace orvik {

class TSynCssSyn : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TSynCssSyn)
public:
    // Token kinds beyond the base's.
    static constexpr int tkProperty = 6;
    static constexpr int tkUnit = 7;
    // Range kind: inside a block comment.
    static constexpr unsigned rkComment = 20;

    TSynCssSyn();

    std::string GetLanguageName() const override { return "Cascading style sheets"; }
    TSynIdentChars GetIdentChars() const override;
    void ScanChar(unsigned char ch) override;
    bool ScanToken() override;
    void ScanLineStart(const std::string& line, int lineIndex) override;
    bool EmptyLineLeavesOnlyItsRange() const override { return true; }
    void LoadKeywords(int arg) override;

    void ScanHexNumber();
    void ScanMinus();
    void ScanSlash();
    void ScanCssNumber();
};

// Offers the class to the user (file types, options).
void RegisterCssHighlighter();

}  // namespace orvik
