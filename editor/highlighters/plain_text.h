// The plain-text highlighter: indented paragraphs fold, lines starting with '#' or ';' are
// comments, links and e-mail addresses are highlighted.
#pragma once

#include "editor/highlighters/fold_indent_highlighter.h"

namespace orvik {

class TSynTextSyn : public TSynFoldIdentHighlighter {
    SYN_DECLARE_CLASS(TSynTextSyn)
public:
    // Token kinds beyond the base ones.
    enum : int { tkEmail = 2, tkLink = 6, tkLinkScheme = 51 };

    TSynTextSyn();
    std::string GetLanguageName() const override { return "Text"; }
    std::string GetSampleSource() const override;
    void ScanChar(unsigned char ch) override;
    void ScanDefault() override;
    void LoadKeywords(int arg) override;
    bool IsIndentCommentChar(char c) const override { return c == '#' || c == ';'; }

    // '#' and ';': a comment line at the line start, a symbol elsewhere.
    void ScanCommentChar();

    TSynHighlighterAttributes* UrlAttri = nullptr;    // the base reserved-word attribute, renamed
    TSynHighlighterAttributes* EmailAttri = nullptr;  // the base non-reserved keyword attribute, renamed

private:
    void ScanToLinkEnd();
};

// True when Attribute is the link or e-mail attribute of a plain-text highlighter.
bool IsLinkAttribute(const TSynCustomHighlighter* highlighter, const TSynHighlighterAttributes* attribute);

}  // namespace orvik
