// The JavaScript and TypeScript highlighters: the C-family base with regular-expression literals,
// template strings, runs of declaration lines that fold, and the languages' word lists.
#pragma once

#include "editor/highlighters/c_family.h"

namespace orvik {

class TSynJScriptSyn : public TSynCBaseSyn {
    SYN_DECLARE_CLASS(TSynJScriptSyn)
public:
    // Keyword kind of the declaration words (shown as reserved words, folding as line runs).
    enum : int { kwDeclaration = 1000 };

    TSynJScriptSyn();
    std::string GetLanguageName() const override { return "Javascript"; }
    std::string GetSampleSource() const override;
    bool IsFilterStored() const override;
    void ScanChar(unsigned char ch) override;
    void ScanDefault() override;
    void LoadKeywords(int arg) override;
    bool IsTypeIdentifier(bool hadSpace, const char* next) override { return false; }
    void Next() override;
    void SetLine(const std::string& line, int lineIndex) override;
    bool EmptyLineLeavesOnlyItsRange() const override { return true; }
    // Whether a slash at the start of a line begins a regular expression depends on the last
    // character of the line above: an edit there goes on to the next non-blank line.
    int PerformScan(int startIndex, int endIndex) override;

    void ScanJsSpace();
    void ScanLess();
    void ScanJsSlash();

    // The character before the last run of spaces on the current line (0 at the line start).
    unsigned char SpacePrecededBy = 0;

protected:
    void AddJScriptKeywords();

private:
    unsigned char LastCharOfLineAbove() const;
    int FPrevTokenKind = tkEol;
};

class TSynTypeScriptSyn : public TSynJScriptSyn {
    SYN_DECLARE_CLASS(TSynTypeScriptSyn)
public:
    TSynTypeScriptSyn();
    std::string GetLanguageName() const override { return "TypeScript"; }
    std::string GetSampleSource() const override;
    bool IsFilterStored() const override;
    void LoadKeywords(int arg) override;
};

// Offers the JavaScript and TypeScript highlighters (once, at start-up).
void RegisterJScriptHighlighters();

}  // namespace orvik
