/*
 * Splits style sheet lines into tokens and opens and closes the folds of braces and comments.
 * ScanChar fills the scan table, and ScanToken calls the entry of the character at ScanPos unless
 * a comment is still open. RangeKind carries an open comment from line to line: ScanSlash sets it,
 * ScanLineStart and ScanToken test it, and ScanBlockCommentRest ends it. Numbers stop before their
 * unit, so that the unit is a word of its own that can match the keyword list.
 */
#include "editor/highlighters/css_highlighter.h"

#include "editor/highlighters/keyword_list.h"

namespace orvik {

SYN_DEFINE_CLASS(TSynCssSyn, TSynCommonFoldHighlighter)

namespace {

// Property names, in their order (a lookup finds the first equal entry).
const char* const kProperties[] = {
    "align-content", "align-items", "align-self", "all", "animation", "animation-delay",
    "animation-direction", "animation-duration", "animation-fill-mode", "animation-iteration-count",
    "animation-name", "animation-play-state", "animation-timing-function", "azimuth", "backface-visibility",
    "background", "background-attachment", "background-blend-mode", "background-clip", "background-color",
    "background-image", "background-origin", "background-position", "background-repeat", "background-size",
    "bleed", "border", "border-bottom", "border-bottom-color", "border-bottom-left-radius",
    "border-bottom-right-radius", "border-bottom-style", "border-bottom-width", "border-collapse",
    "border-color", "border-image", "border-image-outset", "border-image-repeat", "border-image-slice",
    "border-image-source", "border-image-width", "border-left", "border-left-color", "border-left-style",
    "border-left-width", "border-radius", "border-right", "border-right-color", "border-right-style",
    "border-right-width", "border-spacing", "border-style", "border-top", "border-top-color",
    "border-top-left-radius", "border-top-right-radius", "border-top-style", "border-top-width",
    "border-width", "bottom", "box-decoration-break", "box-shadow", "box-sizing", "break-after",
    "break-before", "break-inside", "caption-side", "caret-color", "clear", "clip", "color", "column-count",
    "column-fill", "column-gap", "column-rule", "column-rule-color", "column-rule-style",
    "column-rule-width", "columns", "column-span", "column-width", "content", "counter-increment",
    "counter-reset", "cue", "cue-after", "cue-before", "cursor", "direction", "display", "elevation",
    "empty-cells", "filter", "flex", "flex-basis", "flex-direction", "flex-flow", "flex-grow", "flex-shrink",
    "flex-wrap", "float", "font", "font-family", "font-feature-settings", "font-kerning",
    "font-language-override", "font-size", "font-size-adjust", "font-stretch", "font-style",
    "font-synthesis", "font-variant", "font-variant-alternates", "font-variant-caps",
    "font-variant-east-asian", "font-variant-ligatures", "font-variant-numeric", "font-variant-position",
    "font-weight", "grid", "grid-area", "grid-auto-columns", "grid-auto-flow", "grid-auto-rows",
    "grid-column", "grid-column-end", "grid-column-gap", "grid-column-start", "grid-gap", "grid-row",
    "grid-row-end", "grid-row-gap", "grid-row-start", "grid-template", "grid-template-areas",
    "grid-template-columns", "grid-template-rows", "hanging-punctuation", "height", "hyphens", "isolation",
    "justify-content", "justify-items", "justify-self", "left", "letter-spacing", "line-break",
    "line-height", "list-style", "list-style-image", "list-style-position", "list-style-type", "margin",
    "margin-bottom", "margin-left", "margin-right", "margin-top", "marker-offset", "marks", "max-height",
    "max-width", "min-height", "min-width", "mix-blend-mode", "nav-down", "nav-left", "nav-right", "nav-up",
    "opacity", "order", "orphans", "outline", "outline-color", "outline-offset", "outline-style",
    "outline-width", "overflow", "overflow-wrap", "overflow-x", "overflow-y", "padding", "padding-bottom",
    "padding-left", "padding-right", "padding-top", "page", "page-break-after", "page-break-before",
    "page-break-inside", "pause", "pause-after", "pause-before", "perspective", "perspective-origin",
    "pitch", "pitch-range", "place-content", "place-items", "place-self", "play-during", "position",
    "quotes", "resize", "rest", "rest-after", "rest-before", "richness", "right", "size", "speak",
    "speak-header", "speak-numeral", "speak-punctuation", "speech-rate", "stress", "table-layout",
    "tab-size", "text-align", "text-align-last", "text-decoration", "text-decoration-color",
    "text-decoration-line", "text-decoration-skip", "text-decoration-style", "text-indent", "text-overflow",
    "text-shadow", "text-transform", "text-underline-position", "top", "transform", "transform-origin",
    "transform-style", "transition", "transition-delay", "transition-duration", "transition-property",
    "transition-timing-function", "unicode-bidi", "vertical-align", "visibility", "voice-balance",
    "voice-duration", "voice-family", "voice-pitch", "voice-range", "voice-rate", "voice-stress",
    "voice-volume", "volume", "white-space", "widows", "width", "will-change", "word-break", "word-spacing",
    "word-wrap", "z-index",
};

// Units, exact case.
const char* const kUnits[] = {
    "cm", "em", "ex", "grad", "Hz", "in", "kHz", "mm", "ms", "pc", "pt", "px", "rad", "s",
};

// Compares plain ASCII ranges, so the answer does not depend on the locale and bytes from 0x80 up
// are never accepted.
bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

TSynCssSyn::TSynCssSyn() {
    DefaultFilter = "Cascading Stylesheets (*.css)|*.css";
    SetSampleSource(
        "/* Style sheet sample */\n"
        "body {\n"
        "  font-family: Arial, sans-serif;\n"
        "  font-size: 12pt;\n"
        "}\n");
}

TSynIdentChars TSynCssSyn::GetIdentChars() const {
    TSynIdentChars t{};
    for (int c = '0'; c <= '9'; ++c) t[std::size_t(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c) t[std::size_t(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[std::size_t(c)] = true;
    // Many property names contain a '-', such as "align-content"; it has to count as a word
    // character for such a name to be one word.
    t['-'] = true;
    t['_'] = true;
    return t;
}

// The default branch must pass the remaining characters to the base: a table entry starts with a
// null Code, and ScanToken calls entries without testing them.
void TSynCssSyn::ScanChar(unsigned char ch) {
    switch (ch) {
        case '#':
        case '$': ScanTable[ch] = MakeScanProc<&TSynCssSyn::ScanHexNumber>(this); break;
        case '-': ScanTable[ch] = MakeScanProc<&TSynCssSyn::ScanMinus>(this); break;
        case '/': ScanTable[ch] = MakeScanProc<&TSynCssSyn::ScanSlash>(this); break;
        case '{': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanOpenBrace>(this); break;
        case '}': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanCloseBrace>(this); break;
        default:
            if (ch >= '0' && ch <= '9') ScanTable[ch] = MakeScanProc<&TSynCssSyn::ScanCssNumber>(this);
            else TSynCommonFoldHighlighter::ScanChar(ch);
    }
}

// Clearing first keeps a repeated call from adding every word twice. Properties go in before
// units, and since a lookup finds the first equal entry, a word added to both lists would count as
// a property.
void TSynCssSyn::LoadKeywords(int) {
    Keywords().Clear();
    for (const char* w : kProperties) Keywords().AddKeyword(w, tkProperty);
    for (const char* w : kUnits) Keywords().AddKeyword(w, tkUnit);
}

void TSynCssSyn::ScanLineStart(const std::string&, int) {
    // A comment that goes on from the line before is no run of comment lines: neither an empty
    // line inside it nor its end may close blocks on behalf of the line before.
    if (RangeKind == rkComment) AtLineStart = false;
}

// Always answers true, as each path yields a token. An open comment is tested before the table,
// because its text must not reach the routines for braces or numbers, which would open folds or
// colour it as code.
[[gnu::hot]] bool TSynCssSyn::ScanToken() {
    if (RangeKind == rkComment) {
        // An empty line inside a comment, or the end of a line the comment runs past, must still
        // give tkEol, the kind GetEol tests for. RangeKind is left alone here, so the comment goes
        // on in the next line.
        if (ScanPos >= LineLen) {
            TokenKind = tkEol;
            return true;
        }
        TokenKind = tkComment;
        ScanBlockCommentRest();
        return true;
    }
    // At the line's end this reads the NUL that stands at LineLen, so entry 0 of the table handles
    // the end of the line.
    ScanTable[(unsigned char)Line[ScanPos]]();
    return true;
}

// Serves both '#' and '$'. The first character is taken unconditionally and then as many hex
// digits as follow: "#ffa07a" is one token, while "#header" gives '#' alone, since 'h' is no hex
// digit, and leaves "header" for the next scan.
[[gnu::hot]] void TSynCssSyn::ScanHexNumber() {
    TokenKind = tkNumberFirst;
    ++ScanPos;
    while (ScanPos < LineLen && IsHexDigit((unsigned char)Line[ScanPos])) ++ScanPos;
}

// Reached only when a '-' begins a token. The character before it and the one or two after it
// choose the kind, but the digits are not consumed: in "0 -5px" this token is just '-', coloured
// as a number, and ScanCssNumber takes the "5" next.
void TSynCssSyn::ScanMinus() {
    ++ScanPos;
    // At the line start there is no character before: not after a space.
    if (TokenStart > 0 && Line[TokenStart - 1] == ' ') {
        // CharAt gives 0 past the end of the line, so a '-' that ends the line after a space falls
        // through to the symbol case.
        const unsigned char next = CharAt(ScanPos);
        if (IsAsciiAlnum(next)) {
            TokenKind = tkNumberFirst;
        } else if (next == '.' && IsAsciiAlnum(CharAt(ScanPos + 1))) {
            TokenKind = tkNumberFirst;
            // The dot joins the token, so " -.5" gives "-." and then "5", both of the number kind.
            ++ScanPos;
        } else {
            TokenKind = tkSymbol;
        }
    } else {
        TokenKind = tkIdentifier;
    }
}

void TSynCssSyn::ScanSlash() {
    // A '/' that ends the line also lands here, as CharAt then gives 0. Only one character is
    // taken, so "//" starts no comment.
    if (CharAt(ScanPos + 1) != '*') {
        TokenKind = tkSymbol;
        ++ScanPos;
        return;
    }
    StartCodeFoldBlock(AtLineStart ? ftCommentRun : ftInlineComment5);
    TokenKind = tkComment;
    RangeKind = rkComment;
    ScanPos += 2;
    ScanBlockCommentRest();
}

// Takes digits, single dots and exponent letters and leaves a unit behind: "12pt" gives "12" and
// then "pt". A sign is not part of the number, so "1e-3" stops after "1e".
void TSynCssSyn::ScanCssNumber() {
    TokenKind = tkNumberFirst;
    ++ScanPos;
    while (ScanPos < LineLen) {
        const unsigned char c = (unsigned char)Line[ScanPos];
        if (c >= '0' && c <= '9') {
            ++ScanPos;
        } else if (c == '.') {
            // Two dots in a row end the number before the first of them: "1..2" gives "1".
            // Separate dots do not, so "1.2.3" is one token.
            if (CharAt(ScanPos + 1) == '.') break;
            ++ScanPos;
        } else if (c == 'E') {
            ++ScanPos;
        } else if (c == 'e') {
            // Looks one character ahead without consuming it: "1.5em" stops at "1.5", whereas
            // "1e3" is taken whole. Only the lower-case letter needs this test, as the unit list
            // is in exact case and has "em" and "ex".
            const unsigned char n = CharAt(ScanPos + 1);
            if (n == 'x' || n == 'm') break;  // the units ex and em
            ++ScanPos;
        } else {
            break;
        }
    }
}

void RegisterCssHighlighter() { RegisterPlaceableHighlighter(TSynCssSyn::StaticClass()); }

}  // namespace orvik
