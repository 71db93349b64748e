// The host, core-module, connect and amdefine models of Node.js.
#include "libmodels/nodejs/nodejs_host_models.h"

#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/resolver/item_references.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"
#include "libmodels/nodejs/node_environment.h"

namespace orvik {

namespace {

// Recognises a few special functions in Node.js files and decides what a call to them means. Item
// indexes noted during or after a fill are later compared with the item a lookup stands on; an
// index of -1 matches nothing, and such calls go to the base Node.js model. For require, the
// argument text becomes a file name, that file's items are linked to the lookup, and the current
// item moves to what the module exports. The per-file data objects reset their indexes at the
// start of a fill, since an index belongs to one item store.
std::string TrimArgQuotes(std::string text) {
    text = Trim(text);
    // Traced for ("./a", x): the parentheses go first and leave "./a", x, the comma cut leaves
    // "./a" and the quote loops leave ./a.
    if (!text.empty() && text.front() == '(') text.erase(0, 1);
    if (!text.empty() && text.back() == ')') text.pop_back();
    // Only the first argument names the module.
    size_t comma = text.find(',');
    if (comma != std::string::npos) text.erase(comma);
    // The second trim removes blanks that stood inside the parentheses or before the comma; left
    // in place, they would keep the loops below from reaching the quotes.
    text = Trim(text);
    while (!text.empty() && (text.front() == '"' || text.front() == '\'')) text.erase(0, 1);
    while (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.pop_back();
    return text;
}

// Adds the root function Name to the data's store; its index, or -1.
int32_t AddSpecialRootFunction(TCustomLangLibData& data, const std::string& name) {
    ILangsFileItems* items = data.GetItems();
    // Callers store the result directly as their index, so -1 here means that IsCurrentItem will
    // not match later.
    if (!items) return -1;
    int32_t index = items->AddItem(name, -1, GetLangsOptsList()->GetOpts(6), ikFunction, 2);
    if (index >= 0) data.AddRootMember(index, true);
    return index;
}

// An index means something only within its own store, so both the store and the index must agree;
// item 12 of another file is not item 12 of this one.
bool IsCurrentItem(const TLangsItemInfo& itemInfo, const TCustomLangLibData& data, int32_t index) {
    const TLangsLocateRec* loc = itemInfo.CurLocate;
    return index >= 0 && loc && loc->Items.get() == data.GetItems() && loc->ItemIndex == index;
}

}  // namespace

std::string NodeJsHostTypingsFile() { return TNodeJsLib::GetTypingsFolder() + "nodejs_host.d.ts"; }
std::string NodeJsGlobalsTypingsFile() { return TNodeJsLib::GetTypingsFolder() + "nodejs_globals.d.ts"; }

// ---- the host declarations ----

void TNodeJsGlobalLibData::BeginFill() {
    TNodeJsLibData::BeginFill();
    SetEnabled(false);
    // ItemAdded takes a match only while the index is still -1, so values left from an earlier
    // fill would keep it from noting the new items.
    RequireIndex = ResolveIndex = -1;
}

// Notes the first item named "require", then the first "resolve" whose parent is that item. With
// require added as 12, a resolve with ParentIndex 12 is taken, while one under another parent goes
// to the base class. The require item must be added before its child. The two noted items are not
// passed on to the base class.
void TNodeJsGlobalLibData::ItemAdded(int32_t index, TLangsVarInfRec& item) {
    if (RequireIndex == -1) {
        if (item.Name == "require") {
            RequireIndex = index;
            return;
        }
    } else if (ResolveIndex == -1 && item.Name == "resolve" && item.ParentIndex == RequireIndex) {
        ResolveIndex = index;
        return;
    }
    TNodeJsLibData::ItemAdded(index, item);
}

void TNodeJsGlobalLibData::HandleStringArg(TLangsItemInfo& itemInfo) {
    const bool call = IsCurrentItem(itemInfo, *this, RequireIndex) || IsCurrentItem(itemInfo, *this, ResolveIndex);
    // Both require and require.resolve take a module name, so either one gets name completion;
    // strings at an argument index above 1 are left to the base class.
    if (call && itemInfo.DefInfo.ArgIndex <= 1) {
        CompleteStringArg(itemInfo);
        itemInfo.Flags |= 2 | 4;
        return;
    }
    TNodeJsLibData::HandleStringArg(itemInfo);
}

std::unique_ptr<TCustomLangLibData> TNodeJsGlobalLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TNodeJsGlobalLibData>(items);
}

bool TNodeJsGlobalLib::RequireCallAt(TLangsItemInfo& ii, int32_t pos, std::string& moduleName,
                                     std::string& fileName, IPtr<ILangsFileItems>& moduleItems) {
    // The lookup must have a current item: CurLocate is dereferenced without a test. The output
    // parameters are filled step by step and may hold partial results when the method returns
    // false, so they count only on true.
    TLangsLocateRec& loc = *ii.CurLocate;
    auto* host = loc.Items ? dynamic_cast<TNodeJsGlobalLibData*>(loc.Items->GetLibData()) : nullptr;
    if (!host || host->RequireIndex < 0 || loc.ItemIndex != host->RequireIndex || !ii.Path) return false;
    if (pos < 0 || pos >= ii.Path->SegmentCount()) return false;
    std::string args;
    ii.Path->GetSegmentArgs(pos, args);
    moduleName = TrimArgQuotes(args);
    if (moduleName.empty()) return false;
    // The module name is resolved from the folder of the file that holds the call. When the lookup
    // has no file name of its own, the file behind its item store supplies the folder.
    std::string baseDir = ii.File ? GetFileDir(ii.File->GetFileName()) : std::string();
    if (baseDir.empty() && ii.FileItems)
        if (IPtr<ILangsFile> f = ii.FileItems->GetFile()) baseDir = GetFileDir(f->GetFileName());
    if (!host->ResolveModuleFile(moduleName, fileName, baseDir) || fileName.empty()) return false;
    moduleItems = nullptr;
    // A filler is present only while the store is being filled, and it decides which of the two
    // ways below gets the module's items.
    auto* filler = ii.FileItems ? static_cast<TLangsFillFileItems*>(ii.FileItems->GetFiller()) : nullptr;
    if (filler) {
        // Inside a fill the module joins the filled file's links.
        if (!filler->LinkFile(fileName, false, moduleItems, moduleName) || !moduleItems) return false;
        ii.RefreshAt(-1);
    } else {
        // Outside a fill only a file found in the cache is used. A module whose store is missing
        // or has no items counts as not resolved.
        ILangsFilesList* cache = GetLangsFilesIntf();
        IPtr<ILangsFile> file;
        if (!cache || !cache->FindFile(fileName, file) || !file) return false;
        file->GetItems(moduleItems);
        if (!moduleItems || moduleItems->Count() == 0) return false;
    }
    // ResolveSpecialCall asks for the position of the module's store in this list, so the store
    // must be in it, and the test keeps it from being added twice.
    if (ii.IndexOfLinkedFile(moduleItems) < 0) ii.LinkedFiles.push_back(moduleItems);
    return true;
}

bool TNodeJsGlobalLib::ResolveSpecialCall(TLangsItemInfo& ii, int32_t pos, uint8_t& kind) {
    std::string moduleName, fileName;
    IPtr<ILangsFileItems> moduleItems;
    if (!RequireCallAt(ii, pos, moduleName, fileName, moduleItems)) return TNodeJsLib::ResolveSpecialCall(ii, pos, kind);
    kind = 0;
    // A CommonJS module gives its module.exports; a declaration file its exports.
    int32_t value = -1;
    IPtr<ILangsFileItems> valueItems;
    auto* commonJs = dynamic_cast<TCommonJsLibData*>(moduleItems->GetLibData());
    // When the module's value is still its plain exports item, or it has no value of its own, the
    // branch below selects the exports in the same way as for a declaration file.
    if (commonJs && commonJs->GetModuleValue(value, valueItems) && value != commonJs->ExportIndex) {
        // The value can live in another store than the module's, so its index is paired with
        // valueItems and the link position is looked up for that store.
        SetItemRef(*ii.CurLocate, value, valueItems, ii.IndexOfLinkedFile(valueItems));
        if (TLangsVarInfRec* rec = ii.CurLocate->Rec; rec && rec->Kind == ikAlias)
            ResolveItemReference(rec, ii, ii.ResolveDepth, true, 0);
    } else if (!SelectModuleExports(ii, moduleItems, ExtractFileNameOnly(fileName))) {
        return false;
    }
    // What the call gives is a value: the module's exports.
    ii.CurLocate->Value = true;
    // A member access after the call lists the module's exports.
    if (pos == ii.Path->LastIndex()) {
        ii.Path->SetSegmentBracket(pos, 0);
        ii.CurLocate->Mode = 0;
    }
    return true;
}

// Describes the called module instead of require itself: the item becomes a module alias with the
// resolved file as its text and the module name as its type name. Other calls are described by the
// base model.
bool TNodeJsGlobalLib::GetCallTargetItem(TLangsItemInfo& ii, TLangsVarInfRec& item) {
    std::string moduleName, fileName;
    IPtr<ILangsFileItems> moduleItems;
    int32_t pos = ii.CurLocate->SegmentIndex;
    if (!RequireCallAt(ii, pos, moduleName, fileName, moduleItems)) return TNodeJsLib::GetCallTargetItem(ii, item);
    item.Kind = ikAlias;
    item.EditAlias().AliasMode = alModule;
    item.EditAlias().AliasText = fileName;
    item.TypeName = moduleName;
    // The parameters of require do not fit the module, so they are cleared first; a CommonJS
    // module with a module.exports item then lends its own.
    item.Params.clear();
    if (auto* data = dynamic_cast<TCommonJsLibData*>(moduleItems->GetLibData()))
        if (TLangsVarInfRec* exp; moduleItems->TryGetItem(data->ModuleExportsIndex, exp)) item.Params = exp->Params;
    return true;
}

// ---- core modules ----

void TNodeJsInternalLibData::BeginFill() {
    TNodeJsLibData::BeginFill();
    // A declaration file is a module only when it imports or exports (the fill switches the data on
    // then); the globals file declares the program-wide names.
    SetEnabled(false);
    InheritsIndex = -1;
}

void TNodeJsInternalLibData::InitSpecialItems() {
    IPtr<ILangsFile> file = GetFile();
    // Only util.d.ts gets the extra root function. Other files of this model keep -1, and their
    // calls go to the base class.
    if (file && IsSameFileName(GetFileName(file->GetFileName()), "util.d.ts"))
        InheritsIndex = AddSpecialRootFunction(*this, "inherits");
}

bool TNodeJsInternalLibData::GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) {
    if (IsCurrentItem(itemInfo, *this, InheritsIndex)) {
        // The kind is written only on a match; otherwise the base class decides it.
        kind = 4;
        return true;
    }
    return TNodeJsLibData::GetSpecialContext(itemInfo, pos, kind);
}

std::unique_ptr<TCustomLangLibData> TNodeJsInternalLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TNodeJsInternalLibData>(items);
}

// ---- connect's utilities ----

void TNodeJsConnectUtilLibData::BeginFill() {
    TNodeJsLibData::BeginFill();
    MergeIndex = -1;
}

void TNodeJsConnectUtilLibData::InitSpecialItems() { MergeIndex = AddSpecialRootFunction(*this, "merge"); }

bool TNodeJsConnectUtilLibData::GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) {
    // A match returns true and leaves kind as the caller set it, unlike the inherits case.
    if (IsCurrentItem(itemInfo, *this, MergeIndex)) return true;
    return TNodeJsLibData::GetSpecialContext(itemInfo, pos, kind);
}

std::unique_ptr<TCustomLangLibData> TNodeJsConnectUtilLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TNodeJsConnectUtilLibData>(items);
}

// ---- amdefine ----

void TNodeJsSpecialFuncsLib::AfterFill(TLangsItemInfo& itemInfo) {
    TNodeJsLib::AfterFill(itemInfo);
    // AmDefine is switched on by ClassGetLibForFile when it meets an amdefine.js; until then the
    // fill is left as the base model made it.
    if (!AmDefine || !itemInfo.FileItems) return;
    ILangsFileItems* items = itemInfo.FileItems.get();
    TCustomLangLibData* data = items->GetLibData();
    int32_t amdefine = -1, define = -1;
    const int32_t scope = data ? data->ModuleIndex : -1;
    // The function is looked for in the module's scope first and then at the root. Without
    // per-file data the scope is -1 and both searches are the same.
    if (!items->FindItem("amdefine", true, amdefine, scope) && !items->FindItem("amdefine", true, amdefine, -1)) return;
    // The define item must be a child of amdefine. Its index is kept in the model and not in the
    // per-file data, and it stays unchanged when nothing is found.
    if (items->FindItem("define", true, define, amdefine)) DefineIndex = define;
}

bool TNodeJsSpecialFuncsLib::ResolveSpecialCall(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) {
    const TLangsLocateRec* loc = itemInfo.CurLocate;
    // The item must come from a store this very model serves, because DefineIndex says nothing
    // about items of other models. A match leaves kind untouched.
    if (AmDefine && loc && loc->Items && dynamic_cast<TNodeJsLibData*>(loc->Items->GetLibData()) &&
        loc->Items->GetLib() == this && DefineIndex >= 0 && loc->ItemIndex == DefineIndex)
        return true;
    return TNodeJsLib::ResolveSpecialCall(itemInfo, pos, kind);
}

// ---- the host files' helper ----

TNodeJsGlobalsFileHelper::TNodeJsGlobalsFileHelper(const IPtr<ILangsFile>& file) : TILangsFileHelper(file) {
    if (!file) return;
    const std::string name = file->GetFileName();
    const bool host = IsSameFileName(name, NodeJsHostTypingsFile());
    // Remembered for HelperHook, which does its work only for the globals file.
    FGlobals = IsSameFileName(name, NodeJsGlobalsTypingsFile());
    MarkDefinitionFileWithHost(file, 4, host ? 80 : 0);
    file->SetFlag(16, true);
}

void TNodeJsGlobalsFileHelper::HelperHook(TObject* obj) {
    auto* data = dynamic_cast<TCustomLangLibData*>(obj);
    // Objects that are not per-file data, or have no store, are ignored; without the store there
    // is nothing to link the host file to.
    if (!FGlobals || !data || !data->GetItems()) return;
    // The globals declare NodeJS and use the host's declarations.
    ILangsFilesList* cache = GetLangsFilesIntf();
    IPtr<ILangsFile> host;
    if (cache) cache->LoadLinkedFile(NodeJsHostTypingsFile(), IPtr<ILangsFileItems>(data->GetItems()), host, false,
                                     false, false);
}

}  // namespace orvik
