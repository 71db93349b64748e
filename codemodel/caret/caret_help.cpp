// Help at the caret.
#include "codemodel/caret/caret_help.h"

#include "codemodel/caret/caret_hooks.h"
#include "codemodel/caret/caret_items.h"
#include "codemodel/caret/declaration_lookup.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/item_captions.h"
#include "codemodel/resolver/member_lookup.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/store/file_items_intf.h"

namespace orvik {

namespace {

// The topic another file gives for the located item: the target of an alias, or the definition of
// the item's type.
void TopicElsewhere(TLangsItemInfo& itemInfo, const TLangsVarInfRec& item, std::string& topic) {
    // The lookups below work through itemInfo, and the caller still needs the item that is located
    // now; the guard puts that record back on every return.
    TLocateSaver saver(itemInfo);
    if (item.Kind == ikAlias) {
        int32_t index = -1;
        IPtr<ILangsFileItems> items;
        if (ResolveItemElsewhere(&item, itemInfo, 0, index, items))
            if (TLangsVarInfRec* target = CaretItemOf(items, index)) ItemHelpTopic(items, *target, topic);
        return;
    }
    // The same tests stand in MarkHelpAvailable: a method, function or sub, or an item with a
    // negative owner index, borrows no help from the definition of its type. For these items the
    // help flag and the topic therefore follow one rule.
    if (item.Kind == ikMethod || item.Kind == ikFunction || item.Kind == ikSub || item.Rare().OwnerIndex < 0) return;
    std::string typeName;
    LangsItemTypeName(item, true, typeName);
    if (typeName.empty()) return;
    TLangsLocateRec def;
    ClearLangsLocateRec(def);
    if (!FindDefinitionInFiles(typeName, itemInfo, 0, -1, -1, &def, true)) return;
    if (TLangsVarInfRec* defItem = CaretItemOf(def.Items, def.ItemIndex); defItem && ItemHasHelp(def.Items, *defItem))
        ItemHelpTopic(def.Items, *defItem, topic);
}

}  // namespace

bool HasHelpAtCaret(TLangsItemInfo& itemInfo) {
    if (itemInfo.Flags & lifDeclarationPending) {
        // Cleared before the lookup, so a second call answers from the flag the first one left and
        // does not search again.
        itemInfo.Flags &= ~uint32_t(lifDeclarationPending);
        FindDeclarationAtCaret(itemInfo);
    }
    return itemInfo.Flags & lifHelpAvailable;
}

void GetHelpTopicAtCaret(TLangsItemInfo& itemInfo, std::string& helpFile, std::string& topic) {
    helpFile.clear();
    topic.clear();
    // Forces a new lookup even if one has already run, since the code below reads DefInfo and
    // CurLocate as FindDeclarationAtCaret leaves them.
    itemInfo.Flags |= lifDeclarationPending;
    if (!HasHelpAtCaret(itemInfo)) return;
    const TLangsDefInfoRec& d = itemInfo.DefInfo;
    if (d.IsKeyword) {
        const std::string& keyword = d.Word.empty() ? d.Keyword : d.Word;
        std::string keywordHelpFile;
        // The help file found for a keyword goes into a local and is dropped; only the topic
        // reaches the caller.
        if (itemInfo.Opts) itemInfo.Opts->GetKeywordHelp(keyword, topic, keywordHelpFile);
        return;
    }
    const TLangsLocateRec& loc = *itemInfo.CurLocate;
    TLangsVarInfRec* item = CaretItemOf(loc.Items, loc.ItemIndex);
    if (!item) return;
    if (loc.TypeIndex < 0) {
        // The item's own topic wins. ItemHelpTopic leaves the topic empty when it fails, so
        // TopicElsewhere starts from an empty text.
        if (!ItemHelpTopic(loc.Items, *item, topic)) TopicElsewhere(itemInfo, *item, topic);
        return;
    }
    // A COM value: the help the code model keeps for the type library's items (MarkHelpAvailable
    // located the item in the library's definition file).
    ItemHelpTopic(loc.Items, *item, topic);
}

}  // namespace orvik
