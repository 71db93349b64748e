// The jQuery plug-in and jQuery UI models.
#include "libmodels/jslibs/jquery_plugins.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/listing/member_listing.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/resolver/item_references.h"
#include "codemodel/startup/shared_paths.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/files/files.h"
#include "foundation/settings/options_stamp.h"
#include "foundation/text/strings.h"
#include "parsers/jstree/js_nodes.h"
#include "parsers/jstree/js_tree_reader.h"

#include <algorithm>

namespace orvik {

namespace {

// Models files that extend jQuery, in two layers: plug-ins, and jQuery UI on top of them. The lib
// data classes note item indexes and type items while a file is filled; the lib classes use those
// notes to classify calls, list members and find help topics. A widget factory call becomes a
// class, a method of the widget's short name under "jQuery", and the name of an options class that
// later calls look up. DefRef and DefText carry the documentation kind and key from there to
// GetItemModuleName. JQueryClassIndex and WidgetIndex hold for one fill, so BeginFill resets them.
constexpr const char* WidgetNames =
    "accordion,autocomplete,button,datepicker,dialog,draggable,droppable,menu,mouse,position,progressbar,resizable,"
    "selectable,slider,spinner,sortable,tabs,tooltip";

// Gives null for a missing store as well as for an index the store refuses, so callers have one
// pointer to test.
TLangsVarInfRec* RecOf(ILangsFileItems* items, int32_t index) {
    TLangsVarInfRec* rec = nullptr;
    return items && items->TryGetItem(index, rec) ? rec : nullptr;
}

// Removes one pair of equal quotes after trimming. Text with unequal ends, such as 'a", or a lone
// quote character comes back trimmed but otherwise unchanged; escapes inside are not decoded.
std::string Unquoted(const std::string& text) {
    std::string s = Trim(text);
    if (s.size() >= 2 && (s[0] == '"' || s[0] == '\'') && s.back() == s[0]) return s.substr(1, s.size() - 2);
    return s;
}

// The widget's own name: the last part of its type name ("jQuery.ui.dialog" or "jQuery_ui_dialog").
std::string ShortWidgetName(const std::string& typeName) {
    // The cut is at the last separator of either sort, so this must get the widget's class name
    // and not its options class: "jQuery_ui_dialog_options" would give "options".
    size_t at = typeName.find_last_of("_.");
    return at == std::string::npos ? typeName : typeName.substr(at + 1);
}

// The caret is in a string that is the value of an object-literal property (the scanner's
// property name may carry the literal's brace; the editor's string flag, else an open quote).
bool InPropertyString(const TLangsItemInfo& itemInfo) {
    std::string property = itemInfo.DefInfo.PropertyName;
    // Keeps what follows the last brace, comma or blank, so "{ handle" becomes "handle". If
    // nothing is left, the caret is not in a property's value.
    size_t cut = property.find_last_of("{, \t");
    if (cut != std::string::npos) property.erase(0, cut + 1);
    if (property.empty()) return false;
    if (itemInfo.InString) return true;
    char quote = 0;
    const std::string& line = itemInfo.LineText;
    // The caret column is clamped to the line at both ends, so a negative column scans nothing and
    // one past the end stops at the last character.
    const size_t end = std::min(line.size(), size_t(std::max(itemInfo.CaretCol, 0)));
    for (size_t i = 0; i < end; ++i) {
        char c = line[i];
        if (quote) {
            // Steps over the escaped character, so in 'it\'s the second quote does not close the
            // string and the caret still counts as inside it.
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        }
    }
    return quote != 0;
}

}  // namespace

// ---- plug-ins ----

void TJQueryPluginLibData::BeginFill() {
    TCustomJsLibData::BeginFill();
    JQueryClassIndex = -1;
}

void TJQueryPluginLibData::ItemAdded(int32_t index, TLangsVarInfRec& item) {
    // The index is noted before the base handler runs, and a later class of the same name does not
    // replace it.
    if (JQueryClassIndex < 0 && item.Kind == ikClass && item.Name == "jQuery") JQueryClassIndex = index;
    TCustomJsLibData::ItemAdded(index, item);
}

// Typing is a side effect here: the base's answer is returned unchanged on every path. Only direct
// members of the "jQuery" class are looked at, and only while the store has a filler.
bool TJQueryPluginLibData::ItemCompleted(int32_t index, TLangsVarInfRec& item, bool defaultAnswer) {
    bool result = TCustomJsLibData::ItemCompleted(index, item, defaultAnswer);
    ILangsFileItems* items = GetItems();
    if (JQueryClassIndex < 0 || item.ParentIndex != JQueryClassIndex || !items) return result;
    auto* filler = static_cast<TLangsFillFileItems*>(items->GetFiller());
    if (!filler) return result;
    TLangsVarInfRec* taken = &item;
    TLangsVarInfRec* alias = nullptr;
    if (item.Kind == ikAlias) {
        // Only a function of this file is typed.
        TLangsVarInfRec* target = nullptr;
        IPtr<ILangsFileItems> targetItems;
        if (!GetAliasTarget(item, target, targetItems) || !target || targetItems.get() != items) return result;
        alias = &item;
        taken = target;
    }
    // Bit 1 of Flags is tested here and set below, so a function reached twice, once directly and
    // once through an alias, is typed once.
    if ((taken->Flags & 1) || (taken->Kind != ikMethod && taken->Kind != ikFunction && taken->Kind != ikSub))
        return result;
    SetItemObjectType(*taken, "jQuery");
    taken->Flags |= 1;
    if (alias) alias->TypeName = "jQuery";
    return result;
}

std::unique_ptr<TCustomLangLibData> TJQueryPluginLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TJQueryPluginLibData>(items);
}

bool TJQueryPluginLib::SetupCompletionFilter(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    const TLangsDefInfoRec& def = itemInfo.DefInfo;
    // All three conditions must hold for the filter. The second argument of a call, or a place
    // inside an object literal, goes to the base instead.
    if (def.CallDepth <= 0 || def.ArgIndex != 1 || def.ObjectDepth != 0)
        return TCustomJsLib::SetupCompletionFilter(itemInfo, request);
    request.ItemFilter = [](const TLangsVarInfRec& item) { return item.Kind == ikMethod || item.Kind == ikFunction; };
    return true;
}

bool TJQueryPluginLib::FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    const TLangsLocateRec* ref = itemInfo.CurLocate;
    const TLangsVarInfRec* rec = ref ? ref->Rec : nullptr;
    // The locate record may carry only a store and an index, so the item is then read from the
    // store.
    if (!rec && ref && ref->Items) rec = RecOf(ref->Items.get(), ref->ItemIndex);
    bool groups = false;
    if (rec && !rec->TypeName.empty() && rec->ValueType == vtObject && InPropertyString(itemInfo)) {
        AddSelectorGroups(request, false);
        groups = true;
    }
    // The base call stands first in the "or" so that it runs even when the selector groups were
    // added; the other way round it would be skipped.
    return TCustomJsLib::FillSpecialCompletion(itemInfo, request) || groups;
}

void TJQueryPluginLib::FillMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    const TLangsLocateRec* ref = itemInfo.CurLocate;
    TLangsVarInfRec* rec = ref ? RecOf(ref->Items.get(), ref->ItemIndex) : nullptr;
    // An item without a type name ends here, and the base is not asked for members either.
    if (!rec || rec->TypeName.empty()) return;
    // A string value of an object-literal property: the selector groups first.
    if (rec->ValueType == vtObject && InPropertyString(itemInfo))
        AddSelectorGroups(request, false);
    TCustomJsLib::FillMembers(itemInfo, request);
}

bool TJQueryPluginLib::TypeParameter(TLangsVarInfRec& item, TLangsItemInfo& itemInfo) {
    ILangsFileItems* items = itemInfo.FileItems.get();
    // A filler is required, so this works only during a fill, and the item must already be in the
    // store because it is turned into an alias there.
    if (item.Name != "$" || !items || !items->GetFiller() || !items->IsValidIndex(item.Index)) return false;
    TLangsPathInfo scratch;
    TLangsLocateRec located;
    // The resolver works on a scratch path so that the path being processed is kept. The scratch
    // path is a local, so PopPath must come before any return, and it does so for a failed lookup
    // too.
    itemInfo.PushPath(&scratch);
    bool ok = ResolveExpression("jQuery", itemInfo, 0, -2, -1, &located, 0x40010);
    itemInfo.PopPath();
    if (!ok || !located.Items) return false;
    // The name may locate the jQuery class; "$" stands for the function of its file.
    for (int32_t i = 0; i < located.Items->Count(); ++i) {
        // The first function named "jQuery" in the located store wins. Without one the parameter
        // is not typed here.
        const TLangsVarInfRec* fn = located.Items->GetItem(i);
        if (fn->Kind == ikFunction && fn->Name == "jQuery")
            return MakeItemAliasByIndex(items, item, i, located.Items);
    }
    return false;
}

// ---- jQuery UI ----

void TJQueryUIPluginLibData::BeginFill() {
    TJQueryPluginLibData::BeginFill();
    WidgetIndex = -1;
}

void TJQueryUIPluginLibData::ItemAdded(int32_t index, TLangsVarInfRec& item) {
    TJQueryPluginLibData::ItemAdded(index, item);
    // The name alone decides, whatever the item's kind or parent, and the first one is kept.
    if (WidgetIndex < 0 && item.Name == "widget") WidgetIndex = index;
}

// Marks documentation kinds from the parent down. Completing "options" in class "jQuery_ui_dialog"
// makes "jQuery_ui_dialog_options" with the key "dialog"; a member "width" completed in that class
// then gets dkOption and the same key, while a method of a marked widget class gets dkMethod.
// Members of unmarked classes are left alone.
bool TJQueryUIPluginLibData::ItemCompleted(int32_t index, TLangsVarInfRec& item, bool defaultAnswer) {
    bool result = TJQueryPluginLibData::ItemCompleted(index, item, defaultAnswer);
    ILangsFileItems* items = GetItems();
    auto* reader = items ? dynamic_cast<TAcornFillFileItems*>(static_cast<TLangsFillFileItems*>(items->GetFiller()))
                         : nullptr;
    // The cast gives null when there is no filler or when it is not the JavaScript tree reader,
    // and the rest needs that reader.
    if (!reader) return result;
    TLangsVarInfRec* parent = RecOf(items, item.ParentIndex);
    if (!parent || parent->Kind != ikClass) return result;
    if (item.Name == "options") {
        // The options object is typed with a class of its own: the parent's name + "_options".
        std::string parentName = parent->Name;
        std::string className = parentName + "_options";
        std::string key = ShortWidgetName(parentName);
        int32_t cls = reader->MakeClassForItem(index, true, className, false, std::string());
        if (TLangsVarInfRec* c = RecOf(items, cls)) {
            c->EditRare().DefRef = dkWidget;
            c->EditRare().DefText = key;
            // Hands the new class to ItemCompletedWithValue, which binds the literal's members to
            // it.
            FOptionsClass = cls;
        }
        return result;
    }
    if (parent->Rare().DefRef != dkWidget) return result;
    // "_options" has 8 characters. The size test comes first, so the subtraction cannot wrap and a
    // class named just "_options" does not count.
    const bool option = parent->Name.size() > 8 && parent->Name.compare(parent->Name.size() - 8, 8, "_options") == 0;
    if (option) item.EditRare().DefRef = dkOption;
    else if (item.Kind == ikMethod) item.EditRare().DefRef = dkMethod;
    else return result;
    item.EditRare().DefText = parent->Rare().DefText;
    return result;
}

bool TJQueryUIPluginLibData::ItemCompletedWithValue(int32_t index, TLangsVarInfRec& item, TJsonValue* valueNode,
                                                    int32_t valueKind) {
    // Cleared before the base call and again after reading, so only a class made during this very
    // call is used and none is left over for the next item.
    FOptionsClass = -1;
    bool result = TJQueryPluginLibData::ItemCompletedWithValue(index, item, valueNode, valueKind);
    const int32_t cls = FOptionsClass;
    FOptionsClass = -1;
    ILangsFileItems* items = GetItems();
    auto* reader = items ? dynamic_cast<TAcornFillFileItems*>(static_cast<TLangsFillFileItems*>(items->GetFiller()))
                         : nullptr;
    if (cls < 0 || !reader || !valueNode || valueKind != jnObject) return result;
    // The literal's pending scope (the latest one on its properties) fills the class.
    TJsonValue* properties = valueNode->Find("properties");
    // The search runs from the newest scope back and stops at the first unwalked one on this
    // properties node, so one scope at most is bound. A literal without "properties" skips the
    // loop.
    for (auto it = reader->PendingScopes.rbegin(); properties && it != reader->PendingScopes.rend(); ++it)
        if (it->Body == properties && !it->Walked) {
            reader->BindScopeToItemEx(reader->ProcOf(*it), cls, 0, 4);
            break;
        }
    return result;
}

TJQueryUIPluginLib::TJQueryUIPluginLib() {
    // The sort fixes the order of the list only; FindWidget scans it from the start and does not
    // rely on it.
    FWidgets = SplitToArray(WidgetNames, ',', true);
    std::sort(FWidgets.begin(), FWidgets.end(), [](const std::string& a, const std::string& b) {
        return CompareTextUTF8(a, b) < 0;
    });
}

std::unique_ptr<TCustomLangLibData> TJQueryUIPluginLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TJQueryUIPluginLibData>(items);
}

// Compares without regard to case, so "Dialog" gives "dialog". On a miss, spelling keeps its old
// value.
bool TJQueryUIPluginLib::FindWidget(const std::string& name, std::string& spelling) {
    for (const std::string& w : FWidgets)
        if (SameText(w, name)) {
            spelling = w;
            return true;
        }
    return false;
}

// Finds the called item in this file's store, then takes one of two ways: a method made by an
// earlier factory call gets its options literal bound to the options class, and the factory itself
// declares a widget. True means the call was dealt with, even when nothing could be declared from
// it; kind stays 0.
bool TJQueryUIPluginLib::ClassifyPathCall(void* context, TStatementInfo* statement, uint8_t& kind) {
    kind = 0;
    auto* itemInfo = static_cast<TLangsItemInfo*>(context);
    auto* reader = itemInfo ? dynamic_cast<TAcornFillFileItems*>(static_cast<TLangsFillFileItems*>(itemInfo->Filler))
                            : nullptr;
    TLangsPathInfo* path = statement ? statement->Path.get() : nullptr;
    const TLangsLocateRec* ref = itemInfo ? itemInfo->CurLocate : nullptr;
    if (!reader || !path || path->SegmentCount() == 0) return false;
    ILangsFileItems* items = reader->Items.get();
    auto* data = dynamic_cast<TJQueryUIPluginLibData*>(items->GetLibData());
    if (!data) return false;
    const int last = path->LastIndex();
    // "$.widget(" and "jQuery.widget(" reach the factory of this file also where "$" is the jQuery
    // of another file (each module wrapper has its own "$").
    int32_t calleeIndex = ref && ref->Items.get() == items ? ref->ItemIndex : -1;
    // The fallback needs a path of exactly two segments, so a longer one such as "$.ui.widget" is
    // not taken for the factory.
    if (calleeIndex != data->WidgetIndex && data->WidgetIndex >= 0 && path->SegmentCount() == 2) {
        std::string owner, name;
        path->GetSegmentName(0, owner);
        path->GetSegmentName(1, name);
        if ((owner == "$" || owner == "jQuery") && name == "widget") calleeIndex = data->WidgetIndex;
    }
    // A widget method called on a jQuery object that the lookup found in the linked jQuery (whose
    // class lacks the methods this file adds).
    if (calleeIndex < 0 && data->JQueryClassIndex >= 0 && path->SegmentCount() >= 2) {
        std::string name;
        path->GetSegmentName(last, name);
        int32_t method = -1;
        // Flag 0x10000 is set on widget methods further down. Testing it keeps other members of
        // "jQuery" that share the called name from being taken as widget methods.
        if (items->FindMember(name, true, items->GetItem(data->JQueryClassIndex), method) && method >= 0 &&
            (items->GetItem(method)->Flags & 0x10000))
            calleeIndex = method;
    }
    TLangsVarInfRec* callee = RecOf(items, calleeIndex);
    if (!callee) return false;
    std::vector<TLangsPathArgInfo> args;
    for (int a = 0; a < path->GetSegmentArgCount(last); ++a) {
        TLangsPathArgInfo arg;
        if (path->GetSegmentArg(last, a, arg)) args.push_back(arg);
    }
    // For an object literal, ItemIndex is a position in PendingScopes. A position outside the list
    // gives null instead of a read past its end.
    auto scopeOf = [&](const TLangsPathArgInfo& arg) -> TAcornProc* {
        if (arg.ItemIndex < 0 || size_t(arg.ItemIndex) >= reader->PendingScopes.size()) return nullptr;
        return reader->ProcOf(reader->PendingScopes[size_t(arg.ItemIndex)]);
    };
    if (callee->Flags & 0x10000) {
        // A widget method: its first object literal argument holds the widget's options.
        for (const TLangsPathArgInfo& arg : args)
            if (arg.Kind == 5) {
                // The factory branch stored the options type name in AliasText. If it is empty,
                // nothing is bound and the call still counts as handled.
                std::string optionsType = callee->Alias().AliasText;
                if (optionsType.empty()) break;
                // The options class the widget's prototype made, else one of that name.
                int32_t cls = -1;
                const TVarNameIndexRec classes = items->GetClassIndex();
                // The first class with exactly this name is kept. If the prototype made none, the
                // class is added below, so the literal has something to bind to.
                for (int32_t c : classes.Sensitive())
                    if (TLangsVarInfRec* r = RecOf(items, c); r && r->Name == optionsType && cls < 0) cls = c;
                if (cls < 0) cls = reader->EnsureClassItem(optionsType);
                reader->BindScopeToItemEx(scopeOf(arg), cls, 0, 4);
                break;
            }
        return true;
    }
    if (calleeIndex != data->WidgetIndex || args.empty() || args[0].Kind != 9) return false;
    std::string name = Unquoted(args[0].Text);
    if (name.empty()) return true;
    // "ui.dialog" becomes "jQuery.ui.dialog"; a name that already starts with "jQuery." is not
    // prefixed twice.
    if (name.compare(0, 7, "jQuery.") != 0) name = "jQuery." + name;
    std::string base = "jQuery_Widget";
    size_t protoArg = 1;
    // A base is read only if a further argument follows it. With ("ui.dialog", $.ui.mouse, {...})
    // the base becomes "jQuery.ui.mouse" and the prototype is argument 2; with two arguments the
    // prototype is argument 1 and the default base stays.
    if (args.size() > 2 && (args[1].Kind == 1 || args[1].Kind == 8)) {
        // The base is named as the widget classes are: by its dotted path from "jQuery".
        base = args[1].Text;
        if (base.compare(0, 2, "$.") == 0) base = "jQuery." + base.substr(2);
        protoArg = 2;
    }
    if (args.size() <= protoArg || args[protoArg].Kind != 5) return true;
    // A widget redefined on itself (an extension of its own prototype) keeps the base it has.
    if (base == name) base.clear();
    int32_t cls = -1;
    if (!reader->DeclareClassPath(name, base, cls) || !RecOf(items, cls)) return true;
    // Binding the prototype literal makes its members those of the widget class, which is what
    // ItemCompleted later marks.
    reader->BindScopeToItemEx(scopeOf(args[protoArg]), cls, 0, 4);
    // The record exists: the callee was read at this same index above.
    TLangsVarInfRec* widget = RecOf(items, data->WidgetIndex);
    widget->Kind = ikMethod;
    widget->Params = "(options, element)";
    std::string typeName = RecOf(items, cls)->Name;
    std::string shortName = ShortWidgetName(typeName);
    // The method of the widget's name under "jQuery".
    int32_t jq = data->JQueryClassIndex;
    if (jq < 0) {
        std::string n = "jQuery";
        jq = items->FindOrAddClass(n, reader->Options, -1, 0, false);
    }
    int32_t method = -1;
    // An existing member is reused, so factory calls for "ui.dialog" and "my.dialog" share one
    // method "dialog", and the later call sets its options type.
    if (!items->FindMember(shortName, true, items->GetItem(jq), method) || method < 0)
        method = items->AddItem(shortName, jq, reader->Options, ikMethod, 0x10000);
    TLangsVarInfRec* m = items->GetItem(method);
    m->Kind = ikMethod;
    m->Flags |= 0x10000;
    m->Params = "(options)";
    m->ValueType = vtObject;
    m->TypeName = "jQuery";
    // Must be built the same way as the class name in ItemCompleted, or a call's options literal
    // would not find the class the prototype made.
    m->EditAlias().AliasText = typeName + "_options";  // the options type name
    // Both ends get the start of the "widget" item, so the method has an empty range there.
    m->StartPos = m->EndPos = widget->StartPos;
    m->EditRare().DefRef = dkWidget;
    m->EditRare().DefText = shortName;
    TLangsVarInfRec* c = items->GetItem(cls);
    // Members of the class get their documentation kind only if this mark is on the parent when
    // they complete.
    c->EditRare().DefRef = dkWidget;
    c->EditRare().DefText = shortName;
    return true;
}

bool TJQueryUIPluginLib::FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    bool filled = TJQueryPluginLib::FillSpecialCompletion(itemInfo, request);
    // Inside an object literal the request is not marked as handled, so other completion can still
    // add to it.
    if (filled && itemInfo.DefInfo.ObjectDepth == 0) {
        request.Handled = true;
        request.NoDecoration = true;
    }
    return filled;
}

namespace {

// A widget's options class (a class of the documentation kind of widgets named "..._options").
bool IsOptionsClass(const TLangsVarInfRec* rec) {
    // Widget classes carry dkWidget as well; the name's ending is what tells an options class from
    // them.
    return rec && rec->Kind == ikClass && rec->Rare().DefRef == dkWidget && rec->Name.size() > 8 &&
           rec->Name.compare(rec->Name.size() - 8, 8, "_options") == 0;
}

}  // namespace

bool TJQueryUIPluginLib::EnterScope(TLangsItemInfo& itemInfo, const TScopeRangeRec& scope) {
    // A scope may name an item of another store; without one the index belongs to the current
    // file.
    IPtr<ILangsFileItems> items = scope.Rare().ScopeItems ? scope.Rare().ScopeItems : itemInfo.FileItems;
    TLangsVarInfRec* rec = items ? RecOf(items.get(), scope.ItemIndex) : nullptr;
    if (scope.Kind != 4 || !IsOptionsClass(rec)) return TJQueryPluginLib::EnterScope(itemInfo, scope);
    TLangsLocateRec& ref = *itemInfo.CurLocate;
    // Rewrites the current location in place, so FillMembers then sees the options class as the
    // current item. CurLocate must be set.
    SetItemRef(ref, scope.ItemIndex, items, itemInfo.IndexOfLinkedFile(items));
    ref.ScopeRangeIndex = scope.Index;
    ref.ScopeRangeKind = scope.Kind;
    return true;
}

void TJQueryUIPluginLib::FillMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    const TLangsLocateRec* ref = itemInfo.CurLocate;
    if (ref && IsOptionsClass(RecOf(ref->Items.get(), ref->ItemIndex)) && !itemInfo.InString) {
        ListClassMembers(itemInfo, request, true);
        // With an empty list the request falls through to the plug-in rule.
        if (request.List().Count() > 0) {
            request.Handled = true;
            return;
        }
    }
    TJQueryPluginLib::FillMembers(itemInfo, request);
}

bool TJQueryUIPluginLib::IsLibModuleItem(ILangsFileItems* items, int32_t index) {
    std::string module, topic;
    return GetItemModuleName(items, index, module, topic) && !topic.empty();
}

bool TJQueryUIPluginLib::GetItemModuleName(ILangsFileItems* items, int32_t index, std::string& moduleName,
                                           std::string& libName) {
    moduleName.clear();
    libName.clear();
    TLangsVarInfRec* rec = RecOf(items, index);
    if (!rec || rec->Rare().DefRef == 0) return false;
    std::string folder;
    {
        // The lock covers the cached folder, which is copied out so that the disk checks below run
        // without it. The setting is read again when the options stamp changes; FHelpRead forces
        // the first read even if the stamp equals its initial 0.
        std::lock_guard lock(FHelpLock);
        const uint64_t stamp = OptionsTimeStamp();
        if (!FHelpRead || stamp != FHelpStamp) {
            ReadHelpSetting("jqueryui", FHelpFolder);
            FHelpStamp = stamp;
            FHelpRead = true;
        }
        folder = FHelpFolder;
    }
    moduleName = "jqueryui";
    const std::string key = rec->Rare().DefText;
    std::string topic;
    // An existing help folder decides alone: "dialog.html" is tried before "dialog/index.html",
    // and with neither there is no topic. The built-in list serves only when no such folder
    // exists.
    if (!folder.empty() && CheckDirExists(folder)) {
        std::string dir = IncludeTrailingPathDelimiter(folder);
        if (CheckFileExists(dir + key + ".html")) topic = key + ".html";
        else if (CheckFileExists(dir + key + "/index.html")) topic = key + "/index.html";
        else return false;
    } else if (!FindWidget(key, topic)) {
        return false;
    }
    // With the listed topic "dialog", the class gives "dialog", its option "width" gives
    // "dialog/#option-width" and its method "open" gives "dialog/#method-open". The method under
    // "jQuery" has the kind dkWidget and so gets the plain topic.
    if (rec->Kind == ikClass) libName = topic;
    else if (rec->Rare().DefRef == dkOption) libName = topic + "/#option-" + rec->Name;
    else if (rec->Rare().DefRef == dkMethod) libName = topic + "/#method-" + rec->Name;
    else libName = topic;
    return true;
}

}  // namespace orvik
