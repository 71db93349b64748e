/*
 * Splits HTML into tokens and folds elements, comments and server blocks. RangeKind carries the
 * state from token to token: text leads to a tag name after '<', then to attributes and values,
 * and back to text at '>'. ScanToken sends text, comments and server blocks to their own scanners
 * and the rest through ScanTable, whose handlers look at RangeKind again. A start tag opens a fold
 * block that its end tag closes, or the '>' itself for void and self-closed elements. EntityIndex
 * and the rfVoidElement flag pass findings from one token to a later one.
 */
#include "editor/highlighters/html_highlighter.h"

#include "editor/highlighters/keyword_list.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace orvik {

SYN_DEFINE_CLASS(TSynHTMLSyn, TSynCommonFoldHighlighter)

namespace {

// Tag names, in their order. Every one is a known tag; the void groups close their element at
// the tag's '>'.
const char* const kElements[] = {
    "!doctype", "a", "abbr", "address", "article", "aside", "audio", "b", "bdi", "bdo", "blockquote", "body",
    "button", "canvas", "caption", "cite", "code", "colgroup", "data", "datalist", "dd", "del", "details",
    "dfn", "dialog", "div", "dl", "dt", "em", "embed", "fieldset", "figcaption", "figure", "footer", "form",
    "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "html", "i", "iframe", "ins", "kbd",
    "keygen", "label", "legend", "li", "main", "map", "mark", "menu", "menuitem", "meter", "nav", "noscript",
    "object", "ol", "optgroup", "option", "output", "p", "pre", "progress", "q", "rb", "rp", "rt", "rtc",
    "ruby", "s", "samp", "script", "section", "select", "small", "source", "span", "strong", "style", "sub",
    "summary", "sup", "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "time",
    "title", "tr", "track", "u", "ul", "var", "video", "wbr",
};

const char* const kObsoleteElements[] = {
    "acronym", "applet", "big", "center", "dir", "font", "frameset", "noframes", "strike", "tt",
};

// Elements without content or end tag. Were a name missing here, its fold block would stay open
// after the tag, waiting for an end tag.
const char* const kVoidElements[] = {
    "area", "base", "br", "col", "hr", "img", "input", "link", "meta", "param", "qx-inc-file",
    "qx-inc-content",
};

const char* const kObsoleteVoidElements[] = {
    "basefont", "frame", "isindex",
};

// Character entities, matched with their exact case and text in this order (the division sign
// has no closing semicolon).
const char* const kEntities[] = {
    "&amp;", "&lt;", "&gt;", "&quot;", "&trade;", "&nbsp;", "&copy;", "&reg;", "&Agrave;", "&Aacute;",
    "&Acirc;", "&Atilde;", "&Auml;", "&Aring;", "&AElig;", "&Ccedil;", "&Egrave;", "&Eacute;", "&Ecirc;",
    "&Euml;", "&Igrave;", "&Iacute;", "&Icirc;", "&Iuml;", "&ETH;", "&Ntilde;", "&Ograve;", "&Oacute;",
    "&Ocirc;", "&Otilde;", "&Ouml;", "&Oslash;", "&Ugrave;", "&Uacute;", "&Ucirc;", "&Uuml;", "&Yacute;",
    "&THORN;", "&szlig;", "&agrave;", "&aacute;", "&acirc;", "&atilde;", "&auml;", "&aring;", "&aelig;",
    "&ccedil;", "&egrave;", "&eacute;", "&ecirc;", "&euml;", "&igrave;", "&iacute;", "&icirc;", "&iuml;",
    "&eth;", "&ntilde;", "&ograve;", "&oacute;", "&ocirc;", "&otilde;", "&ouml;", "&oslash;", "&ugrave;",
    "&uacute;", "&ucirc;", "&uuml;", "&yacute;", "&thorn;", "&yuml;", "&iexcl;", "&cent;", "&pound;",
    "&curren;", "&yen;", "&brvbar;", "&sect;", "&uml;", "&ordf;", "&laquo;", "&shy;", "&macr;", "&deg;",
    "&plusmn;", "&sup2;", "&sup3;", "&acute;", "&micro;", "&middot;", "&cedil;", "&sup1;", "&ordm;",
    "&raquo;", "&frac14;", "&frac12;", "&frac34;", "&iquest;", "&times;", "&divide", "&euro;", "&bdquo;",
    "&ldquo;", "&ge;", "&le;", "&asymp;", "&ne;", "&equiv;", "&infin;", "&#9;", "&#127;", "&#128;", "&#129;",
    "&#130;", "&#131;", "&#132;", "&ldots;", "&#134;", "&#135;", "&#136;", "&#137;", "&#138;", "&#139;",
    "&#140;", "&#141;", "&#142;", "&#143;", "&#144;", "&#152;", "&#153;", "&#154;", "&#155;", "&#156;",
    "&#157;", "&#158;", "&#159;", "&#161;", "&#162;", "&#163;", "&#164;", "&#165;", "&#166;", "&#167;",
    "&#168;", "&#170;", "&#175;", "&#176;", "&#177;", "&#178;", "&#180;", "&#181;", "&#183;", "&#184;",
    "&#185;", "&#186;", "&#188;", "&#189;", "&#190;", "&#191;", "&#215;",
};

struct TTagEntry {
    const char* Name;
    bool Void;
};

// Joins the four lists once, on first use, in the order ordinary, obsolete, void, obsolete void.
// TagName indexes this joined order.
const std::vector<TTagEntry>& TagTable() {
    static const std::vector<TTagEntry> table = [] {
        std::vector<TTagEntry> t;
        for (const char* n : kElements) t.push_back({n, false});
        for (const char* n : kObsoleteElements) t.push_back({n, false});
        for (const char* n : kVoidElements) t.push_back({n, true});
        for (const char* n : kObsoleteVoidElements) t.push_back({n, true});
        return t;
    }();
    return table;
}

// Lengths are measured once, because MatchEntity walks the whole list for an ampersand that
// matches nothing. The index is not checked and must lie within kEntities.
std::size_t EntityLength(int index) {
    static const std::vector<std::size_t> lengths = [] {
        std::vector<std::size_t> l;
        for (const char* e : kEntities) l.push_back(std::strlen(e));
        return l;
    }();
    return lengths[std::size_t(index)];
}

bool IsLineBreak(unsigned char c) { return c == '\n' || c == '\r'; }

}  // namespace

TSynHTMLSyn::TSynHTMLSyn() {
    SetCaseSensitive(false);
    DefaultFilter = "HTML Document (*.htm,*.html)|*.htm;*.html";
    SetSampleSource(
        "<!-- HTML sample -->\n"
        "<html>\n"
        "<body bgcolor=\"white\">\n"
        "<form action=\"/search\">\n"
        "  <input type=\"text\" name=\"q\">\n"
        "</form>\n"
        "<unknown-tag>Text &amp; more</unknown-tag>\n"
        "</body>\n"
        "</html>\n");

    IdentifierAttri->SetStyle(fsBold);
    KeyAttri->SetForeground(TColor(0xFF0080));
    KeyAttri->SetStyle(fsBold);
    RenameAttribute(NonReservedKeyAttri, "Unknown word", "Unknown word");
    NonReservedKeyAttri->SetForeground(TColor(0xFF0080));
    NonReservedKeyAttri->SetStyle(fsBold);
    RenameAttribute(StringAttri, "Value", "Value");
    StringAttri->SetForeground(TColor(0xFF8000));
    RenameAttribute(NumberAttri, "Text", "Text");
    SymbolAttri->SetForeground(clBlack);
    SymbolAttri->SetStyle(fsBold);
    // These are second names for attributes the base already owns, renamed above to their role in
    // HTML; changing one through either pointer changes the same object. Only the server block and
    // entity attributes are added.
    UndefKeyAttri = NonReservedKeyAttri;
    ValueAttri = StringAttri;
    TextAttri = NumberAttri;
    ASPAttri = AddAttribute("Asp");
    ASPAttri->SetForeground(clBlack);
    ASPAttri->SetBackground(clYellow);
    AndAttri = AddAttribute("Escape ampersand");
    AndAttri->SetForeground(clLime);
    AndAttri->SetStyle(fsBold);
}

TSynIdentChars TSynHTMLSyn::GetIdentChars() const {
    TSynIdentChars t{};
    for (int c = '0'; c <= '9'; ++c) t[std::size_t(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c) t[std::size_t(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[std::size_t(c)] = true;
    // '!' lets "!doctype" be read as a name, and '-' does the same for "qx-inc-file" and custom
    // element names.
    t['!'] = true;
    t['-'] = true;
    return t;
}

// Chooses the attribute from the token kind. Quoted text outside a value and real values share one
// attribute; a kind not listed here yields null.
TSynHighlighterAttributes* TSynHTMLSyn::GetTokenAttribute() const {
    switch (TokenKind) {
        case tkComment: return CommentAttri;
        case tkAttributeName: return IdentifierAttri;
        case tkUnknownTag: return UndefKeyAttri;
        case tkKnownTag: return KeyAttri;
        case tkSpace: return SpaceAttri;
        case tkString: return ValueAttri;
        case tkSymbol: return SymbolAttri;
        case tkEntity: return AndAttri;
        case tkServerBlock: return ASPAttri;
        case tkText: return TextAttri;
        case tkValue: return ValueAttri;
        default: return nullptr;
    }
}

// Fills one entry of the scan table. The same entry serves several ranges, so the handlers check
// RangeKind themselves. Space and control characters keep the base's handling, and everything
// else, '/' included, goes to ScanDefault.
void TSynHTMLSyn::ScanChar(unsigned char ch) {
    switch (ch) {
        case '"': ScanTable[ch] = MakeScanProc<&TSynHTMLSyn::ScanString>(this); break;
        case '&': ScanTable[ch] = MakeScanProc<&TSynHTMLSyn::ScanAmpersand>(this); break;
        case '<': ScanTable[ch] = MakeScanProc<&TSynHTMLSyn::ScanLess>(this); break;
        case '=': ScanTable[ch] = MakeScanProc<&TSynHTMLSyn::ScanEqual>(this); break;
        case '>': ScanTable[ch] = MakeScanProc<&TSynHTMLSyn::ScanGreater>(this); break;
        default:
            if (ch <= 32) TSynCommonFoldHighlighter::ScanChar(ch);
            else ScanTable[ch] = MakeScanProc<&TSynHTMLSyn::ScanDefault>(this);
    }
}

// Void names are entered with the same kind as the others; the difference is asked for later
// through IsVoidTag. Clearing first keeps a reload from adding the names to an old list.
void TSynHTMLSyn::LoadKeywords(int) {
    Keywords().Clear();
    for (const auto& t : TagTable()) Keywords().AddKeyword(t.Name, tkKnownTag);
}

int TSynHTMLSyn::TagCount() { return int(TagTable().size()); }

const char* TSynHTMLSyn::TagName(int index, bool* isVoid) {
    const auto& t = TagTable();
    // An index out of range returns null and leaves isVoid untouched.
    if (index < 0 || index >= int(t.size())) return nullptr;
    if (isVoid) *isVoid = t[std::size_t(index)].Void;
    return t[std::size_t(index)].Name;
}

int TSynHTMLSyn::EntityCount() { return int(std::size(kEntities)); }

const char* TSynHTMLSyn::Entity(int index) {
    return index >= 0 && index < EntityCount() ? kEntities[index] : nullptr;
}

// Returns the first entry that the text starts with, or -1. The number of available characters
// keeps the comparison inside the line; it must not be negative, as it is compared unsigned. For
// "&divide;" the seven characters "&divide" match and the semicolon is left to be scanned as text.
int TSynHTMLSyn::MatchEntity(const char* text, int available) {
    for (int i = 0; i < EntityCount(); ++i) {
        const std::size_t len = EntityLength(i);
        if (std::size_t(available) >= len && std::memcmp(text, kEntities[i], len) == 0) return i;
    }
    return -1;
}

// Accepts lower-case letters and dashes with at least one dash: "my-tag" passes, while "mytag",
// "My-Tag" and "h1-x" do not.
bool TSynHTMLSyn::IsCustomTagName(const char* text, int length) {
    bool dash = false;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '-') dash = true;
        else if (c < 'a' || c > 'z') return false;
    }
    return dash;
}

[[gnu::hot]] bool TSynHTMLSyn::IsVoidTag(const char* text, int length) const {
    // Asked for every known start tag: the few void names, with their lengths, once.
    static const std::vector<std::string_view> voidNames = [] {
        std::vector<std::string_view> names;
        for (const auto& t : TagTable())
            if (t.Void) names.emplace_back(t.Name);
        return names;
    }();
    // Per lower-case first letter, a bit per length of the void names starting with it: most
    // names are told apart without comparing.
    static const std::array<std::uint32_t, 26> lengthsByFirst = [] {
        std::array<std::uint32_t, 26> bits{};
        for (std::string_view name : voidNames)
            if (!name.empty() && name[0] >= 'a' && name[0] <= 'z' && name.size() < 32)
                bits[std::size_t(name[0] - 'a')] |= std::uint32_t(1) << name.size();
        return bits;
    }();
    // The length is a shift count for the 32-bit mask below, so it has to stay under 32.
    if (length <= 0 || length >= 32) return false;
    char first = text[0];
    if (first >= 'A' && first <= 'Z') first = char(first + ('a' - 'A'));
    // For 'b' the bits 2, 4 and 8 are set, from "br", "base" and "basefont". "button" with length
    // 6 is refused here, while "body" with length 4 passes and is refused by the comparison below.
    if (first < 'a' || first > 'z' || !(lengthsByFirst[std::size_t(first - 'a')] & (std::uint32_t(1) << length)))
        return false;
    for (std::string_view name : voidNames) {
        if (name.size() != std::size_t(length)) continue;
        bool same = true;
        for (int i = 0; i < length && same; ++i) {
            char c = text[i];
            // The text comes straight from the line in its own case, so it is lowered letter by
            // letter; "BR" counts as "br".
            if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
            same = c == name[std::size_t(i)];
        }
        if (same) return true;
    }
    return false;
}

// Turns the base's answer for an unlisted word into a tag kind: known when it has the form of a
// custom element, otherwise unknown. The base call also sets length, which the check after it
// needs.
[[gnu::hot]] int TSynHTMLSyn::KeywordKind(const char* text, int& length) {
    const int kind = TSynCommonFoldHighlighter::KeywordKind(text, length);
    if (kind != tkIdentifier) return kind;
    return IsCustomTagName(text, length) ? tkKnownTag : tkUnknownTag;
}

[[gnu::hot]] bool TSynHTMLSyn::ScanToken() {
    switch (RangeKind) {
        case rkText: ScanText(); break;
        case rkComment: ScanCommentEnd(); break;
        case rkServerBlock: ScanServerBlockEnd(); break;
        default:
            if (RangeKind == rkEntity && Line[ScanPos] != '&') {
                // The entity found ahead is gone (the line changed under the scanner): text again.
                RangeKind = rkText;
                EntityIndex = -1;
                ScanText();
            } else {
                ScanTable[(unsigned char)Line[ScanPos]]();
            }
    }
    return true;
}

[[gnu::hot]] void TSynHTMLSyn::ScanText() {
    unsigned char c = (unsigned char)Line[ScanPos];
    // Space is text here, since only characters below 32 leave it. The line end, control
    // characters and '<' are handed to the table.
    if (ScanPos >= LineLen || c < 32 || c == '<') {
        ScanTable[c]();
        return;
    }
    TokenKind = tkText;
    while (ScanPos < LineLen) {
        c = (unsigned char)Line[ScanPos];
        if (c < 32 || c == '<') break;
        if (c == '&') {
            const int index = MatchEntity(Line + ScanPos, LineLen - ScanPos);
            if (index >= 0) {
                EntityIndex = index;
                // An entity at the token start is taken at once. Further on, the text token ends
                // before it and rkEntity makes the next call read it: "a &amp; b" gives the text
                // "a ", the entity "&amp;" and the text " b". An ampersand that matches nothing
                // remains part of the text.
                if (ScanPos == TokenStart) {
                    ScanAmpersand();
                    return;
                }
                RangeKind = rkEntity;
                break;
            }
        }
        ++ScanPos;
    }
}

void TSynHTMLSyn::ScanLineStart(const std::string&, int) {
    // An entity found ahead belongs to the line it was found in.
    EntityIndex = -1;
}

void TSynHTMLSyn::ScanAmpersand() {
    // The remembered index is compared with the line again before use, so an index left from other
    // text cannot colour the wrong characters or move past the line's end.
    if (EntityIndex >= 0 && LineLen - ScanPos >= int(EntityLength(EntityIndex)) &&
        std::memcmp(Line + ScanPos, kEntities[EntityIndex], EntityLength(EntityIndex)) == 0) {
        TokenKind = tkEntity;
        ScanPos += int(EntityLength(EntityIndex));
        EntityIndex = -1;
        RangeKind = rkText;
        return;
    }
    // No entity ahead: an ordinary character where it stands (an attribute name or value).
    EntityIndex = -1;
    ScanDefault();
}

[[gnu::hot]] void TSynHTMLSyn::ScanLess() {
    // The flag of an earlier void tag lasts until here, as '>' closes the block without clearing
    // it; left set, it would make the next tag close its block too early.
    ExcludeRangeFlags(rfVoidElement);
    ++ScanPos;
    if (CharAt(ScanPos) == '!' && CharAt(ScanPos + 1) == '-' && CharAt(ScanPos + 2) == '-') {
        // Only the opener "<!--" becomes this token. The range makes the following tokens go to
        // ScanCommentEnd, which also ends the fold block opened here; "<%" works the same way with
        // ScanServerBlockEnd.
        ScanPos += 3;
        TokenKind = tkComment;
        RangeKind = rkComment;
        StartCodeFoldBlock(ftBlockComment);
    } else if (CharAt(ScanPos) == '%') {
        ++ScanPos;
        TokenKind = tkServerBlock;
        RangeKind = rkServerBlock;
        StartCodeFoldBlock(ftServerBlock);
    } else {
        TokenKind = tkSymbol;
        RangeKind = rkTagName;
    }
}

void TSynHTMLSyn::ScanEqual() {
    TokenKind = tkSymbol;
    ++ScanPos;
    // Makes the next quoted or plain word a value instead of a string or an attribute name.
    RangeKind = rkValue;
}

// Ends the tag. The block opened at the tag name closes here for "<br>" because of the flag and
// for "<a/>" because of the slash; one condition covers both, so "<br/>" closes it only once. For
// "<p>" it stays open until an end tag.
void TSynHTMLSyn::ScanGreater() {
    TokenKind = tkSymbol;
    ++ScanPos;
    RangeKind = rkText;
    // At the line start there is no character before the '>'.
    if ((RangeFlags & rfVoidElement) || (TokenStart > 0 && Line[TokenStart - 1] == '/')) EndCodeFoldBlock();
    else ExcludeRangeFlags(rfVoidElement);
}

// Reads a word whose meaning depends on the range: a tag name right after '<', an unquoted value
// after '=', otherwise an attribute name. The first two move the range on to rkInTag, so the words
// after them are read as attribute names.
[[gnu::hot]] void TSynHTMLSyn::ScanDefault() {
    if (RangeKind == rkTagName) {
        RangeKind = rkInTag;
        bool endTag = false;
        // The slash joins the name in one token, so "/form" is coloured as a known tag. The end
        // tag closes the innermost block whatever its name is.
        if (Line[ScanPos] == '/') {
            ++ScanPos;
            endTag = true;
            EndCodeFoldBlock();
        }
        const char* name = Line + ScanPos;
        int len = 0;
        int kind = KeywordKind(name, len);
        // Without this the token would be empty and the scan would not advance. For "?xml" the
        // length starts at 1 for '?' and grows to 4.
        if (len == 0 && !endTag && ScanPos < LineLen) {
            // A name that starts with no identifier character ("?xml"): that character and the
            // name characters after it, an unknown word.
            len = 1;
            while (ScanPos + len < LineLen) {
                const unsigned char c = (unsigned char)name[len];
                if (!(IdentTable[c] || c >= 128)) break;
                ++len;
            }
            kind = tkUnknownTag;
        }
        TokenKind = kind;
        TokenSubKind = kind;
        if (!endTag) {
            if (kind == tkKnownTag && IsVoidTag(name, len)) SetRangeFlags(rfVoidElement, true);
            // Names starting with '!' or '?' open no block, since no end tag would close it. Void
            // tags do open one, which ScanGreater ends.
            if (len > 0 && name[0] != '!' && name[0] != '?') StartCodeFoldBlock(ftBracket);
        }
        ScanPos += len;
        return;
    }
    if (RangeKind == rkValue) {
        RangeKind = rkInTag;
        TokenKind = tkValue;
        // The first character is taken without a test, so the token is not empty. After it only
        // blanks, control characters and '>' end a value: "b=c" is one value, while an attribute
        // name would stop at the '='.
        ++ScanPos;
        while (ScanPos < LineLen) {
            const unsigned char c = (unsigned char)Line[ScanPos];
            if (c < '!' || c == '>') break;
            ++ScanPos;
        }
        return;
    }
    TokenKind = tkAttributeName;
    ++ScanPos;
    while (ScanPos < LineLen) {
        const unsigned char c = (unsigned char)Line[ScanPos];
        if (c < '!' || c == '"' || c == '=' || c == '>') break;
        ++ScanPos;
    }
}

// Reads a double-quoted text, which is a value after '=' and a plain string elsewhere. Without a
// closing quote it ends with the line and is not continued on the next one, because no range
// records it.
[[gnu::hot]] void TSynHTMLSyn::ScanString() {
    if (RangeKind == rkValue) {
        TokenKind = tkValue;
        RangeKind = rkInTag;
    } else {
        TokenKind = tkString;
    }
    ++ScanPos;
    while (ScanPos < LineLen && Line[ScanPos] != '"' && !IsLineBreak((unsigned char)Line[ScanPos])) ++ScanPos;
    if (ScanPos < LineLen && Line[ScanPos] == '"') ++ScanPos;
}

// Advances past the next '>' that directly follows the given one or two characters and returns
// true, or stops at the line end and returns false. A before2 of 0 means a closer with one
// character before the '>'. The look back reads the line, not the token, so the dashes of the
// opener count too: "<!-->" is a complete comment.
bool TSynHTMLSyn::ScanUpToCloser(char before1, char before2) {
    while (ScanPos < LineLen && !IsLineBreak((unsigned char)Line[ScanPos])) {
        const char c = Line[ScanPos++];
        if (c != '>') continue;
        const int gt = ScanPos - 1;
        if (before2 == 0) {
            if (gt >= 1 && Line[gt - 1] == before1) return true;
        } else if (gt >= 2 && Line[gt - 2] == before1 && Line[gt - 1] == before2) {
            return true;
        }
    }
    return false;
}

void TSynHTMLSyn::ScanCommentEnd() {
    // The line end gets its own token from the table. RangeKind is left alone, so the comment goes
    // on in the next line.
    if (IsLineEndAt(ScanPos)) {
        ScanTable[(unsigned char)Line[ScanPos]]();
        return;
    }
    TokenKind = tkComment;
    // Without a closer the rest of the line is one comment token, and both the range and the fold
    // block stay open.
    if (ScanUpToCloser('-', '-')) {
        RangeKind = rkText;
        EndCodeFoldBlock();
    }
}

void TSynHTMLSyn::ScanServerBlockEnd() {
    if (IsLineEndAt(ScanPos)) {
        ScanTable[(unsigned char)Line[ScanPos]]();
        return;
    }
    TokenKind = tkServerBlock;
    // The closer is "%>", a single character before the '>', hence the 0. The block ended here is
    // the one ScanLess opened at "<%".
    if (ScanUpToCloser('%', 0)) {
        RangeKind = rkText;
        EndCodeFoldBlock();
    }
}

void RegisterHTMLHighlighter() { RegisterPlaceableHighlighter(TSynHTMLSyn::StaticClass()); }

}  // namespace orvik
