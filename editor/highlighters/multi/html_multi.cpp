#include "editor/highlighters/multi/html_multi.h"

#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/html_highlighter.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/php_highlighter.h"
#include "editor/highlighters/vbscript_highlighter.h"
#include "foundation/text/strings.h"
#include "foundation/threads/waits.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <typeinfo>

namespace orvik {

namespace {

// Text's first N bytes equal lower-case Lower, ASCII case ignored.
bool SameNoCase(const char* text, const char* lower, int n) {
    for (int i = 0; i < n; ++i)
        if (AsciiLower((unsigned char)text[i]) != (unsigned char)lower[i]) return false;
    return true;
}

// Lower-case Lower occurs in the Len bytes at Text, ASCII case ignored.
bool ContainsNoCase(const char* text, int len, const char* lower) {
    const int n = int(std::strlen(lower));
    for (int i = 0; text && i + n <= len; ++i)
        if (SameNoCase(text + i, lower, n)) return true;
    return false;
}

}  // namespace

// THtmlAttributeFollower --------------------------------------------------------------------

THtmlAttributeFollower::~THtmlAttributeFollower() {
    if (FSource) FSource->RemoveObserver(this);
}

void THtmlAttributeFollower::Follow(TSynHTMLSyn* source, std::function<void()> copy) {
    if (FSource) FSource->RemoveObserver(this);
    FSource = source;
    FCopy = std::move(copy);
    if (!FSource) return;
    FSource->AddObserver(this);
    if (FCopy) FCopy();
}

void THtmlAttributeFollower::HighlighterChanged(TSynCustomHighlighter& highlighter) {
    if (&highlighter == FSource && FCopy) FCopy();
}

void THtmlAttributeFollower::HighlighterFreed(TSynCustomHighlighter& highlighter) {
    if (&highlighter == FSource) FSource = nullptr;
}

// Saved ranges ------------------------------------------------------------------------------

long SavedRangeKind(TSynMultiSyn& multi, TSynCustomHighlighter* h) {
    const TSynHighlighterMultiRange* own = multi.OwnRange();
    if (!h || !own || own->Stack.empty() || own->Stack.back() == 0) return -1;
    const TSynCustomHighlighterRange* r = h->RangePool().ById(int(own->Stack.back() - 1));
    return r ? long(r->RangeType) : -1;
}

void RepairSavedTagRange(TSynMultiSyn& multi, TSynCustomHighlighter* h) {
    auto* html = dynamic_cast<TSynHTMLSyn*>(h);
    TSynHighlighterMultiRange* own = multi.OwnRange();
    if (!html || !own || own->Stack.empty() || own->Stack.back() == 0) return;
    const TSynCustomHighlighterRange* r = html->RangePool().ById(int(own->Stack.back() - 1));
    if (!r || r->RangeType != TSynHTMLSyn::rkValue) return;
    // The HTML highlighter is not in force here: its working range may be borrowed to intern
    // the repaired copy (it takes the saved one back when the scheme is left).
    html->SetRange(r);
    html->RangeKind = TSynHTMLSyn::rkInTag;
    const TSynCustomHighlighterRange* repaired = html->GetRange();
    if (repaired && repaired->Id() >= 0) own->Stack.back() = std::uintptr_t(repaired->Id()) + 1;
}

// TSynHtmlMultiSyn --------------------------------------------------------------------------

SYN_DEFINE_MULTI_CLASS(TSynHtmlMultiSyn, TSynMultiCommonSyn)

TSynHtmlMultiSyn::TSynHtmlMultiSyn() : TSynHtmlMultiSyn(!IsMainThread(false)) {}

TSynHtmlMultiSyn::TSynHtmlMultiSyn(bool ownInstances) : TSynMultiCommonSyn(ownInstances) { Build(); }

TSynHtmlMultiSyn::~TSynHtmlMultiSyn() { FFollower.Follow(nullptr, nullptr); }

void TSynHtmlMultiSyn::Build() {
    DefaultFilter = "HTML Document (*.htm,*.html,*.php,*.asp,*.hta)|*.htm;*.html;*.php;*.asp;*.hta";
    auto* html = CreateSubHighlighter<TSynHTMLSyn>();
    auto* js = CreateSubHighlighter<TSynJScriptSyn>();
    auto* css = CreateSubHighlighter<TSynCssSyn>();
    auto* php = CreateSubHighlighter<TSynPHPSyn>();
    auto* vbs = CreateSubHighlighter<TSynVBScriptSyn>();
    SetDefaultHighlighter(html);
    AddScheme(js, "", "", false, false).SetSchemeName("Script");
    AddScheme(css, "", "", false, false).SetSchemeName("Style");
    AddScheme(php, "<?", "?>", true, true).SetSchemeName("PHP");
    AddScheme(vbs, "", "", false, false).SetSchemeName("VBScript");
    AddScheme(vbs, "<%", "%>", true, true).SetSchemeName("Server VBScript");
    AddScheme(js, "<%", "%>", true, true).SetSchemeName("Server JScript");
    FFollower.Follow(html, [this] { CopyMarkerAttributes(); });
}

void TSynHtmlMultiSyn::CopyMarkerAttributes() {
    TSynHTMLSyn* html = FFollower.Source();
    if (!html || !html->ASPAttri) return;
    for (int i : {scPhp, scServerVbs, scServerJs}) Schemes()[i].SetMarkerAttri(*html->ASPAttri);
}

[[gnu::hot]] bool TSynHtmlMultiSyn::TextAtNoCase(const char* text, int pos) const {
    const int n = int(std::strlen(text));
    if (pos < 0 || pos + n > LineLen) return false;
    for (int i = 0; i < n; ++i)
        if (AsciiLower((unsigned char)Line[pos + i]) != (unsigned char)text[i]) return false;
    return true;
}

[[gnu::hot]] int TSynHtmlMultiSyn::FindTextNoCase(const char* text, int from) const {
    const unsigned char first = (unsigned char)text[0];
    if (first < 'a' || first > 'z') {
        // A first character without case ('<', '?', '%'): only itself matches it.
        for (int p = std::max(from, 0); p < LineLen;) {
            const void* hit = std::memchr(Line + p, first, std::size_t(LineLen - p));
            if (!hit) return -1;
            p = int(static_cast<const char*>(hit) - Line);
            if (TextAtNoCase(text, p)) return p;
            ++p;
        }
        return -1;
    }
    for (int p = std::max(from, 0); p < LineLen; ++p)
        if (AsciiLower((unsigned char)Line[p]) == first && TextAtNoCase(text, p)) return p;
    return -1;
}

inline int TSynHtmlMultiSyn::BlockEndBefore(int scheme, int from) const {
    const char* close = nullptr;
    switch (scheme) {
        case scScript:
        case scVbScript: close = "</script"; break;
        case scStyle: close = "</style"; break;
        case scPhp: close = "?>"; break;
        case scServerVbs:
        case scServerJs: close = "%>"; break;
        default: return INT_MAX;
    }
    if (close != FCloseText || from < FCloseFrom || (FCloseAt >= 0 && FCloseAt < from)) {
        FCloseText = close;
        FCloseFrom = from;
        FCloseAt = FindTextNoCase(close, from);
    }
    const int p = FCloseAt;
    return p >= 0 ? p - 1 : INT_MAX;
}

void TSynHtmlMultiSyn::SetLine(const std::string& line, int lineIndex) {
    FCloseText = nullptr;  // a new line: nothing searched on it yet
    TSynMultiCommonSyn::SetLine(line, lineIndex);
}

bool TSynHtmlMultiSyn::DefaultEmptyLineByRange() const {
    // The HTML highlighter carries nothing but its range from one line to the next.
    const TSynCustomHighlighter* d = DefaultHighlighter();
    return d && typeid(*d) == typeid(TSynHTMLSyn);
}

[[gnu::hot]] void TSynHtmlMultiSyn::CheckSchemeChange(int& newScheme, int& flags, int& subLineEnd) {
    const bool lt = ScanPos < LineLen && Line[ScanPos] == '<';
    if (!(flags & (msfAfterOpenMarker | msfAfterCloseMarker))) {
        const int scheme = CurrentScheme();
        if (scheme == scScript || scheme == scVbScript || scheme == scStyle) {
            // The usual step inside a script or style element: a token that cannot start its end
            // tag. Where the block ends matters only to a highlighter given a new part of the line.
            if (!lt) {
                if (SubLineDue() && !(flags & msfLeave) && newScheme >= 0)
                    subLineEnd = BlockEndBefore(newScheme, ScanPos);
                // Up to the text that ends the block the block's highlighter goes on alone: at
                // any other '<' the hook would do nothing.
                const int close = BlockEndBefore(scheme, ScanPos + 1);
                SetRunEnd(close != INT_MAX ? close + 1 : LineLen + 1, false);
                return;
            }
        } else if (scheme == -1 && !lt) {
            // The usual step in HTML: only a tag name, an attribute value or a '>' may matter.
            TSynCustomHighlighter* html = DefaultHighlighter();
            if (!html || CurrentHighlighter() != html) return;
            const TSynCommonFoldHighlighter* plain = PlainOf(html);
            if (ScanPos == 0) {
                // The HTML highlighter's last token belongs to the line before: nothing to see.
                if (plain && plain == HtmlHighlighter()) HtmlRun(*plain);
                return;
            }
            if (!plain) {
                const int kind = html->GetTokenKind();
                if (kind == TSynHTMLSyn::tkKnownTag || kind == TSynHTMLSyn::tkValue || kind == tkString || kind == tkSymbol)
                    OtherStep(newScheme, flags, subLineEnd);
                return;
            }
            // The usual cases of OtherStep in line: a tag name, and the steps that change nothing.
            const int kind = plain->TokenKind;
            if (kind == TSynHTMLSyn::tkKnownTag) {
                const int len = plain->ScanPos - plain->TokenStart;
                const char* text = plain->Line + plain->TokenStart;
                if (len == 6 && SameNoCase(text, "script", 6)) RangeFlags |= rfInScriptTag | rfJavaScript;
                else if (len == 5 && SameNoCase(text, "style", 5)) RangeFlags |= rfInStyleTag | rfStyle;
            } else if (kind == TSynHTMLSyn::tkValue || kind == tkString) {
                if (RangeFlags & rfInScriptTag) OtherStep(newScheme, flags, subLineEnd);
            } else if (kind == tkSymbol) {
                if (Line[ScanPos - 1] == '>' && (RangeFlags & (rfInScriptTag | rfInStyleTag)))
                    OtherStep(newScheme, flags, subLineEnd);
            }
            if (newScheme == -1 && !(flags & msfLeave) && plain == HtmlHighlighter()) HtmlRun(*plain);
            return;
        }
    }
    OtherStep(newScheme, flags, subLineEnd);
    if (lt && CurrentScheme() == -1 && newScheme == -1 && !(flags & (msfLeave | msfAfterOpenMarker | msfAfterCloseMarker)) &&
        ScanPos + 1 < LineLen) {
        // At a '<' of a tag: the token after it (a tag name, a '/' or a '!') goes on too; the hook
        // looks again after it.
        const char next = Line[ScanPos + 1];
        TSynCustomHighlighter* html = DefaultHighlighter();
        if (next != '%' && next != '?' && next != '<' && html && CurrentHighlighter() == html && PlainOf(html) &&
            PlainOf(html) == HtmlHighlighter())
            SetRunEnd(ScanPos + 2, false);
    }
}

[[gnu::hot]] void TSynHtmlMultiSyn::HtmlRun(const TSynCommonFoldHighlighter& html) {
    // Outside a script or style start tag only a tag name matters, and one comes only after a
    // '<': up to the next '<' the HTML highlighter goes on alone.
    if ((RangeFlags & (rfInScriptTag | rfInStyleTag)) || html.RangeKind == TSynHTMLSyn::rkTagName) return;
    const int from = ScanPos + 1;
    const void* p = from < LineLen ? std::memchr(Line + from, '<', std::size_t(LineLen - from)) : nullptr;
    if (!p) {
        SetRunEnd(LineLen + 1, false);
        return;
    }
    int end = int(static_cast<const char*>(p) - Line);
    // The '<' and the token after it go on too when the hook would do nothing at either: no
    // element bits to clear, and no server block, PHP block or second '<' behind it. The token
    // after the tag name is asked as before.
    if (!(RangeFlags & rfElementBits) && end + 1 < LineLen) {
        const char next = Line[end + 1];
        if (next != '%' && next != '?' && next != '<') end += 2;
    }
    SetRunEnd(end, false);
}

[[gnu::hot]] void TSynHtmlMultiSyn::OtherStep(int& newScheme, int& flags, int& subLineEnd) {
    // The block's language reads no further than the text that closes the block: a comment or
    // string of that language cannot swallow it (browsers and PHP end the block there too).
    struct TBound {
        const TSynHtmlMultiSyn& Self;
        int& NewScheme;
        int& Flags;
        int& SubLineEnd;
        ~TBound() {
            if (!(Flags & msfLeave) && NewScheme >= 0) SubLineEnd = Self.BlockEndBefore(NewScheme, Self.ScanPos);
        }
    } bound{*this, newScheme, flags, subLineEnd};
    // Right after a marker the switch it announced goes on.
    if (flags & (msfAfterOpenMarker | msfAfterCloseMarker)) return;
    const unsigned char c = ScanPos < LineLen ? (unsigned char)Line[ScanPos] : 0;
    const unsigned char next = ScanPos + 1 < LineLen ? (unsigned char)Line[ScanPos + 1] : 0;
    auto leave = [&] {
        newScheme = -1;
        flags |= msfLeave;
    };
    switch (CurrentScheme()) {
        case scScript:
        case scVbScript:
            if (c == '<' && TextAtNoCase("/script", ScanPos + 1)) {
                RangeFlags &= ~rfInScriptTag;
                leave();
            }
            return;
        case scStyle:
            if (c == '<' && TextAtNoCase("/style", ScanPos + 1)) {
                RangeFlags &= ~rfInStyleTag;
                leave();
            }
            return;
        case scPhp:
            if (c == '?' && next == '>') {
                RepairSavedTagRange(*this, DefaultHighlighter());
                leave();
            }
            return;
        case scServerVbs:
        case scServerJs:
            if (c == '%' && next == '>') {
                RepairSavedTagRange(*this, DefaultHighlighter());
                leave();
            }
            return;
        default: break;
    }
    if (CurrentScheme() != -1) return;
    if (c == '<') {
        if (next == '%') {
            newScheme = (RangeFlags & rfServerJScript) ? scServerJs : scServerVbs;
            // A language directive written exactly "@language=" chooses the language of the
            // server blocks from here on; this block keeps the one chosen before unless it is
            // JScript.
            if (CharAt(ScanPos + 2) == '@' && TextAtNoCase("language=", ScanPos + 3)) {
                if (TextAtNoCase("jscript", ScanPos + 12)) {
                    newScheme = scServerJs;
                    RangeFlags |= rfServerJScript;
                } else {
                    RangeFlags &= ~rfServerJScript;
                }
            }
        } else if (next == '?') {
            newScheme = scPhp;
        }
        RangeFlags &= ~rfElementBits;
        return;
    }
    // The HTML highlighter's last token; at the line start it belongs to another line.
    if (ScanPos == 0) return;
    TSynCustomHighlighter* html = DefaultHighlighter();
    if (!html || CurrentHighlighter() != html) return;
    const TSynCommonFoldHighlighter* plain = PlainOf(html);
    const int kind = plain ? plain->TokenKind : html->GetTokenKind();
    if (kind == TSynHTMLSyn::tkKnownTag) {
        const char* text = nullptr;
        int len = 0;
        html->GetTokenEx(text, len);
        if (len == 6 && SameNoCase(text, "script", 6)) RangeFlags |= rfInScriptTag | rfJavaScript;
        else if (len == 5 && SameNoCase(text, "style", 5)) RangeFlags |= rfInStyleTag | rfStyle;
    } else if ((kind == TSynHTMLSyn::tkValue || kind == tkString) && (RangeFlags & rfInScriptTag)) {
        const char* text = nullptr;
        int len = 0;
        html->GetTokenEx(text, len);
        if (ContainsNoCase(text, len, "vbscript")) {
            RangeFlags &= ~std::uint32_t(0x10 | 0x20 | 0x40 | 0x80);
            RangeFlags |= rfVbScript;
        }
    } else if (kind == tkSymbol && Line[ScanPos - 1] == '>' && (RangeFlags & (rfInScriptTag | rfInStyleTag))) {
        if (RangeFlags & rfJavaScript) newScheme = scScript;
        else if (RangeFlags & rfStyle) newScheme = scStyle;
        else if (RangeFlags & rfVbScript) newScheme = scVbScript;
        RangeFlags &= ~rfElementBits;
    }
}

}  // namespace orvik
