// The SystemJS loader model. The map and base URL of a configuration belong to the data of the
// file whose fill read System.config; the loader's items may live in the linked definitions.
#include "libmodels/loaders/systemjs_model.h"

#include <algorithm>

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/jslibs/definition_file_libs.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/projects/project_events.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/app_events.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/json.h"
#include "foundation/text/strings.h"
#include "parsers/jstree/js_nodes.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// An all-blank literal still returns true, with an empty text, so callers that need a name have to
// test for that themselves.
bool StringLiteral(const TJsonValue* node, std::string& text) {
    if (!JsStringLiteral(node, text)) return false;
    text = Trim(text);
    return true;
}

// Empty when no project is active; callers treat that as having no folder to resolve against.
std::string WorkingFolder() {
    std::shared_ptr<TProjectBase> project = GetActiveProject();
    return project ? project->GetRootDir() : std::string();
}

// Also false when there is no cache or the cache does not know the file, in which case HandleCall
// goes on to link it.
bool IsFileLinkedByName(const IPtr<ILangsFileItems>& items, const std::string& fileName) {
    ILangsFilesList* cache = GetLangsFilesIntf();
    IPtr<ILangsFile> file;
    return cache && cache->FindFile(fileName, file) && file && items->IsFileLinked(file);
}

// Module ids and map targets are brought to forward slashes here because FindModuleFile splits ids
// at "/" only.
std::string Slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

}  // namespace

// The name is appended directly, which relies on the data folder ending with its delimiter.
std::string SystemJsDefinitionsFile() { return GetDataFolder() + "SystemJs.js"; }

// ---- the data ----

TSystemJsLibData::TSystemJsLibData(ILangsFileItems* items) : TCustomJsLibData(items) {
    // The data can outlive a change of project, so the binding is worked out again on each
    // opening; the direct call below covers the project that is already active.
    RegisterAppEvent(AppEventProjectOpening, AppEventProc(this, "systemjs-opening", [this](void*, bool&, int&) {
                         BindProject();
                     }));
    BindProject();
}

// The registered callbacks capture this object, so they must be gone before it is.
TSystemJsLibData::~TSystemJsLibData() { UnregisterAppEventObject(this); }

// Subscribes to the two module events only while the file lies under the active project's root.
// FBound remembers whether the subscription exists, so repeated calls neither register twice nor
// remove what was not added.
bool TSystemJsLibData::BindProject() {
    IPtr<ILangsFile> file = GetFile();
    const std::string work = WorkingFolder();
    const bool inside = file && !work.empty() && FileNameStartsWith(work, file->GetFileName());
    if (inside && !FBound) {
        RegisterAppEvent(LangsModuleNamesEvent(), AppEventProc(this, "systemjs-names", [this](void* d, bool&, int&) {
                             ModuleNames(d);
                         }));
        RegisterAppEvent(LangsFileFromModuleEvent(), AppEventProc(this, "systemjs-module",
                                                                  [this](void* d, bool& stop, int& result) {
                                                                      ResolveModule(d, stop, result);
                                                                  }));
    } else if (!inside && FBound) {
        // Owner and names repeat those of the registration above and have to be kept in step with
        // it.
        UnregisterAppEvent(LangsModuleNamesEvent(), AppEventProc(this, "systemjs-names", {}));
        UnregisterAppEvent(LangsFileFromModuleEvent(), AppEventProc(this, "systemjs-module", {}));
    }
    FBound = inside;
    return FBound;
}

// Drops all that the previous fill found, so a System.config call deleted from the source leaves
// no map or base URL behind. Only these two are locked, as the event handlers and getters read
// them outside the fill.
void TSystemJsLibData::BeginFill() {
    TCustomJsLibData::BeginFill();
    ImportIndex = ConfigIndex = -1;
    DefinitionItems = nullptr;
    std::lock_guard g(FLock);
    FMap.clear();
    FBaseUrl.clear();
}

void TSystemJsLibData::LocateSpecialItems() {
    TCustomJsLibData::LocateSpecialItems();
    // The two indexes it sets are positions in the store that was searched, so they mean something
    // only together with DefinitionItems, which the callers below set to that same store. Finding
    // one of the two members is enough.
    auto locate = [&](ILangsFileItems* items) {
        auto* data = items ? dynamic_cast<TCustomJsLibData*>(items->GetLibData()) : nullptr;
        int32_t system = -1;
        if (!data || !data->FindChildItem("System", -1, false, system)) return false;
        data->FindChildItem("import", system, true, ImportIndex);
        data->FindChildItem("config", system, true, ConfigIndex);
        return ImportIndex >= 0 || ConfigIndex >= 0;
    };
    // The file's own System object wins; the definitions file is consulted only when the file has
    // none with these members.
    if (locate(GetItems())) {
        DefinitionItems = IPtr<ILangsFileItems>(GetItems());
        return;
    }
    ILangsFilesList* cache = GetLangsFilesIntf();
    IPtr<ILangsFile> defs;
    IPtr<ILangsFileItems> items;
    if (cache && cache->FindFile(SystemJsDefinitionsFile(), defs) && defs) defs->GetItems(items);
    // Comparing with the own items avoids a second search of the same store when this data belongs
    // to the definitions file itself.
    if (items && items.get() != GetItems() && locate(items.get())) DefinitionItems = items;
}

// Tells which member the lookup stands on: 1 for System.import, 2 for System.config, 0 for
// anything else, including an incomplete lookup. HandleCall takes the same codes.
int TSystemJsLibData::CurrentMember(const TLangsItemInfo& itemInfo) const {
    const TLangsLocateRec* ref = itemInfo.CurLocate;
    if (!ref || !ref->Items || !ref->Rec) return 0;
    // The definitions' own items, or these names under a "System" of any store (the items of the
    // definitions may be copied into the filled store).
    if (ref->Items == DefinitionItems && DefinitionItems) {
        if (ref->ItemIndex == ImportIndex && ImportIndex >= 0) return 1;
        if (ref->ItemIndex == ConfigIndex && ConfigIndex >= 0) return 2;
    }
    TLangsVarInfRec* parent;
    if (!ref->Items->TryGetItem(ref->Rec->ParentIndex, parent) || parent->Name != "System") return 0;
    if (ref->Rec->Name == "import") return 1;
    if (ref->Rec->Name == "config") return 2;
    return 0;
}

// Collects into locals first and swaps both results in under the lock, so a reader never sees the
// map of one configuration with the base URL of another. Each call replaces the former
// configuration entirely: one without "map" empties the map. Properties with other keys or
// unsuitable values are skipped.
void TSystemJsLibData::ReadConfig(TAcornFillFileItems* filler, TJsonValue* object) {
    std::vector<std::pair<std::string, std::string>> map;
    std::string baseUrl;
    TJsonValue* props = JsArray(object, "properties");
    const std::string work = WorkingFolder();
    for (int i = 0; props && i < props->Count(); ++i) {
        TJsonValue* p = props->Item(i);
        std::string key, text;
        if (!filler->PropertyKeyName(p, key)) continue;
        TJsonValue* value = JsObject(p, "value");
        if (key == "map" && JsKind(value) == jnObject) {
            TJsonValue* entries = JsArray(value, "properties");
            for (int k = 0; entries && k < entries->Count(); ++k) {
                std::string name, target;
                if (filler->PropertyKeyName(entries->Item(k), name) &&
                    StringLiteral(JsObject(entries->Item(k), "value"), target))
                    map.emplace_back(name, Slashes(target));
            }
        } else if (key == "baseURL" && StringLiteral(value, text)) {
            // "." stands for the project root as it is. Other values are resolved against that
            // root and kept only if the folder exists: with the root /p/, "js" gives /p/js/ when
            // it is there and an empty base URL when it is not.
            if (text == ".") {
                baseUrl = work;
            } else if (!work.empty()) {
                std::string folder = ResolveRelativeFileName(Slashes(text), work);
                baseUrl = CheckDirExists(folder) ? IncludeTrailingPathDelimiter(folder) : std::string();
            }
        }
    }
    // Sorting orders equal ids by target, and FindModuleFile keeps the last match, so with "app"
    // mapped to both "a" and "b" the answer is "b" whatever the source order.
    std::sort(map.begin(), map.end());
    std::lock_guard g(FLock);
    FMap = std::move(map);
    FBaseUrl = baseUrl;
}

// Used during a fill for its side effect: the call is linked or its configuration read, and false
// is returned since no special context results. Without a filler the inherited answer applies.
bool TSystemJsLibData::GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) {
    TAcornFillFileItems* filler = AcornFillerOf(itemInfo);
    if (!filler) return TCustomJsLibData::GetSpecialContext(itemInfo, pos, kind);
    // The configuration and imports belong to the file being filled.
    auto* target = filler->Items ? dynamic_cast<TSystemJsLibData*>(filler->Items->GetLibData()) : nullptr;
    // This object may be the data of the definitions file while the call stands in another file,
    // so the map must go to the data of the filled items. CurrentMember is still asked here, where
    // the indexes fit.
    if (!target) target = this;
    TJsStatementInfo* statement = filler->JsStatement();
    TJsonValue* call = statement && statement->Kind == jnCall ? statement->Node : nullptr;
    target->HandleCall(filler, CurrentMember(itemInfo), call);
    return false;
}

// Recognises System.import and System.config purely by the names in the syntax tree, so it needs
// no resolved System item. The inherited handling runs afterwards in every case.
bool TSystemJsLibData::HandleStatement(TStatementInfo* statement) {
    auto* info = dynamic_cast<TJsStatementInfo*>(statement);
    TJsonValue* call = info && info->Kind == jnCall ? info->Node : nullptr;
    TJsonValue* callee = call ? JsObject(call, "callee") : nullptr;
    TJsonValue* object = JsKind(callee) == jnMember ? JsObject(callee, "object") : nullptr;
    TJsonValue* property = callee ? JsObject(callee, "property") : nullptr;
    if (info && info->Filler && JsKind(object) == jnIdentifier && JsString(object, "name") == "System" &&
        JsKind(property) == jnIdentifier) {
        const std::string& name = JsString(property, "name");
        if (name == "import") HandleCall(info->Filler, 1, call);
        else if (name == "config") HandleCall(info->Filler, 2, call);
    }
    return TCustomJsLibData::HandleStatement(statement);
}

// An import is tried first as a path relative to the importing file and only then through the map.
// From /p/web/x.js, "app/main.js" means /p/web/app/main.js if that exists, otherwise the mapped
// "app" folder is used. A file that is already linked is not linked again, so handling one call
// twice does no harm.
void TSystemJsLibData::HandleCall(TAcornFillFileItems* filler, int member, TJsonValue* call) {
    TJsonValue* args = call ? JsArray(call, "arguments") : nullptr;
    TJsonValue* first = args && args->Count() > 0 ? args->Item(0) : nullptr;
    std::string name;
    if (member == 1 && StringLiteral(first, name) && !name.empty()) {
        const std::string from = filler->Items ? filler->Items->GetFileName() : std::string();
        std::string fileName = ResolveRelativeFileName(Slashes(name), GetFileDir(from));
        if (!CheckFileExists(fileName) && !FindModuleFile(name, GetFileDir(from), nullptr, fileName)) fileName.clear();
        IPtr<ILangsFileItems> linked;
        if (!fileName.empty() && !(filler->Items && IsFileLinkedByName(filler->Items, fileName)))
            filler->LinkFile(fileName, true, linked, name);
    } else if (member == 2 && JsKind(first) == jnObject) {
        // Only an object literal is read; a configuration passed as a variable leaves the stored
        // one unchanged.
        ReadConfig(filler, first);
    }
}

void TSystemJsLibData::HandleStringArg(TLangsItemInfo& itemInfo) {
    if (CurrentMember(itemInfo) == 1 && itemInfo.DefInfo.ArgIndex <= 1) {
        if (TCustomLangLib* lib = GetItems() ? GetItems()->GetLib() : nullptr) lib->PrepareStringArgCompletion(itemInfo);
        itemInfo.Flags |= 2;
        return;
    }
    TCustomJsLibData::HandleStringArg(itemInfo);
}

// The request is marked handled only once module names were completed; otherwise it is left
// untouched here and false is returned.
bool TSystemJsLibData::FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    if (CurrentMember(itemInfo) != 1) return false;
    if (!CompleteModuleNames(itemInfo, request)) return false;
    request.Handled = true;
    request.Mode = 1;
    return true;
}

// Resolves an id by its first segment, which must equal a map key completely. With "app" mapped to
// "src/app" and the base folder /p/, "app/views/list.js" becomes /p/src/app/views/list.js, while
// "app2/list.js" finds nothing. The name is returned only for an existing file and is empty on
// failure.
bool TSystemJsLibData::FindModuleFile(const std::string& moduleName, const std::string& baseDir, void*,
                                      std::string& fileName) {
    fileName.clear();
    const std::string name = Slashes(moduleName);
    const size_t slash = name.find('/');
    const std::string head = name.substr(0, slash);
    const std::string rest = slash == std::string::npos ? std::string() : name.substr(slash + 1);
    std::string targetPath;
    {
        // The lock covers just the search and the copy of the target, so the disk check below runs
        // without holding it.
        std::lock_guard g(FLock);
        for (const auto& [key, target] : FMap)
            if (key == head) targetPath = target;
    }
    if (targetPath.empty()) return false;
    const std::string candidate = ResolveRelativeFileName(IncludeTrailingPathDelimiter(targetPath) + rest, baseDir);
    if (!CheckFileExists(candidate)) return false;
    fileName = candidate;
    return true;
}

// Returns a copy, which lets callers such as ModuleNames walk the map without the lock.
std::vector<std::pair<std::string, std::string>> TSystemJsLibData::GetMap() {
    std::lock_guard g(FLock);
    return FMap;
}

std::string TSystemJsLibData::GetBaseUrl() {
    std::lock_guard g(FLock);
    return FBaseUrl;
}

// Adds mapped ids to the names already in the list, which stay there. With "app" mapped to
// "src/app", the entry "src/app/main.js" also yields "app/main.js".
void TSystemJsLibData::ModuleNames(void* data) {
    auto* request = static_cast<TCodeCompletionRec*>(data);
    if (!request) return;
    const auto map = GetMap();
    TStringListUTF8& list = request->List();
    // The count is taken once and runs down, so the ids added inside cannot prolong the loop.
    for (int i = list.Count() - 1; i >= 0; --i) {
        // Copied because Add changes the list while the name is still in use.
        const std::string name = list.Get(i);
        for (const auto& [key, target] : map) {
            // The trailing delimiter keeps "src/app" from matching "src/apple.js".
            const std::string prefix = IncludeTrailingPathDelimiter(target);
            if (FileNameStartsWith(prefix, name)) list.Add(key + "/" + name.substr(prefix.size()));
            else if (IsSameFileName(name, target)) list.Add(key);
        }
    }
}

// Answers from this data's map whichever file asks, so a configuration in one project file serves
// the others. When nothing is found, the sender, stop and result stay as they were.
void TSystemJsLibData::ResolveModule(void* data, bool& stop, int& result) {
    auto* sender = static_cast<TGetFileFromModuleSender*>(data);
    if (!sender) return;
    std::string baseDir = sender->BaseName;
    // The base may be given as a file; its folder is then used.
    if (!baseDir.empty() && !CheckDirExists(baseDir)) baseDir = GetFileDir(baseDir);
    std::string fileName;
    if (!FindModuleFile(sender->ModuleName, baseDir, nullptr, fileName)) return;
    sender->FileName = fileName;
    stop = true;
    result = 1;
}

// ---- the model ----

bool TSystemJsLib::GetSharedDefinitions(ILangsFileItems*, uint8_t& kind, std::string& name) {
    kind = 6;
    name.clear();
    return true;
}

// Links the definitions into the file so that LocateSpecialItems can find System there. The
// definitions file itself is left out, as it would be linked to itself, and nothing happens when
// it is not on disk.
void TSystemJsLib::AddLibDefinitions(TLangsItemInfo& itemInfo) {
    IPtr<ILangsFileItems> items = itemInfo.FileItems;
    const std::string defs = SystemJsDefinitionsFile();
    if (!items || IsSameFileName(items->GetFileName(), defs) || !CheckFileExists(defs)) return;
    ILangsFilesList* cache = GetLangsFilesIntf();
    IPtr<ILangsFile> file;
    if (cache) cache->LoadLinkedFile(defs, items, file, true, false, true);
}

std::unique_ptr<TCustomLangLibData> TSystemJsLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TSystemJsLibData>(items);
}

namespace {

// The definitions are filled by the loader's model too, so that calls of their System.import and
// System.config reach it.
class TSystemJsDefinitionsHelper : public TILangsFileHelper {
public:
    using TILangsFileHelper::TILangsFileHelper;
    bool BeforeFill(const IPtr<ILangsFileItems>& items) override {
        if (!items) return true;
        items->AddLib(GetLangsLibList()->GetLib<TSystemJsLib>(), true);
        if (IPtr<ILangsFile> file = items->GetFile()) file->SetFlag(lfReuseJsLibrary, true);
        return true;
    }
};

}  // namespace

// The model is tied to files in two ways: by the "System.js" mask and, for the definitions, by
// full path. That path is computed during this call, so the data folder must be known by then.
void RegisterSystemJsModel() {
    GetLangsLibList()->RegisterLibClass(LibClassOf<TSystemJsLib>());
    GetLibInfo()->AddFileMask(LibClassOf<TSystemJsLib>(), "System.js");
    RegisterDefinitionFileLib(SystemJsDefinitionsFile(), LibClassOf<TSystemJsLib>());
    GetLangsGlobalProcs()->SetFileData(SystemJsDefinitionsFile(), [](const IPtr<ILangsFile>& f) -> IPtr<ILangsFileHelper> {
        return IPtr<ILangsFileHelper>(new TSystemJsDefinitionsHelper(f));
    });
}

}  // namespace orvik
