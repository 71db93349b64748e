// The small library models. Their item indexes belong to one fill and live in the file's data.
#include "libmodels/jslibs/small_lib_models.h"

#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/text/json.h"
#include "parsers/jstree/js_nodes.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// Catches the few items each small library's model depends on while a file is filled, and steers
// later lookups by their indexes. Underscore moves the members of an aliased item to "_", Jo and
// PhoneJS recognise one function as the current item, and Knockout keeps the members of "ko"
// private until an export call names them. An index of -1 means not found, and BeginFill returns
// to it. The lib classes create the data objects, and the registration at the end ties each to a
// file mask.
constexpr uint32_t kPrivate = 0x8000;

// The store is compared too, because an index has meaning only within its own store. An unset
// index of -1 never matches.
bool IsCurrent(const TLangsItemInfo& ii, const TCustomLangLibData& data, int32_t index) {
    const TLangsLocateRec* ref = ii.CurLocate;
    return index >= 0 && ref && ref->Items.get() == data.GetItems() && ref->ItemIndex == index;
}

}  // namespace

// ---- Underscore ----

void TUnderScoreLibData::BeginFill() {
    TCustomJsLibData::BeginFill();
    UnderscoreIndex = AliasTarget = -1;
}

void TUnderScoreLibData::LocateSpecialItems() {
    TCustomJsLibData::LocateSpecialItems();
    ILangsFileItems* items = GetItems();
    int32_t index = -1;
    TLangsVarInfRec* rec;
    if (!items || !FindChildItem("_", -1, true, index) || !items->TryGetItem(index, rec)) return;
    UnderscoreIndex = index;
    TLangsVarInfRec* target = nullptr;
    IPtr<ILangsFileItems> targetItems;
    // Three outcomes: an alias of an item in this file sets both indexes, a "_" that is no alias
    // keeps only its own index, and an alias that leads elsewhere or cannot be followed clears it.
    // GetItemOwner redirects only in the first case.
    if (rec->Kind == ikAlias && GetAliasTarget(*rec, target, targetItems) && target && targetItems.get() == items)
        AliasTarget = target->Index;
    else if (rec->Kind == ikAlias)
        UnderscoreIndex = -1;
}

bool TUnderScoreLibData::GetItemOwner(const TLangsVarInfRec& item, int32_t& owner, uint32_t flags) {
    // If "_" is item 7 and aliases item 12, a member whose parent is 12 is reported as owned by 7.
    if (AliasTarget >= 0 && UnderscoreIndex >= 0 && item.ParentIndex == AliasTarget) {
        owner = UnderscoreIndex;
        return true;
    }
    return TCustomJsLibData::GetItemOwner(item, owner, flags);
}

std::unique_ptr<TCustomLangLibData> TUnderScoreLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TUnderScoreLibData>(items);
}

// ---- Backbone ----

std::unique_ptr<TCustomLangLibData> TBackboneLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TBackboneLibData>(items);
}

// ---- Jo ----

void TJoLibData::BeginFill() {
    TCustomJsLibData::BeginFill();
    ExtendIndex = -1;
}

void TJoLibData::ItemAdded(int32_t index, TLangsVarInfRec& item) {
    TCustomJsLibData::ItemAdded(index, item);
    // Only an "extend" whose direct parent is named "Function" counts, and the first one is kept.
    if (ExtendIndex >= 0 || item.Name != "extend") return;
    TLangsVarInfRec* parent;
    if (GetItems() && GetItems()->TryGetItem(item.ParentIndex, parent) && parent->Name == "Function") ExtendIndex = index;
}

bool TJoLibData::GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) {
    // Answers true without touching kind, which keeps the value the caller passed in.
    if (IsCurrent(itemInfo, *this, ExtendIndex)) return true;
    return TCustomJsLibData::GetSpecialContext(itemInfo, pos, kind);
}

std::unique_ptr<TCustomLangLibData> TJoLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TJoLibData>(items);
}

// ---- Knockout ----

void TKnockOutLibData::BeginFill() {
    TCustomJsLibData::BeginFill();
    WindowKoIndex = FileKoIndex = ExportSymbolIndex = -1;
}

void TKnockOutLibData::InitRootItem() {
    int32_t window = EnsureWindowItem();
    // Made before the base sets up the root. Without a window item the index stays -1, which turns
    // off the marking of members in ItemAdded.
    if (window >= 0) WindowKoIndex = AddOrUpdateMember("ko", std::string(), 0, vtObject, nullptr, window, ikProperty);
    TCustomJsLibData::InitRootItem();
}

bool TKnockOutLibData::ItemCompleted(int32_t index, TLangsVarInfRec& item, bool defaultAnswer) {
    ILangsFileItems* items = GetItems();
    // The test against WindowKoIndex keeps the window's "ko" from becoming an alias of itself. The
    // file's first other "ko" becomes an alias of it, so both names lead to one item.
    if (FileKoIndex < 0 && item.Name == "ko" && index != WindowKoIndex && items && items->IsValidIndex(WindowKoIndex)) {
        FileKoIndex = index;
        IPtr<ILangsFileItems> self(items);
        MakeItemAliasByIndex(items, item, WindowKoIndex, self);
        return defaultAnswer;
    }
    return TCustomJsLibData::ItemCompleted(index, item, defaultAnswer);
}

void TKnockOutLibData::ItemAdded(int32_t index, TLangsVarInfRec& item) {
    if (WindowKoIndex >= 0 && item.ParentIndex == WindowKoIndex) {
        // Each member starts out private; GetSpecialContext clears the flag once the member is
        // exported.
        item.Flags |= kPrivate;
        if (ExportSymbolIndex < 0 && item.Name == "exportSymbol") ExportSymbolIndex = index;
    }
    TCustomJsLibData::ItemAdded(index, item);
}

// Handles calls of exportSymbol by resolving the source text of the second argument. For
// ko.exportSymbol("observable", ko.observable) the text "ko.observable" is looked up and the item
// found loses its private flag. Fewer than two arguments go to the base.
bool TKnockOutLibData::GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) {
    TAcornFillFileItems* filler = AcornFillerOf(itemInfo);
    if (!filler || !IsCurrent(itemInfo, *this, ExportSymbolIndex))
        return TCustomJsLibData::GetSpecialContext(itemInfo, pos, kind);
    TJsStatementInfo* statement = filler->JsStatement();
    TJsonValue* call = statement && statement->Kind == jnCall ? statement->Node : nullptr;
    TJsonValue* args = call ? JsArray(call, "arguments") : nullptr;
    if (!args || args->Count() < 2) return TCustomJsLibData::GetSpecialContext(itemInfo, pos, kind);
    const std::string text = filler->NodeSourceText(args->Item(1));
    // ResolveExpression gets no result record and leaves its answer in CurLocate, so the location
    // and the path are saved here and put back below; otherwise the caller would go on with the
    // exported member instead of the call.
    TLangsLocateRec saved = *itemInfo.CurLocate;
    TLangsPathInfo copy;
    if (itemInfo.Path) copy.Assign(*itemInfo.Path);
    if (!text.empty() && ResolveExpression(text, itemInfo, 0, -2, -1, nullptr, reFreshPath)) {
        const TLangsLocateRec& found = *itemInfo.CurLocate;
        // Items of other stores are left alone, and the mask clears this one flag only.
        if (found.Items.get() == GetItems() && found.Rec) found.Rec->Flags &= ~kPrivate;
    }
    *itemInfo.CurLocate = saved;
    if (itemInfo.Path) itemInfo.Path->Assign(copy);
    return true;
}

std::unique_ptr<TCustomLangLibData> TKnockOutLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TKnockOutLibData>(items);
}

// ---- PhoneJS ----

void TPhoneJsLibData::BeginFill() {
    TCustomJsLibData::BeginFill();
    DevExpressIndex = ClassIndex = InheritIndex = -1;
}

void TPhoneJsLibData::InitRootItem() {
    TCustomJsLibData::InitRootItem();
    int32_t window = EnsureWindowItem();
    if (window < 0) return;
    DevExpressIndex = AddOrUpdateMember("DevExpress", std::string(), 1, vtObject, nullptr, window, ikProperty);
    // "Class" is added only under an existing "DevExpress"; if either is missing, ClassIndex stays
    // -1 and LocateSpecialItems stops early.
    if (DevExpressIndex >= 0)
        ClassIndex = AddOrUpdateMember("Class", "()", 1, vtVariant, nullptr, DevExpressIndex, ikMethod);
}

void TPhoneJsLibData::LocateSpecialItems() {
    TCustomJsLibData::LocateSpecialItems();
    if (ClassIndex < 0) return;
    if (InheritIndex < 0) FindChildItem("inherit", ClassIndex, true, InheritIndex);
    if (InheritIndex < 0) InheritIndex = AddOrUpdateMember("inherit", "(members)", 0, vtVariant, nullptr, ClassIndex, ikMethod);
}

void TPhoneJsLibData::ItemReplaced(TLangsVarInfRec& oldItem, TLangsVarInfRec& newItem) {
    TCustomJsLibData::ItemReplaced(oldItem, newItem);
    if (oldItem.Index != ClassIndex || ClassIndex < 0) return;
    // The old "inherit" index belongs to the replaced item, so it is dropped and searched for
    // again under the new one.
    ClassIndex = newItem.Index;
    InheritIndex = -1;
    FindChildItem("inherit", ClassIndex, true, InheritIndex);
}

bool TPhoneJsLibData::AcceptsContext(void* context, TLangsItemInfo& itemInfo) {
    return IsCurrent(itemInfo, *this, InheritIndex) || TCustomJsLibData::AcceptsContext(context, itemInfo);
}

std::unique_ptr<TCustomLangLibData> TPhoneJsLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TPhoneJsLibData>(items);
}

// ---- registration ----

void RegisterSmallLibModels() {
    TLangsLibList* libs = GetLangsLibList();
    TLibInfo* info = GetLibInfo();
    // Registers the class first, then its mask. A name such as "underscore-min.js" fits
    // "underscore*.js" and selects that model.
    auto add = [&](TLangLibClass cls, const char* mask) {
        libs->RegisterLibClass(cls);
        info->AddFileMask(cls, mask);
    };
    add(LibClassOf<TUnderScoreLib>(), "underscore*.js");
    add(LibClassOf<TBackboneLib>(), "backbone*.js");
    add(LibClassOf<TJoLib>(), "jo*.js");
    add(LibClassOf<TKnockOutLib>(), "knockout*.js");
    add(LibClassOf<TPhoneJsLib>(), "dx.phonejs*.js");
}

}  // namespace orvik
