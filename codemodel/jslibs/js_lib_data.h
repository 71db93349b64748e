// The per-file side of the JavaScript library models: private names, the module root of module
// files, anonymous top-level scopes, the code explorer's owners, module names for import strings,
// the global "window" item and the members descendants add.
#pragma once

#include "codemodel/libraries/lib_data.h"
#include "foundation/core/types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class TJsonValue;

class TCustomJsLibData : public TCustomLangLibData {
public:
    explicit TCustomJsLibData(ILangsFileItems* items);

    TIntArray ScopeItems;      // items of top-level anonymous function scopes, in order
    int32_t FillCounter = 0;   // for descendants; 0 at the start of a fill
    int32_t ContextItem = -1;  // when the lookup's current item is this one, the context is kind 6
    int32_t WindowItem = -1;   // the global "window" once EnsureWindowItem made it
    uint32_t LibFlags = 0;     // set by the syntax-tree reader (SetJsLibDataFlags)
    int32_t RootShift = 0;     // the syntax-tree reader's shift of its special parent indexes

    void BeginFill() override;
    void EnabledChanged() override;
    bool GetItemOwner(const TLangsVarInfRec& item, int32_t& owner, uint32_t flags) override;
    int32_t GetItemCategory(const TLangsVarInfRec& item) override;
    bool GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) override;
    bool FillModuleNames(TCodeCompletionRec& request, const std::string& folder) override;
    bool CreateSourceMap(std::unique_ptr<TCustomSourceMap>& map) override;
    void InitRootItem() override;
    bool ItemCompleted(int32_t index, TLangsVarInfRec& item, bool defaultAnswer) override;
    void ScopeAdded(TScopeRangeRec& scope) override;

    int32_t GetScopeItem(int32_t i) const;
    int32_t ScopeItemCount() const { return int32_t(ScopeItems.size()); }
    // Name among the root's (ParentIndex < 0) or item ParentIndex's members; without Exact an
    // alias found stands for its target in these items (-1 when the target is elsewhere).
    bool FindChildItem(const std::string& name, int32_t parentIndex, bool exact, int32_t& index);
    // The global "window" variable, found or added.
    int32_t EnsureWindowItem();
    // Name under Parent, found or added, with Kind, Params, Flags ORed in and its value type (or,
    // with TypeNode, the syntax-tree reader's typing of the node's value).
    int32_t AddOrUpdateMember(const std::string& name, const std::string& params, uint32_t flags, uint8_t valueType,
                              TJsonValue* typeNode, int32_t parent, uint8_t kind);

    // Lists the script files under ProjectDir (depth 5, "node_modules" left out) as module names
    // relative to Folder when it lies in the project, else relative to ProjectDir.
    static void ListModuleNames(const std::string& projectDir, const std::string& folder, bool typeScript,
                                std::vector<std::string>& names);
};

// Sets the flag word of Items' library data when it is JavaScript data.
void SetJsLibDataFlags(ILangsFileItems* items, uint32_t value);

// The syntax-tree reader's typing of an item from a syntax node; installed by the reader. Called
// only when the reader fills the item's store for this data.
using TTypeItemFromNodeHook = std::function<bool(TCustomJsLibData* data, int32_t itemIndex, TJsonValue* node)>;
extern TTypeItemFromNodeHook TypeItemFromNodeHook;

// The registered source-map class: makes the map of FileName from MapFile. Without one no map is made.
using TSourceMapClass =
    std::function<std::unique_ptr<TCustomSourceMap>(const std::string& mapFile, const std::string& fileName)>;
void RegisterSourceMapClass(TSourceMapClass sourceMapClass);

}  // namespace orvik
