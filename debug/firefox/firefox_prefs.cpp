/*
 * Holds a preferences file in memory as lines, answers lookups from them and writes them all back.
 * Load fills Lines and IsPref in step, and FindPref looks only at the lines flagged there.
 * SetValue replaces the line found or appends one, and sets Modified; Save does nothing until that
 * flag is set, so a profile that already has the wanted values is not rewritten.
 * ApplyDebugProfilePrefs relies on this by setting only what differs.
 */
#include "debug/firefox/firefox_prefs.h"

#include <fstream>
#include <sstream>

#include "foundation/text/strings.h"

namespace orvik {

namespace {

std::string TrimText(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// With position 0, rfind can match only at the start: an indented preference passes, one behind
// "//" does not.
bool StartsWithPref(const std::string& line) { return TrimText(line).rfind("user_pref(", 0) == 0; }

// The standard text-to-Boolean reading: "true"/"false" in any case, or a number (0 is false).
bool TextToBool(const std::string& text, bool def) {
    const std::string t = LowerCase(TrimText(text));
    if (t == "true") return true;
    if (t == "false") return false;
    if (t.empty()) return def;
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    // The whole text must be a number: "1" gives true and "0.0" false, but "1x" stops at 'x' and
    // gives def.
    if (end && *end == '\0') return d != 0;
    return def;
}

}  // namespace

TFireFoxPrefs::TFireFoxPrefs(const std::string& fileName) : FileName(fileName) { Load(fileName); }

TFireFoxPrefs::~TFireFoxPrefs() { Save(); }

void TFireFoxPrefs::Load(const std::string& fileName) {
    Lines.clear();
    IsPref.clear();
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // With the byte order mark left in, a preference on the first line would not be recognised.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    size_t start = 0;
    // A final '\n' leaves start at text.size(), so it adds no empty last line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Lines.push_back(line);
        IsPref.push_back(StartsWithPref(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

bool TFireFoxPrefs::Save() {
    if (!Modified) return true;
    std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const std::string& line : Lines) out << line << '\n';
    out.close();
    if (!out) return false;
    // Cleared only after a successful close, so after a failed write a later Save, at the latest
    // the destructor's, tries again.
    Modified = false;
    return true;
}

bool TFireFoxPrefs::FindPref(const std::string& name, int& index) const {
    // the quoted name: "a.b" must not find "a.bc"
    const std::string quoted = "\"" + name + "\"";
    for (size_t i = 0; i < Lines.size(); ++i)
        if (IsPref[i] && Lines[i].find(quoted) != std::string::npos) {
            index = int(i);
            return true;
        }
    index = -1;
    return false;
}

void TFireFoxPrefs::SetValue(const std::string& name, const std::string& valueText) {
    int index = -1;
    if (!FindPref(name, index)) {
        Lines.emplace_back();
        // IsPref must grow with Lines, since FindPref uses one index for both.
        IsPref.push_back(true);
        index = int(Lines.size()) - 1;
    }
    // The value goes in verbatim, so a string value must bring its own quotes.
    Lines[size_t(index)] = "user_pref(\"" + name + "\", " + valueText + ");";
    Modified = true;
}

void TFireFoxPrefs::GetValue(const std::string& name, std::string& value) const {
    int index = -1;
    // Leaves value untouched when there is no such preference; GetBool then sees its empty string
    // and returns def.
    if (!FindPref(name, index)) return;
    const std::string& line = Lines[size_t(index)];
    // For user_pref("a.b", true); the text after the last comma is "true);", which the cut at ')'
    // reduces to "true".
    const size_t comma = line.rfind(',');
    std::string v = TrimText(comma == std::string::npos ? line : line.substr(comma + 1));
    const size_t close = v.find(')');
    if (close != std::string::npos) v = TrimText(v.substr(0, close));
    while (!v.empty() && (v.front() == '"' || v.front() == '\'')) v.erase(0, 1);
    while (!v.empty() && (v.back() == '"' || v.back() == '\'')) v.pop_back();
    value = v;
}

bool TFireFoxPrefs::GetBool(const std::string& name, bool def) const {
    std::string value;
    GetValue(name, value);
    if (value.empty()) return def;
    return TextToBool(value, def);
}

void TFireFoxPrefs::SetBoolIfDifferent(const std::string& name, bool value) {
    // The opposite of value serves as the default, so a missing or unreadable preference counts as
    // different and is written.
    if (GetBool(name, !value) != value) SetBool(name, value);
}

void ApplyDebugProfilePrefs(TFireFoxPrefs& prefs) {
    prefs.SetBoolIfDifferent("devtools.chrome.enabled", true);
    prefs.SetBoolIfDifferent("devtools.debugger.remote-enabled", true);
    prefs.SetBoolIfDifferent("devtools.debugger.prompt-connection", false);
    prefs.SetBoolIfDifferent("browser.shell.checkDefaultBrowser", false);
    prefs.SetBoolIfDifferent("browser.tabs.warnOnClose", false);
    prefs.Save();
}

}  // namespace orvik
