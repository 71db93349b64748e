// Full names of variables-tree nodes and the group text of the watches.
#include "debug/watches/watch_names.h"

#include <algorithm>
#include <cctype>

#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Letters, digits, "_" and "$" (and every non-ASCII character), not starting with a digit.
bool IsIdentifier(const std::string& s, bool dollar) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    return std::all_of(s.begin(), s.end(), [dollar](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u >= 0x80 || std::isalnum(u) || c == '_' || (dollar && c == '$');
    });
}

bool IsQuoted(const std::string& s) {
    return s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front();
}

std::string JsonQuoted(const std::string& s) {
    std::string r = "\"";
    for (char c : s) {
        switch (c) {
        case '"': r += "\\\""; break;
        case '\\': r += "\\\\"; break;
        case '\n': r += "\\n"; break;
        case '\r': r += "\\r"; break;
        case '\t': r += "\\t"; break;
        default: r += c;
        }
    }
    return r + "\"";
}

// How a member's name joins the expression of its parent; empty for a node that is no member (a
// group of Python's adapter such as "special variables").
std::string MemberPart(const std::string& name, TWatchNameStyle style) {
    if (name.empty()) return name;
    if (name[0] == '[') return name;  // an internal slot such as [[Prototype]]
    if (AllDigits(name)) return "[" + name + "]";
    if (style == TWatchNameStyle::Python) {
        if (IsQuoted(name)) return "[" + name + "]";
        if (IsIdentifier(name, false)) return "." + name;
        // The adapter's groups are words ("special variables"), and "len()" is its length entry.
        const bool words = std::all_of(name.begin(), name.end(), [](char c) {
            return c == ' ' || std::isalpha(static_cast<unsigned char>(c));
        });
        if ((words && name.find(' ') != std::string::npos) || name == "len()") return std::string();
        return "[" + name + "]";
    }
    if (IsIdentifier(name, true)) return "." + name;
    return "[" + JsonQuoted(name) + "]";
}

}  // namespace

std::string WatchFullName(const std::vector<TWatchNameNode>& chain, TWatchNameStyle style) {
    if (chain.empty()) return std::string();
    // The path starts below the nearest ancestor of kind 2 or more (a function or a scope).
    size_t top = 0;
    while (top + 1 < chain.size() && chain[top + 1].Kind < 2) ++top;
    std::string name = chain[top].Name;
    for (size_t i = top; i-- > 0;) name += MemberPart(chain[i].Name, style);
    return name;
}

std::string EncodeWatchGroup(const std::vector<TWatchItem>& watches) {
    std::string text;
    for (const TWatchItem& w : watches) {
        const std::string item = w.Expr + (w.Enabled ? "=1" : "=0");
        if (!text.empty()) text += ",";
        text += '"';
        for (char c : item) {
            if (c == '"') text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

std::vector<TWatchItem> DecodeWatchGroup(const std::string& text) {
    std::vector<TWatchItem> out;
    TStringList items;
    items.SetCommaText(text);
    for (int i = 0; i < items.Count(); ++i) {
        const std::string& item = items.Get(i);
        TWatchItem w;
        const size_t eq = item.rfind('=');
        if (eq == std::string::npos) {
            w.Expr = Trim(item);
        } else {
            w.Expr = Trim(item.substr(0, eq));
            w.Enabled = Trim(item.substr(eq + 1)) != "0";
        }
        if (!w.Expr.empty()) out.push_back(std::move(w));
    }
    return out;
}

}  // namespace orvik
