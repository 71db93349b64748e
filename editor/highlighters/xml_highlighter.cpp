/*
 * Splits XML into tokens with a state machine whose state is RangeKind, and opens and closes fold
 * blocks on the way. Next asks ScanToken for one token; ScanToken goes either straight to the
 * routine of the current range or through ScanTable, where '<' and '>' have their own routines and
 * other printable bytes lead to ScanByRange. Each routine sets TokenKind for the colour, moves
 * ScanPos and leaves in RangeKind what is expected next. Comments, CDATA, processing instructions
 * and DOCTYPE keep their range at a line end, so they can go on after it.
 */
#include "editor/highlighters/xml_highlighter.h"

#include <cstring>

namespace orvik {

SYN_DEFINE_CLASS(TSynXMLSyn, TSynCustomXmlHighlighter)

namespace {

bool IsStop(unsigned char c) { return c == 0 || c == '\n' || c == '\r'; }

}  // namespace

// Creates the attributes that GetTokenAttribute hands out; the comment and symbol attributes come
// from the base class and are only restyled here.
TSynXMLSyn::TSynXMLSyn() {
    DefaultFilter = "XML Document (*.xml,*.xsd,*.xsl,*.xslt,*.dtd)|*.xml;*.xsd;*.xsl;*.xslt;*.dtd";
    SetSampleSource(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!DOCTYPE root [\n"
        "]>\n"
        "<!-- XML sample -->\n"
        "<root xmlns:x=\"urn:sample\" title=\"Fish &amp; chips\">\n"
        "  <x:item id='1'>Text</x:item>\n"
        "  <code><![CDATA[if (a < b) return;]]></code>\n"
        "</root>\n");

    CommentAttri->SetBackground(clSilver);
    CommentAttri->SetForeground(clGray);
    CommentAttri->SetStyle(fsBold | fsItalic);
    SymbolAttri->SetForeground(clBlue);
    SymbolAttri->SetStyle(0);

    ProcessingInstructionAttri = AddAttribute("Processing Instruction");
    ProcessingInstructionAttri->SetForeground(clBlue);
    DocTypeAttri = AddAttribute("DOCTYPE Section");
    DocTypeAttri->SetForeground(clBlue);
    DocTypeAttri->SetStyle(fsItalic);
    ElementAttri = AddAttribute("Element Name");
    ElementAttri->SetForeground(clMaroon);
    ElementAttri->SetStyle(fsBold);
    AttributeAttri = AddAttribute("Attribute Name");
    AttributeAttri->SetForeground(clMaroon);
    NamespaceAttributeAttri = AddAttribute("Namespace Attribute Name");
    NamespaceAttributeAttri->SetForeground(clRed);
    AttributeValueAttri = AddAttribute("Attribute Value");
    AttributeValueAttri->SetForeground(clNavy);
    AttributeValueAttri->SetStyle(fsBold);
    NamespaceAttributeValueAttri = AddAttribute("Namespace Attribute Value");
    NamespaceAttributeValueAttri->SetForeground(clRed);
    NamespaceAttributeValueAttri->SetStyle(fsBold);
    EntityRefAttri = AddAttribute("Entity Reference");
    EntityRefAttri->SetForeground(clBlue);
    EntityRefAttri->SetStyle(fsBold);
    CDATAAttri = AddAttribute("CDATA Section");
    CDATAAttri->SetForeground(clOlive);
    CDATAAttri->SetStyle(fsItalic);
    TextAttri = AddAttribute("Text");
    TextAttri->SetForeground(clBlack);
    TextAttri->SetStyle(fsBold);
}

// Unlike IsNameChar, this set leaves out ':', so a prefix and a local name such as x and item
// count as separate words here, though the scanner reads x:item as one name.
TSynIdentChars TSynXMLSyn::GetIdentChars() const {
    TSynIdentChars t{};
    for (int c = '0'; c <= '9'; ++c) t[std::size_t(c)] = true;
    for (int c = 'A'; c <= 'Z'; ++c) t[std::size_t(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[std::size_t(c)] = true;
    // The counter is an int because an unsigned char could never pass 255 and the loop would not
    // end.
    for (int c = 128; c <= 255; ++c) t[std::size_t(c)] = true;
    t['-'] = true;
    t['.'] = true;
    t['_'] = true;
    return t;
}

bool TSynXMLSyn::IsNameChar(unsigned char c) const {
    // Names may hold letters of any script: every byte of a UTF-8 sequence counts.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '_' || c >= 128;
}

// Kinds that differ only in quote style share a colour, and all entity kinds share one. A new
// token kind needs a case here, or the base class decides its colour.
TSynHighlighterAttributes* TSynXMLSyn::GetTokenAttribute() const {
    switch (TokenKind) {
        case tkComment: return CommentAttri;
        case tkSpace: return SpaceAttri;
        case tkSymbol:
        case tkValueSymbol:
        case tkNsValueSymbol: return SymbolAttri;
        case tkSingleValue:
        case tkDoubleValue: return AttributeValueAttri;
        case tkSingleValueEntity:
        case tkTextEntity:
        case tkDoubleValueEntity:
        case tkNsSingleValueEntity:
        case tkNsDoubleValueEntity: return EntityRefAttri;
        case tkAttributeName: return AttributeAttri;
        case tkCData: return CDATAAttri;
        case tkElementName: return ElementAttri;
        case tkProcessingInstruction: return ProcessingInstructionAttri;
        case tkText: return TextAttri;
        case tkNsSingleValue:
        case tkNsDoubleValue: return NamespaceAttributeValueAttri;
        case tkNsAttributeName: return NamespaceAttributeAttri;
        case tkDocType: return DocTypeAttri;
        default: return TSynCustomXmlHighlighter::GetTokenAttribute();
    }
}

// Indexes outside these five give nullptr, so a caller has to check the result.
TSynHighlighterAttributes* TSynXMLSyn::GetDefaultAttribute(int index) const {
    switch (index) {
        case SYN_ATTR_COMMENT: return CommentAttri;
        case SYN_ATTR_IDENTIFIER: return AttributeAttri;
        case SYN_ATTR_KEYWORD: return ElementAttri;
        case SYN_ATTR_WHITESPACE: return SpaceAttri;
        case SYN_ATTR_SYMBOL: return SymbolAttri;
        default: return nullptr;
    }
}

// Control characters and blanks keep the base routines. Other bytes except '<' and '>' mean
// different things in different ranges, so they share ScanByRange.
void TSynXMLSyn::ScanChar(unsigned char ch) {
    if (ch <= 32) TSynCustomXmlHighlighter::ScanChar(ch);
    else if (ch == '<') ScanTable[ch] = MakeScanProc<&TSynXMLSyn::ScanLess>(this);
    else if (ch == '>') ScanTable[ch] = MakeScanProc<&TSynXMLSyn::ScanGreater>(this);
    else ScanTable[ch] = MakeScanProc<&TSynXMLSyn::ScanByRange>(this);
}

// Guards the progress of the scan: whatever a routine does, a token that starts before the line
// end covers at least one character, and ScanPos never passes LineLen. Without this a routine that
// left ScanPos in place would make a caller loop forever.
[[gnu::hot]] void TSynXMLSyn::Next() {
    if (TokenKind == tkEol && ScanPos >= LineLen) return;  // stays at the line end
    TokenStart = ScanPos;
    TokenSubKind = 0;
    ScanToken();
    // Every token moves on and the line ends only at its end.
    if (ScanPos > LineLen) ScanPos = LineLen;
    // A routine reported the line end too early, for instance on a NUL byte inside the line. The
    // token becomes tkOther so that the rest of the line is still scanned.
    if (TokenKind == tkEol && TokenStart < LineLen) {
        if (ScanPos <= TokenStart) ScanPos = TokenStart + 1;
        TokenKind = tkOther;
    } else if (ScanPos <= TokenStart && TokenKind != tkEol) {
        if (TokenStart < LineLen) {
            ScanPos = TokenStart + 1;
            TokenKind = tkSymbol;
        } else {
            TokenKind = tkEol;
        }
    }
}

// Text, comments, CDATA, processing instructions and DOCTYPE bypass the table, so their own
// routines decide what '<' and '>' mean. Next also calls this at the line end, so Line must be
// readable at index LineLen.
[[gnu::hot]] bool TSynXMLSyn::ScanToken() {
    const unsigned char c = (unsigned char)Line[ScanPos];
    switch (RangeKind) {
        case rkText: ScanText(); break;
        case rkComment: ScanComment(); break;
        case rkCData: ScanCData(); break;
        case rkProcessingInstruction: ScanProcessingInstruction(); break;
        case rkDocType:
        case rkDocTypeSubset: ScanDocType(); break;
        case rkDoubleValue:
        case rkSingleValue:
        case rkNsDoubleValue:
        case rkNsSingleValue:
            // Inside a quoted value '<' and '>' are characters of the value.
            if ((c == '<' || c == '>') && ScanPos < LineLen) ScanByRange();
            else ScanTable[c]();
            break;
        // Inside tags and names the table is used, so a '<' starts a new tag even when the
        // previous one was never finished.
        default: ScanTable[c]();
    }
    return true;
}

// Picks the routine by RangeKind alone. In x="" the closing quote first reaches ScanValue, which
// only switches to rkAttributeName; the second step then runs ScanAttributeName, which takes the
// quote as a symbol.
[[gnu::hot]] void TSynXMLSyn::ScanByRange() {
    // A routine that only switched the range (a value that ends at once) hands over to the next.
    for (int step = 0; step < 4; ++step) {
        const unsigned before = RangeKind;
        switch (RangeKind) {
            case rkText: ScanText(); break;
            case rkTextEntity: ScanTextEntity(); break;
            case rkDeclarationName:
            case rkEndTagName:
            case rkStartTagName: ScanName(); break;
            case rkAttributeName: ScanAttributeName(); break;
            case rkAfterAttributeName:
            case rkAfterNsAttributeName: ScanAfterAttributeName(); break;
            case rkDoubleValue:
            case rkSingleValue:
            case rkNsDoubleValue:
            case rkNsSingleValue: ScanValue(); break;
            case rkDoubleValueEntity:
            case rkSingleValueEntity:
            case rkNsDoubleValueEntity:
            case rkNsSingleValueEntity: ScanValueEntity(); break;
            case rkComment: ScanComment(); break;
            case rkCData: ScanCData(); break;
            case rkProcessingInstruction: ScanProcessingInstruction(); break;
            case rkDocType:
            case rkDocTypeSubset: ScanDocType(); break;
            default:
                // A range this highlighter never sets: one character, back to text.
                TokenKind = tkSymbol;
                RangeKind = rkText;
                ++ScanPos;
        }
        // Stops once a character was consumed, or when the range did not change, since another
        // step would then repeat the same routine.
        if (ScanPos > TokenStart || RangeKind == before) break;
    }
}

// Closes a block only if the innermost one has this type, either plain or shifted by
// GetFoldConfigInternalCount(). An end mark without a matching block on top thus leaves other
// blocks open.
void TSynXMLSyn::CloseBlockIfInnermost(int foldType) {
    const int top = TopFoldBlockType();
    if (top == foldType || top == foldType + GetFoldConfigInternalCount()) CloseFoldBlockByType();
}

// Decides from the characters after '<' what starts here. Every comparison checks rest first, so
// nothing is read past the line end, and a mark cut short by the line end falls through to a
// simpler case.
[[gnu::hot]] void TSynXMLSyn::ScanLess() {
    ++ScanPos;
    const char* p = Line + ScanPos;
    const int rest = LineLen - ScanPos;
    if (rest >= 1 && p[0] == '/') {
        ++ScanPos;
        TokenKind = tkSymbol;
        RangeKind = rkEndTagName;
    } else if (rest >= 1 && p[0] == '!') {
        // Here rest counts from the '!', so three characters are enough for "!--"; the token is
        // "<!--", four characters long.
        if (rest >= 3 && p[1] == '-' && p[2] == '-') {
            ScanPos += 3;
            TokenKind = tkSymbol;
            RangeKind = rkComment;
            OpenFoldBlockByType(ftComment);
        } else if (rest >= 8 && std::memcmp(p + 1, "DOCTYPE", 7) == 0) {
            // Eight is the '!' plus the seven letters of DOCTYPE. The comparison is
            // case-sensitive, so a lower-case doctype is handled as a plain declaration below.
            ScanPos += 8;
            TokenKind = tkDocType;
            RangeKind = rkDocType;
            OpenFoldBlockByType(ftDocType);
        } else if (rest >= 8 && std::memcmp(p + 1, "[CDATA[", 7) == 0) {
            ScanPos += 8;
            TokenKind = tkCData;
            RangeKind = rkCData;
            OpenFoldBlockByType(ftCData);
        } else {
            // Other declarations such as <!ELEMENT give the symbol "<!" and then a name, which
            // ScanName colours without opening a fold block.
            ++ScanPos;
            TokenKind = tkSymbol;
            RangeKind = rkDeclarationName;
        }
    } else if (rest >= 1 && p[0] == '?') {
        ++ScanPos;
        TokenKind = tkProcessingInstruction;
        RangeKind = rkProcessingInstruction;
        OpenFoldBlockByType(ftProcessingInstruction);
    } else {
        TokenKind = tkSymbol;
        RangeKind = rkStartTagName;
    }
}

[[gnu::hot]] void TSynXMLSyn::ScanGreater() {
    // "/>" closes the element it ends. At the line start there is no character before the '>'.
    if (TokenStart > 0 && Line[TokenStart - 1] == '/' && TopFoldBlockType() == ftElement &&
        IsFoldConfigEnabled(ftElement))
        CloseTag(TokenStart, std::string());
    // Whatever range the tag was in, '>' returns to text.
    TokenKind = tkSymbol;
    ++ScanPos;
    RangeKind = rkText;
}

// Blanks count as text here because only bytes below 32 are sent to the table, so "a b" is one
// token. The branch for '<' and line ends must come first, as the loop below would not move past
// them.
[[gnu::hot]] void TSynXMLSyn::ScanText() {
    unsigned char c = (unsigned char)Line[ScanPos];
    if (ScanPos >= LineLen || c < 32 || c == '<') {
        ScanTable[c]();
        return;
    }
    // A reference at the start of the token is scanned at once. One found later ends the text
    // token and leaves rkTextEntity for the next call, so "a &amp; b" gives "a ", "&amp;" and "
    // b".
    if (c == '&') {
        RangeKind = rkTextEntity;
        ScanTextEntity();
        return;
    }
    TokenKind = tkText;
    while (ScanPos < LineLen) {
        c = (unsigned char)Line[ScanPos];
        if (c < 32 || c == '<') break;
        if (c == '&') {
            RangeKind = rkTextEntity;
            break;
        }
        ++ScanPos;
    }
}

[[gnu::hot]] void TSynXMLSyn::ScanTextEntity() {
    TokenKind = tkTextEntity;
    ++ScanPos;
    // An unterminated reference ends before a tag.
    while (ScanPos < LineLen) {
        const unsigned char c = (unsigned char)Line[ScanPos];
        // A lone ampersand, as in "a & b", ends at the blank and forms a token of one character.
        if (c <= 32 || c == ';' || c == '<') break;
        ++ScanPos;
    }
    if (CharAt(ScanPos) == ';' && ScanPos < LineLen) ++ScanPos;
    // Set even when no ';' was found, so a reference does not go on into the next line.
    RangeKind = rkText;
}

// Reads the element name after "<", "</" or "<!" and tells the fold code about it. If there is no
// name yet, as at the blank-separated start of "< a", the range stays and a later token can still
// supply it.
[[gnu::hot]] void TSynXMLSyn::ScanName() {
    const unsigned range = RangeKind;
    // The slash belongs to the token but not to the name, since start is taken after it.
    if (Line[ScanPos] == '/' && ScanPos < LineLen) ++ScanPos;
    const int start = ScanPos;
    while (ScanPos < LineLen && IsNameChar((unsigned char)Line[ScanPos])) ++ScanPos;
    if (ScanPos == start) {
        // No name here: one character (or the skipped '/') as a symbol; the name may follow.
        if (ScanPos == TokenStart) ++ScanPos;
        TokenKind = tkSymbol;
        return;
    }
    // The old range was saved above, because it still has to tell a start tag from an end tag
    // after RangeKind changes.
    TokenKind = tkElementName;
    RangeKind = rkAttributeName;
    if (range == rkDeclarationName || !IsFoldConfigEnabled(ftElement)) return;
    // The name keeps its prefix, so <x:item> and </x:item> pass the same "x:item" to OpenTag and
    // CloseTag.
    FNameBuf.assign(Line + start, std::size_t(ScanPos - start));
    if (range == rkStartTagName) OpenTag(ftElement, start, FNameBuf);
    else CloseTag(start, FNameBuf);
}

// Also takes the leftovers of a tag: a closing quote, or the '/' of "/>", is one symbol and the
// range stays, so another attribute may follow.
[[gnu::hot]] void TSynXMLSyn::ScanAttributeName() {
    const int start = ScanPos;
    while (ScanPos < LineLen && IsNameChar((unsigned char)Line[ScanPos])) ++ScanPos;
    if (ScanPos == start) {
        // A quote (or any character that starts no name) stands alone.
        ++ScanPos;
        TokenKind = tkSymbol;
        return;
    }
    const std::string_view name(Line + start, std::size_t(ScanPos - start));
    // The search covers the whole name, so both xmlns and xmlns:x take the namespace kinds, and
    // their values follow suit through the range.
    if (name.find("xmlns") != std::string_view::npos) {
        TokenKind = tkNsAttributeName;
        RangeKind = rkAfterNsAttributeName;
    } else {
        TokenKind = tkAttributeName;
        RangeKind = rkAfterAttributeName;
    }
}

// Reads from the end of the name through the opening quote as one token: in id='1' it is the two
// characters "='". At a line end the range stays, so the quote may come on the next line.
[[gnu::hot]] void TSynXMLSyn::ScanAfterAttributeName() {
    const bool ns = RangeKind == rkAfterNsAttributeName;
    TokenKind = ns ? tkNsValueSymbol : tkValueSymbol;
    while (ScanPos < LineLen) {
        const unsigned char c = (unsigned char)Line[ScanPos];
        // A tag ends or starts here even when no value came.
        if (IsStop(c) || c == '<' || c == '>') break;
        ++ScanPos;
        // No quoted value came before the slash, as in <a x/>. The slash is consumed here so that
        // ScanGreater finds it just before the '>' and can close the element.
        if (c == '/') {
            TokenKind = tkSymbol;
            RangeKind = rkDeclarationName;
            return;
        }
        if (c == '"') {
            RangeKind = ns ? rkNsDoubleValue : rkDoubleValue;
            return;
        }
        if (c == '\'') {
            RangeKind = ns ? rkNsSingleValue : rkSingleValue;
            return;
        }
    }
}

// Covers the value without its quotes: the opening one went with the '=' token and the closing one
// is left for ScanAttributeName. The range holds both the quote style and the namespace flag, so a
// value can go on after a line end.
[[gnu::hot]] void TSynXMLSyn::ScanValue() {
    const bool dq = RangeKind == rkDoubleValue || RangeKind == rkNsDoubleValue;
    const bool ns = RangeKind == rkNsDoubleValue || RangeKind == rkNsSingleValue;
    const char quote = dq ? '"' : '\'';
    TokenKind = dq ? (ns ? tkNsDoubleValue : tkDoubleValue) : (ns ? tkNsSingleValue : tkSingleValue);
    while (ScanPos < LineLen) {
        const unsigned char c = (unsigned char)Line[ScanPos];
        if (IsStop(c)) break;
        if (c == '&') {
            // Nothing is consumed here. If the value starts with '&', ScanByRange goes on with the
            // entity in the same token; otherwise the entity is the next token.
            RangeKind = dq ? (ns ? rkNsDoubleValueEntity : rkDoubleValueEntity)
                           : (ns ? rkNsSingleValueEntity : rkSingleValueEntity);
            return;
        }
        if (c == (unsigned char)quote) {
            RangeKind = rkAttributeName;  // the closing quote then stands alone
            return;
        }
        ++ScanPos;
    }
}

// Each entity range maps back to the value range it came from, so the scan still knows which quote
// ends the value. Unlike a reference in text, this one does not stop at '<', which is an ordinary
// character inside a value.
void TSynXMLSyn::ScanValueEntity() {
    char quote;
    unsigned back;
    switch (RangeKind) {
        case rkDoubleValueEntity:
            TokenKind = tkDoubleValueEntity;
            back = rkDoubleValue;
            quote = '"';
            break;
        case rkNsDoubleValueEntity:
            TokenKind = tkNsDoubleValueEntity;
            back = rkNsDoubleValue;
            quote = '"';
            break;
        case rkSingleValueEntity:
            TokenKind = tkSingleValueEntity;
            back = rkSingleValue;
            quote = '\'';
            break;
        // Only rkNsSingleValueEntity is left for this case, since ScanByRange calls the routine
        // for just the four entity ranges.
        default:
            TokenKind = tkNsSingleValueEntity;
            back = rkNsSingleValue;
            quote = '\'';
    }
    ++ScanPos;
    // An unterminated reference ends before the value's closing quote.
    while (ScanPos < LineLen) {
        const unsigned char c = (unsigned char)Line[ScanPos];
        if (c <= 32 || c == ';' || c == (unsigned char)quote) break;
        ++ScanPos;
    }
    if (ScanPos < LineLen && Line[ScanPos] == ';') ++ScanPos;
    RangeKind = back;
}

// The end mark is a token of its own, coloured as a symbol like the opening one: "<!-- a -->"
// gives "<!--", " a " and "-->".
void TSynXMLSyn::ScanComment() {
    if (IsLineEndAt(ScanPos)) {
        ScanTable[(unsigned char)Line[ScanPos]]();
        return;
    }
    if (LineLen - ScanPos >= 3 && std::memcmp(Line + ScanPos, "-->", 3) == 0) {
        ScanPos += 3;
        TokenKind = tkSymbol;
        RangeKind = rkText;
        CloseBlockIfInnermost(ftComment);
        return;
    }
    TokenKind = tkComment;
    // Stops in front of the end mark, which the next call then finds in the check above.
    while (!IsLineEndAt(ScanPos) && !(LineLen - ScanPos >= 3 && std::memcmp(Line + ScanPos, "-->", 3) == 0))
        ++ScanPos;
}

// Unlike a comment, the instruction keeps its end mark in the same token.
void TSynXMLSyn::ScanProcessingInstruction() {
    if (IsLineEndAt(ScanPos)) {
        ScanTable[(unsigned char)Line[ScanPos]]();
        return;
    }
    TokenKind = tkProcessingInstruction;
    while (!IsLineEndAt(ScanPos)) {
        const char c = Line[ScanPos++];
        // ScanPos is already past the '>', so the '?' is looked for two places back, and the first
        // test keeps that index from going negative. A '>' without a '?' before it stays part of
        // the instruction.
        if (c == '>' && ScanPos >= 2 && Line[ScanPos - 2] == '?') {
            RangeKind = rkText;
            CloseBlockIfInnermost(ftProcessingInstruction);
            return;
        }
    }
}

// The end mark "]]>" joins the token, so "a < b]]>" is a single CDATA token and its '<' starts no
// tag.
void TSynXMLSyn::ScanCData() {
    if (IsLineEndAt(ScanPos)) {
        ScanTable[(unsigned char)Line[ScanPos]]();
        return;
    }
    TokenKind = tkCData;
    while (!IsLineEndAt(ScanPos)) {
        if (LineLen - ScanPos >= 3 && std::memcmp(Line + ScanPos, "]]>", 3) == 0) {
            ScanPos += 3;
            RangeKind = rkText;
            CloseBlockIfInnermost(ftCData);
            return;
        }
        ++ScanPos;
    }
}

// A '>' ends the declaration only outside the square brackets. In the sample, '[' on the first
// line switches to rkDocTypeSubset; on the next line ']' switches back and the '>' after it closes
// the block.
void TSynXMLSyn::ScanDocType() {
    if (IsLineEndAt(ScanPos)) {
        ScanTable[(unsigned char)Line[ScanPos]]();
        return;
    }
    TokenKind = tkDocType;
    while (!IsLineEndAt(ScanPos)) {
        const char c = Line[ScanPos++];
        if (RangeKind == rkDocType) {
            if (c == '>') {
                // What follows on the line is scanned as inside a tag.
                RangeKind = rkAttributeName;
                CloseBlockIfInnermost(ftDocType);
                return;
            }
            if (c == '[') RangeKind = rkDocTypeSubset;
        } else if (c == ']') {
            RangeKind = rkDocType;
        }
    }
}

void RegisterXMLHighlighter() { RegisterPlaceableHighlighter(TSynXMLSyn::StaticClass()); }

}  // namespace orvik
