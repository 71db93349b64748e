// The HTML highlighter: text, tags with their attributes and values, comments, character entities
// and server blocks between "<%" and "%>". Every element folds from its start tag to its end tag;
// void elements close themselves.
#pragma once

#include "editor/highlighters/common_fold_highlighter.h"

namespace orvik {

class TSynHTMLSyn : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TSynHTMLSyn)
public:
    // Token kinds beyond the base's.
    static constexpr int tkAttributeName = 1;
    static constexpr int tkUnknownTag = 2;
    static constexpr int tkKnownTag = 6;
    static constexpr int tkEntity = 51;
    static constexpr int tkServerBlock = 52;
    static constexpr int tkText = 53;
    static constexpr int tkValue = 55;
    // Range kinds.
    static constexpr unsigned rkText = 0;
    static constexpr unsigned rkComment = 1;
    static constexpr unsigned rkEntity = 20;
    static constexpr unsigned rkServerBlock = 21;
    static constexpr unsigned rkTagName = 22;
    static constexpr unsigned rkInTag = 23;
    static constexpr unsigned rkValue = 24;
    // Range flag: the tag being scanned is a void element.
    static constexpr std::uint32_t rfVoidElement = 0x1000000u;
    // Fold type of server blocks (elements 0, comments 2).
    static constexpr int ftServerBlock = 5;

    TSynHTMLSyn();

    // Aliases of base attributes under their HTML names.
    TSynHighlighterAttributes* UndefKeyAttri = nullptr;  // unknown tag names
    TSynHighlighterAttributes* ValueAttri = nullptr;     // attribute values, quoted strings
    TSynHighlighterAttributes* TextAttri = nullptr;      // text between tags
    TSynHighlighterAttributes* ASPAttri = nullptr;
    TSynHighlighterAttributes* AndAttri = nullptr;

    // The entity the text scanner found ahead (index into the entity list); -1 for none.
    int EntityIndex = -1;

    std::string GetLanguageName() const override { return "HTML document"; }
    TSynIdentChars GetIdentChars() const override;
    TSynHighlighterAttributes* GetTokenAttribute() const override;
    void ScanChar(unsigned char ch) override;
    bool ScanToken() override;
    void ScanDefault() override;
    void ScanString() override;
    int KeywordKind(const char* text, int& length) override;
    void LoadKeywords(int arg) override;
    void ScanLineStart(const std::string& line, int lineIndex) override;
    bool EmptyLineLeavesOnlyItsRange() const override { return true; }

    void ScanAmpersand();
    void ScanLess();
    void ScanEqual();
    void ScanGreater();

    // Only 'a'..'z' and '-', with at least one '-' (custom element names such as my-widget).
    static bool IsCustomTagName(const char* text, int length);
    // The entity list, in its order; the index of the first entry that the text at Text starts
    // with, -1 for none. Available is the number of characters that may be compared.
    static int EntityCount();
    static const char* Entity(int index);
    static int MatchEntity(const char* text, int available);
    // Tag names (lower case) and whether each is a void element, in list order.
    static int TagCount();
    static const char* TagName(int index, bool* isVoid = nullptr);

private:
    void ScanText();
    void ScanCommentEnd();
    void ScanServerBlockEnd();
    // Consumes up to and including the first '>' preceded by Before1 and Before2, or to the line
    // end; true when the '>' was found.
    bool ScanUpToCloser(char before1, char before2);
    bool IsVoidTag(const char* text, int length) const;
};

void RegisterHTMLHighlighter();

}  // namespace orvik
