/*
 * Turns a snippet body into the text to insert, a caret point and edit cells.
 * PrepareSnippetInsertion splits the body, indents the lines after the first, then either expands
 * "$" placeholders or looks for the "|" mark, and joins the lines again. SnippetTokenStart finds
 * where the typed prefix begins, and BuildSnippetIndent makes the indentation from that offset.
 * Each placeholder replacement changes the line, so all positions recorded in it so far are moved
 * along.
 */
#include "editor/snippets/snippet_expansion.h"

#include "editor/snippets/snippet_store.h"
#include "foundation/system/environment.h"
#include "foundation/text/strings.h"

#include <algorithm>
#include <set>

namespace orvik {

namespace {

// Empty text is no number, so "${}" is treated as a name.
bool IsNumber(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// -1 for numbers too long to be a group.
int NumberValue(std::string_view s) { return s.size() > 9 ? -1 : std::stoi(std::string(s)); }

enum class TPlaceholderKind { Number, Name };

struct TPlaceholder {
    TPlaceholderKind Kind = TPlaceholderKind::Name;
    // Stays -1 for a name and is also -1 for a number of more than nine digits; neither yields a
    // cell or a caret.
    int Number = -1;
    std::string Value;
};

// The content between "${" and "}": "n:default", "n|choices|", "n" or a variable name.
TPlaceholder ReadPlaceholder(std::string_view content) {
    TPlaceholder p;
    const size_t colon = content.find(':');
    const size_t bar = content.find('|');
    // Whichever of colon and bar comes first decides the form: "1:a|b" is group 1 with the default
    // "a|b", while "1|a:b|" is group 1 with the choices "a:b".
    if (colon != std::string_view::npos && (bar == std::string_view::npos || colon < bar)) {
        const std::string head = Trim(content.substr(0, colon));
        if (IsNumber(head)) {
            p.Kind = TPlaceholderKind::Number;
            p.Number = NumberValue(head);
            p.Value = Trim(content.substr(colon + 1));
            return p;
        }
    } else if (bar != std::string_view::npos) {
        const std::string head = Trim(content.substr(0, bar));
        const std::string rest = TrimRight(content);
        const size_t last = rest.rfind('|');
        // A choice list needs a second bar as its last character. The whole list becomes the
        // value, so "2|x,y|" gives "x,y".
        if (IsNumber(head) && last != bar && last == rest.size() - 1) {
            p.Kind = TPlaceholderKind::Number;
            p.Number = NumberValue(head);
            p.Value = Trim(content.substr(bar + 1, last - bar - 1));
            return p;
        }
    }
    const std::string whole = Trim(content);
    if (IsNumber(whole)) {
        p.Kind = TPlaceholderKind::Number;
        p.Number = NumberValue(whole);
        return p;
    }
    p.Kind = TPlaceholderKind::Name;
    // A variable that cannot be read gives an empty value, so its placeholder disappears from the
    // text.
    if (!GetEnvVar(whole, p.Value)) p.Value.clear();
    return p;
}

}  // namespace

TSnippetPlaceholders ScanSnippetPlaceholders(std::vector<std::string>& lines) {
    TSnippetPlaceholders result;
    std::set<int> seenGroups;
    for (size_t li = 0; li < lines.size(); ++li) {
        std::string& s = lines[li];
        // Bytes that came from a variable's value: never read as placeholders again, so that a
        // value holding its own placeholder cannot expand without end.
        std::vector<char> inserted(s.size(), 0);
        const int line = int(li);

        // Replaces part of the line and keeps inserted at one flag per byte of s; the scan indexes
        // both with the same position.
        auto replace = [&](size_t p, size_t oldLen, const std::string& value, bool plain) {
            s.replace(p, oldLen, value);
            inserted.erase(inserted.begin() + long(p), inserted.begin() + long(p + oldLen));
            inserted.insert(inserted.begin() + long(p), value.size(), plain ? 1 : 0);
            const int ip = int(p), old = int(oldLen), now = int(value.size());
            // Positions after the replaced part shift, those inside it snap to the ends of the new
            // value. In "${1:${2:x}}" the inner step leaves "${1:x}" with cell 2 at 4..5; the
            // outer step leaves "x" and pulls that cell to 0..1.
            auto move = [&](int x, bool isEnd) {
                if (x <= ip) return x;
                if (x >= ip + old) return x + now - old;
                return isEnd ? ip + now : ip;
            };
            for (TSnippetCell& c : result.Cells) {
                if (c.Line != line) continue;
                c.StartCol = move(c.StartCol, false);
                c.EndCol = move(c.EndCol, true);
            }
            if (result.FinalCaret.Set && result.FinalCaret.Line == line)
                result.FinalCaret.Col = move(result.FinalCaret.Col, false);
            result.Found = true;
        };
        auto addCell = [&](int group, int start, int end) {
            TSnippetCell c;
            c.Group = group;
            c.Line = line;
            c.StartCol = start;
            c.EndCol = end;
            // The set spans all lines, so one cell per group is marked in the whole body: the
            // first one recorded.
            c.FirstInGroup = seenGroups.insert(group).second;
            result.Cells.push_back(c);
        };
        auto setCaret = [&](int col) {
            result.FinalCaret.Set = true;
            result.FinalCaret.Line = line;
            result.FinalCaret.Col = col;
        };

        size_t pos = 0;
        while ((pos = s.find('$', pos)) != std::string::npos) {
            // The byte after "$" is checked as well: in "$${NAME}" with the value "1" the result
            // "$1" stays literal text.
            if (inserted[pos] || pos + 1 >= s.size() || inserted[pos + 1]) {
                ++pos;
                continue;
            }
            const char next = s[pos + 1];
            if (next >= '0' && next <= '9') {
                // One digit only: "$12" becomes group 1 followed by the text "2". The replacement
                // comes before the new cell or caret is recorded, because it moves the positions
                // already stored.
                replace(pos, 2, std::string(), false);
                if (next == '0') setCaret(int(pos));
                else addCell(next - '0', int(pos), int(pos));
                // Starts over because an enclosing placeholder passed earlier may be complete now.
                // The scan ends because numbered placeholders shrink the line and variable values
                // are never scanned.
                pos = 0;
                continue;
            }
            if (next == '{') {
                const size_t close = s.find('}', pos + 2);
                const size_t inner = s.find('{', pos + 2);
                // A "{" before the first "}" means a nested placeholder, which has to be replaced
                // first. A range with bytes from a variable is refused, so a "}" in a value closes
                // nothing.
                const bool complete = close != std::string::npos && (inner == std::string::npos || inner > close) &&
                                      std::none_of(inserted.begin() + long(pos), inserted.begin() + long(close + 1),
                                                   [](char c) { return c != 0; });
                if (complete) {
                    const TPlaceholder p = ReadPlaceholder(std::string_view(s).substr(pos + 2, close - pos - 2));
                    const bool plain = p.Kind == TPlaceholderKind::Name;
                    const std::string value = p.Value;
                    replace(pos, close - pos + 1, value, plain);
                    if (p.Kind == TPlaceholderKind::Number) {
                        if (p.Number == 0) setCaret(int(pos));
                        else if (p.Number >= 1 && p.Number <= 9) addCell(p.Number, int(pos), int(pos + value.size()));
                    }
                    pos = 0;
                    continue;
                }
            }
            ++pos;  // a literal "$"
        }
    }
    return result;
}

int SnippetTokenStart(std::string_view line, int caret, std::string_view endOfTokenChr) {
    if (caret < 0) return 0;
    // Past the end of the line the token is empty and starts at the caret; BuildSnippetIndent
    // fills the gap with spaces.
    if (size_t(caret) > line.size()) return caret;
    int i = caret;
    while (i > 0) {
        // Unsigned, so the bytes of non-ASCII characters count as above the space and stay in the
        // token. In "  x.for" with caret 7 and "." as an end character the token starts at 4.
        const unsigned char c = static_cast<unsigned char>(line[size_t(i - 1)]);
        if (c <= ' ' || endOfTokenChr.find(char(c)) != std::string_view::npos) break;
        --i;
    }
    return i;
}

std::string BuildSnippetIndent(std::string_view line, int tokenStart) {
    std::string indent;
    if (tokenStart <= 0) return indent;
    const size_t n = std::min(size_t(tokenStart), line.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < '!') indent += char(c);
        else if ((c & 0xC0) != 0x80) indent += ' ';  // one space per character, not per byte
    }
    if (size_t(tokenStart) > line.size()) indent.append(size_t(tokenStart) - line.size(), ' ');
    return indent;
}

TSnippetInsertion PrepareSnippetInsertion(std::string_view body, std::string_view indent, bool placeholders) {
    TSnippetInsertion ins;
    std::vector<std::string> lines = SplitSnippetLines(body);
    // Indenting comes before the scan, so the columns of cells and caret on later lines already
    // include the indentation.
    if (!indent.empty() && lines.size() >= 2)
        for (size_t i = 1; i < lines.size(); ++i) lines[i].insert(0, indent);
    if (placeholders) {
        TSnippetPlaceholders found = ScanSnippetPlaceholders(lines);
        if (found.Found) {
            ins.Placeholders = true;
            ins.Cells = std::move(found.Cells);
            // Not set when the body has no final caret placeholder.
            ins.Caret = found.FinalCaret;
        }
    }
    if (!ins.Placeholders) {
        for (size_t i = 0; i < lines.size(); ++i) {
            // Only the first bar in the body is removed: "begin|end" gives "beginend" with the
            // caret at column 5, and later bars remain text.
            const size_t bar = lines[i].find('|');
            if (bar == std::string::npos) continue;
            lines[i].erase(bar, 1);
            ins.Caret.Set = true;
            ins.Caret.Line = int(i);
            ins.Caret.Col = int(bar);
            break;
        }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) ins.Text += kSnippetBodyBreak;
        ins.Text += lines[i];
    }
    const size_t n = ins.Text.size();
    // A body that ends in a line break splits into a last empty line, which the join turns back
    // into a break. One such break is taken off.
    if (n >= 2 && ((ins.Text[n - 2] == '\r' && ins.Text[n - 1] == '\n') ||
                   (ins.Text[n - 2] == '\n' && ins.Text[n - 1] == '\r')))
        ins.Text.resize(n - 2);
    else if (n >= 1 && (ins.Text[n - 1] == '\r' || ins.Text[n - 1] == '\n'))
        ins.Text.resize(n - 1);
    return ins;
}

}  // namespace orvik
