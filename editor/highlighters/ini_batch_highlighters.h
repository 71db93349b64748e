// Two small highlighters for line-oriented files: settings (INI) files with sections, keys,
// values and comments, folding each section; and batch files with commands, variables, labels
// and the two comment forms, folding runs of rem lines.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"

namespace orvik {

// Token kinds of the INI highlighter (a key is kind 6).
enum : int {
    tkIniText = 51,
    tkIniSection = 52,
};

// Token kind of the batch highlighter's variables.
inline constexpr int tkBatVariable = 51;

class TSynIniSyn : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TSynIniSyn)
public:
    TSynIniSyn();

    std::string GetLanguageName() const override { return "INI file"; }
    std::string GetSampleSource() const override;
    void ScanChar(unsigned char ch) override;
    bool ScanToken() override;
    TSynHighlighterAttributes* GetTokenAttribute() const override;

    void ScanIniComment();
    void ScanSection();
    void ScanEqual();
    void ScanIniNumber();
    void ScanIniText();
    void ScanKey();

    TSynHighlighterAttributes* TextAttri = nullptr;     // the base's identifier attribute
    TSynHighlighterAttributes* SectionAttri = nullptr;  // the base's non-reserved keyword attribute
};

class TSynBatSyn : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TSynBatSyn)
public:
    TSynBatSyn();

    std::string GetLanguageName() const override { return "MS-DOS batch language"; }
    std::string GetSampleSource() const override;
    void ScanChar(unsigned char ch) override;
    bool ScanToken() override;
    int KeywordKind(const char* text, int& length) override;
    void LoadKeywords(int arg) override;
    TSynIdentChars GetIdentChars() const override;
    void SetLine(const std::string& line, int lineIndex) override;
    TSynHighlighterAttributes* GetTokenAttribute() const override;

    void ScanPercent();
    void ScanColon();
    void ScanRem();

    TSynHighlighterAttributes* VariableAttri = nullptr;  // the base's non-reserved keyword attribute

private:
    // A token other than spaces was seen on the current line.
    bool FTokenSeen = false;
};

void RegisterIniBatchHighlighters();

}  // namespace orvik
