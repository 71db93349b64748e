// CSS declaration text and style object literals.
#include "codemodel/valueeditors/style_literals.h"

#include "foundation/text/strings.h"

#include <string_view>
#include <vector>

namespace orvik {

namespace {
// Trimmed, without one "{" at the start and one "}" at the end.
std::string InnerText(const std::string& text) {
    // Converts between CSS declarations and object literals by stripping the outer braces,
    // splitting into parts and splitting each part at its colon. Output is collected apart from
    // the result, so one bad part leaves the result empty and not half converted.
    std::string t = Trim(text);
    // Only one brace goes from each end: "{{a}}" becomes "{a}".
    if (!t.empty() && t.front() == '{') t.erase(0, 1);
    if (!t.empty() && t.back() == '}') t.pop_back();
    return t;
}

// Parts split at Sep outside double quotes; empty parts are skipped.
std::vector<std::string> SplitOutsideQuotes(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    bool quoted = false;
    for (char c : text) {
        // A separator between double quotes belongs to the part, so url("a;b") is not cut at its
        // semicolon.
        if (c == '"') quoted = !quoted;
        if (c == sep && !quoted) {
            if (!Trim(cur).empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!Trim(cur).empty()) parts.push_back(cur);
    return parts;
}

bool SplitPair(const std::string& part, std::string& name, std::string& value) {
    // Only the first colon divides: "src: a:b" gives the name "src" and the value "a:b".
    size_t colon = part.find(':');
    if (colon == std::string::npos) return false;
    name = Trim(std::string_view(part).substr(0, colon));
    value = Trim(std::string_view(part).substr(colon + 1));
    return true;
}

std::string SingleQuoted(const std::string& s) {
    std::string r = s;
    if (r.empty() || r.front() != '\'') r.insert(r.begin(), '\'');
    // The length test covers a lone quote, which would otherwise serve as both ends; it becomes a
    // pair, and so does an empty text.
    if (r.size() < 2 || r.back() != '\'') r += '\'';
    return r;
}
}  // namespace

void CssTextToObjectLiteral(const std::string& text, std::string& result) {
    result.clear();
    std::string inner = InnerText(text);
    // Blank input gives an empty result and not "{}".
    if (Trim(inner).empty()) return;
    std::string out;
    for (const std::string& part : SplitOutsideQuotes(inner, ';')) {
        std::string name, value;
        if (!SplitPair(part, name, value) || name.empty() || value.empty()) return;
        if (!out.empty()) out += ", ";
        out += SingleQuoted(name) + ": " + SingleQuoted(value);
    }
    result = "{" + out + "}";
}

void ObjectLiteralToCssText(const std::string& text, std::string& result) {
    result.clear();
    std::string inner = InnerText(text);
    std::string out;
    for (const std::string& part : SplitOutsideQuotes(inner, ',')) {
        std::string name, value;
        if (!SplitPair(part, name, value)) return;
        // Quotes come off before the test for emptiness, so a value of '' counts as missing and
        // empties the result.
        name = TrimChars(name, "\"'");
        value = TrimChars(value, "\"'");
        if (name.empty() || value.empty()) return;
        if (!out.empty()) out += "; ";
        out += name + ": " + value;
    }
    result = out;
}

}  // namespace orvik
