// The reader's operations for library and tool models: object-literal lookups, pending scopes and
// their binding, dotted paths declared as nested items, and items of other files copied in.
#include <string>
#include <vector>

#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/store/file_items_store.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

namespace {

// Connects names and object literals of library code to items of this file. DeclareDottedPath
// follows a path as far as it exists and adds the rest, while EnsurePathItems rebuilds an item of
// another file here from its qualified name, with DeclarePathItems doing the walk. An item index
// means something only within its own items, so BindPendingScope and EnsureClassItem go through
// EnsurePathItems before they use a foreign one. Searches across files leave their result in
// ItemInfo's CurLocate, which the methods that must not disturb it save and put back.
constexpr uint32_t kGlobalMembers = 0x200000;
constexpr uint32_t kCopiedClass = 0x100000;
constexpr uint32_t kCopiedPath = 0x1000000;
constexpr uint32_t kDeclaredPath = 0x10100000;

// Empty parts are kept: "a..b" gives "a", "" and "b", and an empty path gives one empty part.
// DeclareDottedPath refuses to add such a part, while DeclarePathItems skips it.
std::vector<std::string> SplitDots(const std::string& path) {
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

bool IsWord(const std::string& s) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // The cast is needed because isalpha and isdigit are undefined for negative values. Bytes
        // from 0x80 up are accepted, so UTF-8 letters pass; "a1" passes too, but "1a" does not.
        unsigned char c = static_cast<unsigned char>(s[i]);
        bool ok = std::isalpha(c) || c == '_' || c == '$' || c >= 0x80 || (i > 0 && std::isdigit(c));
        if (!ok) return false;
    }
    return true;
}

// The located-item state of the lookup context, put back when the walk ends.
class TLocateRestore {
public:
    explicit TLocateRestore(TLangsItemInfo& ii) : FInfo(ii), FSaved(*ii.CurLocate) {}
    // CurLocate is followed again here, so it must point at the same record as when the object was
    // made.
    ~TLocateRestore() { *FInfo.CurLocate = FSaved; }

private:
    TLangsItemInfo& FInfo;
    TLangsLocateRec FSaved;
};

}  // namespace

bool TAcornFillFileItems::PropertyKeyName(TJsonValue* property, std::string& name, TJsonValue** keyNode) {
    name.clear();
    TJsonValue* key = JsObject(property, "key");
    // The key node is handed out before its kind is checked, so the caller gets it even when no
    // name can be read.
    if (keyNode) *keyNode = key;
    if (JsKind(key) == jnIdentifier) return IdentifierName(key, name);
    if (JsKind(key) == jnLiteral) {
        TJsonValue* v = JsChild(key, "value");
        // Keys that are not strings are taken by their text, which lets a numeric key be compared
        // with a part of a path.
        if (v && v->Kind() == jkString) name = v->StringValue();
        else if (v) v->TryGetText(name);
        return !name.empty();
    }
    return false;
}

// Follows a path separated by slashes through nested object literals. For "a/b" in {a: {b: 5}} the
// first round moves to the inner object and the second to the literal 5, which is returned. Only
// the levels passed through must be objects; the last value may be another kind of node.
bool TAcornFillFileItems::FindObjectLiteralValue(TJsonValue* object, const std::string& path, TJsonValue*& value) {
    value = nullptr;
    TJsonValue* current = object;
    size_t pos = 0;
    // The bound includes the end of the string, so "a/" yields a last, empty part. An empty part
    // matches no key, and so an empty path fails too and does not return the object itself.
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        pos = slash == std::string::npos ? path.size() + 1 : slash + 1;
        if (JsKind(current) != jnObject) return false;
        TJsonValue* props = JsArray(current, "properties");
        TJsonValue* next = nullptr;
        for (int i = 0; props && i < props->Count() && !next; ++i) {
            TJsonValue* p = props->Item(i);
            std::string key;
            if (!PropertyKeyName(p, key) || key != part) continue;
            TJsonValue* v = JsObject(p, "value");
            // A matching key without a usable value does not end the search, so a later duplicate
            // can still supply it. Otherwise the first match wins.
            if (IsJsObject(v)) next = v;
        }
        if (!next) return false;
        current = next;
    }
    value = current;
    return true;
}

bool TAcornFillFileItems::LastPendingScope(TASTScope*& scope) {
    // The pointer leads into PendingScopes and is not owned by the caller; it must not be used
    // once that entry is gone.
    scope = PendingScopes.empty() ? nullptr : &PendingScopes.back();
    return scope != nullptr;
}

bool TAcornFillFileItems::GetPendingScope(int32_t index, TASTScope*& scope) {
    scope = index >= 0 && size_t(index) < PendingScopes.size() ? &PendingScopes[size_t(index)] : nullptr;
    return scope != nullptr;
}

bool TAcornFillFileItems::BindPendingScope(int32_t itemIndex, const IPtr<ILangsFileItems>& items, int32_t pending) {
    TASTScope* scope;
    if (!GetPendingScope(pending, scope)) return false;
    int32_t target = itemIndex;
    // A foreign item is first rebuilt in this file, as the scope can be bound only to an item of
    // its own. If that fails, target is -1 and the check below ends the call.
    if (items && items != Items) target = EnsurePathItems(items, itemIndex);
    if (!Rec(target)) return false;
    return BindScopeToItem(ProcOf(*scope), target, pkBoundLiteral);
}

bool TAcornFillFileItems::BindPendingScopeToPath(const std::string& pathText, int32_t pending) {
    int32_t item = -1;
    if (!ResolveMemberPathItem(pathText, item) || item < 0) return false;
    return BindPendingScope(item, Items, pending);
}

// Works in two loops that share i. With only "a" known, "a.b.c" leaves the first loop at 1, and
// the second adds b under a and c under b; last is then c.
bool TAcornFillFileItems::DeclareDottedPath(const std::string& pathText, int32_t& last) {
    last = -1;
    TLocateRestore restore(*ItemInfo);
    std::vector<std::string> parts = SplitDots(pathText);
    int32_t parent = RootShift - 3;
    size_t i = 0;
    for (; i < parts.size(); ++i) {
        int32_t found = -1;
        if (i == 0) {
            found = FindInFileScope(parts[0], RootShift - 3);
            // Other files are searched for the first part only. The later parts are looked up as
            // members of the item found before them.
            if (found < 0 && FindDefinitionInFiles(parts[0], *ItemInfo, 0, -1, -1, nullptr, true)) {
                // The result is copied out of the context, so lookups made while the item is
                // rebuilt cannot change it.
                TLangsLocateRec loc = *ItemInfo->CurLocate;
                if (loc.Items == Items) found = loc.ItemIndex;
                else if (loc.Items && loc.Items->IsValidIndex(loc.ItemIndex)) found = EnsurePathItems(loc.Items, loc.ItemIndex);
            }
        } else if (TLangsVarInfRec* p = Rec(parent)) {
            int32_t member;
            if (Items->FindMember(parts[i], CaseSensitive, p, member)) found = member;
        }
        if (found < 0) break;
        parent = found;
    }
    for (; i < parts.size(); ++i) {
        // Parts added before a bad one stay: a new "a.b.1x" leaves a and b in place, returns false
        // and keeps last at -1.
        if (!IsWord(parts[i])) return false;
        uint32_t flags = parts[i] == "window" ? kGlobalMembers : 0;
        int32_t item = Items->AddItem(parts[i], parent, Options, i == 0 ? ikVar : ikProperty, flags, false);
        TLangsVarInfRec* r = Rec(item);
        if (!r) return false;
        // Only an item without a position takes that of the statement; one already placed keeps
        // it.
        if (r->StartPos <= 0 && r->EndPos <= 0 && StatementInfo) {
            r->StartPos = StatementInfo->StartPos;
            r->EndPos = StatementInfo->EndPos;
        }
        r->VisStart = r->VisEnd = -1;
        parent = item;
    }
    last = parent;
    return Rec(last) != nullptr;
}

bool TAcornFillFileItems::DeclareClassPath(const std::string& pathText, const std::string& className, int32_t& cls) {
    cls = -1;
    // The path items must exist before the class can be attached to the last of them. They remain
    // if making the class fails.
    int32_t last;
    if (!DeclareDottedPath(pathText, last)) return false;
    cls = MakeClassForItem(last, false, pathText, false, className);
    return cls >= 0;
}

// Prefers a definition in this file, then a rebuilt copy of one found elsewhere, and adds a new
// class only when neither can be had.
int32_t TAcornFillFileItems::EnsureClassItem(const std::string& name) {
    if (name.empty()) return -1;
    {
        TLocateRestore restore(*ItemInfo);
        if (FindDefinitionInFiles(name, *ItemInfo, 0, -1, -1, nullptr, true)) {
            TLangsLocateRec loc = *ItemInfo->CurLocate;
            if (loc.Items == Items && Rec(loc.ItemIndex)) return loc.ItemIndex;
            if (loc.Items && loc.Items->IsValidIndex(loc.ItemIndex)) {
                int32_t copy = EnsurePathItems(loc.Items, loc.ItemIndex);
                if (copy >= 0) return copy;
            }
        }
    }
    std::string n = name;
    return Items->FindOrAddClass(n, Options, -1, 0, false);
}

int32_t TAcornFillFileItems::EnsurePathItems(const IPtr<ILangsFileItems>& sourceItems, int32_t sourceIndex) {
    TLangsVarInfRec* s;
    if (!sourceItems || !sourceItems->TryGetItem(sourceIndex, s)) return -1;
    if (sourceItems == Items) return sourceIndex;
    const uint32_t sourceFlags = s->Flags;
    if (s->Kind == ikClass) {
        std::string name = s->Name;
        // 0xA00000 includes the kGlobalMembers bit 0x200000, so a source class that has the bit
        // passes it on.
        uint32_t flags = (sourceFlags & kGlobalMembers) ? 0xA00000 : kCopiedClass;
        int32_t cls = Items->FindOrAddClass(name, Options, RootShift - 5, flags, false);
        TLangsVarInfRec* c = Rec(cls);
        if (!c) return -1;
        // The flags are set again because the class may have been found and not added.
        c->Flags |= flags;
        if (StatementInfo) {
            c->StartPos = StatementInfo->StartPos;
            c->EndPos = StatementInfo->EndPos;
        }
        // The class's definition refers to another item: that item's path is declared too.
        TLangsVarInfRec* def;
        if (s->DefKind() == 4 && sourceItems->TryGetItem(s->Rare().DefRef, def)) {
            std::string qualified;
            GetItemQualifiedName(*def, sourceItems.get(), true, qualified);
            int32_t parent = RootShift - 3;
            bool allFound = false;
            if (DeclarePathItems(qualified, parent, def->Flags, allFound)) {
                if (allFound) Rec(parent)->Flags |= kCopiedPath;
                // The class record is fetched anew by index, since DeclarePathItems may have added
                // items after c was taken.
                SetItemDefinition(*Rec(cls), 4, parent, false, std::string());
            }
        }
        return cls;
    }
    std::string qualified;
    GetItemQualifiedName(*s, sourceItems.get(), true, qualified);
    // Without a qualified name, the item's plain name serves as a path of one part.
    if (qualified.empty()) qualified = s->Name;
    int32_t parent = RootShift - 3;
    bool allFound = false;
    if (!DeclarePathItems(qualified, parent, sourceFlags, allFound)) return -1;
    // A path that was wholly present is marked on its last item. Parts that had to be added carry
    // kDeclaredPath instead.
    if (allFound)
        if (TLangsVarInfRec* r = Rec(parent)) r->Flags |= kCopiedPath;
    return parent;
}

// The parent argument is both the starting point and the result, and on failure it may already
// have moved along the path. A caller must use it only after true.
bool TAcornFillFileItems::DeclarePathItems(const std::string& pathText, int32_t& parent, uint32_t flags,
                                           bool& allFound) {
    allFound = true;
    const int32_t start = parent;
    std::vector<std::string> parts = SplitDots(pathText);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].empty()) continue;
        int32_t found = FindInFileScope(parts[i], parent);
        // A hit counts only as a direct child of parent, so an item of the same name elsewhere is
        // not taken for this part of the path.
        if (TLangsVarInfRec* f = Rec(found); f && f->ParentIndex == parent) {
            parent = found;
            continue;
        }
        if (parent >= 0) {
            int32_t member;
            if (TLangsVarInfRec* p = Rec(parent); p && Items->FindMember(parts[i], CaseSensitive, p, member)) {
                parent = member;
                continue;
            }
        }
        allFound = false;
        uint32_t itemFlags = kDeclaredPath | (parts[i] == "window" ? kGlobalMembers : 0);
        int32_t item = Items->AddItem(parts[i], parent, Options, i == 0 ? ikVar : ikProperty, itemFlags, false);
        TLangsVarInfRec* r = Rec(item);
        if (!r) return false;
        if (r->StartPos <= 0 && r->EndPos <= 0 && StatementInfo) {
            r->StartPos = StatementInfo->StartPos;
            r->EndPos = StatementInfo->EndPos;
        }
        r->VisStart = r->VisEnd = -1;
        parent = item;
    }
    // An unchanged parent means that every part was empty, as in "" or ".", and that no item was
    // reached.
    if (parent == start || !Rec(parent)) return false;
    // The passed flags go to the last item only; items in between keep their own.
    Rec(parent)->Flags |= flags;
    return true;
}

}  // namespace orvik
