// The CSS scanner.
#include "parsers/markup/css_scanner.h"

#include "foundation/text/strings.h"

namespace orvik {

namespace {

// Works out what a byte position in a style sheet lies in and which word is there. GetContextAtPos
// looks back from the position to the nearest brace or angle bracket: behind a "{" it reads the
// rule's selector and then names and values by turns, otherwise a selector or the file name of an
// "@import". The readers share TokenStart, TokenEnd and CssKind, so the last one to run shapes the
// answer. They move an offset towards a limit, and npos in that offset tells the caller to stop.
// Parse runs the selector reader over a whole buffer and calls back when it returns without npos.
constexpr size_t npos = std::string::npos;

inline bool IsBlank(char c) { return c != 0 && static_cast<unsigned char>(c) <= ' '; }

// Cuts NUL bytes too, which IsBlank does not count as blanks.
std::string Trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

}  // namespace

void TCssParser::Clear() {
    SelectorStart = SelectorEnd = SelectorFirst = PropStart = PropEnd = TokenStart = TokenEnd = 0;
    Selector.clear();
    Value.clear();
    PropName.clear();
    AtWord.clear();
    CssKind = 0;
    WordKind = wkPlain;
    FImportStart = 0;
}

// Collects the whole selector in S while the token narrows to the word around Limit: separators
// before Limit restart the word, the first one at or after it freezes the span. For "a.b c{" with
// Limit 2 the span is 0..3, WordKind is wkClass and S still runs on to "a.b c".
void TCssParser::ReadSelector(size_t& p, size_t limit, std::string& s) {
    s.clear();
    TokenStart = TokenEnd = p;
    CssKind = ckSelector;
    bool comment = false;
    bool frozen = false;  // a separator at or after Limit ends the word at the position
    size_t first = npos;  // where the selector text S begins
    while (p < Length) {
        const char c = Buffer[p];
        const char next = p + 1 < Length ? Buffer[p + 1] : 0;
        if (comment) {
            if (c == '*' && next == '/') {
                comment = false;
                p += 2;
                if (p - 1 >= limit) goto stopHere;
                if (!frozen) TokenStart = TokenEnd = p;
                continue;
            }
            ++p;
            continue;
        }
        if (c == '/' && next == '*') {
            comment = true;
            s.clear();
            first = npos;
            if (p < limit) WordKind = wkPlain;
            p += 2;
            continue;
        }
        if (IsBlank(c) || c == ',') {
            if (p < limit)
                WordKind = wkPlain;
            else
                frozen = true;
            if (!frozen) TokenStart = TokenEnd = p + 1;
            if (s == "@import") {
                s.clear();
                first = npos;
                CssKind = ckImport;
                FImportStart = p + 1;
            } else {
                if (c == ',')
                    AtWord.clear();
                else
                    AtWord = s;
                // A "\r" adds nothing, so "\r\n" becomes one space; separators in front of the
                // selector are dropped while S is empty.
                if (!s.empty() && c != '\r') s += c == ',' ? ',' : ' ';
            }
            ++p;
            continue;
        }
        if (c == ':') {
            if (s.empty()) first = p;
            s += c;
            if (p < limit)
                WordKind = wkPseudo;
            else
                frozen = true;
            if (!frozen) TokenStart = TokenEnd = p + 1;
            ++p;
            continue;
        }
        if (c == '<' || c == '>' || c == '{' || c == '}') {
            p = npos;
            break;
        }
        if (c == ';' && CssKind == ckImport) {
            // A position at or before this ";" belongs to the import, so CssKind stays ckImport; a
            // later one gets a fresh selector.
            if (p >= limit) goto stopHere;
            s.clear();
            first = npos;
            CssKind = ckSelector;
            TokenStart = TokenEnd = ++p;
            continue;
        }
        if (s.empty()) first = p;
        s += c;
        if (p < limit) {
            if (c == '#') WordKind = wkId;
            if (c == '.') WordKind = wkClass;
        }
        ++p;
        if (!frozen) TokenEnd = p;
    }
    // An unterminated comment or an unfinished "@import" at the end stops the reader there.
    if (p != npos && p >= Length && (comment || CssKind == ckImport)) goto stopHere;
    // The jumps to stopHere pass over this line, which is how Parse can tell an unfinished comment
    // or import from text that simply ran out.
    if (p != npos && p >= limit) p = npos;
stopHere:
    SelectorStart = TokenStart;
    SelectorEnd = TokenEnd;
    SelectorFirst = first == npos ? TokenStart : first;
}

// Reads one side of a declaration and keeps the word at Limit: blanks before Limit restart the
// text, blanks after it end the reader. In "margin: 0 auto;" a position on "0" gives the value
// "0", one in "auto" gives "auto".
void TCssParser::ReadDeclPart(size_t& p, size_t limit, std::string& text, bool value) {
    text.clear();
    TokenStart = TokenEnd = p;
    const char end = value ? ';' : ':';
    while (p < Length) {
        const char c = Buffer[p];
        if (c == end) {
            ++p;
            break;
        }
        if (c == '{' || c == '}') {
            p = npos;
            break;
        }
        // Skips the other delimiter in front of the text, such as a spare ";" before a name.
        if (text.empty() && (c == (value ? ':' : ';'))) {
            TokenStart = TokenEnd = ++p;
            continue;
        }
        if (value && c == ':') {
            ++p;
            continue;
        }
        if (IsBlank(c)) {
            // Blanks, then one of the ending characters: the word stays.
            size_t q = p;
            while (q < Length && (Buffer[q] == ' ' || Buffer[q] == '\t')) ++q;
            const char after = q < Length ? Buffer[q] : 0;
            // In "color : red" the blank leads straight to the ":", so the name is kept instead of
            // being cleared as an earlier word.
            if (after == end || after == '{' || after == '}') {
                if (q >= limit && p >= limit) {
                    p = npos;
                    break;
                }
                p = q;
                continue;
            }
            if (p >= limit) {
                p = npos;
                break;
            }
            text.clear();
            TokenStart = TokenEnd = ++p;
            continue;
        }
        text += c;
        TokenEnd = ++p;
    }
    if (p != npos && p >= limit) p = npos;
    if (p != npos && p > Length) p = npos;
    // The name keeps a span of its own because reading the value moves TokenStart and TokenEnd on.
    if (!value) {
        PropStart = TokenStart;
        PropEnd = TokenEnd;
    }
}

void TCssParser::ReadProperty(size_t& p, size_t limit, std::string& name) {
    CssKind = ckPropName;
    ReadDeclPart(p, limit, name, false);
}

void TCssParser::ReadValue(size_t& p, size_t limit, std::string& value) {
    CssKind = ckPropValue;
    ReadDeclPart(p, limit, value, true);
}

bool TCssParser::GetContextAtPos(std::string_view buf, size_t pos) {
    Buffer = buf.data();
    Length = buf.size();
    Clear();
    if (pos > buf.size()) return false;
    TokenStart = TokenEnd = pos;
    CssKind = ckSelector;
    if (buf.empty()) return true;
    // Inside a rule?
    size_t brace = npos, stop = npos;
    for (size_t i = pos; i > 0; --i) {
        const char c = buf[i - 1];
        if (c == '{') {
            brace = i - 1;
            break;
        }
        if (c == '}' || c == '>' || c == '<') {
            stop = i - 1;
            break;
        }
    }
    std::string s;
    if (brace != npos) {
        size_t start = 0;
        for (size_t i = brace; i > 0; --i) {
            const char c = buf[i - 1];
            if (c == '}' || c == '>' || c == '<') {
                start = i;
                break;
            }
        }
        size_t p = start;
        // This read has its limit at the brace, so its WordKind would describe the selector's last
        // word and not the position; the old value is put back.
        const uint16_t wordKind = WordKind;
        ReadSelector(p, brace, s);
        WordKind = wordKind;
        Selector = Trimmed(s);
        CssKind = ckPropName;
    } else {
        size_t p = stop == npos ? 0 : stop + 1;
        ReadSelector(p, pos, s);
        Selector = Trimmed(s);
    }
    if (CssKind == ckImport) {
        // The file name: after the first double quote, else after "(", up to its closing mate.
        const std::string_view rest = buf.substr(FImportStart);
        // For "@import "a.css";" FImportStart is 8, the quote is at 0 in REST and its mate at 6,
        // so the token becomes 9..14. A ";" ahead of the mate, or a missing mate, ends the name
        // earlier or at the end of the text.
        size_t open = rest.find('"');
        char close = '"';
        if (open == npos) {
            open = rest.find('(');
            close = ')';
        }
        if (open != npos) {
            size_t from = open + 1;
            size_t to = rest.find(close, from);
            const size_t semi = rest.find(';', from);
            if (to == npos || (semi != npos && semi < to)) to = semi == npos ? rest.size() : semi;
            Selector.assign(rest.substr(from, to - from));
            TokenStart = FImportStart + from;
            TokenEnd = FImportStart + to;
        } else {
            Selector.clear();
            TokenStart = TokenEnd = pos;
        }
        return true;
    }
    if (CssKind == ckPropName) {
        size_t p = brace + 1;
        std::string name, value;
        // The reader that returns npos holds the position, and CssKind keeps its side. In
        // "a{color:red}" at 10 the name read leaves P at 8, then the value read takes 8..11 and
        // meets "}". Clearing Value on each round keeps an older value out of a name's answer.
        while (true) {
            Value.clear();
            ReadProperty(p, pos, name);
            PropName = Trimmed(name);
            if (p == npos) break;
            ReadValue(p, pos, value);
            Value = Trimmed(value);
            if (p == npos) break;
        }
    }
    const std::string& word = CssKind == ckSelector ? Selector : CssKind == ckPropName ? PropName : Value;
    // With no word there, the span shrinks to an empty one at the position.
    if (word.empty()) TokenStart = TokenEnd = pos;
    return true;
}

void TCssParser::Parse() {
    Clear();
    size_t p = 0;
    std::string s;
    while (p < Length && !Stopped()) {
        ReadSelector(p, Length, s);
        Selector = Trimmed(s);
        if (p == npos) break;
        DoCallback(this);
        if (p >= Length) break;
    }
}

}  // namespace orvik
