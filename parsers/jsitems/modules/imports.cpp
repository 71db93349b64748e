// Imports: the module files of import sources, the items bound to what a module exports, the
// references the re-resolve pass binds again, and the reader's overrides of the filler's linking.
#include <string>
#include <vector>

#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/store/reference_list.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/urls_and_programs.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// Finds the module behind an import source and turns the local names into aliases of what it
// exports. HandleImport adds the local items first and links the module afterwards, so the names
// exist in the file even when the module cannot be found. BindImportStyle makes the aliases and
// serves both the first reading and BindImport, which repeats the work from the references
// recorded in RefItems. LinkModuleSource and AddModuleNamesRange do the same jobs for exports that
// name a source.
constexpr uint32_t kCopiedMember = 0x8000000;

// Carries one binding from the loop that reads the specifiers to the loop that binds them, since
// the module is linked in between. It keeps the item's index and not a pointer to its record.
struct TImportRecord {
    int32_t Item = -1;  // the local item; -1 for an import without bindings
    std::string Name;   // the imported name (named imports)
    uint8_t Style = 0;  // 1 named, 2 default, 3 namespace, 4 side effect
};

}  // namespace

// ---- the filler's operations ----

bool TAcornFillFileItems::LinkFile(const std::string& fileName, bool addLinkItem, IPtr<ILangsFileItems>& linkedItems,
                                   const std::string& caption) {
    // The shortened end stays in force after the call. Items that later take their position from
    // the statement cover ten characters, as 200 to 210 for a statement at 200.
    if (StatementInfo) StatementInfo->EndPos = StatementInfo->StartPos + 10;
    bool result = TJsonASTFillFileItems::LinkFile(fileName, addLinkItem, linkedItems, caption);
    CanContinue();
    return result;
}

bool TAcornFillFileItems::GetModuleLibFile(const std::string& moduleName, std::string& fileName,
                                           const IPtr<ILangsFileItems>& items) {
    fileName.clear();
    std::string name = moduleName;
    // Detection works on file names, so a bare module name such as "jquery" is tried as
    // "jquery.js".
    if (GetFileExt(name).empty()) name += ".js";
    TCustomJsLib* lib = nullptr;
    // The shared library object counts as no match, because it does not tell which library the
    // name belongs to.
    if (!DetectJsLibClassByFileName(name, std::string(), lib, items.get()) || !lib || lib == GetSharedJsLib())
        return false;
    const std::string cls = LibClassNameOf(typeid(*lib));
    if (cls == JQueryLibClassName) fileName = "jQuery.js";
    else if (cls == ExtJsLibClassName) fileName = "Ext.js";
    return !fileName.empty();
}

bool TAcornFillFileItems::ResolveTypeName(const std::string& name) {
    // Read-only items leave the lookup to the base class. Otherwise an empty name fails before a
    // search is started.
    if (ItemsObject && ItemsObject->ReadOnly) return TJsonASTFillFileItems::ResolveTypeName(name);
    // The found definition stays located: the caller takes it from the lookup context.
    return !name.empty() && FindDefinitionInFiles(name, *ItemInfo, 0, -1, -1, nullptr, true);
}

// Binds a recorded reference again. Import references go back through BindImportStyle with the
// stored name and style, kinds above rkImport go to the base class, and lower kinds are usages.
bool TAcornFillFileItems::BindImport(const TRefItemRec& ref, TLangsVarInfRec& item) {
    if (ref.Kind == rkImport) {
        IPtr<ILangsFileItems> module;
        if (ref.File) ref.File->GetItems(module);
        if (module) BindImportStyle(module, item, ref.Text, ref.Value);
        // An import reference counts as handled even if its module is not available or the binding
        // fails.
        return true;
    }
    if (ref.Kind > rkImport) return TJsonASTFillFileItems::BindImport(ref, item);
    // A usage: its path text types the item again.
    if (ref.Text.empty() || !Rec(item.Index)) return false;
    TLangsPathInfo scratch;
    // The pushed path is a local object, so PopPath has to run before this method returns. An
    // early return in between would leave the context holding a dead object.
    ItemInfo->PushPath(&scratch);
    std::string pathText;
    bool built = BuildExpressionPath(ref.Text, pathText);
    // The 3 stands in for a failure when no path could be built; only 1 is taken as success.
    int result = built ? TypeFromPath(item.Index, ref.Kind == 1 ? 1 : 0, false) : 3;
    ItemInfo->PopPath();
    if (result != 1) return false;
    // TypeFromPath works on the stored record by index, so the caller's copy is refreshed from it.
    item = *Rec(item.Index);
    return true;
}

// Returns 1 when the alias was made, 0 when this binding failed, and 2 when the module has no
// members to offer. HandleImport stops binding on 2 but goes on after 0.
int TAcornFillFileItems::BindImportStyle(const IPtr<ILangsFileItems>& module, TLangsVarInfRec& item,
                                         const std::string& name, uint8_t style) {
    TCustomLangLibData* data = module ? module->GetLibData() : nullptr;
    if (!data) return 0;
    IPtr<ILangsFileItems> targetItems;
    int32_t index = -1;
    switch (style) {
        case 1:
            if (!data->HasRootMembers()) return 2;
            if (!data->FindExportMember(name, CaseSensitive, targetItems, index)) return 0;
            return MakeItemAliasByIndex(Items.get(), item, index, targetItems) ? 1 : 0;
        case 2:
            if (!data->GetDefaultExport(index, targetItems)) return 0;
            return MakeItemAliasByIndex(Items.get(), item, index, targetItems) ? 1 : 0;
        case 3:
            // A namespace import is aliased to the module's export item itself and not to a single
            // member.
            if (!module->IsValidIndex(data->ExportIndex)) return 0;
            return MakeItemAliasByIndex(Items.get(), item, data->ExportIndex, module) ? 1 : 0;
        case 4: {
            TIntArray members;
            if (!data->GetRootMembers(members, targetItems, CaseSensitive) || !targetItems) return 2;
            for (int32_t member : members) {
                TLangsVarInfRec* target;
                if (!targetItems->TryGetItem(member, target)) continue;
                std::string memberName = target->Name;
                int32_t added = Items->AddItem(memberName, -1, Options, ikVar, kCopiedMember, false);
                if (TLangsVarInfRec* rec = Rec(added)) MakeItemAliasByIndex(Items.get(), *rec, member, targetItems);
            }
            return 1;
        }
        default:
            return 0;
    }
}

// ---- module files ----

bool TAcornFillFileItems::LinkModuleSource(TJsonValue* source, IPtr<ILangsFileItems>& module) {
    module = nullptr;
    if (JsKind(source) != jnLiteral) return false;
    TJsonValue* v = JsChild(source, "value");
    if (!v || v->Kind() != jkString || v->StringValue().empty()) return false;
    const std::string moduleName = v->StringValue();
    std::string fileName;
    if (LibData && LibData->ResolveModuleFile(moduleName, fileName, Folder) && !fileName.empty())
        return LinkFile(fileName, false, module, moduleName) && module;
    // A library the data folder models stands for the module.
    std::string libFile;
    if (GetModuleLibFile(moduleName, libFile, Items))
        return LinkFile(GetDataFolder() + libFile, true, module, libFile) && module;
    return false;
}

void TAcornFillFileItems::AddModuleNamesRange(TJsonValue* node, TJsonValue* source,
                                              const IPtr<ILangsFileItems>& module) {
    TCustomLangLibData* data = module ? module->GetLibData() : nullptr;
    if (!data || !module->IsValidIndex(data->ExportIndex)) return;
    // Both "import {" and "export {" are eight characters long, so a statement at 100 with its
    // source at 120 gives the range 108 to 120.
    const int32_t start = NodeStart(node) + 8;
    const int32_t end = NodeStart(source);
    if (end < start) return;
    const int32_t scope = CurrentProcRef ? CurrentProcRef->ScopeIndex : -1;
    // The range lists the members of the module's export item.
    Items->AddScopeRange(scope, data->ExportIndex, pkBraces, module, data->ExportIndex, start, end, nullptr);
}

void TAcornFillFileItems::HandleImport(TJsonValue* node) {
    TJsonValue* specifiers = JsArray(node, "specifiers");
    if (!specifiers) return;
    // Kind 3 keeps ExportModifiers from reading the modifiers and from exporting the items of this
    // statement, as it acts only on 1 and 2.
    if (TJsStatementInfo* info = JsStatement()) info->ExportKind = 3;
    std::vector<TImportRecord> records;
    for (int i = 0; i < specifiers->Count(); ++i) {
        TJsonValue* specifier = specifiers->Item(i);
        TJsonValue* local = JsObject(specifier, "local");
        std::string localName;
        if (!(JsKind(local) == jnIdentifier && IdentifierName(local, localName))) continue;
        TImportRecord rec;
        switch (JsKind(specifier)) {
            case jnImportSpec:
                // This continue leaves the switch and moves on to the next specifier, so a named
                // import without a readable name adds no local item.
                if (!SpecifierName(JsObject(specifier, "imported"), rec.Name)) continue;
                rec.Style = 1;
                break;
            case jnImportDefault:
                rec.Style = 2;
                break;
            case jnImportNamespace:
                rec.Style = 3;
                break;
            default:
                rec.Style = 0;
                break;
        }
        // The item is added before the source is examined. It stays in the file, unbound, if one
        // of the returns below is taken.
        rec.Item = Items->AddItem(localName, RootShift - 3, Options, ikVar, 0, false);
        if (TLangsVarInfRec* r = Rec(rec.Item)) {
            SetItemPos(local, *r, false);
            r->VisStart = r->VisEnd = -1;
        }
        records.push_back(rec);
    }
    if (specifiers->Count() == 0) {
        TImportRecord rec;
        // An import without bindings still gets one record, told apart by its text: import {} from
        // "m" has a brace and takes style 1, while import "m" takes style 4.
        rec.Style = NodeSourceText(node).find('{') == std::string::npos ? 4 : 1;
        records.push_back(rec);
    }
    TJsonValue* source = JsObject(node, "source");
    if (JsKind(source) != jnLiteral) return;
    TJsonValue* value = JsChild(source, "value");
    if (!value || value->Kind() != jkString) return;
    const std::string moduleName = value->StringValue();
    // A style sheet has no exports to bind, so it is linked without parsing, if it exists, and the
    // local items stay as they are.
    if (IsSameFileExt(GetFileExt(moduleName), ".css")) {
        // An empty folder is passed on empty, since a lone delimiter would turn it into a root
        // path.
        std::string path = ResolvePathOrUrl(moduleName, Folder.empty() ? Folder : IncludeTrailingPathDelimiter(Folder));
        if (CheckFileExists(path)) LinkFileWithoutParse(path, moduleName);
        return;
    }
    IPtr<ILangsFileItems> module;
    if (!LinkModuleSource(source, module) || !module) return;
    IPtr<ILangsFile> moduleFile = module->GetFile();
    bool rangeDone = false;
    for (const TImportRecord& rec : records) {
        // The range is added once per statement, and before the item check below, so that empty
        // braces get it too.
        if (rec.Style == 1 && !rangeDone) {
            AddModuleNamesRange(node, source, module);
            rangeDone = true;
        }
        TLangsVarInfRec* item = Rec(rec.Item);
        if (!item) continue;
        int answer = BindImportStyle(module, *item, rec.Name, rec.Style);
        // The reference is recorded even when the binding failed, with the last argument telling
        // so, which lets a later pass try again. Only a named import stores a name; the other
        // styles are found by style alone.
        if (RefItems && !ReResolving && rec.Style >= 1 && rec.Style <= 3)
            AddItemReference(*RefItems, moduleFile, rec.Style, rec.Style == 1 ? rec.Name : std::string(), Rec(rec.Item),
                             answer != 1);
        if (answer == 2) break;
    }
}

}  // namespace orvik
