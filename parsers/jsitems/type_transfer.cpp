// Moving types between items: copies and aliases, classes for constructed functions, copies that
// wait for a function's own type, the type of a value's path, class names and union base types.
#include <algorithm>

#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/item_links.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/listing/assigned_values.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/objectdb/global_definitions.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/store/reference_list.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// An item flag, kept in a record's Flags while its type depends on another item's. The three
// constants below are passed in the flags argument instead and tell how the source is used:
// called, constructed, or through its prototype.
constexpr uint32_t kWaiting = 0x20;
constexpr uint32_t kCalled = 0x1;
constexpr uint32_t kConstructed = 0x10000;
constexpr uint32_t kPrototype = 0x20000;

bool IsFunctionKind(uint8_t kind) { return kind == ikMethod || kind == ikFunction || kind == ikSub; }

}  // namespace

// Gives the target the type that comes from using the source. The called case is settled here, and
// the others go to AssignTypeByItem. True can also mean that the type is still awaited or that
// nothing was changed, so it doesn't prove the target has a type.
bool TAcornFillFileItems::AssignTypeFromItem(int32_t target, int32_t sourceIndex, bool keep, const std::string& text,
                                             uint32_t flags, const IPtr<ILangsFileItems>& sourceItems) {
    TLangsVarInfRec* t = Rec(target);
    if (!t || !sourceItems) return false;
    TLangsVarInfRec* s;
    if (!sourceItems->TryGetItem(sourceIndex, s)) return false;
    const bool sameFile = sourceItems == Items;
    // A constructed value: the source becomes a class (when it is an untyped function) first.
    if (flags & kConstructed) return AssignTypeByItem(target, sourceIndex, text, flags, sourceItems);
    if ((flags & kCalled) && t->Kind != ikClass) {
        // An alias source stands for its target within the file.
        for (int guard = 0; s->Kind == ikAlias && guard < 8; ++guard) {
            if (!s->Alias().LinkItems || !s->Alias().LinkItems->IsValidIndex(s->LinkIndex())) return false;
            if (!s->Alias().LinkItems->TryGetItem(s->LinkIndex(), s)) return false;
        }
        // A source whose type is a link passes the link on: the target is aliased to the linked
        // item, not to the source.
        if (s->ValueType == vtLinked && s->Alias().LinkItems) {
            MakeItemAliasByIndex(Items.get(), *t, s->LinkIndex(), s->Alias().LinkItems);
            return true;
        }
        if (s->ValueType == vtObject && !s->TypeName.empty()) {
            SetItemObjectType(*t, s->TypeName);
            return true;
        }
        // From here on the type could only be awaited. With keep set, as ApplyWaitingLinks does,
        // nothing new is queued, and items of another file are not waited for.
        if (keep || !sameFile) return true;
        if (IsFunctionKind(s->Kind) && s->TypeName.empty()) {
            // The function has no type yet, so the copy is queued until ApplyWaitingCopies runs
            // for it. An item never waits for itself, and with a read-only object nothing is
            // queued, though the answer is still true.
            if (!ItemsObject->ReadOnly && s->Index != target) {
                t->Flags |= kWaiting;
                PendingTypeCopies.push_back({target, s->Index, CurrentProcRef});
            }
            return true;
        }
        if (s->Flags & kWaiting) {
            // The source is itself waiting. The whole assignment is queued with its flags and
            // repeated once the source has its type.
            if (!ItemsObject->ReadOnly && s->Index != target) PendingTypeLinks.push_back({target, s->Index, flags});
            return true;
        }
        return false;
    }
    return AssignTypeByItem(target, sourceIndex, text, flags, sourceItems);
}

// Decides by the kinds of source and target whether the target becomes an alias, takes a type name
// or keeps what it has. False means that the source gave nothing usable, for example a called
// variable whose type is not Array.
bool TAcornFillFileItems::AssignTypeByItem(int32_t target, int32_t sourceIndex, const std::string& text,
                                           uint32_t flags, const IPtr<ILangsFileItems>& sourceItems) {
    TLangsVarInfRec* t = Rec(target);
    TLangsVarInfRec* s;
    if (!t || !sourceItems || !sourceItems->TryGetItem(sourceIndex, s)) return false;
    if (s == t) return false;
    // An imported name stands for the item of its module.
    IPtr<ILangsFileItems> sourceStore = sourceItems;
    for (int guard = 0; guard < 8; ++guard) {
        TLangsVarInfRec* next = nullptr;
        IPtr<ILangsFileItems> nextItems;
        // Follows the name while it leads into another store, for up to eight steps; a target in
        // the same store ends the walk.
        if (!GetAliasTarget(*s, next, nextItems) || !next || !nextItems || nextItems == sourceStore) break;
        s = next;
        sourceStore = nextItems;
        sourceIndex = next->Index;
    }
    // Starts again with the item found, so that the same-file test and the indexes below refer to
    // the store that really holds it.
    if (sourceStore != sourceItems) return AssignTypeByItem(target, sourceIndex, text, flags, sourceStore);
    const bool sameFile = sourceItems == Items;
    const bool called = (flags & kCalled) != 0, constructed = (flags & kConstructed) != 0;
    bool result = false;

    // Aliases the target by a type's name. A target without a visible start (VisStart of -1) is
    // made a property, any other a variable.
    auto aliasByTypeName = [&](const std::string& name) {
        MakeTypeAlias(Items.get(), *Rec(target), name, Rec(target)->VisStart == -1 ? ikProperty : ikVar,
                      std::string(), std::string());
    };

    if ((flags & kPrototype) || s->Kind == ikClass) {
        std::string name = s->Name;
        // A function reached through its prototype may already have a class; its type name is then
        // used instead of its own name.
        if (s->Kind != ikClass && !s->TypeName.empty()) name = s->TypeName;
        aliasByTypeName(name);
        result = true;
    } else if (t->Kind == ikClass) {
        // A class target isn't turned into an alias. Construction only records the source's name
        // as its class name.
        if (constructed) SetItemClassName(*t, s->Name, Items.get());
        result = true;
    } else if (IsFunctionKind(s->Kind)) {
        result = true;
        if (called || constructed) {
            if (constructed && s->TypeName.empty() && sameFile) {
                // Constructing an untyped function of this file makes a class for it, and the
                // target is aliased to that class. The source is fetched again afterwards, so no
                // record pointer from before the call is used. The early return skips the common
                // end, which is why LibData is told here.
                int32_t cls = MakeClassForItem(s->Index, false, std::string(), false, std::string());
                sourceItems->TryGetItem(sourceIndex, s);
                if (TLangsVarInfRec* c = Rec(cls)) {
                    aliasByTypeName(c->Name);
                    if (LibData) LibData->ItemReplaced(*Rec(target), *s);
                    return true;
                }
            }
            t = Rec(target);
            // The target takes the function's own type, by name if there is one, otherwise just
            // its value type.
            if (!s->TypeName.empty()) SetItemObjectType(*t, s->TypeName);
            else t->ValueType = s->ValueType;
        } else if (sameFile || s->Rare().OwnerIndex >= 0) {
            // The function is used as a value, as in x = f, so x becomes an alias of f.
            MakeItemAliasByIndex(Items.get(), *t, s->Index, sourceItems);
            if ((!sameFile || !s->TypeName.empty()) && (s->Flags & kWaiting)) {
                PendingTypeLinks.push_back({target, s->Index, flags});
            } else if (sameFile && s->TypeName.empty() && !ItemsObject->ReadOnly) {
                // The alias still lacks the function's type. When that is known,
                // ApplyWaitingCopies stores it as the alias text and leaves the link in place.
                Rec(target)->Flags |= kWaiting;
                PendingTypeCopies.push_back({target, s->Index, CurrentProcRef});
            }
        } else {
            MakeItemAliasByIndex(Items.get(), *t, s->Index, sourceItems);
        }
    } else if (s->Kind != ikAlias) {
        if (called && s->TypeName != "Array") return false;
        // A built-in class is copied by name, and the source's alias text goes with it; no link to
        // the source item is made.
        if (!s->TypeName.empty() && IsJsBuiltInClass(s->TypeName, true)) {
            SetItemObjectType(*t, s->TypeName);
            t->SetAliasText(s->Alias().AliasText);
            result = true;
        } else if (s->ValueType == vtObject || s->ValueType == 255 || s->Kind == ikExport || s->Kind == ikModule) {
            MakeItemAliasByIndex(Items.get(), *t, s->Index, sourceItems);
            result = true;
        }
    } else if (!called) {
        // An alias source is aliased in turn. When it is called, result stays false;
        // AssignTypeFromItem has already replaced such sources by their targets in its own called
        // branch.
        MakeItemAliasOfAlias(Items.get(), *t, *s, sourceItems);
        result = true;
        TAcornProc* proc = CurrentProcRef;
        if (sameFile && Rec(target)->Kind != ikProperty && proc && proc->ParentProc && text != "this")
            proc->ThisNames += Rec(target)->Name + ",";
    }
    if (result) {
        if (LibData) LibData->ItemReplaced(*Rec(target), *s);
        // The source's type may still change, so the assignment is queued to be repeated when the
        // source stops waiting.
        if (s->Flags & kWaiting) PendingTypeLinks.push_back({target, s->Index, flags});
    }
    return result;
}

// Types an item from the current path. The answer is 1 when the type was settled or is awaited, 3
// when there is no path, item or definition, and 4 when something was located but gives no type.
// Mode 1 mostly copies the type instead of aliasing the source. With resolved set, the lookup is
// skipped and CurLocate must already hold the source.
int TAcornFillFileItems::TypeFromPath(int32_t itemIndex, int mode, bool resolved) {
    TLangsPathInfo* path = ItemInfo->Path;
    if (!path || !Rec(itemIndex)) return 3;
    std::string text = path->Text;
    uint32_t flags = 0;
    // The suffix has 10 characters and something must remain before it: "Foo.prototype", with 13,
    // becomes "Foo" plus the prototype flag, while ".prototype" alone is left as it is.
    if (text.size() > 10 && text.compare(text.size() - 10, 10, ".prototype") == 0) {
        text.erase(text.size() - 10);
        flags |= kPrototype;
    }
    if (path->Flags & 0x200) flags |= kConstructed;
    uint8_t answer;
    if (resolved) {
        answer = tiLocatedOnly;
    } else {
        // The lookup works on a copy of the record, so the item isn't touched by it unless the
        // answer is tiTyped.
        TLangsVarInfRec scratch = *Rec(itemIndex);
        answer = TypeItemFromExpression(text, scratch, *ItemInfo, false, -1, 0);
        if (answer == tiTyped) {
            TLangsVarInfRec* r = Rec(itemIndex);
            if (!scratch.TypeName.empty()) SetItemObjectType(*r, scratch.TypeName);
            r->SetTypeIndex(scratch.TypeIndex());
            if (TLangsVarInfRec* located = ItemInfo->CurLocate->Rec; located && located->Kind == ikClass &&
                                                                       located->Name != "Enumerator") {
                std::string args;
                // The arguments of the last segment are kept as alias text, so a path ending in
                // Foo(a,1) leaves "a,1". A path without segments leaves an empty text.
                if (path->SegmentCount() > 0) path->GetSegmentArgs(path->LastIndex(), args);
                Rec(itemIndex)->SetAliasText(args);
            }
            return 1;
        }
    }
    if (answer == tiNotFound) return 3;
    TLangsLocateRec& loc = *ItemInfo->CurLocate;
    if (!loc.Items || !loc.Items->IsValidIndex(loc.ItemIndex)) return 4;
    // CallPath put this bracket on the last segment, so a.b(1) asks for the type of the call's
    // result and a.b for that of the member.
    if (path->LastSegmentHasBracket()) flags |= kCalled;
    // Store and index are copied, so the steps below don't depend on CurLocate staying unchanged.
    IPtr<ILangsFileItems> items = loc.Items;
    int32_t source = loc.ItemIndex;
    bool ok;
    if (mode != 1) {
        ok = AssignTypeFromItem(itemIndex, source, false, text, flags, items);
    } else {
        TLangsVarInfRec* s = nullptr;
        items->TryGetItem(source, s);
        TLangsVarInfRec* r = Rec(itemIndex);
        if (!s || !r) return 4;
        if (CurrentProcRef && CurrentProcRef->NewTarget) {
            ok = AssignTypeByItem(itemIndex, source, text, flags, items);
        } else if ((flags & kConstructed) && IsFunctionKind(s->Kind)) {
            // The function returns an object of the constructed function's class.
            std::string className = s->TypeName;
            // A class can be made only for a function of this file. An untyped one from another
            // file leaves the name empty, and the answer is 4.
            if (className.empty() && items == Items) {
                int32_t cls = MakeClassForItem(source, false, std::string(), false, std::string());
                if (TLangsVarInfRec* c = Rec(cls)) className = c->Name;
            }
            if (!className.empty()) SetItemObjectType(*Rec(itemIndex), className);
            ok = !className.empty();
        } else if (IsFunctionKind(s->Kind) && !(flags & kCalled)) {
            SetItemTypeIndex(*r, s->TypeIndex(), Items.get());
            ok = true;
        } else if ((s->Kind == ikProperty || s->Kind == ikVar) && s->ValueType == vtObject) {
            SetItemObjectType(*r, s->TypeName);
            ok = true;
        } else if (s->Kind == ikProperty || s->Kind == ikVar) {
            if (s->ValueType == vtNone) return 4;
            r->ValueType = s->ValueType;
            r->TypeName = s->TypeName;
            ok = true;
        } else if (s->Kind == ikAlias) {
            if (flags & kCalled) {
                // For an alias of a function, the alias text holds the function's type name, as
                // ApplyWaitingCopies stores it. A called alias of another kind leaves the item
                // unchanged but still counts as done.
                if (IsFunctionKind(s->Alias().LinkKind)) SetItemObjectType(*r, s->Alias().AliasText);
            } else {
                SetItemTypeIndex(*r, s->TypeIndex(), Items.get());
            }
            ok = true;
        } else {
            // Called functions end up here too, along with the kinds not handled above.
            CopyItemType(Items.get(), *r, *s);
            ok = true;
        }
    }
    return ok ? 1 : 4;
}

// Passes the source's type to the items that wait for it, newest first. Each target that gets it
// stops waiting and releases its own dependants: with a = f() and b = a, typing f types a, and
// ApplyWaitingLinks then types b.
void TAcornFillFileItems::ApplyWaitingCopies(int32_t sourceIndex) {
    TLangsVarInfRec* s = Rec(sourceIndex);
    if (!s) return;
    // A snapshot: a copy queued meanwhile waits for the next application.
    std::vector<TPendingCopy> copies;
    for (auto it = PendingTypeCopies.begin(); it != PendingTypeCopies.end();)
        if (it->Source == sourceIndex) {
            copies.push_back(*it);
            it = PendingTypeCopies.erase(it);
        } else {
            ++it;
        }
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
        // Both records are fetched anew for each copy, because the previous round may have run
        // further assignments.
        s = Rec(sourceIndex);
        TLangsVarInfRec* t = Rec(it->Target);
        if (!t || !s || it->Target == sourceIndex) continue;
        if (s->ValueType == vtLinked && s->Alias().LinkItems) {
            MakeItemAliasByIndex(Items.get(), *t, s->LinkIndex(), s->Alias().LinkItems);
        } else if (s->TypeName.empty()) {
            // Nothing to copy yet: this and the older copies keep waiting.
            for (auto rest = it; rest != copies.rend(); ++rest) PendingTypeCopies.push_back(*rest);
            break;
        } else if (t->Kind == ikAlias) {
            t->ValueType = s->ValueType;
            t->EditAlias().AliasText = s->TypeName;
        } else {
            SetItemObjectType(*t, s->TypeName);
        }
        t = Rec(it->Target);
        if (t->Flags & kWaiting) {
            t->Flags &= ~kWaiting;
            ApplyWaitingLinks(it->Target);
        }
    }
}

// Repeats the assignments queued on this source. They leave the queue before the first one runs,
// since an assignment can queue new links while this works.
void TAcornFillFileItems::ApplyWaitingLinks(int32_t sourceIndex) {
    std::vector<TPendingLink> links;
    for (auto it = PendingTypeLinks.begin(); it != PendingTypeLinks.end();)
        if (it->Source == sourceIndex) {
            links.push_back(*it);
            it = PendingTypeLinks.erase(it);
        } else {
            ++it;
        }
    for (auto it = links.rbegin(); it != links.rend(); ++it)
        if (it->Target != sourceIndex) AssignTypeFromItem(it->Target, it->Source, true, std::string(), it->Flags, Items);
}

// Settles the copies queued by one scope. Those whose source has a type name or a value type are
// applied; the rest are dropped. A copy that still has to wait stays queued, but without its
// reference to this scope.
void TAcornFillFileItems::ApplyScopeCopies(TAcornProc* proc) {
    std::vector<TPendingCopy> mine;
    for (auto it = PendingTypeCopies.begin(); it != PendingTypeCopies.end();)
        if (it->Proc == proc) {
            mine.push_back(*it);
            it = PendingTypeCopies.erase(it);
        } else {
            ++it;
        }
    for (const TPendingCopy& c : mine) {
        TLangsVarInfRec* s = Rec(c.Source);
        if (s && (!s->TypeName.empty() || s->ValueType != vtNone)) {
            // The copy goes back into the queue because ApplyWaitingCopies takes its work from
            // there. That call also serves copies of other scopes with the same source.
            PendingTypeCopies.push_back(c);
            ApplyWaitingCopies(c.Source);
        } else if (TLangsVarInfRec* t = Rec(c.Target)) {
            t->Flags &= ~kWaiting;  // the source never got a type: the copy is dropped
        }
    }
    // Copies of this scope that wait for a source typed elsewhere are not kept past it.
    for (auto& c : PendingTypeCopies)
        if (c.Proc == proc) c.Proc = nullptr;
}

// Checks that a class name has a definition and, inside a module scope, puts the module's name
// before an undotted one: "Foo" in "app.ui" becomes "app.ui.Foo". qualified tells whether the name
// was dotted before that, so it is false here. The lookup writes to CurLocate, hence the saved
// copy.
bool TAcornFillFileItems::ResolveClassName(std::string& name, bool& qualified) {
    qualified = false;
    if (name.empty()) return false;
    TLangsLocateRec saved = *ItemInfo->CurLocate;
    bool found = FindDefinitionInFiles(name, *ItemInfo, 0, -1, -1, nullptr, true);
    *ItemInfo->CurLocate = saved;
    if (found) {
        qualified = name.find('.') != std::string::npos;
        if (!qualified && CurrentProcRef && CurrentProcRef->Kind == pkModule && !CurrentProcRef->QualifiedName.empty())
            name = CurrentProcRef->QualifiedName + "." + name;
        return true;
    }
    return false;
}

// Adds a base reference for the members of a union after the first: "A|B|Object" adds B. The type
// name itself stays as it is.
void TAcornFillFileItems::ApplyUnionBaseTypes(int32_t itemIndex) {
    TLangsVarInfRec* r = Rec(itemIndex);
    if (!r || r->TypeName.find('|') == std::string::npos) return;
    std::vector<std::string> parts;
    size_t pos = 0;
    std::string typeName = r->TypeName;
    // The last part is added before the loop ends, so a trailing bar gives an empty part, which is
    // skipped below.
    for (;;) {
        size_t bar = typeName.find('|', pos);
        parts.push_back(typeName.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
        if (bar == std::string::npos) break;
        pos = bar + 1;
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string name = parts[i];
        std::string lower = name;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        // Empty parts and "object" in any letter case add no base.
        if (name.empty() || lower == "object") continue;
        TLangsLocateRec saved = *ItemInfo->CurLocate;
        if (FindDefinitionInFiles(name, *ItemInfo, 0, -1, -1, nullptr, true) && ItemInfo->CurLocate->Items) {
            TLangsLocateRec& loc = *ItemInfo->CurLocate;
            AddItemBaseRef(*Rec(itemIndex), Items.get(), loc.Items, loc.ItemIndex);
        }
        *ItemInfo->CurLocate = saved;
    }
}

}  // namespace orvik
