/*
 * Turns the name/value pairs of the EditorConfig library into typed fields. ParseFile runs the
 * library and hands each pair to ApplyProperty, which finds a handler in a sorted table, lets it
 * set the field and records the property in Present. The indent size is settled only after the
 * last pair, since it may depend on the tab width. FindEditorConfigFiles works apart from the
 * library handle: it walks up the folders itself and reads just the "root" entry of the files it
 * meets.
 */
#include "editor/editorconfig/editor_config.h"

#include <editorconfig/editorconfig.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "foundation/files/files.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

// A whole decimal number (an optional sign, digits, nothing else); false otherwise.
bool ReadNumber(std::string_view s, std::int32_t& n) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = b + s.size();
    // std::from_chars accepts a minus sign but no plus sign, so the plus is stepped over first.
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, n);
    // Both tests are needed: "4x" converts without an error but stops at the x, and a number too
    // large for 32 bits gives an error. N may have been changed even when the result is false.
    return r.ec == std::errc() && r.ptr == e;
}

using THandler = void (*)(TEditorConfig&, const std::string&);

// Ties a lower-case property name to its Present bit and to the function that stores its value.
// Handlers get the value already lower-cased.
struct THandlerEntry {
    std::string_view Name;
    std::uint16_t Bit;
    THandler Handler;
};

// Sorted by name for the binary search.
const std::array<THandlerEntry, 8>& Handlers() {
    static const std::array<THandlerEntry, 8> table = {{
        {"charset", ecpCharset,
         [](TEditorConfig& c, const std::string& v) {
             if (v == "latin1")
                 c.Charset = "ansi";
             else if (v == "utf-16be")
                 c.Charset = "ucs2be";
             else if (v == "utf-16le")
                 c.Charset = "ucs2le";
             else {
                 // Other names just lose their hyphens: "utf-8-bom" becomes "utf8bom".
                 std::string s = v;
                 s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
                 c.Charset = s;
             }
         }},
        {"end_of_line", ecpEndOfLine,
         [](TEditorConfig& c, const std::string& v) {
             // Every value other than "lf" and "cr" selects CRLF, an unknown one included.
             c.LineBreakStyle = v == "lf"   ? TSynLineBreakStyle::LF
                                : v == "cr" ? TSynLineBreakStyle::CR
                                            : TSynLineBreakStyle::CRLF;
         }},
        {"indent_size", ecpIndentSize,
         [](TEditorConfig& c, const std::string& v) {
             // Zero, negative or unreadable sizes leave the earlier IndentSize in place.
             std::int32_t n = 0;
             if (v == "tab")
                 c.IndentSize = -1;  // the tab width, once all pairs are read
             else if (ReadNumber(v, n) && n > 0)
                 c.IndentSize = n;
         }},
        {"indent_style", ecpIndentStyle, [](TEditorConfig& c, const std::string& v) { c.UseTabs = v == "tab"; }},
        {"insert_final_newline", ecpInsertFinalNewline,
         [](TEditorConfig& c, const std::string& v) { c.InsertFinalNewline = v == "true"; }},
        {"max_line_length", ecpMaxLineLength,
         [](TEditorConfig& c, const std::string& v) {
             std::int32_t n = 0;
             // Unlike the sizes, a bad value here does not keep the earlier one: it sets 0, the
             // same as "off".
             c.MaxLineLength = (v != "off" && ReadNumber(v, n) && n > 0) ? n : 0;
         }},
        {"tab_width", ecpTabWidth,
         [](TEditorConfig& c, const std::string& v) {
             std::int32_t n = 0;
             if (ReadNumber(v, n) && n > 0) c.TabWidth = n;
         }},
        {"trim_trailing_whitespace", ecpTrimTrailingWhitespace,
         [](TEditorConfig& c, const std::string& v) { c.TrimTrailingWhitespace = v != "false"; }},
    }};
    return table;
}

// The "root" entry of a ".editorconfig" file is "true" (ignoring case). Only the lines before the
// first section count, as for the library. An unreadable file ends nothing.
bool IsRootConfigFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        if (!t.empty() && t[0] == '[') break;
        const size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        if (LowerCase(Trim(t.substr(0, eq))) != "root") continue;
        // The first "root" entry decides; later ones are not looked at.
        return LowerCase(Trim(t.substr(eq + 1))) == "true";
    }
    return false;
}

bool IsRegularFile(const std::string& fileName) {
    // The error_code overload reports a missing or inaccessible path as false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(fileName, ec);
}

}  // namespace

// The handle may be null when the library cannot allocate it; ParseFile then returns false.
TEditorConfig::TEditorConfig() : FHandle(editorconfig_handle_init()) { Reset(); }

TEditorConfig::~TEditorConfig() {
    if (FHandle) editorconfig_handle_destroy(static_cast<editorconfig_handle>(FHandle));
}

void TEditorConfig::Reset() {
    Charset.clear();
    UseTabs = false;
    IndentSize = 0;
    InsertFinalNewline = true;
    MaxLineLength = 0;
    TabWidth = 0;
    LineBreakStyle = TSynLineBreakStyle::LF;
    TrimTrailingWhitespace = true;
}

bool TEditorConfig::ApplyProperty(const std::string& name, const std::string& value) {
    const std::string n = LowerCase(name);
    const auto& table = Handlers();
    // The search finds the first name not less than N, so a new table entry must be put in its
    // sorted place or lookups can miss it.
    auto it = std::lower_bound(table.begin(), table.end(), n,
                               [](const THandlerEntry& e, const std::string& key) { return e.Name < key; });
    if (it == table.end() || it->Name != n) return false;
    it->Handler(*this, LowerCase(value));
    // The bit says that the property was given, not that its value was usable: "tab_width" with
    // "abc" sets the bit and leaves TabWidth as it was.
    Present |= it->Bit;
    return true;
}

bool TEditorConfig::ParseFile(const std::string& fileName, bool reset, std::string& errorText) {
    errorText.clear();
    if (reset) Reset();
    // Cleared even without a reset, so values kept from an earlier parse are not reported as found
    // by this one.
    Present = 0;
    if (!FHandle) return false;
    auto h = static_cast<editorconfig_handle>(FHandle);
    // The library takes only absolute names.
    const std::string full = fileName.empty() ? std::string() : GetFullPath(fileName);
    // From here a failure returns before the indent fallbacks below, so IndentSize can still be 0
    // after a false result.
    if (editorconfig_parse(full.c_str(), h) != 0) return false;
    const int count = editorconfig_handle_get_name_value_count(h);
    if (count <= 0) return false;
    for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        editorconfig_handle_get_name_value(h, i, &name, &value);
        if (name) ApplyProperty(name, value ? value : "");
    }
    // The order of these two lines matters. "indent_size = tab" with a tab width of 8 gives 8;
    // with no tab width it gives 0 first, which the next line turns into 2.
    if (IndentSize == -1) IndentSize = TabWidth;
    if (IndentSize == 0) IndentSize = 2;
    return true;
}

bool TEditorConfig::Parse(const std::string& fileName, bool reset) {
    std::string errorText;
    return ParseFile(fileName, reset, errorText);
}

bool TEditorConfig::FindEditorConfigFiles(const std::string& fileName, std::vector<std::string>& files) {
    files.clear();
    if (fileName.empty()) return false;
    std::string dir = GetFullPath(fileName);
    // The first step yields the file's own folder; the root folder is looked at last.
    while (StepUpDir(dir)) {
        const std::string name = IncludeTrailingPathDelimiter(dir) + ".editorconfig";
        if (IsRegularFile(name)) {
            // The nearest file comes first in the list.
            files.push_back(name);
            if (IsRootConfigFile(name)) break;
        }
        // The root folder has been searched by now, so the walk ends without asking for a step
        // above it.
        if (dir == "/") break;
    }
    return !files.empty();
}

}  // namespace orvik
