// Go to Anything: the entries its window lists, the providers that fill them and the window's
// naming of categories. The window itself is in ui/gui; the main window is a provider.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

// A menu command as the window hands it over.
struct TGotoAnyAction {
    std::string Caption;
    std::string Hint;
    std::string ShortcutText;
    bool Enabled = true;
    // Runs the base window's generic group handler: not listed.
    bool Generic = false;
    std::function<void(TGotoAnyAction&)> Update;  // refreshes Enabled before it is read
    std::function<void()> Execute;
};

struct TGotoAnyMenuNode {
    std::string Caption;
    std::shared_ptr<TGotoAnyAction> Action;
    std::vector<TGotoAnyMenuNode> Children;
};

inline constexpr int gacOpenFile = 1;
inline constexpr int gacOpenProject = 2;
inline constexpr int gacExecute = 3;

struct TGotoAnyEntry;
using TGotoAnyHandler = std::function<void(const TGotoAnyEntry& entry)>;

struct TGotoAnyEntry {
    int Category = 0;
    std::string CategoryName;
    std::string Name;
    std::string Detail;
    std::shared_ptr<TGotoAnyAction> Action;
    int Command = 0;
    TGotoAnyHandler Handler;
    bool Disabled = false;
};

// The Go to Anything window as the provider sees it: it names category indexes.
class IGotoAnyWindow {
public:
    virtual ~IGotoAnyWindow() = default;
    virtual int CategoryIndex(const std::string& categoryName) = 0;
};

class IGotoAnyProvider {
public:
    virtual ~IGotoAnyProvider() = default;
    virtual void FillEntries(IGotoAnyWindow& window, std::vector<TGotoAnyEntry>& entries) = 0;
};

// The registry: providers register and unregister themselves; categories get indexes by name in
// the order they are first asked for.
class TGotoAny : public IGotoAnyWindow {
public:
    void RegisterProvider(IGotoAnyProvider* provider);
    void UnregisterProvider(IGotoAnyProvider* provider);
    int CategoryIndex(const std::string& categoryName) override;
    const std::vector<std::string>& Categories() const { return FCategories; }
    // Every provider's entries, in registration order.
    std::vector<TGotoAnyEntry> CollectEntries();

private:
    std::vector<IGotoAnyProvider*> FProviders;
    std::vector<std::string> FCategories;
};

TGotoAny& GetGotoAny();

}  // namespace orvik
