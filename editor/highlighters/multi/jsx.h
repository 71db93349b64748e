// The JSX and TSX highlighters: JavaScript (or TypeScript) with JSX markup, embedded expressions
// between braces inside the markup, and comments inside the markup.
#pragma once

#include "editor/highlighters/multi/html_multi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

// The JSX state at a line's end: the markup being read and the script before it, with a stack of
// the states of the markups and expressions around it.
struct TSynJsxState {
    std::string ElementName;   // the outermost element of the current markup
    std::string LastTagName;   // the tag name last seen in element content ("/name" for an end tag)
    int SameNameDepth = 0;     // elements named like the element open inside it
    int BraceDepth = 0;        // unmatched '{' inside the current expression
    int LastTokenKind = 0;     // the script highlighter's last token kind
    unsigned char LastChar = 0;  // the character of the last script symbol
};

class TSynJsxRange : public TSynHighlighterMultiRange {
public:
    std::unique_ptr<TSynCustomHighlighterRange> Clone() const override;
    int CompareOwn(const TSynHighlighterMultiRange& other) const override;
    void Assign(const TSynCustomHighlighterRange& src) override;
    void Clear() override;
    std::size_t Hash() const override;
    // Entering a scheme saves the state with the range and starts afresh; leaving restores it.
    void Push(std::uintptr_t value) override;
    std::uintptr_t Pop() override;

    TSynJsxState State;
    std::vector<TSynJsxState> States;
};

class TSynJsxSyn : public TSynMultiCommonSyn {
    SYN_DECLARE_CLASS(TSynJsxSyn)
public:
    enum : int { scMarkup = 0, scExpression = 1, scComment = 2 };
    // Range flag: inside the tag that starts the markup.
    static constexpr std::uint32_t rfInTag = 0x1;

    TSynJsxSyn();
    explicit TSynJsxSyn(bool ownInstances);
    ~TSynJsxSyn() override;

    void SetLine(const std::string& line, int lineIndex) override;
    // The script highlighter (the default one); null once it was freed.
    TSynCustomHighlighter* ScriptHighlighter() const { return DefaultHighlighter(); }
    // The markup highlighter; null once it was freed.
    TSynHTMLSyn* HtmlHighlighter() const { return FFollower.Source(); }
    TSynJsxRange& JsxRange() const { return static_cast<TSynJsxRange&>(*OwnRange()); }

protected:
    // ScriptClass: the highlighter of the script (the default) and of embedded expressions.
    TSynJsxSyn(bool ownInstances, const TSynHighlighterClass& scriptClass);
    std::unique_ptr<TSynCustomHighlighterRange> CreateRange() const override;
    void CheckSchemeChange(int& newScheme, int& flags, int& subLineEnd) override;

private:
    void Build(const TSynHighlighterClass& scriptClass);
    void CopyMarkerAttributes();
    // Every step but the usual one (a script token outside markup).
    [[gnu::noinline]] void OtherStep(int& newScheme, int& flags, int& subLineEnd);
    void ScriptStep(int& newScheme, int& flags, int& subLineEnd);
    void TakeRunTokens() override;
    // The script token before ScanPos, starting at TokenStart, of kind Kind, into St.
    void NoteToken(TSynJsxState& st, int scanPos, int tokenStart, int kind) const;
    // Keeps the script's last token in St; a '<' after one of "(,:;=?" starts markup.
    void NoteScriptToken(TSynJsxState& st, int& newScheme);
    void MarkupStep(int& newScheme, int& flags, int& subLineEnd);
    void LeaveMarkup(int& newScheme, int& flags, int& subLineEnd);
    void BackToText(int& subLineEnd);
    // The next '{' from From, stopping at a control character other than tab, '/' and '<'; a
    // stop at "/*" counts as found (Comment set). -1 when none.
    int FindBrace(int from, bool& comment) const;
    THtmlAttributeFollower FFollower;
    bool FBraceAfterMarker = false;
    bool FCommentPending = false;
};

class TSynTsxSyn : public TSynJsxSyn {
    SYN_DECLARE_CLASS(TSynTsxSyn)
public:
    TSynTsxSyn();
    explicit TSynTsxSyn(bool ownInstances);
};

}  // namespace orvik
