// Classes, their members, interfaces, namespaces and module declarations, type aliases, and the
// members added to an item.
#include <algorithm>
#include <functional>

#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/item_links.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/files/files.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

constexpr uint32_t kInterface = 0x4;
constexpr uint32_t kTypeAlias = 0x8;
// Two bits, 0x10000000 and 0x08000000. AddMember clears both when it meets the name again on an
// item with flag 0x1.
constexpr uint32_t kAnonymousClass = 0x18000000;
// Includes 0x8000, the same bit SetModifierFlags sets for modifier 0x10.
constexpr uint32_t kConstructor = 0x10008000;
constexpr uint32_t kOverload = 0x4000;
// Marks a member whose name was found from the owner but belongs to another parent, so that an
// item of its own was added.
constexpr uint32_t kReachedOtherwise = 0x2000;

// The name of a heritage entry: an identifier's name, a member path, or the entry's own "name".
std::string HeritageEntryName(TAcornFillFileItems& r, TJsonValue* e) {
    // Any other kind of entry gives an empty name, which HeritageNames treats as no entry.
    std::string name;
    if (JsKind(e) == jnIdentifier) r.IdentifierName(e, name);
    else if (JsKind(e) == jnMember) r.MemberPathText(e, name);
    return name;
}

}  // namespace

// Reads "superClass": the base class and the further type names (interfaces, type arguments).
bool HeritageNames(TAcornFillFileItems& r, TJsonValue* heritage, std::string& baseName,
                   std::vector<std::string>& otherNames) {
    // Cleared before the first return, so a class without heritage leaves both empty. The callers
    // look at these two and not at the result.
    baseName.clear();
    otherNames.clear();
    if (!IsJsObject(heritage)) return false;
    // A type argument's name: its identifier name, else its "id", else the names of its "types".
    std::function<void(TJsonValue*, int)> argName = [&](TJsonValue* a, int depth) {
        // The function calls itself for nested "types", and the depth limit keeps a deeply nested
        // type from exhausting the stack.
        if (!IsJsObject(a) || depth > 32) return;
        std::string n;
        if (JsKind(a) == jnIdentifier && r.IdentifierName(a, n)) {
            otherNames.push_back(n);
        } else if (TJsonValue* id = JsObject(a, "id")) {
            if (JsKind(id) == jnMember) r.MemberPathText(id, n);
            else r.IdentifierName(id, n);
            if (!n.empty()) otherNames.push_back(n);
        } else if (TJsonValue* types = JsArray(a, "types")) {
            // One argument can add several names here, one for each part that has a name.
            for (int i = 0; i < types->Count(); ++i) argName(types->Item(i), depth + 1);
        }
    };
    auto typeArgs = [&](TJsonValue* e) {
        if (TJsonValue* args = JsArray(e, "typeArguments"))
            for (int i = 0; i < args->Count(); ++i) argName(args->Item(i), 0);
    };
    if (JsKind(heritage) == jnSequence) {
        TJsonValue* list = JsArray(heritage, "expressions");
        for (int i = 0; list && i < list->Count(); ++i) {
            TJsonValue* e = list->Item(i);
            std::string n = HeritageEntryName(r, e);
            if (n.empty()) continue;
            // Only the first entry can be the base, and only if it is not marked as an interface.
            // With A first and B second, A is the base and B goes to the other names; if A is
            // marked as an interface, both do and the base stays empty.
            if (i == 0 && !JsBool(e, "isInterface")) baseName = n;
            else otherNames.push_back(n);
            typeArgs(e);
        }
        return !baseName.empty();
    }
    std::string n = HeritageEntryName(r, heritage);
    if (n.empty()) return false;
    if (JsBool(heritage, "isInterface")) otherNames.push_back(n);
    else baseName = n;
    typeArgs(heritage);
    return true;
}

void TAcornFillFileItems::SetModifierFlags(TLangsVarInfRec& item, TJsonValue* node, int32_t flags) {
    // A value of -1 asks for the node's own "modifiers"; a node without a numeric one leaves the
    // item as it is.
    if (flags == -1) {
        TJsonValue* m = JsChild(node, "modifiers");
        if (!m || m->Kind() != jkNumber) return;
        flags = int32_t(m->NumberAsInteger());
    }
    // Bits are only added, and 0x10 goes before 0x20: modifiers of 0x30 set 0x8000 and not 0x1000.
    if (flags & 0x10) item.Flags |= 0x8000;
    else if (flags & 0x20) item.Flags |= 0x1000;
}

// Finds or adds the member of parentIndex and returns its index, or -1 for an empty name or a
// failed add. The search is skipped for noReuse, for flag 0x100000 and for overloads, which each
// need a separate item. Mode -1 with a key reads the value from the node.
int32_t TAcornFillFileItems::AddMember(TJsonValue* valueNode, const std::string& ownerName, bool noReuse,
                                       std::string_view valueKey, int mode, uint32_t flags, int32_t parentIndex,
                                       const std::string& name) {
    if (name.empty()) return -1;
    if (!noReuse && !(flags & 0x100000) && !Doc.IsOverload) {
        int32_t found = FindInFileScope(name, parentIndex);
        if (TLangsVarInfRec* f = Rec(found)) {
            // The search can also reach an item that sits under another parent. That one is not
            // reused; the new member is flagged instead.
            if (f->ParentIndex == parentIndex) {
                // An item with flag 0x1 is treated as declared anew: it takes the statement's
                // range, and the library data is told as for an added item.
                if (f->Flags & 0x1) {
                    if (JsStatement()) {
                        f->StartPos = JsStatement()->StartPos - 1;
                        f->EndPos = JsStatement()->EndPos;
                    }
                    f->Flags &= ~kAnonymousClass;
                    if (LibData) LibData->ItemAdded(found, *f);
                }
                // Fetched again by index, since the library data was called in between.
                f = Rec(found);
                // An item that already has a type, or is an alias, keeps what it has, so a later
                // assignment does not replace the first type found. Flag 0x1 lifts this.
                if (!valueKey.empty() && (f->Flags & 0x1 || (f->TypeName.empty() && f->Kind != ikAlias)))
                    ReadValue(valueNode, found, 0, nullptr, valueKey);
                return found;
            }
            flags |= kReachedOtherwise;
        }
    }
    if (flags & 0x100000) flags |= 0x10000000;
    if (Doc.IsOverload) flags |= kOverload;
    int32_t index = Items->AddItem(name, parentIndex, Options, ikProperty, flags, false);
    TLangsVarInfRec* r = Rec(index);
    if (!r) return -1;
    r->VisStart = r->VisEnd = -1;
    if (mode == -1) {
        if (!valueKey.empty()) ReadValue(valueNode, index, 0, nullptr, valueKey);
        // A field without a value, or with null, takes the type its doc comment gives.
        if (TLangsVarInfRec* t = Rec(index); t && t->Kind == ikProperty && t->TypeName.empty())
            ApplyDocType(*t, std::string());
    } else if (LibData) {
        // In other modes the value is not read, but the library data still hears that the item is
        // complete, with no value node.
        LibData->ItemCompletedWithValue(index, *Rec(index), nullptr, 0);
    }
    ApplyDoc(*Rec(index));
    (void)ownerName;
    // The owner of a member holds an object.
    if (TLangsVarInfRec* p = Rec(parentIndex); p && (p->Kind == ikProperty || p->Kind == ikVar) &&
                                                 p->ValueType != vtObject) {
        // After var a; a.b = 1 the item a counts as an object with the type name "Object". A type
        // name it already has is kept.
        p->ValueType = vtObject;
        if (p->TypeName.empty()) p->TypeName = "Object";
    }
    return index;
}

// ---- classes ----

bool TAcornFillFileItems::QualifyBaseName(std::string& name, std::string& params) {
    // Finds the item a base class name stands for, returns its parameters and rewrites the name to
    // the form under which it is known. False means the name was not found and is left unchanged.
    // CurLocate is used for the search and restored before returning.
    params.clear();
    if (name.empty()) return false;
    TLangsLocateRec saved = *ItemInfo->CurLocate;
    // A class of this file first (a module's classes are not global names), then the linked files.
    const int32_t local = FindInFileScope(name, RootShift - 4);
    // The linked files are searched only when this file has no such class. A local hit does not
    // touch CurLocate, which is why the next two lines take the store and the record from
    // different places.
    bool found = local >= 0 || FindDefinitionInFiles(name, *ItemInfo, 0, -1, -1, nullptr, true);
    IPtr<ILangsFileItems> items = local >= 0 ? Items : ItemInfo->CurLocate->Items;
    TLangsVarInfRec* located = local >= 0 ? Rec(local) : ItemInfo->CurLocate->Rec;
    if (!located && items) items->TryGetItem(ItemInfo->CurLocate->ItemIndex, located);
    // An imported name stands for the item of its module.
    for (int guard = 0; found && located && guard < 8; ++guard) {
        TLangsVarInfRec* target = nullptr;
        IPtr<ILangsFileItems> targetItems;
        // A target that cannot be resolved ends the walk at the last item reached, which is then
        // used; the limit of 8 ends a ring of imports.
        if (!GetAliasTarget(*located, target, targetItems) || !target || !targetItems) break;
        located = target;
        items = targetItems;
    }
    // Read after the aliases are followed, so the parameters are those of the real class and not
    // of the import.
    if (found && located) params = located->Params;
    if (found && !items) items = Items;
    *ItemInfo->CurLocate = saved;
    if (!found) return false;
    TAcornProc* proc = CurrentProcRef;
    const bool moduleBody = proc && proc->ParentProc && IsModuleBody(proc->Kind);
    const bool qualified = name.find('.') != std::string::npos;
    // Inside a module the plain name is put under the module's own: in module "m", "Base" becomes
    // "m.Base". Names that already have a dot are left alone.
    if (!qualified && proc && proc->ParentProc && proc->Kind == pkModule && !proc->QualifiedName.empty()) {
        name = proc->QualifiedName + "." + name;
        return true;
    }
    TCustomLangLibData* data = items ? items->GetLibData() : nullptr;
    if (!qualified && !moduleBody && data && data->Enabled) {
        // The name is the output of the call as well, so its old text is passed as a copy.
        std::string plain = name;
        EncodeModuleQualifiedName(plain, items.get(), name);
    }
    return true;
}

// A class is kept as two items: a function item that stands for the name and holds static members,
// and a class item that holds the instance members. The body is queued with both, and
// ReadClassMember chooses between them.
void TAcornFillFileItems::HandleClass(TJsonValue* node, int kind) {
    (void)kind;
    TAcornProc* proc = CurrentProcRef;
    const bool hasParent = proc && proc->ParentProc;
    TJsonValue* id = JsObject(node, "id");
    std::string name;
    bool named = JsKind(id) == jnIdentifier && IdentifierName(id, name);
    // The default parent is also where QualifyBaseName looks for local classes, so the two must
    // stay the same. Only a class directly in a module body is placed under that module.
    int32_t parent = RootShift - 4;
    uint32_t flags = 0;
    if (named) {
        if (hasParent && IsModuleBody(proc->Kind)) parent = proc->ScopeItem;
    } else {
        // A class without a name gets a generated one and skips the search for an existing item.
        Items->NewFuncName(name);
        flags = kAnonymousClass;
    }
    int32_t fn = named ? FindInFileScope(name, parent) : -1;
    // Only a function or class of the same name is taken over; any other kind is left and a new
    // item is added.
    if (TLangsVarInfRec* f = Rec(fn); !f || (f->Kind != ikFunction && f->Kind != ikClass)) fn = -1;
    if (fn < 0) fn = Items->AddItem(name, parent, Options, ikFunction, flags, !named);
    TLangsVarInfRec* f = Rec(fn);
    if (!f) return;
    if (named) SetItemPos(id, *f, false);
    else SetItemPos(node, *f, true);
    // Export modifiers count only when the class is the statement itself, not when it is an
    // expression inside another one.
    if (JsStatement() && JsStatement()->Node == node) ExportModifiers(fn, false, std::string());

    std::string base;
    std::vector<std::string> others;
    HeritageNames(*this, JsChild(node, "superClass"), base, others);
    if (!base.empty()) {
        std::string params;
        QualifyBaseName(base, params);
        // The base's parameters serve until a constructor is read; ReadClassMember then puts the
        // class's own in their place.
        if (!params.empty()) Rec(fn)->Params = params;
        SetItemClassName(*Rec(fn), base, Items.get());
    }
    // Comes after the base name was qualified, because the class is made with that name.
    int32_t cls = MakeClassForItem(fn, true, name, false, base);
    TLangsVarInfRec* c = Rec(cls);
    if (!c) return;
    c->Params = Rec(fn)->Params;
    ApplyDoc(*Rec(fn));
    if (!others.empty()) AddItemBaseTypes(*Rec(cls), others);
    if (Rec(fn)->Flags & 0x800) Items->ShareItemDescription(*Rec(cls), *Rec(fn));
    c = Rec(cls);
    if (named) SetItemPos(id, *c, false);
    TJsonValue* body = JsObject(node, "body");
    // The members are not read here; the body waits as a pending scope.
    if (JsArray(body, "body"))
        AddPendingScope(JsArray(body, "body"), CurrentProc, nullptr, fn, 0, nullptr, pkClassBody, NodeEnd(body),
                        NodeStart(body), cls);
}

void TAcornFillFileItems::ReadClassMember(TJsonValue* node) {
    TAcornProc* proc = CurrentProcRef;
    if (!proc) return;
    const int kind = JsKind(node);
    if (kind != jnMethod && kind != jnClassProperty) return;
    TJsonValue* key = JsObject(node, "key");
    std::string name;
    // A string key is used as the name, while a number or a computed key gets a generated one.
    if (!(JsKind(key) == jnIdentifier && IdentifierName(key, name))) {
        if (JsKind(key) == jnLiteral && JsChild(key, "value") && JsChild(key, "value")->Kind() == jkString)
            name = JsString(key, "value");
        else Items->NewFuncName(name);
    }
    const bool isStatic = (JsInt(node, "modifiers") & 0x40) != 0;
    // An interface body is queued without a function item, so there every member goes to the
    // class.
    int32_t parent = isStatic && proc->Item >= 0 ? proc->Item : proc->ScopeItem;
    const std::string& accessor = JsString(node, "kind");
    const bool isAccessor = kind == jnMethod && (accessor == "get" || accessor == "set");
    // Remembered so that a growth of the list after AddMember shows that a scope was queued for
    // this member's function.
    size_t pendingBefore = PendingScopes.size();
    int32_t member = AddMember(node, std::string(), false, "value", -1, 0, parent, name);
    TLangsVarInfRec* m = Rec(member);
    if (!m) return;
    if (key) SetItemPos(key, *m, false);
    if (JsChild(node, "modifiers")) SetModifierFlags(*m, node, -1);
    if (kind == jnClassProperty) {
        // Reading the value applied the annotation already when it gave a type.
        if (!(Rec(member)->Flags & 0x10)) ApplyTypeAnnotation(node, member);
        return;
    }
    // An accessor is used like a field, so it becomes a property without parameters. A getter and
    // a setter of one name normally meet in a single item through AddMember's search.
    if (isAccessor) {
        m->Kind = ikProperty;
        m->Params.clear();
        return;
    }
    if (name == "constructor" && (m->Kind == ikMethod || m->Kind == ikFunction || m->Kind == ikSub)) {
        if (TypeScriptFile && PendingScopes.size() > pendingBefore) {
            // The last pending scope is the constructor's. Setting its class here means that
            // AssignToMemberPath adds "this" members to this class and does not make one named
            // after the function.
            TAcornProc* ctor = ProcOf(PendingScopes.back());
            ctor->ParamProperties = 1;
            ctor->SetClassIndex(proc->ScopeItem);
        }
        m->Flags |= kConstructor;
        // Both items take the constructor's parameters, replacing those HandleClass copied from
        // the base.
        if (TLangsVarInfRec* fn = Rec(proc->Item)) fn->Params = m->Params;
        if (TLangsVarInfRec* c = Rec(proc->ScopeItem)) c->Params = Rec(member)->Params;
    }
}

// ---- interfaces, type aliases ----

void TAcornFillFileItems::HandleInterface(TJsonValue* node) {
    TAcornProc* proc = CurrentProcRef;
    TJsonValue* id = JsObject(node, "id");
    std::string name;
    if (!(JsKind(id) == jnIdentifier && IdentifierName(id, name))) return;
    // A second declaration of the name in this file adds nothing.
    if (Items->FindClassNamed(name, false) >= 0) return;
    std::string base;
    std::vector<std::string> others;
    HeritageNames(*this, JsChild(node, "superClass"), base, others);
    if (!base.empty()) {
        std::string params;
        // Only the qualified name is wanted; an interface has no constructor to take parameters
        // from.
        QualifyBaseName(base, params);
    }
    const bool hasParent = proc && proc->ParentProc;
    // Outside a module body the parent is a negative root value, so the last argument of
    // FindOrAddClass is true only for a parent that is a real item.
    int32_t parent = hasParent && IsModuleBody(proc->Kind) ? proc->ScopeItem : RootShift - 8;
    std::string clsName = name;
    int32_t cls = Items->FindOrAddClass(clsName, Options, parent, kInterface, parent >= 0);
    TLangsVarInfRec* c = Rec(cls);
    if (!c) return;
    if (!others.empty()) AddItemBaseTypes(*Rec(cls), others);
    if (LibData) LibData->ItemCompleted(cls, *Rec(cls), false);
    if (!base.empty()) SetItemClassName(*Rec(cls), base, Items.get());
    ExportModifiers(cls, false, name);
    ApplyDoc(*Rec(cls));
    SetItemPos(id, *Rec(cls), false);
    TJsonValue* body = JsObject(node, "body");
    // No function item is passed, unlike in HandleClass, so all members of the body land in the
    // class item.
    if (JsArray(body, "body"))
        AddPendingScope(JsArray(body, "body"), CurrentProc, nullptr, -1, 0, nullptr, pkClassBody, NodeEnd(body),
                        NodeStart(body), cls);
}

void TAcornFillFileItems::HandleTypeAlias(TJsonValue* node) {
    TAcornProc* proc = CurrentProcRef;
    TJsonValue* id = JsObject(node, "id");
    std::string name;
    if (!(JsKind(id) == jnIdentifier && IdentifierName(id, name))) return;
    const bool hasParent = proc && proc->ParentProc;
    int32_t parent = hasParent && IsModuleBody(proc->Kind) ? proc->ScopeItem : RootShift - 9;
    std::string clsName = name;
    int32_t cls = Items->FindOrAddClass(clsName, Options, parent, kTypeAlias, parent >= 0);
    if (!Rec(cls)) return;
    // Set again because FindOrAddClass may return a class that was there before, whose flags need
    // not include this one.
    Rec(cls)->Flags |= kTypeAlias;
    if (LibData) LibData->ItemCompleted(cls, *Rec(cls), false);
    ApplyDoc(*Rec(cls));
    SetItemPos(id, *Rec(cls), false);
    // The aliased type is read from the node's annotation and stored on the class item, so the
    // item must exist by now.
    ApplyTypeAnnotation(node, cls);
}

// ---- namespaces and module declarations ----

void TAcornFillFileItems::HandleNamespace(TJsonValue* node) {
    TJsonValue* nameNode = JsObject(node, "name");
    std::string name;
    if (JsKind(nameNode) == jnIdentifier) {
        IdentifierName(nameNode, name);
    } else if (JsKind(nameNode) == jnLiteral) {
        name = JsString(nameNode, "value");
        // A name that is just this single byte counts as no name, and the declaration is skipped.
        if (name == "\xE2") name.clear();
        // One underscore is dropped from a name starting with three: "___x" becomes "__x".
        if (name.compare(0, 3, "___") == 0) name.erase(0, 1);
    }
    if (name.empty()) return;
    TJsonValue* body = JsObject(node, "body");
    TJsonValue* statements = JsArray(body, "body");
    int32_t item = -1;
    uint8_t bodyKind;
    // With flag 0x10 the name is declared like a variable that holds an object; without it the
    // declaration is a module, looked up by name.
    if (JsInt(node, "flags") & 0x10) {
        item = DeclareName(node, nameNode, 4, nullptr, {}, dmVariable);
        if (TLangsVarInfRec* r = Rec(item); r && r->TypeName.empty() && r->Kind != ikAlias) SetItemObjectType(*r, "Object");
        bodyKind = pkNamespace;
    } else {
        // A module named like this file is the file itself, so its statements are read in place,
        // in the current scope, and no module item is made.
        if (IsSameFileName(name, ExtractFileNameOnly(FileName))) {
            if (statements && statements->Count() > 0) WalkBody(statements);
            return;
        }
        bool found = false;
        item = Items->FindOrAddModule(name, Options, found, RootShift - 7, 0);
        // A module declared more than once keeps the position of its first declaration.
        if (!found)
            if (TLangsVarInfRec* r = Rec(item)) SetItemPos(nameNode, *r, false);
        bodyKind = pkModule;
    }
    if (item < 0) return;
    ExportModifiers(item, false, std::string());
    ApplyDoc(*Rec(item));
    // The item is both the owner and the scope's item here, so there is no split as with classes.
    // An empty body queues nothing.
    if (statements && statements->Count() > 0)
        AddPendingScope(statements, CurrentProc, nullptr, item, 0, nullptr, bodyKind, NodeEnd(node), NodeStart(node),
                        item);
}

}  // namespace orvik
