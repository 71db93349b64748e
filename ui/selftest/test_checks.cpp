/*
 * Takes the check lines of a self-test apart and tells how a found item differs from what such a
 * line expects. A key goes through SplitCheckKey, or through SplitSearchKey when it lists
 * searches, and the value through ParseExpectedValue. The found side is a TSelfTestFound, which
 * FoundFromHint can read from a hint text. CompareFound then appends a message for each
 * difference. Nothing here keeps state between calls.
 */
#include "ui/selftest/test_checks.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "codemodel/items/code_items.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

std::string Part(const std::vector<std::string>& parts, size_t i) { return i < parts.size() ? parts[i] : std::string(); }

// Keeps empty parts, because a part is known by its position: "method;;a" gives "method", "" and
// "a", and an empty value gives one empty part.
std::vector<std::string> SplitSemicolons(const std::string& value) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t p = value.find(';', start);
        parts.push_back(value.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return parts;
}

// Without blanks and control characters.
std::string Squeezed(const std::string& s) {
    std::string r;
    for (char c : s)
        if (static_cast<unsigned char>(c) > ' ') r += c;
    return r;
}

bool SameText(const std::string& a, const std::string& b, bool caseSensitive) {
    return caseSensitive ? a == b : CompareTextUTF8(a, b) == 0;
}

std::string Trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

std::string Format(const char* pattern, const std::string& a, const std::string& b, const std::string& c) {
    std::string out;
    const std::string* args[] = {&a, &b, &c};
    int n = 0;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && n < 3) {
            out += *args[n++];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

// Stricter than atoi alone, which would read "12 items" as 12; here it gives -1, as a lone sign
// does. "-2" comes back as -2, which CompareFound skips like -1.
int ExpectedCount(const std::string& value) {
    std::string t = Trimmed(value);
    if (t.empty()) return -1;
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i == t.size()) return -1;
    for (size_t k = i; k < t.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(t[k]))) return -1;
    if (t.size() > 10) return -1;
    return std::atoi(t.c_str());
}

// "method;int;a, b;2" gives those four values; "method" alone leaves the other texts empty and the
// count at -1, so only the kind is compared. Params stays untrimmed, since CompareFound drops its
// blanks anyway.
TSelfTestExpected ParseExpectedValue(const std::string& value) {
    std::vector<std::string> parts = SplitSemicolons(value);
    TSelfTestExpected e;
    e.Kind = Trimmed(Part(parts, 0));
    e.ReturnType = Trimmed(Part(parts, 1));
    e.Params = Part(parts, 2);
    e.ChildCount = ExpectedCount(Part(parts, 3));
    return e;
}

uint8_t KindOfWord(const std::string& word) {
    static const struct {
        const char* Word;
        uint8_t Kind;
    } kinds[] = {{"method", ikMethod}, {"property", ikProperty}, {"function", ikFunction}, {"const", ikConst},
                 {"var", ikVar},       {"name", ikName},         {"id", ikId},             {"module", ikModule},
                 {"class", ikClass}};
    for (const auto& k : kinds)
        if (CompareTextUTF8(word, k.Word) == 0) return k.Kind;
    return 0;
}

void CompareFound(const std::string& name, const TSelfTestFound& found, const TSelfTestExpected& expected,
                  bool caseSensitive, std::vector<std::string>& messages) {
    if (!expected.Kind.empty()) {
        uint8_t kind = KindOfWord(expected.Kind);
        // An unknown word is 0, which is also the Kind of an item whose own word is unknown;
        // without the first test two such words would pass as equal.
        if (kind == 0 || kind != found.Kind)
            messages.push_back(Format("not same type %s[%s] : %s", name, found.KindName, expected.Kind));
    }
    if (!expected.ReturnType.empty() && !SameText(found.TypeText, expected.ReturnType, caseSensitive))
        messages.push_back(Format("not same return type %s[%s] : %s", name, found.TypeText, expected.ReturnType));
    // Both sides lose their blanks first, so "a, b" matches "a,b"; a part of blanks alone counts
    // as not given. The message shows the text as written.
    if (!Squeezed(expected.Params).empty() &&
        !SameText(Squeezed(found.Params), Squeezed(expected.Params), caseSensitive))
        messages.push_back(Format("not same params %s[%s] : %s", name, found.Params, expected.Params));
    if (expected.ChildCount >= 0 && expected.ChildCount != found.ChildCount)
        messages.push_back(name + " ChildCount[" + std::to_string(found.ChildCount) + "] <> " +
                           std::to_string(expected.ChildCount));
}

// "method Add(a, b) : int - Adds" is cut at the last "-", then gives KindName "method", TypeText
// "int" and Params "a, b". An empty hint returns false before Found is touched.
bool FoundFromHint(const std::string& hintIn, TSelfTestFound& found) {
    std::string hint = hintIn;
    size_t dash = hint.rfind('-');
    if (dash != std::string::npos) hint = hint.substr(0, dash);
    hint = Trimmed(hint);
    if (hint.empty()) return false;
    size_t blank = hint.find(' ');
    found.KindName = hint.substr(0, blank);
    found.Kind = KindOfWord(found.KindName);
    // Without a blank, blank + 1 would wrap to 0 and repeat the kind word as the rest.
    std::string rest = blank == std::string::npos ? std::string() : hint.substr(blank + 1);
    size_t colon = rest.rfind(':');
    std::string head = rest;
    found.TypeText.clear();
    if (colon != std::string::npos) {
        found.TypeText = Trimmed(rest.substr(colon + 1));
        head = rest.substr(0, colon);
    }
    found.Params.clear();
    size_t open = head.find('('), close = head.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open)
        found.Params = head.substr(open + 1, close - open - 1);
    found.ChildCount = 0;
    return true;
}

TSelfTestKey SplitCheckKey(const std::string& key) {
    TSelfTestKey k;
    size_t start = 0;
    if (!key.empty() && (key[0] == '#' || key[0] == '@' || key[0] == '$' || key[0] == '>')) {
        k.Sign = key[0];
        start = 1;
    }
    std::string name = key.substr(start);
    // With '@', "<main>Run" gives FileName "main" and Name "Run"; a "<" without its ">" stays in
    // the name.
    if (k.Sign != '$' && k.Sign != '>' && !name.empty() && name[0] == '<') {
        size_t close = name.find('>');
        if (close != std::string::npos) {
            k.FileName = name.substr(1, close - 1);
            name = name.substr(close + 1);
        }
    }
    k.Name = name;
    return k;
}

// ">Foo>Bar|#Baz" gives the texts "Foo" and "Bar" and the rest "#Baz". Only the first "|" divides,
// and empty searches, as in "Foo>>Bar", are dropped.
void SplitSearchKey(const std::string& key, std::vector<std::string>& texts, std::string& rest) {
    texts.clear();
    rest.clear();
    std::string body = !key.empty() && key[0] == '>' ? key.substr(1) : key;
    size_t bar = body.find('|');
    std::string searches = body.substr(0, bar);
    if (bar != std::string::npos) rest = body.substr(bar + 1);
    size_t start = 0;
    while (true) {
        size_t p = searches.find('>', start);
        std::string t = searches.substr(start, p == std::string::npos ? std::string::npos : p - start);
        if (!t.empty()) texts.push_back(t);
        if (p == std::string::npos) break;
        start = p + 1;
    }
}

}  // namespace orvik
