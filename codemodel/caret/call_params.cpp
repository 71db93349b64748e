// The parameter hint of the call at the caret.
#include "codemodel/caret/call_params.h"

#include "codemodel/caret/caret_items.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/item_captions.h"
#include "codemodel/resolver/member_lookup.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/resolver/path_evaluation.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/text/strings.h"
#include "platform/com/type_libraries.h"
#include "platform/com/wmi_classes.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace orvik {

namespace {

// The sorted member array the item was found in (the locate record's, else its parent's members
// or the file's top-level names) and the item's place in it.
bool SortedNeighbours(TLangsItemInfo& itemInfo, const TLangsVarInfRec& item, TIntArray& indexes, int32_t& pos) {
    // Fast path: a locate record that already carries the member array and a place in it is used
    // as it stands, but only if the entry at that place is still the located item. A PathPos that
    // is negative, past the end or on another item falls through to the search below.
    const TLangsLocateRec& loc = *itemInfo.CurLocate;
    if (loc.PathPos >= 0 && size_t(loc.PathPos) < loc.MemberPath.size() && loc.MemberPath[size_t(loc.PathPos)] == loc.ItemIndex) {
        indexes = loc.MemberPath;
        pos = loc.PathPos;
        return true;
    }
    // The two member orders differ, so the one chosen must follow the language's case rule.
    // Otherwise names that count as equal need not stand side by side, and the walk in
    // CollectSignatures would stop too early.
    const bool caseSensitive = itemInfo.Opts && itemInfo.Opts->CaseSensitive;
    if (TLangsVarInfRec* parent = CaretItemOf(loc.Items, item.ParentIndex))
        indexes = caseSensitive ? parent->Members.Sensitive() : parent->Members.Insensitive();
    else
        indexes = loc.Items->GetGlobalIndex(itemInfo.Opts);
    auto it = std::find(indexes.begin(), indexes.end(), loc.ItemIndex);
    if (it == indexes.end()) return false;
    pos = int32_t(it - indexes.begin());
    return true;
}

// A VBScript passing mode before a parameter's name.
bool IsPassingMode(std::string_view word) {
    // Whole words are compared without regard to case, so "ByVal" matches and "ByValue" does not.
    for (const char* mode : {"byval", "byref", "optional", "paramarray"}) {
        std::string_view m(mode);
        if (word.size() != m.size()) continue;
        bool same = true;
        for (size_t i = 0; i < m.size() && same; ++i)
            same = char(std::tolower(static_cast<unsigned char>(word[i]))) == m[i];
        if (same) return true;
    }
    return false;
}

// The names of a parameters text "(a, b = 1, c: T)": a, b, c; passing modes ("ByVal prefix") are
// no names.
std::vector<std::string> ParamNamesOf(const std::string& params) {
    // Worked through for "(a, b = 1, c: T)": the outer brackets go, the commas split the rest into
    // "a", " b = 1" and " c: T", and each part is trimmed and cut at its first blank, colon,
    // equals sign or question mark.
    std::vector<std::string> names;
    std::string inner = Trim(params);
    if (!inner.empty() && inner.front() == '(') inner.erase(0, 1);
    if (!inner.empty() && inner.back() == ')') inner.pop_back();
    int depth = 0;
    std::string part;
    auto flush = [&] {
        std::string p = Trim(part);
        // Repeats because modes can be stacked: "Optional ByVal x" loses one word per round and
        // ends as "x". A mode word with nothing after it has no blank to cut at, so it stays as
        // the parameter's name.
        for (;;) {
            size_t blank = p.find_first_of(" \t");
            if (blank == std::string::npos || !IsPassingMode(std::string_view(p).substr(0, blank))) break;
            p = Trim(std::string_view(p).substr(blank));
        }
        size_t end = p.find_first_of(" :=?");
        if (end != std::string::npos) p.resize(end);
        if (!p.empty()) names.push_back(p);
        part.clear();
    };
    for (char c : inner) {
        // Only commas outside nested brackets separate parameters: "a = f(1, 2), b" gives a and b,
        // not three names.
        if (c == '(' || c == '[' || c == '{' || c == '<') ++depth;
        else if (c == ')' || c == ']' || c == '}' || c == '>') --depth;
        if (c == ',' && depth == 0) flush();
        else part += c;
    }
    // The last parameter has no comma after it. For empty brackets this adds nothing, since flush
    // drops empty names.
    flush();
    return names;
}

// Puts the located item's own description first in ParamHint. For items flagged ifAlwaysFiled it
// appends those of the same name, one per line; for others it can fill ParamNames instead.
void CollectSignatures(TLangsItemInfo& itemInfo, bool withNames) {
    const TLangsLocateRec& loc = *itemInfo.CurLocate;
    TLangsVarInfRec* item = CaretItemOf(loc.Items, loc.ItemIndex);
    if (!item) return;
    LangsItemDescription(*item, itemInfo.ParamHint);
    TIntArray indexes;
    int32_t pos = -1;
    if (item->Flags & ifAlwaysFiled) {
        // Without a place in the sorted array there are no neighbours to walk, and the hint keeps
        // the item's own signature alone.
        if (!SortedNeighbours(itemInfo, *item, indexes, pos)) return;
        auto add = [&](int32_t i) {
            TLangsVarInfRec* other = CaretItemOf(loc.Items, indexes[size_t(i)]);
            // The false result ends the walk in that direction, which is enough because equal
            // names are adjacent in the sorted array.
            if (!other || !itemInfo.Opts->SameName(other->Name, item->Name)) return false;
            std::string line;
            LangsItemDescription(*other, line);
            itemInfo.ParamHint += "\r\n" + line;
            return true;
        };
        // With the names Add, Put, Put, Put, Run and pos 2, this loop adds place 1 and stops at 0;
        // the next adds place 3 and stops at 4.
        for (int32_t i = pos - 1; i >= 0 && add(i); --i) {}
        for (int32_t i = pos + 1; i < int32_t(indexes.size()) && add(i); ++i) {}
    } else if (withNames) {
        const TLangsVarInfRec* source = item;
        // An alias takes its parameter names from the item it links to, and falls back on its own
        // Params when that item cannot be reached.
        if (item->Kind == ikAlias && item->Alias().LinkItems)
            if (TLangsVarInfRec* target = CaretItemOf(item->Alias().LinkItems, item->LinkIndex())) source = target;
        itemInfo.ParamNames = ParamNamesOf(source->Params);
    }
}

}  // namespace

bool FindCallParamsAtCaret(TLangsItemInfo& itemInfo, bool force, bool withNames) {
    if (!force && itemInfo.SameCallAsBefore) return !itemInfo.ParamHint.empty();
    // Old results are cleared before the first check that can fail, so a false result from here on
    // leaves no hint of an earlier call behind.
    itemInfo.ResetLocate(true);
    itemInfo.ParamHint.clear();
    itemInfo.ParamNames.clear();
    TLangsDefInfoRec& d = itemInfo.DefInfo;
    // Slot 0 of CallStack is never read as a call: a depth of 0 means the caret is in none.
    if (itemInfo.LineText.empty() || d.CallDepth <= 0 || size_t(d.CallDepth) >= d.CallStack.size()) return false;
    if (IsDeclarationStatement(itemInfo)) return false;
    // A copy, because the lookups below receive itemInfo for writing and the call's names are
    // still needed after them.
    const TLangsParamsInf call = d.CallStack[size_t(d.CallDepth)];
    itemInfo.CurLocate->Mode = '(';
    const bool viaObject = !call.ObjectName.empty();
    std::string comType;  // the type whose member is called, for a COM value
    if (!viaObject) {
        if (!ResolveNameAt(call.CallName, itemInfo, 0, -2)) return false;
        comType = itemInfo.CurLocate->Text1;  // the owner's type text
    } else {
        if (!EvaluateCaretPath(itemInfo, 2, 0, 0)) return false;
        // The member search knows only the code model: a COM object's members are its library's.
        if (itemInfo.CurLocate->TypeIndex >= 0) comType = itemInfo.CurLocate->TypeName;
        else if (!LocateContextName(itemInfo, 2)) return false;
    }
    TLangsLocateRec& loc = *itemInfo.CurLocate;
    // A negative TypeIndex means the name was found in the code model; otherwise the signature
    // comes from a type library.
    if (loc.TypeIndex < 0) {
        CollectSignatures(itemInfo, withNames);
        if (loc.Items)
            if (TCustomLangLib* lib = loc.Items->GetLib()) lib->CompleteStringArgument(itemInfo);
    } else {
        GetTypeLibMemberSignature(loc.TypeIndex, comType, call.CallName, 23, itemInfo.ParamHint);
        // WMI is asked only when the type library gave no signature, the call goes through an
        // object, and the lookup left an object reference.
        if (itemInfo.ParamHint.empty() && viaObject && loc.ObjectRef != 0) {
            std::string className;
            GetWmiClassName(loc.AliasText, className);
            GetWmiMethodSignature(int(loc.ObjectRef), className, call.CallName, 18, itemInfo.ParamHint);
        }
    }
    // True says that the name was resolved, not that a signature exists: ParamHint can still be
    // empty here.
    return true;
}

}  // namespace orvik
