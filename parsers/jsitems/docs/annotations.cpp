// TypeScript type annotations: the small type node under "typeName" made the type of the annotated
// item (its type name, base types from type lists and type arguments, the type of a value).
#include <algorithm>
#include <string>

#include "codemodel/items/code_items.h"
#include "codemodel/items/item_links.h"
#include "codemodel/listing/assigned_values.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/text/strings.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// Gives an annotated item its type from a small type node. The node is reduced to one name, which
// is stored as the item's type, added to its base types or, for a type query, resolved as an
// expression whose type is taken over. In class bodies and namespaces a list of types is read;
// elsewhere the node itself is read first and then its type arguments. The result tells
// DeclareName whether it still has to look for a type.
constexpr uint32_t kTypedByAnnotation = 0x10;
constexpr uint32_t kTypeAlias = 0x8;

}  // namespace

// Tries the node's own name first and then its "id", which may be a dotted member path. The type
// kind is filled only when the node itself gives the name; for unions and for names found through
// "id" it stays 0.
bool TAcornFillFileItems::TypeNodeName(TJsonValue* type, std::string& name, int& typeKind) {
    name.clear();
    typeKind = 0;
    if (!IsJsObject(type)) return false;
    if (JsKind(type) == jnUnion) return UnionMemberName(type, name);
    if (JsKind(type) == jnIdentifier || JsChild(type, "name")) {
        if (IdentifierName(type, name)) {
            typeKind = int(JsInt(type, "typeKind"));
            return true;
        }
    }
    TJsonValue* id = JsObject(type, "id");
    if (!id) return false;
    if (JsKind(id) == jnMember) return MemberPathText(id, name) && !name.empty();
    return IdentifierName(id, name);
}

// The first member that yields a name stands for the whole union, so Foo | Bar gives Foo.
bool TAcornFillFileItems::UnionMemberName(TJsonValue* unionNode, std::string& name) {
    name.clear();
    TJsonValue* types = JsArray(unionNode, "types");
    for (int i = 0; types && i < types->Count(); ++i) {
        TJsonValue* t = types->Item(i);
        switch (JsKind(t)) {
            case jnIdentifier:
                IdentifierName(t, name);
                break;
            case jnLiteral: {
                TJsonValue* v = JsChild(t, "value");
                if (v && v->Kind() == jkBoolean) name = v->BooleanValue() ? "true" : "false";
                else if (v) v->TryGetText(name);
                break;
            }
            case jnTypeRef: {
                TJsonValue* id = JsObject(t, "id");
                if (JsKind(id) == jnIdentifier) IdentifierName(id, name);
                else if (JsKind(id) == jnMember) MemberPathText(id, name);
                break;
            }
            default:
                break;
        }
        if (!name.empty()) return true;
    }
    return false;
}

bool TAcornFillFileItems::ApplyTypeAnnotation(TJsonValue* node, int32_t itemIndex) {
    TJsonValue* typeNode = JsObject(node, "typeName");
    if (!typeNode || !Rec(itemIndex)) return false;
    TAcornProc* proc = CurrentProcRef;
    // Code outside a function is treated like a function body, which rules out list mode there.
    const uint8_t procKind = proc && proc->ParentProc ? proc->Kind : uint8_t(pkFunction);
    const bool listMode = procKind == pkClassBody || procKind == pkNamespace;
    bool result = false;

    // Applies one name by the mode it was read in.
    auto apply = [&](std::string name, int typeKind, bool genericArgument, bool inList) {
        if (name.empty()) return;
        // Names inside a module are qualified before use, for type queries too: Foo in A.B becomes
        // A.B.Foo.
        if (procKind == pkModule && proc && !proc->QualifiedName.empty()) name = proc->QualifiedName + "." + name;
        TLangsVarInfRec* r = Rec(itemIndex);
        if (typeKind == 1) {
            // A type query: the value's type. A declaration does not find itself.
            const int32_t pos = GetCurrentPos();
            const bool own = CaseSensitive ? name == r->Name : SameTextUTF8(name, r->Name);
            // For x: typeof x the lookup moves to just before the procedure, where an outer x can
            // be found. The position is held at 0 for a procedure at the very start.
            if (own && proc) ItemInfo->MoveTo(std::max(proc->Start - 1, 0));
            TLangsLocateRec saved = *ItemInfo->CurLocate;
            // The lookup writes its answer into a copy, so the item stays unchanged unless a
            // branch below accepts the result.
            TLangsVarInfRec scratch = *r;
            uint8_t answer = TypeItemFromExpression(name, scratch, *ItemInfo, false, -1, 0);
            TLangsLocateRec loc = *ItemInfo->CurLocate;
            *ItemInfo->CurLocate = saved;
            SetCurrentPos(pos);
            // Even without a usable item the expression may have named a type in the copy, and
            // that name is then used.
            if (answer == tiNotFound || !loc.Items || !loc.Items->IsValidIndex(loc.ItemIndex)) {
                if (answer == tiTyped && !scratch.TypeName.empty()) {
                    SetItemObjectType(*Rec(itemIndex), scratch.TypeName);
                    result = true;
                }
                return;
            }
            result = AssignTypeByItem(itemIndex, loc.ItemIndex, name, 0, loc.Items);
            // The found item is tried first, and the type name from the copy serves only when that
            // assignment fails.
            if (!result && answer == tiTyped && !scratch.TypeName.empty()) {
                SetItemObjectType(*Rec(itemIndex), scratch.TypeName);
                result = true;
            }
            return;
        }
        if (genericArgument) {
            // For Promise<Foo> the type stays Promise and Foo joins the base types. The result is
            // left alone, because an argument by itself does not type the item.
            AddItemBaseTypes(*r, {name});
            return;
        }
        // In a list such as B, C on an item without a type, B becomes the type and C a base type.
        if (inList && !r->TypeName.empty()) AddItemBaseTypes(*r, {name});
        else SetItemObjectType(*r, name);
        Rec(itemIndex)->Flags |= kTypedByAnnotation;
        result = true;
    };

    // One type node.
    auto one = [&](TJsonValue* t, bool genericArgument, bool inList) {
        std::string name;
        int typeKind = 0;
        if (!TypeNodeName(t, name, typeKind)) return;
        apply(name, typeKind, genericArgument, inList);
    };

    // A list of types.
    auto list = [&](TJsonValue* types, bool genericArgument) {
        TLangsVarInfRec* r = Rec(itemIndex);
        for (int i = 0; types && i < types->Count(); ++i) {
            TJsonValue* t = types->Item(i);
            // A type alias takes the first entry that gives a name, and entries without one are
            // passed over.
            if (r && (r->Flags & kTypeAlias) && !genericArgument) {
                std::string name;
                int typeKind = 0;
                if (TypeNodeName(t, name, typeKind) && !name.empty()) {
                    apply(name, 0, false, false);
                    return;
                }
                continue;
            }
            if (listMode || genericArgument) one(t, genericArgument, listMode);
            else {
                one(t, false, false);
                return;
            }
        }
    };

    if (listMode) {
        if (TJsonValue* types = JsArray(typeNode, "types")) list(types, false);
        else one(typeNode, false, false);
    } else {
        one(typeNode, false, false);
        // The arguments are read even when the main node gave no name.
        if (TJsonValue* args = JsArray(typeNode, "typeArguments")) list(args, true);
    }
    return result;
}

}  // namespace orvik
