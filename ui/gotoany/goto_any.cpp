#include "ui/gotoany/goto_any.h"

#include <algorithm>

namespace orvik {

void TGotoAny::RegisterProvider(IGotoAnyProvider* provider) {
    if (provider && std::find(FProviders.begin(), FProviders.end(), provider) == FProviders.end())
        FProviders.push_back(provider);
}

void TGotoAny::UnregisterProvider(IGotoAnyProvider* provider) { std::erase(FProviders, provider); }

int TGotoAny::CategoryIndex(const std::string& categoryName) {
    auto it = std::find(FCategories.begin(), FCategories.end(), categoryName);
    if (it != FCategories.end()) return int(it - FCategories.begin());
    FCategories.push_back(categoryName);
    return int(FCategories.size()) - 1;
}

std::vector<TGotoAnyEntry> TGotoAny::CollectEntries() {
    std::vector<TGotoAnyEntry> entries;
    const auto providers = FProviders;
    for (IGotoAnyProvider* p : providers) p->FillEntries(*this, entries);
    return entries;
}

TGotoAny& GetGotoAny() {
    static TGotoAny gotoAny;
    return gotoAny;
}

}  // namespace orvik
