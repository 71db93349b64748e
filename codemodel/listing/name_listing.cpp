// Names for completion.
#include "codemodel/listing/name_listing.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/items/item_links.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/listing/listing_guards.h"
#include "codemodel/listing/member_listing.h"
#include "codemodel/listing/root_items.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/resolver/resolver_state.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"

#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace orvik {

namespace {

// Fills the completion list with the names that can be used at the caret: the children of the
// enclosing scopes from the innermost outwards, then the root items of the linked files, with
// separate plain listings for global names and keywords. A scope walk keeps its state in one
// object, so that a child met early can hide a later item, either by its name or by a flag set on
// the item's record. Those flags sit on records in the stores and come off when the walk object
// dies. Entries already in the list count too, so listings can follow one another on one request.
constexpr uint32_t ifUsed = 0x200;  // listed at a nearer occurrence already
constexpr int MaxScopeSteps = 102;  // scopes nest no deeper than the resolver follows them

// The used marks a walk sets; what no later step took off is taken off at the end, so that no
// item keeps a mark into the next listing.
class TUsedMarks {
public:
    ~TUsedMarks() {
        // Clearing a flag that Add has already taken off does no harm, so entries are never
        // removed from FMarked during the walk.
        for (auto& [items, index] : FMarked) {
            TLangsVarInfRec* rec;
            if (items && items->TryGetItem(index, rec)) rec->Flags &= ~ifUsed;
        }
    }
    void Mark(const IPtr<ILangsFileItems>& items, int32_t index) {
        TLangsVarInfRec* rec;
        if (!items || !items->TryGetItem(index, rec) || (rec->Flags & ifUsed)) return;
        rec->Flags |= ifUsed;
        FMarked.emplace_back(items, index);
    }

private:
    // The record is looked up again from store and index at the end, so no record pointer has to
    // stay valid during the walk.
    std::vector<std::pair<IPtr<ILangsFileItems>, int32_t>> FMarked;
};

struct TScopeWalk {
    TLangsItemInfo& Info;
    TCodeCompletionRec& Request;
    TUsedMarks Marks;
    std::set<std::string> Shown;  // names listed from inner scopes
    std::unordered_set<std::string> Present;  // entries of the list before the walk

    // The scope gate: language, the code model's gate, the used mark.
    void Add(const IPtr<ILangsFileItems>& items, int32_t index, int32_t fileIndex, bool hidePrivate, bool inScope) {
        TLangsVarInfRec* rec;
        if (!items->TryGetItem(index, rec)) return;
        if (!ItemVisibleInLanguage(Info, *rec, items.get())) return;
        // A mark is used up by the first visit: it keeps the item out once, and a second visit
        // would get past this test.
        if (rec->Flags & ifUsed) {
            rec->Flags &= ~ifUsed;
            return;
        }
        // Only children of scopes enter Shown, so a local name hides outer and global ones, while
        // equal global names from two files do not hide each other here.
        if (!Shown.empty() && Shown.count(rec->Name)) return;
        TStringListUTF8& list = Request.List();
        if (!AddCompletionCodeItem(Info, Request, items, index, fileIndex, hidePrivate)) return;
        // An entry the list held before the walk (a global listed just before) is not listed twice.
        if (!Present.empty() && Present.count(list.Get(list.Count() - 1))) {
            // Present holds whole entry texts, and the text is known only once the gate has added
            // the entry, so a duplicate is taken back off the end.
            list.Delete(list.Count() - 1);
            return;
        }
        if (inScope) Shown.insert(rec->Name);
    }

    // A child that refers to another item marks that item used.
    void MarkReferenced(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& child) {
        // The target is taken from DefRef when that is a valid index in the same store; a child
        // that refers to itself, or has no valid index, is looked up by name instead.
        if (child.DefKind() != 2) return;
        if (items->IsValidIndex(child.Rare().DefRef) && child.Rare().DefRef != child.Index) {
            Marks.Mark(items, child.Rare().DefRef);
            return;
        }
        TLocateRecordGuard guard(Info);
        if (ResolveNameAt(child.Name, Info, 1, -2)) Marks.Mark(Info.CurLocate->Items, Info.CurLocate->ItemIndex);
    }
};

}  // namespace

// Lists scopes before files, because the names collected from the scopes must be known when the
// global names are tested against them.
void ListScopeNames(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    TScopeWalk walk{itemInfo, request, {}, {}, {}};
    TStringListUTF8& list = request.List();
    for (int i = 0; i < list.Count(); ++i) walk.Present.insert(list.Get(i));
    IPtr<ILangsFileItems> fileItems = itemInfo.FileItems;
    bool caseSensitive = itemInfo.Opts && itemInfo.Opts->CaseSensitive;
    if (fileItems) {
        // A scope of kind 6 moves the position during the walk, so the guard spans the whole loop
        // and ends before the linked files are listed.
        resolver::TPositionGuard position(itemInfo);
        int32_t caret = itemInfo.CaretPos;
        TScopeRangeRec* scope = fileItems->FindScopeAt(caret);
        // A chain of parents never holds more scopes than the store.
        for (int steps = MaxScopeSteps; scope && steps > 0; --steps) {
            // Works on a copy, and the parent is later fetched through the copied index, so the
            // step does not depend on the old pointer after the listing calls.
            TScopeRangeRec current = *scope;
            if (current.Kind == 6) {
                itemInfo.MoveTo(current.StartPos + 1);
                TLocateRecordGuard locate(itemInfo);
                ListMembersAfterDot(itemInfo, request, 3);
            } else {
                IPtr<ILangsFileItems> items = current.Rare().ScopeItems ? current.Rare().ScopeItems : fileItems;
                TLangsVarInfRec* owner;
                if (items->TryGetItem(current.ItemIndex, owner)) {
                    TIntArray children = GetItemSortedChildren(*owner, items.get(), caseSensitive);
                    for (int32_t child : children) {
                        TLangsVarInfRec* rec;
                        if (!items->TryGetItem(child, rec)) continue;
                        // Marking works forward only: a target visited later is skipped, while one
                        // already listed stays in the list and carries its mark until the walk
                        // ends.
                        walk.MarkReferenced(items, *rec);
                        walk.Add(items, child, 0, false, true);
                    }
                }
            }
            scope = fileItems->GetParentScope(fileItems->GetScopeRec(current.Index));
        }
    }
    TLangsFileItemsArray files = itemInfo.GetLinkedFiles();
    TCustomLangLibData* ownData = fileItems ? fileItems->GetLibData() : nullptr;
    bool modules = ownData && ownData->Enabled;
    for (size_t i = 0; i < files.size(); ++i) {
        const IPtr<ILangsFileItems>& items = files[i];
        if (!items) continue;
        if (i > 0 && modules) {
            // Another module's names are reached through imports only: it gives no global names.
            TCustomLangLibData* data = items->GetLibData();
            if (data && data->Enabled) continue;
        }
        // Language 0 takes the groups of all languages, as Add does its own language test. Private
        // items are hidden from the second file on, and the first file shows its own.
        for (int32_t index : GetRootItemIndexes(items.get(), 0, caseSensitive))
            walk.Add(items, index, int32_t(i), i > 0, false);
    }
}

void ListTypeOrScope(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    request.KeepInterfaces = true;
    if (!itemInfo.DefInfo.ObjectName.empty()) ListMembersAfterDot(itemInfo, request, 0);
    else ListScopeNames(itemInfo, request);
}

// Does not use the completion gate, so the value type and item filter of the request are tested
// here, and entries are added without an object. With firstFileOnly and an empty first slot
// nothing is listed.
void ListGlobalNames(TLangsItemInfo& itemInfo, TCodeCompletionRec& request, bool namesOnly, bool firstFileOnly) {
    TLangsFileItemsArray files = itemInfo.GetLinkedFiles();
    TStringListUTF8& list = request.List();
    // An entry the list holds already (a name in scope listed just before) is not listed twice.
    std::unordered_set<std::string> present;
    for (int i = 0; i < list.Count(); ++i) present.insert(list.Get(i));
    auto add = [&](const std::string& text) {
        if (present.insert(text).second) list.Add(text);
    };
    for (size_t i = 0; i < files.size() && !(firstFileOnly && i > 0); ++i) {
        const IPtr<ILangsFileItems>& items = files[i];
        if (!items) continue;
        for (int32_t index : GetRootItemIndexes(items.get(), itemInfo.LangKind, itemInfo.CaseSensitive)) {
            TLangsVarInfRec* rec;
            if (!items->TryGetItem(index, rec) || (rec->Flags & ifInternal)) continue;
            std::string name;
            DecodeItemText(rec->Name, false, name);
            // The test is on the decoded name, so a leading '@' or '_' is found even if the stored
            // spelling hides it.
            if (name.empty() || name[0] == '@' || name[0] == '_') continue;
            if (request.ValueType != 0 && rec->ValueType != request.ValueType) continue;
            if (request.ItemFilter && !request.ItemFilter(*rec)) continue;
            if (namesOnly) {
                add(name);
            } else {
                std::string text;
                GetItemCompletionText(*rec, text, items.get());
                add(text);
            }
        }
    }
}

void CompleteKeywords(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(itemInfo.LangKind);
    if (!opts) return;
    bool upperFirst = itemInfo.LangKind == 5;
    std::vector<std::string> lines;
    // The test for "this" comes before the change of case, so the word is left out for language 5
    // as well. There "while" becomes "While", since 'w' (119) less 32 is 'W' (87).
    opts->AddKeywordsToList(lines, [upperFirst](std::string& keyword, bool& skip) {
        if (keyword == "this") {
            skip = true;
            return;
        }
        if (upperFirst && !keyword.empty() && keyword[0] >= 'a' && keyword[0] <= 'z') keyword[0] = char(keyword[0] - 32);
    });
    TStringListUTF8& list = request.List();
    for (const std::string& line : lines) list.Add(line);
}

}  // namespace orvik
