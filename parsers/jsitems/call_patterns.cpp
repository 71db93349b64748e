// Call statements and the call patterns library models mark on them ("extend", "defineProperty",
// "inherits"...), and binding an object literal's scope to an item.
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_links.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/store/file_items_store.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

// Points the scope of an object literal at an item, so that the literal's members become members
// of that item. A proc that is neither kind of literal is left alone and still reports true; false
// means only a missing proc or item. Kind 12 leaves the kinds of proc and scope as they are.
bool TAcornFillFileItems::BindScopeToItem(TAcornProc* proc, int32_t itemIndex, uint8_t kind) {
    if (!proc || !Rec(itemIndex)) return false;
    if (proc->Kind != pkBoundLiteral && proc->Kind != pkArgLiteral) return true;
    proc->ScopeItem = itemIndex;
    proc->Item = itemIndex;
    // The scope record and the proc both hold the item, so they are changed together; lookups by
    // scope and the reading of members would otherwise disagree about the owner.
    if (TScopeRangeRec* scope = Items->GetScopeRec(proc->ScopeIndex)) {
        scope->ItemIndex = itemIndex;
        if (kind != 12) scope->Kind = kind;
    }
    if (kind != 12) proc->Kind = kind;
    GetItemQualifiedName(*Rec(itemIndex), Items.get(), true, proc->QualifiedName);
    return true;
}

// An options byte of 0 keeps the one the proc has.
bool TAcornFillFileItems::BindScopeToItemEx(TAcornProc* proc, int32_t itemIndex, uint8_t optionsByte, uint8_t kind) {
    bool ok = BindScopeToItem(proc, itemIndex, kind);
    if (ok && proc && optionsByte) proc->OptionsByte = optionsByte;
    return ok;
}

namespace {

// The proc of the pending scope an argument record names, or nil.
TAcornProc* ArgScope(TAcornFillFileItems& r, const TLangsPathArgInfo& arg) {
    // For an argument, ItemIndex is a position in PendingScopes and not an index of the item
    // store. The sign is tested before the cast, since a negative value would turn into a huge
    // one.
    if (arg.ItemIndex < 0 || size_t(arg.ItemIndex) >= r.PendingScopes.size()) return nullptr;
    return r.ProcOf(r.PendingScopes[size_t(arg.ItemIndex)]);
}

}  // namespace

// Acts on the call kind stored on the last path segment, so that kind must be set before the call.
// True means the pattern was recognised, even if its target did not resolve and nothing changed.
// The itemIndex is used by patterns 3 and 6, which return false without it.
bool TAcornFillFileItems::ApplyCallPattern(int32_t itemIndex) {
    TLangsPathInfo* path = ItemInfo->Path;
    if (!path || path->SegmentCount() == 0) return false;
    int last = path->LastIndex();
    uint8_t pattern = 0;
    if (!path->GetSegmentCallKind(last, pattern) || pattern == 0) return false;
    TLangsPathArgInfo a0, a1, a2;
    bool has0 = path->GetSegmentArg(last, 0, a0), has1 = path->GetSegmentArg(last, 1, a1);
    bool has2 = path->GetSegmentArg(last, 2, a2);
    // Every pattern needs two arguments; the third is optional and only pattern 2 looks at it.
    if (!has0 || !has1) return false;
    switch (pattern) {
        case 1: {  // extend(target, {members})
            int32_t target;
            // The literal's scope is still pending at this point, so binding it now decides where
            // its members will go.
            if (a1.Kind == jnObject && ResolveMemberPathItem(a0.Text, target))
                BindScopeToItemEx(ArgScope(*this, a1), target, 0x10, pkBoundLiteral);
            return true;
        }
        case 2: {  // defineProperty(target, "name", {descriptor})
            int32_t target;
            // The argument's text still has its quotes, so fewer than two characters cannot be a
            // quoted name. From "size" with its quotes, 6 characters, the next step takes the 4 in
            // the middle.
            if (a1.Kind != jnLiteral || a1.Text.size() < 2 || !ResolveMemberPathItem(a0.Text, target)) return true;
            std::string name = a1.Text.substr(1, a1.Text.size() - 2);
            // There is no value node and no key, so AddMember reads no value here. An existing
            // member of the target is reused, and an empty name gives -1, which the next test
            // catches.
            int32_t member = AddMember(nullptr, a0.Text, false, {}, -1, 0, target, name);
            if (TLangsVarInfRec* m = Rec(member)) {
                m->StartPos = a1.Start;
                m->EndPos = a1.End;
                if (has2 && a2.Kind == jnObject) BindScopeToItemEx(ArgScope(*this, a2), member, 0x20, pkBoundLiteral);
            }
            return true;
        }
        case 3: {
            if (itemIndex < 0) return false;
            std::string className;
            // A first argument such as "Base.prototype" gives the name of the class made for Base;
            // any other text leaves className empty.
            if (a0.Text.size() > 10 && a0.Text.compare(a0.Text.size() - 10, 10, ".prototype") == 0) {
                int32_t owner;
                if (ResolveMemberPathItem(a0.Text.substr(0, a0.Text.size() - 10), owner)) {
                    int32_t cls = MakeClassForItem(owner, false, std::string(), false, std::string());
                    if (TLangsVarInfRec* c = Rec(cls)) className = c->Name;
                }
            }
            TLangsVarInfRec* r = Rec(itemIndex);
            if (!r) return true;
            if (!className.empty() || a1.Kind == jnObject) {
                // Only a function or method gets a class of its own. For other items cls stays -1,
                // its record is missing, and the class name is set as the item's object type
                // instead.
                int32_t cls = (r->Kind == ikFunction || r->Kind == ikMethod)
                                  ? MakeClassForItem(itemIndex, false, std::string(), false, std::string())
                                  : -1;
                if (!className.empty()) {
                    if (TLangsVarInfRec* c = Rec(cls); c && c->Kind == ikClass) SetItemClassName(*c, className, Items.get());
                    else SetItemObjectType(*Rec(itemIndex), className);
                }
                // The literal is bound to the item itself here, while pattern 6 binds it to the
                // class.
                if (a1.Kind == jnObject) BindScopeToItemEx(ArgScope(*this, a1), itemIndex, 0x10, pkBoundLiteral);
            } else {
                SetItemObjectType(*r, "Object");
            }
            return true;
        }
        case 4: {  // inherits(child, parent)
            int32_t child, parent;
            // Both names have to resolve within this file, or the call changes nothing.
            if (!ResolveMemberPathItem(a0.Text, child) || !ResolveMemberPathItem(a1.Text, parent)) return true;
            int32_t cls = MakeClassForItem(child, false, std::string(), false, std::string());
            if (TLangsVarInfRec* c = Rec(cls)) {
                // The parent's record is fetched after the child's class has been made, and its
                // plain name is what the class gets as a base type.
                std::string base = Rec(parent)->Name;
                AddItemBaseTypes(*c, {base});
            }
            return true;
        }
        case 5: {
            int32_t target;
            // Works as pattern 1 does, but the target must be a name, a member path or "this", and
            // the options byte of 0 leaves the proc's own in place.
            if ((a0.Kind == jnIdentifier || a0.Kind == jnMember || a0.Kind == jnThis) && a1.Kind == jnObject &&
                ResolveMemberPathItem(a0.Text, target))
                BindScopeToItemEx(ArgScope(*this, a1), target, 0, pkBoundLiteral);
            return true;
        }
        case 6: {
            if (itemIndex < 0) return false;
            std::string className;
            int32_t owner;
            if (a0.Text.size() > 10 && a0.Text.compare(a0.Text.size() - 10, 10, ".prototype") == 0) {
                if (ResolveMemberPathItem(a0.Text.substr(0, a0.Text.size() - 10), owner)) {
                    int32_t cls = MakeClassForItem(owner, false, std::string(), false, std::string());
                    if (TLangsVarInfRec* c = Rec(cls)) className = c->Name;
                }
            } else if (ResolveMemberPathItem(a0.Text, owner)) {
                // Without the ".prototype" suffix the first argument may be an instance, so its
                // type name is preferred and its own name is used when it has none.
                className = Rec(owner)->TypeName.empty() ? Rec(owner)->Name : Rec(owner)->TypeName;
            }
            if (!className.empty() || a1.Kind == jnObject) {
                // Unlike pattern 3, a class is made whatever kind the item is, with className
                // handed over directly.
                int32_t cls = MakeClassForItem(itemIndex, true, std::string(), false, className);
                if (a1.Kind == jnObject) BindScopeToItemEx(ArgScope(*this, a1), cls, 0, pkBoundLiteral);
            } else {
                SetItemObjectType(*Rec(itemIndex), "Object");
            }
            return true;
        }
        default:
            return false;
    }
}

// Resolves the callee, finds out which pattern the call follows and applies it. When resolved
// comes back true, CurLocate is left on the callee for the caller; otherwise it is put back as it
// was.
bool TAcornFillFileItems::CallStatement(TJsonValue* node, int32_t itemIndex, bool& resolved) {
    resolved = false;
    std::string text;
    if (!CallPath(node, text, false, true)) return false;
    if (text.rfind("_@_func_", 0) == 0) return false;
    // Filled in before the library data is asked, because HandleStatement is given this record.
    if (TJsStatementInfo* info = JsStatement()) {
        info->Kind = jnCall;
        info->Node = node;
    }
    TCustomLangLibData* data = Items->GetLibData();
    // A statement taken over here reports true with resolved still false, and no pattern is
    // applied.
    if (data && data->HandleStatement(StatementInfo.get())) return true;
    TLangsPathInfo* path = ItemInfo->Path;
    if (!path || path->SegmentCount() == 0) return false;
    // The callee (followed through an alias on a copy of the lookup state) classifies the call.
    TLangsLocateRec saved = *ItemInfo->CurLocate;
    TLangsPathInfo copy;
    // Resolving may alter the path, so both the lookup's path and the statement's get the segments
    // as written back before the call is classified.
    copy.Assign(*path);
    resolved = ResolveExpression(text, *ItemInfo, 0, -2, -1, nullptr, 0) && ItemInfo->CurLocate->Rec;
    TCustomLangLib* lib = Lib;
    if (resolved && ItemInfo->CurLocate->Items)
        if (TCustomLangLib* own = ItemInfo->CurLocate->Items->GetLib()) lib = own;
    path->Assign(copy);
    if (StatementInfo) StatementInfo->Path->Assign(copy);
    uint8_t kind = 0;
    if (lib && lib->ClassifyPathCall(ItemInfo.get(), StatementInfo.get(), kind) && kind)
        path->SetSegmentCallKind(path->LastIndex(), kind);
    else if (StatementInfo) {
        // Without an answer from the library, a kind already present on the statement's path is
        // carried over to the path ApplyCallPattern reads.
        uint8_t stored = 0;
        if (StatementInfo->Path->GetSegmentCallKind(StatementInfo->Path->LastIndex(), stored) && stored)
            path->SetSegmentCallKind(path->LastIndex(), stored);
    }
    bool applied = ApplyCallPattern(itemIndex);
    if (!resolved) *ItemInfo->CurLocate = saved;
    return applied;
}

}  // namespace orvik
