// Small Perl and Unix shell highlighters on the common base: '#' comments (runs of them fold),
// quoted strings, '$' variables (kind 2), keywords (kind 6), numbers and brace folds.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"

namespace orvik {

// What Perl and the shell share.
class TSynScriptLikeSyn : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TSynScriptLikeSyn)
public:
    void ScanChar(unsigned char ch) override;
    bool ScanToken() override;

    // '$' with the name, the one special character or the "{...}" that follows it.
    void ScanVariable();
    // '#' starts a comment only where a word could start.
    void ScanHash();
};

class TSynPerlSyn : public TSynScriptLikeSyn {
    SYN_DECLARE_CLASS(TSynPerlSyn)
public:
    TSynPerlSyn();
    std::string GetLanguageName() const override { return "Perl"; }
    void ScanChar(unsigned char ch) override;
    void LoadKeywords(int arg) override;
};

class TSynUNIXShellScriptSyn : public TSynScriptLikeSyn {
    SYN_DECLARE_CLASS(TSynUNIXShellScriptSyn)
public:
    TSynUNIXShellScriptSyn();
    std::string GetLanguageName() const override { return "UNIX Shell Script"; }
    void LoadKeywords(int arg) override;
};

}  // namespace orvik
