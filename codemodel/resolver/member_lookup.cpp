// Member lookup.
#include "codemodel/resolver/member_lookup.h"

#include "codemodel/items/code_items.h"
#include "codemodel/items/item_links.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/resolver/item_references.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/resolver/path_evaluation.h"
#include "codemodel/resolver/resolver_state.h"
#include "platform/com/type_libraries.h"

namespace orvik {

using namespace resolver;

namespace {

// Member searches recurse through bases and continued declarations; a cyclic class chain ends here.
// Each class is searched once for a name during one member search, so cyclic bases and extends
// chains end; the marks go when the outermost search ends.
constexpr int MaxMemberNesting = 64;
// Counts the open guards on this thread. LocateMember, FindMemberOfLocated and FindMemberInBases
// share it, so one step through a base class adds more than one level.
thread_local int MemberNesting = 0;

// A mark is the store's instance id, the class's index in it and the name searched. The name is
// part of it because a nested lookup may need the same class for another name.
struct TVisitedClass {
    uint64_t Items;
    int32_t Index;
    std::string Name;
};
thread_local std::vector<TVisitedClass> VisitedClasses;

class TNestingGuard {
public:
    TNestingGuard() { ++MemberNesting; }
    ~TNestingGuard() {
        // Inner searches leave the marks standing, since the outer ones still depend on them to
        // stop at a class already searched.
        if (--MemberNesting == 0) VisitedClasses.clear();
    }
    // The counter is raised before this test, so 64 nested guards pass and the 65th makes its
    // function answer false.
    bool TooDeep() const { return MemberNesting > MaxMemberNesting; }
};

// False when the class was searched for Name already in this search.
bool FirstVisit(const IPtr<ILangsFileItems>& items, int32_t index, const std::string& name) {
    // Classes without a store share the id 0 and are told apart by index and name.
    uint64_t id = items ? items->GetInstanceId() : 0;
    for (const TVisitedClass& v : VisitedClasses)
        if (v.Items == id && v.Index == index && v.Name == name) return false;
    VisitedClasses.push_back(TVisitedClass{id, index, name});
    return true;
}

bool FindMemberOfLocated(TLangsItemInfo& ii);

// The located item's members searched for the locate record's name, with the declaration-lookup
// rule for declaration-only hits.
bool FindInLocatedMembers(TLangsItemInfo& ii) {
    TLangsLocateRec& loc = *ii.CurLocate;
    IPtr<ILangsFileItems> owner = loc.Items;
    // A hit turns the locate record from the owner into the member found, which is why the owner's
    // store is held in a local first.
    if (!FindInSortedMembersOf(owner, loc.Scope, ii, LocatedMemberIndexes(ii))) return false;
    TLangsVarInfRec* hit = loc.Rec;
    // In ResolverMode a declaration-only hit is noted in ItemRec and reported as not found, so
    // that the search goes on to other places.
    if (hit && (hit->Flags & ifDeclarationOnly) && ii.Path && ii.Path->ResolverMode) {
        TLangsItemInfoRec& places = ii.ItemRec;
        if (places.First.ItemIndex < 0) {
            places.First = TLangsItemRef{loc.ItemIndex, loc.Items, hit->StartPos};
            // The flag tells whether the first place is the one at the caret: same store and at
            // most 5 characters away. A start of 100 with the caret at 104 sets it, with the caret
            // at 106 it does not. The second place is filled only if the flag is set.
            places.Flag = ii.FileItems && loc.Items && loc.Items->GetInstanceId() == ii.FileItems->GetInstanceId() &&
                          std::abs(hit->StartPos - ii.CaretPos) <= 5;
        } else if (places.Flag && places.Second.ItemIndex < 0) {
            places.Second = TLangsItemRef{loc.ItemIndex, loc.Items, hit->StartPos};
        }
        return false;
    }
    return true;
}

// FindInLocatedMembers, following a found alias as the value step does.
bool FindOwnMember(TLangsItemInfo& ii) {
    // A false answer may leave the locate record on a member or on an alias's target, so callers
    // set it back before they search further.
    TLangsLocateRec& loc = *ii.CurLocate;
    if (!FindInLocatedMembers(ii)) return false;
    TLangsVarInfRec* hit = loc.Rec;
    // A top-level alias (no parent) is followed even when FollowAlias is off.
    if (hit && hit->Kind == ikAlias && (loc.FollowAlias || hit->ParentIndex < 0)) {
        if (!ResolveItemReference(hit, ii, ii.ResolveDepth, true, 0)) return false;
        if (ii.Path && ii.Path->ResolverMode && loc.Global) return false;
    }
    return true;
}

// Puts the locate record at an owner again, with the name and bracket being searched.
void Relocate(TLangsLocateRec& loc, int32_t index, const IPtr<ILangsFileItems>& items, int32_t scope,
              const std::string& name, uint8_t bracket) {
    // items and name are references, so callers pass local copies and not the fields of loc that
    // are overwritten here.
    loc.Mode = bracket;
    SetItemRef(loc, index, items, scope);
    loc.Text = name;
    loc.Mode = bracket;
}

// Tries the bases in the order of the reference list, and the first one with the member wins. It
// calls FindMemberOfLocated, which calls back here for the bases of a base; the nesting limit and
// the visited marks end that recursion. If no base has the member, the record is put back on the
// class.
bool FindMemberInBases(TLangsItemInfo& ii) {
    TNestingGuard nesting;
    if (nesting.TooDeep()) return false;
    TLangsLocateRec& loc = *ii.CurLocate;
    TLangsVarInfRec* cls = loc.Rec;
    if (!cls) return false;
    TLocateRestore restore(loc);
    std::string name = loc.Text;
    uint8_t bracket = loc.Mode;
    TLangsRefrenceArray refs = GetItemBaseRefs(*cls);
    if (!refs) return false;
    for (const TLangsRefrence& ref : *refs) {
        // A base whose file is not linked in this context, or whose index does not fit its store,
        // is passed over and the next one is tried.
        int32_t f = ii.IndexOfLinkedFile(ref.Items);
        if (f < 0 || !ref.Items->IsValidIndex(ref.Index)) continue;
        Relocate(loc, ref.Index, ref.Items, f, name, bracket);
        if (FindMemberOfLocated(ii)) {
            restore.Keep();
            return true;
        }
    }
    return false;
}

// Searches in three stages: the members of a value itself, then the definition of the owner's
// type, then that class with its bases, later declarations and the class it extends. An owner that
// is a class and no value goes straight to the third stage. On failure the locate record is put
// back; on success Keep leaves it on the member.
bool FindMemberOfLocated(TLangsItemInfo& ii) {
    TNestingGuard nesting;
    if (nesting.TooDeep()) return false;
    TLangsLocateRec& loc = *ii.CurLocate;
    TLocateRestore restore(loc);
    // Puts the caret back on success as well as failure, since the class chain below moves it.
    TPositionGuard position(ii);
    TLangsVarInfRec* owner = loc.Rec;
    if (!owner) return false;
    // Copied because the lookups below overwrite the record's text and bracket.
    const std::string name = loc.Text;
    const uint8_t bracket = loc.Mode;
    std::string typeName;
    // 1. a value: its own members first
    if (loc.Value) {
        if (FindOwnMember(ii)) {
            restore.Keep();
            return true;
        }
        loc = restore.Saved();
        if (IsCallableItem(owner)) {
            // In other languages a callable value has its own members and nothing more, so the
            // search ends here.
            if (owner->LangKind != 6) return false;
            // a function used as an object: its constructor chain, then the members of Function
            std::string cls = owner->Alias().ClassName;
            // Follows at most six constructors, starting with the class name of the function and
            // going on with that of each constructor found.
            for (int steps = 0; !cls.empty() && steps < 6; ++steps) {
                // the name lookup restarts the step counter; this is still the member's step
                int32_t step = loc.SegmentIndex;
                bool resolved = ResolveNameAt(cls, ii, 0, -2);
                loc.SegmentIndex = step;
                if (!resolved || !IsCallableItem(loc.Rec)) break;
                TLangsVarInfRec* ctor = loc.Rec;
                loc.Text = name;
                loc.Mode = bracket;
                if (FindOwnMember(ii)) {
                    restore.Keep();
                    return true;
                }
                cls = ctor->Alias().ClassName;
            }
            // The constructor lookups moved the record; the owner's file is needed again as the
            // starting point for finding Function.
            loc = restore.Saved();
            typeName = "Function";
        }
    }
    // 2. any other owner: its type's definition
    if (owner->Kind != ikClass) {
        if (typeName.empty()) {
            if (owner->Kind == ikAlias) {
                if (!ResolveItemReference(owner, ii, ii.ResolveDepth, true, 0)) return false;
                loc.Text = name;
                loc.Mode = bracket;
                // The alias led to another item, so that item's own members are tried before its
                // type.
                if (loc.Rec && loc.Rec != owner) {
                    // a passed-over or unfollowable member must not lend its type to the target
                    TLangsLocateRec target = loc;
                    if (FindOwnMember(ii)) {
                        restore.Keep();
                        return true;
                    }
                    loc = target;
                }
            }
            // The type name in the record comes first, as a followed alias may have set it; the
            // item's own type name is used when that is empty.
            typeName = loc.TypeName.empty() && loc.Rec ? loc.Rec->TypeName : loc.TypeName;
        }
        if (typeName.empty()) return false;
        int32_t ownerFile = loc.Scope;
        // From here on the record stands on the class that the type name was resolved to.
        if (!FindDefinitionInFiles(typeName, ii, 0, ownerFile, -1, nullptr, true) || !loc.Rec) return false;
    }
    // 3. the class chain
    for (int steps = 0; steps < 102; ++steps) {
        TLangsVarInfRec* cls = loc.Rec;
        IPtr<ILangsFileItems> clsItems = loc.Items;
        int32_t clsScope = loc.Scope;
        // A class already searched for this name ends the whole search, because its bases and the
        // rest of its chain were taken up with it.
        if (!cls || !FirstVisit(clsItems, cls->Index, name)) return false;
        Relocate(loc, cls->Index, clsItems, clsScope, name, bracket);
        if (FindOwnMember(ii)) {
            restore.Keep();
            return true;
        }
        // The failed search may have moved the record, and FindMemberInBases reads the class from
        // it.
        Relocate(loc, cls->Index, clsItems, clsScope, name, bracket);
        if (FindMemberInBases(ii)) {
            restore.Keep();
            return true;
        }
        // Later lookups in this chain run from the start of the class instead of the caret.
        ii.MoveTo(cls->StartPos);
        // a declaration that goes on in later files
        bool declarationOnly = (cls->Flags & ifDeclarationOnly) != 0;
        int32_t from = clsScope;
        while (declarationOnly) {
            // Looks for the next declaration after the last one found: with the class in file 2,
            // the search starts at file 3. If there is none, the search fails without going on to
            // the extended class.
            if (!FindDefinitionInFiles(cls->Name, ii, from + 1, -1, -1, nullptr, true) || !loc.Rec) return false;
            from = loc.Scope;
            // Global on the newly found item decides whether the loop looks for one more
            // declaration.
            declarationOnly = loc.Global;
            IPtr<ILangsFileItems> nextItems = loc.Items;
            int32_t nextIndex = loc.ItemIndex;
            Relocate(loc, nextIndex, nextItems, from, name, bracket);
            if (FindOwnMember(ii)) {
                restore.Keep();
                return true;
            }
            Relocate(loc, nextIndex, nextItems, from, name, bracket);
        }
        // the class it extends
        if (cls->Alias().ClassName.empty() || cls->Alias().ClassName == cls->Name) return false;
        // Still uses the first declaration's class name, since cls does not change while later
        // declarations are searched. The next round of the loop then searches the extended class.
        if (!FindDefinitionInFiles(cls->Alias().ClassName, ii, 0, clsScope, -1, nullptr, true) || !loc.Rec) return false;
    }
    return false;
}

// The alias's target may be linked from several files. In each linked file that has an item for
// the same target, the members of that item are searched and then its bases.
bool FindMemberInAliasTargets(TLangsItemInfo& ii) {
    TLangsLocateRec& loc = *ii.CurLocate;
    TLangsVarInfRec* owner = loc.Rec;
    if (!owner) return false;
    TLocateRestore restore(loc);
    std::string name = loc.Text;
    uint8_t bracket = loc.Mode;
    IPtr<ILangsFileItems> targetItems;
    GetItemLinkedItems(*owner, targetItems);
    if (!targetItems) return false;
    int32_t target = owner->LinkIndex();
    for (int32_t f = 0; f < int32_t(ii.LinkedFiles.size()); ++f) {
        IPtr<ILangsFileItems> items = ii.LinkedFiles[size_t(f)];
        int32_t mapped;
        if (!items || !items->FindLinkTo(target, targetItems, mapped)) continue;
        Relocate(loc, mapped, items, f, name, bracket);
        // The record is set on the mapped item again before the bases are tried, so that they are
        // read from that item.
        if (FindMemberOfLocated(ii) || (Relocate(loc, mapped, items, f, name, bracket), FindMemberInBases(ii))) {
            restore.Keep();
            return true;
        }
        loc = restore.Saved();
    }
    return false;
}

}  // namespace

// The caller sets the record to the owner and Text to the member's name. A class or global owner
// is searched again in later files under its own name, an alias target through the linked files,
// and another owner by its members and then its bases. A hit leaves the record on the member.
bool LocateMember(TLangsItemInfo& ii) {
    TNestingGuard nesting;
    if (nesting.TooDeep()) return false;
    TDepthGuard depth(ii);
    ii.ClearItemRec();
    TLangsLocateRec& loc = *ii.CurLocate;
    if (loc.Text.empty()) return false;
    bool found = false;
    TLangsVarInfRec* owner = loc.Rec;
    if (owner && (owner->Kind == ikClass || loc.Global)) {
        std::string ownerName = owner->Name;
        bool isClass = owner->Kind == ikClass;
        if (!isClass && loc.Items) GetItemQualifiedName(*owner, loc.Items.get(), false, ownerName);
        found = FindMemberOfLocated(ii);
        // The failed search has put the record back, so this is the owner's file and the loop
        // starts with the one after it.
        int32_t f = loc.Scope;
        while (!found) {
            ++f;
            if (f >= int32_t(ii.LinkedFiles.size())) break;
            // Finding the owner again overwrites these fields, so they are saved and put back for
            // the member search.
            std::string name = loc.Text;
            uint8_t bracket = loc.Mode;
            bool memberLookup = loc.MemberLookup, follow = loc.FollowAlias, hidden = loc.HiddenToo;
            // 0x20018 is reLocateFlag, reKeepAnswer and reUsePath: the context's path is used if
            // no fresh one is taken, and an answer without a located item counts.
            bool refound = isClass ? FindDefinitionInFiles(ownerName, ii, f, -1, -1, nullptr, true)
                                   : ResolveExpression(ownerName, ii, f, -2, -1, nullptr, 0x20018);
            loc.Text = name;
            loc.Mode = bracket;
            loc.MemberLookup = memberLookup;
            loc.FollowAlias = follow;
            loc.HiddenToo = hidden;
            if (!refound) break;
            // Continues from the file where the owner was found, so the files passed over are not
            // asked again.
            f = loc.Scope;
            if (loc.ResolvedAgain) {
                // Cleared before the restart, or the new search could take the same turn again on
                // an old flag.
                loc.ResolvedAgain = false;
                return LocateMember(ii);
            }
            IPtr<ILangsFileItems> items = loc.Items;
            int32_t index = loc.ItemIndex;
            found = FindMemberOfLocated(ii) || (Relocate(loc, index, items, f, name, bracket), FindMemberInBases(ii));
        }
    } else if (loc.AliasTarget) {
        found = FindMemberInAliasTargets(ii);
    } else {
        found = FindMemberOfLocated(ii);
        if (!found) found = FindMemberInBases(ii);
    }
    if (!found) return false;
    // The remaining steps run for a hit alone: they mark the path, map a type name to its type
    // library if that is still open, and let the item's library settle the kind of call.
    if (ii.Path) MarkPathExternal(loc, *ii.Path);
    if (loc.TypeIndex == -1 && !loc.TypeName.empty()) loc.TypeIndex = MapProgIdToTypeLib(loc.TypeName);
    if (loc.Items)
        if (TCustomLangLib* lib = loc.Items->GetLib())
            lib->ResolveCallKind(ii, loc.SegmentIndex + (loc.MemberLookup ? 1 : 0));
    return true;
}

// Looks up a name from DefInfo as a member of the located item: the assigned name for 1, the
// called name at the current call depth for 2, and the word with its bracket for other values.
bool LocateContextName(TLangsItemInfo& ii, uint8_t which) {
    TLangsLocateRec& loc = *ii.CurLocate;
    TPathFlagsGuard flags(ii.Path);
    if (ii.Path) ii.Path->ResolverMark = true;
    const TLangsDefInfoRec& d = ii.DefInfo;
    if (which == 1) {
        loc.Text = d.AssignName;
        loc.Mode = 0;
    } else if (which == 2) {
        int32_t depth = d.CallDepth;
        // A call depth outside the stack gives an empty name, for which LocateMember answers
        // false.
        loc.Text = depth >= 0 && size_t(depth) < d.CallStack.size() ? d.CallStack[size_t(depth)].CallName : "";
        loc.Mode = '(';
    } else {
        loc.Text = d.Word;
        loc.Mode = uint8_t(d.Bracket);
    }
    TValueGuard<bool> member(loc.MemberLookup);
    loc.MemberLookup = true;
    return LocateMember(ii);
}

bool LocateName(TLangsItemInfo& ii, const std::string& name, bool preserve) {
    TLangsLocateRec& loc = *ii.CurLocate;
    TLocateRestore restore(loc);
    // Without preserve the record keeps what the lookup left in it, even after a failure. With
    // preserve it is put back even after a hit, so the caller learns just whether the name exists.
    if (!preserve) restore.Keep();
    TPathFlagsGuard flags(ii.Path);
    if (ii.Path) ii.Path->ResolverMark = true;
    loc.Text = name;
    bool member = loc.MemberLookup;
    loc.MemberLookup = true;
    bool found = LocateMember(ii);
    loc.MemberLookup = member;
    return found;
}

bool ResolveItemElsewhere(const TLangsVarInfRec* item, TLangsItemInfo& ii, uint8_t mode, int32_t& itemIndex,
                          IPtr<ILangsFileItems>& items) {
    itemIndex = -1;
    items = nullptr;
    // The reference is followed on a copy of the locate record, so the context's own record stays
    // as it was. The path is not copied, which is why keepPath is true in the call.
    TLangsLocateRec own = *ii.CurLocate;
    bool found;
    {
        TLocateSwap swap(ii, &own);
        found = ResolveItemReference(item, ii, ii.ResolveDepth, true, mode);
    }
    // A result without an item store counts as not found; itemIndex is then still -1 and items
    // null.
    if (!found || !own.Items) return false;
    itemIndex = own.ItemIndex;
    items = own.Items;
    return true;
}

void GetCollectionItemType(TLangsItemInfo& ii, std::string& typeName) {
    typeName.clear();
    const TLangsLocateRec& loc = *ii.CurLocate;
    // The type of an element is taken from the type library's Item member. Without a type-library
    // index typeName stays empty.
    if (loc.TypeIndex >= 0) GetTypeLibMemberType(loc.TypeIndex, loc.TypeName, "Item", typeName);
}

}  // namespace orvik
