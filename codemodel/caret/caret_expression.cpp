// The expression at the caret: scanned backwards from the end of the word at the caret, over member
// dots and the bracket groups of calls and indexes, up to a blank, an operator or an open bracket.
#include "codemodel/caret/caret_expression.h"

#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/text/strings.h"

#include <cstring>

namespace orvik {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// The test for '\0' is needed because strchr also finds the terminator of its string, and the scan
// uses '\0' for a missing neighbour.
bool IsLink(char c) { return c != '\0' && std::strchr("().[]", c) != nullptr; }
bool IsStop(char c) { return c != '\0' && std::strchr(",;:{}<> =+-*/%&#!|", c) != nullptr; }

bool IsWordChar(const TCustomLangOpts* opts, char c) {
    // The cast keeps bytes above 127 from turning negative and passing for control characters.
    if (static_cast<unsigned char>(c) <= ' ') return false;
    const std::string& delims = opts ? opts->Delimiters : std::string();
    return delims.find(c) == std::string::npos;
}

// The name of the With object whose scope holds the caret, or "".
std::string WithObjectAt(TLangsItemInfo& itemInfo) {
    if (!itemInfo.FileItems) return std::string();
    TScopeRangeRec* scope = itemInfo.FileItems->FindScopeAt(itemInfo.CaretPos);
    if (!scope || scope->Kind != 6) return std::string();
    // The scope's own text wins; the name of its item is only the fallback.
    if (!scope->Rare().Text.empty()) return Trim(scope->Rare().Text);
    TLangsVarInfRec* rec = nullptr;
    if (scope->ItemIndex >= 0 && itemInfo.FileItems->TryGetItem(scope->ItemIndex, rec) && rec) return rec->Name;
    return std::string();
}

}  // namespace

void ExtractCaretExpression(TLangsItemInfo& itemInfo) {
    const std::string& word = itemInfo.CaretLineText;
    // The plain word is the default, which each early return below leaves in place.
    itemInfo.CaretExpression = word;
    const std::string& s = itemInfo.LineText;
    if (s.empty() || itemInfo.CaretCol < 0) return;
    // Index of the word's last character: column 4 and "Name" give 7. An empty word gives the
    // character before the caret, which must then be a closing bracket.
    const int64_t e = int64_t(itemInfo.CaretCol) + int64_t(word.size()) - 1;
    if (e < 0 || e >= int64_t(s.size())) return;
    const TCustomLangOpts* opts = itemInfo.Opts;
    const char last = s[size_t(e)];
    if (word.empty()) {
        if (last != ')' && last != ']') return;
    } else {
        bool endsWord = IsWordChar(opts, last) && (size_t(e) + 1 >= s.size() || !IsWordChar(opts, s[size_t(e) + 1]));
        if (!endsWord) return;
    }

    int64_t start = 0;
    int depth = 0;
    char right = '\x01';
    // For "x = a.b(1, 2).Name" with the caret word "Name", the scan passes the bracket group and
    // stops at the blank after "=", giving "a.b(1, 2).Name".
    for (int64_t i = e; i >= 0; --i) {
        const char c = s[size_t(i)];
        if (IsBlank(c)) {
            int64_t j = i;
            while (j >= 0 && IsBlank(s[size_t(j)])) --j;
            const char before = j >= 0 ? s[size_t(j)] : '\0';
            const char after = size_t(i) + 1 < s.size() ? s[size_t(i) + 1] : '\0';
            // Blanks inside an argument group belong to the group being skipped.
            if (depth > 0 || IsLink(before) || IsLink(after)) {
                // Jumps to the first blank of the run, and the loop's step then moves before it.
                // The variable right is left alone, so it still holds the last character that was
                // not blank.
                i = j + 1;
                continue;
            }
            start = i + 1;
            break;
        }
        if (c == '(' || c == '[') {
            // A bracket with no partner to its right encloses the caret: "f(a.b" yields "a.b".
            if (--depth < 0) {
                start = i + 1;
                break;
            }
        } else if (c == ')' || c == ']') {
            // A closing bracket belongs to the expression only if a dot or index follows, it is
            // nested, or the scan began on it. In "(x)y" it ends the scan, leaving "y".
            if (right == '.' || right == '[' || depth > 0 || i == e) {
                ++depth;
            } else {
                start = i + 1;
                break;
            }
        } else if (depth == 0 && IsStop(c)) {
            start = i + 1;
            break;
        }
        right = c;
    }

    std::string expr = s.substr(size_t(start), size_t(e - start + 1));
    size_t blank = expr.find_first_of(" \t");
    // A keyword gets in when a dot follows its blank: "If .Name" is scanned whole, and dropping
    // "If" leaves ".Name".
    if (blank != std::string::npos && itemInfo.Opts && itemInfo.Opts->IsKeyword(expr.substr(0, blank)))
        expr.erase(0, blank + 1);
    expr = Trim(expr);
    if (itemInfo.LangKind == 5 && !expr.empty() && expr[0] == '.') {
        // Inside a With on customer, ".Name" becomes "customer.Name"; with no such scope the
        // leading dot stays.
        std::string with = WithObjectAt(itemInfo);
        if (!with.empty()) expr = with + expr;
    }
    // A string literal's member keeps the plain word.
    if (!expr.empty() && (expr[0] == '"' || expr[0] == '\'' || expr[0] == '`')) return;
    itemInfo.CaretExpression = expr;
}

}  // namespace orvik
