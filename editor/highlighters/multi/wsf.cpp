/*
 * Highlights XML with one highlighter and hands the CDATA section of a script element to a
 * VBScript or JScript one. CheckSchemeChange reads the XML highlighter's last token on each call,
 * and RangeFlags remembers between calls what the earlier tokens said. Once the CDATA token
 * arrives, those flags pick the scheme; "]]>" gives the text back to the XML highlighter.
 */
#include "editor/highlighters/multi/wsf.h"

#include "editor/highlighters/javascript.h"
#include "editor/highlighters/vbscript_highlighter.h"
#include "editor/highlighters/xml_highlighter.h"
#include "foundation/threads/waits.h"

#include <climits>
#include <string_view>

namespace orvik {

namespace {

// Changes only A to Z ('S' 83 becomes 's' 115), so the result does not depend on the locale and
// bytes above 127 stay as they are.
std::string LowerText(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

}  // namespace

SYN_DEFINE_MULTI_CLASS(TSynWsfSyn, TSynMultiCommonSyn)

TSynWsfSyn::TSynWsfSyn() : TSynWsfSyn(!IsMainThread(false)) {}

TSynWsfSyn::TSynWsfSyn(bool ownInstances) : TSynMultiCommonSyn(ownInstances) { Build(); }

void TSynWsfSyn::Build() {
    DefaultFilter = "Windows Script File (*.wsf,*.wsc)|*.wsf;*.wsc";
    SetDefaultHighlighter(CreateSubHighlighter<TSynXMLSyn>());
    // The order matters: CheckSchemeChange hands out scVbScript (0) and scJScript (1) as scheme
    // numbers, so VBScript has to be added first.
    AddScheme(CreateSubHighlighter<TSynVBScriptSyn>(), "", "", false, false).SetSchemeName("VBScript");
    AddScheme(CreateSubHighlighter<TSynJScriptSyn>(), "", "", false, false).SetSchemeName("JScript");
}

void TSynWsfSyn::CheckSchemeChange(int& newScheme, int& flags, int& subLineEnd) {
    // The script's language reads no further than the end of the CDATA section: a comment or
    // string of that language cannot swallow it.
    struct TBound {
        const TSynWsfSyn& Self;
        int& NewScheme;
        int& Flags;
        int& SubLineEnd;
        // Runs on every return below, when newScheme and flags have their final values. For the
        // line x=1]]> and ScanPos 0 the search gives 3, so SubLineEnd becomes 2, the last script
        // character.
        ~TBound() {
            if ((Flags & msfLeave) || NewScheme < 0) return;
            const std::size_t p =
                std::string_view(Self.Line, std::size_t(Self.LineLen)).find("]]>", std::size_t(Self.ScanPos));
            SubLineEnd = p == std::string_view::npos ? INT_MAX : int(p) - 1;
        }
    } bound{*this, newScheme, flags, subLineEnd};
    if (flags & (msfAfterOpenMarker | msfAfterCloseMarker)) return;
    if (CurrentScheme() >= 0) {
        // The end of the CDATA section ends the script; the XML highlighter shows "]]>".
        if (CharAt(ScanPos) == ']' && CharAt(ScanPos + 1) == ']' && CharAt(ScanPos + 2) == '>') {
            RangeFlags &= ~rfInScript;
            newScheme = -1;
            flags |= msfLeave;
        }
        return;
    }
    // The XML highlighter's last token; at the line start it belongs to another line.
    TSynCustomHighlighter* xml = DefaultHighlighter();
    if (ScanPos == 0 || !xml || CurrentHighlighter() != xml) return;
    const int kind = xml->GetTokenKind();
    if (kind == tkSymbol) {
        // The cast relies on Build having set a TSynXMLSyn as the default highlighter.
        if (static_cast<TSynXMLSyn*>(xml)->RangeKind == TSynXMLSyn::rkEndTagName) RangeFlags |= rfInEndTag;
    } else if (kind == TSynXMLSyn::tkElementName) {
        // Each element name starts afresh. In </script> the flag set by the preceding symbol is
        // used up here, so the name does not count as a new script start.
        RangeFlags &= ~(rfInScript | rfJScript | rfVbScript);
        if (RangeFlags & rfInEndTag) RangeFlags &= ~rfInEndTag;
        else if (LowerText(xml->GetToken()) == "script") RangeFlags |= rfInScript | rfVbScript;
    } else if (kind == TSynXMLSyn::tkDoubleValue && (RangeFlags & rfInScript)) {
        const std::string value = LowerText(xml->GetToken());
        // VBScript, set with the element name, holds until a value names the other language:
        // "text/JavaScript" is lowered, contains "javascript" and selects JScript.
        if (value.find("jscript") != std::string::npos || value.find("javascript") != std::string::npos) {
            RangeFlags &= ~(rfJScript | rfVbScript);
            RangeFlags |= rfJScript;
        }
    } else if (kind == TSynXMLSyn::tkCData && (RangeFlags & rfInScript)) {
        newScheme = (RangeFlags & rfJScript) ? scJScript : scVbScript;
        // The flags are used up on entry, so this element's language cannot leak into a later
        // CDATA section.
        RangeFlags &= ~(rfInScript | rfJScript | rfVbScript);
    }
}

}  // namespace orvik
