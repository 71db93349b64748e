// Aliases (items of kind 18 that stand for another item or a type) and the copying of an item's
// type from another item.
#pragma once

#include "codemodel/items/code_items.h"

namespace orvik {

struct TLangsLocateRec;

bool GetAliasTarget(const TLangsVarInfRec& item, TLangsVarInfRec*& target, IPtr<ILangsFileItems>& targetItems);
bool ResolveLocateRec(const TLangsLocateRec& locateRec, IPtr<ILangsFileItems>& items, int32_t& index);
void MakeItemAlias(ILangsFileItems* items, TLangsVarInfRec& item, const TLangsVarInfRec& target,
                   const IPtr<ILangsFileItems>& targetItems, const std::string& typeName, int32_t aliasMode);
void MakeItemAliasOfAlias(ILangsFileItems* items, TLangsVarInfRec& item, const TLangsVarInfRec& target,
                          const IPtr<ILangsFileItems>& targetItems);
bool MakeItemAliasByIndex(ILangsFileItems* items, TLangsVarInfRec& item, int32_t targetIndex,
                          const IPtr<ILangsFileItems>& targetItems);
void MakeTypeAlias(ILangsFileItems* items, TLangsVarInfRec& item, const std::string& typeName, uint8_t kind,
                   const std::string& params, const std::string& aliasText);
bool MakeItemTypeAliasOf(ILangsFileItems* items, TLangsVarInfRec& item, const TLangsVarInfRec& source,
                         ILangsFileItems* sourceItems);
// The kind an alias of Other behaves as (Kind, when not 0, stands for Other's kind).
uint8_t CombineKinds(const TLangsVarInfRec& item, const TLangsVarInfRec* other, uint8_t kind);
void CopyItemType(ILangsFileItems* items, TLangsVarInfRec& item, const TLangsVarInfRec& source);
void CopyItemTypeByIndex(ILangsFileItems* items, TLangsVarInfRec& item, int32_t sourceIndex,
                         const IPtr<ILangsFileItems>& sourceItems);

}  // namespace orvik
