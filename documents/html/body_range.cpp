/*
 * Finds the body element and the start tags of an HTML text with one small tag scanner, and
 * converts between a caret and an element's ordinal. WalkTags feeds both FindBodyRange and
 * StartTagPositions, so the two agree on which tags count; the selection functions rely on that
 * when they look for the body's position in the tag list. A range is plain offsets, so
 * BodyRangeFits tests it against a text before it is used there.
 */
#include "documents/html/body_range.h"

#include <cctype>

namespace orvik {

namespace {

constexpr size_t npos = std::string_view::npos;

// The cast matters: tolower is undefined for the negative values a plain char can hold.
char Lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// Word must be given in lower case, since only the text's side is folded.
bool StartsWithNoCase(std::string_view text, size_t pos, std::string_view word) {
    if (pos + word.size() > text.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (Lower(text[pos + i]) != word[i]) return false;
    return true;
}

// Keeps "<bodyx" from passing for "<body"; the end of the text ends a name too.
bool NameEnds(std::string_view text, size_t p) {
    if (p >= text.size()) return true;
    const char c = text[p];
    return c == '>' || c == '/' || std::isspace(static_cast<unsigned char>(c));
}

// The ">" that ends the tag starting at P (quotes respected); npos when none.
size_t TagEnd(std::string_view text, size_t p) {
    // The open quote character, or 0. In title="a>b" the inner ">" is passed over because only the
    // same quote closes the value.
    char quote = 0;
    for (size_t i = p + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return npos;
}

// P is the character before the name: the "<" of a start tag or the "/" of a closing one, so one
// loop serves both.
std::string TagName(std::string_view text, size_t p) {
    std::string name;
    for (size_t i = p + 1; i < text.size() && !NameEnds(text, i); ++i) name += Lower(text[i]);
    return name;
}

// Walks the tags: Visit(kind, pos, end, name) with kind 's' start tag, 'e' end tag; comments,
// declarations and the raw text of scripts and styles are stepped over. Visit returns false to stop.
template <class F>
void WalkTags(std::string_view text, F visit) {
    size_t p = text.find('<');
    while (p != npos && p < text.size()) {
        if (text.compare(p, 4, "<!--") == 0) {
            const size_t e = text.find("-->", p + 4);
            // An unclosed comment takes in the rest of the text, so the walk ends.
            if (e == npos) return;
            p = text.find('<', e + 3);
            continue;
        }
        if (p + 1 < text.size() && (text[p + 1] == '!' || text[p + 1] == '?')) {
            const size_t e = text.find('>', p);
            if (e == npos) return;
            p = text.find('<', e + 1);
            continue;
        }
        const bool end = p + 1 < text.size() && text[p + 1] == '/';
        const size_t nameAt = end ? p + 1 : p;
        // A "<" without a letter after it, as in "a < b", is plain text; the search goes on one
        // byte later.
        if (nameAt + 1 >= text.size() || !std::isalpha(static_cast<unsigned char>(text[nameAt + 1]))) {
            p = text.find('<', p + 1);
            continue;
        }
        const size_t e = TagEnd(text, p);
        if (e == npos) return;
        const std::string name = TagName(text, nameAt);
        if (!visit(end ? 'e' : 's', p, e, name)) return;
        size_t next = e + 1;
        if (!end && (name == "script" || name == "style")) {
            // Raw text up to the closing tag.
            size_t c = next;
            for (;;) {
                c = text.find("</", c);
                if (c == npos) return;
                if (StartsWithNoCase(text, c + 2, name) && NameEnds(text, c + 2 + name.size())) break;
                c += 2;
            }
            // Resuming at the closing tag itself lets it be visited as a normal end tag.
            next = c;
        }
        p = text.find('<', next);
    }
}

}  // namespace

TBodyRange FindBodyRange(std::string_view text) {
    TBodyRange r;
    size_t start = npos, startEnd = npos, close = npos, closeEnd = npos;
    WalkTags(text, [&](char kind, size_t pos, size_t end, const std::string& name) {
        if (name != "body") return true;
        // Later body start tags are ignored, and a closing tag counts only after the first start
        // tag. The walk never stops early, because a later closing tag may still replace the one
        // found.
        if (kind == 's' && start == npos) {
            start = pos;
            startEnd = end;
        } else if (kind == 'e' && start != npos) {
            // The last closing tag wins: the page ends its body there.
            close = pos;
            closeEnd = end;
        }
        return true;
    });
    if (start == npos || close == npos) return r;
    r.Found = true;
    r.BodyStart = start;
    r.ContentStart = startEnd + 1;
    // For "<body>Hi</body>" at 0 the tags end at 5 and 14 and the closing one starts at 8:
    // ContentStart 6, BodyLength 15, ContentLength 2.
    r.BodyLength = closeEnd + 1 - start;
    r.ContentLength = close - r.ContentStart;
    return r;
}

bool BodyRangeFits(std::string_view text, const TBodyRange& range) {
    // The bounds come first, since the checks below index the text directly.
    if (!range.Found || range.BodyEnd() > text.size() || range.ContentStart + range.ContentLength > text.size())
        return false;
    if (!StartsWithNoCase(text, range.BodyStart, "<body") || !NameEnds(text, range.BodyStart + 5)) return false;
    const size_t close = range.ContentStart + range.ContentLength;
    if (!StartsWithNoCase(text, close, "</body")) return false;
    // Between "</body" and the final ">" only white space may stand, so "</body >" fits.
    for (size_t i = close + 6; i + 1 < range.BodyEnd(); ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i]))) return false;
    return text[range.BodyEnd() - 1] == '>';
}

std::string BodyAttributesText(std::string_view text, const TBodyRange& range) {
    // Six is the length of "<body>", the shortest start tag; a smaller distance would wrap the
    // unsigned subtraction below.
    if (!range.Found || range.ContentStart < range.BodyStart + 6) return {};
    // For "<body class=x>" at 0, ContentStart is 14, so 8 bytes from 5 are taken: " class=x". The
    // trimming then drops the blank, and a closing "/" if there is one.
    std::string s(text.substr(range.BodyStart + 5, range.ContentStart - range.BodyStart - 6));
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && (std::isspace(static_cast<unsigned char>(s[e - 1])) || s[e - 1] == '/')) --e;
    return s.substr(b, e - b);
}

// For "<table><tr><td>" the result is 0, npos, 7, 11: the first row brings the implied table body
// before itself. The stack holds one flag per open table, so a nested table does not disturb the
// outer one.
std::vector<size_t> StartTagPositions(std::string_view text) {
    std::vector<size_t> tags;
    // Tables whose rows still need the implied table body.
    std::vector<bool> tables;
    WalkTags(text, [&](char kind, size_t pos, size_t, const std::string& name) {
        if (kind == 'e') {
            if (name == "table" && !tables.empty()) tables.pop_back();
            return true;
        }
        if (name == "table") {
            tables.push_back(true);
        } else if (!tables.empty() && (name == "tbody" || name == "thead" || name == "tfoot")) {
            // A written section means the page adds no body for the rows that follow.
            tables.back() = false;
        } else if (!tables.empty() && name == "tr" && tables.back()) {
            tags.push_back(npos);
            tables.back() = false;
        }
        tags.push_back(pos);
        return true;
    });
    return tags;
}

int SelectionIndexAtCaret(std::string_view text, size_t caret) {
    const TBodyRange body = FindBodyRange(text);
    if (!body.Found || caret < body.BodyStart) return -1;
    const std::vector<size_t> tags = StartTagPositions(text);
    int bodyOrdinal = -1, at = -1;
    for (size_t i = 0; i < tags.size(); ++i) {
        // An implied element has no place in the text, but it still uses up an ordinal.
        if (tags[i] == npos) continue;
        if (tags[i] == body.BodyStart) bodyOrdinal = int(i);
        // Positions ascend, so the last assignment is the nearest tag at or before the caret. At
        // or past the body's end nothing is assigned and the result is -1.
        if (tags[i] <= caret && caret < body.BodyEnd()) at = int(i);
    }
    if (bodyOrdinal < 0 || at < bodyOrdinal) return -1;
    return at - bodyOrdinal;
}

size_t TagPositionForSelection(std::string_view text, int index) {
    const TBodyRange body = FindBodyRange(text);
    if (!body.Found || index < 0) return npos;
    const std::vector<size_t> tags = StartTagPositions(text);
    for (size_t i = 0; i < tags.size(); ++i)
        if (tags[i] == body.BodyStart) {
            // The counterpart of SelectionIndexAtCaret; an index that lands on an implied table
            // body also gives npos.
            const size_t k = i + size_t(index);
            return k < tags.size() ? tags[k] : npos;
        }
    return npos;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

// Source "<p>a  b</p>" and rebuilt "<p>a b c</p>" agree up to offsets 7 and 6, and in the last
// four bytes; the result is "<p>a  b c</p>", with the double blank kept.
std::string KeepSourceWhitespace(std::string_view source, std::string_view rebuilt) {
    // From the front: equal bytes, or a blank run on both sides.
    size_t s = 0, r = 0;
    while (s < source.size() && r < rebuilt.size()) {
        if (IsBlank(source[s]) && IsBlank(rebuilt[r])) {
            while (s < source.size() && IsBlank(source[s])) ++s;
            while (r < rebuilt.size() && IsBlank(rebuilt[r])) ++r;
        } else if (source[s] == rebuilt[r]) {
            ++s;
            ++r;
        } else {
            break;
        }
    }
    if (s == source.size() && r == rebuilt.size()) return std::string(source);
    // From the back, never into what the front took.
    size_t se = source.size(), re = rebuilt.size();
    // Stopping at S and R keeps the two ends from claiming the same bytes twice.
    while (se > s && re > r) {
        if (IsBlank(source[se - 1]) && IsBlank(rebuilt[re - 1])) {
            while (se > s && IsBlank(source[se - 1])) --se;
            while (re > r && IsBlank(rebuilt[re - 1])) --re;
        } else if (source[se - 1] == rebuilt[re - 1]) {
            --se;
            --re;
        } else {
            break;
        }
    }
    std::string out;
    out.reserve(s + (re - r) + (source.size() - se));
    out.append(source.substr(0, s)).append(rebuilt.substr(r, re - r)).append(source.substr(se));
    return out;
}

}  // namespace orvik
