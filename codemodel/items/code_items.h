// One code item (the item record), the vocabulary of kinds, value types, flags, language and host
// kinds, and the small operations on one record.
#pragma once

#include "codemodel/items/item_text.h"
#include "codemodel/items/made_on_write.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/core/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

class TStringListUTF8;
class TLangsPathInfo;
struct TLangsLocateRec;
struct TLangsItemInfo;

// Item kinds.
enum : uint8_t {
    ikAnonymous = 0, ikMethod = 9, ikProperty = 10, ikFunction = 11, ikConst = 12, ikVar = 14, ikName = 15,
    ikId = 16, ikSub = 17, ikAlias = 18, ikLabel = 19, ikClass = 30, ikKeyword = 31, ikLink = 100,
    ikInstance = 201, ikExport = 202, ikModule = 210, ikConfig = 230, ikEvent = 231
};

// Value types; vtLinked takes the value type of the linked item.
enum : uint8_t { vtNone = 0, vtVariant = 1, vtNumber, vtBoolean, vtString, vtObject, vtArray, vtDate, vtCurrency,
                 vtLinked = 18 };

// Item flags the code model gives behaviour to.
enum : uint32_t {
    ifInterface = 0x4, ifType = 0x8, ifDocType = 0x100, ifDescription = 0x800, ifHidden1 = 0x1000,
    ifUniqueName = 0x2000, ifAlwaysFiled = 0x4000, ifHidden2 = 0x8000, ifGlobalRef = 0x100000,
    ifGlobalMembers = 0x200000, ifGlobalMember = 0x800000, ifNoUsage = 0x2000000, ifExport = 0x4000000,
    ifNotInPath = 0x8000000, ifInternal = 0x10000000, ifCrossFile = 0x20000000,
    ifAnonymousHolder = 0x1A000000, ifAliasCopied = 0x2000090C
};

// Positions kept in StartPos/EndPos besides real offsets.
constexpr int32_t posFromText = -100;   // EndPos of an entry made from a line of text
constexpr int32_t posInstance = -1;     // StartPos of an instance-object item
constexpr int32_t posClassLookup = -2;  // StartPos/OwnerIndex of a class made by the class lookup

// Alias modes (values 0 and above: target index in the alias's own store).
constexpr int32_t amNone = -1, amLinked = -3, amTypeName = -4;

// An item in a store: (store, index).
struct TLangsRefrence {
    IPtr<ILangsFileItems> Items;
    int32_t Index = -1;
};
// Base references are shared: an array once handed out is never changed; a change replaces it.
using TLangsRefrenceArray = std::shared_ptr<const std::vector<TLangsRefrence>>;

// The fields almost every item leaves unset, kept in a side record that a record makes the first
// time one of them is set.
struct TLangsVarInfRare {
    TLangsRefrenceArray BaseRefs;
    IPtr<IInterface> Attachment;
    TItemText ExtraText1, ExtraText2;
    TItemText DefText;
    int32_t DefEnd = -1;  // where the definition ends; -1 when unset
    int32_t DefRef = 0;
    uint32_t ObjectRef = 0;
    int32_t OwnerIndex = 0;
    // The type-library index less the record's unset index (see TLangsVarInfRec::Cleared), so that
    // a side record made for another field reads it as unset; read through TypeIndex().
    uint32_t TypeIndexDelta = 0;
    uint8_t DefKind = 0;
    uint8_t Marker = 0;
    uint8_t ResolveMark = 0;
};

// The fields of an alias or of an item linked to another one, which most items are not.
struct TLangsVarInfAlias {
    IPtr<ILangsFileItems> LinkItems;
    TItemText AliasText;
    TItemText ClassName;  // the base class; set on few items
    int32_t AliasMode = 0;
    uint32_t LinkIndexDelta = 0;  // as TypeIndexDelta; read through LinkIndex()
    uint8_t LinkKind = 0;
};

// One code item. Positions are 0-based byte offsets; the codes above keep their meaning.
// A fill makes tens of thousands of these per megabyte of source: the fields are grouped by size
// (no padding), and the texts are 4-byte handles, shared by the items of a fill that carry the
// same text. The rarely set fields are read through Rare() and set through EditRare(), those of
// aliases and links through Alias() and EditAlias(); the type and link indexes, the definition
// kind and the marker through the accessors below, which make no side record for an unset value.
struct TLangsVarInfRec {
    TItemText Name;
    TItemText TypeName;
    TItemText Params;
    TVarNameIndexRec Members;
    TMadeOnWrite<TLangsVarInfRare> RareFields;
    TMadeOnWrite<TLangsVarInfAlias> AliasFields;
    int32_t Index = 0;
    int32_t ParentIndex = 0;
    int32_t StartPos = 0, EndPos = 0;
    // Where the name is visible (-1: no limit) and where its declaration's scope ends (the end
    // marker); -1 when unset.
    int32_t VisStart = -1, VisEnd = -1;
    int32_t EndMarker = -1;
    int32_t Tag = 0;
    uint32_t Flags = 0;
    int32_t InstanceIndex = 0;
    uint8_t Kind = 0;
    uint8_t LangKind = 0;
    uint8_t ValueType = 0;
    uint8_t InstanceState = 0;
    // Set by ClearVarInfRec: an unset type or link index reads -1 instead of a fresh record's 0.
    bool Cleared = false;

    const TLangsVarInfRare& Rare() const noexcept { return RareFields.Get(); }
    TLangsVarInfRare& EditRare() { return RareFields.Edit(); }
    bool HasRare() const noexcept { return RareFields.Made(); }
    const TLangsVarInfAlias& Alias() const noexcept { return AliasFields.Get(); }
    TLangsVarInfAlias& EditAlias() { return AliasFields.Edit(); }
    bool HasAlias() const noexcept { return AliasFields.Made(); }
    // An empty text on an item that has no alias fields leaves it without them.
    void SetAliasText(std::string_view text) {
        if (!text.empty() || HasAlias()) EditAlias().AliasText = text;
    }
    void SetClassName(std::string_view text) {
        if (!text.empty() || HasAlias()) EditAlias().ClassName = text;
    }

    int32_t TypeIndex() const noexcept { return int32_t(Rare().TypeIndexDelta + UnsetIndex()); }
    void SetTypeIndex(int32_t value) {
        if (HasRare() || uint32_t(value) != UnsetIndex()) EditRare().TypeIndexDelta = uint32_t(value) - UnsetIndex();
    }
    int32_t LinkIndex() const noexcept { return int32_t(Alias().LinkIndexDelta + UnsetIndex()); }
    void SetLinkIndex(int32_t value) {
        if (HasAlias() || uint32_t(value) != UnsetIndex()) EditAlias().LinkIndexDelta = uint32_t(value) - UnsetIndex();
    }
    uint8_t DefKind() const noexcept { return Rare().DefKind; }
    void SetDefKind(uint8_t value) {
        if (value || HasRare()) EditRare().DefKind = value;
    }
    uint8_t Marker() const noexcept { return Rare().Marker; }
    void SetMarker(uint8_t value) {
        if (value || HasRare()) EditRare().Marker = value;
    }

private:
    uint32_t UnsetIndex() const noexcept { return Cleared ? uint32_t(-1) : 0u; }
};

// ---- names and kinds ----
void GetItemKindName(uint8_t kind, std::string& name);
uint8_t GetItemEffectiveKind(const TLangsVarInfRec& item);
void GetItemKindText(const TLangsVarInfRec& item, std::string& text);
bool IsValueItem(const TLangsVarInfRec& item);
bool ValueTypeMatches(uint8_t typeA, uint8_t typeB);
bool IsCallableItem(const TLangsVarInfRec* item);
bool IsMethodOrFunction(const TLangsVarInfRec& item);
bool IsLabelOrClass(const TLangsVarInfRec* item);
bool IsPropertyItem(const TLangsVarInfRec& item);
bool IsFunctionOrClass(const TLangsVarInfRec& item);
bool ItemHasMembers(const TLangsVarInfRec& item);
bool IsObjectValue(const TLangsVarInfRec& item);
bool IsClassMember(const TLangsVarInfRec& item, ILangsFileItems* items);
bool IsHtmlFileType(uint8_t fileType);
std::string LanguageKindName(uint8_t langKind);
uint8_t ValidLanguageKind(int value);
std::string HostKindName(uint8_t hostKind);
uint8_t ParseHostKind(const std::string& text);
// Host kinds read from stored settings: values outside 0..6 become 0.
uint8_t ClampHostKind(int value);
int ValidCompletionTypeKind(int value);

// ---- qualified names, owners ----
void BuildItemQualifiedName(const TLangsVarInfRec& item, ILangsFileItems* items, bool stopAtClass,
                            bool stopAtGlobalParent, std::string& name, bool& viaClass);
void GetItemQualifiedName(const TLangsVarInfRec& item, ILangsFileItems* items, bool stopAtClass, std::string& name);
bool ItemHasOwnerIndex(const TLangsVarInfRec& item, ILangsFileItems* items);

// ---- definition and instance fields ----
bool SetItemDefinition(TLangsVarInfRec& item, uint8_t defKind, int32_t defRef, bool onlyIfEmpty,
                       const std::string& text);
bool SetItemInstance(TLangsVarInfRec& item, uint8_t state, int32_t index, bool onlyIfEmpty);
bool GetItemInstanceIndex(ILangsFileItems* items, int32_t index, int32_t& instanceIndex);
bool GetItemThisIndex(ILangsFileItems* items, int32_t index, int32_t& thisIndex);
void SetItemObjectType(TLangsVarInfRec& item, const std::string& typeName);

// ---- record resets ----
void ClearVarInfRec(TLangsVarInfRec& rec);
void ResetVarInfRec(TLangsVarInfRec& rec);
void ResetVarInfRec(TLangsVarInfRec& rec, uint32_t flags);
int AppendVarInfRec(TLangsVarInfArray& recs);
// Own index, item index and parent scope -1, a fresh empty pointer list as its entry list.
void InitScopeRangeRec(TScopeRangeRec& rec);
int AppendVarInfRecs(TLangsVarInfArray& recs, int count);

// ---- completion and lookups ----
bool AcceptCompletionItem(const TLangsVarInfRec& item, bool inMemberContext, bool allowInterfaces, bool allowTypes,
                          TStringListUTF8& names);
void MarkPathExternal(const TLangsLocateRec& locateRec, TLangsPathInfo& path);
void SetItemRef(TLangsLocateRec& ref, int32_t itemIndex, const IPtr<ILangsFileItems>& items, int32_t scope);
void SetLocateItems(TLangsLocateRec& ref, const IPtr<ILangsFileItems>& items);
// Whether Item fits the file of Items: every item when the file takes any language (option 11);
// in a file of language kind 1, 5, 6 or 24 items of kinds 5, 6 and 24; else the kinds are equal.
// Without a file, the language at the caret stands for it.
bool ItemLanguageMatches(const TLangsItemInfo& itemInfo, const TLangsVarInfRec& item, ILangsFileItems* items);

}  // namespace orvik
