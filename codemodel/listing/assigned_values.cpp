// Typing assigned values; COM, WMI and ADSI objects.
#include "codemodel/listing/assigned_values.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/items/item_links.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/listing/listing_guards.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/resolver/member_lookup.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/resolver/path_evaluation.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"
#include "platform/com/type_libraries.h"
#include "platform/com/wmi_classes.h"

namespace orvik {

namespace {

// Works out the type of an assigned expression and writes it into an item, with extra steps for
// calls whose string arguments name a COM, WMI or ADSI object. The expression is resolved into the
// current locate record; for an object-producing item the call arguments are then split, evaluated
// to text and used to replace the type in that record, which is finally copied to the item. A WMI
// object also carries a class name in its alias text and a connection number in ObjectRef, and the
// member listing at the end needs both.
constexpr uint32_t ifObjectProducer = 0x80;  // the item makes objects from its arguments
constexpr uint32_t ifChooserSource = 0x40;   // the item's type is left to the user's choice
constexpr uint32_t WmiMemberKinds = 23;      // completion entries with kind, parameter types and type

// The argument text of a path segment without the parentheses around it.
std::string SegmentArgs(TLangsPathInfo& path, int32_t index) {
    std::string args;
    path.GetSegmentArgs(index, args);
    std::string t = Trim(args);
    if (t.size() >= 2 && t.front() == '(' && t.back() == ')') t = Trim(std::string_view(t).substr(1, t.size() - 2));
    return t;
}

// The value text of a located property, constant or variable, or the name as it stands.
void AppendNameValue(const std::string& name, TLangsItemInfo& itemInfo, std::string& value) {
    if (name.empty()) return;
    // A name that cannot be resolved goes in as plain text, while a resolved item of a kind not
    // listed below adds nothing.
    if (!ResolveNameAt(name, itemInfo, 0, -2)) {
        value += name;
        return;
    }
    const TLangsVarInfRec* rec = itemInfo.CurLocate->Rec;
    if (!rec) return;
    switch (rec->Kind) {
        case ikProperty:
        case ikConst:
        case ikVar:
            value += TrimChars(rec->Alias().AliasText, "\"'");
            break;
        default:
            break;
    }
}

}  // namespace

// Answers tiNotFound when nothing was located, tiLocatedOnly when an item was found but gave no
// type, and tiTyped when the locate record held a type index or a class. With useLocated the
// record must already be filled, since the text is then only tested for being empty.
uint8_t TypeItemFromExpression(const std::string& text, TLangsVarInfRec& item, TLangsItemInfo& itemInfo,
                               bool useLocated, int32_t segmentIndex, uint32_t flags) {
    if (text.empty()) return tiNotFound;
    if (!useLocated && !ResolveExpression(text, itemInfo, 0, -2, segmentIndex, nullptr, flags | 0x40010))
        return tiNotFound;
    uint8_t answer = tiLocatedOnly;
    TLangsLocateRec& ref = *itemInfo.CurLocate;
    // What such a call yields depends on its arguments, so the type is taken from the last path
    // segment. If the arguments name no known object, the whole expression counts as not found.
    if (ref.Rec && (ref.Rec->Flags & ifObjectProducer)) {
        int32_t last = itemInfo.Path ? itemInfo.Path->LastIndex() : -1;
        if (!ResolveCallResultObject(itemInfo, last)) return tiNotFound;
    }
    TLangsLocateRec& cur = *itemInfo.CurLocate;
    if (cur.TypeIndex != -1) {
        answer = tiTyped;
        // The position in this text tells the type: STRING is at 0, BOOLEAN at 7, INTEGER at 15.
        // The literals are split because a hex escape runs on over hex digits, and the B of
        // BOOLEAN is one.
        static const std::string primitives = "STRING\x01" "BOOLEAN\x01" "INTEGER";
        std::string key = UpperCaseUTF8(cur.TypeName);
        // An empty type name (an ADSI object whose type is the user's choice) is no primitive.
        size_t at = key.empty() ? std::string::npos : primitives.find(key);
        if (at == std::string::npos) {
            item.TypeName = cur.TypeName;
            SetItemTypeIndex(item, cur.TypeIndex, itemInfo.FileItems.get());
            // Zero is written only over an existing rare part, to clear an old reference; an item
            // without one does not get it just to hold 0.
            if (cur.ObjectRef != 0 || item.HasRare()) item.EditRare().ObjectRef = cur.ObjectRef;
            item.SetAliasText(cur.AliasText);
            if (item.ValueType == vtNone) item.ValueType = vtObject;
            if (cur.Chooser) item.Flags |= ifChooserSource;
            // Has to come after SetAliasText: for a WMI call it puts the class name found in the
            // arguments in place of the copied alias text.
            TypeWmiObjectFromCall(itemInfo, item);
        } else if (at == 0 || at == 7 || at == 15) {
            static const char* const jsNames[] = {"String", "Boolean", "Number"};
            static const uint8_t valueTypes[] = {vtString, vtBoolean, vtNumber};
            size_t which = at == 0 ? 0 : at == 7 ? 1 : 2;
            // Language kind 6 treats primitives as objects with members, so it gets an object type
            // name such as "Number" where other languages get the plain value type.
            if (item.LangKind == 6) {
                item.ValueType = vtObject;
                item.TypeName = jsNames[which];
            } else {
                item.ValueType = valueTypes[which];
            }
        } else if (item.LangKind == 6) {
            item.ValueType = vtObject;
        }
    } else if (cur.Rec && cur.Rec->Kind == ikClass) {
        // A class that was located without a type index is itself the type, so its name becomes
        // the item's object type.
        answer = tiTyped;
        SetItemObjectType(item, cur.Rec->Name);
    }
    return answer;
}

// Builds an alias item whose AliasMode tells how the target is found: -5 by type index, -4 by the
// qualified name in TypeName, -2 by the class name in TypeName, or the target's own item index. It
// starts at -1, and if it is still -1 at the end the result is false. The item is reset first, so
// its former content is lost on failure too.
bool MakeAliasItemFromExpression(const std::string& text, TLangsVarInfRec& item, TLangsItemInfo& itemInfo,
                                 uint32_t flags, int32_t parentIndex) {
    item = TLangsVarInfRec();
    ClearVarInfRec(item);
    item.LangKind = itemInfo.LangKind;
    if (TypeItemFromExpression(text, item, itemInfo, false, -1, flags) == tiNotFound) return false;
    item.Kind = ikAlias;
    item.Flags = 0x18000000;
    item.EditAlias().AliasMode = -1;
    TLangsLocateRec& ref = *itemInfo.CurLocate;
    ILangsFileItems* own = itemInfo.FileItems.get();
    if (ref.Rec && (ref.Rec->Kind == ikProperty || ref.Rec->Kind == ikVar)) {
        std::string name = text;
        int32_t index = parentIndex;
        // Parent names are put in front one by one: "x" under "b" under "a" becomes "a.b.x". The
        // step count is limited to the number of items, so a loop in the parent links cannot hang
        // this.
        for (int32_t steps = own ? own->Count() : 0; index >= 0 && steps > 0; --steps) {
            TLangsVarInfRec* parent;
            if (!own->TryGetItem(index, parent) || parent->Name.empty()) break;
            name = parent->Name + "." + name;
            index = parent->ParentIndex;
        }
        item.Name = name;
    }
    if (item.TypeIndex() != -1) {
        item.EditAlias().AliasMode = -5;
    } else {
        if (ref.Rec && ref.Rec->Kind != ikClass) {
            if (GetChildIndexCount(ref.Rec->Members) > 0) {
                // With Scope 0 the item index is enough as a link. Otherwise the qualified name is
                // kept, encoded with its module when the store has enabled library data.
                if (ref.Scope == 0) {
                    item.EditAlias().AliasMode = ref.ItemIndex;
                } else {
                    std::string qualified;
                    GetItemQualifiedName(*ref.Rec, ref.Items.get(), false, qualified);
                    TCustomLangLibData* data = ref.Items ? ref.Items->GetLibData() : nullptr;
                    if (data && data->Enabled) {
                        std::string encoded;
                        EncodeModuleQualifiedName(qualified, ref.Items.get(), encoded);
                        qualified = encoded;
                    }
                    item.TypeName = qualified;
                    item.EditAlias().AliasMode = -4;
                }
            } else if (!ref.Rec->TypeName.empty()) {
                // The name is copied because the search may move the locate record away from this
                // item. Its return value is not used; a class it found shows up in CurLocate
                // below.
                std::string typeName = ref.Rec->TypeName;
                FindDefinitionInFiles(typeName, itemInfo, 0, -1, -1, nullptr, true);
            }
        }
        // Read again, so that this covers both a class located by the expression and one just
        // found through the item's type name.
        TLangsLocateRec& now = *itemInfo.CurLocate;
        if (now.Rec && now.Rec->Kind == ikClass) {
            std::string typeName;
            DecodeItemText(now.Rec->Name, false, typeName);
            item.TypeName = std::move(typeName);
            item.EditAlias().AliasMode = -2;
        }
    }
    return item.Alias().AliasMode != -1;
}

// Replaces the type in the locate record by that of the object a call makes, judged by its first
// argument. Three sorts of items are handled: those marked "X=", which take a ProgID, those marked
// "x=", which take a moniker, and the item method of an Enumerator. The segment index must be in
// range, and the result is false when no type could be found.
bool ResolveCallResultObject(TLangsItemInfo& itemInfo, int32_t segmentIndex) {
    TLangsPathInfo* path = itemInfo.Path;
    if (!path || segmentIndex < 0 || segmentIndex >= path->SegmentCount()) return false;
    std::string first, second;
    SplitCallArguments(SegmentArgs(*path, segmentIndex), first, second, itemInfo);
    TLangsLocateRec& ref = *itemInfo.CurLocate;
    const TLangsVarInfRec* rec = ref.Rec;
    if (!rec) return false;
    if (rec->Rare().ExtraText1 == "X=") {
        // The ProgID has to match an entry already in the type-library list; nothing is loaded
        // here.
        int index = -1;
        if (first.empty() || !FindTypeLibInfo(first, index)) return false;
        std::string typeName;
        GetProgIdDefaultType(first, index, typeName);
        if (typeName.empty()) return false;
        ref.TypeName = typeName;
        ref.TypeIndex = index;
        return true;
    }
    if (rec->Rare().ExtraText2 == "x=") {
        if (StartsWithIgnoreCase("winmgmts:", first)) {
            std::string nameSpace, className, typeName;
            ParseWmiMoniker(first, nameSpace, className, typeName);
            // The class named in the moniker is kept here for a later Instances call, which has no
            // argument to take it from.
            ref.AliasText = className;
            int index = -1;
            FindTypeLibInfo("WbemScripting.SWbemLocator", index);
            ref.TypeIndex = index;
            ref.TypeName = "ISWbemServices";
            int conn = 0;
            // Stored plus one, so that connection 0 becomes 1 and 0 can mean no connection.
            // Without a connection the object is still typed, but its members cannot be listed.
            if (ConnectWbemNamespace(nameSpace, conn)) ref.ObjectRef = uint32_t(conn) + 1;
            return index != -1;
        }
        // Unlike winmgmts: above, these prefixes are compared with case.
        const char* progId = StartsWith("LDAP:", first) ? "LDAP" : StartsWith("WinNT:", first) ? "WinNT" : nullptr;
        if (!progId) return false;
        int index = -1;
        if (!FindTypeLibInfo(progId, index)) return false;
        ref.TypeIndex = index;
        // The type name is left empty and Chooser set, as the moniker alone does not give the
        // object's type. TypeItemFromExpression passes this on as ifChooserSource.
        ref.TypeName.clear();
        ref.Chooser = true;
        return true;
    }
    if (itemInfo.LangKind == 6 && rec->Name == "item" && ref.Text1 == "Enumerator") {
        // Copied first, because resolving the collection fills the locate record anew. The type of
        // the collection's elements then becomes the type of the call.
        std::string collection = ref.Text2;
        if (!ResolveExpression(collection, itemInfo, 0, -2, -1, nullptr, 0x10)) return false;
        std::string typeName;
        GetCollectionItemType(itemInfo, typeName);
        itemInfo.CurLocate->TypeName = typeName;
        return !typeName.empty();
    }
    return false;
}

// Gives the evaluated text of the first two arguments; further ones are dropped. Commas inside
// quotes or parentheses do not separate: "a,b", f(1,2), 3 is cut at the commas at 5 and 13, so the
// first argument gives a,b and the second is evaluated from f(1,2). Both are empty for an empty
// argument text.
bool SplitCallArguments(const std::string& args, std::string& first, std::string& second, TLangsItemInfo& itemInfo) {
    first.clear();
    second.clear();
    if (args.empty()) return true;
    std::string quotes = itemInfo.Opts && !itemInfo.Opts->QuoteChars.empty() ? itemInfo.Opts->QuoteChars : "\"";
    char quote = 0;
    int depth = 0;
    size_t commas[2] = {std::string::npos, std::string::npos};
    int found = 0;
    for (size_t i = 0; i < args.size() && found < 2; ++i) {
        char c = args[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (quotes.find(c) != std::string::npos) {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // A closing parenthesis without a partner leaves the depth at 0, so later commas still
            // separate.
            if (depth > 0) --depth;
        } else if (c == ',' && depth == 0) {
            commas[found++] = i;
        }
    }
    EvaluateStringExpression(args.substr(0, commas[0]), itemInfo, first);
    if (commas[0] != std::string::npos) {
        size_t from = commas[0] + 1;
        size_t to = commas[1] == std::string::npos ? args.size() : commas[1];
        EvaluateStringExpression(args.substr(from, to - from), itemInfo, second);
    }
    return true;
}

void EvaluateStringExpression(const std::string& text, TLangsItemInfo& itemInfo, std::string& value) {
    value.clear();
    if (text.empty()) return;
    // Names are resolved into a record of their own, so the caller's located item stays as it was.
    // The restoring object puts the record and the path flags back on every way out, exceptions
    // included; without it CurLocate would point at a dead local.
    TLangsLocateRec fresh;
    ClearLangsLocateRec(fresh);
    TLangsLocateRec* saved = itemInfo.CurLocate;
    uint32_t savedFlags = itemInfo.Path ? itemInfo.Path->Flags : 0;
    struct TRestore {
        TLangsItemInfo& Info;
        TLangsLocateRec* Locate;
        uint32_t Flags;
        ~TRestore() {
            Info.CurLocate = Locate;
            if (Info.Path) Info.Path->Flags = Flags;
        }
    } restore{itemInfo, saved, savedFlags};
    itemInfo.CurLocate = &fresh;
    if (itemInfo.Path) itemInfo.Path->Flags = 0;

    char quote = 0;
    size_t literalStart = 0;
    size_t nameStart = std::string::npos;
    auto endName = [&](size_t end) {
        if (nameStart == std::string::npos) return;
        std::string name = Trim(std::string_view(text).substr(nameStart, end - nameStart));
        nameStart = std::string::npos;
        // Cleared for each name, so that nothing of the name before it is taken for this one.
        ClearLangsLocateRec(fresh);
        AppendNameValue(name, itemInfo, value);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) {
                value.append(text, literalStart, i - literalStart);
                quote = 0;
            }
        } else if (c == ' ') {
            continue;
        } else if (c == '"' || c == '\'') {
            quote = c;
            literalStart = i + 1;
        } else if (c == '&' || c == '+') {
            endName(i);
        } else if (nameStart == std::string::npos) {
            nameStart = i;
        }
    }
    // A literal left open adds nothing, since its text is appended only at the closing quote.
    if (!quote) endName(text.size());
    value = Trim(value);
}

// Takes the WMI class or connection from the call that made the object and stores it in the item.
// True means that the call was one of the known ones, even when ConnectServer could not be
// connected.
bool TypeWmiObjectFromCall(TLangsItemInfo& itemInfo, TLangsVarInfRec& item) {
    TLangsPathInfo* path = itemInfo.Path;
    const TLangsLocateRec& ref = *itemInfo.CurLocate;
    const std::string& typeName = ref.TypeName;
    if (!path || path->SegmentCount() < 2 || typeName.size() < 2) return false;
    // The three type names handled below begin with IS, so this quick test spares other types the
    // evaluation of the arguments.
    if (typeName[1] != 'S' && typeName[1] != 's') return false;
    std::string last;
    path->GetSegmentName(path->LastIndex(), last);
    std::string first, second;
    SplitCallArguments(SegmentArgs(*path, 1), first, second, itemInfo);
    if (SameText(typeName, "ISWbemObjectSet")) {
        if (StartsWithIgnoreCase("ExecQuery", last)) {
            // The class is the word after FROM: in "select * from Win32_Process where x" the match
            // is at 8, the rest starts at 14 and ends at the next space, which gives
            // WIN32_PROCESS. The upper case does no harm, as WMI ignores case in class names.
            std::string query = UpperCaseUTF8(first);
            size_t from = query.find(" FROM ");
            if (from == std::string::npos) return false;
            std::string rest = TrimLeft(std::string_view(query).substr(from + 6));
            item.EditAlias().AliasText = rest.substr(0, rest.find(' '));
            return true;
        }
        // Tested before Instances, which is a prefix of this name and would catch it too.
        if (StartsWithIgnoreCase("InstancesOf", last)) {
            std::string className;
            GetWmiClassName(first, className);
            item.EditAlias().AliasText = std::move(className);
            return true;
        }
        if (StartsWithIgnoreCase("Instances", last)) {
            item.EditAlias().AliasText = ref.AliasText;
            return true;
        }
        return false;
    }
    if (SameText(typeName, "ISWbemObject") && StartsWithIgnoreCase("Get", last)) {
        std::string className;
        GetWmiClassName(first, className);
        item.EditAlias().AliasText = std::move(className);
        return true;
    }
    if (SameText(typeName, "ISWbemServices") && StartsWithIgnoreCase("ConnectServer", last)) {
        int conn = 0;
        // The namespace is the second argument of ConnectServer; the first is the server.
        if (ConnectWbemNamespace(second, conn)) item.EditRare().ObjectRef = uint32_t(conn) + 1;
        return true;
    }
    return false;
}

void InstallAssignedValueHooks() {
    CallResultObjectResolver = [](TLangsItemInfo& itemInfo) {
        TLangsPathInfo* path = itemInfo.Path;
        if (!path) return false;
        // The segment being resolved is used if it is in range, otherwise the last one.
        int32_t segment = path->Index >= 0 && path->Index < path->SegmentCount() ? path->Index : path->LastIndex();
        return ResolveCallResultObject(itemInfo, segment);
    };
}

void RemoveAssignedValueHooks() { CallResultObjectResolver = nullptr; }

void ListWmiObjectMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    const TLangsLocateRec& ref = *itemInfo.CurLocate;
    // A located item keeps its class in its own alias text, and only without an item does the
    // locate record's text count. Without a class or a connection there is nothing to ask WMI for.
    std::string className = ref.Rec ? ref.Rec->Alias().AliasText : ref.AliasText;
    if (className.empty() || ref.ObjectRef == 0) return;
    int conn = int(ref.ObjectRef) - 1;  // the connection index is kept plus one; 0 means none
    try {
        TComList entries;
        ListWmiClassProperties(conn, className, entries, WmiMemberKinds);
        ListWmiClassMethods(conn, className, entries, WmiMemberKinds);
        // The request's list is touched only after both queries are through, so an exception from
        // either leaves it as it was.
        TStringListUTF8& list = request.List();
        for (const TComListEntry& e : entries) list.AddObject(e.Text, IntToObj(e.Object));
    } catch (const std::exception&) {
        // What WMI could not say is left out.
    }
}

}  // namespace orvik
