// The per-file data of library models: the store's standard items, sequence numbers, module exports
// and the search for the file behind a module name.
#include "codemodel/libraries/lib_data.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/files/source_map.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/item_links.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/active_project.h"
#include "foundation/core/app_events.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/json.h"

namespace orvik {

// Keeps what a library model knows about one store and answers from it: what the module exports,
// what its default is, and which file a module name stands for. The export methods start from the
// records at ExportIndex and DefaultIndex. Either may be an alias linked into another store, so an
// index found here means something only together with the store returned beside it. InitData
// clears the per-fill state but leaves those two indexes alone. The file search goes through
// candidates in a fixed order and stops at the first one that exists.
TFillerThreadHook FillerThreadHook;

TCustomLangLibData::TCustomLangLibData(ILangsFileItems* items) {
    if (!items) return;
    // Counted as internal before the reference is taken, so the count never looks "internal only".
    items->GetObject()->AddInternalRef();
    FItems = items;
    InitData();
}

TCustomLangLibData::~TCustomLangLibData() { DropStore(); }

// Safe to repeat: the reference is cleared at the end, so the destructor finds nothing to release
// after an explicit drop. The internal count is given back while FItems still holds the store,
// since the call goes through that reference.
void TCustomLangLibData::DropStore() {
    if (!FItems) return;
    FItems->GetObject()->ReleaseInternalRef();
    FItems.reset();
}

IPtr<ILangsFile> TCustomLangLibData::GetFile() const { return FItems ? FItems->GetFile() : nullptr; }

bool TCustomLangLibData::CreateSourceMap(std::unique_ptr<TCustomSourceMap>& map) {
    map.reset();
    return false;
}

// The constructor calls this too, and there the virtual calls reach this class's own SetVersion
// and BeginFill; overrides of a derived class run only on later calls. SequenceNumbers is emptied
// but SequenceCounter is not, so a refill goes on counting from where the last one stopped.
void TCustomLangLibData::InitData() {
    Options = 0;
    SetVersion(std::string());
    SequenceNumbers.clear();
    MainFunctionIndex = -1;
    Enabled = false;
    BeginFill();
    if (IPtr<ILangsFile> file = GetFile()) {
        IPtr<ILangsFileHelper> helper;
        // The helper is hooked after the resets, so whatever it sets on this object is not wiped
        // by them.
        file->GetFileHelper(helper);
        if (helper) helper->HelperHook(this);
    }
}

void TCustomLangLibData::SetEnabled(bool value) {
    IPtr<ILangsFile> file = GetFile();
    // A file with this flag forces the data off whatever value is asked for, and EnabledChanged is
    // not called on this path.
    if (file && file->HasFlag(16)) {
        Enabled = false;
        return;
    }
    if (value == Enabled) return;
    Enabled = value;
    EnabledChanged();
}

void TCustomLangLibData::SetOption(uint8_t bit, bool value) {
    // Options is one byte, so bits from 8 up are ignored. Setting bit 3 ORs in 0x08; clearing it
    // ANDs with 0xF7 and leaves the other bits alone.
    if (bit >= 8) return;
    if (value) Options |= uint8_t(1u << bit);
    else Options &= uint8_t(~(1u << bit));
}

void TCustomLangLibData::NumberItem(int32_t index) {
    if (index < 0) return;
    size_t count = FItems ? size_t(FItems->Count()) : 0;
    // The list grows to the store's size first, then further if the index still lies beyond it.
    // With 5 items, an empty list and index 7 it is resized to 5, then to 8, and slot 7 gets the
    // counter. Slots added on the way hold 0.
    if (SequenceNumbers.size() < count) SequenceNumbers.resize(count, 0);
    if (size_t(index) >= SequenceNumbers.size()) SequenceNumbers.resize(size_t(index) + 1, 0);
    SequenceNumbers[size_t(index)] = SequenceCounter++;
}

bool TCustomLangLibData::GetItemOwner(const TLangsVarInfRec& item, int32_t& owner, uint32_t) {
    owner = item.ParentIndex;
    return true;
}

int32_t TCustomLangLibData::GetItemCategory(const TLangsVarInfRec& item) {
    switch (GetItemEffectiveKind(item)) {
        case ikFunction: return -4;
        case ikConst: return -6;
        case ikClass: return -5;
        default: return -3;
    }
}

bool TCustomLangLibData::FindModuleFile(const std::string& moduleName, const std::string& baseDir, void*,
                                        std::string& fileName) {
    return ResolveModuleFile(moduleName, fileName, baseDir);
}

void TCustomLangLibData::ItemAdded(int32_t index, TLangsVarInfRec&) {
    // A counter of 0 means numbering is off. Starting it at 1 turns numbering on, and each
    // numbered item then moves it further from 0.
    if (SequenceCounter != 0) NumberItem(index);
}

TThread* TCustomLangLibData::GetLibFileObject() {
    void* filler = FItems ? FItems->GetFiller() : nullptr;
    // The hook is tested as well as the filler, because calling an empty std::function throws.
    return filler && FillerThreadHook ? FillerThreadHook(filler) : nullptr;
}

void TCustomLangLibData::CompleteStringArg(TLangsItemInfo& itemInfo) {
    if (TCustomLangLib* lib = FItems ? FItems->GetLib() : nullptr) lib->PrepareStringArgCompletion(itemInfo);
}

// ---- exports ----

TLangsVarInfRec* TCustomLangLibData::GetExportItemRec() {
    TLangsVarInfRec* rec = nullptr;
    if (FItems) FItems->TryGetItem(ExportIndex, rec);
    return rec;
}

bool TCustomLangLibData::GetRootMembers(TIntArray& members, IPtr<ILangsFileItems>& memberItems, bool caseSensitive) {
    members.clear();
    memberItems = nullptr;
    TLangsVarInfRec* rec = GetExportItemRec();
    if (!rec) return false;
    // An "export" that is an alias has its members in the store it links to, so both the record
    // and memberItems switch to the target. The indexes returned belong to memberItems, which need
    // not be this object's store. An alias in any mode but amLinked gives no members.
    if (rec->Kind == ikAlias) {
        if (rec->Alias().AliasMode != amLinked) return false;
        TLangsVarInfRec* target;
        IPtr<ILangsFileItems> targetItems;
        if (!GetAliasTarget(*rec, target, targetItems) || !target) return false;
        memberItems = targetItems;
        rec = target;
    } else {
        memberItems = FItems;
    }
    // From here a false result can leave memberItems set, so callers must go by the result and not
    // by the store.
    if (GetChildIndexCount(rec->Members) == 0) return false;
    members = GetSortedChildIndexes(rec->Members, memberItems.get(), caseSensitive);
    return !members.empty();
}

bool TCustomLangLibData::HasRootMembers() {
    TIntArray members;
    IPtr<ILangsFileItems> items;
    return GetRootMembers(members, items, true);
}

bool TCustomLangLibData::FindExportMember(const std::string& name, bool caseSensitive,
                                          IPtr<ILangsFileItems>& memberItems, int32_t& index) {
    index = -1;
    TIntArray members;
    if (!GetRootMembers(members, memberItems, caseSensitive)) return false;
    int32_t pos;
    if (!memberItems->FindName(name, pos, caseSensitive, members)) return false;
    // FindName gives a position within members, not an item index. With members {12, 4, 9} and
    // position 2 the item is 9.
    index = members[size_t(pos)];
    return true;
}

bool TCustomLangLibData::SelectExportMember(TLangsItemInfo& itemInfo, const std::string& name) {
    IPtr<ILangsFileItems> items;
    int32_t index;
    if (!FindExportMember(name, itemInfo.Opts->CaseSensitive, items, index)) return false;
    TLangsVarInfRec* rec = items->GetItem(index);
    // A member that is itself a linked alias is replaced by its target, so the lookup lands on the
    // real item. If there is no target CurLocate stays as it was, and the result is still true
    // because the name was found.
    if (rec->Kind == ikAlias) {
        TLangsVarInfRec* target;
        IPtr<ILangsFileItems> targetItems;
        if (rec->Alias().AliasMode == amLinked && GetAliasTarget(*rec, target, targetItems) && target)
            SetItemRef(*itemInfo.CurLocate, target->Index, targetItems, -1);
    } else {
        SetItemRef(*itemInfo.CurLocate, index, items, -1);
    }
    return true;
}

bool TCustomLangLibData::SelectExportItem(TLangsItemInfo& itemInfo) {
    SetItemRef(*itemInfo.CurLocate, ExportIndex, FItems, itemInfo.IndexOfLinkedFile(FItems));
    return true;
}

void TCustomLangLibData::SetExportMembers(bool caseSensitive, const TIntArray& indexes) {
    if (TLangsVarInfRec* rec = GetExportItemRec()) SetChildIndexes(rec->Members, caseSensitive, indexes);
}

void TCustomLangLibData::AddRootMember(int32_t index, bool caseSensitive) {
    // FItems needs no test of its own: GetExportItemRec returns a record only when the store is
    // set.
    if (TLangsVarInfRec* rec = GetExportItemRec()) FItems->AddChildSorted(index, rec->Members, caseSensitive);
}

// Makes the store's globals the members of "export" and then points "default" at "export" itself,
// so both give the same names. With skipUnderscored a global named "_tmp" is left out; a nameless
// one stays in.
void TCustomLangLibData::ExportGlobals(TCustomLangOpts* opts, bool skipAliases, bool skipUnderscored) {
    if (!FItems || !opts) return;
    TIntArray indexes;
    for (int32_t i : FItems->GetGlobalIndex(opts)) {
        TLangsVarInfRec* rec;
        if (!FItems->TryGetItem(i, rec)) continue;
        if (skipAliases && rec->Kind == ikAlias) continue;
        if (skipUnderscored && !rec->Name.empty() && rec->Name[0] == '_') continue;
        indexes.push_back(i);
    }
    SetExportMembers(opts->CaseSensitive, indexes);
    LinkExportItem(ExportIndex, FItems, opts->CaseSensitive, false);
}

bool TCustomLangLibData::LinkExportItem(int32_t targetIndex, const IPtr<ILangsFileItems>& targetItems,
                                        bool caseSensitive, bool addToExport) {
    TLangsVarInfRec* def;
    if (!FItems || !FItems->TryGetItem(DefaultIndex, def)) return false;
    if (addToExport) {
        AddRootMember(DefaultIndex, caseSensitive);
        def->Flags &= ~uint32_t(0x10000000);
    }
    bool ok = MakeItemAliasByIndex(FItems.get(), *def, targetIndex, targetItems);
    // Kind 0 marks the record as unused, which GetDefaultExport reads as "no default export".
    if (!ok) def->Kind = 0;
    return ok;
}

// Returns the item behind "default". A plain item is its own answer, in this store. A linked alias
// is followed one step: if it links to index 17 of another store, the result is 17 with that
// store. Kind 0, another alias mode or a link index no longer valid in the target store gives
// false, with index -1 and no store.
bool TCustomLangLibData::GetDefaultExport(int32_t& index, IPtr<ILangsFileItems>& exportItems) {
    index = -1;
    exportItems = nullptr;
    TLangsVarInfRec* def;
    if (!FItems || !FItems->TryGetItem(DefaultIndex, def) || def->Kind == 0) return false;
    if (def->Kind != ikAlias) {
        index = DefaultIndex;
        exportItems = FItems;
        return true;
    }
    if (def->Alias().AliasMode != amLinked) return false;
    IPtr<ILangsFileItems> linked;
    GetItemLinkedItems(*def, linked);
    if (!linked || !linked->IsValidIndex(def->LinkIndex())) return false;
    index = def->LinkIndex();
    exportItems = linked;
    return true;
}

bool TCustomLangLibData::HasDefaultExport() {
    int32_t index;
    IPtr<ILangsFileItems> items;
    return GetDefaultExport(index, items);
}

// ---- module names and files ----

bool TCustomLangLibData::CompleteModuleNames(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    std::string name = itemInfo.File ? itemInfo.File->GetFileName() : std::string();
    std::string folder = ExcludeTrailingPathDelimiter(GetFileDir(name));
    FillModuleNames(request, folder);
    // Listeners get the request after the model has added its names, whether or not it added any.
    // The result counts the whole list, so entries from listeners, or present before the call,
    // make it true as well.
    FireAppEvent(LangsModuleNamesEvent(), &request);
    return request.List().Count() > 0;
}

// Tries in turn: declaration files of the package, the path with DefaultExt, the path as written
// or with ExtraExts, the two name resolvers, and last the path with ".d.ts". Relative names start
// from baseDir, or from the folder of the store's file when baseDir is empty. On failure fileName
// is empty.
bool TCustomLangLibData::ResolveModuleFile(const std::string& moduleName, std::string& fileName,
                                           const std::string& baseDir) {
    if (FindNodeModuleTypings(moduleName, fileName, this)) return true;
    IPtr<ILangsFile> file = GetFile();
    std::string dir = !baseDir.empty() ? ExcludeTrailingPathDelimiter(baseDir)
                                       : ExcludeTrailingPathDelimiter(GetFileDir(file ? file->GetFileName() : ""));
    std::string path = ResolvePathOrUrl(moduleName, dir);
    // This asks whether the path lacks DefaultExt, not whether it lacks an extension. With
    // DefaultExt ".js", "grid.min" counts as having the extension ".min", yet "grid.min.js" is
    // still found here; the ExtraExts loop below would skip such a name.
    if (!DefaultExt.empty() && !HasFileExt(path, DefaultExt) && CheckFileExists(path + DefaultExt)) {
        fileName = path + DefaultExt;
        return true;
    }
    bool hasExt = !orvik::GetFileExt(path).empty();
    fileName = hasExt ? path : std::string();
    bool found = hasExt && CheckFileExists(fileName);
    if (!found && !hasExt)
        for (const std::string& ext : ExtraExts)
            if (CheckFileExists(path + ext)) {
                fileName = path + ext;
                found = true;
                break;
            }
    if (!found) found = ResolveImportName(moduleName, fileName, dir);
    if (!found) found = GetFileFromModule(moduleName, dir, fileName);
    if (found) {
        std::shared_ptr<TProjectBase> project = GetActiveProject();
        // For a file outside the active project a declaration file beside it is preferred, so
        // "grid.js" gives way to "grid.d.ts" if that exists. Project files, and finds made with no
        // active project, stay as they are.
        if (project && !project->ContainsFile(fileName)) {
            std::string typings = ReplaceFileExt(fileName, ".d.ts");
            if (CheckFileExists(typings)) fileName = typings;
        }
        return true;
    }
    fileName = path + ".d.ts";
    if (CheckFileExists(fileName)) return true;
    fileName.clear();
    return false;
}

bool TCustomLangLibData::FindTypeDeclaration(const std::string& moduleName, std::string& fileName, bool resolve) {
    if (!FindNodeModuleTypings(moduleName, fileName, this)) return false;
    // When resolve is set the full name is turned into one relative to the folder of the store's
    // file; without a file it stays as found.
    if (resolve) {
        IPtr<ILangsFile> file = GetFile();
        if (file) fileName = MakeRelativeFileName(fileName, GetFileDir(file->GetFileName()));
    }
    return true;
}

bool TCustomLangLibData::FindModuleInFolder(const std::string& name, const std::string& folder,
                                            std::string& fileName) {
    std::string dir = IncludeTrailingPathDelimiter(folder);
    // A name with an extension is looked up exactly as written, with no package or extension tried
    // after it. Other names go to FindPackageFile first, then DefaultExt, then ExtraExts in their
    // order.
    if (!orvik::GetFileExt(name).empty()) {
        fileName = dir + name;
        if (CheckFileExists(fileName)) return true;
        fileName.clear();
        return false;
    }
    if (FindPackageFile(dir + name, fileName)) return true;
    std::vector<std::string> exts;
    exts.push_back(DefaultExt);
    exts.insert(exts.end(), ExtraExts.begin(), ExtraExts.end());
    for (const std::string& ext : exts) {
        // An empty extension would test the bare name, which has no extension to show that it is a
        // module of this language.
        if (ext.empty()) continue;
        fileName = dir + name + ext;
        if (CheckFileExists(fileName)) return true;
    }
    fileName.clear();
    return false;
}

namespace {

// The declaration file that a package's "package.json" names ("typings", else "types").
bool PackageTypings(const std::string& folder, std::string& fileName) {
    // The folder must end with a delimiter, since the name is appended directly; the caller adds
    // it.
    std::string json = folder + "package.json";
    if (!CheckFileExists(json)) return false;
    IPtr<IJsonObject> obj;
    if (!JsonParseObject(LoadTextFile(json), obj, false) || !obj) return false;
    std::string value;
    if (!obj->TryGetMemberString("typings", value) && !obj->TryGetMemberString("types", value)) return false;
    fileName = ResolvePathOrUrl(value, folder);
    // On false fileName may name a file that does not exist; the caller overwrites it with its
    // next candidate.
    return CheckFileExists(fileName);
}

}  // namespace

// For "abc" the order under the project is node_modules/abc/abc.d.ts, the file named by the
// package's package.json, node_modules/abc/index.d.ts and node_modules/@types/abc/index.d.ts.
// Names starting with "./" are refused at once, which leaves them to the caller's path search.
bool FindNodeModuleTypings(const std::string& moduleName, std::string& fileName, TCustomLangLibData* data) {
    fileName.clear();
    if (moduleName.empty() || moduleName.compare(0, 2, "./") == 0) return false;
    // Without an active project there is no project folder: the steps under it are skipped, so that
    // "node_modules/..." is never looked up in the current folder.
    std::string root = ActiveProjectDir();
    if (!root.empty()) {
        root = IncludeTrailingPathDelimiter(root);
        fileName = root + "node_modules/" + moduleName + "/" + moduleName + ".d.ts";
        if (CheckFileExists(fileName)) return true;
        char first = moduleName[0];
        if (first != '.' && first != '/' && first != '\\') {
            std::string folder = root + "node_modules/" + moduleName;
            if (CheckDirExists(folder)) {
                folder = IncludeTrailingPathDelimiter(folder);
                if (PackageTypings(folder, fileName)) return true;
                fileName = folder + "index.d.ts";
                if (CheckFileExists(fileName)) return true;
            }
        }
        IPtr<ILangsFile> file = data ? data->GetFile() : nullptr;
        // A null data, or data without a file, skips the "@types" step, so the same name can
        // resolve differently depending on who asks.
        if (file && (file->HasFlag(5) || file->HasFlag(6))) {
            fileName = root + "node_modules/@types/" + moduleName + "/index.d.ts";
            if (CheckFileExists(fileName)) return true;
        }
    }
    // This step needs no project, so it also serves files opened on their own.
    fileName = GetDataFolder() + "d.ts/" + moduleName + ".d.ts";
    if (CheckFileExists(fileName)) return true;
    fileName.clear();
    return false;
}

}  // namespace orvik
