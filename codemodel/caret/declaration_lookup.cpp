// Declaration lookup and item hints.
#include "codemodel/caret/declaration_lookup.h"

#include "codemodel/caret/call_params.h"
#include "codemodel/caret/caret_hooks.h"
#include "codemodel/caret/caret_items.h"
#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/com_members.h"
#include "codemodel/resolver/item_captions.h"
#include "codemodel/resolver/item_references.h"
#include "codemodel/resolver/member_lookup.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/resolver/path_evaluation.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"
#include "platform/com/type_libraries.h"

#include <cstdlib>

namespace orvik {

// Finds what the word at the caret refers to and writes the answers into itemInfo.
// FindDeclarationAtCaret tries the scope entered at the caret, then a file reference in call
// parameters, then keywords, and last a plain word or a member word. The lookups share the record
// CurLocate points to: they leave their hit there, and the texts, the location and the help flag
// are then filled from it. MarkHelpAvailable has to run after the other fill steps, because for a
// type library value it can point that record at a different item.
bool ShowOwnedItems = false;

namespace {

TLangsVarInfRec* LocatedItem(TLangsItemInfo& itemInfo) {
    const TLangsLocateRec& loc = *itemInfo.CurLocate;
    if (TLangsVarInfRec* rec = CaretItemOf(loc.Items, loc.ItemIndex)) return rec;
    // A nonnegative index that the store does not accept gives null; Rec is not used as a
    // substitute then.
    return loc.ItemIndex < 0 ? loc.Rec : nullptr;  // a record that is no item of a store (the scratch item)
}

bool IsMethodFunctionOrSub(const TLangsVarInfRec& item) {
    return item.Kind == ikMethod || item.Kind == ikFunction || item.Kind == ikSub;
}

// A file the user edits, not a definition file.
bool IsSourceFile(const IPtr<ILangsFileItems>& items) {
    // Without a store or a file the answer is false, so such an item never gives a declaration
    // place.
    IPtr<ILangsFile> file = items ? items->GetFile() : nullptr;
    return file && !file->GetDefinition() && !file->GetLibraryDefinition();
}

std::string FileNameOf(const IPtr<ILangsFileItems>& items) { return items ? items->GetFileName() : std::string(); }

// A top-level name of Items, without regard to case (classes too, which the global index leaves out).
bool FindTopLevelName(const IPtr<ILangsFileItems>& items, const std::string& name, int32_t& index) {
    // The hit of the quick search counts only if the index really yields an item; otherwise the
    // scan below still runs.
    if (items->FindItem(name, false, index, -1) && CaretItemOf(items, index)) return true;
    for (int32_t i = 0, n = items->Count(); i < n; ++i)
        if (TLangsVarInfRec* rec = CaretItemOf(items, i); rec && rec->ParentIndex < 0 && SameTextUTF8(rec->Name, name)) {
            index = i;
            return true;
        }
    index = -1;
    return false;
}

const std::string& CaretWord(const TLangsItemInfo& itemInfo) { return itemInfo.DefInfo.Word; }

// The texts of a found item: has-parameters, description and signature.
void FillFoundTexts(TLangsItemInfo& itemInfo, const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item) {
    itemInfo.DeclHasParams = !item.Params.empty();
    ItemDocText(items, item, itemInfo.HintDescription);
    ItemSignatureLine(items, item, itemInfo.HintSignature);
}

// Texts and location of the located item (when it is an item of a store).
void FillLocated(TLangsItemInfo& itemInfo) {
    const TLangsLocateRec& loc = *itemInfo.CurLocate;
    TLangsVarInfRec* item = LocatedItem(itemInfo);
    if (!item) return;
    // Store and index are copied out of the record, because the calls below receive itemInfo,
    // through which the record can change.
    IPtr<ILangsFileItems> items = loc.Items;
    int32_t index = loc.ItemIndex;
    FillFoundTexts(itemInfo, items, *item);
    // The scratch item has index -1, so it gets its texts but no declaration place.
    if (index >= 0) FillDeclarationLocation(itemInfo, items, index);
}

// The answer of the type library for a member, in the hint fields.
// With TakeType the member's result type becomes the located value's type.
void DescribeComMember(TLangsItemInfo& itemInfo, const std::string& typeName, const std::string& member,
                       bool takeType) {
    TLangsLocateRec& loc = *itemInfo.CurLocate;
    // The resolver's answer fields are emptied first: below, an empty text means "no answer", and
    // a leftover from an earlier call would be shown as this member's.
    itemInfo.ItemKind = 0;
    itemInfo.HasParams = false;
    itemInfo.ResolverText1.clear();
    itemInfo.ResolverText2.clear();
    itemInfo.ResolverText3.clear();
    ResolveTypeLibMember(itemInfo, typeName, member, loc.TypeIndex);
    itemInfo.DeclKind = itemInfo.ItemKind;
    itemInfo.DeclHasParams = itemInfo.HasParams;
    // Signature and description are replaced only by a text that is not empty, so what an earlier
    // step filled in stays. Kind and has-parameters are taken over in any case.
    if (!itemInfo.ResolverText1.empty()) itemInfo.HintSignature = itemInfo.ResolverText1;
    if (!itemInfo.ResolverText2.empty()) itemInfo.HintDescription = itemInfo.ResolverText2;
    if (takeType && !itemInfo.ResolverText3.empty()) loc.TypeName = itemInfo.ResolverText3;
}

// Asks the completion settings for the type of Name; the scratch item of the file items takes it
// and becomes the located item.
bool TypeFromSettings(TLangsItemInfo& itemInfo, const std::string& name) {
    if (name.empty() || !itemInfo.FileItems || !FindEntryTypesHook) return false;
    TILangsFileItems* store = itemInfo.FileItems->GetObject();
    if (!store) return false;
    TLangsVarInfRec* scratch = store->GetScratchItem(itemInfo.Opts);
    if (!FindEntryTypesHook(name, *scratch, itemInfo.LangKind, itemInfo.FileItems)) return false;
    // Set after the hook has filled the record, so the signature line shows the name that was
    // asked for.
    scratch->Name = name;
    TLangsLocateRec& loc = *itemInfo.CurLocate;
    loc.Items = itemInfo.FileItems;
    // Index -1 together with Rec is the form in which LocatedItem recognises an item that is not
    // in a store.
    loc.ItemIndex = -1;
    loc.Rec = scratch;
    loc.TypeName = scratch->TypeName;
    // Only a positive index counts as a type library here: 3 stays 3, while 0 becomes -1 and takes
    // the branches for TypeIndex < 0.
    loc.TypeIndex = scratch->TypeIndex() > 0 ? scratch->TypeIndex() : -1;
    loc.Value = true;
    ItemSignatureLine(itemInfo.FileItems, *scratch, itemInfo.HintSignature);
    return true;
}

// The item of another file: its own file's location; the caret file's scope chain may know the word too.
void FillWithCaretFileOther(TLangsItemInfo& itemInfo) {
    FillLocated(itemInfo);
    MarkHelpAvailable(itemInfo, false);
    TLangsVarInfRec* other = nullptr;
    // Works from the word, the store and the caret position alone, so the located item stays the
    // one from the other file.
    if (itemInfo.FileItems && FindItemInScopeAt(CaretWord(itemInfo), itemInfo.FileItems, itemInfo.CaretPos, other) &&
        other) {
        // Replaces the other declaration that FillLocated may have written just before.
        itemInfo.OtherDeclFile = FileNameOf(itemInfo.FileItems);
        itemInfo.OtherDeclItem = other->Index;
    }
}

// The lookup of the scope range the library model enters at the caret. Answered: the answer is in
// Result; not answered: the general lookup follows.
bool LookupInEnteredScope(TLangsItemInfo& itemInfo, bool& result) {
    // Only scope kind 10 changes this value. When the function returns false, the caller ignores
    // it.
    result = true;
    TCustomLangLib* lib = itemInfo.FileItems ? itemInfo.FileItems->GetLib() : nullptr;
    if (!lib || !lib->EnterScopeAt(itemInfo)) return false;
    TLangsDefInfoRec& d = itemInfo.DefInfo;
    TLangsLocateRec& loc = *itemInfo.CurLocate;
    switch (loc.ScopeRangeKind) {
    case 4:
    case 5:
        if (!d.PropertyName.empty()) return false;
        if (LocateName(itemInfo, d.Word, false)) {
            FillLocated(itemInfo);
            MarkHelpAvailable(itemInfo, false);
        }
        // Answered even when LocateName found nothing: for these kinds a miss does not lead on to
        // the general lookup.
        return true;
    case 8: {
        if (!d.ObjectName.empty()) return false;
        TCustomLangLibData* data = loc.Items ? loc.Items->GetLibData() : nullptr;
        // For kinds 8 and 9 a miss returns false instead, so the general lookup still gets its
        // turn.
        if (!data || !data->LocateWordInRoot(itemInfo, d.Word)) return false;
        FillWithCaretFileOther(itemInfo);
        return true;
    }
    case 9:
        if (!d.ObjectName.empty()) return false;
        if (!FindNameInFileScope(d.Word, loc.Scope, loc.ItemIndex, false, itemInfo)) return false;
        FillWithCaretFileOther(itemInfo);
        return true;
    case 10:
        if (!d.ObjectName.empty()) return false;
        // The one miss that becomes the result of FindDeclarationAtCaret: the scope counts as
        // answered, but with false.
        result = FindDefinitionInFiles(d.Word, itemInfo, 0, -1, -1, nullptr, false);
        if (result) {
            FillLocated(itemInfo);
            MarkHelpAvailable(itemInfo, false);
        }
        return true;
    default:
        return false;
    }
}

void LookupPlainWord(TLangsItemInfo& itemInfo) {
    TLangsDefInfoRec& d = itemInfo.DefInfo;
    // An empty segment before the dot is followed up for two language kinds only: 5 sets a path
    // flag first, 9 goes on unchanged, and for the others the lookup ends without an answer.
    if (d.EmptyDotSegment) {
        if (itemInfo.LangKind == 5) {
            if (itemInfo.Path) itemInfo.Path->Flags |= 0x80;  // a With-block member: no scope walk
        } else if (itemInfo.LangKind != 9) {
            return;
        }
    }
    TLangsLocateRec& loc = *itemInfo.CurLocate;
    loc.Mode = uint8_t(d.Bracket);
    if (itemInfo.Path) itemInfo.Path->SetResolverMode(true);
    // The order decides which declaration wins: names visible at the caret come before definitions
    // in other files, and the completion settings are asked only if both fail.
    bool found = ResolveNameAt(d.Word, itemInfo, 0, -2) || FindDefinitionInFiles(d.Word, itemInfo, 0, -1, -1, nullptr, false);
    if (!found) {
        TypeFromSettings(itemInfo, d.Word);
        return;
    }
    // CurLocate is a pointer, so it is read again after the lookups instead of relying on loc from
    // before them.
    TLangsLocateRec& now = *itemInfo.CurLocate;
    if (TLangsVarInfRec* item = CaretItemOf(now.Items, now.ItemIndex)) {
        FillFoundTexts(itemInfo, now.Items, *item);
        // The item also belongs to a type library. The library's help text then replaces the
        // item's description, but only if it has one.
        if (now.TypeIndex >= 0) {
            itemInfo.DeclKind = item->Kind;
            TComMemberDescription description;
            if (DescribeTypeLibMember(now.TypeIndex, now.TypeName, d.Word, description) && !description.HelpText.empty())
                itemInfo.HintDescription = description.HelpText;
        }
        FillDeclarationLocation(itemInfo, now.Items, now.ItemIndex);
    } else if (now.TypeIndex >= 0) {
        // Known to a type library only, with no item. Text1 serves as the type name, and the
        // member's result type goes into the record, where MarkHelpAvailable below looks for help
        // under that type.
        DescribeComMember(itemInfo, now.Text1, d.Word, true);
    }
    MarkHelpAvailable(itemInfo, false);
}

void LookupMemberWord(TLangsItemInfo& itemInfo) {
    TLangsDefInfoRec& d = itemInfo.DefInfo;
    // What stands before the word must have a type first. If the path cannot be evaluated, the
    // settings are asked for the type of the object name; if they do not know it either, nothing
    // is filled.
    if (!EvaluateCaretPath(itemInfo, 0, 0, 0) && !TypeFromSettings(itemInfo, d.ObjectName)) return;
    if (itemInfo.Path) itemInfo.Path->SetResolverMode(true);
    // A negative type index means the member is sought among parsed items; otherwise the type
    // library describes it.
    if (itemInfo.CurLocate->TypeIndex < 0) {
        if (!LocateContextName(itemInfo, 0)) {
            // Last resort: the settings may know the word itself. The help flag is not set on this
            // way out.
            TypeFromSettings(itemInfo, d.Word);
            return;
        }
        FillLocated(itemInfo);
        MarkHelpAvailable(itemInfo, true);
    } else {
        // A copy, because DescribeComMember takes the name by reference while it passes itemInfo,
        // and with it the record, to the resolver.
        std::string typeName = itemInfo.CurLocate->TypeName;
        // The record keeps the owner's type here. MarkHelpAvailable depends on that: with
        // memberOfWord it finds the type first and then the word among its members.
        DescribeComMember(itemInfo, typeName, d.Word, false);
        MarkHelpAvailable(itemInfo, true);
    }
    const TLangsLocateRec& loc = *itemInfo.CurLocate;
    if (LocatedItem(itemInfo) && itemInfo.HintDescription.empty() && loc.ObjectRef != 0) {
        // Emptied so that a text left by DescribeComMember or an earlier lookup is not taken for
        // the answer of the WMI class.
        itemInfo.ResolverText2.clear();
        LocateWmiClassMember(int(loc.ObjectRef), itemInfo, loc.AliasText, d.Word);
        if (!itemInfo.ResolverText2.empty()) itemInfo.HintDescription = itemInfo.ResolverText2;
    }
}

}  // namespace

// Puts the line together from left to right and leaves out the parts that are empty. With the kind
// text "method", an item Add in its owner Calc, parameters "(a)", type Number and the file
// calc.js, the line is "method  Calc.Add(a) : Number - calc.js".
void ItemSignatureLine(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item, std::string& text) {
    std::string name;
    TLangsVarInfRec* parent = item.ParentIndex >= 0 ? CaretItemOf(items, item.ParentIndex) : nullptr;
    // Variables, constants and items without a parent show their bare name. Others get the
    // parent's name in front if the parent is also the owner, else the full qualified name.
    if (!parent || item.Kind == ikVar || item.Kind == ikConst) {
        name = item.Name;
    } else if (item.Rare().OwnerIndex == item.ParentIndex) {
        std::string parentName;
        DecodeItemText(parent->Name, false, parentName);
        name = parentName + "." + item.Name;
    } else {
        GetItemQualifiedName(item, items.get(), false, name);
    }
    std::string decoded;
    DecodeItemText(name, false, decoded);
    std::string kind;
    GetItemKindText(item, kind);
    text = kind + "  " + decoded + item.Params;
    std::string typeName;
    LangsItemTypeName(item, true, typeName);
    if (!typeName.empty()) text += " : " + typeName;
    std::string fileName = FileNameOf(items);
    if (!fileName.empty()) text += " - " + GetFileName(fileName);
}

void ItemDocText(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item, std::string& text) {
    text.clear();
    // A description that is found but empty counts as none, so an alias can still fall back on its
    // target's text.
    if (items && items->GetItemDescription(item, text) && !text.empty()) return;
    text.clear();
    if (item.Kind == ikAlias && item.Alias().LinkItems && item.LinkIndex() >= 0)
        if (TLangsVarInfRec* target = CaretItemOf(item.Alias().LinkItems, item.LinkIndex()))
            if (!item.Alias().LinkItems->GetItemDescription(*target, text)) text.clear();
}

void FillDeclarationLocation(TLangsItemInfo& itemInfo, const IPtr<ILangsFileItems>& items, int32_t itemIndex) {
    TLangsVarInfRec* item = CaretItemOf(items, itemIndex);
    if (!item) return;
    IPtr<ILangsFileItems> declItems, otherItems;
    int32_t declIndex = -1, otherIndex = -1;
    const bool ownFile = itemInfo.FileItems && items.get() == itemInfo.FileItems.get();
    // An alias counts as standing at the caret within five characters of its start: with StartPos
    // 120, a caret at 125 matches and one at 126 does not.
    if (item->Kind == ikAlias && ownFile && std::abs(item->StartPos - itemInfo.CaretPos) <= 5) {
        // the caret stands on the alias's own declaration: show what it refers to
        int32_t targetIndex = -1;
        IPtr<ILangsFileItems> targetItems;
        // An alias whose target cannot be found leaves all the location answers untouched, the
        // caret word and position included.
        if (!ResolveItemElsewhere(item, itemInfo, 0, targetIndex, targetItems) || !CaretItemOf(targetItems, targetIndex)) return;
        declItems = targetItems;
        declIndex = targetIndex;
        otherItems = items;
        otherIndex = itemIndex;
    } else {
        const TLangsItemInfoRec& found = itemInfo.ItemRec;
        const bool haveFirst = CaretItemOf(found.First.Items, found.First.ItemIndex) != nullptr;
        const bool haveSecond = CaretItemOf(found.Second.Items, found.Second.ItemIndex) != nullptr;
        // When the lookup recorded two items, the second is the declaration and the first the
        // other one; the item passed in is not used.
        if (haveSecond) {
            declItems = found.Second.Items;
            declIndex = found.Second.ItemIndex;
            otherItems = found.First.Items;
            otherIndex = found.First.ItemIndex;
        } else if (!haveFirst || found.Flag) {
            // With no recorded first item, or with Flag set, the item passed in is the
            // declaration. A recorded first item then becomes the other one.
            declItems = items;
            declIndex = itemIndex;
            if (haveFirst) {
                otherItems = found.First.Items;
                otherIndex = found.First.ItemIndex;
            }
        } else {
            // Only the first item is recorded: it fills both roles, so both answers can name the
            // same place.
            declItems = otherItems = found.First.Items;
            declIndex = otherIndex = found.First.ItemIndex;
        }
    }
    // Offsets count from 0 here, so the first character of a file is a place too.
    if (TLangsVarInfRec* decl = CaretItemOf(declItems, declIndex); decl && decl->StartPos >= 0 && IsSourceFile(declItems)) {
        itemInfo.DeclPos = decl->StartPos;
        itemInfo.DeclItem = declIndex;
        itemInfo.DeclFile = FileNameOf(declItems);
    }
    // An item with an owner index of 1 or more is left out unless ShowOwnedItems is on, and one
    // marked ifNotInPath is left out in any case. The fields then keep their earlier values.
    if (TLangsVarInfRec* other = CaretItemOf(otherItems, otherIndex);
        other && other->StartPos >= 0 && IsSourceFile(otherItems) && (other->Rare().OwnerIndex < 1 || ShowOwnedItems) &&
        !(other->Flags & ifNotInPath)) {
        itemInfo.OtherDeclItem = otherIndex;
        itemInfo.OtherDeclFile = FileNameOf(otherItems);
    }
    // Written even if neither place was accepted above, so a filled DeclWord does not mean that a
    // declaration was found.
    itemInfo.DeclWord = CaretWord(itemInfo).empty() ? itemInfo.CaretLineText : CaretWord(itemInfo);
    itemInfo.DeclCaretCol = itemInfo.CaretX;
    itemInfo.DeclCaretLine = itemInfo.CaretY;
}

void MarkHelpAvailable(TLangsItemInfo& itemInfo, bool memberOfWord) {
    if (itemInfo.DefInfo.IsKeyword) return;
    TLangsLocateRec& loc = *itemInfo.CurLocate;
    if (loc.TypeIndex < 0) {
        // The search for the type's definition below goes through itemInfo; the guard makes sure
        // the located item is still the word's own when this returns.
        TLocateSaver saver(itemInfo);
        TLangsVarInfRec* item = LocatedItem(itemInfo);
        if (!item) return;
        if (ItemHasHelp(loc.Items, *item)) {
            itemInfo.Flags |= lifHelpAvailable;
            return;
        }
        std::string typeName;
        LangsItemTypeName(*item, true, typeName);
        // Without help of its own, an item can borrow that of its type's definition. Methods,
        // functions and subs cannot, nor can items with a negative owner index or no type name.
        if (IsMethodFunctionOrSub(*item) || item->Rare().OwnerIndex < 0 || typeName.empty()) return;
        TLangsLocateRec def;
        ClearLangsLocateRec(def);
        if (FindDefinitionInFiles(typeName, itemInfo, 0, -1, -1, &def, true))
            if (TLangsVarInfRec* defItem = CaretItemOf(def.Items, def.ItemIndex); defItem && ItemHasHelp(def.Items, *defItem))
                itemInfo.Flags |= lifHelpAvailable;
        return;
    }
    int32_t kind = 0;
    IPtr<ILangsFileItems> libItems;
    bool known = TypeLibDefinitionHook && TypeLibDefinitionHook(loc.TypeIndex, kind, libItems);
    // Only libraries of kind 1 take their help items from the code model; for the others the flag
    // stays as it is.
    if (!known || kind != 1) return;
    // This one type is looked up in the cached file items named ActX instead of the library's own
    // definition file.
    if (SameText(loc.TypeName, "ITextStream")) {
        libItems = nullptr;
        if (TLangsFilesList* cache = GetLangsFilesList()) cache->FindFileItems("ActX", libItems);
    }
    if (!libItems) return;
    int32_t index = -1;
    if (!FindTopLevelName(libItems, loc.TypeName, index)) return;
    if (memberOfWord) {
        int32_t member = -1;
        // A type that is found but lacks the member gives no help; the type's own help is not
        // offered in its place.
        if (!libItems->FindMember(CaretWord(itemInfo), false, CaretItemOf(libItems, index), member) || !CaretItemOf(libItems, member))
            return;
        index = member;
    }
    TLangsVarInfRec* found = CaretItemOf(libItems, index);
    if (!ItemHasHelp(libItems, *found)) return;
    // The record moves to the definition file's item, since GetHelpTopicAtCaret reads the topic
    // from there. This happens only once help is certain, so a miss leaves the located item alone.
    SetItemRef(loc, index, libItems, -1);
    itemInfo.Flags |= lifHelpAvailable;
}

void FillItemHintInfo(TLangsItemInfo& itemInfo, int32_t itemIndex, const IPtr<ILangsFileItems>& items) {
    TLangsVarInfRec* item = CaretItemOf(items, itemIndex);
    if (!item) return;
    // Has to come first: MarkHelpAvailable takes no item but reads the one in the current record.
    SetItemRef(*itemInfo.CurLocate, itemIndex, items, -1);
    FillFoundTexts(itemInfo, items, *item);
    FillDeclarationLocation(itemInfo, items, itemIndex);
    MarkHelpAvailable(itemInfo, false);
}

bool FindDeclarationAtCaret(TLangsItemInfo& itemInfo) {
    itemInfo.ResetLocate(true);
    bool result = true;
    if (LookupInEnteredScope(itemInfo, result)) return result;

    // The call parameters count here only if they turn out to be a file reference; any other
    // result is dropped by the reset that follows.
    if (FindCallParamsAtCaret(itemInfo, true, false) && (itemInfo.Flags & lifFileReference)) return true;
    itemInfo.ResetLocate(true);
    TLangsDefInfoRec& d = itemInfo.DefInfo;
    if (d.IsKeyword) {
        const std::string& keyword = d.Word.empty() ? d.Keyword : d.Word;
        // The flag for a keyword is set here because MarkHelpAvailable returns at once for
        // keywords.
        if (itemInfo.Opts && itemInfo.Opts->KeywordHasValue(keyword)) itemInfo.Flags |= lifHelpAvailable;
        // The word "this" is a keyword that also stands for an object, so it goes on to be looked
        // up like a name. The comparison is exact: "This" stops here.
        if (keyword != "this") return true;
    }
    if (d.ObjectName.empty()) LookupPlainWord(itemInfo);
    else LookupMemberWord(itemInfo);
    return true;
}

}  // namespace orvik
