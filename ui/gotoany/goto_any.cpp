/*
 * Keeps the registered providers as plain pointers it does not own; each fill lets them append in
 * turn to fresh lists and then hands both lists to the view.
 */
#include "ui/gotoany/goto_any.h"

#include <algorithm>

#include "foundation/core/base.h"

namespace orvik {

// New kinds go at the end, so indexes already given out stay right: with "A" listed, "B" gets 1
// and "A" again gets 0.
int32_t GotoAnyKindIndex(std::vector<std::string>& kinds, const std::string& kind) {
    auto it = std::find(kinds.begin(), kinds.end(), kind);
    if (it != kinds.end()) return int32_t(it - kinds.begin());
    kinds.push_back(kind);
    return int32_t(kinds.size()) - 1;
}

void TGotoAny::AddProvider(IGotoAnyProvider* provider) {
    if (provider) FProviders.push_back(provider);
}

// Drops one entry, so a provider added twice stays registered once.
void TGotoAny::RemoveProvider(IGotoAnyProvider* provider) {
    auto it = std::find(FProviders.begin(), FProviders.end(), provider);
    if (it != FProviders.end()) FProviders.erase(it);
}

void TGotoAny::Fill(IGotoAnyView* view) {
    if (!view) throw Exception("TGotoAny.View = nil");
    std::vector<std::string> kinds;
    TGotoAnyItemArray items;
    // A provider may unregister while filling: the list as it was.
    const std::vector<IGotoAnyProvider*> providers = FProviders;
    for (IGotoAnyProvider* p : providers) p->FillGotoAnyItems(items, kinds);
    view->ShowGotoAnyItems(kinds, items);
}

TGotoAny& GetGotoAny() {
    static TGotoAny gotoAny;
    return gotoAny;
}

}  // namespace orvik
