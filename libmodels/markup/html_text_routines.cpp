// HTML and CSS editing routines on text.
#include "libmodels/markup/html_text_routines.h"

#include <algorithm>

#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"
#include "parsers/markup/css_scanner.h"

namespace orvik {

namespace {

// Takes markup and style sheet text apart for editing. The two splitters gather characters into a
// token and flush it to a shared sink, where a name opens a row and a value completes the last
// one, with positions shifted by the caller's offset. The other routines collect or classify
// selectors, tidy blanks, and find the rule around a position; those that start from a caret rely
// on the CSS scanner and move the position only on success.
constexpr size_t npos = std::string::npos;

// Adds rows as the splitters find names and values.
struct TPropSink {
    TStringListUTF8& Names;
    TTVPropDataRecArray& Props;
    // Where the text starts in the larger document: with 100 here, a name found at 5 gets
    // DeclStart 105.
    int64_t Offset;
    void Name(const std::string& token, int64_t start) {
        const std::string name = Trim(token);
        if (name.empty()) return;
        Names.Add(name);
        TTVPropDataRec rec;
        rec.Name = name;
        rec.DeclStart = start + Offset;
        // A name without a value ends with the name (a value moves the end).
        rec.DeclEnd = rec.DeclStart + int64_t(name.size());
        Props.push_back(std::move(rec));
    }
    void Value(const std::string& token, int64_t start, int64_t end) {
        // A value that comes before the first name has no row to belong to and is dropped.
        if (Props.empty()) return;
        TTVPropDataRec& rec = Props.back();
        rec.Value = Trim(token);
        rec.ValueStart = start + Offset;
        rec.DeclEnd = end + Offset;
    }
};

}  // namespace

void GetDesignCommandName(int commandId, std::string& name) {
    switch (commandId) {
        case 15: name = "copy"; break;
        case 16: name = "cut"; break;
        case 26: name = "paste"; break;
        case 29: name = "redo"; break;
        case 43: name = "undo"; break;
        case 51: name = "backColor"; break;
        case 52: name = "bold"; break;
        case 56: name = "italic"; break;
        case 57: name = "justifyCenter"; break;
        case 59: name = "justifyLeft"; break;
        case 60: name = "justifyRight"; break;
        case 63: name = "underline"; break;
        case 90: name = "fontName"; break;
        case 2124:
        case 2290: name = "createLink"; break;
        case 2150: name = "insertHorizontalRule"; break;
        case 2151: name = "insertLineBreak"; break;
        case 2167: name = "insertButton"; break;
        case 2168: name = "insertImage"; break;
        case 2180: name = "insertParagraph"; break;
        case 2184: name = "insertOrderedList"; break;
        case 2185: name = "insertUnorderedList"; break;
        case 2186: name = "indent"; break;
        case 2187: name = "outdent"; break;
        case 2234: name = "formatBlock"; break;
        case 7030: name = "insertHTML"; break;
        // An unlisted command gives an empty name, which the caller can test for.
        default: name.clear(); break;
    }
}

void SplitTagAttributes(std::string_view text, TStringListUTF8& names, TTVPropDataRecArray& props, int64_t offset) {
    // Only the rows are cleared. Names are appended to what the caller's list holds, so it must
    // come in empty if the two are to match by index.
    props.clear();
    TPropSink sink{names, props, offset};
    std::string token;
    int64_t start = -1;
    bool expectValue = false, quoted = false;
    auto flush = [&](int64_t end) {
        // The start alone is enough to flush, so that an empty quoted value such as alt="" still
        // reaches its row.
        if (start >= 0 || !token.empty()) {
            if (expectValue)
                sink.Value(token, start, end);
            else
                sink.Name(token, start);
        }
        token.clear();
        start = -1;
    };
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                // The range takes in both quotes while the value does not: a="b" gives value b,
                // ValueStart 2 and DeclEnd 5.
                flush(int64_t(i) + 1);
                expectValue = quoted = false;
            } else {
                token += c;
            }
            continue;
        }
        // The cast keeps UTF-8 bytes from 0x80 up from comparing as negative and ending the token
        // like a blank.
        if (static_cast<unsigned char>(c) < '!') {
            flush(int64_t(i));
            expectValue = false;
        } else if (c == '"') {
            quoted = true;
            if (start < 0) start = int64_t(i);
        } else if (c == '<') {
            // The bracket is passed over, so the tag name after it becomes the first row, one
            // without a value.
            continue;
        } else if (c == '=' && !expectValue) {
            flush(int64_t(i));
            expectValue = true;
        } else if (c == '>') {
            break;
        } else {
            if (start < 0) start = int64_t(i);
            token += c;
        }
    }
    // Here i is the closing bracket or the end of the text, so a last unquoted token ends in the
    // right place.
    flush(int64_t(i));
}

void SplitCssDeclarations(std::string_view text, TStringListUTF8& names, TTVPropDataRecArray& props,
                          int64_t offset) {
    props.clear();
    TPropSink sink{names, props, offset};
    std::string token;
    int64_t start = -1;
    int depth = 0;
    bool inBlock = text.find('{') == npos;  // a bare declaration list is a body
    bool quoted = false, paren = false, atRule = false, expectValue = false;
    auto flush = [&](int64_t end) {
        if (!Trim(token).empty()) {
            if (expectValue)
                sink.Value(token, start, end);
            else
                sink.Name(token, start);
        }
        token.clear();
        start = -1;
    };
    auto add = [&](size_t i) {
        if (start < 0) start = int64_t(i);
        token += text[i];
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) <= ' ') {
            // Leading blanks are skipped so that the start falls on the first visible character;
            // inner ones are kept, as in "1px solid".
            if (token.empty()) continue;
            if (inBlock) add(i);
        } else if (c == '"') {
            quoted = !quoted;
            add(i);
        } else if (c == '(' || c == ')') {
            paren = c == '(';
            add(i);
        } else if (quoted || paren) {
            // Inside quotes or parentheses colons, semicolons and braces are plain text, so
            // url(data:x;y) stays one value.
            add(i);
        } else if (c == ':' && inBlock && !atRule) {
            // What stands before the colon is a name, so the flag is lowered for the flush and
            // raised for what follows.
            expectValue = false;
            flush(int64_t(i));
            expectValue = true;
        } else if (c == ';') {
            flush(int64_t(i));
            expectValue = atRule = false;
        } else if (c == '@') {
            // Until the next semicolon colons no longer separate a name from a value.
            atRule = true;
            add(i);
        } else if (c == '{') {
            if (depth > 0) add(i);
            ++depth;
            inBlock = true;
        } else if (c == '}') {
            // The outer brace ends the scan and later rules are not read. For p{color:red} the
            // value starts at 8 and the declaration ends at 11.
            if (--depth <= 0) {
                flush(int64_t(i));
                return;
            }
            add(i);
        } else if (inBlock || atRule) {
            add(i);
        }
    }
    flush(int64_t(text.size()));
}

void ExtractSelectorNames(TStringListUTF8& list, char prefixChar, bool keepPrefix) {
    // Names are collected apart because the loop still reads the list that they replace at the
    // end.
    TStringListUTF8 names(true, true);
    for (int i = 0; i < list.Count(); ++i) {
        const std::string& line = list[i];
        size_t p = 0;
        while (p < line.size()) {
            const size_t end = std::min(line.find_first_of(" \t\r\n,", p), line.size());
            const std::string token = line.substr(p, end - p);
            p = end + 1;
            const size_t at = token.find(prefixChar);
            if (at == npos) continue;
            std::string name = token.substr(at + 1);
            // A pseudo-class or child combinator ends the name: a.btn:hover gives btn, or .btn
            // with the prefix kept.
            name = Trim(name.substr(0, name.find_first_of(":>")));
            if (name.empty()) continue;
            if (keepPrefix) name.insert(name.begin(), prefixChar);
            names.AddIfMissing(name);
        }
    }
    list.Clear();
    list.AddStrings(names);
}

int GetCssSelectorKind(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The first telling character decides, so div.note is a class (2), while "div #x" meets
        // the blank first and is 4.
        if (static_cast<unsigned char>(c) <= ' ' || c == ',') return 4;
        if (c == '#') return 3;
        if (c == '.') return 2;
        if (c == '@') return i == 0 && text.size() >= 7 && SameText(text.substr(0, 7), "@import") ? 1 : 4;
    }
    return 4;
}

void NormalizeCssText(std::string_view text, bool breakAfterSemicolon, std::string& result) {
    result.clear();
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
            if (!blank) result += ' ';
            blank = true;
            continue;
        }
        blank = false;
        result += c;
        if (c == ';' && breakAfterSemicolon) {
            result += "\r\n";
            // Counting the break as a blank swallows the spaces after it: "a;  b" becomes "a;", a
            // line break and "b". A break at the very end is trimmed off.
            blank = true;
        }
    }
    result = Trim(result);
}

bool FindCssBlockEnd(std::string_view text, size_t start, size_t& endPos) {
    endPos = start;
    if (start > text.size()) return false;
    int opens = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] == '{') ++opens;
        if (text[i] == '}') {
            // The position is two past the brace's index, capped at the text's end: 4 for "p{} q",
            // 3 for "p{}". It is set even when the result is false because the count of opening
            // braces is not one.
            endPos = std::min(i + 2, text.size());
            return opens == 1;
        }
    }
    // With no closing brace the end stays at the start, and the result is true only if nothing was
    // opened.
    return opens == 0;
}

bool GetCssSelectorAtPos(std::string_view text, size_t& pos, std::string& selector) {
    selector.clear();
    if (pos > text.size()) return false;
    TCssParser css;
    if (!css.GetContextAtPos(text, pos)) return false;
    if (css.CssKind == ckPropName || css.CssKind == ckPropValue) {
        // Within a declaration the walk goes back to the rule's opening brace and scans again just
        // before it, where the selector is the context. Meeting a closing brace or the text's
        // start first means there is no rule here.
        size_t b = pos;
        while (b > 0 && text[b - 1] != '{' && text[b - 1] != '}') --b;
        if (b == 0 || text[b - 1] != '{') return false;
        if (!css.GetContextAtPos(text, b - 1)) return false;
    }
    if (css.CssKind != ckSelector || css.Selector.empty()) return false;
    selector = css.Selector;
    // The selector's own first byte, as the scanner read it.
    pos = std::min(css.SelectorFirst, text.size());
    return true;
}

bool GetCssRuleBodyAtPos(std::string_view text, size_t& pos, std::string& body) {
    body.clear();
    if (pos > text.size()) return false;
    TCssParser css;
    if (!css.GetContextAtPos(text, pos)) return false;
    size_t open = npos;
    if (css.CssKind == ckSelector) {
        open = text.find('{', pos);
    } else if (css.CssKind == ckPropName || css.CssKind == ckPropValue) {
        // The search back is limited to 200000 bytes: from 250000 it stops at 50000 and the
        // routine fails.
        const size_t limit = pos > 200000 ? pos - 200000 : 0;
        for (size_t i = pos; i > limit; --i)
            if (text[i - 1] == '{') {
                open = i - 1;
                break;
            }
    }
    if (open == npos) return false;
    const size_t close = text.find('}', open + 1);
    if (close == npos) return false;
    body.assign(text.substr(open + 1, close - open - 1));
    // The position moves to the first byte after the brace: for p{color:red} it is 2 and the body
    // is color:red.
    pos = open + 1;
    return true;
}

}  // namespace orvik
