// Name lookup in scopes and files.
#include "codemodel/resolver/name_lookup.h"

#include "codemodel/items/code_items.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/resolver/expression_paths.h"
#include "codemodel/resolver/item_references.h"
#include "codemodel/resolver/member_lookup.h"
#include "codemodel/resolver/path_evaluation.h"
#include "codemodel/resolver/resolver_state.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/scope_guard.h"

#include <cctype>

namespace orvik {

namespace resolver {

// Finds names in the sorted index lists of the linked files and leaves the hit in the locate
// record ii.CurLocate. ResolveNameAt goes from file to file; in each, FindNameInScopeAt picks the
// innermost scope and FindNameInScopeChain walks outwards, asking FindNameInFileScope for members
// or top-level names. FindDefinitionInFiles is the other way in: it looks for definitions and
// follows type-name aliases. Both end in FindInSortedMembersOf, which reads the wanted name from
// loc.Text and the bracket from loc.Mode, so these must be set before it runs. A failed search can
// leave the record changed, which is why some steps restore it.
bool SameTextNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Gives the one-based position of the upper-cased text in the table, and 0 for empty or unknown
// text. The table itself must be in upper case. In "STRING", "BOOLEAN", "INTEGER" joined by one
// separator character, "Boolean" gives 8, because six letters and a separator come before it.
size_t PosInTable(const std::string& text, const std::string& table) {
    if (text.empty()) return 0;
    std::string upper = text;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    size_t at = table.find(upper);
    return at == std::string::npos ? 0 : at + 1;
}

IPtr<ILangsFileItems> ScopeFile(TLangsItemInfo& ii, int32_t fileIndex) {
    IPtr<ILangsFileItems> items;
    ii.GetLinkedFile(fileIndex, items);
    return items;
}

// Notes the hit under its path step, so that Files ends up with one place per segment. A member
// lookup belongs to the step after the current segment: SegmentIndex 2 with MemberLookup writes
// Files[3]. Steps not visited yet stay as empty entries, and a later hit at the same step replaces
// the earlier one. ItemRec follows the latest hit.
void RecordFoundPlace(TLangsItemInfo& ii, const IPtr<ILangsFileItems>& items, int32_t index) {
    TLangsLocateRec& loc = *ii.CurLocate;
    if (loc.NoRecord) return;
    int32_t step = loc.SegmentIndex + (loc.MemberLookup ? 1 : 0);
    if (step < 0) step = 0;
    if (loc.Files.size() <= size_t(step)) loc.Files.resize(size_t(step) + 1);
    loc.Files[size_t(step)] = TFileAndIndexRec{items, index};
    ii.ItemRec.Value = index;
    ii.ItemRec.Items = items;
}

// Without a library the item's own members are sorted here under the caret's case flag. An
// unlocated or invalid item gives an empty list, which FindInSortedMembersOf takes as a miss.
TIntArray LocatedMemberIndexes(TLangsItemInfo& ii) {
    TLangsLocateRec& loc = *ii.CurLocate;
    if (!loc.Items) return {};
    if (TCustomLangLib* lib = loc.Items->GetLib()) {
        // the model answers for the options at the caret, which hold the case flag
        return lib->GetMemberIndexes(ii);
    }
    TLangsVarInfRec* rec;
    if (!loc.Items->TryGetItem(loc.ItemIndex, rec)) return {};
    return GetSortedChildIndexes(rec->Members, loc.Items.get(), ii.Opts->CaseSensitive);
}

// The indexes must be sorted under the same case rule as ii.Opts, since FindName searches them by
// order. The function works with positions in that list, not with item indexes: k and PathPos are
// positions, while indexes[k] is the item.
bool FindInSortedMembersOf(const IPtr<ILangsFileItems>& items, int32_t fileIndex, TLangsItemInfo& ii,
                           const TIntArray& indexes) {
    if (indexes.empty() || !items) return false;
    TLangsLocateRec& loc = *ii.CurLocate;
    bool cs = ii.Opts->CaseSensitive;
    int32_t k;
    if (!items->FindName(loc.Text, k, cs, indexes)) return false;
    // Returns null outside the list, and this is what ends the neighbour scans below at either
    // end.
    auto recAt = [&](int32_t pos) -> TLangsVarInfRec* {
        TLangsVarInfRec* r = nullptr;
        if (pos < 0 || size_t(pos) >= indexes.size() || !items->TryGetItem(indexes[size_t(pos)], r)) return nullptr;
        return r;
    };
    TLangsVarInfRec* rec = recAt(k);
    if (!rec || ((rec->Flags & ifHiddenItem) && !loc.HiddenToo)) return false;
    auto select = [&](int32_t pos) {
        SetItemRef(loc, indexes[size_t(pos)], items, fileIndex);
        loc.MemberPath = indexes;
        loc.PathPos = pos;
        RecordFoundPlace(ii, items, indexes[size_t(pos)]);
    };
    // A use with a bracket fits an item that has parameters, a use without one fits an item that
    // has none. For Mode '(' an overload with parameters "(a)" fits and one with empty Params does
    // not.
    auto bracketFits = [&](const TLangsVarInfRec& r) { return (loc.Mode != 0) == !r.Params.empty(); };
    auto sameName = [&](const TLangsVarInfRec* r) { return r && ii.Opts->SameName(r->Name, loc.Text); };
    // Only a search that ignores case can fail here: the hit must then be an interface item that
    // is no class and belongs to a language other than the context's.
    bool fits = cs || !(rec->Flags & ifInterface) || rec->Kind == ikClass || rec->LangKind == ii.LangKind;
    if (fits) {
        // Selected before the overloads are compared, so this hit stays as the answer when no
        // overload fits the bracket.
        select(k);
        if (!(rec->Flags & ifOverloaded) || bracketFits(*rec)) return true;
        // Overloads share a name and so lie side by side in the sorted list. FindName may have
        // landed on one in the middle, hence the scan first down and then up, each until the name
        // changes.
        for (int32_t p = k - 1; sameName(recAt(p)); --p)
            if (bracketFits(*recAt(p))) {
                select(p);
                return true;
            }
        for (int32_t p = k + 1; sameName(recAt(p)); ++p)
            if (bracketFits(*recAt(p))) {
                select(p);
                return true;
            }
        return true;
    }
    // an interface of another language: an equally named neighbour of any case stands in for it
    for (int32_t p : {k - 1, k + 1}) {
        TLangsVarInfRec* r = recAt(p);
        if (r && SameTextNoCase(r->Name, loc.Text)) {
            select(p);
            return true;
        }
    }
    return false;
}

bool FindTopLevelName(const IPtr<ILangsFileItems>& items, int32_t fileIndex, TLangsItemInfo& ii) {
    if (!items) return false;
    TILangsFileItems* store = items->GetObject();
    if (FindInSortedMembersOf(items, fileIndex, ii, store->GlobalIndexRef(ii.Opts))) return true;
    // classes are filed in an index of their own, nested ones too: only a class without a parent (or
    // under the file's root item) is a top-level name
    TLangsLocateRec& loc = *ii.CurLocate;
    if (!FindInSortedMembersOf(items, fileIndex, ii, store->ClassIndexRef(ii.Opts->CaseSensitive))) return false;
    // Items without a parent have a negative ParentIndex and those under the root have 0, so a
    // value above 0 means a nested class. The search has already selected it, so the selection is
    // taken back before the miss is reported.
    if (loc.Rec && loc.Rec->ParentIndex > 0) {
        loc.ItemIndex = -1;
        loc.Rec = nullptr;
        return false;
    }
    return true;
}

}  // namespace resolver

using namespace resolver;

bool FindInSortedMembers(int32_t fileIndex, TLangsItemInfo& itemInfo, const TIntArray& indexes) {
    return FindInSortedMembersOf(ScopeFile(itemInfo, fileIndex), fileIndex, itemInfo, indexes);
}

// Looks either among the members of one item or among the file's top-level names, then checks that
// the hit may be seen from the caret. It puts the name into loc.Text itself, and resets ItemIndex
// first so that the early returns do not leave an old index behind.
bool FindNameInFileScope(const std::string& name, int32_t fileIndex, int32_t scopeItem, bool globalGroups,
                         TLangsItemInfo& ii) {
    TLangsLocateRec& loc = *ii.CurLocate;
    loc.ItemIndex = -1;
    IPtr<ILangsFileItems> items = ScopeFile(ii, fileIndex);
    if (name.empty() || !items || items->Count() == 0) return false;
    loc.Text = name;
    bool cs = ii.Opts->CaseSensitive;
    bool found = false;
    if (scopeItem >= 0) {
        TLangsVarInfRec* scope;
        if (!items->TryGetItem(scopeItem, scope)) return false;
        found = FindInSortedMembersOf(items, fileIndex, ii, items->GetObject()->SortedChildIndexes(scope->Members, cs));
    } else {
        found = FindTopLevelName(items, fileIndex, ii);
        if (!found && globalGroups) {
            TILangsFileItems* store = items->GetObject();
            for (TLangsGlobalVarsRec& group : store->GlobalVarsRef()) {
                // The group of the current language is passed over because FindTopLevelName has
                // just searched with the same options.
                if (group.LangKind == ii.Opts->LangKind) continue;
                if (FindInSortedMembersOf(items, fileIndex, ii, store->SortedChildIndexes(group.Index, cs))) {
                    found = true;
                    break;
                }
            }
        }
    }
    if (!found || !loc.Rec) return found;
    // Files are compared by instance id. A context without a file of its own counts as a different
    // file, so private names stay hidden from it.
    bool otherFile = !ii.FileItems || items->GetInstanceId() != ii.FileItems->GetInstanceId();
    // The check comes after the search has chosen its item. A private or foreign-language hit
    // therefore makes the whole file scope a miss; no second item of the same name is tried.
    if (((loc.Rec->Flags & ifPrivate) && otherFile) || !ItemLanguageMatches(ii, *loc.Rec, items.get())) {
        loc.ItemIndex = -1;
        loc.Rec = nullptr;
        return false;
    }
    return true;
}

// Walks from the given scope outwards and stops at the first hit, so inner names hide outer ones.
// For a position in a method this means the method's scope, the scopes around it, and at last a
// step with no scope, which searches the file's top-level names (kind 0, item -1).
bool FindNameInScopeChain(const std::string& name, int32_t fileIndex, const TScopeRangeRec* scope,
                          TLangsItemInfo& ii) {
    IPtr<ILangsFileItems> items = ScopeFile(ii, fileIndex);
    if (!items) return false;
    // Bit 0x40 leaves out the scopes of kind 6, bit 0x80 the plain member and top-level lookups.
    // Without a path neither is left out.
    uint32_t pathFlags = ii.Path ? ii.Path->Flags : 0;
    // the walk ends: each step goes to a parent, and no chain is longer than the store's scopes
    for (size_t steps = 0;; ++steps) {
        uint8_t kind = scope ? scope->Kind : 0;
        int32_t item = scope ? scope->ItemIndex : -1;
        TLangsLocateRec& loc = *ii.CurLocate;
        if (kind == 6 && !(pathFlags & 0x40)) {
            // Looking into the scope's item overwrites the locate record with that item and
            // perhaps its target. The guard puts the old record back on a miss, so the walk goes
            // on from a clean state; Keep lets a hit stand.
            TLocateRestore restore(loc);
            TLangsVarInfRec* withItem;
            if (items->TryGetItem(item, withItem)) {
                SetItemRef(loc, item, items, fileIndex);
                // An alias or a linked value has its members at its target, so the reference is
                // followed before the name is looked up there.
                if (withItem->Kind == ikAlias || withItem->ValueType == vtLinked)
                    ResolveItemReference(withItem, ii, ii.ResolveDepth, true, 0);
                // After the reference is followed the value may belong to a type library, shown by
                // TypeIndex other than -1. Such a hit leaves loc.Rec null. LocateName needs no
                // preserving of its own, as the guard above does it.
                bool hit = loc.TypeIndex != -1 ? LookupTypeLibMember(ii, loc.TypeName, name)
                                               : LocateName(ii, name, false);
                if (hit) {
                    restore.Keep();
                    return true;
                }
            }
        } else if ((kind == 0 || kind == 2 || kind == 3 || kind == 7) && !(pathFlags & 0x80)) {
            if (FindNameInFileScope(name, fileIndex, item, true, ii)) {
                // The alias is the hit even if it leads nowhere: its result is returned directly,
                // and a failure does not send the search on to an outer scope of the same name.
                if (loc.FollowAlias && loc.Rec && loc.Rec->Kind == ikAlias)
                    return ResolveItemReference(loc.Rec, ii, ii.ResolveDepth, true, 2);
                return true;
            }
        }
        // The test for a missing scope comes after the lookup, so the step for the file itself is
        // still done.
        if (!scope || steps > size_t(items->GetScopeCount())) break;
        scope = items->GetParentScope(scope);
    }
    return false;
}

bool FindNameInScopeAt(const std::string& name, int32_t fileIndex, int32_t pos, TLangsItemInfo& ii) {
    IPtr<ILangsFileItems> items = ScopeFile(ii, fileIndex);
    if (!items) return false;
    const TScopeRangeRec* scope = pos >= 0 ? items->FindScopeAt(pos) : nullptr;
    return FindNameInScopeChain(name, fileIndex, scope, ii);
}

// Runs in a context of its own in which the store is file 0, so no caller's locate record is
// touched. A hit in a type library has no record and therefore counts as a miss here.
bool FindItemInScopeAt(const std::string& name, const IPtr<ILangsFileItems>& items, int32_t pos,
                       TLangsVarInfRec*& item) {
    item = nullptr;
    if (!items) return false;
    TLangsItemInfo ii;
    ii.SetFileItems(items);
    if (pos >= 0) ii.MoveTo(pos);
    if (!FindNameInScopeAt(name, 0, pos, ii)) return false;
    item = ii.CurLocate->Rec;
    return item != nullptr;
}

// The class belongs to the function when its ParentIndex is the function's index and the names are
// equal to the letter. Both case lists are searched, and without such a class loc stays as it was.
bool SelectClassMadeForFunction(TLangsLocateRec& loc, int32_t scope) {
    TLangsVarInfRec* rec = loc.Rec;
    IPtr<ILangsFileItems> items = loc.Items;
    if (!rec || !items || (rec->Kind != ikFunction && rec->Kind != ikMethod)) return false;
    TVarNameIndexRec classes = items->GetClassIndex();
    for (const TIntArray* list : {&classes.Sensitive(), &classes.Insensitive()})
        for (int32_t c : *list) {
            TLangsVarInfRec* cls;
            if (items->TryGetItem(c, cls) && cls->ParentIndex == loc.ItemIndex && cls->Name == rec->Name) {
                SetItemRef(loc, c, items, scope);
                return true;
            }
        }
    return false;
}

// Resolves the first name of a path. Apart from the two special forms handled first, it searches
// the linked files from fileIndex upwards and stops at the first usable hit. With a path, a name
// such as "make(1, 2)" is searched as "make" and must turn out to be callable.
bool ResolveNameAt(const std::string& nameIn, TLangsItemInfo& ii, int32_t fileIndex, int32_t pos) {
    if (nameIn.empty() || fileIndex < 0) return false;
    TDepthGuard depth(ii);
    TLangsLocateRec& loc = *ii.CurLocate;
    TLangsPathInfo* path = ii.Path;
    loc.SegmentIndex = 0;
    std::string name = nameIn;
    if (name[0] == RefMarker) {
        std::string moduleName;
        IPtr<ILangsFile> file;
        IPtr<ILangsFileItems> items;
        if (DecodeModuleRef(name, moduleName, file) && file) file->GetItems(items);
        TCustomLangLib* lib = items ? items->GetLib() : nullptr;
        return lib && lib->SelectModuleExports(ii, items, moduleName);
    }
    // a call: the bracket group is the argument text of the first segment while the name is searched
    bool isCall = false;
    std::string savedArgs;
    size_t paren = name.find('(');
    if (paren != std::string::npos && path) {
        isCall = true;
        path->GetSegmentArgs(0, savedArgs);
        // The bracket stays in the stored text: "make(1, 2)" leaves "(1, 2)" as arguments of
        // segment 0.
        path->SetSegmentArgs(0, name.substr(paren));
        name.erase(paren);
    }
    // Puts the arguments of segment 0 back on every way out, including the early returns and
    // exceptions.
    struct TArgsRestore {
        TLangsPathInfo* Path;
        bool Active;
        std::string Text;
        ~TArgsRestore() {
            if (Active) Path->SetSegmentArgs(0, Text);
        }
    } argsRestore{path, isCall, savedArgs};
    if (name == "\x03\x03\x03") {
        IPtr<ILangsPathInfo> stored;
        if (!path || !path->GetSegmentPath(0, stored) || !stored || !stored->GetPathInfo()) return false;
        // Evaluating the stored path writes its own brackets to Mode. The outer segment's bracket
        // is saved here and set again after the path is popped, because the caller goes on with
        // it.
        uint8_t bracket = loc.Mode;
        ii.PushPath(stored->GetPathInfo());
        bool ok;
        {
            TScopeGuard pop([&ii] { ii.PopPath(); });
            ok = ResolveExpression(std::string(), ii, fileIndex, -2, -1, nullptr, 0x28);
        }
        ii.CurLocate->Mode = bracket;
        return ok && ii.CurLocate->Rec;
    }
    int32_t count = int32_t(ii.LinkedFiles.size());
    TCustomLangLibData* ownData = ii.FileItems ? ii.FileItems->GetLibData() : nullptr;
    bool modules = ownData && ownData->Enabled;
    bool found = false;
    for (int32_t f = fileIndex; f < count && !found; ++f) {
        IPtr<ILangsFileItems> items = ii.LinkedFiles[size_t(f)];
        if (!items) continue;
        if (f > 0 && modules) {
            // names of other modules are reached through imports only
            TCustomLangLibData* data = items->GetLibData();
            if (data && data->Enabled) continue;
        }
        int32_t p = -1;
        // A position has a meaning only in the caret's own file. Other files get -1 and so offer
        // just their top-level names. For -2 a positive Position goes before CaretPos.
        if (f == 0) p = pos == -2 ? (ii.Position > 0 ? ii.Position : ii.CaretPos) : pos;
        if (!FindNameInScopeAt(name, f, p, ii)) continue;
        // A mere declaration does not answer a call or a resolver-mode search, so later files are
        // asked for the definition. If none has it, the name is not found.
        if (loc.Rec && (loc.Rec->Flags & ifDeclarationOnly) && ((path && path->ResolverMode) || loc.Mode != 0))
            continue;
        found = true;
        // Items is null when the hit came from a type library, so there may be no language library
        // to ask.
        if (loc.Items)
            if (TCustomLangLib* lib = loc.Items->GetLib()) lib->ResolveCallKind(ii, loc.SegmentIndex);
    }
    if (!found) return false;
    if (isCall) {
        // The alias is followed first, because it is the target that must be callable.
        if (loc.Rec && loc.Rec->Kind == ikAlias) ResolveItemReference(loc.Rec, ii, ii.ResolveDepth, true, 0);
        if (!IsCallableItem(loc.Rec)) return false;
        path->SetLastBracket('(');
    }
    if (path) MarkPathExternal(loc, *path);
    return true;
}

namespace {

// The recursive part of FindDefinitionInFiles. Nesting counts the aliases followed: six are
// allowed and a seventh gives false, which also ends aliases that refer to each other.
bool FindDefinition(const std::string& names, TLangsItemInfo& ii, int32_t firstFile, int32_t scopeFile,
                    int32_t lastFile, bool noRecord, int nesting) {
    std::string name = names.substr(0, names.find('|'));
    if (name.empty() || nesting > 6) return false;
    TLangsLocateRec& loc = *ii.CurLocate;
    int32_t count = int32_t(ii.LinkedFiles.size());
    // A negative or too large last file means the last linked file. With no linked files this is
    // -1 and the loops do not run.
    int32_t last = lastFile < 0 || lastFile >= count ? count - 1 : lastFile;
    if (firstFile < 0) firstFile = 0;
    // A reference to a module names its file, so only that file is searched, and a miss there is
    // final. The search text is the whole encoded name, not the decoded part.
    if (name[0] == RefMarker) {
        std::string plain;
        IPtr<ILangsFile> file;
        if (!DecodeModuleRef(name, plain, file) || !file) return false;
        for (int32_t f = firstFile; f <= last; ++f) {
            IPtr<ILangsFileItems> items = ii.LinkedFiles[size_t(f)];
            if (!items || items->GetFile().get() != file.get()) continue;
            loc.Text = name;
            if (FindTopLevelName(items, f, ii)) return true;
            // A module's class is filed under its class function; its qualified name is its own.
            return FindInSortedMembersOf(items, f, ii, items->GetObject()->ClassIndexRef(ii.Opts->CaseSensitive));
        }
        return false;
    }
    // A dotted name is looked up as a qualified class name with underscores: "a.b.C" becomes
    // "a_b_C". It does not fall back to the plain search below.
    if (name.find('.') != std::string::npos) {
        std::string qualified = name;
        for (char& c : qualified)
            if (c == '.') c = '_';
        for (int32_t f = firstFile; f <= last; ++f) {
            IPtr<ILangsFileItems> items = ii.LinkedFiles[size_t(f)];
            TLangsVarInfRec* rec;
            if (!items || !items->GetObject()->FindClassByQualifiedName(qualified, rec) || !rec) continue;
            SetItemRef(loc, rec->Index, items, f);
            RecordFoundPlace(ii, items, rec->Index);
            return true;
        }
        return false;
    }
    if (scopeFile == -1 && firstFile == 0) scopeFile = 0;
    if (loc.Rec && scopeFile >= 0) {
        // a class declared in the scope that holds the item located so far comes first
        IPtr<ILangsFileItems> items = ScopeFile(ii, scopeFile);
        const TScopeRangeRec* scope = items ? items->FindScopeAt(loc.Rec->StartPos) : nullptr;
        // Climbs to the nearest scope of kind 2 or 3, whose members are then searched. The step
        // limit keeps the climb finite.
        for (size_t steps = 0; scope && steps <= size_t(items->GetScopeCount()); ++steps) {
            if (scope->Kind == 2 || scope->Kind == 3) break;
            scope = items->GetParentScope(scope);
        }
        if (scope) {
            TLocateRestore restore(loc);
            // Anything but a class is refused here, and the guard restores the located item so
            // that the file search starts from it unchanged.
            if (FindNameInFileScope(name, scopeFile, scope->ItemIndex, false, ii) && loc.Rec &&
                loc.Rec->Kind == ikClass) {
                restore.Keep();
                return true;
            }
        }
    }
    for (int32_t f = firstFile; f <= last; ++f) {
        IPtr<ILangsFileItems> items = ii.LinkedFiles[size_t(f)];
        if (!items) continue;
        std::string key = name;
        TCustomLangLibData* data = items->GetLibData();
        // The key is built anew for each file, because in a module the top-level names are filed
        // with their module.
        if (data && data->Enabled) EncodeModuleQualifiedName(name, items.get(), key);
        loc.Text = key;
        if (!FindTopLevelName(items, f, ii)) continue;
        TLangsVarInfRec* rec = loc.Rec;
        if (rec && (rec->Kind == ikFunction || rec->Kind == ikMethod)) {
            SelectClassMadeForFunction(loc, f);
            return true;
        }
        if (!rec || rec->Kind != ikAlias) return true;
        // Other kinds of alias do not name a type, so the next file is tried. A type-name alias is
        // followed from file f onwards; the files before it are not searched again.
        if (rec->Alias().AliasMode != alTypeName) continue;
        return FindDefinition(rec->TypeName, ii, f, scopeFile, lastFile, noRecord, nesting + 1);
    }
    return false;
}

}  // namespace

bool FindDefinitionInFiles(const std::string& names, TLangsItemInfo& ii, int32_t firstFile, int32_t scopeFile,
                           int32_t lastFile, TLangsLocateRec* locateRec, bool noRecord) {
    if (names.empty() || names[0] == '|') return false;
    TLocateSwap swap(ii, locateRec);
    if (locateRec) ClearLangsLocateRec(*locateRec);
    // Taken after the swap, as CurLocate may now be the caller's record. NoRecord then keeps
    // RecordFoundPlace from replacing the place of a value with that of its type.
    TLangsLocateRec& loc = *ii.CurLocate;
    TPathFlagsGuard pathFlags(ii.Path);
    if (ii.Path) ii.Path->ResolverMark = true;
    TValueGuard<bool> record(loc.NoRecord);
    loc.NoRecord = noRecord;
    return FindDefinition(names, ii, firstFile, scopeFile, lastFile, noRecord, 0);
}

}  // namespace orvik
