// The RequireJS models. The configuration lives in the library data of the RequireJS file's items,
// which every script links; the fills of other files reach it through the define and require
// items they resolve. Item indexes of one fill stay in that fill's data.
#include "libmodels/loaders/requirejs_model.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/links/linked_files_by_type.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/projects/project_events.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/json_settings.h"
#include "foundation/text/json.h"
#include "foundation/text/strings.h"
#include "parsers/jstree/js_nodes.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// The two file types into which DoSetRequireJsFile links the RequireJS file.
constexpr uint8_t kJavaScriptType = 11, kHtmlType = 3;
// Both FindOrAddModule calls below pass this, so a module made for a define call and one made for
// a require in the one-file model carry the same flags.
constexpr uint32_t kModuleFlags = 0x8000;

std::recursive_mutex GFilesLock;  // used while no instance exists; the instance's lock otherwise
// An empty name means that no such file is set. Both are written by the instance's DoSet methods
// and emptied at shutdown, under TFilesGuard.
std::string GRequireJsFile, GConfigFile;
// Set by the constructor and cleared by the destructor. The static functions of TRequireJsLib work
// through it and must cope with null.
TRequireJsLib* GInstance = nullptr;

// The lock that guards both file names: the instance's when it exists.
struct TFilesGuard {
    // Kept from construction on, so that the destructor releases the same lock the constructor
    // took, even if GInstance changes in between.
    TRequireJsLib* Lib;
    explicit TFilesGuard(TRequireJsLib* lib) : Lib(lib) {
        if (Lib) Lib->Lock();
        else GFilesLock.lock();
    }
    ~TFilesGuard() {
        if (Lib) Lib->Unlock();
        else GFilesLock.unlock();
    }
};

// Strips one pair of equal quotes and the blanks outside and inside it: " 'app/main' " gives
// app/main. Text with differing quotes, or a lone quote character, keeps them.
std::string Unquote(std::string s) {
    s = Trim(s);
    if (s.size() >= 2 && (s[0] == '"' || s[0] == '\'' || s[0] == '`') && s.back() == s[0]) s = s.substr(1, s.size() - 2);
    return Trim(s);
}

bool IsFolder(const std::string& path) { return !path.empty() && CheckDirExists(path); }

// Empty when no project is active. Callers take that as "no upper limit" (ReadConfig) or "nothing
// to store or read" (ProjectSaving, ProjectOpened).
std::string WorkingFolder() {
    std::shared_ptr<TProjectBase> project = GetActiveProject();
    return project ? project->GetRootDir() : std::string();
}

// False without an active project, so no RequireJS or configuration file can be set then.
bool InActiveProject(const std::string& fileName) {
    std::shared_ptr<TProjectBase> project = GetActiveProject();
    return project && project->ContainsFile(fileName);
}

// The path relative to Folder (both absolute), "/" separated; empty when it does not lie inside.
std::string RelativeTo(const std::string& fileName, const std::string& folder) {
    // The closing delimiter makes the prefix end at a folder boundary: "/w/app" must not match
    // "/w/apple/x.js". For folder "/w/src" and file "/w/src/a/b.js" the result is "a/b.js".
    std::string f = IncludeTrailingPathDelimiter(folder);
    if (f.empty() || !FileNameStartsWith(f, fileName)) return {};
    return fileName.substr(f.size());
}

// The index of File in the cache's list (the number the reader's "file" field names); -1 when none.
int32_t FileListIndex(const IPtr<ILangsFile>& file) {
    ILangsFilesList* cache = GetLangsFilesIntf();
    if (!cache || !file) return -1;
    // The list is walked until it yields a null file, which marks its end. The result holds only
    // as long as the list keeps its order.
    for (int i = 0;; ++i) {
        IPtr<ILangsFile> f;
        cache->GetFileByIndex(i, f);
        if (!f) return -1;
        if (f == file) return i;
    }
}

// The pending scope the reader made for a function or object-literal argument; -1 when none.
int32_t PendingScopeOf(TAcornFillFileItems* filler, TJsonValue* node) {
    // Scopes are recognised by the identity of their tree nodes, not by content. Each pointer is
    // tested for null before it is compared, since a scope may have null fields too and would
    // otherwise match a node that lacks the part.
    TJsonValue* params = JsArray(node, "params");
    TJsonValue* props = JsArray(node, "properties");
    TJsonValue* body = JsObject(node, "body");
    TJsonValue* statements = body ? JsArray(body, "body") : nullptr;
    // From the end, so the scope added last wins if several refer to the same node.
    for (int32_t i = int32_t(filler->PendingScopes.size()) - 1; i >= 0; --i) {
        const TASTScope& s = filler->PendingScopes[size_t(i)];
        if ((params && s.Params == params) || (props && s.Body == props) || (statements && s.Body == statements) ||
            (body && s.Body == body))
            return i;
    }
    return -1;
}

// Lists the ".js" files below Folder as ids relative to it, without extension, "/" separated.
void ListJsIds(const std::string& folder, std::vector<std::string>& ids, const std::string& skipFile) {
    std::error_code ec;
    // With the error code and the skip option an unreadable folder throws no exception. An error
    // while stepping ends the walk, and the ids gathered so far are kept.
    std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Limits the walk in very deep trees. The folder's own entries have depth 0, so entries at
        // depth 21 are still looked at, but folders among them are not entered.
        if (it.depth() > 20) it.disable_recursion_pending();
        if (!it->is_regular_file(ec)) continue;
        std::string path = it->path().string();
        // SkipFile lets the caller leave out one file, such as the one being edited; when empty,
        // nothing is left out.
        if (!IsSameFileExt(GetFileExt(path), ".js") || (!skipFile.empty() && IsSameFileName(path, skipFile))) continue;
        // For folder "/w/js/" the file "/w/js/ui/grid.js" becomes the id "ui/grid".
        ids.push_back(RemoveFileExt(RelativeTo(path, folder)));
    }
    // Directory iteration has no defined order; sorting makes the list the same on each run.
    std::sort(ids.begin(), ids.end());
}

// With folder "/w/js/app" and within "/w/js/lib" the first round fails, the base then steps up to
// "/w/js/", and the result is "../app/". Equal folders give an empty text, and a folder below
// gives its path with a closing delimiter, such as "ui/".
bool ResolveRelativeFolderCase(std::string folder, const std::string& within, std::string& relative) {
    // Folder relative to Within with at most two "../" steps; compared without regard to case.
    folder = IncludeTrailingPathDelimiter(folder);
    std::string base = IncludeTrailingPathDelimiter(within);
    for (int up = 0; up <= 2; ++up) {
        if (folder.size() >= base.size() && SameText(folder.substr(0, base.size()), base)) {
            relative.clear();
            for (int i = 0; i < up; ++i) relative += "../";
            relative += folder.substr(base.size());
            return true;
        }
        std::string b = ExcludeTrailingPathDelimiter(base);
        // At the root there is nothing left to step up to, so the search ends before its third
        // round.
        if (!StepUpDir(b) || b.empty()) break;
        base = IncludeTrailingPathDelimiter(b);
    }
    // On failure the full folder is handed back; callers must look at the result before they use
    // it as a relative path.
    relative = folder;
    return false;
}

}  // namespace

// ---- TRequireJsBaseLibData ----

TRequireJsBaseLibData::TRequireJsBaseLibData(ILangsFileItems* items) : TCustomJsLibData(items) {}

// Item indexes belong to one fill, so those of the last one must go before new items arrive. The
// value -1 also tells ItemCompleted that it may still take the first match.
void TRequireJsBaseLibData::BeginFill() {
    TCustomJsLibData::BeginFill();
    DefineIndex = RequireIndex = -1;
}

// Makes sure that the top parent has define, require and requirejs, whether or not the source's
// own code showed them to the parser. It overwrites the indexes that ItemCompleted may have found.
void TRequireJsBaseLibData::LocateSpecialItems() {
    TCustomJsLibData::LocateSpecialItems();
    int32_t top;
    if (!GetTopParent(top)) return;
    std::string params;
    GetDefineParams(params);
    DefineIndex = AddOrUpdateMember("define", params, 0, vtVariant, nullptr, top, ikFunction);
    // The text fetched here serves both require and requirejs, as the two take the same
    // parameters.
    GetRequireParams(params);
    RequireIndex = AddOrUpdateMember("require", params, 0, vtVariant, nullptr, top, ikFunction);
    int32_t requirejs = AddOrUpdateMember("requirejs", params, 0, vtVariant, nullptr, top, ikFunction);
    ILangsFileItems* items = GetItems();
    TLangsVarInfRec* r;
    // As an alias, requirejs leads IsDefineOrRequire to RequireIndex. Without it, a call of
    // requirejs would have an index that matches neither known item.
    if (items && items->TryGetItem(requirejs, r) && items->IsValidIndex(RequireIndex)) {
        IPtr<ILangsFileItems> self(items);
        MakeItemAliasByIndex(items, *r, RequireIndex, self);
    }
    // Must come after RequireIndex is set, because the configuration item is hung below require.
    AddConfigItem(top);
}

// Catches the library's own require and define while the file is being parsed. Only direct
// children of the top parent count, and the first of each name wins; later ones leave the index as
// it is.
bool TRequireJsBaseLibData::ItemCompleted(int32_t index, TLangsVarInfRec& item, bool defaultAnswer) {
    int32_t top;
    if (GetTopParent(top) && item.ParentIndex == top) {
        if (item.Name == "require" && RequireIndex == -1) RequireIndex = index;
        else if (item.Name == "define" && DefineIndex == -1) DefineIndex = index;
    }
    return TCustomJsLibData::ItemCompleted(index, item, defaultAnswer);
}

// Tells the two functions by item index, not by name, so a user's own function called "require" is
// not mistaken for the library's. IsDefine is written only when the result is true, so callers set
// it beforehand.
bool TRequireJsBaseLibData::IsDefineOrRequire(TLangsItemInfo& itemInfo, bool& isDefine, bool followAlias) {
    const TLangsLocateRec* ref = itemInfo.CurLocate;
    if (!ref || !ref->Items || !ref->Rec) return false;
    ILangsFileItems* items = ref->Items.get();
    int32_t index = ref->ItemIndex;
    TLangsVarInfRec* rec = ref->Rec;
    if (followAlias && rec->Kind == ikAlias) {
        TLangsVarInfRec* target = nullptr;
        IPtr<ILangsFileItems> targetItems;
        if (GetAliasTarget(*rec, target, targetItems) && target) {
            // Beyond this block the pointer is only compared with GetItems(), never followed,
            // because the reference that holds these items ends with the block.
            items = targetItems.get();
            index = target->Index;
        }
    }
    // The test for a negative index matters: DefineIndex and RequireIndex are -1 while unknown,
    // and an unset index would otherwise equal them.
    if (items != GetItems() || index < 0) return false;
    if (index == DefineIndex) isDefine = true;
    else if (index == RequireIndex) isDefine = false;
    else return false;
    return true;
}

// ---- TRequireJsBaseLib ----

std::unique_ptr<TCustomLangLibData> TRequireJsBaseLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TRequireJsBaseLibData>(items);
}

// Offers module ids where IsModuleIdContext accepts the position, and leaves other positions to
// the base class. Which ids are offered is up to FillModuleIds of the library data: files on disk
// for the RequireJS model, module items for the one-file model.
bool TRequireJsBaseLib::FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    if (!IsModuleIdContext(itemInfo)) return TCustomJsLib::FillSpecialCompletion(itemInfo, request);
    request.Handled = true;
    // The IsModuleIdContext versions below return true only when CurLocate and its Items are set,
    // and this line depends on that. A new override has to keep to it.
    auto* data = dynamic_cast<TRequireJsBaseLibData*>(itemInfo.CurLocate->Items->GetLibData());
    // The name tells FillModuleIds where relative ids start from. Items without a file object
    // still know their file name, hence the second source.
    std::string fileName = itemInfo.File ? itemInfo.File->GetFileName()
                                         : (itemInfo.FileItems ? itemInfo.FileItems->GetFileName() : std::string());
    // Cleared first because FillModuleIds adds to the list and judges its success by the count.
    request.List().Clear();
    if (!data || !data->FillModuleIds(request.List(), fileName)) request.Mode = 15;
    return true;
}

// Uses the same test as FillSpecialCompletion, so an argument is prepared in just those places
// where module ids are then listed.
void TRequireJsBaseLib::CompleteStringArgument(TLangsItemInfo& itemInfo) {
    if (!IsModuleIdContext(itemInfo)) {
        TCustomJsLib::CompleteStringArgument(itemInfo);
        return;
    }
    PrepareStringArgCompletion(itemInfo);
    itemInfo.Flags |= 2;
}

// ---- TRequireJsLibData ----

TRequireJsLibData::TRequireJsLibData(ILangsFileItems* items) : TRequireJsBaseLibData(items) {}
TRequireJsLibData::~TRequireJsLibData() = default;

void TRequireJsLibData::BeginFill() {
    TRequireJsBaseLibData::BeginFill();
    ConfigIndex = -1;
}

// The item hangs below require, not below the top parent passed in, since the call is written
// require.config. Through the alias, requirejs.config leads to the same item.
void TRequireJsLibData::AddConfigItem(int32_t) {
    if (RequireIndex < 0) return;
    ConfigIndex = AddOrUpdateMember("config", "(config)", 0, vtVariant, nullptr, RequireIndex, ikMethod);
}

void TRequireJsLibData::LocateSpecialItems() { TRequireJsBaseLibData::LocateSpecialItems(); }

// Module folders of "paths" were resolved against the old base, so a new base drops them. An
// unchanged base returns early and keeps them. The shim list does not depend on the base and
// stays.
void TRequireJsLibData::SetBaseFolder(const std::string& folder) {
    std::lock_guard g(FConfigLock);
    const std::string f = folder.empty() ? std::string() : IncludeTrailingPathDelimiter(folder);
    if (f == BaseFolder) return;
    BaseFolder = f;
    PathsFolders.clear();
    PathsKeys.clear();
}

// Reads baseUrl, paths and shim from the object literal into local lists first and hands them over
// at the end, so that no lock is held while the disk is searched. Values that are not plain
// literals are passed over, as nothing is evaluated here.
void TRequireJsLibData::ReadConfig(TAcornFillFileItems* filler, TJsonValue* object, const std::string& configFile) {
    const std::string configDir = IncludeTrailingPathDelimiter(GetFileDir(configFile));
    std::vector<std::string> folders, keys;
    std::vector<std::pair<std::string, std::string>> shim;
    std::string base = configDir;
    TJsonValue* props = JsArray(object, "properties");
    for (int i = 0; props && i < props->Count(); ++i) {
        TJsonValue* p = props->Item(i);
        std::string key;
        if (!filler->PropertyKeyName(p, key)) continue;
        TJsonValue* value = JsObject(p, "value");
        std::string text;
        if (key == "baseUrl" && JsStringLiteral(value, text)) {
            // These spellings all mean the folder of the configuration file.
            if (text == "/" || text == "./" || text.empty()) {
                base = configDir;
                continue;
            }
            // The folder beside the configuration file, else beside each folder above it up to the
            // working folder (or the root without a project).
            std::string rel = text;
            // A leading "./" or "/" is dropped, so "./js" and "/js" both become "js" and are
            // searched for upwards. A leading slash thus never means the root of the disk.
            if (rel.rfind("./", 0) == 0) rel.erase(0, 2);
            while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
            const std::string stop = WorkingFolder();
            std::string dir = ExcludeTrailingPathDelimiter(configDir);
            std::string found;
            for (;;) {
                // With the configuration in "/w/app/conf" and baseUrl "js", this tries
                // "/w/app/conf/js", then "/w/app/js", then "/w/js". The nearest existing folder
                // wins.
                std::string candidate = ResolveRelativeFileName(rel, dir);
                if (IsFolder(candidate)) {
                    found = IncludeTrailingPathDelimiter(candidate);
                    break;
                }
                // Tested only after the try, so the working folder itself is searched before the
                // loop ends.
                if (!stop.empty() && IsSameFileName(IncludeTrailingPathDelimiter(dir), stop)) break;
                if (!StepUpDir(dir) || dir.empty() || dir == "/") break;
            }
            // If no folder exists for the given text, the base stays as it was.
            if (!found.empty()) base = found;
        } else if (key == "paths" && JsKind(value) == jnObject) {
            TJsonValue* entries = JsArray(value, "properties");
            for (int k = 0; entries && k < entries->Count(); ++k) {
                std::string name, target;
                TJsonValue* e = entries->Item(k);
                // Entries with a computed target, or with a list of fallbacks instead of one
                // string, are left out.
                if (!filler->PropertyKeyName(e, name) || !JsStringLiteral(JsObject(e, "value"), target)) continue;
                std::string folder = ResolveRelativeFileName(target, base);
                if (!IsFolder(folder)) continue;  // single files are not module folders
                // Folders and keys are parallel lists: FindModuleFile and FillModuleIds use one
                // index for both, so an entry must be added to both or to neither.
                folders.push_back(IncludeTrailingPathDelimiter(folder));
                keys.push_back(name);
            }
        } else if (key == "shim" && JsKind(value) == jnObject) {
            TJsonValue* entries = JsArray(value, "properties");
            for (int k = 0; entries && k < entries->Count(); ++k) {
                TJsonValue* e = entries->Item(k);
                std::string name, exports;
                TJsonValue* keyNode = nullptr;
                if (!filler->PropertyKeyName(e, name, &keyNode) || JsKind(keyNode) != jnLiteral) continue;
                TJsonValue* entryValue = JsObject(e, "value");
                // The short form of a shim entry, a bare array of dependencies, names no exported
                // global and is of no use here.
                if (JsKind(entryValue) != jnObject) continue;
                TJsonValue* inner = JsArray(entryValue, "properties");
                // An entry "underscore": {exports: "_"} adds the pair ("underscore", "_").
                // GetSpecialContext later resolves "_" as an expression when no module is found
                // for that id.
                for (int m = 0; inner && m < inner->Count(); ++m) {
                    std::string innerKey;
                    if (filler->PropertyKeyName(inner->Item(m), innerKey) && innerKey == "exports" &&
                        JsStringLiteral(JsObject(inner->Item(m), "value"), exports) && !exports.empty())
                        shim.emplace_back(name, exports);
                }
            }
        }
    }
    // SetBaseFolder takes FConfigLock itself, so it runs before the lock below. It may also clear
    // the paths lists, so they have to be stored after it.
    SetBaseFolder(base);
    std::lock_guard g(FConfigLock);
    // The lists are replaced as a whole, so entries removed from the configuration disappear with
    // the next read.
    ShimList = std::move(shim);
    PathsFolders = std::move(folders);
    PathsKeys = std::move(keys);
}

// Ids starting with "." or "/" are looked up beside the asking file only. Others are tried below
// the base folder first and then through the paths keys, so a file below the base wins over a
// mapped one. FileName stays empty unless an existing file was found.
bool TRequireJsLibData::FindModuleFile(const std::string& moduleName, const std::string& baseDir, void*,
                                       std::string& fileName) {
    fileName.clear();
    if (moduleName.empty()) return false;
    // "app/main" becomes "app/main.js", while "app/main.js" stays as written.
    auto withExt = [](const std::string& f) { return GetFileExt(GetFileName(f)).empty() ? f + ".js" : f; };
    if (moduleName[0] == '.' || moduleName[0] == '/') {
        std::string f = withExt(ResolveRelativeFileName(moduleName, baseDir));
        if (!CheckFileExists(f)) return false;
        fileName = f;
        return true;
    }
    std::string base;
    std::vector<std::string> folders, keys;
    {
        // The settings are copied under the lock, so that the file checks below run without it and
        // work on one consistent state.
        std::lock_guard g(FConfigLock);
        base = BaseFolder;
        folders = PathsFolders;
        keys = PathsKeys;
    }
    // Without a configured base, plain ids are looked up beside the asking file too.
    if (base.empty()) base = baseDir;
    std::string f = withExt(ResolveRelativeFileName(moduleName, base));
    if (CheckFileExists(f)) {
        fileName = f;
        return true;
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        if (moduleName.compare(0, keys[i].size(), keys[i]) != 0) continue;
        // With key "lib" mapped to "/w/vendor/" the id "lib/ui/grid" leaves "/ui/grid", which
        // loses its slash and leads to "/w/vendor/ui/grid.js".
        std::string rest = moduleName.substr(keys[i].size());
        if (!rest.empty() && rest[0] != '/') continue;  // "app" is no prefix of "apple"
        while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        // The id is the key itself. A mapped folder alone names no file, so the next key is tried.
        if (rest.empty()) continue;
        f = withExt(ResolveRelativeFileName(rest, folders[i]));
        // A key that fits but has no such file does not end the search; a later key may still
        // match.
        if (CheckFileExists(f)) {
            fileName = f;
            return true;
        }
    }
    return false;
}

// Finds the file of an id and, in it, the module item. It fails if either is missing. ModuleItems
// may be set even then, so callers go by the result and not by the items.
bool TRequireJsLibData::ResolveModuleItem(TAcornFillFileItems* filler, const IPtr<ILangsFileItems>& fromItems,
                                          const std::string& id, IPtr<ILangsFileItems>& moduleItems,
                                          int32_t& moduleIndex) {
    moduleItems = nullptr;
    moduleIndex = -1;
    const std::string from = fromItems ? fromItems->GetFileName() : std::string();
    std::string fileName;
    if (!FindModuleFile(id, GetFileDir(from), nullptr, fileName)) return false;
    // During a fill the module's file is linked to the file being filled. A plain lookup has no
    // filler and loads the file through the cache instead.
    if (filler) {
        if (!filler->LinkFile(fileName, false, moduleItems, id)) return false;
    } else {
        ILangsFilesList* cache = GetLangsFilesIntf();
        IPtr<ILangsFile> file;
        if (!cache || !cache->LoadLinkedFile(fileName, fromItems, file, true, false, false) || !file) return false;
        file->GetItems(moduleItems);
    }
    if (!moduleItems) return false;
    // Looks for the last part of the id: "app/models/user" needs a module called "user". An
    // unnamed define in user.js gets just that name in GetSpecialContext, so the two rules have to
    // change together.
    const std::string name = ExtractFileNameOnly(id);
    for (int32_t index : moduleItems->GetModuleIndexes()) {
        TLangsVarInfRec* rec;
        if (moduleItems->TryGetItem(index, rec) && rec->Name == name) {
            moduleIndex = index;
            return true;
        }
    }
    return false;
}

// Does its work in two situations. While a file is filled, a define call creates the module item
// and a config call stores the settings. In a path that starts with require("id"), the current
// item is swapped for the module's. Only the last case, when it succeeds, returns early; the
// others go on to the base class.
bool TRequireJsLibData::GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) {
    bool isDefine = false;
    TAcornFillFileItems* filler = AcornFillerOf(itemInfo);
    const bool atCall = IsDefineOrRequire(itemInfo, isDefine, true);
    // ConfigIndex is -1 until the item has been added and must not match an unset ItemIndex.
    const bool atConfig = itemInfo.CurLocate && itemInfo.CurLocate->Items.get() == GetItems() && ConfigIndex >= 0 &&
                          itemInfo.CurLocate->ItemIndex == ConfigIndex;
    TJsStatementInfo* statement = filler ? filler->JsStatement() : nullptr;
    TJsonValue* call = statement && statement->Kind == jnCall ? statement->Node : nullptr;
    TJsonValue* args = call ? JsArray(call, "arguments") : nullptr;
    const int segments = itemInfo.Path ? itemInfo.Path->SegmentCount() : 0;
    if (filler && args && atCall && segments == 1) {
        IPtr<ILangsFileItems> items = filler->Items;
        // Counts the arguments already consumed, so the factory is found in each form:
        // define(factory), define(deps, factory) and define(name, deps, factory).
        int used = 0;
        if (isDefine && items) {
            std::string name;
            // The leading name is optional. Without it the file gives the name: "/w/app/user.js"
            // defines "user".
            bool named = args->Count() > 0 && JsStringLiteral(args->Item(0), name);
            if (named) used = 1;
            else name = ExtractFileNameOnly(items->GetFileName());
            // A define with nothing but a name has no content, so no module is made.
            if (!name.empty() && used < args->Count()) {
                bool found = false;
                int32_t module = items->FindOrAddModule(name, itemInfo.Opts, found, -1, kModuleFlags);
                TLangsVarInfRec* m;
                if (items->TryGetItem(module, m)) {
                    m->ValueType = vtObject;
                    m->StartPos = filler->NodeStart(call);
                    // Six characters cover the word "define", so the module's position is the
                    // start of the call and not its whole text.
                    m->EndPos = m->StartPos + 6;
                    TJsonValue* arg = args->Item(used);
                    // Null means that no array was written, which differs from an empty array:
                    // only without an array may the factory be the CommonJS form below.
                    TJsonValue* deps = nullptr;
                    IPtr<TJsonValue> emptyDeps;
                    if (JsKind(arg) == jnArray) {
                        struct TResolved {
                            TJsonValue* Node;
                            IPtr<ILangsFileItems> Items;
                            int32_t Index;
                        };
                        // Keeps each module's items referenced until the file numbers are written
                        // in the second loop.
                        std::vector<TResolved> resolved;
                        deps = JsArray(arg, "elements");
                        if (!deps) {
                            emptyDeps = TJsonValue::NewArray();  // "[]" gives the callback no arguments
                            deps = emptyDeps.get();
                        }
                        for (int i = 0; i < deps->Count(); ++i) {
                            TJsonValue* e = deps->Item(i);
                            std::string id;
                            // Skips holes in the array, as in ["a", , "b"], which have no node to
                            // change.
                            if (!IsJsObject(e)) continue;
                            IPtr<ILangsFileItems> moduleItems;
                            int32_t moduleIndex = -1;
                            if (JsStringLiteral(e, id) &&
                                ResolveModuleItem(filler, items, id, moduleItems, moduleIndex)) {
                                resolved.push_back({e, moduleItems, moduleIndex});
                            } else {
                                // The dependency nodes later serve as the callback's arguments.
                                // With its type replaced, an unresolved id no longer reads as a
                                // string literal there.
                                e->Set("type", TJsonValue::NewString("###"));
                            }
                        }
                        // Linking a module may move files in the list: their numbers are taken last.
                        for (const TResolved& r : resolved) {
                            // Turns the string node into a reference to the module's item. In
                            // define(["app/user"], function (u) {}) the argument for u is then the
                            // module and no longer the text "app/user".
                            r.Node->Set("type", TJsonValue::NewInteger(jnReference));
                            r.Node->Set("file", TJsonValue::NewInteger(FileListIndex(r.Items->GetFile())));
                            r.Node->Set("var", TJsonValue::NewInteger(r.Index));
                        }
                        ++used;
                    }
                    TJsonValue* factory = used < args->Count() ? args->Item(used) : nullptr;
                    const int factoryKind = JsKind(factory);
                    // A literal object is the module itself, so the scope with its properties is
                    // bound to the module item.
                    if (factoryKind == jnObject) {
                        SetItemObjectType(*items->GetItem(module), "Object");
                        int32_t pending = PendingScopeOf(filler, factory);
                        if (pending >= 0) filler->BindPendingScope(module, items, pending);
                    } else if (factoryKind == jnFunctionExpr || factoryKind == jnArrow) {
                        int32_t pending = PendingScopeOf(filler, factory);
                        TASTScope* scope = nullptr;
                        if (pending >= 0 && filler->GetPendingScope(pending, scope)) {
                            TJsonValue* params = JsArray(factory, "params");
                            std::string first;
                            if (deps) {
                                // The resolved dependencies stand in for call arguments, matched
                                // with the callback's parameters in order.
                                scope->Args = deps;
                            } else if (params && params->Count() > 0 &&
                                       filler->IdentifierName(params->Item(0), first) && first == "require") {
                                scope->Params = nullptr;  // the CommonJS wrapper form
                            }
                            // What the factory returns becomes the module's value, so the
                            // function's return is directed to the module item.
                            if (scope->Proc) scope->Proc->ReturnItem = module;
                        }
                    }
                }
            }
        }
    } else if (filler && args && atConfig && args->Count() > 0 && JsKind(args->Item(0)) == jnObject) {
        const std::string configFile = filler->Items ? filler->Items->GetFileName() : std::string();
        // Does nothing when this file is already the configuration file, which is the usual case
        // on a later parse. ReadConfig below still runs then, and that is how edited settings take
        // effect.
        TRequireJsLib::SetConfigFile(configFile);
        int32_t pending = PendingScopeOf(filler, args->Item(0));
        // Makes the literal's properties the content of the config item in the RequireJS file, not
        // of an item in the file being filled.
        if (pending >= 0) filler->BindPendingScope(ConfigIndex, IPtr<ILangsFileItems>(GetItems()), pending);
        ReadConfig(filler, args->Item(0), configFile);
    }
    // require("id") stands for the module's item, so its members complete after the call.
    const TLangsLocateRec* ref = itemInfo.CurLocate;
    if (pos == 0 && ref && ref->Items.get() == GetItems() && ref->ItemIndex == RequireIndex && RequireIndex >= 0 &&
        itemInfo.Path) {
        std::string argsText;
        itemInfo.Path->GetSegmentArgs(0, argsText);
        // Only the text up to the first comma counts, so further arguments are ignored.
        std::string first = argsText.substr(0, argsText.find(','));
        std::string trimmed = Trim(first);
        // The array form, require(["a"], callback), does not begin with a quote and is left to the
        // base class.
        if (trimmed.size() >= 2 && (trimmed[0] == '"' || trimmed[0] == '\'')) {
            std::string id = Unquote(trimmed);
            IPtr<ILangsFileItems> moduleItems;
            int32_t moduleIndex = -1;
            IPtr<ILangsFileItems> fromItems = itemInfo.FileItems;
            // The filler is null outside a fill; ResolveModuleItem then loads the module through
            // the cache.
            bool ok = ResolveModuleItem(filler, fromItems, id, moduleItems, moduleIndex);
            if (!ok) {
                std::string exports;
                {
                    std::lock_guard g(FConfigLock);
                    // The loop does not stop at a match, so the last of several entries for one id
                    // wins.
                    for (const auto& [name, value] : ShimList)
                        if (name == id) exports = value;
                }
                if (!exports.empty()) {
                    // ResolveExpression works on this same itemInfo and changes its place and
                    // path. Both are saved here and put back afterwards whatever the outcome,
                    // because the code below still needs the require call's own path.
                    TLangsLocateRec saved = *itemInfo.CurLocate;
                    TLangsPathInfo copy;
                    copy.Assign(*itemInfo.Path);
                    if (ResolveExpression(exports, itemInfo, 0, -2, -1, nullptr, reFreshPath) &&
                        itemInfo.CurLocate->Rec) {
                        // Holds the found items on its own, since CurLocate is set back right
                        // after this block.
                        moduleItems = itemInfo.CurLocate->Items;
                        moduleIndex = itemInfo.CurLocate->ItemIndex;
                        ok = true;
                    }
                    *itemInfo.CurLocate = saved;
                    itemInfo.Path->Assign(copy);
                }
            }
            if (ok && moduleItems && moduleItems->IsValidIndex(moduleIndex)) {
                // A module file that is not among the linked files has no scope number; 0 is used
                // instead.
                int32_t scope = itemInfo.IndexOfLinkedFile(moduleItems);
                SetItemRef(*itemInfo.CurLocate, moduleIndex, moduleItems, scope < 0 ? 0 : scope);
                itemInfo.CurLocate->Value = false;
                // With the bracket removed, a path of one segment stands for the module itself and
                // not for a call of it.
                if (itemInfo.Path->SegmentCount() == 1) itemInfo.Path->SetSegmentBracket(0, '\0');
                return true;
            }
        }
    }
    return TRequireJsBaseLibData::GetSpecialContext(itemInfo, pos, kind);
}

// Lists ids from the base folder, and for each mapped folder ids with its key. Files near the
// edited one also get a "./" form. Without a base folder nothing is offered, even if the file name
// is known.
bool TRequireJsLibData::FillModuleIds(TStringListUTF8& list, const std::string& fileName) {
    std::string base;
    std::vector<std::string> folders, keys;
    {
        std::lock_guard g(FConfigLock);
        base = BaseFolder;
        // Copied for the same reason as in FindModuleFile: walking folders can take long and must
        // not hold the lock.
        folders = PathsFolders;
        keys = PathsKeys;
    }
    if (base.empty()) return false;
    std::vector<std::string> ids;
    ListJsIds(base, ids, std::string());
    for (const std::string& id : ids) list.Add(id);
    const std::string fileDir = IncludeTrailingPathDelimiter(GetFileDir(fileName));
    for (size_t i = 0; i < folders.size(); ++i) {
        std::vector<std::string> own;
        // The edited file is left out here, so that it is not offered as its own dependency.
        ListJsIds(folders[i], own, fileName);
        std::string relative;
        // Relative is the place of the edited file's folder as seen from the mapped one. If it is
        // "ui/", the id "ui/grid" can also be written "./grid"; if it is empty, each id can take
        // "./". A value starting with "../" matches no id, so only the keyed form is given.
        bool inside = ResolveRelativeFolderCase(fileDir, folders[i], relative);
        for (const std::string& id : own) {
            list.Add(keys[i] + "/" + id);
            if (!inside) continue;
            if (relative.empty()) list.Add("./" + id);
            else if (FileNameStartsWith(relative, id)) list.Add("./" + id.substr(relative.size()));
        }
    }
    return list.Count() > 0;
}

// ---- TRequireJsLib ----

TRequireJsLib::TRequireJsLib() {
    GInstance = this;
    // This and the three subscriptions below carry the object as their owner, which lets the
    // destructor and FinalizeRequireJsModels remove them in one call. The handlers capture the
    // object, so they must not outlive it.
    RegisterAppEvent(AppEventProjectSaving, AppEventProc(this, "requirejs-saving", [this](void* d, bool&, int&) {
                         ProjectSaving(static_cast<TJSONConfig*>(d));
                     }));
    RegisterAppEvent(AppEventProjectClosing, AppEventProc(this, "requirejs-closing", [this](void*, bool&, int&) {
                         ProjectClosing();
                     }));
    RegisterAppEvent(AppEventProjectSettingsLoaded, AppEventProc(this, "requirejs-opened", [this](void* d, bool&, int&) {
                         ProjectOpened(static_cast<TJSONConfig*>(d));
                     }));
    RegisterAppEvent(AppEventProjectScanStep, AppEventProc(this, "requirejs-scan", [this](void* d, bool&, int&) {
                         ScanStep(d);
                     }));
}

TRequireJsLib::~TRequireJsLib() {
    // Comes first, so that no event can reach the object while it is being destroyed.
    UnregisterAppEventObject(this);
    // Another instance may have taken the place since; its pointer is left alone.
    if (GInstance == this) GInstance = nullptr;
}

TRequireJsLib* TRequireJsLib::Instance() { return GInstance; }

std::unique_ptr<TCustomLangLibData> TRequireJsLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TRequireJsLibData>(items);
}

// True for the string arguments of define and require, also through the requirejs alias. In define
// the ids may follow a module name, so positions up to 2 count.
bool TRequireJsLib::IsModuleIdContext(TLangsItemInfo& itemInfo) {
    const TLangsLocateRec* ref = itemInfo.CurLocate;
    auto* data = ref && ref->Items ? dynamic_cast<TRequireJsBaseLibData*>(ref->Items->GetLibData()) : nullptr;
    bool isDefine = false;
    if (!data || !data->IsDefineOrRequire(itemInfo, isDefine, true)) return false;
    const int32_t arg = itemInfo.DefInfo.ArgIndex;
    return arg <= 2;
}

// Returns a copy made under the lock, so the caller can use it while the name changes.
std::string TRequireJsLib::GetRequireJsFile() {
    TFilesGuard g(GInstance);
    return GRequireJsFile;
}

std::string TRequireJsLib::GetConfigFile() {
    TFilesGuard g(GInstance);
    return GConfigFile;
}

// Has no effect without an instance, as the linking and events belong to it.
void TRequireJsLib::SetRequireJsFile(const std::string& fileName) {
    if (GInstance) GInstance->DoSetRequireJsFile(fileName);
}

void TRequireJsLib::SetConfigFile(const std::string& fileName) {
    if (GInstance) GInstance->DoSetConfigFile(fileName);
}

// The returned data belongs to the items in Holder, so the caller must keep Holder as long as it
// uses the pointer. The result is null if no RequireJS file is set, the cache does not find it, or
// its items have other library data.
TRequireJsLibData* TRequireJsLib::RequireJsData(IPtr<ILangsFileItems>& holder) {
    holder = nullptr;
    const std::string name = GetRequireJsFile();
    ILangsFilesList* cache = GetLangsFilesIntf();
    IPtr<ILangsFile> file;
    if (name.empty() || !cache || !cache->FindFile(name, file) || !file) return nullptr;
    file->GetItems(holder);
    return holder ? dynamic_cast<TRequireJsLibData*>(holder->GetLibData()) : nullptr;
}

// Changes the file and keeps the linked files and the change subscription in step with it. A
// missing file, the current file or one outside the project is refused and the old setting stays.
// An empty name skips these tests and clears the setting.
void TRequireJsLib::DoSetRequireJsFile(const std::string& fileName) {
    TFilesGuard g(this);
    if (!fileName.empty() &&
        (!CheckFileExists(fileName) || IsSameFileName(fileName, GRequireJsFile) || !InActiveProject(fileName)))
        return;
    TLinkedFilesByFileTypeList* linked = GetLinkedFilesByFileTypeList();
    // Must run while the old name is still stored, as the link is removed by that name.
    if (!GRequireJsFile.empty()) linked->RemoveLinkedFileByName(GRequireJsFile, !FClosing);
    GRequireJsFile = fileName;
    if (fileName.empty()) {
        // The subscription is identified by this object and the name "requirejs-changes", without
        // the function; both have to match those used for registering below.
        if (FChangesHandler) UnregisterAppEvent(AppEventProjectFilesChanged, AppEventProc(this, "requirejs-changes", {}));
        FChangesHandler = false;
        return;
    }
    if (ILangsFilesList* cache = GetLangsFilesIntf()) {
        IPtr<ILangsFile> file;
        cache->GetFile(fileName, 0, file);
        if (file) {
            // Each host value is combined with both file types, which makes four links for the one
            // file.
            for (uint8_t host : {uint8_t(0), uint8_t(1)}) {
                linked->AddLinkedFile(file, kJavaScriptType, host);
                linked->AddLinkedFile(file, kHtmlType, host);
            }
        }
    }
    // When one file replaces another the subscription already exists and must not be added twice.
    if (!FChangesHandler) {
        RegisterAppEvent(AppEventProjectFilesChanged, AppEventProc(this, "requirejs-changes", [this](void* d, bool&, int&) {
                             FilesChanged(d);
                         }));
        FChangesHandler = true;
    }
}

// The name changes under the lock, but the file work follows after its release. Parsing the
// configuration comes back here through GetSpecialContext and SetConfigFile; as the new name is
// already stored, that inner call finds the same file and returns, which ends the recursion.
void TRequireJsLib::DoSetConfigFile(const std::string& fileName) {
    std::string old;
    {
        TFilesGuard g(this);
        if (!fileName.empty() &&
            (!CheckFileExists(fileName) || IsSameFileName(fileName, GConfigFile) || !InActiveProject(fileName)))
            return;
        old = GConfigFile;
        GConfigFile = fileName;
    }
    ILangsFilesList* cache = GetLangsFilesIntf();
    if (!cache) return;
    IPtr<ILangsFile> file;
    // The former configuration file is marked as changed, since its role has ended.
    if (!old.empty() && cache->FindFile(old, file) && file) file->SetChanged(true);
    if (fileName.empty()) return;
    file = nullptr;
    // A file the cache already knows needs no parse from here. That includes a configuration file
    // whose own fill has just reported it.
    const bool known = cache->FindFile(fileName, file) && file;
    if (!known) {
        cache->GetFile(fileName, 0, file);
        if (!file) return;
        // The helper has to be attached before the parse, so that its hook can set the base folder
        // for this file.
        file->GetObject()->SetFileHelper(IPtr<ILangsFileHelper>(new TConfigFileHelper(file)));
        ParseFileItems(file, prPriorityEditor, nullptr, nullptr);
    }
}

// Stores both names relative to the working folder, so the project can be moved:
// "/w/js/require.js" in "/w" is kept as "js/require.js". A file outside the folder, or no project,
// gives an empty text, which equals the default passed along.
void TRequireJsLib::ProjectSaving(TJSONConfig* config) {
    if (!config) return;
    const std::string work = WorkingFolder();
    auto write = [&](const char* key, const std::string& file) {
        std::string rel = work.empty() ? std::string() : RelativeTo(file, work);
        config->WriteOrDeleteString(std::string("/") + key, rel, "");
    };
    write("requirejs", GetRequireJsFile());
    write("requirecfg", GetConfigFile());
}

void TRequireJsLib::ProjectClosing() {
    if (AppState.load() & asTerminating) return;
    // Tells DoSetRequireJsFile that the project is going away, which changes how the old link is
    // removed. It is set only around these two calls.
    FClosing = true;
    DoSetRequireJsFile(std::string());
    DoSetConfigFile(std::string());
    FClosing = false;
}

void TRequireJsLib::ProjectOpened(TJSONConfig* config) {
    const std::string work = WorkingFolder();
    if (!config || work.empty()) return;
    // An entry counts only if the resolved file exists and lies inside the working folder, so a
    // stored path that leads out through "../" is ignored.
    auto read = [&](const char* key) {
        std::string rel = config->ReadString(std::string("/") + key, "");
        if (rel.empty()) return std::string();
        std::string f = ResolveRelativeFileName(rel, work);
        return FileNameStartsWith(work, f) && CheckFileExists(f) ? f : std::string();
    };
    std::string requireJs = read("requirejs"), configFile = read("requirecfg");
    // The RequireJS file goes first: parsing the configuration needs its library data, which
    // RequireJsData finds by that name.
    if (!requireJs.empty()) DoSetRequireJsFile(requireJs);
    if (!configFile.empty()) DoSetConfigFile(configFile);
}

// Picks up the first require.js that the project scan meets, unless a file is already set, for
// instance from the stored settings. Copies below node_modules are passed over.
void TRequireJsLib::ScanStep(void* data) {
    auto* step = static_cast<ScanStepData*>(data);
    if (!step || step->Finished || step->IsDirectory()) return;
    if (GetFileName(step->FullPath) != "require.js" || step->FullPath.find("/node_modules/") != std::string::npos)
        return;
    if (GetRequireJsFile().empty()) DoSetRequireJsFile(step->FullPath);
}

void TRequireJsLib::FilesChanged(void* data) {
    auto* change = static_cast<FilesChangedData*>(data);
    if (!change) return;
    const std::string current = GetRequireJsFile();
    if (change->Action == 1 || change->Action == 5) {
        if (current.empty() && GetFileName(change->FullPath) == "require.js" &&
            change->FullPath.find("/node_modules/") == std::string::npos)
            DoSetRequireJsFile(change->FullPath);
    } else if (change->Action == 2 || change->Action == 4) {
        // Clearing the name also takes the file out of the linked files.
        if (!current.empty() && IsSameFileName(change->FullPath, current)) DoSetRequireJsFile(std::string());
    }
}

// ---- the one-file model ----

TRequireJsOneFileLibData::TRequireJsOneFileLibData(ILangsFileItems* items) : TRequireJsBaseLibData(items) {}

// In this model the item of the first scope plays the part of the top parent. With no scope there
// is none; the index is then -1 and LocateSpecialItems adds nothing.
bool TRequireJsOneFileLibData::GetTopParent(int32_t& index) {
    index = -1;
    if (ScopeItemCount() == 0) return false;
    index = GetScopeItem(0);
    return true;
}

bool TRequireJsOneFileLibData::IsExportItem(const TLangsVarInfRec& item) {
    int32_t top;
    return GetTopParent(top) && item.ParentIndex == top;
}

// Exported items are placed under their category; all others keep the owner the base class gives
// them.
bool TRequireJsOneFileLibData::GetItemOwner(const TLangsVarInfRec& item, int32_t& owner, uint32_t flags) {
    if (IsExportItem(item)) {
        owner = GetItemCategory(item);
        return true;
    }
    return TRequireJsBaseLibData::GetItemOwner(item, owner, flags);
}

// Compares the whole id, unlike ResolveModuleItem, which looks for the last part only: here all
// modules lie in one file, and their ids are their names.
int32_t TRequireJsOneFileLibData::FindModuleItem(const std::string& id) {
    ILangsFileItems* items = GetItems();
    if (!items) return -1;
    for (int32_t index : items->GetModuleIndexes()) {
        TLangsVarInfRec* rec;
        if (items->TryGetItem(index, rec) && rec->Name == id) return index;
    }
    return -1;
}

// Each known module lives in the library's own file, so that name is the answer and the base
// folder plays no part.
bool TRequireJsOneFileLibData::FindModuleFile(const std::string& moduleName, const std::string&, void*,
                                              std::string& fileName) {
    fileName.clear();
    if (FindModuleItem(moduleName) < 0) return false;
    fileName = GetItems() ? GetItems()->GetFileName() : std::string();
    return !fileName.empty();
}

// The ids come from the module items themselves; no folder is read.
bool TRequireJsOneFileLibData::FillModuleIds(TStringListUTF8& list, const std::string&) {
    ILangsFileItems* items = GetItems();
    if (!items) return false;
    for (int32_t index : items->GetModuleIndexes())
        if (TLangsVarInfRec* rec; items->TryGetItem(index, rec)) list.Add(rec->Name);
    return list.Count() > 0;
}

std::unique_ptr<TCustomLangLibData> TRequireJsOneFileLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TRequireJsOneFileLibData>(items);
}

// Accepts require alone, since the define calls of such a file name their own modules.
bool TRequireJsOneFileLib::IsModuleIdContext(TLangsItemInfo& itemInfo) {
    const TLangsLocateRec* ref = itemInfo.CurLocate;
    auto* data = ref && ref->Items ? dynamic_cast<TRequireJsOneFileLibData*>(ref->Items->GetLibData()) : nullptr;
    bool isDefine = false;
    return data && data->IsDefineOrRequire(itemInfo, isDefine, true) && !isDefine && itemInfo.DefInfo.ArgIndex <= 1;
}

// Makes require("id") stand for the module item in the same file, so its members can follow the
// call. Calls of define, and first arguments that are not quoted text, go to the base class.
bool TRequireJsOneFileLib::ResolveSpecialCall(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) {
    const TLangsLocateRec* ref = itemInfo.CurLocate;
    auto* data = ref && ref->Items ? dynamic_cast<TRequireJsOneFileLibData*>(ref->Items->GetLibData()) : nullptr;
    bool isDefine = false;
    if (!data || !data->IsDefineOrRequire(itemInfo, isDefine, true) || isDefine || !itemInfo.Path)
        return TRequireJsBaseLib::ResolveSpecialCall(itemInfo, pos, kind);
    std::string argsText;
    itemInfo.Path->GetSegmentArgs(pos, argsText);
    std::string first = Trim(argsText.substr(0, argsText.find(',')));
    if (first.size() < 2 || (first[0] != '"' && first[0] != '\''))
        return TRequireJsBaseLib::ResolveSpecialCall(itemInfo, pos, kind);
    const std::string id = Unquote(first);
    IPtr<ILangsFileItems> items(data->GetItems());
    int32_t module = data->FindModuleItem(id);
    // An id not met so far gets an empty object module at once. FindOrAddModule returns the
    // existing item for a known name, so a later use of the id arrives at the same one.
    if (module < 0 && items) {
        bool found = false;
        module = items->FindOrAddModule(id, itemInfo.Opts, found, -1, kModuleFlags);
        if (TLangsVarInfRec* m; items->TryGetItem(module, m)) m->ValueType = vtObject;
    }
    if (!items || !items->IsValidIndex(module)) return false;
    int32_t scope = itemInfo.IndexOfLinkedFile(items);
    SetItemRef(*itemInfo.CurLocate, module, items, scope < 0 ? 0 : scope);
    itemInfo.CurLocate->Value = false;
    if (itemInfo.Path->SegmentCount() == 1) itemInfo.Path->SetSegmentBracket(0, '\0');
    return true;
}

// ---- the configuration file's helper ----

bool TConfigFileHelper::BeforeFill(const IPtr<ILangsFileItems>&) { return true; }

// Sets the configuration file's own folder as the base, so plain ids can be resolved even if the
// configuration has no usable baseUrl. A baseUrl read by ReadConfig replaces it. Objects other
// than library data are ignored.
void TConfigFileHelper::HelperHook(TObject* obj) {
    auto* own = dynamic_cast<TCustomLangLibData*>(obj);
    if (!own || !TRequireJsLib::Instance()) return;
    // Keeps the RequireJS file's items, and with them the data pointer, alive until the folder is
    // set.
    IPtr<ILangsFileItems> holder;
    TRequireJsLibData* data = TRequireJsLib::RequireJsData(holder);
    IPtr<ILangsFile> file = own->GetFile();
    if (data && file) data->SetBaseFolder(GetFileDir(file->GetFileName()));
}

// ---- registration ----

void RegisterRequireJsModels() {
    TLangsLibList* libs = GetLangsLibList();
    libs->RegisterLibClass(LibClassOf<TRequireJsBaseLib>());
    libs->RegisterLibClass(LibClassOf<TRequireJsLib>());
    libs->RegisterLibClass(LibClassOf<TRequireJsOneFileLib>());
    // The result is not used. The call is made for the instance, whose constructor sets GInstance
    // and subscribes to the project events.
    libs->GetLib<TRequireJsLib>();
    // Only this model is tied to a file name here; the base and one-file models are registered
    // without a mask.
    GetLibInfo()->AddFileMask(LibClassOf<TRequireJsLib>(), "require.js");
}

void FinalizeRequireJsModels() {
    // Events go first, so that no handler can set the names again once they are cleared.
    if (GInstance) UnregisterAppEventObject(GInstance);
    TFilesGuard g(GInstance);
    GRequireJsFile.clear();
    GConfigFile.clear();
}

}  // namespace orvik
