// Go to Anything's registry: the items every provider offers (files, projects, commands...), each
// of a kind, handed to a view that lets the user pick one. The window is in ui/gui; the main window
// is a provider.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvik {

struct TGotoAnyItem;
using TGotoAnyRunEvent = std::function<void(TGotoAnyItem& item)>;

struct TGotoAnyItem {
    int32_t KindIndex = 0;  // index of Kind in the kinds list of the same fill
    std::string Kind;
    std::string Name;  // what the filter matches
    std::string Hint;  // for files, their folder
    // The provider's own.
    int32_t Data = 0;
    int32_t Code = 0;
    TGotoAnyRunEvent OnRun;  // called with a copy when the user picks the item
    bool Disabled = false;
};
using TGotoAnyItemArray = std::vector<TGotoAnyItem>;

class IGotoAnyProvider {
public:
    virtual ~IGotoAnyProvider() = default;
    // Appends its items; each kind it uses is added to Kinds once and its items carry its index.
    virtual void FillGotoAnyItems(TGotoAnyItemArray& items, std::vector<std::string>& kinds) = 0;
};

class IGotoAnyView {
public:
    virtual ~IGotoAnyView() = default;
    // The view copies what it keeps.
    virtual void ShowGotoAnyItems(const std::vector<std::string>& kinds, const TGotoAnyItemArray& items) = 0;
};

// The index of Kind in Kinds, added at the end on first use.
int32_t GotoAnyKindIndex(std::vector<std::string>& kinds, const std::string& kind);

class TGotoAny {
public:
    void AddProvider(IGotoAnyProvider* provider);
    void RemoveProvider(IGotoAnyProvider* provider);
    // Every provider fills, in registration order, then View shows the lot. No view: an Exception
    // "TGotoAny.View = nil". A provider's error stops the fill.
    void Fill(IGotoAnyView* view);
    int ProviderCount() const { return int(FProviders.size()); }

private:
    std::vector<IGotoAnyProvider*> FProviders;
};

// The process-wide registry.
TGotoAny& GetGotoAny();

}  // namespace orvik
