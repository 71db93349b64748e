// Exports: the export modifiers of declared items, default exports of expressions, named exports
// and re-exports, exports of all names of a module, and "export =".
#include <string>

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/store/reference_list.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// Publishes items of this file as root members of LibData, the place where FindExportMember finds
// them for other files. Modifiers and default expressions go through ExportItem, while specifier
// lists and "export *" register their items with AddRootMember directly. A root member is an index
// into this file's Items, so something exported by another module first gets a local item aliased
// to it. The ExportKind of the current statement links the steps: 1 is a plain export and 2 a
// default one. Nothing is registered while LibData is missing.
constexpr uint32_t kHiddenAnonymous = 0x18000000;
constexpr uint32_t kCopiedMember = 0x8000000;

}  // namespace

// Names in specifiers are identifiers or string literals, as in export { x as "a-b" }. An empty
// string literal counts as no name, so callers need only test the result.
bool TAcornFillFileItems::SpecifierName(TJsonValue* node, std::string& name) const {
    name.clear();
    if (!IsJsObject(node)) return false;
    if (JsKind(node) == jnLiteral) {
        TJsonValue* v = JsChild(node, "value");
        if (v && v->Kind() == jkString) name = v->StringValue();
        return !name.empty();
    }
    return IdentifierName(node, name);
}

// Publishes one item, under aliasName when that is given. The alias then becomes the root member
// or the default, while itemIndex still supplies the positions.
void TAcornFillFileItems::ExportItem(int32_t itemIndex, uint8_t exportKind, bool notDefault,
                                     const std::string& aliasName) {
    if (!LibData || !Rec(itemIndex)) return;
    int32_t exported = itemIndex;
    if (!aliasName.empty()) {
        exported = Items->AddItem(aliasName, -1, Options, ikAlias, 0, true);
        if (TLangsVarInfRec* a = Rec(exported)) {
            MakeItemAliasByIndex(Items.get(), *a, itemIndex, Items);
            a->StartPos = Rec(itemIndex)->StartPos;
            a->EndPos = Rec(itemIndex)->EndPos;
        }
    }
    // A default export enters the root members under its own name only when notDefault is false.
    // With kind 2 and notDefault true the item is linked as the default and nothing more.
    if (exportKind == 1 || !notDefault) LibData->AddRootMember(exported, CaseSensitive);
    if (exportKind == 2) {
        LibData->LinkExportItem(exported, Items, CaseSensitive, false);
        // DefaultIndex is read after LinkExportItem, so the position goes to the default item as
        // it stands once the link is made.
        TLangsVarInfRec* def = Rec(LibData->DefaultIndex);
        TLangsVarInfRec* r = Rec(itemIndex);
        if (def && r) {
            def->StartPos = r->StartPos;
            def->EndPos = r->EndPos;
        }
    }
}

void TAcornFillFileItems::ExportModifiers(int32_t itemIndex, bool notDefault, const std::string& aliasName) {
    TJsStatementInfo* info = JsStatement();
    if (!info) return;
    // The modifiers are decoded once and kept in the statement info, so further items of the same
    // statement reuse the answer. Bit 1 is needed for an export and bit 2 makes it the default: 3
    // gives kind 2, 1 gives kind 1, and 2 alone leaves kind 0, which exports nothing.
    if (info->ExportKind == 0) {
        const int64_t modifiers = JsInt(info->Node, "modifiers");
        if (modifiers & 1) info->ExportKind = (modifiers & 2) ? 2 : 1;
    }
    if (info->ExportKind != 1 && info->ExportKind != 2) return;
    // Only the file's own level exports: namespace, module and function bodies do not.
    if (CurrentProcRef && CurrentProcRef->ParentProc) return;
    ExportItem(itemIndex, uint8_t(info->ExportKind), notDefault, aliasName);
}

// Acts on identifiers and literals; for other kinds of expression it does nothing here.
void TAcornFillFileItems::HandleDefaultExportExpression(TJsonValue* node, int kind) {
    TJsStatementInfo* info = JsStatement();
    if (!info || info->ExportKind != 2 || !LibData) return;
    if (kind == jnIdentifier) {
        std::string name;
        if (!IdentifierName(node, name)) return;
        IPtr<ILangsFileItems> memberItems;
        int32_t index = -1;
        // A name this file already exports is passed with notDefault true, because it is a root
        // member already. A member that comes from other items does not count, and the file scope
        // is searched instead.
        if (LibData->FindExportMember(name, CaseSensitive, memberItems, index) && memberItems == Items) {
            ExportItem(index, 2, true, std::string());
            return;
        }
        index = FindInFileScope(name, RootShift - 4);
        // A name found only in the file scope becomes both a root member and the default. If it is
        // not found at all, the module's own export item is linked as the default.
        if (index >= 0) ExportItem(index, 2, false, std::string());
        else LibData->LinkExportItem(LibData->ExportIndex, Items, CaseSensitive, false);
        return;
    }
    if (kind == jnLiteral) {
        std::string typeName, valueText;
        LiteralType(node, typeName, valueText);
        // A literal has no declaration to point at, so a constant named "default" is made to carry
        // its type and text. For export default 5 that item holds the literal's position, and
        // notDefault true keeps ExportItem from adding it as a root member.
        int32_t item = Items->AddItem("default", -1, Options, ikConst, kHiddenAnonymous, true);
        TLangsVarInfRec* r = Rec(item);
        if (!r) return;
        SetItemPos(node, *r, false);
        if (!typeName.empty()) SetItemObjectType(*r, typeName);
        r->SetAliasText(valueText);
        ExportItem(item, 2, true, std::string());
    }
}

void TAcornFillFileItems::ReadExportSpecifiers(TJsonValue* node) {
    TJsonValue* specifiers = JsArray(node, "specifiers");
    if (!specifiers || !LibData) return;
    TJsonValue* source = JsChild(node, "source");
    const bool withSource = IsJsObject(source);
    IPtr<ILangsFileItems> module;
    // A source that cannot be linked drops the whole statement. Going on without it would search
    // this file and could publish an unrelated item of the same name.
    if (withSource && !LinkModuleSource(source, module)) return;
    TCustomLangLibData* moduleData = module ? module->GetLibData() : nullptr;
    IPtr<ILangsFile> moduleFile = module ? module->GetFile() : nullptr;
    for (int i = 0; i < specifiers->Count(); ++i) {
        TJsonValue* specifier = specifiers->Item(i);
        TJsonValue* exportedNode = JsObject(specifier, "exported");
        TJsonValue* localNode = JsObject(specifier, "local");
        std::string exportedName, localName;
        if (!SpecifierName(exportedNode, exportedName)) continue;
        if (localNode) SpecifierName(localNode, localName);
        IPtr<ILangsFileItems> targetItems;
        int32_t target = -1;
        if (withSource) {
            // A name the module does not export skips this specifier only; the rest are still
            // handled.
            if (!moduleData || !moduleData->FindExportMember(exportedName, CaseSensitive, targetItems, target)) continue;
        } else {
            target = FindInFileScope(exportedName, RootShift - 4);
            targetItems = Items;
            if (target < 0) continue;
        }
        if (localName.empty()) localName = exportedName;
        int32_t exported = target;
        // An item of this file exported under its own name is registered as it is. A different
        // name or a target in other items needs a local alias, which then takes the target's place
        // in the root members.
        if (localName != exportedName || targetItems != Items) {
            exported = Items->AddItem(localName, RootShift - 3, Options, ikVar, 0, false);
            TLangsVarInfRec* r = Rec(exported);
            if (!r) continue;
            SetItemPos(localNode ? localNode : exportedNode, *r, false);
            r->VisStart = r->VisEnd = -1;
            MakeItemAliasByIndex(Items.get(), *r, target, targetItems);
            // Re-binding looks the name up in the module again.
            if (RefItems && !ReResolving && targetItems != Items)
                AddItemReference(*RefItems, moduleFile, 1, exportedName, Rec(exported), false);
        }
        LibData->AddRootMember(exported, CaseSensitive);
        // A specifier named "default" is also linked as the default export, but an existing
        // default is kept.
        if (localName == "default" && !LibData->HasDefaultExport())
            LibData->LinkExportItem(exported, Items, CaseSensitive, false);
    }
    if (withSource && moduleData) AddModuleNamesRange(node, source, module);
}

void TAcornFillFileItems::HandleExportAll(TJsonValue* node) {
    TJsonValue* source = JsChild(node, "source");
    IPtr<ILangsFileItems> module;
    if (!LibData || !IsJsObject(source) || !LinkModuleSource(source, module)) return;
    TCustomLangLibData* moduleData = module->GetLibData();
    if (!moduleData) return;
    const int32_t start = NodeStart(node);
    // "export * as name": one item for the whole module.
    std::string asName;
    // With a name, the module's members are not copied. The named item is registered even if the
    // module has no valid export item, and then stays without an alias.
    if (SpecifierName(JsObject(node, "exported"), asName)) {
        int32_t item = Items->AddItem(asName, -1, Options, ikVar, 0, false);
        if (TLangsVarInfRec* r = Rec(item)) {
            SetItemPos(JsObject(node, "exported"), *r, false);
            if (module->IsValidIndex(moduleData->ExportIndex))
                MakeItemAliasByIndex(Items.get(), *r, moduleData->ExportIndex, module);
            LibData->AddRootMember(item, CaseSensitive);
        }
        return;
    }
    TIntArray members;
    IPtr<ILangsFileItems> memberItems;
    if (!moduleData->GetRootMembers(members, memberItems, CaseSensitive) || !memberItems) return;
    // Each member gets a local item aliased to it, which lets a third file find it here without
    // reading the source module.
    for (int32_t member : members) {
        TLangsVarInfRec* m;
        if (!memberItems->TryGetItem(member, m)) continue;
        std::string name = m->Name;
        int32_t item = Items->AddItem(name, -1, Options, ikVar, kCopiedMember, true);
        TLangsVarInfRec* r = Rec(item);
        if (!r) continue;
        // The copies have no text of their own in this file, so they all share the start of the
        // statement. A statement at 100 gives 100 to 106, the length of the word "export".
        r->StartPos = start;
        r->EndPos = start + 6;
        MakeItemAliasByIndex(Items.get(), *r, member, memberItems);
        LibData->AddRootMember(item, CaseSensitive);
    }
}

void TAcornFillFileItems::HandleModuleStatement(TJsonValue* node, int kind) {
    switch (kind) {
        case jnImport:
            HandleImport(node);
            break;
        case jnExportAll:
            HandleExportAll(node);
            break;
        case jnExportAssign:
            // The assigned value is read straight into the module's export item, so that item must
            // exist first.
            if (LibData && Rec(LibData->ExportIndex))
                ReadValue(node, LibData->ExportIndex, 0, JsChild(node, "value"), std::string_view());
            break;
        default:
            break;
    }
}

}  // namespace orvik
