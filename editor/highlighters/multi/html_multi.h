// The HTML page highlighter: HTML with script and style elements, PHP blocks and server-side
// script blocks, each highlighted by the highlighter of its language.
#pragma once

#include "editor/highlighters/multi/language_sections.h"

#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

class TSynHTMLSyn;
class TSynCommonFoldHighlighter;

// Keeps a multi highlighter's marker attributes equal to one attribute of an HTML highlighter,
// and drops the reference when that highlighter is freed.
class THtmlAttributeFollower : public TSynHighlighterObserver {
public:
    ~THtmlAttributeFollower() override;
    // Follows Source (null: nothing); Copy runs now and on every attribute change of Source.
    void Follow(TSynHTMLSyn* source, std::function<void()> copy);
    TSynHTMLSyn* Source() const { return FSource; }
    void HighlighterChanged(TSynCustomHighlighter& highlighter) override;
    void HighlighterFreed(TSynCustomHighlighter& highlighter) override;

private:
    TSynHTMLSyn* FSource = nullptr;
    std::function<void()> FCopy;
};

class TSynHtmlMultiSyn : public TSynMultiCommonSyn {
    SYN_DECLARE_CLASS(TSynHtmlMultiSyn)
public:
    // Schemes.
    enum : int { scScript = 0, scStyle = 1, scPhp = 2, scVbScript = 3, scServerVbs = 4, scServerJs = 5 };
    // Range flags of the hook.
    static constexpr std::uint32_t rfInScriptTag = 0x1;
    static constexpr std::uint32_t rfInStyleTag = 0x2;
    static constexpr std::uint32_t rfJavaScript = 0x10;
    static constexpr std::uint32_t rfStyle = 0x20;
    static constexpr std::uint32_t rfVbScript = 0x40;
    static constexpr std::uint32_t rfElementBits = 0x1 | 0x2 | 0x10 | 0x20 | 0x40 | 0x80;
    static constexpr std::uint32_t rfServerJScript = 0x100;

    TSynHtmlMultiSyn();
    explicit TSynHtmlMultiSyn(bool ownInstances);
    ~TSynHtmlMultiSyn() override;

    // The default highlighter; null once it was freed.
    TSynHTMLSyn* HtmlHighlighter() const { return FFollower.Source(); }
    void SetLine(const std::string& line, int lineIndex) override;

protected:
    void CheckSchemeChange(int& newScheme, int& flags, int& subLineEnd) override;
    bool DefaultEmptyLineByRange() const override;

private:
    void Build();
    void CopyMarkerAttributes();
    // Every step but the usual ones of CheckSchemeChange.
    [[gnu::noinline]] void OtherStep(int& newScheme, int& flags, int& subLineEnd);
    // After a usual step in HTML: a run up to the next '<' where nothing can switch.
    void HtmlRun(const TSynCommonFoldHighlighter& html);
    bool TextAtNoCase(const char* text, int pos) const;
    // The first position of lower-case Text at or after From, ASCII case ignored; -1 when none.
    int FindTextNoCase(const char* text, int from) const;
    // The last position the highlighter of Scheme may read: before the text that closes the block.
    int BlockEndBefore(int scheme, int from) const;
    THtmlAttributeFollower FFollower;
    // The last search of a closing text on the current line: asked before every token of a
    // block, it is searched once per occurrence (positions only grow within a line).
    mutable const char* FCloseText = nullptr;
    mutable int FCloseFrom = -1;
    mutable int FCloseAt = -1;
};

// The range the scheme was entered from: when it waits for an attribute value after '=', it goes
// on inside the tag instead (the value was the embedded block). H is the highlighter whose range
// is saved on top of the multi highlighter's stack.
void RepairSavedTagRange(TSynMultiSyn& multi, TSynCustomHighlighter* h);
// The range kind saved on top of the multi highlighter's stack for H; -1 when none.
long SavedRangeKind(TSynMultiSyn& multi, TSynCustomHighlighter* h);

}  // namespace orvik
