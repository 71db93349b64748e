// Record operations that set and read the links and base references of an item (pointers into
// other stores), and the few other record setters with a rule of their own. Links and base
// references change only under CodeModelLock.
#pragma once

#include "codemodel/items/code_items.h"

#include <mutex>

namespace orvik {

// The code model's one lock for the link fields (LinkItems, LinkIndex, BaseRefs) of every item.
std::recursive_mutex& CodeModelLock();

void SetItemParent(TLangsVarInfRec& item, int32_t parentIndex);
void GetItemLinkedItems(const TLangsVarInfRec& item, IPtr<ILangsFileItems>& linkedItems);
void SetItemClassName(TLangsVarInfRec& item, const std::string& className, ILangsFileItems* items);
// Keeps OtherItems alive as long as Items and marks Items' linked-file entry of its file.
void RegisterItemLink(ILangsFileItems* items, ILangsFileItems* otherItems);
void SetItemLink(TLangsVarInfRec& item, ILangsFileItems* items, const IPtr<ILangsFileItems>& linkItems,
                 int32_t linkIndex);
TLangsRefrenceArray GetItemBaseRefs(const TLangsVarInfRec& item);
bool AddItemBaseRef(TLangsVarInfRec& item, ILangsFileItems* items, const IPtr<ILangsFileItems>& baseItems,
                    int32_t baseIndex);
void ClearItemBaseRefs(TLangsVarInfRec& item);
void SetItemBaseRefs(TLangsVarInfRec& item, ILangsFileItems* items, const TLangsRefrenceArray& refs);
bool GetItemBaseRef(const TLangsVarInfRec& item, TLangsRefrence& ref, int32_t i);
bool TryGetItemBaseRec(const TLangsVarInfRec& item, int32_t i, TLangsVarInfRec*& rec);
TIntArray GetItemSortedChildren(TLangsVarInfRec& item, ILangsFileItems* items, bool caseSensitive);
void SetItemTypeIndex(TLangsVarInfRec& item, int32_t typeIndex, ILangsFileItems* items);

}  // namespace orvik
