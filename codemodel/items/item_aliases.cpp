// Aliases and type copies.
#include "codemodel/items/item_aliases.h"

#include "codemodel/items/item_links.h"
#include "codemodel/lookup/locate_record.h"
#include "codemodel/store/file_items_intf.h"

namespace orvik {

// Turns item records into aliases of other items or of type names, follows such aliases back, and
// copies the type of one item to another. An alias stores a link (store and index), the kind it
// behaves as in LinkKind, and an AliasMode that says how to read it: amLinked follows the link,
// amTypeName has only texts, and a mode of 0 or more is an index in the store of the alias. The
// makers share one order: SetItemLink first, as it can zero LinkKind, then CombineKinds while Kind
// is still the former one, then Kind.
bool GetAliasTarget(const TLangsVarInfRec& item, TLangsVarInfRec*& target, IPtr<ILangsFileItems>& targetItems) {
    target = nullptr;
    GetItemLinkedItems(item, targetItems);
    if ((item.Alias().AliasMode == amLinked || item.ValueType == vtLinked) && targetItems)
        return targetItems->TryGetItem(item.LinkIndex(), target);
    return false;
}

// Follows a single link: an alias of an alias yields the inner alias, not the final item. On
// false, items and index may already be set, so callers must go by the result. The linked index is
// not looked up in its store here.
bool ResolveLocateRec(const TLangsLocateRec& locateRec, IPtr<ILangsFileItems>& items, int32_t& index) {
    items = locateRec.Items;
    index = locateRec.ItemIndex;
    TLangsVarInfRec* rec;
    if (!items || !items->TryGetItem(index, rec)) return false;
    if (rec->Kind != ikAlias) return true;
    if (rec->Alias().AliasMode != amLinked) return false;
    GetItemLinkedItems(*rec, items);
    index = rec->LinkIndex();
    return bool(items);
}

void MakeItemAlias(ILangsFileItems* items, TLangsVarInfRec& item, const TLangsVarInfRec& target,
                   const IPtr<ILangsFileItems>& targetItems, const std::string& typeName, int32_t aliasMode) {
    if (target.Kind == ikAlias) {
        MakeItemAliasOfAlias(items, item, target, targetItems);
    } else {
        SetItemLink(item, items, targetItems, target.Index);
        item.EditAlias().LinkKind = CombineKinds(item, &target, 0);
        item.Kind = ikAlias;
        item.EditAlias().AliasMode = aliasMode;
        item.TypeName = typeName;
        item.ValueType = target.ValueType;
        item.Params = target.Params;
        // A constant that carries a text keeps it after its type: TypeName "Integer" and AliasText
        // "5" give "Integer:5".
        if (item.Alias().LinkKind == ikConst && !target.Alias().AliasText.empty())
            item.EditAlias().AliasText = target.TypeName + ":" + target.Alias().AliasText;
        else
            item.EditAlias().AliasText = target.TypeName;
    }
    if (aliasMode == amLinked || aliasMode >= 0) item.Flags |= target.Flags & ifAliasCopied;
}

void MakeItemAliasOfAlias(ILangsFileItems* items, TLangsVarInfRec& item, const TLangsVarInfRec& target,
                          const IPtr<ILangsFileItems>& targetItems) {
    // The link goes to the alias in between, not past it, so a chain keeps each step.
    SetItemLink(item, items, targetItems, target.Index);
    item.EditAlias().LinkKind = CombineKinds(item, &target, 0);
    item.Kind = ikAlias;
    item.EditAlias().AliasMode = target.Alias().AliasMode;
    item.TypeName = target.TypeName;
    item.ValueType = target.ValueType;
    item.EditAlias().AliasText = target.Alias().AliasText;
    item.Tag = target.Tag;
    item.Params = target.Params;
    // SetItemLink flags only a link into another store; an alias in the same store whose target
    // already crosses files must take the flag from there.
    item.Flags |= target.Flags & ifCrossFile;
}

bool MakeItemAliasByIndex(ILangsFileItems* items, TLangsVarInfRec& item, int32_t targetIndex,
                          const IPtr<ILangsFileItems>& targetItems) {
    TLangsVarInfRec* target;
    if (!targetItems || !targetItems->TryGetItem(targetIndex, target)) return false;
    MakeItemAlias(items, item, *target, targetItems, std::string(), amLinked);
    return true;
}

void MakeTypeAlias(ILangsFileItems* items, TLangsVarInfRec& item, const std::string& typeName, uint8_t kind,
                   const std::string& params, const std::string& aliasText) {
    SetItemLink(item, items, nullptr, -1);
    item.EditAlias().LinkKind = CombineKinds(item, nullptr, kind);
    item.Kind = ikAlias;
    item.EditAlias().AliasMode = amTypeName;
    item.TypeName = typeName;
    item.ValueType = vtObject;
    item.Params = params;
    item.EditAlias().AliasText = aliasText;
}

// Refers to source by its qualified name instead of a link, so item holds no pointer to
// sourceItems; when viaClass is reported, item stays as it was.
bool MakeItemTypeAliasOf(ILangsFileItems* items, TLangsVarInfRec& item, const TLangsVarInfRec& source,
                         ILangsFileItems* sourceItems) {
    std::string name;
    bool viaClass;
    BuildItemQualifiedName(source, sourceItems, true, true, name, viaClass);
    if (viaClass) return false;
    MakeTypeAlias(items, item, name, source.Kind, source.Params, source.TypeName);
    return true;
}

// Here b is the item's own kind and a the other's. A property over a method becomes ikFunction
// when ifGlobalMember is set and ikMethod otherwise; a variable over a property stays ikVar. Pairs
// without a rule return the other's kind.
uint8_t CombineKinds(const TLangsVarInfRec& item, const TLangsVarInfRec* other, uint8_t kind) {
    uint8_t b = GetItemEffectiveKind(item);
    uint8_t a = kind != 0 ? kind : (other ? GetItemEffectiveKind(*other) : 0);
    bool globalMember = (item.Flags & ifGlobalMember) != 0;
    switch (b) {
        case ikMethod: return a == ikFunction ? uint8_t(ikMethod) : a;
        case ikProperty:
            if (a == ikMethod || a == ikFunction) return uint8_t(globalMember ? ikFunction : ikMethod);
            if (a == ikVar) return uint8_t(globalMember ? ikVar : ikProperty);
            return a;
        case ikFunction: return a == ikMethod ? uint8_t(ikFunction) : a;
        case ikConst:
        case ikVar:
            if (a == ikMethod || a == ikFunction) return ikFunction;
            if (a == ikProperty || a == ikExport) return b;
            return a;
        default: return a;
    }
}

void CopyItemType(ILangsFileItems* items, TLangsVarInfRec& item, const TLangsVarInfRec& source) {
    if (item.Kind == ikAlias) return;
    if (source.ValueType == vtLinked) {
        IPtr<ILangsFileItems> link;
        GetItemLinkedItems(source, link);
        SetItemLink(item, items, link, source.LinkIndex());
    } else {
        SetItemBaseRefs(item, items, GetItemBaseRefs(source));
    }
    item.ValueType = source.ValueType;
    item.TypeName = source.TypeName;
}

void CopyItemTypeByIndex(ILangsFileItems* items, TLangsVarInfRec& item, int32_t sourceIndex,
                         const IPtr<ILangsFileItems>& sourceItems) {
    TLangsVarInfRec* s;
    if (sourceIndex == -1 || !sourceItems || !sourceItems->TryGetItem(sourceIndex, s)) {
        SetItemLink(item, items, nullptr, -1);
        return;
    }
    if (s->Kind == ikAlias) {
        if (s->Alias().AliasMode == amLinked) {
            IPtr<ILangsFileItems> link;
            GetItemLinkedItems(*s, link);
            SetItemLink(item, items, link, s->LinkIndex());
        } else if (s->Alias().AliasMode >= 0) {
            // With AliasMode 7, item links to item 7 of sourceItems, the store the alias itself is
            // in.
            SetItemLink(item, items, sourceItems, s->Alias().AliasMode);
        } else {
            // The remaining modes name no item to link to, so item keeps the type it had.
            return;
        }
        item.EditAlias().LinkKind = s->Alias().LinkKind;
    } else {
        SetItemLink(item, items, sourceItems, sourceIndex);
        item.EditAlias().LinkKind = s->Kind;
    }
    item.ValueType = vtLinked;
}

}  // namespace orvik
