// Operations on one item record and the vocabulary of kinds.
#include "codemodel/items/code_items.h"

#include "codemodel/items/member_access_paths.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/lookup/locate_record.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/text/strings.h"

namespace orvik {

// Names, tests, fills and resets single item records, and copies a record's data into a locate
// record for lookups. A record knows its parent only by ParentIndex, so functions that need the
// parent chain also take the store and climb it step by step. Aliases carry the kind of their
// target in LinkKind, and several tests judge them by that instead of their own kind. Rarely set
// fields are read without making a side record, and the setters avoid making one for an empty
// value. Codes without a name give an empty string.
void GetItemKindName(uint8_t kind, std::string& name) {
    static const char* const valueTypes[] = {"Variant", "Number", "Boolean", "String",
                                             "Object",  "Array",  "Date",    "Currency"};
    if (kind >= 1 && kind <= 8) {
        name = valueTypes[kind - 1];
        return;
    }
    switch (kind) {
        case ikMethod: name = "method"; break;
        case ikProperty: name = "property"; break;
        case ikFunction: name = "function"; break;
        case ikConst: name = "const"; break;
        case ikVar: name = "var"; break;
        case ikName: name = "name"; break;
        case ikId: name = "id"; break;
        case ikSub: name = "sub"; break;
        case ikLabel: name = "label"; break;
        case ikClass: name = "class"; break;
        case ikKeyword: name = "keyword"; break;
        case ikModule: name = "module"; break;
        case ikConfig: name = "config"; break;
        case ikEvent: name = "event"; break;
        default: name.clear();
    }
}

// An alias answers with the kind of its target. LinkKind starts at 0, so an alias whose link was
// never filled in has kind 0 and gets an empty kind name.
uint8_t GetItemEffectiveKind(const TLangsVarInfRec& item) { return item.Kind == ikAlias ? item.Alias().LinkKind : item.Kind; }

// The flags win over the kind, and the interface flag wins over the type flag, so an item carrying
// both reads "interface".
void GetItemKindText(const TLangsVarInfRec& item, std::string& text) {
    if (item.Flags & ifInterface) text = "interface";
    else if (item.Flags & ifType) text = "type";
    else GetItemKindName(GetItemEffectiveKind(item), text);
}

bool IsValueItem(const TLangsVarInfRec& item) {
    switch (item.Kind) {
        case ikProperty: case ikConst: case ikVar: case ikName: case ikId: case ikExport: case ikModule: return true;
        // A method or function counts as a value only in language kind 6, the one LanguageKindName
        // calls "js".
        case ikMethod: case ikFunction: return item.LangKind == 6;
        default: return false;
    }
}

// The order of the arguments matters: an array as typeA matches every typeB, but (vtNumber,
// vtArray) is false while (vtString, vtArray) is true. Variant and String are interchangeable on
// either side.
bool ValueTypeMatches(uint8_t typeA, uint8_t typeB) {
    if (typeA == vtVariant || typeA == vtString) return typeB == vtVariant || typeB == vtString || typeB == vtArray;
    if (typeA == vtArray) return true;
    return typeA == typeB;
}

bool IsCallableItem(const TLangsVarInfRec* item) {
    return item && (item->Kind == ikMethod || item->Kind == ikFunction || item->Kind == ikSub);
}
bool IsMethodOrFunction(const TLangsVarInfRec& item) { return item.Kind == ikMethod || item.Kind == ikFunction; }
bool IsLabelOrClass(const TLangsVarInfRec* item) { return item && (item->Kind == ikLabel || item->Kind == ikClass); }
bool IsPropertyItem(const TLangsVarInfRec& item) { return item.Kind == ikProperty; }

bool IsFunctionOrClass(const TLangsVarInfRec& item) {
    if (item.Kind == ikFunction || item.Kind == ikClass) return true;
    return item.Kind == ikAlias && (item.Alias().LinkKind == ikFunction || item.Alias().LinkKind == ikClass);
}

// A class counts even with no members yet. An alias of a variable counts when its value type is
// Object, since its members belong to the target and not to this record.
bool ItemHasMembers(const TLangsVarInfRec& item) {
    if (item.Kind == ikClass || GetChildIndexCount(item.Members) > 0) return true;
    return item.Kind == ikAlias && item.Alias().LinkKind == ikVar && item.ValueType == vtObject;
}

bool IsObjectValue(const TLangsVarInfRec& item) { return item.ValueType == vtObject || item.ValueType == vtLinked; }

// Looks at the direct parent only: an item inside a method of a class is not a member of that
// class. Parent index 0 is accepted here, unlike in the qualified name walk.
bool IsClassMember(const TLangsVarInfRec& item, ILangsFileItems* items) {
    TLangsVarInfRec* parent;
    return items && item.ParentIndex >= 0 && items->TryGetItem(item.ParentIndex, parent) && parent->Kind == ikClass;
}

bool IsHtmlFileType(uint8_t fileType) { return fileType >= 3 && fileType <= 5; }

std::string LanguageKindName(uint8_t langKind) {
    switch (langKind) {
        case 1: return "xml";
        case 3: return "php";
        case 4: return "css";
        case 5: return "vbs";
        case 6: return "js";
        case 7: return "yaml";
        case 8: return "perl";
        case 9: return "python";
        case 10: return "kivi";
        case 11: return "ini";
        case 12: return "bat";
        case 13: return "cpp";
        case 14: return "pas";
        case 17: return "lua";
        case 18: return "tcl";
        case 19: return "dart";
        case 20: return "shell";
        case 21: return "java";
        default: return std::string();
    }
}

// The accepted range is wider than the set of named languages: 24 is kept although
// LanguageKindName returns an empty string for it.
uint8_t ValidLanguageKind(int value) { return value >= 0 && value <= 24 ? uint8_t(value) : 0; }

std::string HostKindName(uint8_t hostKind) {
    static const char* const names[] = {"", "hoHTML", "hoASP", "hoWSH", "hoNodeJs", "hoPython"};
    return hostKind <= 5 ? names[hostKind] : std::string();
}

uint8_t ParseHostKind(const std::string& text) {
    // A leading part of a name selects it, as the joined-list search always did.
    static const char joined[] = "HOHTML\x01HOASP\x01HOWSH\x01HONODEJS\x01HOPYTHON";
    // Each start is the previous one plus the length of the name and its separator byte: "HOHTML"
    // takes 6 + 1, so "HOASP" starts at 7. A change to the joined text must be carried over here.
    static const size_t starts[] = {0, 7, 13, 19, 28};
    if (text.empty()) return 0;
    std::string key = UpperCaseUTF8(text);
    // The first match counts: "ho" is found at 0 and gives 1, "how" is found at 13 and gives 3.
    // "html" is found at 2, which is no start, and gives 0.
    size_t at = std::string_view(joined).find(key);
    if (at == std::string::npos) return 0;
    for (size_t i = 0; i < 5; ++i)
        if (starts[i] == at) return uint8_t(i + 1);
    return 0;
}

uint8_t ClampHostKind(int value) { return value >= 0 && value <= 6 ? uint8_t(value) : 0; }

// Out-of-range values fall back to 2, not to 0 as with the language and host kinds.
int ValidCompletionTypeKind(int value) { return value >= 0 && value <= 4 ? value : 2; }

// Puts parent names in front while climbing. For a member m of class C in module M, the result is
// "C.m" without stopAtClass. With it the class is left out, viaClass is set and the walk goes on
// to give "M.m".
void BuildItemQualifiedName(const TLangsVarInfRec& item, ILangsFileItems* items, bool stopAtClass,
                            bool stopAtGlobalParent, std::string& name, bool& viaClass) {
    name = item.Name;
    viaClass = false;
    if (item.Kind == ikClass && stopAtClass) return;
    if (!items) return;
    const TLangsVarInfRec* cur = &item;
    // A parent chain never holds more items than the store; more steps would mean a cycle.
    for (int32_t steps = items->Count(); cur->ParentIndex > 0 && steps >= 0; --steps) {
        TLangsVarInfRec* p;
        if (!items->TryGetItem(cur->ParentIndex, p)) return;
        switch (p->Kind) {
            case ikMethod:
            case ikFunction:
                // A function ends the name whether or not it is added. It is added only when it
                // has members and the current item's OwnerIndex is negative; an OwnerIndex that
                // was never set reads 0 and adds nothing.
                if (!(p->Flags & ifNotInPath) && cur->Rare().OwnerIndex < 0 && GetChildIndexCount(p->Members) > 0)
                    name = p->Name + "." + name;
                return;
            case ikProperty: case ikConst: case ikVar: case ikName: case ikModule:
                // Members of such a parent are reachable by their bare name, so the parent and
                // everything above it stay out.
                if (stopAtGlobalParent && (p->Flags & ifGlobalMembers)) return;
                name = p->Name + "." + name;
                cur = p;
                break;
            case ikClass:
                if (stopAtClass) {
                    viaClass = true;
                    cur = p;
                    break;
                }
                if (!(stopAtGlobalParent && (p->Flags & ifGlobalMembers))) name = p->Name + "." + name;
                return;
            default:
                return;  // built-in types and any other kind end the name
        }
    }
}

void GetItemQualifiedName(const TLangsVarInfRec& item, ILangsFileItems* items, bool stopAtClass, std::string& name) {
    bool viaClass;
    BuildItemQualifiedName(item, items, stopAtClass, true, name, viaClass);
}

// True at once for a positive OwnerIndex or a store with enabled library data; otherwise an
// ancestor with a positive OwnerIndex decides.
bool ItemHasOwnerIndex(const TLangsVarInfRec& item, ILangsFileItems* items) {
    if (item.Rare().OwnerIndex > 0) return true;
    if (items) {
        TCustomLangLibData* data = items->GetLibData();
        if (data && data->Enabled) return true;
    }
    // Only an explicit -1 sends the search up the parents; the default of 0 means no owner.
    if (item.Rare().OwnerIndex != -1 || !items) return false;
    const TLangsVarInfRec* cur = &item;
    for (int32_t steps = items->Count(); cur->ParentIndex >= 0 && steps >= 0; --steps) {
        TLangsVarInfRec* p;
        // Index 0 is a valid parent in this walk, so a record that names itself as parent has to
        // be caught here. The step limit ends longer cycles.
        if (!items->TryGetItem(cur->ParentIndex, p) || p == cur) return false;
        if (p->Rare().OwnerIndex > 0) return true;
        cur = p;
    }
    return false;
}

bool SetItemDefinition(TLangsVarInfRec& item, uint8_t defKind, int32_t defRef, bool onlyIfEmpty,
                       const std::string& text) {
    if (onlyIfEmpty && item.DefKind() != 0) return false;
    item.SetDefKind(defKind);
    // An all-empty definition makes no side record. If one exists it is written even with empty
    // values, or the old DefRef and DefText would survive beside the new kind.
    if (item.HasRare() || defRef != 0 || !text.empty()) {
        TLangsVarInfRare& rare = item.EditRare();
        rare.DefRef = defRef;
        rare.DefText = text;
    }
    return true;
}

bool SetItemInstance(TLangsVarInfRec& item, uint8_t state, int32_t index, bool onlyIfEmpty) {
    // State 0 alone marks the instance as unset; the index is not consulted, because 0 is also its
    // default.
    if (onlyIfEmpty && item.InstanceState != 0) return false;
    item.InstanceState = state;
    item.InstanceIndex = index;
    return true;
}

bool GetItemInstanceIndex(ILangsFileItems* items, int32_t index, int32_t& instanceIndex) {
    TLangsVarInfRec* rec;
    if (items && items->TryGetItem(index, rec) && rec->InstanceState == 1) {
        instanceIndex = rec->InstanceIndex;
        return true;
    }
    instanceIndex = -1;
    return false;
}

// The "this" item directly follows the instance item: instance 40 gives 41. On failure the index
// stays -1 and is not raised to 0, which would look like a real index.
bool GetItemThisIndex(ILangsFileItems* items, int32_t index, int32_t& thisIndex) {
    bool ok = GetItemInstanceIndex(items, index, thisIndex);
    if (ok) ++thisIndex;
    return ok;
}

void SetItemObjectType(TLangsVarInfRec& item, const std::string& typeName) {
    item.ValueType = vtObject;
    item.TypeName = typeName;
    if (item.Kind == ikAlias) {
        item.Kind = ikVar;
        // The mode must be set explicitly, because a mode of 0 or above is read as a target index
        // in the alias's own store.
        item.EditAlias().AliasMode = amNone;
    }
}

void ClearVarInfRec(TLangsVarInfRec& rec) {
    // The index is the record's place in its store and has to outlive the reset.
    int32_t index = rec.Index;
    // The fresh record has no side records, so both index deltas are 0 when Cleared is set below.
    // Setting Cleared on a record with a stored index would shift that index: 5 would read as 4.
    rec = TLangsVarInfRec();
    rec.Index = index;
    rec.Cleared = true;  // the type and link indexes read -1
    // A record without an index of its own keeps the fresh parent value 0.
    if (index != -1) rec.ParentIndex = -1;
}

void ResetVarInfRec(TLangsVarInfRec& rec) { ClearVarInfRec(rec); }

void ResetVarInfRec(TLangsVarInfRec& rec, uint32_t flags) {
    ClearVarInfRec(rec);
    rec.Flags = flags;
}

// Returns the position of the new record. Its Index field is left at 0 and does not follow that
// position.
int AppendVarInfRec(TLangsVarInfArray& recs) {
    TLangsVarInfRec r;
    ClearVarInfRec(r);
    recs.push_back(std::move(r));
    return int(recs.size() - 1);
}

// Returns the position of the first new record; with a count of 0 that is the current size, where
// no record exists.
int AppendVarInfRecs(TLangsVarInfArray& recs, int count) {
    int first = int(recs.size());
    for (int i = 0; i < count; ++i) AppendVarInfRec(recs);
    return first;
}

bool AcceptCompletionItem(const TLangsVarInfRec& item, bool inMemberContext, bool allowInterfaces, bool allowTypes,
                          TStringListUTF8& names) {
    uint32_t hidden = inMemberContext ? 0x10009000u : 0x10000000u;
    if (!allowTypes) hidden |= 0xC;
    // Comes after the type mask on purpose: with allowTypes false and allowInterfaces true,
    // interfaces pass and types stay out.
    if (allowInterfaces) hidden &= ~uint32_t(0x4);
    if (item.Flags & hidden) return false;
    if (names.IndexOf(item.Name) >= 0) return false;
    // Only accepted items reach this line, so a rejected item never blocks a later one of the same
    // name. Names without the flag are not recorded and may be offered repeatedly.
    if (item.Flags & ifUniqueName) names.Add(item.Name);
    return true;
}

void MarkPathExternal(const TLangsLocateRec& locateRec, TLangsPathInfo& path) {
    if (locateRec.Scope > 0 || (locateRec.Rec && (locateRec.Rec->Flags & ifCrossFile))) path.AddFlags(256);
}

// Points the reference at an item and copies the fields lookups need; later changes to the record
// do not reach those copies. A scope of -1 keeps the present scope.
void SetItemRef(TLangsLocateRec& ref, int32_t itemIndex, const IPtr<ILangsFileItems>& items, int32_t scope) {
    ref.ItemIndex = itemIndex;
    ref.Items = items;
    if (scope != -1) ref.Scope = scope;
    TLangsVarInfRec* rec = nullptr;
    if (items) items->TryGetItem(itemIndex, rec);
    ref.Rec = rec;
    if (rec) {
        ref.Global = (rec->Flags & ifGlobalRef) != 0;
        // Mode is read and not set here, so it must be right before the call. An alias is a value
        // in each mode, other items only in mode 0.
        ref.Value = rec->Kind == ikAlias || (ref.Mode == 0 && IsValueItem(*rec));
        ref.TypeIndex = rec->TypeIndex();
        ref.ObjectRef = rec->Rare().ObjectRef;
        ref.TypeName = rec->TypeName;
        ref.AliasText = rec->Alias().AliasText;
    } else {
        // With no store or a bad index each copied field is blanked, so nothing of the former
        // target shows through. ItemIndex still holds the index asked for.
        ref.Global = false;
        ref.Value = false;
        ref.TypeIndex = -1;
        ref.ObjectRef = 0;
        ref.TypeName.clear();
        ref.AliasText.clear();
    }
    // The path described the former target, so it is dropped in both cases.
    ref.MemberPath.clear();
    ref.PathPos = -1;
}

// Changes the store alone; the record pointer and the copied fields stay as they were.
void SetLocateItems(TLangsLocateRec& ref, const IPtr<ILangsFileItems>& items) {
    if (ref.Items.get() != items.get()) ref.Items = items;
}

bool ItemLanguageMatches(const TLangsItemInfo& itemInfo, const TLangsVarInfRec& item, ILangsFileItems* items) {
    IPtr<ILangsFile> file = items ? items->GetFile() : nullptr;
    if (file && file->HasFlag(11)) return true;
    uint8_t kind = file ? file->GetHighlighterKind() : itemInfo.LangKind;
    switch (kind) {
        case 1: case 5: case 6: case 24:
            // The item's own kind is not compared with the file's here: a kind 6 item fits a file
            // of kind 1, but a kind 1 item does not.
            return item.LangKind == 5 || item.LangKind == 6 || item.LangKind == 24;
        default:
            return item.LangKind == kind;
    }
}

}  // namespace orvik
