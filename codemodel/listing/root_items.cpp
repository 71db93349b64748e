// Root items of a store.
#include "codemodel/listing/root_items.h"

#include "codemodel/items/code_items.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/text/strings.h"

#include <algorithm>

namespace orvik {

// Gathers the indexes of a store's top-level names, adds the classes that have no parent, and
// merges both into one order by name. Each index list comes in two letter-case forms, and the form
// not asked for stands in when the wanted one is empty. A null store gives an empty result.
TIntArray GetRootItemIndexes(ILangsFileItems* items, uint8_t langKind, bool caseSensitive) {
    TIntArray result;
    if (!items) return result;
    for (const TLangsGlobalVarsRec& g : items->GetGlobalVars()) {
        if (langKind != 0 && g.LangKind != langKind) continue;
        // A store fills the index of its language's letter case; the other may be empty.
        const TIntArray& wanted = caseSensitive ? g.Index.Sensitive() : g.Index.Insensitive();
        const TIntArray& other = caseSensitive ? g.Index.Insensitive() : g.Index.Sensitive();
        const TIntArray& group = wanted.empty() ? other : wanted;
        result.insert(result.end(), group.begin(), group.end());
    }
    TVarNameIndexRec classes = items->GetClassIndex();
    const TIntArray& wantedClasses = caseSensitive ? classes.Sensitive() : classes.Insensitive();
    const TIntArray& sortedClasses =
        wantedClasses.empty() ? (caseSensitive ? classes.Insensitive() : classes.Sensitive()) : wantedClasses;
    bool any = false;
    for (int32_t index : sortedClasses) {
        TLangsVarInfRec* rec;
        if (!items->TryGetItem(index, rec) || rec->ParentIndex >= 0) continue;
        if (langKind != 0 && rec->LangKind != langKind) continue;
        result.push_back(index);
        any = true;
    }
    // Without classes, a single language's names stay in the order of the store's index. Language
    // 0 goes on to the sort, because several groups may have been joined end to end.
    if (!any && langKind != 0) return result;
    // Names and classes together, in name order.
    std::vector<std::pair<std::string, int32_t>> keyed;
    keyed.reserve(result.size());
    for (int32_t index : result) {
        TLangsVarInfRec* rec = items->GetItem(index);
        // The key decides the order: "Beta" and "alpha" sort as alpha, Beta when case is ignored,
        // but as Beta, alpha when it counts, since 'B' (66) is below 'a' (97).
        keyed.emplace_back(caseSensitive ? rec->Name : LowerCaseUTF8(rec->Name), index);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    result.clear();
    for (auto& [key, index] : keyed) {
        if (!result.empty() && result.back() == index) continue;
        result.push_back(index);
    }
    return result;
}

}  // namespace orvik
