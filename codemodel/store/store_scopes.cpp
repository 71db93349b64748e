// The file items store: scopes of the text and ranges written in another language.
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/text/text_scan.h"

#include <mutex>

namespace orvik {

namespace {

// Records the nested scopes of a text and the stretches written in another language, and answers
// which scope, variables or language belong to a position. Scopes lie in one flat array and refer
// to each other by index, with a parent added before its children. FindScopeAt walks down from the
// top scopes, and the variable names come from the item that opened the scope found. One mutex
// shared by all TScopeEntries objects guards their lists, which are created on first use.
std::mutex& ScopeEntriesLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

TScopeEntries::TScopeEntries(const TScopeEntries& other) {
    std::lock_guard lock(ScopeEntriesLock());
    FList = other.FList;
}

TScopeEntries& TScopeEntries::operator=(const TScopeEntries& other) {
    if (this == &other) return *this;
    // Declared before the lock and therefore destroyed after it, so the old list is not freed
    // while the shared mutex is held.
    IPtr<IFPList> old;
    std::lock_guard lock(ScopeEntriesLock());
    old = std::move(FList);
    FList = other.FList;
    return *this;
}

TScopeEntries& TScopeEntries::operator=(const IPtr<IFPList>& list) {
    // As in the copy assignment, the old list outlives the lock.
    IPtr<IFPList> old;
    std::lock_guard lock(ScopeEntriesLock());
    old = std::move(FList);
    FList = list;
    return *this;
}

IFPList* TScopeEntries::get() const {
    std::lock_guard lock(ScopeEntriesLock());
    // The list is created under the lock, so two threads asking at once get the same one. The
    // pointer returned is not counted and relies on this object keeping the list.
    if (!FList) FList = NewList();
    return FList.get();
}

void InitScopeRangeRec(TScopeRangeRec& rec) {
    rec = TScopeRangeRec();
    rec.Index = -1;
    rec.ItemIndex = -1;
    rec.ParentScope = -1;
}

int32_t TILangsFileItems::AddScopeRange(int32_t parentScope, int32_t itemIndex, uint8_t kind,
                                        const IPtr<ILangsFileItems>& scopeItems, int32_t value, int32_t startPos,
                                        int32_t endPos, const IPtr<IInterface>& data) {
    int32_t index = int32_t(FInfo.Scopes.size());
    TScopeRangeRec rec;
    InitScopeRangeRec(rec);
    rec.Index = index;
    rec.ItemIndex = itemIndex;
    rec.ParentScope = parentScope;
    rec.StartPos = startPos;
    rec.EndPos = endPos;
    rec.Kind = kind;
    // The rare part is made only when one of its values is set, so plain scopes do without it.
    if (scopeItems || value || data) {
        TScopeRangeRare& rare = rec.EditRare();
        rare.ScopeItems = scopeItems;
        rare.Data = data;
        rare.Value = value;
    }
    // Adding can move the whole array, so a TScopeRangeRec pointer obtained earlier must not be
    // used afterwards.
    FInfo.Scopes.push_back(std::move(rec));
    // A parent has to be an earlier scope; with -1 or an index not below the new one the scope
    // becomes a top scope. The walk in FindScopeAt relies on child indexes being larger.
    if (parentScope >= 0 && parentScope < index) FInfo.Scopes[size_t(parentScope)].ChildScopes.push_back(index);
    else FInfo.TopScopes.push_back(index);
    if (TCustomLangLibData* d = GetLibData()) d->ScopeAdded(FInfo.Scopes[size_t(index)]);
    return index;
}

TScopeRangeRec* TILangsFileItems::FindScopeAt(int32_t pos) {
    if (pos < 0) return nullptr;
    // Both ends count as inside. With scopes 0 to 10 and 10 to 20 on one level, position 10
    // belongs to the one listed first.
    auto contains = [pos](const TScopeRangeRec& s) { return s.StartPos <= pos && pos <= s.EndPos; };
    TScopeRangeRec* found = nullptr;
    for (int32_t top : FInfo.TopScopes) {
        TScopeRangeRec* s;
        if (TryGetScope(top, s) && contains(*s)) {
            found = s;
            break;
        }
    }
    // Depth first: the first matching child of each level; indexes only point to later scopes,
    // so the walk ends.
    while (found) {
        // The innermost match is wanted: with 0 to 100 holding 10 to 50 holding 20 to 30, position
        // 25 gives the last one and position 60 the first.
        TScopeRangeRec* next = nullptr;
        for (int32_t child : found->ChildScopes) {
            TScopeRangeRec* s;
            if (child > found->Index && TryGetScope(child, s) && contains(*s)) {
                next = s;
                break;
            }
        }
        if (!next) break;
        found = next;
    }
    return found;
}

TScopeRangeRec* TILangsFileItems::GetParentScope(const TScopeRangeRec* scope) {
    TScopeRangeRec* parent = nullptr;
    if (scope && scope->ParentScope >= 0) TryGetScope(scope->ParentScope, parent);
    return parent;
}

// There is no range check here, so the index must be valid; TryGetScope is for indexes that may
// not be.
TScopeRangeRec* TILangsFileItems::GetScopeRec(int32_t index) { return &FInfo.Scopes[size_t(index)]; }

bool TILangsFileItems::TryGetScope(int32_t index, TScopeRangeRec*& scope) {
    scope = index >= 0 && size_t(index) < FInfo.Scopes.size() ? &FInfo.Scopes[size_t(index)] : nullptr;
    return scope != nullptr;
}

bool TILangsFileItems::GetScopeVarNames(std::vector<std::string>& names, int32_t pos) {
    names.clear();
    TScopeRangeRec* scope = FindScopeAt(pos);
    TIntArray members;
    if (!scope) {
        // Outside every scope the names come from the global items.
        members = GetGlobalIndex(nullptr);
    } else {
        TLangsVarInfRec* opener;
        // Only a scope of kind 0 whose opening item exists can list variables; any other gives
        // false and no names.
        if (scope->Kind != 0 || !TryGetItem(scope->ItemIndex, opener)) return false;
        bool caseSensitive;
        members = GetChildIndexes(opener->Members, caseSensitive);
        if (members.empty()) return false;
    }
    for (int32_t i : members) {
        TLangsVarInfRec* r;
        if (TryGetItem(i, r) && r->Kind == ikVar) names.push_back(r->Name);
    }
    return !names.empty();
}

bool TILangsFileItems::GetScopeVarNamesAt(std::vector<std::string>& names, int32_t line, int32_t column) {
    int index;
    names.clear();
    // The shared pointer keeps the text alive while the string view into it is in use. A missing
    // text is treated as an empty one.
    const std::shared_ptr<const std::string> text = GetSharedSourceText();
    if (!LineColToCharIndex(text ? std::string_view(*text) : std::string_view(), line, column, 0, index)) return false;
    return GetScopeVarNames(names, index);
}

void TILangsFileItems::AppendScopeText(TScopeRangeRec* scope, const std::string& text) {
    if (!scope) return;
    TItemText& scopeText = scope->EditRare().Text;
    // The mark before each text keeps neighbours apart: after "ab" and "cd" a search for "bc"
    // finds nothing, while "b" still matches inside the first.
    scopeText += '\x01';
    scopeText += text;
}

bool TILangsFileItems::ScopeTextContains(const TScopeRangeRec* scope, const std::string& text) {
    return scope && scope->Rare().Text.find(text) != std::string::npos;
}

// ---- language ranges ----

void TILangsFileItems::AddLangRange(uint8_t langKind, int32_t startPos, int32_t endPos, int32_t value) {
    if (ReadOnly) return;
    FInfo.LangRanges.push_back(THLRangeRec{langKind, startPos, endPos, value});
}

int32_t TILangsFileItems::FindLangRangeIndex(int32_t pos) {
    // Ranges are tried in the order they were added and both ends count as inside, so where two
    // overlap the earlier one wins.
    for (size_t i = 0; i < FInfo.LangRanges.size(); ++i)
        if (FInfo.LangRanges[i].StartPos <= pos && pos <= FInfo.LangRanges[i].EndPos) return int32_t(i);
    return -1;
}

bool TILangsFileItems::FindLangRange(int32_t pos, const THLRangeRec*& range) {
    int32_t i = FindLangRangeIndex(pos);
    // The pointer goes into the array and is valid only until another range is added.
    range = i >= 0 ? &FInfo.LangRanges[size_t(i)] : nullptr;
    return range != nullptr;
}

uint8_t TILangsFileItems::GetLanguageKindAt(int32_t pos) {
    int32_t i = FindLangRangeIndex(pos);
    return i >= 0 ? FInfo.LangRanges[size_t(i)].LangKind : FileLangKind();
}

}  // namespace orvik
