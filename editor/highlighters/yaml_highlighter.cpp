/*
 * Cuts YAML text into tokens one line at a time and picks a colour for each token. RangeKind is
 * the only state carried between calls, with the scanner state in its low half and an indentation
 * in its high half. ScanLineStart must run before a line's tokens, because it turns the state left
 * by the previous line into the one this line begins with. ScanToken then dispatches on that
 * state, and the scan methods move ScanPos, set TokenKind and often choose the state for the next
 * token. GetTokenAttribute maps the resulting kind to an attribute.
 */
#include "editor/highlighters/yaml_highlighter.h"

#include "editor/highlighters/highlighter_services.h"

#include <algorithm>

namespace orvik {

namespace {

const char* const kDefaultFilter = "YAML files (*.yaml)|*.yaml";
// The system's hot-light colour.
constexpr TColor clHotLight = clSystemColor | 0x1A;

// Zero counts as an end too, so a ':' or '-' that closes the text is recognised like one before a
// space.
bool IsTokenEnd(unsigned char c) { return c == 0 || c == '\n' || c == '\r' || c == ' '; }
bool IsLineBreak(unsigned char c) { return c == '\n' || c == '\r'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A number in the program's default format: an optional sign, digits with at most one decimal
// point (at least one digit), an optional exponent. The point is the separator in every locale;
// no "inf", "nan" or hexadecimal forms.
bool IsPlainNumber(std::string_view s) {
    while (!s.empty() && (unsigned char)s.front() <= ' ') s.remove_prefix(1);
    while (!s.empty() && (unsigned char)s.back() <= ' ') s.remove_suffix(1);
    // For "-6.40" the sign moves i to 1, the two digit runs add up to 3 digits, and i ends at 5,
    // the full length. A date such as "2031-05-14" stops at i = 4 and fails the final test.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    auto digitRun = [&] {
        std::size_t n = 0;
        for (; i < s.size() && IsDigit((unsigned char)s[i]); ++i) ++n;
        return n;
    };
    std::size_t digits = digitRun();
    if (i < s.size() && s[i] == '.') {
        ++i;
        digits += digitRun();
    }
    // The count spans both sides of the point, so "5." and ".5" pass while a lone "." or sign does
    // not.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        // Once an 'e' is read the exponent needs a digit: "1e5" is a number, "1e" and "1e+" are
        // not.
        if (digitRun() == 0) return false;
    }
    return i == s.size();
}

}  // namespace

SYN_DEFINE_CLASS(TSynYAMLSyn, TSynCommonFoldHighlighter)

TSynYAMLSyn::TSynYAMLSyn() {
    DefaultFilter = kDefaultFilter;
    KeyAttri->SetForeground(clTeal);
    SymbolAttri->SetStyle(fsBold);
    SymbolAttri->SetForeground(clHotLight);
    StringAttri->SetForeground(clHotLight);
    DocDelimiterAttri = AddAttribute("DocumentDelimiter");
    DocDelimiterAttri->SetForeground(clWhite);
    DocDelimiterAttri->SetBackground(clPurple);
    DocDelimiterAttri->SetStyle(fsBold);
    NumericValueAttri = AddAttribute("NumericValue");
    NumericValueAttri->SetForeground(0x000058);
    TagAttri = AddAttribute("Tag");
    TagAttri->SetForeground(clNavy);
    TagAttri->SetStyle(fsBold);
    TextValueAttri = AddAttribute("TextValue");
    DirectiveAttri = AddAttribute("Directive");
    DirectiveAttri->SetForeground(clGreen);
    AnchorAttri = AddAttribute("Anchor");
    AnchorAttri->SetForeground(clMaroon);
    AnchorAttri->SetStyle(fsBold);
    ErrorAttri = AddAttribute("SyntaxError");
    ErrorAttri->SetForeground(clRed);
    // Scanning begins at a key position with indentation 0.
    RangeKind = ysKey;
    SetSampleSource(
        "%YAML 1.2\n"
        "---\n"
        "invoice: 20417\n"
        "date: 2031-05-14\n"
        "bill-to: &buyer\n"
        "    given: Ilse\n"
        "    family: Marrow\n"
        "    address:\n"
        "        lines: |\n"
        "            4 Tanner's Row\n"
        "            Flat 2\n"
        "        city: Wexby\n"
        "ship-to: *buyer\n"
        "items:\n"
        "    - !item\n"
        "      sku: KT-31\n"
        "      quantity: 2\n"
        "      description: \"Stoneware \\\"Fen\\\" bowl\"\n"
        "      price: 6.40\n"
        "    - sku: WB-08\n"
        "      quantity: 1\n"
        "      description: Beech bread board\n"
        "      price: 18.5\n"
        "notes: >\n"
        "    Leave parcels with the\n"
        "    neighbour at number 6.\n"
        "...\n");
}

// True only when the filter differs from the one the constructor assigns.
bool TSynYAMLSyn::IsFilterStored() const { return DefaultFilter != kDefaultFilter; }

// Replaces the high half and keeps the state: indentation 12 in state ysBlockText (3) gives
// 0x000C0003.
void TSynYAMLSyn::SetIndent(unsigned indent) {
    // The indentation has 16 bits; a deeper one saturates rather than spill into the state.
    RangeKind = (std::min(indent, MaxIndent) << 16) | State();
}

// Line start --------------------------------------------------------------------------------

void TSynYAMLSyn::ScanLineStart(const std::string& line, int) {
    unsigned indent = 0;
    std::size_t i = 0;
    // A tab adds a flat 4 wherever it stands, so a space and a tab make 5.
    for (; i < line.size() && (line[i] == ' ' || line[i] == '\t'); ++i) indent += line[i] == '\t' ? 4 : 1;
    const bool blank = i == line.size();
    unsigned state = State();
    unsigned keptIndent = Indent();  // a block's (or its header line's) indentation
    if (state == ysDocMarker) state = ysKey;
    // Only column zero is tested, so an indented '%' or "---" never gets here.
    if (!line.empty() && line[0] == '%') {
        state = ysDirective;
    } else if (line.compare(0, 3, "---") == 0 || line.compare(0, 3, "...") == 0) {
        state = ysDocMarker;
    } else {
        switch (state) {
            case ysBlockHeader:
            // In the sample, "lines: |" is indented by 8 and the line below it by 12, so the block
            // begins and 12 becomes its indentation. The "city" line, back at 8, is less than 12
            // and ends it.
            case ysBlockStart:
                // The block's indentation comes from its first text line, which must be indented
                // deeper than the header's line; otherwise the block is empty.
                if (blank) {
                    // keptIndent stays the header line's indentation, so the first text line is
                    // still compared with the header however many blank lines come between.
                    state = ysBlockStart;
                } else if (indent > keptIndent) {
                    state = ysBlockText;
                    keptIndent = indent;
                } else {
                    state = ysKey;
                }
                break;
            case ysBlockText:
                if (indent < keptIndent) state = ysKey;
                break;
            case ysDoubleQuoted:
            // An open quoted string goes on whatever the indentation; only its closing quote ends
            // it.
            case ysSingleQuoted: break;
            // An unfinished value does not reach into the next line, which starts again at a key
            // position.
            default: state = ysKey;
        }
    }
    // SetState and SetIndent each preserve the other's half of RangeKind, so neither undoes the
    // other.
    SetState(state);
    // A line that later turns out to hold a block header has its own indentation stored here,
    // which is what the next line start compares against.
    SetIndent(state == ysBlockText || state == ysBlockStart ? keptIndent : indent);
}

// Tokens ------------------------------------------------------------------------------------

bool TSynYAMLSyn::ScanToken() {
    if (ScanPos >= LineLen) {
        TokenKind = tkEol;
        return true;
    }
    const unsigned char c = (unsigned char)Line[ScanPos];
    // Line breaks are taken before the state is looked at, so they are separate tokens even inside
    // a string or block. The scan loops below stop in front of them for this reason.
    if (c == '\n') {
        ScanLF();
        return true;
    }
    if (c == '\r') {
        ScanCR();
        return true;
    }
    switch (State()) {
        case ysKey: ScanKeyPosition(); break;
        case ysValue: ScanValuePosition(); break;
        case ysBlockHeader:
            if (c == '#') {
                ScanComment();
            } else {
                // One character per token, so a '#' further along the header is still seen as the
                // start of a comment.
                TokenKind = tkOther;
                ++ScanPos;
            }
            break;
        case ysBlockText:
        case ysBlockStart:
            if (c == '#') {
                ScanComment();
            } else {
                TokenKind = ykText;
                while (ScanPos < LineLen && Line[ScanPos] != '#' && !IsLineBreak((unsigned char)Line[ScanPos])) ++ScanPos;
            }
            break;
        case ysDoubleQuoted: ScanDoubleQuoted(false); break;
        case ysSingleQuoted: ScanSingleQuoted(false); break;
        case ysDirective:
            ScanToLineEnd(ykDirective);
            SetState(ysKey);
            break;
        // The state stays ysDocMarker so that GetEndOfLineAttribute can still colour the end of
        // the line; the next ScanLineStart drops it.
        case ysDocMarker: ScanToLineEnd(ykDocMarker); break;
        default:
            // A state no line start produces: scan as a key position.
            SetState(ysKey);
            ScanKeyPosition();
    }
    return true;
}

void TSynYAMLSyn::ScanKeyPosition() {
    const unsigned char c = (unsigned char)Line[ScanPos];
    // A tag leaves the state alone, so a key may follow it on the same line.
    if (c == '!') ScanUpToBlank(ykTag);
    else if (c == '"') ScanDoubleQuoted(true);
    else if (c == '\'') ScanSingleQuoted(true);
    else if (c == '#') ScanComment();
    else if (c == '-') ScanDash();
    else if (c >= 33) ScanKey();
    else ScanSpace();
}

void TSynYAMLSyn::ScanValuePosition() {
    const unsigned char c = (unsigned char)Line[ScanPos];
    switch (c) {
        case '"': ScanDoubleQuoted(true); break;
        case '\'': ScanSingleQuoted(true); break;
        case '#': ScanComment(); break;
        case '-': ScanDash(); break;
        case '&':
        // The state remains ysValue, so a value may follow an anchor.
        case '*': ScanUpToBlank(ykAnchor); break;
        case '>':
            TokenKind = tkSymbol;
            ++ScanPos;
            SetState(ysBlockHeader);
            break;
        case '|':
            TokenKind = tkSymbol;
            ++ScanPos;
            if (CharAt(ScanPos) == '+') {
                ++ScanPos;
            } else {
                while (IsDigit(CharAt(ScanPos))) ++ScanPos;
            }
            // The header state lasts beyond the line's end, where the next ScanLineStart uses it
            // to decide whether a block follows.
            SetState(ysBlockHeader);
            break;
        default:
            if (c >= 33) ScanPlainValue();
            else ScanSpace();
    }
}

void TSynYAMLSyn::ScanDash() {
    ++ScanPos;
    while (true) {
        const unsigned char c = CharAt(ScanPos);
        if (IsTokenEnd(c)) {
            TokenKind = tkSymbol;  // a sequence indicator
            // What follows an indicator is read as a key position even if the dash stood at a
            // value position, so "- sku: KT-31" finds its key.
            SetState(ysKey);
            return;
        }
        // Here the character is neither a dash nor a token end, so the dispatch below cannot come
        // back to ScanDash.
        if (c != '-') break;
        ++ScanPos;
    }
    // A dash joined to what follows belongs to the next token ("-5", "-name: x"), so the tokens
    // still cover the whole line.
    if (State() == ysValue) ScanValuePosition();
    else ScanKeyPosition();
}

void TSynYAMLSyn::ScanKey() {
    // Set before the search, so whatever remains after the key is scanned as a value.
    SetState(ysValue);
    TokenKind = ykText;
    while (ScanPos < LineLen && !IsLineBreak((unsigned char)Line[ScanPos])) {
        // The colon must be followed by a token end: in "invoice: 20417" it ends the key, in
        // "12:30" it is passed over. If no such colon is found, the rest of the line stays ykText.
        if (Line[ScanPos] == ':' && IsTokenEnd(CharAt(ScanPos + 1))) {
            ++ScanPos;
            if (CharAt(ScanPos) == ' ') ++ScanPos;
            TokenKind = ykKey;
            return;
        }
        ++ScanPos;
    }
}

void TSynYAMLSyn::ScanPlainValue() {
    TokenKind = ykText;
    while (ScanPos < LineLen && Line[ScanPos] != '#' && !IsLineBreak((unsigned char)Line[ScanPos])) ++ScanPos;
    // The text is measured from TokenStart, so dashes skipped by ScanDash are included and "-5" is
    // a number. Blanks before a '#' are in the token as well; IsPlainNumber trims them.
    if (IsPlainNumber(std::string_view(Line + TokenStart, std::size_t(ScanPos - TokenStart)))) TokenKind = ykNumber;
}

void TSynYAMLSyn::ScanComment() { ScanToLineEnd(tkComment); }

void TSynYAMLSyn::ScanToLineEnd(int kind) {
    TokenKind = kind;
    while (ScanPos < LineLen && !IsLineBreak((unsigned char)Line[ScanPos])) ++ScanPos;
}

void TSynYAMLSyn::ScanUpToBlank(int kind) {
    TokenKind = kind;
    // The indicator character itself is taken without a test, so the token is never empty.
    ++ScanPos;
    while (ScanPos < LineLen && (unsigned char)Line[ScanPos] > 32) ++ScanPos;
}

// opening is true when ScanPos is on the opening quote, and false on a continued line, where the
// first character already belongs to the string.
void TSynYAMLSyn::ScanDoubleQuoted(bool opening) {
    TokenKind = tkString;
    if (opening) ++ScanPos;
    while (ScanPos < LineLen && !IsLineBreak((unsigned char)Line[ScanPos])) {
        const char c = Line[ScanPos++];
        if (c == '\\') {
            // The escaped character is skipped so that \" does not close the string. A backslash
            // at the line's end leaves the break for ScanToken.
            if (ScanPos < LineLen && !IsLineBreak((unsigned char)Line[ScanPos])) ++ScanPos;
        } else if (c == '"') {
            // Returning to ysKey lets a quoted key work: in "\"name\": x" the ": " after the quote
            // is then scanned by ScanKey as a key token.
            SetState(ysKey);
            return;
        }
    }
    // No closing quote on this line, so the next one resumes inside the string.
    SetState(ysDoubleQuoted);
}

void TSynYAMLSyn::ScanSingleQuoted(bool opening) {
    TokenKind = tkString;
    if (opening) ++ScanPos;
    while (ScanPos < LineLen && !IsLineBreak((unsigned char)Line[ScanPos])) {
        const char c = Line[ScanPos++];
        if (c != '\'') continue;
        // Two quotes in a row stay within the token, so 'it''s' is one string; a quote followed by
        // anything else closes it.
        if (CharAt(ScanPos) == '\'') {
            ++ScanPos;  // an escaped quote
            continue;
        }
        SetState(ysKey);
        return;
    }
    SetState(ysSingleQuoted);
}

// Attributes --------------------------------------------------------------------------------

TSynHighlighterAttributes* TSynYAMLSyn::GetTokenAttribute() const {
    switch (TokenKind) {
        case tkComment: return CommentAttri;
        case ykKey: return KeyAttri;
        case tkSpace: return SpaceAttri;
        case tkString: return StringAttri;
        case tkSymbol: return SymbolAttri;
        case tkOther: return ErrorAttri;
        case ykAnchor: return AnchorAttri;
        case ykDirective: return DirectiveAttri;
        case ykNumber: return NumericValueAttri;
        case ykTag: return TagAttri;
        case ykText: return TextValueAttri;
        case ykDocMarker: return DocDelimiterAttri;
        // Kinds without a case, tkEol among them, have no attribute here, so callers must expect
        // null.
        default: return nullptr;
    }
}

TSynHighlighterAttributes* TSynYAMLSyn::GetEndOfLineAttribute() const {
    return State() == ysDocMarker ? DocDelimiterAttri : SpaceAttri;
}

TSynHighlighterAttributes* TSynYAMLSyn::GetDefaultAttribute(int index) const {
    switch (index) {
        case SYN_ATTR_COMMENT: return CommentAttri;
        case SYN_ATTR_WHITESPACE: return SpaceAttri;
        case SYN_ATTR_SYMBOL: return SymbolAttri;
        default: return nullptr;
    }
}

void RegisterYAMLHighlighters() { RegisterPlaceableHighlighter(TSynYAMLSyn::StaticClass()); }

}  // namespace orvik
