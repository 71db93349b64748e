// The Ext JS model and the helper of "Ext.js".
#include "libmodels/jslibs/extjs_model.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/completion/completion_formatters.h"
#include "codemodel/listing/member_listing.h"
#include "editor/completion/completion_item_text.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/startup/shared_paths.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/json.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"
#include "parsers/jstree/js_nodes.h"
#include "parsers/jstree/js_tree_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

namespace orvik {

namespace {

// Adds Ext JS knowledge to the JavaScript model: class definitions, creation calls, configs and
// xtype names. The version is read from the source before a fill. Calls on Ext met by the reader
// become class items, and the object literals of creation calls are bound to those classes as
// scopes of kind 4. Completion later enters such a scope as the class itself and offers its
// members together with the config lists gathered from added items. Config lists, the index of Ext
// and its member indexes are shared state, written under FStateLock.
constexpr uint8_t ikSpecial = 255;
// The order must match the enum below: AddGlobalItems stores the item index of name i in
// FMembers[i], and its loop runs to the same 9.
const char* const ExtMemberNames[9] = {"apply", "applyIf", "extend",  "define",      "ns",
                                       "namespace", "create", "widget", "createWidget"};
enum { emApply, emApplyIf, emExtend, emDefine, emNs, emNamespace, emCreate, emWidget, emCreateWidget };

// The keys of a class definition: 0 skipped, 1 the base class, 2 static members.
int DefinitionKeyCode(const std::string& key) {
    static const std::pair<const char*, int> Keys[] = {
        {"alias", 0},  {"alternateClassName", 0}, {"config", 0}, {"extend", 1}, {"mixins", 0},
        {"requires", 0}, {"self", 0},             {"singleton", 0}, {"statics", 2}, {"uses", 0}};
    for (const auto& k : Keys)
        if (key == k.first) return k.second;
    // Marks an ordinary key, which ClassifyPathCall adds to the class as a member under its own
    // name.
    return -1;
}

TCustomLangOpts* JsOpts() { return GetLangsOptsList()->GetOpts(6); }

// Folds a null list and a refused index into one null result, so callers can pass a parent index
// of -1 and test just the record.
TLangsVarInfRec* RecOf(ILangsFileItems* items, int32_t index) {
    TLangsVarInfRec* rec = nullptr;
    return items && items->TryGetItem(index, rec) ? rec : nullptr;
}

std::string Unquoted(const std::string& text) {
    std::string s = Trim(text);
    // Needs two characters, so a lone quote is not taken for a pair. Matching ends are removed
    // once, as in 'Ext.Panel' giving Ext.Panel; escapes inside stay as written.
    if (s.size() >= 2 && (s[0] == '"' || s[0] == '\'') && s.back() == s[0]) return s.substr(1, s.size() - 2);
    return s;
}

// The result is a borrowed pointer: the local interface reference ends on return, so the node must
// be kept alive by another owner, such as the argument's own Node.
TJsonValue* NodeOf(const TLangsPathArgInfo& arg) {
    IPtr<IJsonObject> obj = QueryIntf<IJsonObject>(arg.Node);
    return obj ? obj->GetJsonObject() : nullptr;
}

// The index of a root item of that name and kind; -1 when none.
int32_t FindRootItem(ILangsFileItems* items, const std::string& name, int kind) {
    for (int32_t i = 0, n = items->Count(); i < n; ++i) {
        TLangsVarInfRec* rec = items->GetItem(i);
        if (rec->ParentIndex < 0 && rec->Kind == kind && rec->Name == name) return i;
    }
    return -1;
}

// Skips white space of Text from Pos.
size_t SkipWhite(const std::string& text, size_t pos) {
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) <= ' ') ++pos;
    return pos;
}

// Pattern found at Pos, white space of the text skipped; End after it.
bool MatchAt(const std::string& text, size_t pos, std::string_view pattern, size_t& end) {
    // Blanks are skipped before each pattern character, so ";Ext.Version=" also matches ";
    // Ext.Version =". The pattern itself must hold no blanks, since the text's blanks are passed
    // over before the comparison. End is written on success alone.
    for (char c : pattern) {
        pos = SkipWhite(text, pos);
        if (pos >= text.size() || text[pos] != c) return false;
        ++pos;
    }
    end = pos;
    return true;
}

}  // namespace

// ---- TExtJsLibData ----

void TExtJsLibData::SetVersion(const std::string& version) {
    std::string major = version.substr(0, version.find('.'));
    // At most eight digits are accepted, which keeps std::stoi within the range of int. "4.2.1"
    // gives 4, and a text without a dot is taken whole.
    bool whole = !major.empty() && major.size() < 9 &&
                 std::all_of(major.begin(), major.end(), [](unsigned char c) { return std::isdigit(c); });
    MajorVersion = whole ? std::stoi(major) : 0;
    // A version without a numeric major part is not handed to the base class, and MajorVersion is
    // then 0, which switches off the parts that ask for 4.
    if (whole) TCustomJsLibData::SetVersion(version);
}

// ---- TExtJsLib ----

TExtJsLib::TExtJsLib() {
    std::ifstream in(GetDataFolder() + "ExtJsXTypes.txt", std::ios::binary);
    std::vector<std::pair<std::string, std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        std::string name = Trim(line.substr(0, eq));
        if (name.empty()) continue;
        rows.emplace_back(name, eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1)));
    }
    // ClassNameOf searches the names with a binary search, so they must be sorted. Sorting whole
    // pairs before splitting them keeps each class beside its name.
    std::sort(rows.begin(), rows.end());
    for (auto& r : rows) {
        FXTypes.push_back(r.first);
        FXTypeClasses.push_back(r.second);
    }
}

std::unique_ptr<TCustomLangLibData> TExtJsLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TExtJsLibData>(items);
}

// Shared definitions are offered to a definition file and to files whose detected major version is
// 4. Both outputs are reset first, so a false result leaves kind 0 and an empty name.
bool TExtJsLib::GetSharedDefinitions(ILangsFileItems* items, uint8_t& kind, std::string& name) {
    kind = 0;
    name.clear();
    auto* data = items ? dynamic_cast<TExtJsLibData*>(items->GetLibData()) : nullptr;
    IPtr<ILangsFile> file = items ? items->GetFile() : nullptr;
    if (!(file && file->GetDefinition()) && !(data && data->MajorVersion == 4)) return false;
    kind = 6;
    name = "ExtJs";
    return true;
}

std::string TExtJsLib::FindVersion(const std::string& text) {
    static constexpr std::string_view Header = "(function(){var";
    // Limits where the header may start, not how far the checks after it may read, so a large
    // source without the header costs a bounded scan.
    const size_t limit = std::min<size_t>(text.size(), 50000);
    for (size_t at = 0; at < limit; ++at) {
        size_t p;
        if (text[at] != '(' || !MatchAt(text, at, Header, p)) continue;
        // The header is 15 characters long without blanks, and the distances below count from
        // here. In (function(){var v="4.2.1",x;Ext.Version=v the position is 15, the "=" is at 17
        // and the comma at 25, so the text between them is "4.2.1" with its quotes, which are then
        // erased.
        p = at + 15;
        // ";Ext.Version=" within 100 characters, an "=" within 50, the version up to the next ",".
        bool versionFollows = false;
        for (size_t q = p; q < std::min(text.size(), p + 100) && !versionFollows; ++q) {
            size_t e;
            versionFollows = text[q] == ';' && MatchAt(text, q, ";Ext.Version=", e);
        }
        size_t eq = text.find('=', p);
        // The first "=" after the header is taken as the version's assignment whatever the
        // variable is called; the Ext.Version pattern nearby is what tells this source from other
        // scripts that start the same way.
        if (!versionFollows || eq == std::string::npos || eq > p + 50) continue;
        size_t comma = text.find(',', eq + 1);
        if (comma == std::string::npos || comma > eq + 1 + 50) continue;
        std::string version = Trim(text.substr(eq + 1, comma - eq - 1));
        std::erase_if(version, [](char c) { return c == '"' || c == '\''; });
        return version;
    }
    return std::string();
}

void TExtJsLib::BeforeFill(TLangsItemInfo& itemInfo) {
    ILangsFileItems* items = itemInfo.FileItems.get();
    auto* data = items ? dynamic_cast<TExtJsLibData*>(items->GetLibData()) : nullptr;
    if (!data) return;
    auto* filler = static_cast<TLangsFillFileItems*>(items->GetFiller());
    // While a filler is attached its text is searched, otherwise the stored source. When no
    // version is found, the library data keeps what it had.
    std::string version = FindVersion(filler ? filler->Text : items->GetSourceText());
    if (!version.empty()) data->SetVersion(version);
}

// Keeps one list of config indexes per class, sorted by config name and without duplicate names. A
// config without a parent class is ignored, which lets ItemAdded pass the parent index unchecked.
void TExtJsLib::AddConfig(ILangsFileItems* items, int32_t classIndex, int32_t configIndex) {
    if (classIndex < 0) return;
    std::lock_guard lock(FStateLock);
    // Grown on demand: classes that arrive after the first config keep theirs too.
    if (FConfigLists.size() <= size_t(classIndex)) FConfigLists.resize(size_t(classIndex) + 1);
    TIntArray& list = FConfigLists[size_t(classIndex)];
    TLangsVarInfRec* config = RecOf(items, configIndex);
    if (!config) return;
    // The list holds indexes, so each comparison looks the name up in items. Names must not change
    // after insertion, or the binary search would miss entries.
    auto pos = std::lower_bound(list.begin(), list.end(), config->Name, [&](int32_t i, const std::string& name) {
        TLangsVarInfRec* r = RecOf(items, i);
        return r && r->Name < name;
    });
    if (pos != list.end())
        if (TLangsVarInfRec* r = RecOf(items, *pos); r && r->Name == config->Name) return;
    list.insert(pos, configIndex);
    config->Flags &= ~uint32_t(0x10000000);
}

// Returns a copy, so callers can walk it after the lock is released, even if AddConfig grows or
// reallocates the lists meanwhile. An unknown or negative class index gives an empty list.
TIntArray TExtJsLib::ConfigList(int32_t classIndex) {
    std::lock_guard lock(FStateLock);
    if (classIndex < 0 || size_t(classIndex) >= FConfigLists.size()) return {};
    return FConfigLists[size_t(classIndex)];
}

std::vector<std::string> TExtJsLib::XTypeNames() {
    std::lock_guard lock(FStateLock);
    return FXTypes;
}

void TExtJsLib::ItemAdded(ILangsFileItems* items, int32_t index) {
    TCustomJsLib::ItemAdded(items, index);
    TLangsVarInfRec* rec = RecOf(items, index);
    if (!rec) return;
    // The test on index keeps the look at the preceding item in range for the first item of the
    // list.
    if (rec->Kind == ikClass && index > 0) {
        // A class right after an item typed with its name belongs to that item.
        TLangsVarInfRec* before = RecOf(items, index - 1);
        if (before && before->TypeName == rec->Name && before->Kind != ikClass) rec->ParentIndex = index - 1;
    }
    // Runs after the base class has handled the item, and relies on ParentIndex already naming the
    // class at this moment.
    if (rec->Kind == ikConfig) AddConfig(items, rec->ParentIndex, index);
}

// Builds the global Ext and the objects below it from the filled items, then records the indexes
// used to recognise calls. Existing items are looked up before any are added, so a second run over
// the same list finds the earlier ones again.
void TExtJsLib::AddGlobalItems(TLangsItemInfo& itemInfo) {
    ILangsFileItems* items = itemInfo.FileItems.get();
    if (!items) return;
    TCustomLangOpts* opts = JsOpts();
    auto* data = dynamic_cast<TExtJsLibData*>(items->GetLibData());
    // The first object "@.Ext" becomes the global "Ext" with its members.
    int32_t special = FindRootItem(items, "@.Ext", ikSpecial);
    int32_t ext = FindRootItem(items, "Ext", ikVar);
    // Without a root "@.Ext", or when a root variable Ext already exists, nothing is moved.
    if (special >= 0 && ext < 0) {
        ext = items->AddItem("Ext", -1, opts, ikVar, 0);
        TLangsVarInfRec* e = items->GetItem(ext);
        e->ValueType = vtObject;
        e->Flags &= ~uint32_t(0x18000000);
        TLangsVarInfRec* s = items->GetItem(special);
        s->Flags |= ifNotInPath | ifInternal;
        // Walks a copy of the member list, so the loop is not disturbed if attaching a member to
        // Ext changes the lists involved.
        for (int32_t m : TIntArray(s->Members.Sensitive())) {
            items->GetItem(m)->ParentIndex = ext;
            items->AddChildByParent(m, ext, true);
        }
        if (data) data->AddRootMember(ext, opts->CaseSensitive);
    }
    {
        // The lock is confined to this block because ConfigList and AddConfig, called further
        // down, take FStateLock themselves.
        std::lock_guard lock(FStateLock);
        if (ext >= 0) FExtIndex = ext;
    }
    // Namespace chains of the definition classes: Ext.panel.Panel is an object of Ext_panel_Panel.
    if (ext >= 0) {
        // The count is taken before the loop, as the chain below adds items to the same list;
        // those are properties, not classes, and need no visit.
        const int32_t count = items->Count();
        for (int32_t i = 0; i < count; ++i) {
            TLangsVarInfRec* cls = items->GetItem(i);
            if (cls->Kind != ikClass || cls->Name.compare(0, 4, "Ext_") != 0) continue;
            // Copied because items are added below, after which the record pointer should not be
            // relied on. The same reason has the inner loop fetch its records by index each time.
            const std::string className = cls->Name;
            std::vector<std::string> parts = SplitToArray(className.substr(4), '_');
            int32_t parent = ext;
            for (size_t p = 0; p < parts.size() && parent >= 0; ++p) {
                int32_t member = -1;
                // Two underscores in a row give an empty part; the chain stops there and keeps the
                // objects built so far.
                if (parts[p].empty()) break;
                if (!items->FindMember(parts[p], true, items->GetItem(parent), member) || member < 0)
                    member = items->AddItem(parts[p], parent, opts, ikProperty, 0);
                // The last part receives the class as its type, the parts before it become plain
                // objects unless they already have a value type. For Ext_grid_Panel, "grid" turns
                // into an object below Ext and "Panel" below it is typed Ext_grid_Panel.
                if (p + 1 == parts.size()) SetItemObjectType(*items->GetItem(member), className);
                else if (items->GetItem(member)->ValueType == 0) items->GetItem(member)->ValueType = vtObject;
                parent = member;
            }
        }
    }
    // "xtype" among the configs of the component base.
    if (data && data->MajorVersion == 4) {
        int32_t base = FindRootItem(items, "Ext_AbstractComponent", ikClass);
        bool has = false;
        // With no base class found, base is -1, the list is empty and the test below adds nothing.
        for (int32_t c : ConfigList(base))
            if (TLangsVarInfRec* r = RecOf(items, c); r && r->Name == "xtype") has = true;
        if (base >= 0 && !has) {
            int32_t x = items->AddItem("xtype", base, opts, ikConfig, 0);
            // Makes sure the new item is listed; if ItemAdded has already registered it, AddConfig
            // finds the name and changes nothing.
            AddConfig(items, base, x);
        }
    }
    // The members of "Ext" the calls are recognised by.
    std::lock_guard lock(FStateLock);
    for (int i = 0; i < 9; ++i) {
        // Reset before the lookup, so without an Ext item the entries read -1 rather than indexes
        // kept from an earlier call.
        FMembers[i] = -1;
        if (FExtIndex >= 0)
            items->FindMember(ExtMemberNames[i], true, items->GetItem(FExtIndex), FMembers[i]);
    }
}

// Turns the name text of a creation call into the underscore form used for class items.
// "Ext.panel.Panel" becomes Ext_panel_Panel directly. A name without dots, after an optional
// "widget." is removed, is an xtype: with a row panel=panel.Panel, "widget.panel" also gives
// Ext_panel_Panel. An unknown xtype gives an empty string.
std::string TExtJsLib::ClassNameOf(const std::string& nameText) {
    std::string name = nameText;
    if (name.compare(0, 7, "widget.") == 0) name.erase(0, 7);
    if (name.empty()) return std::string();
    if (name.find('.') == std::string::npos) {
        std::lock_guard lock(FStateLock);
        auto it = std::lower_bound(FXTypes.begin(), FXTypes.end(), name);
        if (it == FXTypes.end() || *it != name) return std::string();
        std::string cls = FXTypeClasses[size_t(it - FXTypes.begin())];
        std::replace(cls.begin(), cls.end(), '.', '_');
        return cls.empty() ? std::string() : "Ext_" + cls;
    }
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

// Recognises a call by the last two segments of its path, such as Ext.define, and adds what it
// declares to the reader's items. True means the call was recognised, even if its arguments added
// nothing. Unlike ResolveSpecialCall it goes by the name Ext and needs no resolved item.
bool TExtJsLib::ClassifyPathCall(void* context, TStatementInfo* statement, uint8_t& kind) {
    kind = 0;
    auto* itemInfo = static_cast<TLangsItemInfo*>(context);
    auto* reader = itemInfo ? dynamic_cast<TAcornFillFileItems*>(static_cast<TLangsFillFileItems*>(itemInfo->Filler))
                            : nullptr;
    TLangsPathInfo* path = statement ? statement->Path.get() : nullptr;
    if (!reader || !path || path->SegmentCount() < 2) return false;
    std::string owner, member;
    const int last = path->LastIndex();
    path->GetSegmentName(last - 1, owner);
    path->GetSegmentName(last, member);
    if (owner != "Ext") return false;
    std::vector<TLangsPathArgInfo> args;
    for (int a = 0; a < path->GetSegmentArgCount(last); ++a) {
        TLangsPathArgInfo arg;
        if (path->GetSegmentArg(last, a, arg)) args.push_back(arg);
    }
    ILangsFileItems* items = reader->Items.get();
    auto scopeOf = [&](const TLangsPathArgInfo& arg) -> TAcornProc* {
        if (arg.ItemIndex < 0 || size_t(arg.ItemIndex) >= reader->PendingScopes.size()) return nullptr;
        return reader->ProcOf(reader->PendingScopes[size_t(arg.ItemIndex)]);
    };
    if (member == "ns" || member == "namespace") {
        for (const TLangsPathArgInfo& arg : args) {
            int32_t lastItem = -1;
            // Each suitable argument declares a path of its own, so one call can create several
            // namespaces.
            if (arg.Kind == 9) reader->DeclareDottedPath(Unquoted(arg.Text), lastItem);
        }
        return true;
    }
    if (member == "create" || member == "widget" || member == "createWidget") {
        CreateCall(reader, *itemInfo, args);
        return true;
    }
    // Reached by the remaining members of Ext: apply and applyIf count as recognised with nothing
    // added here, while a define without a usable name as its first argument gives false.
    if (member != "define" || args.empty() || args[0].Kind != 9) return member == "apply" || member == "applyIf";
    std::string dotted = Unquoted(args[0].Text);
    if (dotted.empty()) return true;
    std::string name = dotted;
    std::replace(name.begin(), name.end(), '.', '_');
    // "App.view.Main" is stored as App_view_Main, the same form ClassNameOf produces, so a later
    // create call meets the same class. The item is made before the body is checked, so a define
    // without an object literal still leaves a class.
    int32_t cls = reader->EnsureClassItem(name);
    if (!RecOf(items, cls) || args.size() < 2 || args[1].Kind != 5) return true;
    TJsonValue* literal = NodeOf(args[1]);
    TJsonValue* props = literal ? JsArray(literal, "properties") : nullptr;
    for (int i = 0; props && i < props->Count(); ++i) {
        TJsonValue* prop = props->Item(i);
        std::string key;
        if (!reader->PropertyKeyName(prop, key)) continue;
        TJsonValue* value = JsObject(prop, "value");
        int code = DefinitionKeyCode(key);
        if (code == 0) continue;
        if (code == 1) {
            // The base is taken from a literal alone: extend: 'Ext.panel.Panel' stores
            // Ext_panel_Panel, the name FillMembers later follows to the base's configs. With
            // another expression as the value no base is set.
            if (JsKind(value) == jnLiteral) {
                std::string base = JsString(value, "value");
                std::replace(base.begin(), base.end(), '.', '_');
                if (TLangsVarInfRec* c = RecOf(items, cls)) c->SetClassName(base);
            }
            continue;
        }
        if (code == 2) {
            TJsonValue* statics = JsKind(value) == jnObject ? JsArray(value, "properties") : nullptr;
            for (int s = 0; statics && s < statics->Count(); ++s) {
                std::string staticName;
                // Added with the class as parent, so static members complete on the class itself
                // and not on an object called "statics".
                if (reader->PropertyKeyName(statics->Item(s), staticName))
                    reader->AddMember(JsObject(statics->Item(s), "value"), std::string(), false, "", 0, 0, cls,
                                      staticName);
            }
            continue;
        }
        int32_t added = reader->AddMember(value, std::string(), false, "", 0, 0, cls, key);
        // The record is fetched through RecOf because AddMember can fail to give a valid index.
        if (TLangsVarInfRec* m = RecOf(items, added); m && key == "constructor") m->Flags |= 0x10000000;
    }
    return true;
}

// Binds the config literal of a creation call to the named class. It gives up before touching the
// scopes when the name is unknown or no definition of the class is found in the files.
bool TExtJsLib::CreateCall(TAcornFillFileItems* reader, TLangsItemInfo& itemInfo,
                           const std::vector<TLangsPathArgInfo>& args) {
    if (!reader || args.size() < 2 || args[0].Kind != 9 || args[1].Kind != 5) return false;
    std::string className = ClassNameOf(Unquoted(args[0].Text));
    if (className.empty()) return false;
    // The search works on the same itemInfo and may move the current location, which the caller is
    // still using; the copy is put back whether or not the class was found.
    TLangsLocateRec saved = *itemInfo.CurLocate;
    bool found = FindDefinitionInFiles(className, itemInfo, 0, -1, -1, nullptr, true);
    *itemInfo.CurLocate = saved;
    if (!found) return false;
    // The literal becomes an instance of the class: its keys complete as the class's configs.
    const TLangsPathArgInfo& literal = args[1];
    // For an object literal, ItemIndex is a position in the reader's PendingScopes and not an item
    // index, hence the check against that list's size.
    if (literal.ItemIndex < 0 || size_t(literal.ItemIndex) >= reader->PendingScopes.size()) return false;
    int32_t cls = reader->EnsureClassItem(className);
    // The final 4 is the value EnterScope asks for in scope.Kind before it lets the scope stand
    // for the class.
    return reader->BindScopeToItemEx(reader->ProcOf(reader->PendingScopes[size_t(literal.ItemIndex)]), cls, 0, 4);
}

bool TExtJsLib::ResolveSpecialCall(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) {
    bool result = TCustomJsLib::ResolveSpecialCall(itemInfo, pos, kind);
    auto* reader = dynamic_cast<TAcornFillFileItems*>(static_cast<TLangsFillFileItems*>(itemInfo.Filler));
    TLangsPathInfo* path = itemInfo.Path;
    const TLangsLocateRec* ref = itemInfo.CurLocate;
    TLangsVarInfRec* rec = ref ? RecOf(ref->Items.get(), ref->ItemIndex) : nullptr;
    // Checks the resolved item's parent against the index of Ext, so a create method of some other
    // object is left to the base class's result.
    if (!reader || !path || !rec || rec->ParentIndex != ExtIndex()) return result;
    if (rec->Name != "create" && rec->Name != "widget" && rec->Name != "createWidget") return result;
    std::vector<TLangsPathArgInfo> args;
    for (int a = 0; a < path->GetSegmentArgCount(pos); ++a) {
        TLangsPathArgInfo arg;
        if (path->GetSegmentArg(pos, a, arg)) args.push_back(arg);
    }
    // CreateCall stands first so that it runs even when the base class has already returned true.
    return CreateCall(reader, itemInfo, args) || result;
}

bool TExtJsLib::EnterScope(TLangsItemInfo& itemInfo, const TScopeRangeRec& scope) {
    // An object literal bound to a class (a create call's configs) stands for that class.
    IPtr<ILangsFileItems> items = scope.Rare().ScopeItems ? scope.Rare().ScopeItems : itemInfo.FileItems;
    TLangsVarInfRec* rec = items ? RecOf(items.get(), scope.ItemIndex) : nullptr;
    if (scope.Kind != 4 || !rec || rec->Kind != ikClass) return TCustomJsLib::EnterScope(itemInfo, scope);
    TLangsLocateRec& ref = *itemInfo.CurLocate;
    SetItemRef(ref, scope.ItemIndex, items, itemInfo.IndexOfLinkedFile(items));
    ref.ScopeRangeIndex = scope.Index;
    ref.ScopeRangeKind = scope.Kind;
    return true;
}

void TExtJsLib::FillMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    const TLangsLocateRec* ref = itemInfo.CurLocate;
    TLangsVarInfRec* rec = ref ? RecOf(ref->Items.get(), ref->ItemIndex) : nullptr;
    if (rec && rec->Kind == ikClass) {
        // An object literal that is an instance of a class: the class's members with its configs
        // and those of its bases.
        ListClassMembers(itemInfo, request, true);
        ILangsFileItems* items = ref->Items.get();
        TStringListUTF8& list = request.List();
        // Names already offered are left out, so a class member hides a config of the same name,
        // and a derived class's config hides that of its base.
        std::vector<std::string> seen;
        for (int i = 0; i < list.Count(); ++i) seen.push_back(GetCompletionItemName(list.Get(i)));
        int32_t cls = ref->ItemIndex;
        // The limit of 30 steps ends the walk when classes name each other, or themselves, as
        // base.
        for (int depth = 0; cls >= 0 && depth < 30; ++depth) {
            for (int32_t c : ConfigList(cls)) {
                TLangsVarInfRec* config = RecOf(items, c);
                if (!config || std::find(seen.begin(), seen.end(), config->Name) != seen.end()) continue;
                seen.push_back(config->Name);
                list.Add(FormatCompletionItemExProc("config", config->Name, config->TypeName, std::string()));
            }
            std::string base = RecOf(items, cls)->Alias().ClassName;
            TLangsVarInfRec* baseRec = nullptr;
            TVarNameIndexRec classes = items->GetClassIndex();
            // The base is searched by name in the same item list; when it is not found there, cls
            // becomes -1 and the walk ends with the configs collected so far.
            const bool found = !base.empty() && items->FindNameRec(base, baseRec, true, classes.Sensitive());
            cls = found && baseRec ? baseRec->Index : -1;
        }
        // An empty list does not count as an answer: control then falls through to the general
        // JavaScript member listing.
        if (request.List().Count() > 0) {
            request.Handled = true;
            return;
        }
    }
    TCustomJsLib::FillMembers(itemInfo, request);
}

bool TExtJsLib::FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    const TLangsDefInfoRec& def = itemInfo.DefInfo;
    // The property name as the caret scanner keeps it may carry the literal's brace.
    std::string property = def.PropertyName;
    // Keeps what follows the last brace, comma, blank or tab: "{ xtype" becomes "xtype", while a
    // name without any of these is left whole.
    property.erase(0, property.find_last_of("{, \t") == std::string::npos ? 0 : property.find_last_of("{, \t") + 1);
    bool xtype = property == "xtype";
    if (!xtype && def.CallStack.size() >= 2) {
        const TLangsParamsInf& call = def.CallStack.back();
        // In Ext.widget and Ext.createWidget the xtype name is an argument with no property key
        // before it, so the call itself has to be recognised.
        xtype = call.ObjectName == "Ext" && (call.CallName == "widget" || call.CallName == "createWidget");
    }
    if (!xtype) return TCustomJsLib::FillSpecialCompletion(itemInfo, request);
    request.List().Clear();
    for (const std::string& name : XTypeNames()) request.List().Add(name);
    request.Handled = true;
    request.NoDecoration = true;
    return true;
}

// Limits the list to configs while the caret is in an object but not in the value of a property;
// with a property name set, the list stays unfiltered. The filter captures nothing, so it can
// outlive itemInfo.
bool TExtJsLib::SetupCompletionFilter(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    const TLangsVarInfRec* rec = itemInfo.CurLocate ? itemInfo.CurLocate->Rec : nullptr;
    if (!itemInfo.DefInfo.PropertyName.empty() || !rec || rec->ValueType != vtObject) return false;
    request.ItemFilter = [](const TLangsVarInfRec& item) { return item.Kind == ikConfig; };
    return true;
}

TIntArray TExtJsLib::GetMemberIndexes(TLangsItemInfo& itemInfo) {
    const TLangsLocateRec* ref = itemInfo.CurLocate;
    TLangsVarInfRec* rec = ref ? RecOf(ref->Items.get(), ref->ItemIndex) : nullptr;
    // Config lists are kept in this library object and addressed by item index alone, so an index
    // from a list that belongs to another library must not be used here.
    if (rec && (rec->ValueType == vtObject || rec->Kind == ikClass) && ref->Items->GetLib() == this) {
        TIntArray list = ConfigList(ref->ItemIndex);
        if (!list.empty()) return list;
    }
    return TCustomJsLib::GetMemberIndexes(itemInfo);
}

// Any other major version, including 0 for an undetected one, reports no cached items.
int32_t TExtJsLib::GetCachedItemCount(ILangsFileItems* items) {
    auto* data = items ? dynamic_cast<TExtJsLibData*>(items->GetLibData()) : nullptr;
    return data && data->MajorVersion == 4 ? TCustomJsLib::GetCachedItemCount() : 0;
}

int32_t TExtJsLib::MapItemType(ILangsFileItems* items, int32_t itemIndex, int32_t typeIndex) {
    int32_t result = TCustomJsLib::MapItemType(items, itemIndex, typeIndex);
    // The literal of "defaults" configures the items of the component around it: its class.
    TLangsVarInfRec* rec = RecOf(items, itemIndex);
    TLangsVarInfRec* parent = rec ? RecOf(items, rec->ParentIndex) : nullptr;
    // Returns the parent's index, so keys inside "defaults" of a literal bound to Ext_panel_Panel
    // complete as configs of Ext_panel_Panel. The base class's result is dropped in this case.
    if (rec && rec->Name == "defaults" && parent && parent->Kind == ikClass) return rec->ParentIndex;
    return result;
}

bool TExtJsLibData::ItemCompletedWithValue(int32_t index, TLangsVarInfRec& item, TJsonValue* valueNode,
                                           int32_t valueKind) {
    bool result = TCustomJsLibData::ItemCompletedWithValue(index, item, valueNode, valueKind);
    ILangsFileItems* items = GetItems();
    auto* reader = items ? dynamic_cast<TAcornFillFileItems*>(static_cast<TLangsFillFileItems*>(items->GetFiller()))
                         : nullptr;
    auto* lib = dynamic_cast<TExtJsLib*>(items ? items->GetLib() : nullptr);
    TLangsVarInfRec* rec = RecOf(items, index);
    TLangsVarInfRec* parent = rec ? RecOf(items, rec->ParentIndex) : nullptr;
    // Only the configs of a class instance (a literal bound to a class) are config literals.
    if (!reader || !lib || !valueNode || !parent || parent->Kind != ikClass) return result;
    if (rec->Name == "defaults" && valueKind == jnObject) {
        int32_t cls = lib->MapItemType(items, index, -1);
        TJsonValue* properties = valueNode->Find("properties");
        if (cls < 0 || !properties) return result;
        // Searches from the newest scope back, as the literal just completed was queued recently.
        // It is matched by its properties node, and a scope already walked is passed over because
        // binding it then would come too late for its keys.
        for (auto it = reader->PendingScopes.rbegin(); it != reader->PendingScopes.rend(); ++it)
            if (it->Body == properties && !it->Walked) {
                reader->BindScopeToItemEx(reader->ProcOf(*it), cls, 0, 4);
                break;
            }
    } else if (rec->Name == "items" && valueKind == jnArray) {
        TJsonValue* elements = valueNode->Find("elements");
        if (!elements || elements->Kind() != jkArray) return result;
        int32_t component = -1;
        for (int i = 0; i < elements->Count(); ++i) {
            TJsonValue* element = elements->Item(i);
            if (JsKind(element) != jnObject) continue;
            // Created on the first object element, so an array without object literals adds no
            // class item.
            if (component < 0) component = reader->EnsureClassItem("Ext_Component");
            int32_t pending = reader->ReadObjectLiteral(element, -1, 0, 4);
            if (component < 0 || pending < 0) break;
            // PendingScopes is indexed after ReadObjectLiteral has returned, since that call
            // queues the new scope and a reference taken earlier could be invalid.
            reader->BindScopeToItemEx(reader->ProcOf(reader->PendingScopes[size_t(pending)]), component, 0, 4);
        }
    }
    return result;
}

bool IsLocalDocumentation(const std::string& setting) {
    if (setting.empty()) return false;
    for (const char* prefix : {"http://localhost", "http://127.0.0.1", "http://[::1]"}) {
        const size_t n = std::strlen(prefix);
        // The character after the prefix must end the host name: localhost:8080 and localhost/docs
        // match, localhostx does not. Other settings count as local when they name an existing
        // folder.
        if (setting.compare(0, n, prefix) == 0 && (setting.size() == n || setting[n] == ':' || setting[n] == '/'))
            return true;
    }
    return CheckDirExists(setting);
}

// Builds the documentation path for an item in one of two layouts. For method show of
// Ext_Component the api layout gives api/Ext.Component.html#method-show; the other gives
// #/api/Ext.Component-method-show, with index.html in front when local.
std::string TExtJsLib::HelpTopic(ILangsFileItems* items, int32_t index, bool local, bool apiLayout) {
    TLangsVarInfRec* rec = RecOf(items, index);
    if (!rec) return std::string();
    std::string memberPart;
    const char* word = nullptr;
    switch (rec->Kind) {
        case ikMethod: word = "method"; break;
        case ikProperty: word = "property"; break;
        case ikConfig: word = apiLayout ? "config" : "cfg"; break;
        case ikEvent: word = "event"; break;
        default: break;
    }
    std::string className;
    if (rec->Kind == ikClass) {
        className = rec->Name;
    } else if (word) {
        memberPart = std::string(apiLayout ? "#" : "-") + word + "-" + rec->Name;
        TLangsVarInfRec* parent = RecOf(items, rec->ParentIndex);
        className = parent ? parent->Name : std::string();
    } else {
        // Items that are neither a class nor one of the listed member kinds are addressed by their
        // qualified name, with no member part.
        GetItemQualifiedName(*rec, items, true, className);
    }
    // Undoes the underscore form of class names. The member part was built separately, so
    // underscores in a member's own name survive.
    std::replace(className.begin(), className.end(), '_', '.');
    if (apiLayout) return "api/" + className + ".html" + memberPart;
    return std::string(local ? "index.html" : "") + "#/api/" + className + memberPart;
}

bool TExtJsLib::GetItemModuleName(ILangsFileItems* items, int32_t index, std::string& moduleName,
                                  std::string& libName) {
    moduleName = "extjs";
    libName.clear();
    std::string setting;
    // The module name is valid without a help setting; libName then stays empty and the result is
    // still true.
    if (!ReadHelpSetting("extjs", setting)) return true;
    bool local = IsLocalDocumentation(setting);
    // A local folder with an "api" subfolder selects the layout with one page per class.
    bool api = local && CheckDirExists(IncludeTrailingPathDelimiter(setting) + "api");
    libName = HelpTopic(items, index, local, api);
    return true;
}

// ---- the helper of "Ext.js" ----

TExtJsFileHelper::TExtJsFileHelper(const IPtr<ILangsFile>& file) : TILangsFileHelper(file) {
    if (file) MarkDefinitionFile(file, 50);
}

bool TExtJsFileHelper::BeforeFill(const IPtr<ILangsFileItems>& items) {
    // Attached before the fill so that the library is in place when items arrive and ItemAdded can
    // collect their configs.
    if (items) items->AddLib(GetLangsLibList()->GetLib<TExtJsLib>(), true);
    return true;
}

}  // namespace orvik
