// The VBScript highlighter: case-insensitive keywords, date literals, apostrophe comments, and
// folding of statement blocks by the words that open, branch and close them.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"

namespace orvik {

// Kinds of the block words in the keyword list; on screen they are reserved words (kind 6) and
// keep this kind in TokenSubKind.
enum : int {
    kwVbsDeclaration = 1001,  // const dim set
    kwVbsBlockOpen = 1002,    // do for function select sub with
    kwVbsBlockClose = 1003,   // loop next
    kwVbsThen = 1004,
    kwVbsBranch = 1005,       // else elseif
    kwVbsCase = 1006,
    kwVbsEnd = 1007,
};

// Fold type of a case branch.
inline constexpr int ftVbsCaseBranch = 5;

class TSynVBScriptSyn : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TSynVBScriptSyn)
public:
    TSynVBScriptSyn();

    std::string GetLanguageName() const override { return "MS VBScript"; }
    std::string GetSampleSource() const override;
    void ScanChar(unsigned char ch) override;
    bool ScanToken() override;
    void ScanDefault() override;
    void LoadKeywords(int arg) override;
    void ScanLineStart(const std::string& line, int lineIndex) override;
    // True for every listed word, block words included.
    bool IsKeyword(const std::string& word) const override;

    void ScanDate();
    void ScanDot();
    void ScanVbsNumber();

    // True when, from Pos on, the line holds only blanks up to its end or to a comment.
    bool RestIsBlank(int pos) const;

private:
    // A line that goes on to another branch or ends a block first ends the runs of comment and
    // declaration lines before it, so that the block it acts on is the innermost one.
    void EndRunsAtLineStart();
    void CloseForPreviousLine();
    // An ElseIf opened its branch on this line; its Then opens no other.
    bool FBranchOpened = false;
};

void RegisterVBScriptHighlighter();

}  // namespace orvik
