// Caret path evaluation.
#include "codemodel/resolver/path_evaluation.h"

#include "codemodel/items/code_items.h"
#include "codemodel/items/item_links.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/resolver/item_references.h"
#include "codemodel/resolver/member_lookup.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/resolver/resolver_state.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/caught.h"
#include "foundation/lists/string_lists.h"
#include "platform/com/type_libraries.h"
#include "platform/com/wmi_classes.h"

#include <algorithm>
#include <cstdlib>

namespace orvik {

using namespace resolver;

// Works out, segment by segment, what the path at the caret stands for. EvaluateCaretPath turns
// the parsed context in ii.DefInfo into path segments, EvaluatePath sets flags and guards, and
// Evaluate resolves the first segment as a name and the later ones as members of the type reached
// so far. The state between steps is the locate record: TypeIndex -1 means a value of the code
// model, any other value a type library. CopyChildItems and MoveChildItems stand apart and hand
// children from one item to another. The hook defined here may be empty, so ValueRule tests it
// before the call.
TCallResultObjectResolver CallResultObjectResolver;

namespace {

// Types that say nothing about members; LookupTypeLibMember treats them as no type at all.
const std::string NoTypeTable = std::string("IDISPATCH") + '\x01' + "VARIANT" + '\x01' + "VOID";
// ComMemberStep compares positions in this table (1, 8 and 16), so the order and length of the
// entries matter. The separator is added on its own because a hex escape takes in the hex digits
// after it, and the B of "BOOLEAN" is one.
const std::string ScriptTypeTable = std::string("STRING") + '\x01' + "BOOLEAN" + '\x01' + "INTEGER";

bool IsJavaScript(const TLangsItemInfo& ii) { return ii.LangKind == 6; }

// The text of Statement from Pos (after an opening bracket) up to the first closer of that bracket.
std::string ArgumentText(const std::string& statement, int32_t pos, char bracket) {
    if (pos < 0 || size_t(pos) > statement.size() || bracket == 0) return std::string();
    char closer = bracket == '[' ? ']' : ')';
    size_t end = statement.find(closer, size_t(pos));
    // A call that is still being typed has no closer yet, so the rest of the statement is taken.
    if (end == std::string::npos) end = statement.size();
    return statement.substr(size_t(pos), end - size_t(pos));
}

// The type step: the current text as a top-level definition (indexing rules first).
bool TypeStep(TLangsItemInfo& ii, bool isTarget, std::string& cur, bool noRecord) {
    TLangsLocateRec& loc = *ii.CurLocate;
    // The target of the path is wanted as the item itself, so it is not replaced by its type.
    if (isTarget) return true;
    if (cur.empty()) return false;
    // A bracket after an item without parameters is read as indexing, so the element type takes
    // the place of the collection type: in JavaScript, an Array value with an index goes on as
    // String.
    if (loc.Mode != 0 && loc.Rec && loc.Rec->Params.empty()) {
        IPtr<ILangsFile> file = loc.Items ? loc.Items->GetFile() : nullptr;
        if (SameTextNoCase(cur, "HTMLCollection") && file && file->GetHostKind() == 1) cur = "HTMLElement";
        else if (IsJavaScript(ii) && cur == "Array") cur = "String";
        loc.Chooser = true;
    }
    if (!FindDefinitionInFiles(cur, ii, 0, loc.Scope, -1, nullptr, noRecord)) {
        loc.Chooser = true;
        return false;
    }
    if (ii.Path) MarkPathExternal(loc, *ii.Path);
    return true;
}

// Whether the located item may stand for a typed value.
bool ValueRule(TLangsItemInfo& ii, bool isTarget, std::string& cur) {
    // Decides whether the item can go on as a value and prepares cur and TypeIndex for TypingStep.
    // False means that there is no type to follow; MemberStep may still go on with the item
    // itself.
    TLangsLocateRec& loc = *ii.CurLocate;
    TLangsVarInfRec* rec = loc.Rec;
    if (!rec) return false;
    if (rec->Flags & ifWithStatic) loc.Chooser = true;
    if (rec->Kind == ikAlias) return rec->Alias().AliasMode == alChain;
    if (rec->ValueType == vtLinked) {
        // With a bracket the link is followed here, and Mode is cleared first so that the bracket
        // is used once. The item then counts as a value only if loc.Value is set.
        if (loc.Mode != 0) {
            loc.Mode = 0;
            if (!ResolveItemReference(rec, ii, ii.ResolveDepth, true, 0)) return false;
        }
        return loc.Value;
    }
    if ((rec->Flags & ifCallObject) && CallResultObjectResolver) {
        // the resolver reads the call's arguments from the path's current segment: the one at this step
        bool made;
        {
            // The guard gives the path its own index back as soon as the resolver returns, also
            // when it throws.
            TValueGuard<int32_t> index(ii.Path->Index);
            ii.Path->Index = loc.SegmentIndex;
            made = CallResultObjectResolver(ii);
        }
        if (made) {
            cur = loc.TypeName;
            return true;
        }
    }
    // Without a type name the target is accepted as it is, and so is an item already known to be a
    // value. Anything else is refused, as there is no type in which to look for the next segment.
    if (rec->TypeName.empty()) {
        if (isTarget) return true;
        if (loc.Value) {
            loc.Chooser = !ItemHasMembers(*rec);
            return true;
        }
        if (!loc.Global) loc.Chooser = true;
        return false;
    }
    // the item keeps the library its type name maps to, so the next lookup skips the mapping
    if (rec->TypeIndex() == -1) rec->SetTypeIndex(MapProgIdToTypeLib(rec->TypeName));
    // A library already found for this value goes before the one kept in the item.
    if (loc.TypeIndex == -1) loc.TypeIndex = rec->TypeIndex();
    return true;
}

// A type library value or a ready value needs no definition. Otherwise the type is looked up
// without recording it, so the recorded place stays at the item and not at its type.
bool TypingStep(TLangsItemInfo& ii, bool isTarget, std::string& cur) {
    TLangsLocateRec& loc = *ii.CurLocate;
    if (loc.TypeIndex != -1 || loc.Value) return true;
    return TypeStep(ii, isTarget, cur, true);
}

// One segment as a member of a code-model value.
bool MemberStep(TLangsItemInfo& ii, bool isTarget, const std::string& name, std::string& cur) {
    TLangsLocateRec& loc = *ii.CurLocate;
    // Cleared first so that a failed step does not leave the member of the segment before it.
    loc.SecondItems = nullptr;
    loc.SecondInt = -1;
    TLangsVarInfRec* owner = loc.Rec;
    // For "A.prototype" with a class A the record stays on A and cur is "A". An interface item is
    // looked up again by its own name, and any other owner by the name of its type.
    if (IsJavaScript(ii) && name == "prototype" && owner) {
        bool isClass = owner->Kind == ikClass;
        cur = isClass || (owner->Flags & ifInterface) ? owner->Name : owner->TypeName;
        if (isClass) return true;
        return TypeStep(ii, isTarget, cur, false);
    }
    if (!LocateMember(ii)) return false;
    // Keeps the member itself, because the typing that follows may move loc to the member's type.
    loc.SecondItems = loc.Items;
    loc.SecondInt = loc.ItemIndex;
    TLangsVarInfRec* rec = loc.Rec;
    if (!rec) return loc.TypeIndex != -1;
    if (rec->Kind == ikClass) {
        cur = rec->Name;
        return true;
    }
    cur = loc.TypeName;
    // Once the item counts as a value, a failed type lookup fails the segment; the fallback below
    // is only for items that ValueRule refused.
    if (ValueRule(ii, isTarget, cur)) return TypingStep(ii, isTarget, cur);
    // A class member without a type ends the path. Any other item stays located, with "_" in place
    // of a type name, so that the next segment can be looked up among its own members.
    if (IsClassMember(*rec, loc.Items.get())) return false;
    cur = "_";
    loc.Chooser = !ItemHasMembers(*rec);
    return true;
}

// A COM member's type under the script rules: true and Cur set, or false.
bool ComMemberStep(TLangsItemInfo& ii, const std::string& name, std::string& cur) {
    TLangsLocateRec& loc = *ii.CurLocate;
    if (!LookupTypeLibMember(ii, cur, name)) return false;
    cur = loc.TypeName;
    if (!IsJavaScript(ii)) return true;
    // JavaScript has its own types for these three: "BOOLEAN" is found at 8 and becomes "Boolean".
    // Other library types stay as they are.
    size_t at = PosInTable(cur, ScriptTypeTable);
    if (at == 0) return true;
    if (at == 1) cur = "String";
    else if (at == 8) cur = "Boolean";
    else if (at == 16) cur = "Number";
    // Leaves the type library: with TypeIndex -1 the next segment goes through MemberStep, and
    // with ObjectRef 0 the WMI lookup is not tried for it. The script type must then have a
    // definition in the linked files.
    loc.TypeIndex = -1;
    loc.ObjectRef = 0;
    loc.TypeName = cur;
    return FindDefinitionInFiles(cur, ii, 0, loc.Scope, -1, nullptr, false);
}

bool Evaluate(TLangsItemInfo& ii, uint32_t flags) {
    TLangsLocateRec& loc = *ii.CurLocate;
    TLangsPathInfo* path = ii.Path;
    const TLangsDefInfoRec& d = ii.DefInfo;
    // A preset type makes the path unnecessary. With a library it is taken as given, without one
    // it must be defined in the linked files.
    if (!d.PresetType.empty()) {
        loc.TypeIndex = d.PresetTypeLib;
        if (loc.TypeIndex == -1) return FindDefinitionInFiles(d.PresetType, ii, 0, -1, -1, nullptr, false);
        loc.TypeName = d.PresetType;
        return true;
    }
    int count = path ? path->SegmentCount() : 0;
    if (count == 0) return false;
    std::string cur;
    path->GetSegmentName(0, cur);
    loc.Mode = uint8_t(path->GetSegmentBracket(0));
    loc.SegmentIndex = 0;
    bool isTarget = count == 1 && (flags & epTarget);
    auto firstFailed = [&] {
        // Chooser is meant for the end of the path, so it is cleared when segments are still to
        // come.
        if (count > 1) loc.Chooser = false;
        return false;
    };
    if (!ResolveNameAt(cur, ii, loc.Scope, -2)) return firstFailed();
    // Done before ValueRule and TypingStep, which may move the record on to the type of the item.
    if (loc.Items) RecordFoundPlace(ii, loc.Items, loc.ItemIndex);
    MarkPathExternal(loc, *path);
    loc.SecondItems = loc.Items;
    loc.SecondInt = loc.ItemIndex;
    // No record means a hit in a type library, which must then have set TypeIndex.
    if (!loc.Rec) {
        if (loc.TypeIndex == -1) return firstFailed();
        cur = loc.TypeName;
    } else if (loc.Rec->Kind == ikClass) {
        cur = loc.Rec->Name;
    } else {
        cur = loc.TypeName;
        if (!ValueRule(ii, isTarget, cur) || !TypingStep(ii, isTarget, cur)) return firstFailed();
    }
    // An index outside the path means its last segment. With three segments, TargetIndex 1 stops
    // after the second, while -1 or 5 goes on to index 2.
    int target = path->TargetIndex >= 0 && path->TargetIndex < count ? path->TargetIndex : count - 1;
    for (int i = 1; i <= target; ++i) {
        // Text1 and Text2 describe the owner in which this segment is searched. When the target
        // itself fails, Text1 still names that owner.
        loc.Text1 = cur;
        loc.Text2 = loc.AliasText;
        loc.Chooser = false;
        loc.SegmentIndex = i;
        loc.Mode = uint8_t(path->GetSegmentBracket(i));
        if (i == target && (flags & epDefinitionSearch)) path->ResolverMark = true;
        isTarget = i == target && (flags & epTarget);
        std::string name;
        path->GetSegmentName(i, name);
        bool ok;
        if (loc.TypeIndex == -1) {
            // MemberStep may change cur even when it fails, so the owner's type name is kept for
            // the library attempt below.
            std::string owner = cur;
            loc.Text = name;
            ok = MemberStep(ii, isTarget, name, cur);
            if (!ok) {
                // a value of a well-known COM type: the segment is a member of its library
                int32_t lib = MapProgIdToTypeLib(owner);
                if (lib != -1) {
                    // ComMemberStep looks in the library of loc.TypeIndex, so the index must be
                    // set before the call.
                    loc.TypeIndex = lib;
                    loc.TypeName = owner;
                    cur = owner;
                    ok = ComMemberStep(ii, name, cur);
                }
            }
        } else {
            ok = ComMemberStep(ii, name, cur);
        }
        if (!ok) {
            // If the path breaks before its target, the owner reached says nothing about the
            // target and is cleared.
            if (i < target) {
                loc.Text1.clear();
                loc.Chooser = false;
            }
            return false;
        }
    }
    loc.TypeName = cur;
    return true;
}

}  // namespace

// Mode picks the source of the path: 0 the segments before the caret, 1 the assigned object, 2 the
// object of the call at CallDepth, 3 the item of the enclosing scope of kind 6. Modes 0 to 2 need
// ii.Path and end in EvaluatePath; mode 3 resolves its item directly. Any other mode gives false.
bool EvaluateCaretPath(TLangsItemInfo& ii, uint8_t mode, int32_t fileIndex, uint32_t flags) {
    ii.ResetLocate(true);
    TLangsLocateRec& loc = *ii.CurLocate;
    loc.Scope = fileIndex;
    TLangsPathInfo* path = ii.Path;
    const TLangsDefInfoRec& d = ii.DefInfo;
    const std::string& statement = ii.LineText;
    std::string last;
    char lastBracket = 0;
    int32_t lastPos = -1;
    switch (mode) {
        case 0:
            for (int i = 0; i < d.Segments.Count(); ++i) {
                // The low byte of the object stored with a segment is its bracket character, 0 for
                // none. Without a position above 0 the segment gets no argument text.
                char bracket = char(ObjToInt(d.Segments.GetObject(i)) & 0xFF);
                int32_t at = size_t(i) < d.DotPositions.size() ? d.DotPositions[size_t(i)] : -1;
                path->InsertSegment(d.Segments.Get(i), at > 0 ? ArgumentText(statement, at, bracket) : "", -1, bracket);
            }
            last = d.ObjectName;
            lastBracket = d.PrevBracket;
            lastPos = d.PrevBracketPos;
            break;
        case 1:
            for (int i = 0; i < d.AssignSegments.Count(); ++i) path->InsertSegment(d.AssignSegments.Get(i), "", -1, 0);
            last = d.AssignObject;
            lastBracket = d.OperatorBracket;
            lastPos = d.PrevBracketPos;
            break;
        case 2: {
            if (d.CallDepth < 0 || size_t(d.CallDepth) >= d.CallStack.size()) return false;
            const TLangsParamsInf& call = d.CallStack[size_t(d.CallDepth)];
            TStringListUTF8 names, brackets, positions;
            names.SetCommaText(call.SegmentsText);
            brackets.SetCommaText(call.BracketIndexes);
            positions.SetCommaText(call.DotPositionsText);
            for (int i = 0; i < names.Count(); ++i) {
                // BracketIndexes lists segment numbers: "0,2" means that the first and third
                // segments are calls.
                bool called = brackets.IndexOf(std::to_string(i)) >= 0;
                int32_t at = i < positions.Count() ? int32_t(std::strtol(positions.Get(i).c_str(), nullptr, 10)) : -1;
                path->InsertSegment(names.Get(i), called && at > 0 ? ArgumentText(statement, at, '(') : "", -1,
                                    called ? '(' : 0);
            }
            last = call.ObjectName;
            lastBracket = call.PrevBracket;
            lastPos = call.PrevBracketPos;
            break;
        }
        case 3: {
            TScopeRangeRec* scope = ii.FileItems ? ii.FileItems->FindScopeAt(ii.CaretPos) : nullptr;
            TLangsVarInfRec* withItem;
            // Only the innermost scope at the caret counts; a scope of kind 6 further out is not
            // looked for.
            if (!scope || scope->Kind != 6 || !ii.FileItems->TryGetItem(scope->ItemIndex, withItem)) return false;
            SetItemRef(loc, scope->ItemIndex, ii.FileItems, 0);
            return ResolveItemReference(withItem, ii, ii.ResolveDepth, true, 0);
        }
        default:
            return false;
    }
    // The object next to the caret is kept apart from the segments and must be added after them,
    // as it is the last one.
    if (!last.empty()) path->InsertSegment(last, ArgumentText(statement, lastPos, lastBracket), -1, lastBracket);
    if (IsJavaScript(ii) && path->SegmentCount() > 0) {
        std::string first;
        path->GetSegmentName(0, first);
        const char* literal = nullptr;
        // A literal has no name to look up, so it is replaced by its type, recognised by the first
        // character. "[1,2]" becomes a call of Array, and members are then looked up as on any
        // other call.
        switch (first.empty() ? 0 : first[0]) {
            case '"': literal = "String"; break;
            case '/': literal = "RegExp"; break;
            case '[': literal = "Array"; break;
            case '{': literal = "Object"; break;
            default: break;
        }
        if (literal) {
            path->SetSegmentName(0, literal);
            path->SetSegmentBracket(0, '(');
        }
    }
    return EvaluatePath(ii, flags);
}

bool EvaluatePath(TLangsItemInfo& ii, uint32_t flags) {
    // Resolving a name can lead back here, for instance through a stored path. Depths 0 to 3 are
    // evaluated, and anything deeper counts as unresolved.
    if (ii.ResolveDepth > 3 || !ii.Path) return false;
    ii.ClearItemRec();
    TDepthGuard depth(ii);
    TLangsLocateRec& loc = *ii.CurLocate;
    TPathFlagsGuard pathFlags(ii.Path);
    ii.Path->Flags = flags;
    TValueGuard<bool> follow(loc.FollowAlias);
    // Makes FindNameInScopeChain go on from an alias to its target. The guard restores the old
    // setting afterwards.
    loc.FollowAlias = true;
    ii.Path->ResolverMode = false;
    if (flags & epAllDefinitionSearch) ii.Path->ResolverMark = true;
    try {
        return Evaluate(ii, flags);
    } catch (...) {
        // An exception counts as an unresolved path. Scope and TypeName are reset so that no
        // half-made result is taken for an answer.
        LogCaught("Evaluating a name path");
        loc.Scope = -1;
        loc.TypeName.clear();
        return false;
    }
}

// Gives the index of the type library that must be searched for this type name, or -1 when there
// is none. Evaluate uses it to try a segment again that failed as a member in the code model.
int32_t MapProgIdToTypeLib(const std::string& typeName) {
    // this platform counts as a current system: only the text stream needs its library named
    int index = -1;
    if (SameTextNoCase(typeName, "ITextStream") && FindTypeLibInfo("Scripting.FileSystemObject", index)) return index;
    return -1;
}

// Looks the member up in the library of loc.TypeIndex and moves the locate record on to the
// member's type. On a miss the record is not changed.
bool LookupTypeLibMember(TLangsItemInfo& ii, const std::string& typeName, const std::string& name) {
    TLangsLocateRec& loc = *ii.CurLocate;
    std::string type;
    GetTypeLibMemberType(loc.TypeIndex, typeName, name, type);
    if (PosInTable(type, NoTypeTable) > 0) type.clear();
    // The second attempt asks WMI, for which AliasText must give the class. ObjectRef is one-based
    // with 0 for none, so 1 stands for index 0.
    if (type.empty() && loc.ObjectRef > 0 && !loc.AliasText.empty()) {
        std::string className;
        GetWmiClassName(loc.AliasText, className);
        GetWmiMemberType(int(loc.ObjectRef) - 1, className, name, type);
        if (PosInTable(type, NoTypeTable) > 0) type.clear();
    }
    if (type.empty()) return false;
    // The owner's type must be saved before TypeName is overwritten.
    loc.Text1 = loc.TypeName;
    loc.TypeName = type;
    // A library type has no item in a store, so the old reference is dropped. Callers must expect
    // a null Rec after success.
    loc.Items = nullptr;
    loc.ItemIndex = -1;
    loc.Rec = nullptr;
    return true;
}

namespace {

// Adds the children of one item to another, and with move also takes them out of the first.
// DefKind 0 and DefRef -1 switch their filters off; a child must pass both. Indexes outside the
// store make the call do nothing.
void GiveChildren(ILangsFileItems* items, int32_t fromIndex, int32_t toIndex, int32_t defRef, uint8_t defKind,
                  TCustomLangOpts* opts, bool move) {
    if (!items) return;
    int32_t count = items->Count();
    if (fromIndex < 0 || toIndex < 0 || fromIndex >= count || toIndex >= count) return;
    bool cs = opts ? opts->CaseSensitive : false;
    TLangsVarInfRec* from = items->GetItem(fromIndex);
    // The list is taken before the loop, and the removal waits until after it, so the source's
    // lists are not shortened while children are handed over.
    TIntArray children = GetSortedChildIndexes(from->Members, items, cs);
    TIntArray moved;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        TLangsVarInfRec* child;
        if (!items->TryGetItem(*it, child)) continue;
        if (defKind != 0 && child->DefKind() != defKind) continue;
        if (defRef != -1 && child->Rare().DefRef != defRef) continue;
        items->AddChildByParent(*it, toIndex, cs);
        // The parent changes for a copy too: the child is then listed under both items, but its
        // parent is the new one.
        SetItemParent(*child, toIndex);
        moved.push_back(*it);
    }
    if (!move || moved.empty()) return;
    auto drop = [&](TIntArray& arr) {
        arr.erase(std::remove_if(arr.begin(), arr.end(),
                                 [&](int32_t i) { return std::find(moved.begin(), moved.end(), i) != moved.end(); }),
                  arr.end());
    };
    // A moved child must leave both case lists, or a lookup under the other case rule would still
    // find it under the old item. The order of the remaining entries is kept, so the lists stay
    // sorted.
    if (!from->Members.Sensitive().empty()) drop(from->Members.EditSensitive());
    if (!from->Members.Insensitive().empty()) drop(from->Members.EditInsensitive());
}

}  // namespace

void CopyChildItems(ILangsFileItems* items, int32_t fromIndex, int32_t toIndex, int32_t defRef, uint8_t defKind,
                    TCustomLangOpts* opts) {
    GiveChildren(items, fromIndex, toIndex, defRef, defKind, opts, false);
}

void MoveChildItems(ILangsFileItems* items, int32_t fromIndex, int32_t toIndex, int32_t defRef, uint8_t defKind,
                    TCustomLangOpts* opts) {
    GiveChildren(items, fromIndex, toIndex, defRef, defKind, opts, true);
}

}  // namespace orvik
