// The jQuery core model and the helper of "jQuery.js".
#include "libmodels/jslibs/jquery_model.h"

#include "codemodel/completion/completion_formatters.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/startup/shared_paths.h"
#include "codemodel/store/file_items_store.h"
#include "parsers/jstree/js_tree_reader.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"

#include <algorithm>
#include <string_view>

namespace orvik {

namespace {

// Builds the jQuery function, its "$" alias, its "fn" member and the object holding the jQuery
// methods as linked items of a file's store, and answers completion and help requests from them.
// TJQueryLibData keeps the indexes of these items per store, and TJQueryLib gets at them through
// GetLibData. SetupKeyItems runs before the fill from AddGlobalItems and again from AfterFill,
// which then links what depends on filled members. HandleStatement adds the members that
// jQuery.each loops generate, and ClassifyPathCall binds the object literals of extend calls to
// their targets. Items refer to one another by index, with -1 for none.
constexpr uint8_t ikSpecial = 255;
constexpr const char* JQueryParams = "(selector, contex)";
constexpr const char* StaticsObjectName = "@.jQuery";

TCustomLangOpts* JsOpts() { return GetLangsOptsList()->GetOpts(6); }

// Gives null for a null store or an index the store does not know, so callers pass lookup results,
// -1 included, straight in and test only the pointer.
TLangsVarInfRec* RecOf(ILangsFileItems* items, int32_t index) {
    TLangsVarInfRec* rec = nullptr;
    return items && items->TryGetItem(index, rec) ? rec : nullptr;
}

// One row of the table of generated members: the text after "jQuery.each(", the member names
// (two groups for the inner and outer dimensions), parameters, type, and whether the members go
// to "jQuery" itself rather than the jQuery.fn object.
struct TGeneratedMembers {
    // Must hold no blanks: MatchSkippingBlanks skips blanks in the source before each comparison,
    // so a blank here could never match. That is why the source text ("blur focus is written as
    // ("blurfocus. Case counts, and it alone separates the "height" row from the "Height" row.
    std::string_view Text;
    std::string_view Names, Names2;
    std::string_view Params, Params2;
    std::string_view Type;
    bool OnJQuery;
};

const TGeneratedMembers GeneratedMembers[] = {
    {"[\"bind\",\"one\"]", "bind one", "", "(type, data, fn)", "", "jQuery", false},
    {"[\"live\",\"die\"]", "live die", "", "(types, data, fn)", "", "jQuery", false},
    {"(\"blurfocus",
     "blur focus focusin focusout load resize scroll unload click dblclick mousedown mouseup mousemove mouseover "
     "mouseout mouseenter mouseleave change select submit keydown keypress keyup error",
     "", "(data, fn)", "", "jQuery", false},
    {"{parent:function(",
     "parent parents parentsUntil next prev nextAll prevAll nextUntil prevUntil siblings children contents", "",
     "(selector)", "", "jQuery", false},
    {"{appendTo:", "appendTo prependTo insertBefore insertAfter replaceAll", "", "(selector)", "", "jQuery", false},
    {"\"ajaxStartajaxStop", "ajaxStart ajaxStop ajaxComplete ajaxError ajaxSuccess ajaxSend", "", "(handler)", "",
     "jQuery", false},
    {"[\"height\",\"width\"]", "height width", "", "(value)", "", "", false},
    {"[\"Height\",\"Width\"]", "innerHeight innerWidth", "outerHeight outerWidth", "()", "(margin)", "Number", false},
    {"[\"Left\",\"Top\"]", "scrollLeft scrollTop", "", "(value)", "", "Number", false},
    {"{slideDown:genFx(", "slideDown slideUp slideToggle fadeIn fadeOut fadeToggle", "", "(speed, easing, callback)",
     "", "", false},
    {"[\"get\",\"post\"]", "get post", "", "(url, data, callback, type)", "", "", true},
};

// Runs of blanks yield no empty parts: "get  post" gives two names, and an empty text gives none.
std::vector<std::string> SplitBlanks(std::string_view text) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) parts.emplace_back(text.substr(start, i - start));
    }
    return parts;
}

// Sets an item up as the jQuery function.
void SetupJQueryFunction(TLangsVarInfRec& rec) {
    // For "$" this reset has to come before MakeItemAliasByIndex, because clearing the link
    // afterwards would undo the alias.
    rec.ParentIndex = -1;
    rec.ValueType = vtObject;
    rec.TypeName = "jQuery";
    rec.Params = JQueryParams;
    rec.SetLinkIndex(-1);
    // The mask joins the bits 0x10000000, 0x8000000 and 0x100; 0x8000000 is also the bit AfterFill
    // sets on a window item without members.
    rec.Flags &= ~uint32_t(0x18000100);
}

// The index of a root item of that name and kind; -1 when none.
int32_t FindRootItem(ILangsFileItems* items, const std::string& name, int kind = -1) {
    for (int32_t i = 0, n = items->Count(); i < n; ++i) {
        TLangsVarInfRec* rec = items->GetItem(i);
        // A negative parent marks a root item and a negative kind accepts any kind. With several
        // matches the lowest index wins.
        if (rec->Name == name && rec->ParentIndex < 0 && (kind < 0 || rec->Kind == kind)) return i;
    }
    return -1;
}

// Adds Index to the sorted members of Parent unless it is there.
void AddMemberOf(ILangsFileItems* items, int32_t parent, int32_t index) {
    TLangsVarInfRec* rec = RecOf(items, index);
    if (!rec) return;
    rec->ParentIndex = parent;
    items->AddChildByParent(index, parent, true);
}

}  // namespace

// Both ItemAdded hooks, of the data class and of the library, call this for a class named "Event".
// Whichever runs second finds the new name and leaves the item alone, so the class is refiled
// once.
void RenameEventClass(ILangsFileItems* items, int32_t index) {
    TLangsVarInfRec* rec = RecOf(items, index);
    if (!rec) return;
    rec->Name = "jQuery_Event";
    // Filed again under its new name among the classes.
    TVarNameIndexRec classes = items->GetClassIndex();
    // The index leaves both lists before it is added again, otherwise it would stand there twice,
    // once at the place of its old name. SetClassIndex then hands the edited lists back to the
    // store.
    std::erase(classes.EditSensitive(), index);
    std::erase(classes.EditInsensitive(), index);
    items->AddChildSorted(index, classes, true);
    items->AddChildSorted(index, classes, false);
    items->GetObject()->SetClassIndex(classes);
}

// Compares the pattern with the text from pos on, passing over blanks and control characters
// before each pattern character, even inside string literals. So "jQuery.each (" still matches
// "jQuery.each(". On success end is the position just behind the last matched character; on
// failure it is left unchanged.
bool MatchSkippingBlanks(const char* text, size_t size, size_t pos, std::string_view pattern, size_t& end) {
    size_t i = pos;
    // The cast to unsigned char keeps bytes from 0x80 up from counting as negative and being
    // skipped as blanks.
    for (char c : pattern) {
        while (i < size && static_cast<unsigned char>(text[i]) <= ' ') ++i;
        if (i >= size || text[i] != c) return false;
        ++i;
    }
    end = i;
    return true;
}

void AddCssPropertyGroups(TCodeCompletionRec& request) {
    request.List().Add(FormatCompletionItemExProc("", "   CSS properties >>", "", "css_Props"));
    request.List().Add(FormatCompletionItemExProc("", "   CSS properties and values>>", "", "css_Json"));
}

void AddCssValueGroup(TCodeCompletionRec& request, const std::string& propertyText) {
    std::string property;
    TrimQuotes(Trim(propertyText), property);
    // The quotes must go because the property name becomes part of the group key: the argument
    // text "color", quotes included, gives css_PropVal_color.
    request.List().Add(FormatCompletionItemExProc("", "   CSS property value >>", "", "css_PropVal_" + property));
}

// ---- TJQueryLibData ----

void TJQueryLibData::BeginFill() {
    TCustomJsLibData::BeginFill();
    // Indexes from an earlier fill must not survive into a new one. SetupKeyItems sets the first
    // two again, and AfterFill looks up the third.
    DollarItem = FnItem = ExtendItem = -1;
}

// jQuery creates many methods in jQuery.each loops under computed names, so no assignment in the
// source spells them out. This recognizes such a loop by the start of its first argument and adds
// the members from the matching table row. It answers true once a row has matched and its parent
// item exists.
bool TJQueryLibData::HandleStatement(TStatementInfo* statement) {
    static constexpr std::string_view Each = "jQuery.each(";
    ILangsFileItems* items = GetItems();
    auto* filler = items ? static_cast<TLangsFillFileItems*>(items->GetFiller()) : nullptr;
    // Calls: the expression statement, or the call the reader hands on.
    if (!statement || !filler || (statement->Kind != 15 && statement->Kind != 7)) return false;
    const std::string& text = filler->Text;
    // Statement positions count from 1.
    size_t start = size_t(std::max(statement->StartPos - 1, 0)), afterEach = 0;
    if (start >= text.size() || !MatchSkippingBlanks(text.data(), text.size(), start, Each, afterEach)) return false;
    for (const TGeneratedMembers& row : GeneratedMembers) {
        size_t end = 0;
        // afterEach stands right behind the opening bracket, so the row is tested against the
        // first argument. Only the beginning of that argument has to agree, and the first matching
        // row ends the search.
        if (!MatchSkippingBlanks(text.data(), text.size(), afterEach, row.Text, end)) continue;
        const int32_t parent = row.OnJQuery ? JQueryIndex() : FnObjectIndex();
        if (!RecOf(items, parent)) return false;
        // The search cannot fail, since the match of "jQuery.each(" has already passed over a
        // bracket at or after start.
        const int32_t bracket = int32_t(text.find('(', start));
        auto add = [&](std::string_view names, std::string_view params) {
            for (const std::string& name : SplitBlanks(names)) {
                int32_t index = AddOrUpdateMember(name, std::string(params), 0, vtVariant, nullptr, parent, ikFunction);
                TLangsVarInfRec* rec = RecOf(items, index);
                if (!rec) continue;
                // The member may have existed before, so its link, type and positions are
                // overwritten from the row. An empty Type, as for "height", gives vtNone; "Number"
                // or "jQuery" gives vtObject with that type name.
                rec->SetLinkIndex(-1);
                rec->ValueType = row.Type.empty() ? vtNone : vtObject;
                rec->TypeName = std::string(row.Type);
                rec->StartPos = int32_t(start);
                rec->EndPos = bracket;
            }
        };
        add(row.Names, row.Params);
        // The second group carries its own parameters: the "Height" row adds innerHeight and
        // innerWidth with "()", then outerHeight and outerWidth with "(margin)".
        if (!row.Names2.empty()) add(row.Names2, row.Params2);
        return true;
    }
    return false;
}

void TJQueryLibData::ItemAdded(int32_t index, TLangsVarInfRec& item) {
    TCustomJsLibData::ItemAdded(index, item);
    if (item.Kind == ikClass && item.Name == "Event") RenameEventClass(GetItems(), index);
}

bool TJQueryLibData::ItemCompleted(int32_t index, TLangsVarInfRec& item, bool defaultAnswer) {
    bool result = TCustomJsLibData::ItemCompleted(index, item, defaultAnswer);
    ILangsFileItems* items = GetItems();
    if (!items) return result;
    if (item.Name == "Deferred" && item.ParentIndex == JQueryIndex()) {
        SetItemObjectType(item, "Deferred");
        // The class is found only while it is a root item. Once it has been moved under the
        // Deferred member, a repeated call, such as the one from AfterFill, finds nothing to move.
        int32_t cls = FindRootItem(items, "Deferred", ikClass);
        if (TLangsVarInfRec* c = RecOf(items, cls)) c->ParentIndex = index;
    } else if (item.Name == "jQuery" && index >= FirstOwnIndex && index != JQueryIndex() &&
               item.ParentIndex != WindowIndex()) {
        // Another item named "jQuery" in the file, such as a local variable, becomes an alias of
        // the main jQuery item, so members looked up through it are those of the one function. The
        // index test above keeps the main item from becoming an alias of itself.
        if (TLangsVarInfRec* target = RecOf(items, JQueryIndex())) {
            MakeItemAlias(items, item, *target, IPtr<ILangsFileItems>(items), std::string(), JQueryIndex());
            item.Flags |= 1;
        }
    }
    return result;
}

// ---- TJQueryLib ----

bool TJQueryLib::GetSharedDefinitions(ILangsFileItems*, uint8_t& kind, std::string& name) {
    kind = 6;
    name = "Jq";
    return true;
}

// The dynamic_casts of GetLibData() in this model test for the type made here; a null result means
// the store's data belongs to no jQuery model, and the methods then back out.
std::unique_ptr<TCustomLangLibData> TJQueryLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TJQueryLibData>(items);
}

// Runs twice per fill, so its steps look an item up before adding it, and the second run works on
// the items of the first. Nothing happens unless the store, its data, the window item and the
// jQuery.fn object are all there. The jQuery item is set up before "$" is linked to it, and "$"
// must exist before the "jquery" module can point at it.
void TJQueryLib::SetupKeyItems(ILangsFileItems* items, TJQueryLibData* data, TCustomLangOpts* opts, bool afterFill) {
    using D = TJQueryLibData;
    if (!items || !data || !RecOf(items, data->FnObjectIndex()) || !RecOf(items, data->WindowIndex())) return;
    const bool cs = opts->CaseSensitive;
    // window: the module root.
    TLangsVarInfRec* window = items->GetItem(data->WindowIndex());
    window->Name = "window";
    if (data) data->EnsureWindowItem();
    // "$": among the root members, an alias of the jQuery function.
    int32_t dollar = FindRootItem(items, "$");
    if (dollar < 0) dollar = items->AddItem("$", -1, opts, ikVar);
    // "jQuery": the module's export item made the function.
    TLangsVarInfRec* jq = items->GetItem(data->JQueryIndex());
    jq->Name = "jQuery";
    jq->Kind = ikFunction;
    SetupJQueryFunction(*jq);
    if (TLangsVarInfRec* d = RecOf(items, dollar)) {
        SetupJQueryFunction(*d);
        MakeItemAliasByIndex(items, *d, data->JQueryIndex(), IPtr<ILangsFileItems>(items));
        d->Kind = ikAlias;
        d->Params = JQueryParams;
        if (afterFill) d->Flags &= ~uint32_t(1);
        else d->Flags |= 1;
    }
    if (data) {
        data->AddRootMember(dollar, cs);
        data->AddRootMember(data->JQueryIndex(), cs);
        data->DollarItem = dollar;
    }
    // The statics of the definition set are members of "jQuery".
    int32_t statics = FindRootItem(items, StaticsObjectName, ikSpecial);
    if (TLangsVarInfRec* s = RecOf(items, statics)) {
        // The loop walks a list of its own, because AddMemberOf changes parents and member lists
        // as it goes.
        TIntArray members = s->Members.Sensitive();
        for (int32_t m : members) AddMemberOf(items, data->JQueryIndex(), m);
        s->Flags |= ifNotInPath | ifInternal;
    }
    // The jQuery.fn object under "jQuery", and "fn" standing for it.
    AddMemberOf(items, data->JQueryIndex(), data->FnObjectIndex());
    int32_t fn = -1;
    if (!items->FindMember("fn", cs, items->GetItem(data->JQueryIndex()), fn) || fn < 0)
        fn = items->AddItem("fn", data->JQueryIndex(), opts, ikProperty);
    // "fn" names the jQuery class by its type name, so that "$.fn." lists the methods and a plug-in's
    // "$.fn.name = ..." adds to that class.
    if (TLangsVarInfRec* f = RecOf(items, fn)) MakeTypeAlias(items, *f, "jQuery", ikProperty, std::string(), std::string());
    if (data) data->FnItem = fn;
    // A module reference to "jquery" means "$".
    if (afterFill) {
        bool found = false;
        int32_t module = items->FindOrAddModule("jquery", opts, found);
        if (TLangsVarInfRec* m = RecOf(items, module); m && dollar >= 0)
            MakeItemAliasByIndex(items, *m, dollar, IPtr<ILangsFileItems>(items));
    }
}

// A null store, or one with other library data, reaches SetupKeyItems as null data, and that call
// then returns without changes.
void TJQueryLib::AddGlobalItems(TLangsItemInfo& itemInfo) {
    ILangsFileItems* items = itemInfo.FileItems.get();
    SetupKeyItems(items, items ? dynamic_cast<TJQueryLibData*>(items->GetLibData()) : nullptr, JsOpts(), false);
}

// Finishes the items when the file's members are known. SetupKeyItems comes first because it sets
// FnItem, which the definition of the jQuery.fn object below refers to, and because it files the
// root members that the window test counts.
void TJQueryLib::AfterFill(TLangsItemInfo& itemInfo) {
    using D = TJQueryLibData;
    ILangsFileItems* items = itemInfo.FileItems.get();
    auto* data = items ? dynamic_cast<TJQueryLibData*>(items->GetLibData()) : nullptr;
    // A store that was not prepared by this model has none of the key items.
    if (!items || !data || !RecOf(items, data->WindowIndex()) || !RecOf(items, data->JQueryIndex()) ||
        !RecOf(items, data->FnObjectIndex()))
        return;
    TCustomLangOpts* opts = JsOpts();
    SetupKeyItems(items, data, opts, true);
    // jQuery.Deferred of a jQuery source makes Deferred objects (the set's static type stays for
    // the definition file).
    IPtr<ILangsFile> file = items->GetFile();
    int32_t deferred = -1;
    // ItemCompleted is called here for its effect on the type and on the Deferred class; its
    // answer is not used.
    if (file && !file->GetDefinition() &&
        items->FindMember("Deferred", opts->CaseSensitive, items->GetItem(data->JQueryIndex()), deferred) &&
        deferred >= 0)
        data->ItemCompleted(deferred, *items->GetItem(deferred), false);
    TLangsVarInfRec* window = items->GetItem(data->WindowIndex());
    // A window without members in either list ends the work here, so neither the definition of
    // jQuery.fn nor the extend alias is set up.
    if (window->Members.Sensitive().empty() && window->Members.Insensitive().empty()) {
        window->Flags |= 0x8000000;
        return;
    }
    window->StartPos = 1;
    window->Flags &= ~uint32_t(0x8000000);
    data->ExtendItem = -1;
    int32_t extend = -1;
    if (items->FindMember("extend", opts->CaseSensitive, items->GetItem(data->JQueryIndex()), extend) && extend >= 0)
        data->ExtendItem = extend;
    if (data->FnItem >= 0)
        SetItemDefinition(*items->GetItem(data->FnObjectIndex()), 4, data->FnItem, false, "jQuery.fn");
    if (data->ExtendItem >= 0) {
        // jQuery.extend and jQuery.fn.extend are one function in jQuery, so the method on the fn
        // object becomes an alias of the static one. The comparison of the two indexes prevents an
        // item from being linked to itself.
        int32_t own = -1;
        if (!items->FindMember("extend", opts->CaseSensitive, items->GetItem(data->FnObjectIndex()), own) || own < 0)
            own = items->AddItem("extend", data->FnObjectIndex(), opts, 1);
        if (TLangsVarInfRec* rec = RecOf(items, own); rec && own != data->ExtendItem)
            MakeItemAliasByIndex(items, *rec, data->ExtendItem, IPtr<ILangsFileItems>(items));
    }
}

// Takes over calls of jQuery's extend and binds the object literal's scope to the item that
// receives its members. True means the call had one of the two forms handled here, even when no
// target was found; kind stays 0 throughout.
bool TJQueryLib::ClassifyPathCall(void* context, TStatementInfo* statement, uint8_t& kind) {
    kind = 0;
    auto* itemInfo = static_cast<TLangsItemInfo*>(context);
    auto* reader = itemInfo ? dynamic_cast<TAcornFillFileItems*>(static_cast<TLangsFillFileItems*>(itemInfo->Filler))
                            : nullptr;
    TLangsPathInfo* path = statement ? statement->Path.get() : nullptr;
    const TLangsLocateRec* ref = itemInfo ? itemInfo->CurLocate : nullptr;
    if (!reader || !path || !ref || !ref->Items || path->SegmentCount() == 0) return false;
    // The call resolved to "extend" of "jQuery" or of the jQuery.fn object of a jQuery file.
    ILangsFileItems* calleeItems = ref->Items.get();
    TLangsVarInfRec* callee = RecOf(calleeItems, ref->ItemIndex);
    auto* data = dynamic_cast<TJQueryLibData*>(calleeItems->GetLibData());
    if (!callee || callee->Name != "extend" || !data) return false;
    const int last = path->LastIndex();
    std::vector<TLangsPathArgInfo> args;
    for (int a = 0; a < path->GetSegmentArgCount(last); ++a) {
        TLangsPathArgInfo arg;
        if (path->GetSegmentArg(last, a, arg)) args.push_back(arg);
    }
    // A literal first argument (the deep-copy flag) is skipped.
    size_t first = !args.empty() && args[0].Kind == 9 ? 1 : 0;
    // For an object literal, ItemIndex is a position in the reader's PendingScopes and not an
    // index into the item store; a position outside that list gives null.
    auto scopeOf = [&](const TLangsPathArgInfo& arg) -> TAcornProc* {
        if (arg.ItemIndex < 0 || size_t(arg.ItemIndex) >= reader->PendingScopes.size()) return nullptr;
        return reader->ProcOf(reader->PendingScopes[size_t(arg.ItemIndex)]);
    };
    // The subtraction cannot wrap, since first is 1 only when there is at least one argument. For
    // extend(true, {a: 1}) there are two arguments and first is 1, so one is left and this branch
    // applies.
    if (args.size() - first == 1 && args[first].Kind == 5) {
        // Members of the object the call is made on; only the jQuery file's own items take them.
        if (calleeItems != reader->Items.get()) return true;
        // The path segment before "extend" picks the target. In $.fn.extend the last index is 2
        // and segment 1 is "fn", giving the methods object; in $.extend segment 0 is "$", giving
        // the function itself. Another owner gives -1, and nothing is bound.
        std::string owner;
        if (last > 0) path->GetSegmentName(last - 1, owner);
        int32_t target = owner == "fn" ? data->FnObjectIndex()
                         : (owner == "jQuery" || owner == "$") ? data->JQueryIndex()
                                                               : -1;
        if (target >= 0) reader->BindScopeToItemEx(scopeOf(args[first]), target, 0x10, 4);
        return true;
    }
    if (args.size() - first == 2 && (args[first].Kind == 1 || args[first].Kind == 8 || args[first].Kind == 18) &&
        args[first + 1].Kind == 5) {
        // The first argument is resolved as a path, so extend($.ui, {...}) puts the members on the
        // item $.ui stands for. A path that does not resolve binds nothing, yet the call still
        // counts as handled.
        int32_t target = -1;
        if (reader->ResolveMemberPathItem(args[first].Text, target))
            reader->BindScopeToItemEx(scopeOf(args[first + 1]), target, 0x10, 4);
        return true;
    }
    // Other shapes end here, for example extend({}, defaults, options) with its three arguments,
    // which merges objects without naming an item to extend.
    return false;
}

void TJQueryLib::ItemAdded(ILangsFileItems* items, int32_t index) {
    TCustomJsLib::ItemAdded(items, index);
    TLangsVarInfRec* rec = RecOf(items, index);
    if (rec && rec->Kind == ikClass && rec->Name == "Event") RenameEventClass(items, index);
}

// Offers special groups according to the function whose arguments are being typed, and leaves
// other items to the base class. The record is taken from the locate result or, when absent there,
// looked up by its index. An argument index below 1 counts as the first argument.
bool TJQueryLib::FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    const TLangsLocateRec* ref = itemInfo.CurLocate;
    const TLangsVarInfRec* rec = ref ? ref->Rec : nullptr;
    if (!rec && ref && ref->Items) rec = RecOf(ref->Items.get(), ref->ItemIndex);
    if (!rec) return TCustomJsLib::FillSpecialCompletion(itemInfo, request);
    const int32_t argIndex = std::max(itemInfo.DefInfo.ArgIndex, 1);
    if (rec->Name == "css") {
        if (argIndex == 1) AddCssPropertyGroups(request);
        else if (argIndex == 2) {
            std::string first = itemInfo.DefInfo.PrevArgs;
            // The property is the text before the first comma. Without a comma, find gives npos
            // and substr keeps the whole text, so css("color", at its second argument asks for the
            // values of color.
            size_t comma = first.find(',');
            AddCssValueGroup(request, first.substr(0, comma));
        }
        request.Handled = request.List().Count() > 0;
        return request.Handled;
    }
    // The flag is true for the jQuery function itself and false for items that merely have the
    // type jQuery, such as the generated method "children".
    if (rec->Name == "$" || rec->Name == "jQuery" || rec->TypeName == "jQuery") {
        AddSelectorGroups(request, rec->Name == "$" || rec->Name == "jQuery");
        request.Handled = true;
        return true;
    }
    return TCustomJsLib::FillSpecialCompletion(itemInfo, request);
}

// "$_Event" becomes "jQuery_Event", the very name RenameEventClass gives the class. Names without
// the "$_" prefix answer false and leave text unchanged.
bool TJQueryLib::ResolveModuleName(const std::string& name, std::string& text, const IPtr<ILangsFile>&) {
    if (name.size() < 2 || name.compare(0, 2, "$_") != 0) return false;
    text = "jQuery_" + name.substr(2);
    return true;
}

// Only direct members of the two key objects have topics: the method css gives "css", the static
// ajax gives "jQuery.ajax". For a .chm setting the latter becomes "api/jQuery.ajax.html". On a
// false answer topic is empty.
bool TJQueryLib::HelpTopic(ILangsFileItems* items, int32_t index, const std::string& setting, std::string& topic) {
    topic.clear();
    TLangsVarInfRec* rec = RecOf(items, index);
    auto* data = items ? dynamic_cast<TJQueryLibData*>(items->GetLibData()) : nullptr;
    if (!rec || !data) return false;
    if (rec->ParentIndex == data->FnObjectIndex()) topic = rec->Name;
    else if (rec->ParentIndex == data->JQueryIndex()) topic = "jQuery." + rec->Name;
    else return false;
    if (HasFileExt(setting, ".chm")) topic = "api/" + topic + ".html";
    return true;
}

bool TJQueryLib::GetItemModuleName(ILangsFileItems* items, int32_t index, std::string& moduleName,
                                   std::string& libName) {
    moduleName = "jquery";
    libName.clear();
    std::string setting;
    // Without a help setting the answer is true with an empty libName. With one, the result is
    // that of HelpTopic, so it can be false although moduleName has been set.
    if (!ReadHelpSetting("jquery", setting)) return true;
    return HelpTopic(items, index, setting, libName);
}

// ---- the helper of "jQuery.js" ----

TjQueryFileHelper::TjQueryFileHelper(const IPtr<ILangsFile>& file) : TILangsFileHelper(file) {
    if (file) MarkDefinitionFile(file, 50);
}

// Attaches the jQuery model to the store ahead of the fill, so that its hooks can take part in it.
// The model comes from the library list, where RegisterJQueryAndExtJsModels enters its class. A
// null store is passed over and still answers true.
bool TjQueryFileHelper::BeforeFill(const IPtr<ILangsFileItems>& items) {
    if (items) items->AddLib(GetLangsLibList()->GetLib<TJQueryLib>(), true);
    return true;
}

}  // namespace orvik
