// The lookup context at the caret.
#include "codemodel/lookup/item_info.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/store/items_dropped.h"
#include "foundation/core/app_events.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/strings.h"

#include <chrono>
#include <thread>

namespace orvik {

// ---- the definition record ----

void ResetDefInfoRec(TLangsDefInfoRec& rec) { ClearDefInfo(rec); }

// ---- TLangsItemInfo ----

namespace {

// Keeps a lookup context in step with its store: which language rules at the caret, which stores a
// lookup may search and where its result goes. A change of store, position, forced language or
// scope ends in UpdateLanguage, which picks the language and lets ApplyLanguage rebuild the
// options and LinkedFiles. A subscribed context also follows swapped stores and empties lookup
// records that refer to a dropped one. Paths and the current lookup record are raw pointers that
// may belong to callers, so they are switched here but not freed.
bool LocateUses(const TLangsLocateRec& loc, const ILangsFileItems* items) {
    if (loc.Items.get() == items || loc.SecondItems.get() == items || loc.ThirdItems.get() == items) return true;
    for (const TFileAndIndexRec& f : loc.Files)
        if (f.Items.get() == items) return true;
    return false;
}

// The located item points into the store: it goes with the store's items.
void ForgetDroppedItems(TLangsItemInfo& info, const ILangsFileItems* items) {
    // Locate and CurLocate are usually the same record; the second test covers a caller's record
    // without clearing one record twice.
    if (LocateUses(info.Locate, items)) ClearLangsLocateRec(info.Locate);
    if (info.CurLocate && info.CurLocate != &info.Locate && LocateUses(*info.CurLocate, items))
        ClearLangsLocateRec(*info.CurLocate);
}

}  // namespace

// Opts gets the default options at once, so it is valid before a store is bound. Without subscribe
// neither notice arrives, and the context keeps the store it was given until SetFileItems is
// called.
TLangsItemInfo::TLangsItemInfo(bool subscribe)
    : Opts(GetLangsOptsList()->Default), CurLocate(&Locate), FOwnPath(std::make_unique<TLangsPathInfo>()) {
    Path = FOwnPath.get();
    ClearLangsLocateRec(Locate);
    if (subscribe) {
        RegisterAppEvent(LangsFileStateEvent(), AppEventMethod(this, &TLangsItemInfo::FileStateChanged));
        AddItemsDroppedHandler(this, [this](ILangsFileItems* items) { ForgetDroppedItems(*this, items); });
        FSubscribed = true;
    }
}

TLangsItemInfo::~TLangsItemInfo() {
    // Both registrations hold this object's address, so they must go before the object does;
    // FSubscribed mirrors the constructor's choice.
    if (FSubscribed) {
        UnregisterAppEvent(LangsFileStateEvent(), AppEventMethod(this, &TLangsItemInfo::FileStateChanged));
        RemoveItemsDroppedHandler(this);
    }
    // pushed paths of callers stay theirs; the own path goes with FOwnPath
    PathStack.clear();
    Path = nullptr;
}

void TLangsItemInfo::FileStateChanged(void* data, bool&, int&) {
    auto* d = static_cast<TLangsFileStateData*>(data);
    // The event reports the state changes of other files too; only a swap in the file bound here
    // matters.
    if (!d || d->State != TLangsFileState::ItemsSwapped || !File || d->File != File.get()) return;
    IPtr<ILangsFileItems> items;
    d->File->GetItems(items);
    SetFileItems(items);
}

void TLangsItemInfo::SetFileItems(const IPtr<ILangsFileItems>& items) {
    // Binding the same store again is a no-op and keeps the caret position; a different store
    // moves it to 1.
    if (items == FileItems) return;
    FileItems = items;
    // File must be set before the refresh, because UpdateLanguage falls back on its highlighter
    // kind.
    File = items ? items->GetFile() : nullptr;
    RefreshAt(1);
}

void TLangsItemInfo::MoveTo(int32_t pos) {
    CaretPos = pos;
    UpdateLanguage();
}

void TLangsItemInfo::RefreshAt(int32_t pos) {
    // Zero defeats the "same language" shortcuts in UpdateLanguage, so the options and LinkedFiles
    // are rebuilt even when the language stays the same.
    LangKind = 0;
    MoveTo(pos < 0 ? CaretPos : pos);
}

void TLangsItemInfo::SetLanguage(uint8_t langKind) {
    FForcedLang = langKind;
    RangeStart = RangeEnd = 0;
    UpdateLanguage();
}

void TLangsItemInfo::SetWideScope(bool value) {
    if (value == WideScope) return;
    WideScope = value;
    // The scope decides which stores ApplyLanguage collects, so LinkedFiles has to be rebuilt
    // although neither position nor language changed.
    RefreshAt(-1);
}

// Hands out a copy, so a caller can keep iterating while a move to another language rebuilds
// LinkedFiles.
TLangsFileItemsArray TLangsItemInfo::GetLinkedFiles() const { return LinkedFiles; }

bool TLangsItemInfo::GetLinkedFile(int32_t index, IPtr<ILangsFileItems>& items) const {
    if (index < 0 || size_t(index) >= LinkedFiles.size()) {
        items = nullptr;
        return false;
    }
    items = LinkedFiles[size_t(index)];
    return true;
}

int32_t TLangsItemInfo::IndexOfLinkedFile(const IPtr<ILangsFileItems>& items) const {
    if (!items) return -1;
    uint64_t id = items->GetInstanceId();
    for (size_t i = 0; i < LinkedFiles.size(); ++i)
        if (LinkedFiles[i] && LinkedFiles[i]->GetInstanceId() == id) return int32_t(i);
    return -1;
}

// Chooses the language in this order: none without a store, the forced one, the range at CaretPos,
// then the file's own kind. A range of 0 to 0 marks the last case and the forced one.
void TLangsItemInfo::UpdateLanguage() {
    if (!FileItems) {
        LangKind = 0;
        Opts = GetLangsOptsList()->Default;
        LinkedFiles.clear();
        CaseSensitive = false;
        return;
    }
    if (FForcedLang != 0) {
        RangeStart = RangeEnd = 0;
        if (FForcedLang != LangKind) ApplyLanguage(FForcedLang);
        return;
    }
    uint8_t candidate;
    const THLRangeRec* range = nullptr;
    if (FileItems->FindLangRange(CaretPos, range) && range) {
        RangeStart = range->StartPos;
        RangeEnd = range->EndPos;
        candidate = range->LangKind;
    } else {
        RangeStart = RangeEnd = 0;
        candidate = File ? File->GetHighlighterKind() : 0;
    }
    // Moving from one range of kind 6 to another updates RangeStart and RangeEnd above but keeps
    // the linked stores. Kind 0 does not take this shortcut, since it also stands for "refresh
    // needed".
    if (candidate == LangKind && LangKind != 0) return;
    ApplyLanguage(candidate);
}

// Needs a bound store: FileItems is used unchecked, and UpdateLanguage returns early when there is
// none.
void TLangsItemInfo::ApplyLanguage(uint8_t langKind) {
    LangKind = langKind;
    Opts = GetLangsOptsList()->GetOpts(LangKind);
    CaseSensitive = Opts->CaseSensitive;
    LinkedFiles.clear();
    if (WideScope) FileItems->GetLanguageStores(LangKind, LinkedFiles);
    else FileItems->GetLinkedStores(LangKind, LinkedFiles);
}

void TLangsItemInfo::PushPath(TLangsPathInfo* newPath) {
    // The current path is saved even when newPath is null, so each push can be matched by one
    // PopPath.
    PathStack.push_back(Path);
    if (newPath) Path = newPath;
}

void TLangsItemInfo::PopPath() {
    if (PathStack.empty()) return;
    Path = PathStack.back();
    PathStack.pop_back();
}

void TLangsItemInfo::ResetLocate(bool clearSegments) {
    // Clears the record CurLocate points to, which need not be the context's own Locate.
    ClearLangsLocateRec(*CurLocate);
    if (Path) Path->Clear(clearSegments);
}

void TLangsItemInfo::GetLocatedSegmentArgs(std::string& text) const {
    text.clear();
    int32_t segment = CurLocate->SegmentIndex;
    if (!Path || segment < 0 || segment >= Path->SegmentCount()) return;
    Path->GetSegmentArgs(segment, text);
    text = Trim(text);
}

// Prepares the context for a new request; the bound store, CaretPos, the language and the paths
// are left alone.
void TLangsItemInfo::Reset() {
    for (std::string* s : {&LineText, &ResolverText1, &ResolverText2, &ResolverText4, &ResolverText5, &CaretLineText,
                           &ContextName, &FilterText, &DocumentName, &ResolverText6})
        s->clear();
    LineStart = 0;  // a position, 0-based like every position here
    CaretCol = 0;  // an offset in LineText, from 0
    ContextPos = 0;
    RangeStart = 0;
    Mark = -1;
    Position = -1;
    Flags = DefaultFlags;
    ClearItemRec();
}

// The exchange lets just one caller win. A caller that gets true must call EndBusy; one that gets
// false must not, or it would release the other's guard. The wait is 300 sleeps of at least 1 ms
// each.
bool TLangsItemInfo::BeginBusy() {
    bool expected = false;
    if (Busy.compare_exchange_strong(expected, true)) return true;
    for (int i = 0; i < 300 && Busy.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
}

void TLangsItemInfo::ClearItemRec() { ItemRec = TLangsItemInfoRec(); }

void TLangsItemInfo::AppendLangRange(uint8_t langKind, int32_t start, int32_t end, int32_t extra,
                                     THLRangeArray& ranges) {
    ranges.push_back(THLRangeRec{langKind, start, end, extra});
}

// Goes by the kind of the whole file, not by the range at the caret; LangKind serves only when no
// file is bound. With a file of kind 1, items of kinds 5, 6 and 24 are visible; with kind 12, only
// items of kind 12. An item whose file carries flag 11 passes in either case.
bool ItemVisibleInLanguage(const TLangsItemInfo& itemInfo, const TLangsVarInfRec& item, ILangsFileItems* items) {
    IPtr<ILangsFile> itemFile = items ? items->GetFile() : nullptr;
    if (itemFile && itemFile->HasFlag(11)) return true;
    uint8_t caretKind = itemInfo.File ? itemInfo.File->GetHighlighterKind() : itemInfo.LangKind;
    switch (caretKind) {
        case 1: case 5: case 6: case 24:
            return item.LangKind == 5 || item.LangKind == 6 || item.LangKind == 24;
        default:
            return item.LangKind == caretKind;
    }
}

void TLangsItemInfo::ClearDeclResults() {
    CaretExpression.clear();
    HintDescription.clear();
    HintSignature.clear();
    ParamHint.clear();
    ParamNames.clear();
    DeclKind = 0;
    DeclHasParams = false;
    DeclPos = DeclItem = OtherDeclItem = -1;
    DeclFile.clear();
    OtherDeclFile.clear();
    DeclWord.clear();
    DeclCaretCol = DeclCaretLine = 0;
}

}  // namespace orvik
