// The CommonJS model. The item indexes of one fill live in the file's library data, never on the
// shared model object, because fills run on several threads at once.
#include "libmodels/nodejs/commonjs_model.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/text/json.h"
#include "parsers/jstree/js_nodes.h"
#include "foundation/files/files.h"
#include "libmodels/nodejs/commonjs_resolve.h"
#include "libmodels/nodejs/module_names.h"

namespace orvik {

namespace {

// AddModuleGlobals sets this bit through the literal flags of module, exports and this (0x8808001
// contains it). AfterFill clears it again once the file proves to export something.
constexpr uint32_t kHiddenFromExplorer = 0x8000000;
constexpr uint32_t kPrivate = 0x8000;
// Marks a module.exports whose value type the parse has not set. AfterFill turns only this marker
// into vtObject, so a type found by the parse survives.
constexpr uint8_t kValueUnset = 255;

// Null without file items, and also when their library data belongs to another model, so callers
// must test the result.
TCommonJsLibData* DataOf(const TLangsItemInfo& ii) {
    return ii.FileItems ? dynamic_cast<TCommonJsLibData*>(ii.FileItems->GetLibData()) : nullptr;
}

}  // namespace

// ---- the per-file data ----

TCommonJsLibData::TCommonJsLibData(ILangsFileItems* items) : TCustomJsLibData(items) {}

// Runs per fill and drops the package root of the previous one. The item indexes are not reset
// here but in BeforeFill, just before the globals are made.
void TCommonJsLibData::BeginFill() {
    TCustomJsLibData::BeginFill();
    Enabled = true;
    PackageRoot.clear();
}

bool TCommonJsLibData::ResolveImportName(const std::string& name, std::string& fileName, const std::string& folder) {
    auto* lib = GetItems() ? dynamic_cast<TCommonJsLib*>(GetItems()->GetLib()) : nullptr;
    if (!lib) return false;
    return lib->ResolveRequire(name, fileName, folder);
}

// An open project wins over the package root. The root found here stays in a local, so PackageRoot
// is unchanged. The result of FindPackageRoot can be ignored because it sets root to the file's
// own folder when no manifest exists.
std::vector<std::string> TCommonJsLibData::ListingFolders() {
    if (std::shared_ptr<TProjectBase> project = GetActiveProject()) return project->GetFolders();
    std::string root = PackageRoot;
    if (root.empty())
        if (IPtr<ILangsFile> file = GetFile()) FindPackageRoot(file->GetFileName(), root);
    return root.empty() ? std::vector<std::string>() : std::vector<std::string>{root};
}

// The request counts as handled even when no name is found, while the result tells whether the
// list has entries. The folder argument is not used: names are built relative to the requesting
// file.
bool TCommonJsLibData::FillModuleNames(TCodeCompletionRec& request, const std::string&) {
    request.Handled = true;
    TModuleNameListing listing;
    listing.FileName = request.FileName;
    if (listing.FileName.empty())
        if (IPtr<ILangsFile> file = GetFile()) listing.FileName = file->GetFileName();
    listing.Folders = ListingFolders();
    const std::string ext = GetFileExt(listing.FileName);
    listing.TypeScript = ext == ".ts" || ext == ".tsx";
    listing.ListFolders = ListFolders;
    AddExcludedFolders(listing.Excluded);
    std::vector<std::string> names;
    orvik::ListModuleNames(listing, names);
    request.List().Clear();
    for (const std::string& n : names) request.List().Add(n);
    return request.List().Count() > 0;
}

bool TCommonJsLibData::ItemCompletedWithValue(int32_t index, TLangsVarInfRec& item, TJsonValue* valueNode,
                                              int32_t valueKind) {
    // The base runs first and its answer is returned on every path. Making the item an alias is a
    // side effect that never changes the result.
    const bool answer = TCustomJsLibData::ItemCompletedWithValue(index, item, valueNode, valueKind);
    if (valueKind != jnCall || !valueNode) return answer;
    TJsonValue* callee = JsObject(valueNode, "callee");
    TJsonValue* args = JsArray(valueNode, "arguments");
    // Only a plain call of the identifier require with a non-empty string literal first is
    // followed. For require(name) with a variable the item stays as the base left it.
    if (JsKind(callee) != jnIdentifier || JsString(callee, "name") != "require" || !args || args->Count() < 1)
        return answer;
    TJsonValue* arg = args->Item(0);
    TJsonValue* value = JsKind(arg) == jnLiteral ? JsChild(arg, "value") : nullptr;
    if (!value || value->Kind() != jkString || value->StringValue().empty()) return answer;
    ILangsFileItems* items = GetItems();
    auto* lib = items ? dynamic_cast<TCommonJsLib*>(items->GetLib()) : nullptr;
    // The cast is unchecked, so the filler of these items must be a TLangsFillFileItems or null.
    auto* filler = items ? static_cast<TLangsFillFileItems*>(items->GetFiller()) : nullptr;
    IPtr<ILangsFile> file = GetFile();
    if (!lib || !filler || !file) return answer;
    std::string fileName;
    // The name resolves from the folder of the file being filled, not from its package root, so
    // "./b" in /p/src/a.js means /p/src/b.js.
    if (!lib->ResolveRequire(value->StringValue(), fileName, GetFileDir(file->GetFileName()))) return answer;
    IPtr<ILangsFileItems> module;
    if (!filler->LinkFile(fileName, false, module, value->StringValue()) || !module) return answer;
    // What the module exports: its module.exports value (the default export), else its export item.
    TCustomLangLibData* moduleData = module->GetLibData();
    if (!moduleData) return answer;
    int32_t target = -1;
    IPtr<ILangsFileItems> targetItems;
    auto* commonJs = dynamic_cast<TCommonJsLibData*>(moduleData);
    // The sources are tried in order: the CommonJS value, the default export, then the export item
    // of the module. An index and its items must change together, since an index means something
    // only within its own file items.
    if (!commonJs || !commonJs->GetModuleValue(target, targetItems))
        if (!moduleData->GetDefaultExport(target, targetItems) || !targetItems) {
            target = moduleData->ExportIndex;
            targetItems = module;
        }
    // ExportIndex may name no item, so the index is checked against the items it belongs to before
    // the alias is made.
    if (!targetItems || !targetItems->IsValidIndex(target)) return answer;
    MakeItemAliasByIndex(items, item, target, targetItems);
    return answer;
}

// Needs the module's globals to exist: with ModuleExportsIndex still -1 the result is False. Items
// is set even then, so callers must go by the result and not by items.
bool TCommonJsLibData::GetModuleValue(int32_t& index, IPtr<ILangsFileItems>& items) {
    items = GetItems();
    TLangsVarInfRec* exp = nullptr;
    if (!items || !items->TryGetItem(ModuleExportsIndex, exp)) return false;
    // An alias counts as content without members of its own, as after module.exports =
    // require("./b"). An untouched module.exports has none of these four signs, and the file's
    // export item answers instead.
    const bool content =
        exp->Kind == ikAlias || !exp->Members.Sensitive().empty() || !exp->Params.empty() || !exp->TypeName.empty();
    index = content ? ModuleExportsIndex : ExportIndex;
    return items->IsValidIndex(index);
}

// ---- the model ----

std::unique_ptr<TCustomLangLibData> TCommonJsLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TCommonJsLibData>(items);
}

bool TCommonJsLib::ResolveRequire(const std::string& name, std::string& fileName, const std::string& baseDir) {
    // The lambda calls the virtual FindTypings, so a derived model's typings take part in the
    // shared resolution without that code knowing the model.
    return orvik::ResolveRequire(name, fileName, baseDir,
                                 [this](const std::string& n, std::string& f) { return FindTypings(n, f); });
}

void TCommonJsLib::BeforeFill(TLangsItemInfo& itemInfo) {
    TCommonJsLibData* data = DataOf(itemInfo);
    if (!data) return;
    // Indexes of an earlier fill must go first, because AddModuleGlobals creates only globals
    // whose index is negative and would otherwise keep numbers of old items.
    data->ModuleExportsIndex = data->ModuleIndexItem = data->ExportsIndex = data->ThisIndex = -1;
    if (IPtr<ILangsFile> file = data->GetFile()) FindPackageRoot(file->GetFileName(), data->PackageRoot);
    AddModuleGlobals(itemInfo);
}

// Can be called again within a fill, since each global is added only while its index is negative.
// The order matters: module.exports needs the index of module as its parent, and the root exports
// needs module.exports as its alias target.
void TCommonJsLib::AddModuleGlobals(TLangsItemInfo& itemInfo) {
    TCommonJsLibData* data = DataOf(itemInfo);
    ILangsFileItems* items = itemInfo.FileItems.get();
    if (!data || !items) return;
    const int32_t root = data->ModuleIndex;
    if (data->ModuleIndexItem < 0) {
        data->ModuleIndexItem = items->AddItem("module", root, itemInfo.Opts, ikVar, 0x8808001);
        if (TLangsVarInfRec* r = items->GetItem(data->ModuleIndexItem)) r->ValueType = vtObject;
    }
    if (data->ModuleExportsIndex < 0) {
        data->ModuleExportsIndex = items->AddItem("exports", data->ModuleIndexItem, itemInfo.Opts, ikProperty, 0x2003);
        // The type stays open so that AfterFill can tell whether the parse assigned one.
        if (TLangsVarInfRec* r = items->GetItem(data->ModuleExportsIndex)) r->ValueType = kValueUnset;
    }
    if (data->ExportsIndex < 0) {
        data->ExportsIndex = items->AddItem("exports", root, itemInfo.Opts, ikVar, 0x8808003);
        // The root name exports becomes an alias of module.exports, so both names lead to one
        // item.
        if (TLangsVarInfRec* r = items->GetItem(data->ExportsIndex))
            MakeItemAliasByIndex(items, *r, data->ModuleExportsIndex, itemInfo.FileItems);
    }
    if (data->ThisIndex < 0) data->ThisIndex = items->AddItem("this", root, itemInfo.Opts, ikVar, 0x8808000);
}

// Runs after the parse, when members, parameters and types of module.exports are known. It
// publishes that value as the file's export and unhides the globals the file really used.
void TCommonJsLib::AfterFill(TLangsItemInfo& itemInfo) {
    TCommonJsLibData* data = DataOf(itemInfo);
    IPtr<ILangsFileItems> items = itemInfo.FileItems;
    if (!data || !items) return;
    TLangsVarInfRec* exp = nullptr;
    if (!items->TryGetItem(data->ModuleExportsIndex, exp)) return;
    TLangsVarInfRec* target = nullptr;
    IPtr<ILangsFileItems> targetItems;
    // An alias counts only if its target can be reached. One that leads nowhere must bring
    // members, parameters or a type name of its own to count as content.
    const bool alias = GetAliasTarget(*exp, target, targetItems) && target;
    const bool content = alias || !exp->Members.Sensitive().empty() || !exp->Params.empty() || !exp->TypeName.empty();
    if (content) {
        exp->Flags &= ~kHiddenFromExplorer;
        if (exp->StartPos <= 0 && exp->EndPos <= 0) exp->StartPos = exp->EndPos = 1;
        const bool hasMembers = !exp->Members.Sensitive().empty();
        // The type name "Object" is left off when there are parameters but no members, which keeps
        // a plain function from being shown as an object. With members a and b it is set.
        if (exp->ValueType == kValueUnset) {
            exp->ValueType = vtObject;
            if (hasMembers || exp->Params.empty()) SetItemObjectType(*exp, "Object");
        }
        // From here value is the record whose members are exported: module.exports itself or, for
        // an alias, the target in possibly another file. Member indexes must be looked up in
        // valueItems, never in items, once the alias is followed.
        TLangsVarInfRec* value = exp;
        IPtr<ILangsFileItems> valueItems = items;
        if (alias) {
            value = target;
            valueItems = targetItems;
        }
        // Members named with "_" stay visible once the module exports them.
        for (int32_t m : value->Members.Sensitive())
            if (TLangsVarInfRec* r; valueItems->TryGetItem(m, r)) r->Flags &= ~kPrivate;
        // A file that already has root members keeps them, and module.exports is not linked as its
        // export.
        if (!data->HasRootMembers()) {
            data->Options |= 1;
            data->LinkExportItem(value->Index, valueItems, false, false);
        }
    }
    TLangsVarInfRec* module = nullptr;
    if (items->TryGetItem(data->ModuleIndexItem, module)) {
        const size_t members = module->Members.Sensitive().size();
        // AddModuleGlobals gives module one member, exports. A count above 1 therefore means the
        // file added another, and module is shown even if nothing is exported.
        if (content || members > 1) module->Flags &= ~kHiddenFromExplorer;
    }
}

bool TCommonJsLib::ResolveModuleName(const std::string& name, std::string& text, const IPtr<ILangsFile>& file) {
    // Names containing "module.exports." are rewritten as text, without touching the disk. Other
    // names go to the base model.
    if (ResolveModuleExportsName(name, text, file ? file->GetFileName() : std::string())) return true;
    return TCustomJsLib::ResolveModuleName(name, text, file);
}

void RegisterCommonJsLib() { GetLangsLibList()->RegisterLibClass(LibClassOf<TCommonJsLib>()); }

}  // namespace orvik
