// The DOM and ECMAScript library models and their definition-file helpers.
#include "libmodels/dom/dom_models.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/jslibs/definition_file_libs.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/startup/shared_paths.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/strings.h"
#include "libmodels/dom/element_ids.h"
#include "libmodels/markup/dm_html.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// Strips one pair of equal quotes after trimming: "'div'" gives "div". A lone quote or an
// unmatched pair is left as it is.
std::string Unquote(std::string s) {
    s = Trim(s);
    if (s.size() >= 2 && (s[0] == '"' || s[0] == '\'' || s[0] == '`') && s.back() == s[0]) return s.substr(1, s.size() - 2);
    return s;
}

// The number of top-level comma-separated parts of an argument text.
int ArgumentCount(const std::string& args) {
    // An empty text has to be caught here, because the count below starts at 1 for the part before
    // the first comma.
    if (Trim(args).empty()) return 0;
    int count = 1, depth = 0;
    char quote = 0;
    // Commas count only outside quotes and brackets: in "p, {a: 1, b: 2}" the first is at depth 0
    // and the second at depth 1, so the result is 2.
    for (char c : args) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'' || c == '`') {
            quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 0) {
            ++count;
        }
    }
    return count;
}

// Marks a path segment resolved to the definition of TypeName in the files of the lookup.
bool LocateElementType(TLangsItemInfo& itemInfo, const std::string& typeName) {
    // An empty type name, as for an id or tag without a known type, ends here and leaves the
    // path's flags untouched.
    if (typeName.empty() || !FindDefinitionInFiles(typeName, itemInfo, 0, -1, -1, nullptr, true)) return false;
    if (itemInfo.Path) itemInfo.Path->AddFlags(0x300);
    return true;
}

// Member of the type Name: among the root item's members, else among those of the class of that
// name (a class declaration keeps its instance members on its class item, its static members on
// its constructor function).
bool FindTypeMember(TCustomJsLibData& data, const std::string& name, const std::string& member, int32_t& index) {
    // The callers ignore the result and keep the index, where a negative value means that the item
    // was not found; IsCurrentItem matches no such index.
    index = -1;
    int32_t owner = -1;
    if (data.FindChildItem(name, -1, true, owner) && data.FindChildItem(member, owner, true, index)) return true;
    ILangsFileItems* items = data.GetItems();
    if (!items) return false;
    const TIntArray classes = items->GetClassIndex().Sensitive();
    int32_t pos = -1;
    if (!items->FindName(name, pos, true, classes)) return false;
    // FindName gives a position in the class index, not an item index, so it has to go through the
    // classes list to get the owner.
    return data.FindChildItem(member, classes[size_t(pos)], true, index);
}

// The definition file keeps its model: the script reader would otherwise choose one by name.
void BindDefinitionsLib(const IPtr<ILangsFileItems>& items, TCustomLangLib* lib) {
    if (!items) return;
    // The helpers call this from BeforeFill, so the model is attached before the file's items are
    // read.
    items->AddLib(lib, true);
    if (IPtr<ILangsFile> file = items->GetFile()) file->SetFlag(lfReuseJsLibrary, true);
}

}  // namespace

// ---- TDomLibData ----

void TDomLibData::BeginFill() {
    TCustomJsLibData::BeginFill();
    // A new fill numbers the items afresh, so indexes from the last one could point at unrelated
    // items. They stay at -1 until LocateSpecialItems finds them again.
    GetElementByIdItem = CreateElementItem = -1;
}

// Looks the methods up by name once the items exist and keeps their indexes, so that later checks
// on each call compare numbers instead of names.
void TDomLibData::LocateSpecialItems() {
    FindTypeMember(*this, DocumentTypeName, "getElementById", GetElementByIdItem);
    FindTypeMember(*this, DocumentTypeName, "createElement", CreateElementItem);
}

bool TDomLibData::IsCurrentItem(TLangsItemInfo& itemInfo, int32_t index) const {
    const TLangsLocateRec* ref = itemInfo.CurLocate;
    // An index has meaning only within its own item list, so the located item must belong to this
    // model's items as well as have the same number.
    return index >= 0 && ref && ref->Items.get() == GetItems() && ref->ItemIndex == index;
}

// Gives the text of the first argument without quotes, and its kind. False means that there is no
// path or that the text is empty.
bool TDomLibData::FirstArgument(TLangsItemInfo& itemInfo, int32_t pos, std::string& text, int32_t& kind) {
    text.clear();
    kind = 0;
    if (!itemInfo.Path) return false;
    TLangsPathArgInfo arg;
    if (itemInfo.Path->GetSegmentArg(pos, 0, arg)) {
        kind = arg.Kind;
        text = arg.Text;
    } else {
        // Without a parsed argument the raw text is used up to the first comma: "'div', opts"
        // gives "'div'", then kind 9 for the opening quote, then "div". With no comma, find
        // returns npos and substr takes the whole text.
        std::string args;
        itemInfo.Path->GetSegmentArgs(pos, args);
        const size_t comma = args.find(',');
        text = Trim(args.substr(0, comma));
        if (!text.empty() && (text[0] == '"' || text[0] == '\'')) kind = 9;
    }
    text = Unquote(text);
    return !text.empty();
}

bool TDomLibData::GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) {
    if (IsCurrentItem(itemInfo, GetElementByIdItem)) {
        std::string id;
        int32_t argKind = 0;
        TElementByIdList* ids = GetElementByIdList();
        TElementByIdRec rec;
        // The result type depends on the id in the call: the list maps the id to a type name, and
        // the path is resolved to that type's definition.
        if (ids && FirstArgument(itemInfo, pos, id, argKind) && ids->FindId(id, rec))
            LocateElementType(itemInfo, rec.TypeName);
        // Done whether or not the id was found. The file comes from the item info itself, or else
        // from its file items; it may be null.
        if (ids) ids->WatchFile(itemInfo.File ? itemInfo.File : (itemInfo.FileItems ? itemInfo.FileItems->GetFile() : nullptr));
        // True even for an unknown id, so the base class is not asked about a getElementById call.
        return true;
    }
    return TCustomJsLibData::GetSpecialContext(itemInfo, pos, kind);
}

bool TDomLibData::FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    TElementByIdList* ids = GetElementByIdList();
    // With no ids to offer, the request stays unhandled here and passes to the base class.
    if (IsCurrentItem(itemInfo, GetElementByIdItem) && ids && ids->Count() > 0) {
        TStringListUTF8& list = request.List();
        for (const std::string& id : ids->GetIds()) list.Add(id);
        request.Handled = true;
        return true;
    }
    return TCustomJsLibData::FillSpecialCompletion(itemInfo, request);
}

// ---- THtmlDomLibData ----

void THtmlDomLibData::ItemAdded(int32_t index, TLangsVarInfRec& item) {
    // Marks only the top-level variable "window", not a member of that name in some type. The flag
    // is set before the base class sees the item.
    if (item.ParentIndex < 0 && item.Kind == ikVar && item.Name == "window") item.Flags |= ifGlobalMembers;
    TDomLibData::ItemAdded(index, item);
}

bool THtmlDomLibData::GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) {
    if (IsCurrentItem(itemInfo, CreateElementItem)) {
        std::string tag;
        int32_t argKind = 0;
        // Only a quoted tag counts. In createElement(name) the argument text is "name", which must
        // not be looked up as a tag, so such a call goes on to the base class.
        if (FirstArgument(itemInfo, pos, tag, argKind) && argKind == 9) {
            std::string typeName;
            GetHtmlElementTypeName(tag, typeName);
            LocateElementType(itemInfo, typeName);
            return true;
        }
    }
    return TDomLibData::GetSpecialContext(itemInfo, pos, kind);
}

bool THtmlDomLibData::FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    // Offers tag names as the argument of createElement; getElementById is left to TDomLibData,
    // which offers the ids.
    if (IsCurrentItem(itemInfo, CreateElementItem)) {
        dmHtml().ListTags(request.List(), true);
        request.Handled = true;
        return true;
    }
    return TDomLibData::FillSpecialCompletion(itemInfo, request);
}

// ---- TEcmaScriptLibData ----

void TEcmaScriptLibData::BeginFill() {
    TCustomJsLibData::BeginFill();
    // Reset for the same reason as in TDomLibData: the old indexes do not fit the new items.
    DefinePropertyItem = DefinePropertiesItem = CreateItem = -1;
}

void TEcmaScriptLibData::LocateSpecialItems() {
    FindTypeMember(*this, "Object", "defineProperties", DefinePropertiesItem);
    FindTypeMember(*this, "Object", "defineProperty", DefinePropertyItem);
    FindTypeMember(*this, "Object", "create", CreateItem);
}

bool TEcmaScriptLibData::GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) {
    const TLangsLocateRec* ref = itemInfo.CurLocate;
    // These calls matter only while a file is being filled, so without a Filler the base class
    // decides.
    if (itemInfo.Filler && ref && ref->Items.get() == GetItems() && ref->ItemIndex >= 0) {
        // The numbers must agree with those in ClassifyPathCall, which names the same three calls:
        // 1 for defineProperties, 2 for defineProperty, 3 for create.
        if (ref->ItemIndex == DefinePropertyItem) kind = 2;
        else if (ref->ItemIndex == DefinePropertiesItem) kind = 1;
        else if (ref->ItemIndex == CreateItem) kind = 3;
        // Kind has to come in as 0: any other value would pass here as a match, even for an item
        // that is none of the three.
        if (kind != 0) return true;
    }
    return TCustomJsLibData::GetSpecialContext(itemInfo, pos, kind);
}

// ---- the models ----

std::unique_ptr<TCustomLangLibData> TDomLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TDomLibData>(items);
}

std::unique_ptr<TCustomLangLibData> THtmlDomLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<THtmlDomLibData>(items);
}

std::unique_ptr<TCustomLangLibData> TEcmaScriptLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TEcmaScriptLibData>(items);
}

// Recognises the three calls by their text alone, with no located item. The path must have exactly
// two segments, so "Object.create" fits and "a.Object.create" does not.
bool TEcmaScriptLib::ClassifyPathCall(void* context, TStatementInfo* statement, uint8_t& kind) {
    TLangsPathInfo* path = statement ? statement->Path.get() : nullptr;
    if (!path || path->SegmentCount() != 2) return false;
    std::string first, second, args;
    path->GetSegmentName(0, first);
    path->GetSegmentName(1, second);
    if (first != "Object") return false;
    int count = path->GetSegmentArgCount(1);
    // A count of 0 can mean that the arguments were not parsed, so they are counted in the raw
    // text; a call that truly has none gives 0 again and is refused below.
    if (count == 0) {
        path->GetSegmentArgs(1, args);
        count = ArgumentCount(args);
    }
    // The argument count has to fit too. "Object.create(p)" has one and is refused, as it passes
    // no property descriptions; "Object.defineProperty(o, 'x', {value: 1})" has three and gives
    // kind 2.
    if (count == 2 && second == "create") kind = 3;
    else if (count == 2 && second == "defineProperties") kind = 1;
    else if (count == 3 && second == "defineProperty") kind = 2;
    else return false;
    return true;
}

// ---- the helpers ----

TDomFileHelper::TDomFileHelper(const IPtr<ILangsFile>& file) : TILangsFileHelper(file) {
    if (file) MarkDefinitionFileAndRefresh(file, 1, 81);
}

bool TDomFileHelper::BeforeFill(const IPtr<ILangsFileItems>& items) {
    BindDefinitionsLib(items, GetLangsLibList()->GetLib<TDomLib>());
    return true;
}

THtmlFileHelper::THtmlFileHelper(const IPtr<ILangsFile>& file) : TILangsFileHelper(file) {
    if (file) MarkDefinitionFileAndRefresh(file, 1, 80);
}

bool THtmlFileHelper::BeforeFill(const IPtr<ILangsFileItems>& items) {
    BindDefinitionsLib(items, GetLangsLibList()->GetLib<THtmlDomLib>());
    return true;
}

// Works after the fill because it needs the "window" item to exist. Without that item, or with
// library data of another type, the file is left as it is and the result is still true.
bool THtmlFileHelper::AfterFill(const IPtr<ILangsFileItems>& items) {
    if (!items) return true;
    auto* data = dynamic_cast<TCustomJsLibData*>(items->GetLibData());
    int32_t window = -1;
    if (!data || !data->FindChildItem("window", -1, true, window)) return true;
    // "this" at the top of a page script is the window.
    const int32_t alias = items->AddAliasItem("this", -1, GetLangsOptsList()->GetOpts(6), window, items);
    // The item is fetched by the index that AddAliasItem returned, and the flag is added to those
    // it already has.
    if (TLangsVarInfRec* rec = items->GetItem(alias)) rec->Flags |= 0x8000000;
    return true;
}

TEcmaScriptFileHelper::TEcmaScriptFileHelper(const IPtr<ILangsFile>& file) : TILangsFileHelper(file) {
    if (file) MarkDefinitionFile(file, 90);
}

bool TEcmaScriptFileHelper::BeforeFill(const IPtr<ILangsFileItems>& items) {
    BindDefinitionsLib(items, GetLangsLibList()->GetLib<TEcmaScriptLib>());
    return true;
}

// The library classes are registered first, since GetLib is asked for one of them here and for the
// others by the helpers' BeforeFill. Each definition file then gets two entries under the same
// path, its helper factory and its model, and the two paths must stay equal.
void RegisterDomModels() {
    TLangsLibList* libs = GetLangsLibList();
    libs->RegisterLibClass(LibClassOf<TDomLib>());
    libs->RegisterLibClass(LibClassOf<THtmlDomLib>());
    libs->RegisterLibClass(LibClassOf<TEcmaScriptLib>());
    // Called for its effect; the returned model is not used here.
    libs->GetLib<THtmlDomLib>();
    TLangsGlobalProcs* procs = GetLangsGlobalProcs();
    std::string ecma;
    GetEcmaScriptDefsPath(ecma);
    // The factory receives the file and returns a new helper for it, whose constructor marks the
    // file as a definition file.
    procs->SetFileData(ecma, [](const IPtr<ILangsFile>& f) -> IPtr<ILangsFileHelper> {
        return IPtr<ILangsFileHelper>(new TEcmaScriptFileHelper(f));
    });
    procs->SetFileData(GetDataFolder() + "HTML.js", [](const IPtr<ILangsFile>& f) -> IPtr<ILangsFileHelper> {
        return IPtr<ILangsFileHelper>(new THtmlFileHelper(f));
    });
    procs->SetFileData(GetDataFolder() + "DOM.js", [](const IPtr<ILangsFile>& f) -> IPtr<ILangsFileHelper> {
        return IPtr<ILangsFileHelper>(new TDomFileHelper(f));
    });
    // The definition files are filled by their models (a script's model is otherwise chosen by name).
    RegisterDefinitionFileLib(ecma, LibClassOf<TEcmaScriptLib>());
    RegisterDefinitionFileLib(GetDataFolder() + "HTML.js", LibClassOf<THtmlDomLib>());
    RegisterDefinitionFileLib(GetDataFolder() + "DOM.js", LibClassOf<TDomLib>());
}

}  // namespace orvik
