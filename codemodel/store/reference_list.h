// The reference list of a store: usages of items, imports of modules, members declared on other
// items and base-type names to retry, which the re-resolve pass after a fill works through.
#pragma once

#include "foundation/lists/thread_lists.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace orvik {

class ILangsFile;
class ILangsFileItems;
struct TLangsItemInfo;
struct TLangsVarInfRec;

// Reference kinds: 0/1 a usage, 2 an import, 3 a member declared on another item, 4 base-type names.
enum : uint8_t { rkUsage = 0, rkUsage2 = 1, rkImport = 2, rkDeclaration = 3, rkTypeNames = 4 };

struct TRefItemRec {
    int32_t ItemIndex = -1;
    uint8_t Kind = 0;
    uint8_t Value = 0;  // import style: 1 named member, 2 default export, 3 whole module, 4 every member
    std::string Text;
    IPtr<ILangsFile> File;
};

class TRefItemList : public TGThreadRecordStringList<TRefItemRec> {
public:
    explicit TRefItemList(ILangsFileItems* owner);
    // The store the list belongs to (not counted: the store owns the list).
    ILangsFileItems* const Owner;
    std::atomic<bool> Changed{false};
};

// Appends a record for Item (nil: ItemIndex -1); returns a copy of it.
TRefItemRec AddUsageRec(TRefItemList& list, const TLangsVarInfRec* item, bool noChange, uint8_t kind);
bool FindUsage(TRefItemList& list, int32_t itemIndex, uint8_t kind, TRefItemRec& rec);
bool AddItemUsage(TRefItemList& list, TLangsItemInfo& itemInfo, TLangsVarInfRec* item, bool noChange, uint8_t kind);
void AddItemReference(TRefItemList& list, const IPtr<ILangsFile>& file, uint8_t style, const std::string& text,
                      TLangsVarInfRec* item, bool noChange);
void AddItemDeclaration(TRefItemList& list, TLangsItemInfo& itemInfo, const TLangsVarInfRec& item, bool noChange);
void AddItemTypeNames(TRefItemList& list, const std::string& text, const TLangsVarInfRec& item, bool noChange);
int32_t LastUsageItemIndex(TRefItemList& list);

}  // namespace orvik
