/*
 * Lays a script highlighter over a plain-text default in two ways, so that tests can drive scheme
 * switching by markers and by a hook. Each constructor runs its class's Build, which creates both
 * sub-highlighters and adds one scheme. The marker variant leaves switching to the base class,
 * while the hook variant decides it in CheckSchemeChange from the character at ScanPos and uses
 * NextChar to find where the current stretch ends.
 */
#include "test_multi_highlighters.h"

#include "editor/highlighters/javascript.h"
#include "editor/highlighters/plain_text.h"

#include <string_view>

namespace orvik::mltest {

SYN_DEFINE_MULTI_CLASS(TTestMarkerMultiSyn, TSynMultiCommonSyn)

TTestMarkerMultiSyn::TTestMarkerMultiSyn() { Build(); }
TTestMarkerMultiSyn::TTestMarkerMultiSyn(bool ownInstances) : TSynMultiCommonSyn(ownInstances) { Build(); }

void TTestMarkerMultiSyn::Build() {
    auto* text = CreateSubHighlighter<TSynTextSyn>();
    auto* script = CreateSubHighlighter<TSynJScriptSyn>();
    if (OwnInstances()) {  // the shared instances keep their kinds
        text->Tag = kTextKind;
        script->Tag = kScriptKind;
    }
    SetDefaultHighlighter(text);
    AddScheme(script, "<%", "%>", true, true);
}

SYN_DEFINE_MULTI_CLASS(TTestHookMultiSyn, TSynMultiCommonSyn)

TTestHookMultiSyn::TTestHookMultiSyn() { Build(); }
TTestHookMultiSyn::TTestHookMultiSyn(bool ownInstances) : TSynMultiCommonSyn(ownInstances) { Build(); }

void TTestHookMultiSyn::Build() {
    auto* text = CreateSubHighlighter<TSynTextSyn>();
    auto* script = CreateSubHighlighter<TSynJScriptSyn>();
    if (OwnInstances()) {
        text->Tag = kTextKind;
        script->Tag = kScriptKind;
    }
    SetDefaultHighlighter(text);
    // CheckSchemeChange enters this scheme by index 0, so it has to stay the first one added.
    AddScheme(script, "", "", true, false);
}

int TTestHookMultiSyn::NextChar(char c, int from) const {
    // A start at or past the line end makes find return npos, so a '[' as the last character
    // simply gives -1.
    const std::size_t p = std::string_view(Line, std::size_t(LineLen)).find(c, std::size_t(from));
    return p == std::string_view::npos ? -1 : int(p);
}

void TTestHookMultiSyn::CheckSchemeChange(int& newScheme, int& flags, int& subLineEnd) {
    const char c = ScanPos < LineLen ? Line[ScanPos] : '\0';
    if (CurrentScheme() < 0) {
        if (c == ')' && LeaveOnParen) {
            newScheme = -1;
            flags |= msfLeave;
        } else if (c == '[') {
            newScheme = 0;
            const int close = NextChar(']', ScanPos + 1);
            // Ends the script's part just before the ']': for "[ab]" with ScanPos 0, NextChar
            // returns 3 and subLineEnd becomes 2.
            subLineEnd = close >= 0 ? close - 1 : INT_MAX;
        } else if (SubLineDue()) {
            // The search can start at ScanPos itself because the branch above has ruled out a '['
            // there.
            const int open = NextChar('[', ScanPos);
            subLineEnd = open >= 0 ? open - 1 : INT_MAX;
        }
        return;
    }
    if (c == ']') {
        newScheme = -1;
        flags |= msfLeave;
        const int open = NextChar('[', ScanPos + 1);
        subLineEnd = open >= 0 ? open - 1 : INT_MAX;
    } else if (c == '|' && SkipBars) {
        CurrentHighlighter()->Next();
        CurrentHighlighter()->Next();
        flags |= msfKeepHighlighter;
    } else if (SubLineDue()) {
        const int close = NextChar(']', ScanPos);
        subLineEnd = close >= 0 ? close - 1 : INT_MAX;
    }
}

}  // namespace orvik::mltest
