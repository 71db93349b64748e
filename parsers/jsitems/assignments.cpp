// Assignments to names and to member paths ("this" members, "prototype" owners, nested members),
// and the text of a member path.
#include <algorithm>

#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/item_links.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/store/file_items_store.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// Every dot cuts, and empty pieces are kept: "a..b" gives "a", "" and "b", and an empty path gives
// one empty part. The result therefore has at least one element, and a caller has to test the
// first part for emptiness rather than the list.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        size_t dot = path.find('.', pos);
        parts.push_back(path.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos));
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    return parts;
}

}  // namespace

// Recurses from the outermost member inwards and joins the names on the way back: for a.b.c the
// object gives "a.b", then ".c" is appended. For a member node the text is written only on
// success, so it stays empty when some link has no usable name.
bool TAcornFillFileItems::MemberPathText(TJsonValue* node, std::string& text) {
    text.clear();
    if (JsKind(node) == jnIdentifier) return IdentifierName(node, text);
    if (JsKind(node) == jnThis) {
        text = "this";
        return true;
    }
    if (JsKind(node) != jnMember) return false;
    std::string owner;
    TJsonValue* object = JsObject(node, "object");
    // An object of another kind, such as the call in f().x, has no fixed path and makes the whole
    // text fail.
    switch (JsKind(object)) {
        case jnIdentifier:
            if (!IdentifierName(object, owner)) return false;
            break;
        case jnThis:
            owner = "this";
            break;
        case jnMember:
            if (!MemberPathText(object, owner)) return false;
            break;
        default:
            return false;
    }
    TJsonValue* property = JsObject(node, "property");
    std::string name;
    if (JsKind(property) == jnIdentifier) {
        if (!IdentifierName(property, name)) return false;
    } else if (JsKind(property) == jnLiteral && JsChild(property, "value") &&
               JsChild(property, "value")->Kind() == jkString) {
        // A string key counts as a member name only when it could stand after a dot: "b" passes,
        // "b-c" does not. A key with a dot in it must be refused too, because SplitPath would
        // later cut it into two members.
        name = JsString(property, "value");
        // The bytes are read as unsigned because isalnum is not defined for negative values; those
        // from 0x80 up pass, so UTF-8 names are kept.
        for (unsigned char c : name)
            if (!(c == '_' || c == '$' || isalnum(c) || c >= 0x80)) return false;
        // The loop accepts an empty key without testing anything, so it is refused here.
        if (name.empty()) return false;
    } else {
        return false;
    }
    text = owner + "." + name;
    return true;
}

// The item a path of this file stands for: the first name in the scopes at the current position,
// then member by member (aliases within the file followed, typed items through their class).
bool TAcornFillFileItems::ResolveMemberPathItem(const std::string& pathText, int32_t& itemIndex) {
    // Set before the early returns, so that a caller sees -1 and not an old index when the path is
    // empty.
    itemIndex = -1;
    std::vector<std::string> parts = SplitPath(pathText);
    if (parts.empty() || parts[0].empty()) return false;
    int32_t current = -1;
    {
        // The name lookup writes its result into the shared CurLocate, so the record is copied
        // first and put back after the block; otherwise the lookup in progress would point at the
        // wrong item.
        TLangsLocateRec saved = *ItemInfo->CurLocate;
        const TScopeRangeRec* scope =
            CurrentProcRef && CurrentProcRef->ScopeIndex >= 0 ? Items->GetScopeRec(CurrentProcRef->ScopeIndex) : nullptr;
        // A hit in another file is dropped, because the index is used with this file's store from
        // here on.
        if (FindNameInScopeChain(parts[0], 0, scope, *ItemInfo) && ItemInfo->CurLocate->Items == Items)
            current = ItemInfo->CurLocate->ItemIndex;
        *ItemInfo->CurLocate = saved;
    }
    // Follows alias links inside this file and gives back the last index reached. It stops at a
    // link to another file, at a link to itself and at an index without a record, so -1 passes
    // through unchanged. The limit of 16 steps ends a ring of aliases.
    auto follow = [&](int32_t i) {
        for (int guard = 0; guard < 16; ++guard) {
            TLangsVarInfRec* r = Rec(i);
            if (!r || r->Kind != ikAlias || r->Alias().LinkItems != Items || r->LinkIndex() < 0 || r->LinkIndex() == i) return i;
            i = r->LinkIndex();
        }
        return i;
    };
    current = follow(current);
    // For "a.b.c" this looks for b in the item of a, then for c in the item of b, and ends early
    // once a part is missing.
    for (size_t k = 1; k < parts.size() && current >= 0; ++k) {
        int32_t next = FindInFileScope(parts[k], current);
        if (next < 0) {
            // A typed item's members are its class's.
            TLangsVarInfRec* r = Rec(current);
            if (r && !r->TypeName.empty()) {
                TVarNameIndexRec classes = Items->GetClassIndex();
                // Several classes may bear the type's name. The first one that has the member
                // wins, since the test on next skips the rest once it is set.
                for (const TIntArray* list : {&classes.Sensitive(), &classes.Insensitive()})
                    for (int32_t c : *list)
                        if (TLangsVarInfRec* cr = Rec(c); cr && cr->Name == r->TypeName && next < 0)
                            next = FindInFileScope(parts[k], c);
            }
        }
        current = follow(next);
    }
    itemIndex = current;
    return current >= 0;
}

// A path that names a class of another file (through its aliases, as "$.fn" names the jQuery
// class of the linked jQuery file): the class is declared in this file too, so that the members
// assigned here have an owner; -1 when the path names no such class.
int32_t TAcornFillFileItems::CopyForeignClassOwner(const std::string& path) {
    if (!ItemInfo || path.empty()) return -1;
    // The item the path names, resolved by the code model across the linked files.
    auto locate = [this](const std::string& text, IPtr<ILangsFileItems>& items) -> TLangsVarInfRec* {
        // The scratch path takes the segments of this lookup, so the path being worked on is not
        // disturbed. Push and pop must stay paired, which is why the pop comes before any return.
        TLangsPathInfo scratch;
        TLangsLocateRec located;
        ItemInfo->PushPath(&scratch);
        bool ok = ResolveExpression(text, *ItemInfo, 0, -2, -1, &located, 0x40010);
        ItemInfo->PopPath();
        TLangsVarInfRec* rec = nullptr;
        if (!ok || !located.Items || !located.Items->TryGetItem(located.ItemIndex, rec)) return nullptr;
        items = located.Items;
        return rec;
    };
    IPtr<ILangsFileItems> items;
    TLangsVarInfRec* cls = locate(path, items);
    // An alias stands for its target, or for the class its type name names.
    for (int guard = 0; cls && cls->Kind == ikAlias && guard < 8; ++guard) {
        TLangsVarInfRec* target = nullptr;
        IPtr<ILangsFileItems> targetItems;
        // The test against cls itself keeps an alias that resolves to its own record from using up
        // the steps; such an alias is tried by its type name instead.
        if (GetAliasTarget(*cls, target, targetItems) && target && target != cls) {
            cls = target;
            items = targetItems;
        } else if (cls->Alias().AliasMode == amTypeName && !cls->TypeName.empty() && cls->TypeName != path) {
            // The name is copied before the lookup, because locate replaces the items reference
            // through which the present record was reached.
            std::string typeName = cls->TypeName;
            cls = locate(typeName, items);
        } else {
            cls = nullptr;
        }
    }
    // Anything that does not end at a class gives -1, including an alias chain still unfinished
    // after 8 steps.
    if (!cls || cls->Kind != ikClass || !items) return -1;
    // The copy made by an earlier assignment.
    if (items == Items) return Rec(cls->Index) == cls ? cls->Index : -1;
    std::string name = cls->Name;
    int32_t owner = Items->FindOrAddClass(name, Options, -1, 0x10100000, false);
    return Rec(owner) ? owner : -1;
}

void TAcornFillFileItems::HandleAssignment(TJsonValue* node) {
    // Compound assignments such as += declare nothing.
    if (JsString(node, "operator") != "=") return;
    TJsonValue* left = JsObject(node, "left");
    if (JsKind(left) == jnIdentifier) {
        DeclareName(node, left, 0, nullptr, "right", dmAssignment);
        return;
    }
    // With a[b] = 1 the member's name is not known from the source, so computed targets are left
    // out.
    if (JsKind(left) != jnMember || JsBool(left, "computed")) return;
    std::string path;
    if (!MemberPathText(left, path)) return;
    // The range is that of the last property alone: for a.b.c = 1 it covers c. AssignToMemberPath
    // reads it as the member's position, so it has to be set before that call.
    if (TJsonValue* property = JsObject(left, "property")) {
        SegmentStart = NodeStart(property);
        SegmentEnd = NodeEnd(property);
    }
    AssignToMemberPath(node, path, "right", -1);
}

// Splits at the last dot, so "a.b.c" has the owner "a.b" and the member "c". It finds the owner's
// item, then adds the member or updates the one already there. The result is the member's index,
// the index of a function declared without an owner, or -1. A mode of -1 means the value is read
// as well.
int32_t TAcornFillFileItems::AssignToMemberPath(TJsonValue* node, const std::string& pathText,
                                                std::string_view valueKey, int mode) {
    size_t dot = pathText.rfind('.');
    if (dot == std::string::npos) return -1;
    std::string ownerPath = pathText.substr(0, dot), member = pathText.substr(dot + 1);
    TAcornProc* proc = CurrentProcRef;
    int32_t owner = -1;
    int32_t thisItem = -1;
    bool thisOwner = false;

    // A member of "this" (or of a name that stands for it) inside a function.
    if (proc && proc->ParentProc && proc->Kind == pkFunction && member != "prototype" &&
        proc->ThisNames.find("," + ownerPath + ",") != std::string::npos) {
        thisItem = ThisItemOf(proc->Item);
        // The first such assignment in a function gives the function a class; later ones find it
        // in ClassIndex. A nested function uses its qualified name for the class, falling back to
        // its plain name when that is empty.
        if (proc->ClassIndex < 0 || !Rec(proc->ClassIndex)) {
            TLangsVarInfRec* fn = Rec(proc->Item);
            if (!fn || (fn->Kind != ikFunction && fn->Kind != ikMethod)) return -1;
            std::string clsName;
            if (fn->ParentIndex >= 0) GetItemQualifiedName(*fn, Items.get(), false, clsName);
            if (clsName.empty()) clsName = fn->Name;
            // An existing class of that name is used before one is added, so members assigned in
            // several places gather in one class.
            int32_t cls = Items->FindClassNamed(clsName, false);
            if (cls < 0) {
                std::string n = clsName;
                cls = Items->FindOrAddClass(n, Options, proc->Item, 0, false);
            }
            if (!Rec(cls)) return -1;
            SetItemObjectType(*Rec(proc->Item), clsName);
            SetItemClassName(*Rec(cls), "Object", Items.get());
            // The item for "this" becomes an alias of the class, so a path starting there reaches
            // the class's members.
            if (TLangsVarInfRec* t = Rec(thisItem)) MakeItemAliasByIndex(Items.get(), *t, cls, Items);
            proc->SetClassIndex(cls);
        }
        owner = proc->ClassIndex;
        thisOwner = true;
    } else {
        // The library may resolve the owner; else the path within this file.
        bool prototype = false;
        std::string path = ownerPath;
        // When the library answers true the assignment ends here and no member is added.
        if (Lib && Lib->HandlePath(*ItemInfo, path)) return -1;
        // The suffix is 10 characters long and something must stand before it: "Foo.prototype"
        // becomes "Foo", while a bare ".prototype" is left whole.
        if (path.size() > 10 && path.compare(path.size() - 10, 10, ".prototype") == 0) {
            prototype = true;
            path.erase(path.size() - 10);
        }
        int32_t found;
        if (ResolveMemberPathItem(path, found)) {
            TLangsVarInfRec* o = Rec(found);
            if (o && o->Kind == ikClass) {
                owner = found;
            } else if (o && prototype) {
                // Members put on the prototype of something that is not yet a class belong to the
                // class made for it, not to the item itself.
                owner = MakeClassForItem(found, false, std::string(), false, std::string());
                // The "prototype" property is added to the item once, with the range of the
                // statement that first needed it.
                if (FindInFileScope("prototype", found) < 0) {
                    int32_t p = Items->AddItem("prototype", found, Options, ikProperty, 0x8000000, false);
                    if (TLangsVarInfRec* pr = Rec(p); pr && JsStatement()) {
                        pr->StartPos = JsStatement()->StartPos - 1;
                        pr->EndPos = JsStatement()->EndPos;
                    }
                }
            } else {
                owner = found;
            }
            if (TLangsVarInfRec* o2 = Rec(owner); o2 && o2->ParentIndex == -1 && o2->Kind != ikClass)
                o2->ParentIndex = RootShift - 3;
        } else if (!prototype) {
            owner = CopyForeignClassOwner(path);
        }
    }

    if (owner >= 0) {
        // Searched first, so that a second assignment to the same member updates it and adds no
        // duplicate.
        int32_t existing = FindInFileScope(member, owner);
        int32_t result;
        if (existing < 0) {
            result = AddMember(node, ownerPath, !thisOwner, valueKey, mode, 0, owner, member);
            if (TLangsVarInfRec* m = Rec(result)) {
                if (SegmentStart || SegmentEnd) {
                    m->StartPos = SegmentStart;
                    m->EndPos = SegmentEnd;
                }
                // An owner that has no position yet, such as a class just made for it, takes the
                // range of this statement.
                if (TLangsVarInfRec* o = Rec(owner); o && o->StartPos <= 0 && o->EndPos <= 0 && JsStatement()) {
                    o->StartPos = JsStatement()->StartPos - 1;
                    o->EndPos = JsStatement()->EndPos;
                }
                if (thisItem >= 0) SetItemDefinition(*Rec(result), 3, thisItem, false, std::string());
            }
        } else {
            result = existing;
            // A member that already has a position keeps it, so the first assignment remains the
            // place it is declared.
            if (TLangsVarInfRec* m = Rec(result); m && m->StartPos <= 0 && m->EndPos <= 0) {
                m->StartPos = SegmentStart;
                m->EndPos = SegmentEnd;
            }
            if (mode == -1) ReadValue(node, result, 0, nullptr, valueKey);
        }
        return result;
    }
    // Nothing resolves: a function expression given to the path is still declared.
    if (mode == -1) {
        // An empty key stands for "right". Values other than function expressions are dropped when
        // the path has no owner.
        TJsonValue* value = JsObject(node, valueKey.empty() ? std::string_view("right") : valueKey);
        if (JsKind(value) == jnFunctionExpr) return DeclareFunction(value, -1, false, -1, 0x82);
    }
    return -1;
}

}  // namespace orvik
