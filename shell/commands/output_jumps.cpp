/*
 * Finds the place a line of tool output points to by trying two readings in turn. LocationForm
 * looks for a parenthesis or a colon after the file name; when it fails, WordForm splits the text
 * at blanks and looks for an existing file among the words, with numbers after words such as
 * "line". Both use the same existence test and fill a scratch jump, so the caller's jump changes
 * only on success.
 */
#include "shell/commands/output_jumps.h"

#include <vector>

#include "foundation/files/files.h"
#include "foundation/text/strings.h"
#include "foundation/text/url_text.h"

namespace orvik {

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A whole number, else 1.
int NumberOr1(const std::string& text) {
    std::string t = Trim(text);
    // Nine digits at most keep stoi within an int. Empty text, a sign or any other character gives
    // 1, while "0" stays 0.
    if (t.empty() || t.size() > 9) return 1;
    for (char c : t)
        if (c < '0' || c > '9') return 1;
    return std::stoi(t);
}

bool LocationForm(const std::string& text, TOutputJump& jump, const std::function<bool(const std::string&)>& exists) {
    const size_t open = text.find('(');
    if (open != std::string::npos) {
        std::string file = Trim(text.substr(0, open));
        const size_t close = text.rfind(')');
        std::string inner = close != std::string::npos && close > open ? text.substr(open + 1, close - open - 1)
                                                                       : text.substr(open + 1);
        char sep = inner.find(',') != std::string::npos ? ',' : (inner.find(':') != std::string::npos ? ':' : 0);
        // Parentheses without a comma or colon, as in "a.js(12)", end this reading here; the colon
        // form below is not tried.
        if (!sep) return false;
        // A full path inside the parentheses ("at f (/dir/a.js:3:7)").
        if (!inner.empty() && inner[0] == '/') {
            const size_t last = inner.rfind(sep);
            const size_t before = last == 0 || last == std::string::npos ? std::string::npos : inner.rfind(sep, last - 1);
            if (before == std::string::npos) return false;
            jump.Column = NumberOr1(inner.substr(last + 1));
            jump.Line = NumberOr1(inner.substr(before + 1, last - before - 1));
            file = Trim(inner.substr(0, before));
        } else {
            const size_t s = inner.find(sep);
            jump.Line = NumberOr1(inner.substr(0, s));
            jump.Column = NumberOr1(inner.substr(s + 1));
            // A name that does not exist as it stands may carry a scope in front: "x::a.js" is
            // tried again as "a.js".
            if (!exists(file)) {
                const size_t scope = file.rfind("::");
                if (scope != std::string::npos) file = Trim(file.substr(scope + 2));
            }
        }
        jump.FileName = file;
        return !file.empty() && exists(file);
    }
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    jump.FileName = Trim(text.substr(0, colon));
    jump.Line = NumberOr1(text.substr(colon + 1));
    jump.Column = 1;
    return !jump.FileName.empty() && exists(jump.FileName);
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string cur;
    bool quoted = false;
    for (char c : text) {
        // Quotes switch the splitting off but stay in the word, so a quoted path with blanks
        // remains one word; StripWord removes the quotes later.
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == ' ' || c == '\t')) {
            if (!cur.empty()) words.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) words.push_back(cur);
    return words;
}

// Strips punctuation from both ends only, so a dash or colon inside a name survives, then drops a
// URL scheme.
std::string StripWord(std::string w) {
    const std::string strip = "\"',-:";
    size_t b = 0, e = w.size();
    while (b < e && strip.find(w[b]) != std::string::npos) ++b;
    while (e > b && strip.find(w[e - 1]) != std::string::npos) --e;
    return RemoveUrlScheme(w.substr(b, e - b));
}

bool WordForm(const std::string& text, TOutputJump& jump, const std::function<bool(const std::string&)>& exists) {
    std::vector<std::string> words = Words(text);
    std::string file;
    bool haveLine = false, haveCol = false;
    int line = 1, col = 1;
    for (size_t i = 0; i < words.size(); ++i) {
        if (!file.empty() && haveLine && haveCol) break;
        std::string w = StripWord(words[i]);
        if (file.empty() && !w.empty() && exists(w)) {
            file = w;
            continue;
        }
        if (i + 1 < words.size()) {
            if (!haveCol && (SameText(w, "col") || SameText(w, "column"))) {
                // The increment consumes the number, so it is not tested as a file or keyword
                // itself. The bound check above guarantees that a next word exists.
                col = NumberOr1(StripWord(words[++i]));
                haveCol = true;
            } else if (!haveLine && (SameText(w, "row") || SameText(w, "line"))) {
                line = NumberOr1(StripWord(words[++i]));
                haveLine = true;
            }
        }
    }
    if (file.empty()) return false;
    jump.FileName = file;
    jump.Line = line;
    jump.Column = col;
    return true;
}

}  // namespace

bool ParseOutputJumpLine(const std::string& text, TOutputJump& jump,
                         const std::function<bool(const std::string&)>& exists) {
    auto fileExists = exists ? exists : [](const std::string& f) { return !f.empty() && CheckFileExists(f); };
    TOutputJump j;
    if (LocationForm(text, j, fileExists)) {
        jump = j;
        return true;
    }
    j = TOutputJump();
    if (WordForm(text, j, fileExists)) {
        jump = j;
        return true;
    }
    return false;
}

}  // namespace orvik
