// Full names of variables-tree nodes and the group text of the watches.
#include "debug/watches/watch_names.h"

#include <algorithm>

#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void JoinPending(std::string& name, std::string& pending, const TWatchNameNode& ancestor) {
    if (pending.empty()) return;
    if (AllDigits(pending) && SameText(ancestor.TypeName, "Array"))
        name = "[" + pending + "]." + name;
    else if (!name.empty() && name[0] == '[')
        name = pending + name;
    else
        name = pending + "." + name;
    pending.clear();
}

}  // namespace

std::string WatchFullName(const std::vector<TWatchNameNode>& chain) {
    if (chain.empty()) return std::string();
    std::string name = chain[0].Name;
    std::string pending;
    const TWatchNameNode* last = nullptr;
    for (size_t i = 1; i < chain.size(); ++i) {
        last = &chain[i];
        JoinPending(name, pending, *last);
        if (last->Kind >= 2) break;
        pending = last->Name;
    }
    if (last) JoinPending(name, pending, *last);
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
