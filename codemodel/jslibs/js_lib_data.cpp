// The per-file data of the JavaScript library models.
#include "codemodel/jslibs/js_lib_data.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/files/source_map.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/files/enum_files.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"

#include <algorithm>
#include <mutex>

namespace orvik {

// Adapts the data kept for a source file to JavaScript and TypeScript: which item owns another,
// how items are grouped, which module names completion offers and which source map the file gets.
// BeginFill drops the indexes remembered from an earlier fill; ScopeAdded and EnsureWindowItem
// record new ones, and AddOrUpdateMember creates or changes single items. EnabledChanged hangs the
// file's globals under the module item. Items are referred to by their index in the file's items,
// with -1 for none.
TTypeItemFromNodeHook TypeItemFromNodeHook;

namespace {

std::mutex GSourceMapLock;
TSourceMapClass& SourceMapClass() {
    // Allocated once and never destroyed, so it can still be reached while other static objects
    // are torn down.
    static auto* c = new TSourceMapClass;
    return *c;
}

TCustomLangOpts* JsOpts() { return GetLangsOptsList()->GetOpts(6); }

bool IsTypeScriptFile(const IPtr<ILangsFile>& file) {
    uint8_t type = file ? file->GetFileType() : 0;
    return type == 13 || type == 14;
}

// The name of File relative to Folder (both absolute, Folder with its "/"): "./" for names below
// Folder, "../" steps for names beside it.
std::string RelativeName(const std::string& folder, const std::string& file) {
    // Ends just after the last shared slash, so half-equal folder names do not match: from
    // /p/src/ab/ to /p/src/ac/x.js common is 7, the rest of the folder has one slash, and the
    // result is ../ac/x.js.
    size_t common = 0;
    for (size_t i = 0; i < folder.size() && i < file.size() && folder[i] == file[i]; ++i)
        if (folder[i] == '/') common = i + 1;
    std::string up;
    for (size_t i = common; i < folder.size(); ++i)
        if (folder[i] == '/') up += "../";
    // For a file below folder, up is empty and the name comes back bare; ListModuleNames puts the
    // ./ in front.
    return up + file.substr(common);
}

}  // namespace

TCustomJsLibData::TCustomJsLibData(ILangsFileItems* items) : TCustomLangLibData(items) {
    SetOption(2, true);
    if (IsTypeScriptFile(GetFile())) {
        DefaultExt = ".ts";
        ExtraExts.push_back(".tsx");
    } else {
        DefaultExt = ".js";
        ExtraExts.push_back(".jsx");
    }
}

void TCustomJsLibData::BeginFill() {
    TCustomLangLibData::BeginFill();
    FillCounter = 0;
    // Indexes from the last fill could name other items in the new one.
    ContextItem = -1;
    WindowItem = -1;
    ScopeItems.clear();
}

void TCustomJsLibData::EnabledChanged() {
    TCustomLangLibData::EnabledChanged();
    ILangsFileItems* items = GetItems();
    TLangsVarInfRec* root;
    if (!Enabled || !items || !items->TryGetItem(ModuleIndex, root)) return;
    TIntArray members;
    for (const TLangsGlobalVarsRec& g : items->GetGlobalVars())
        if (g.LangKind == 6) members = g.Index.Sensitive();
    // The data's own top-level items stay where they are.
    std::erase_if(members, [&](int32_t i) { return i == ModuleIndex || i == ExportIndex || i == DefaultIndex; });
    if (members.empty()) return;
    for (int32_t i : members)
        if (TLangsVarInfRec* rec; items->TryGetItem(i, rec)) rec->ParentIndex = ModuleIndex;
    root = items->GetItem(ModuleIndex);
    root->Flags |= 0x808000;
    root->Members.EditSensitive() = members;
    if (!root->Members.Insensitive().empty()) root->Members.EditInsensitive().clear();
}

bool TCustomJsLibData::GetItemOwner(const TLangsVarInfRec& item, int32_t& owner, uint32_t flags) {
    // The direct parent is the starting answer, and it stays in owner even when the result is
    // false.
    owner = item.ParentIndex;
    ILangsFileItems* items = GetItems();
    TLangsVarInfRec* parent = nullptr;
    if (items && item.ParentIndex >= 0) items->TryGetItem(item.ParentIndex, parent);
    // With bit 0x2 just a parent of DefKind 4 is looked through; the class and instance rules
    // below do not apply.
    if (flags & 0x2) {
        if (parent && parent->DefKind() == 4) owner = parent->Rare().DefRef;
        return true;
    }
    if (item.DefKind() == 4) return false;
    if (item.Kind == ikClass) {
        if (item.Flags & 0x200000) return false;
        if (!parent || (item.Flags & (0x4 | 0x8))) return true;
    }
    if (item.Kind == ikInstance) return false;
    // Goes one level further up for some parents. If item 30 sits in class 20 whose ParentIndex is
    // 10, the owner becomes 10; with 0x4 set on the class it stays 20. A class with a negative
    // ParentIndex is passed over only when it has 0x200000, and that negative number is then the
    // owner.
    if (parent) {
        if (parent->DefKind() == 4) {
            owner = parent->Rare().DefRef;
        } else if (parent->Kind == ikClass && !(parent->Flags & 0x4) &&
                   ((parent->Flags & 0x200000) || parent->ParentIndex >= 0)) {
            owner = parent->ParentIndex;
        } else if (parent->Kind == ikInstance) {
            owner = parent->ParentIndex;
        }
    }
    return true;
}

int32_t TCustomJsLibData::GetItemCategory(const TLangsVarInfRec& item) {
    // An alias is judged by its target, but just to see whether that is a class; otherwise the
    // base class gets the alias itself.
    const TLangsVarInfRec* cls = &item;
    if (item.Kind == ikAlias) {
        TLangsVarInfRec* target;
        IPtr<ILangsFileItems> targetItems;
        if (GetAliasTarget(item, target, targetItems) && target) cls = target;
    }
    if (GetItemEffectiveKind(*cls) == ikClass) {
        if (cls->Flags & 0x4) return -8;
        if (cls->Flags & 0x8) return -9;
        return -5;
    }
    return TCustomLangLibData::GetItemCategory(item);
}

bool TCustomJsLibData::GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) {
    const TLangsLocateRec* ref = itemInfo.CurLocate;
    // An item index means something only together with the items it belongs to, so both are
    // compared.
    if (ContextItem >= 0 && ref && ref->Items.get() == GetItems() && ref->ItemIndex == ContextItem) {
        kind = 6;
        return true;
    }
    return TCustomLangLibData::GetSpecialContext(itemInfo, pos, kind);
}

void TCustomJsLibData::ListModuleNames(const std::string& projectDir, const std::string& folder, bool typeScript,
                                       std::vector<std::string>& names) {
    names.clear();
    if (projectDir.empty()) return;
    std::string root = IncludeTrailingPathDelimiter(projectDir);
    std::string base = folder.empty() ? std::string() : IncludeTrailingPathDelimiter(folder);
    bool inProject = !base.empty() && FileNameStartsWith(root, base);
    EnumFiles(
        root,
        [&](const TSearchRec& rec, const std::string& dir, int& stop) {
            if (rec.Attr & 16) {
                // Everything below node_modules is left out, and folders themselves do not become
                // names.
                if (rec.Name == "node_modules") stop = esSkipDir;
                return;
            }
            std::string full = dir + rec.Name;
            std::string name = inProject ? RelativeName(base, full) : full.substr(root.size());
            // With base /p/src/, the file /p/src/a/b.ts arrives as a/b.ts, becomes ./a/b.ts and
            // ends as ./a/b; /p/lib/c.ts is already ../lib/c.ts and gets no prefix.
            if (inProject && name[0] != '.' && name[0] != '/') name.insert(0, "./");
            name = StripFileExt(name);
            std::replace(name.begin(), name.end(), '\\', '/');
            names.push_back(name);
        },
        typeScript ? "*.ts;*.tsx" : "*.js;*.jsx", 5);
}

bool TCustomJsLibData::FillModuleNames(TCodeCompletionRec& request, const std::string& folder) {
    std::shared_ptr<TProjectBase> project = GetActiveProject();
    bool typeScript = IsTypeScriptFile(GetFile());
    int before = request.List().Count();
    if (project) {
        for (const std::string& dir : project->GetFolders()) {
            std::vector<std::string> names;
            ListModuleNames(dir, folder, typeScript, names);
            for (const std::string& name : names) request.List().Add(name);
        }
    }
    // The list may hold entries from before, so its growth decides, not its size. The base class
    // is asked only when the project's folders added nothing.
    if (request.List().Count() > before) {
        request.FileEntries = true;
        return true;
    }
    return TCustomLangLibData::FillModuleNames(request, folder);
}

bool TCustomJsLibData::CreateSourceMap(std::unique_ptr<TCustomSourceMap>& map) {
    map.reset();
    TSourceMapClass cls;
    {
        std::lock_guard g(GSourceMapLock);
        // Copied under the lock and called outside it, so building a map does not hold up
        // registration, and a factory that registers another one cannot deadlock.
        cls = SourceMapClass();
    }
    if (IPtr<ILangsFile> file = GetFile(); file && cls) map = cls(file->GetSourceMapFile(), file->GetFileName());
    // True even without a map, so a caller must test map itself.
    return true;
}

void TCustomJsLibData::InitRootItem() {
    TCustomLangLibData::InitRootItem();
    TLangsVarInfRec* root;
    if (ILangsFileItems* items = GetItems(); items && items->TryGetItem(ModuleIndex, root)) root->TypeName = "Object";
}

bool TCustomJsLibData::ItemCompleted(int32_t index, TLangsVarInfRec& item, bool defaultAnswer) {
    ILangsFileItems* items = GetItems();
    auto* lib = dynamic_cast<TCustomJsLib*>(items ? items->GetLib() : nullptr);
    // _name is flagged, while __name and a lone _ are not.
    if (lib && lib->MarkPrivateNames && item.Name.size() > 1 && item.Name[0] == '_' && item.Name[1] != '_')
        item.Flags |= 0x8000;
    return defaultAnswer;
}

void TCustomJsLibData::ScopeAdded(TScopeRangeRec& scope) {
    ILangsFileItems* items = GetItems();
    TLangsVarInfRec* rec;
    // The rfind at position 0 is a prefix test. Indexes are kept in the order the scopes arrive,
    // which is the numbering GetScopeItem uses.
    if (scope.ParentScope < 0 && scope.Kind == 0 && items && items->TryGetItem(scope.ItemIndex, rec) &&
        rec->Name.rfind("_@_func_", 0) == 0)
        ScopeItems.push_back(scope.ItemIndex);
}

int32_t TCustomJsLibData::GetScopeItem(int32_t i) const {
    return i >= 0 && i < ScopeItemCount() ? ScopeItems[size_t(i)] : -1;
}

bool TCustomJsLibData::FindChildItem(const std::string& name, int32_t parentIndex, bool exact, int32_t& index) {
    index = -1;
    ILangsFileItems* items = GetItems();
    if (!items) return false;
    TCustomLangOpts* opts = JsOpts();
    if (parentIndex < 0) {
        TIntArray root = items->GetGlobalIndex(opts);
        int32_t pos;
        if (items->FindName(name, pos, opts->CaseSensitive, root)) index = root[size_t(pos)];
    } else {
        TLangsVarInfRec* parent;
        if (items->TryGetItem(parentIndex, parent)) items->FindMember(name, opts->CaseSensitive, parent, index);
    }
    TLangsVarInfRec* rec;
    if (index >= 0 && !exact && items->TryGetItem(index, rec) && rec->Kind == ikAlias) {
        // An alias stands for its target when the target lies in these items.
        TLangsVarInfRec* target;
        IPtr<ILangsFileItems> targetItems;
        // A target in another file's items has no index here, so the search then fails instead of
        // returning the alias.
        index = GetAliasTarget(*rec, target, targetItems) && target && targetItems.get() == items ? target->Index : -1;
    }
    return index != -1;
}

int32_t TCustomJsLibData::EnsureWindowItem() {
    ILangsFileItems* items = GetItems();
    if (!items) return -1;
    int32_t index;
    if (!FindChildItem("window", -1, true, index)) index = items->AddItem("window", -1, JsOpts(), 1);
    TLangsVarInfRec* rec;
    if (!items->TryGetItem(index, rec)) return -1;
    WindowItem = index;
    rec->Kind = ikVar;
    rec->ParentIndex = -3;
    rec->Flags = (rec->Flags | 0x10300000) & ~uint32_t(0x100);
    rec->TypeName = "window";
    rec->ValueType = vtObject;
    return index;
}

// An existing member is updated in place: kind and params are replaced, while flags are only added
// to. A typeNode takes precedence over valueType, and vtVariant leaves the stored type alone.
int32_t TCustomJsLibData::AddOrUpdateMember(const std::string& name, const std::string& params, uint32_t flags,
                                            uint8_t valueType, TJsonValue* typeNode, int32_t parent, uint8_t kind) {
    ILangsFileItems* items = GetItems();
    if (!items) return -1;
    int32_t index;
    if (!FindChildItem(name, parent, true, index)) index = items->AddItem(name, parent, JsOpts(), 1);
    TLangsVarInfRec* rec;
    if (!items->TryGetItem(index, rec)) return -1;
    rec->Kind = kind;
    rec->Params = params;
    if (typeNode) {
        // Only the syntax-tree reader that fills these items knows its nodes.
        if (TypeItemFromNodeHook && items->GetFiller()) TypeItemFromNodeHook(this, index, typeNode);
        // The hook works from the index and not from rec, so the record is fetched again before
        // its flags change.
        rec = items->GetItem(index);
    } else if (valueType != vtVariant) {
        rec->ValueType = valueType;
    }
    rec->Flags |= flags;
    return index;
}

void SetJsLibDataFlags(ILangsFileItems* items, uint32_t value) {
    // Does nothing for null items or for data of another library model.
    if (auto* data = dynamic_cast<TCustomJsLibData*>(items ? items->GetLibData() : nullptr)) data->LibFlags = value;
}

void RegisterSourceMapClass(TSourceMapClass sourceMapClass) {
    std::lock_guard g(GSourceMapLock);
    SourceMapClass() = std::move(sourceMapClass);
}

}  // namespace orvik
