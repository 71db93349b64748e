#include "editor/highlighters/multi/multi_highlighter.h"
#include "platform/synedit/fast_cast.h"

#include "editor/highlighters/fold_indent_highlighter.h"
#include "editor/highlighters/highlighter_services.h"
#include "editor/highlighters/xml_highlighter_base.h"
#include "foundation/core/base.h"
#include "foundation/text/strings.h"
#include "foundation/threads/waits.h"
#include "platform/synedit/range_list.h"
#include "platform/synedit/text_lines.h"

#include <algorithm>
#include <string_view>
#include <typeinfo>

namespace orvik {

namespace {

TSynCommonFoldHighlighter* AsCommon(TSynCustomHighlighter* h) { return FastCast<TSynCommonFoldHighlighter>(h); }
TSynCustomFoldHighlighter* AsFold(TSynCustomHighlighter* h) { return FastCast<TSynCustomFoldHighlighter>(h); }

// The fold state of one range taken over by another (the range type and flags stay).
void CopyFoldState(const TSynCustomHighlighterRange& src, TSynCustomHighlighterRange& dst) {
    dst.FoldStack = src.FoldStack;
    dst.CodeFoldStackSize = src.CodeFoldStackSize;
    dst.MinimumCodeFoldBlockLevel = src.MinimumCodeFoldBlockLevel;
    dst.MinimumNestFoldBlockLevel = src.MinimumNestFoldBlockLevel;
}

const char* const kSelfDefault =
    "It is not good to set the DefaultHighlighter of a SynMultiSyn to the SynMultiSyn itself. Please do not try "
    "this again";

}  // namespace

// TSynHighlighterMultiRange ------------------------------------------------------------------

std::unique_ptr<TSynCustomHighlighterRange> TSynHighlighterMultiRange::Clone() const {
    auto r = std::make_unique<TSynHighlighterMultiRange>();
    r->Assign(*this);
    return r;
}

int TSynHighlighterMultiRange::Compare(const TSynCustomHighlighterRange& other) const {
    int c = TSynCommonFoldRange::Compare(other);
    if (c != 0 || this == &other) return c;
    return CompareOwn(static_cast<const TSynHighlighterMultiRange&>(other));  // same class: checked by the base
}

int TSynHighlighterMultiRange::CompareOwn(const TSynHighlighterMultiRange& o) const {
    if (SchemeIndex != o.SchemeIndex) return SchemeIndex < o.SchemeIndex ? -1 : 1;
    if (Stack.size() != o.Stack.size()) return Stack.size() < o.Stack.size() ? -1 : 1;
    for (std::size_t i = 0; i < Stack.size(); ++i)
        if (Stack[i] != o.Stack[i]) return Stack[i] < o.Stack[i] ? -1 : 1;
    return 0;
}

[[gnu::hot]] void TSynHighlighterMultiRange::Assign(const TSynCustomHighlighterRange& src) {
    TSynCommonFoldRange::Assign(src);
    if (auto* s = FastCast<const TSynHighlighterMultiRange>(&src)) {
        SchemeIndex = s->SchemeIndex;
        if (!Stack.empty() || !s->Stack.empty()) Stack = s->Stack;
    }
}

void TSynHighlighterMultiRange::Clear() {
    TSynCommonFoldRange::Clear();
    SchemeIndex = -1;
    Stack.clear();
}

std::size_t TSynHighlighterMultiRange::Hash() const {
    std::size_t h = TSynCommonFoldRange::Hash();
    h ^= std::size_t(std::uint32_t(SchemeIndex + 1)) * 0x27d4eb2du;
    for (std::uintptr_t v : Stack) h = (h * 31) ^ std::size_t(v);
    return h;
}

void TSynHighlighterMultiRange::Push(std::uintptr_t value) { Stack.push_back(value); }

std::uintptr_t TSynHighlighterMultiRange::Pop() {
    if (Stack.empty()) return 0;
    std::uintptr_t v = Stack.back();
    Stack.pop_back();
    return v;
}

// TMultiScheme --------------------------------------------------------------------------------

TMultiScheme::TMultiScheme(TMultiSchemeList& owner, int index)
    : FOwner(owner), FIndex(index), FMarkerAttri(std::make_unique<TSynMultiHighlighterAttributes>("Marker")) {
    FMarkerAttri->SetBackground(clYellow);
    FMarkerAttri->SetStyle(fsBold);
    FMarkerAttri->SaveDefaultValues();
    FMarkerAttri->OnChange = [this](TSynHighlighterAttributes&) { Changed(); };
}

TMultiScheme::~TMultiScheme() { FMarkerAttri->OnChange = nullptr; }

std::string TMultiScheme::Folded(const std::string& s) const {
    if (FCaseSensitive) return s;
    std::string out = s;
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - ('a' - 'A'));
    return out;
}

void TMultiScheme::SetStartExpr(const std::string& value) {
    const bool differs = Folded(value) != Folded(FStartExpr);
    FStartExpr = value;
    UpdateMarkers();
    if (differs) Changed();
}

void TMultiScheme::SetEndExpr(const std::string& value) {
    const bool differs = Folded(value) != Folded(FEndExpr);
    FEndExpr = value;
    UpdateMarkers();
    if (differs) Changed();
}

void TMultiScheme::SetHasMarkers(bool value) {
    FHasMarkers = value;
    UpdateMarkers();
}

void TMultiScheme::SetCaseSensitive(bool value) {
    FCaseSensitive = value;
    Changed();
}

void TMultiScheme::SetHighlighter(TSynCustomHighlighter* value) {
    TSynMultiSyn& owner = FOwner.Owner();
    // The multi highlighter cannot highlight its own blocks: it would call itself without end.
    if (value == &owner) value = nullptr;
    if (value == FHighlighter) return;
    TSynHighlighterObserver& observer = owner;
    if (FHighlighter) FHighlighter->RemoveObserver(&observer);
    FHighlighter = value;
    if (FHighlighter) FHighlighter->AddObserver(&observer);
    Changed();
}

void TMultiScheme::SetMarkerAttri(const TSynHighlighterAttributes& value) {
    FMarkerAttri->Assign(value);  // reports the change through OnChange
}

std::string TMultiScheme::SchemeName() const {
    return FSchemeName.empty() ? "TMultiScheme" + std::to_string(FIndex) : FSchemeName;
}

void TMultiScheme::Changed() { FOwner.ItemChanged(*this); }

void TMultiScheme::UpdateMarkers() {
    if (FHasMarkers) FOwner.Owner().UpdateMarkersOf(*this);
}

// TMultiSchemeList ----------------------------------------------------------------------------

TMultiScheme& TMultiSchemeList::Add() {
    FItems.push_back(std::make_unique<TMultiScheme>(*this, Count()));
    return *FItems.back();
}

void TMultiSchemeList::Clear() {
    for (auto& s : FItems) s->SetHighlighter(nullptr);
    FItems.clear();
}

void TMultiSchemeList::ItemChanged(TMultiScheme&) {
    FOwner.FSubInfoValid = false;
    if (!FOwner.FDestroying) FOwner.SchemesChanged();
}

// TSynMultiSyn --------------------------------------------------------------------------------

SYN_DEFINE_MULTI_CLASS(TSynMultiSyn, TSynCustomMultiHighlighter)

TSynMultiSyn::TSynMultiSyn() : TSynMultiSyn(!IsMainThread(false)) {}

TSynMultiSyn::TSynMultiSyn(bool ownInstances) : FOwnInstances(ownInstances) {
    FSchemes = std::make_unique<TMultiSchemeList>(*this);
}

TSynMultiSyn::~TSynMultiSyn() {
    FDestroying = true;
    for (TSynEditStrings* lines : FAttached)
        for (TSynCustomHighlighter* h : SubHighlighters()) h->DetachFromLines(lines);
    FSchemes->Clear();
    SetDefaultHighlighter(nullptr);
    FMarkers.clear();
    FCurHighlighter = nullptr;
    FOwned.clear();
}

void TSynMultiSyn::InitHighlighter() {
    TSynCustomMultiHighlighter::InitHighlighter();
    FCurHighlighter = HighlighterOf(FCurScheme);
}

std::unique_ptr<TSynCustomHighlighterRange> TSynMultiSyn::CreateRange() const {
    return std::make_unique<TSynHighlighterMultiRange>();
}


TSynCustomHighlighter* TSynMultiSyn::CreateSubHighlighter(const TSynHighlighterClass& cls) {
    if (!FOwnInstances) return SharedHighlighter(cls);
    std::unique_ptr<TSynCustomHighlighter> h =
        cls.CreateWithOwnInstances ? cls.CreateWithOwnInstances() : cls.Create ? cls.Create() : nullptr;
    if (!h) return nullptr;
    FOwned.push_back(std::move(h));
    return FOwned.back().get();
}

TMultiScheme& TSynMultiSyn::AddScheme(TSynCustomHighlighter* highlighter, const std::string& startExpr,
                                      const std::string& endExpr, bool caseSensitive, bool hasMarkers) {
    TMultiScheme& s = FSchemes->Add();
    s.SetHighlighter(highlighter);
    s.SetStartExpr(startExpr);
    s.SetEndExpr(endExpr);
    s.SetCaseSensitive(caseSensitive);
    s.SetHasMarkers(hasMarkers);
    if (highlighter && highlighter != this) highlighter->Enabled = true;
    return s;
}

void TSynMultiSyn::UpdateMarkersOf(TMultiScheme& scheme) {
    auto update = [&](int& index, const std::string& text, bool open) {
        if (index < 0) {
            auto m = std::make_unique<TMultiMarker>();
            m->SchemeIndex = scheme.Index();
            m->IsOpen = open;
            FMarkers.push_back(std::move(m));
            index = int(FMarkers.size()) - 1;
        }
        TMultiMarker& m = *FMarkers[std::size_t(index)];
        m.Text = text;
        m.Length = int(text.size());
    };
    update(scheme.OpenMarkerIndex, scheme.StartExpr(), true);
    update(scheme.CloseMarkerIndex, scheme.EndExpr(), false);
}

void TSynMultiSyn::SetDefaultHighlighter(TSynCustomHighlighter* value) {
    if (value == FDefaultHighlighter) return;
    if (value == this) throw Exception(kSelfDefault);
    if (value) WordBreakChars = value->WordBreakChars;
    TSynHighlighterObserver& observer = *this;
    if (FDefaultHighlighter) FDefaultHighlighter->RemoveObserver(&observer);
    TSynCustomMultiHighlighter::SetDefaultHighlighter(value);
    if (value) value->AddObserver(&observer);
    if (FCurScheme < 0) FCurHighlighter = value;
    if (!FDestroying) SchemesChanged();
}

int TSynMultiSyn::SchemeCount() const { return FSchemes->Count(); }

[[gnu::hot]] TSynCustomHighlighter* TSynMultiSyn::SchemeHighlighter(int index) const {
    if (index < 0 || index >= SchemeCount()) return nullptr;
    return FSchemes->Item(index).Highlighter();
}

[[gnu::hot]] TSynCustomHighlighter* TSynMultiSyn::HighlighterOf(int scheme) const {
    return scheme < 0 ? FDefaultHighlighter : SchemeHighlighter(scheme);
}

std::vector<TSynCustomHighlighter*> TSynMultiSyn::SubHighlighters() const {
    std::vector<TSynCustomHighlighter*> out;
    auto add = [&](TSynCustomHighlighter* h) {
        if (h && h != this && std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
    };
    add(FDefaultHighlighter);
    for (int i = 0; i < SchemeCount(); ++i) add(FSchemes->Item(i).Highlighter());
    return out;
}

void TSynMultiSyn::SchemesChanged() {
    FSubInfoValid = false;
    FRunEnd = -1;
    FInternMemo.clear();  // it names ranges of sub-highlighters that may be gone
    FDefaultIdle = nullptr;
    FLiveAt = -1;
    FSubsLive = false;
    // Stored ranges may name highlighters or schemes that changed: everything is scanned again.
    if (CurrentRanges()) CurrentRanges()->MarkAllNeedsScan();
    FCurHighlighter = HighlighterOf(FCurScheme);
    DefHighlightChange();
}

void TSynMultiSyn::HighlighterChanged(TSynCustomHighlighter&) {
    if (!FDestroying) DefHighlightChange();
}

void TSynMultiSyn::HighlighterFreed(TSynCustomHighlighter& highlighter) {
    // The observer entry is gone with the highlighter: only forget the pointer.
    if (FDefaultHighlighter == &highlighter) FDefaultHighlighter = nullptr;
    for (int i = 0; i < SchemeCount(); ++i) {
        TMultiScheme& s = FSchemes->Item(i);
        if (s.FHighlighter == &highlighter) s.FHighlighter = nullptr;
    }
    for (auto& b : FBoundedLines)
        if (b.first == &highlighter) b.first = nullptr;
    for (auto& g : FGiven)
        if (g.first == &highlighter) g.first = nullptr;
    FSubInfo.erase(std::remove_if(FSubInfo.begin(), FSubInfo.end(), [&](const TSubInfo& i) { return i.H == &highlighter; }),
                   FSubInfo.end());
    FSubInfoValid = false;
    FPlainFor = nullptr;
    FPlain = nullptr;
    FRunEnd = -1;
    FInternMemo.clear();
    FDefaultIdle = nullptr;
    FLiveAt = -1;
    FSubsLive = false;
    FExactSubs.clear();
    FAllSubsExact = false;
    FCurHighlighter = HighlighterOf(FCurScheme);
    if (!FDestroying) SchemesChanged();
}

// Attributes --------------------------------------------------------------------------------

int TSynMultiSyn::AttrCount() const {
    return SchemeCount() + (FDefaultHighlighter ? TSynCustomMultiHighlighter::AttrCount() : 0);
}

TSynHighlighterAttributes* TSynMultiSyn::Attribute(int index) const {
    if (index < 0) return nullptr;
    if (index < SchemeCount()) return FSchemes->Item(index).MarkerAttri();
    if (!FDefaultHighlighter) return nullptr;
    return TSynCustomMultiHighlighter::Attribute(index - SchemeCount());
}

TSynHighlighterAttributes* TSynMultiSyn::GetDefaultAttribute(int index) const {
    return FCurHighlighter ? FCurHighlighter->GetDefaultAttribute(index) : nullptr;
}

TSynIdentChars TSynMultiSyn::GetIdentChars() const {
    if (FCurHighlighter) return FCurHighlighter->GetIdentChars();
    if (FDefaultHighlighter) return FDefaultHighlighter->GetIdentChars();
    return TSynCustomMultiHighlighter::GetIdentChars();
}

// Line sources ------------------------------------------------------------------------------

void TSynMultiSyn::AttachToLines(TSynEditStrings* lines) {
    TSynCustomMultiHighlighter::AttachToLines(lines);
    if (!lines) return;
    if (std::find(FAttached.begin(), FAttached.end(), lines) == FAttached.end()) FAttached.push_back(lines);
    for (TSynCustomHighlighter* h : SubHighlighters()) h->AttachToLines(lines);
}

void TSynMultiSyn::DetachFromLines(TSynEditStrings* lines) {
    TSynCustomMultiHighlighter::DetachFromLines(lines);
    FAttached.erase(std::remove(FAttached.begin(), FAttached.end(), lines), FAttached.end());
    for (TSynCustomHighlighter* h : SubHighlighters()) h->DetachFromLines(lines);
}

void TSynMultiSyn::SetCurrentLines(TSynEditStrings* lines) {
    if (lines && std::find(FAttached.begin(), FAttached.end(), lines) == FAttached.end()) AttachToLines(lines);
    TSynCustomMultiHighlighter::SetCurrentLines(lines);
    for (TSynCustomHighlighter* h : SubHighlighters()) h->SetCurrentLines(lines);
}

void TSynMultiSyn::BuildSubInfo() {
    std::vector<TSubInfo> info;
    for (TSynCustomHighlighter* h : SubHighlighters()) {
        TSubInfo i;
        i.H = h;
        i.Common = FastCast<TSynCommonFoldHighlighter>(h);
        i.Fold = FastCast<TSynCustomFoldHighlighter>(h);
        // What an earlier table knew of the line it got goes on.
        for (const TSubInfo& old : FSubInfo)
            if (old.H == h) {
                i.Given = old.Given;
                i.HasGiven = old.HasGiven;
            }
        info.push_back(i);
    }
    FSubInfo = std::move(info);
    FSubInfoValid = true;
}

[[gnu::hot]] TSynCommonFoldHighlighter* TSynMultiSyn::CommonOf(TSynCustomHighlighter* h) {
    if (!h) return nullptr;
    const TSubInfo* i = SubInfo(h);
    return i ? i->Common : AsCommon(h);
}

[[gnu::hot]] TSynCustomFoldHighlighter* TSynMultiSyn::FoldOf(TSynCustomHighlighter* h) {
    if (!h) return nullptr;
    const TSubInfo* i = SubInfo(h);
    return i ? i->Fold : AsFold(h);
}

[[gnu::hot]] void TSynMultiSyn::BindSubs() {
    // Shared sub-highlighters serve several multi highlighters: bind them to these lines.
    if (!FSubInfoValid) BuildSubInfo();
    TSynEditStrings* lines = CurrentLines();
    for (const TSubInfo& i : FSubInfo)
        if (i.H->CurrentLines() != lines) i.H->SetCurrentLines(lines);
}

int TSynMultiSyn::PerformScan(int startIndex, int endIndex) {
    std::vector<TSynCustomHighlighter*> subs = SubHighlighters();
    struct TScanning {
        std::vector<TSynCustomHighlighter*>& Subs;
        explicit TScanning(std::vector<TSynCustomHighlighter*>& s) : Subs(s) {
            for (auto* h : Subs) h->SetIsScanning(true);
        }
        ~TScanning() {
            for (auto* h : Subs) h->SetIsScanning(false);
        }
    } scanning(subs);
    // An indentation-folding sub-highlighter decides a line's blocks by the lines below it: the
    // scan starts where it would start its own.
    const TSynEditStrings* lines = CurrentLines();
    if (lines && startIndex > 0 && startIndex <= lines->Count())
        for (TSynCustomHighlighter* h : subs)
            if (auto* indent = FastCast<TSynFoldIdentHighlighter>(h)) {
                int s = startIndex - 1;
                while (s > 0 && indent->IsIndentSkipLine(lines->Get(s))) --s;
                startIndex = std::min(startIndex, s);
            }
    // A common highlighter's working range is a copy of the one it stored (one that keeps more
    // per line, as the XML ones do, is set again at every line).
    FExactSubs.clear();
    for (TSynCustomHighlighter* h : subs)
        if (FastCast<TSynCommonFoldHighlighter>(h) && !dynamic_cast<TSynCustomXmlHighlighter*>(h)) FExactSubs.push_back(h);
    FAllSubsExact = FExactSubs.size() == subs.size();
    FLiveAt = -1;
    const int done = TSynCustomMultiHighlighter::PerformScan(startIndex, endIndex);
    FLiveAt = -1;  // shared sub-highlighters may be used by others before the next scan
    FSubsLive = false;
    return done;
}

// Ranges ------------------------------------------------------------------------------------

const TSynCustomHighlighterRange* TSynMultiSyn::GetRange() {
    return FCurHighlighter ? FCurHighlighter->GetRange() : nullptr;
}

[[gnu::hot]] void TSynMultiSyn::SetRange(const TSynCustomHighlighterRange* range) {
    // A range of this class replaces everything the recorded steps would have noted.
    if (!range || (CurrentRange() && typeid(*range) == typeid(*CurrentRange()))) DropRun();
    else FlushRun();
    // Right after the line before was stored its own range is still the one stored.
    FSubsLive = FLiveAt >= 0 && range && range == FLiveOwn && IsScanning();
    if (!FSubsLive) TSynCustomMultiHighlighter::SetRange(range);
    FCurScheme = OwnRange()->SchemeIndex;
    if (FCurScheme < -1 || FCurScheme >= SchemeCount() || (FCurScheme >= 0 && !SchemeHighlighter(FCurScheme)))
        FCurScheme = -1;
    FCurHighlighter = HighlighterOf(FCurScheme);
    FRestoreSubs = true;  // the sub-highlighters take their own ranges when the line is set
}

void TSynMultiSyn::ResetRange() {
    DropRun();
    FSubsLive = false;
    TSynCustomMultiHighlighter::ResetRange();
    FCurScheme = -1;
    FPrevScheme = -1;
    FCurHighlighter = FDefaultHighlighter;
    if (FDefaultHighlighter) FDefaultHighlighter->ResetRange();
    FRestoreSubs = false;
}

[[gnu::hot]] bool TSynMultiSyn::UpdateRangeInfoAtLine(int index) {
    FlushRun();
    TSynHighlighterRangeList* list = CurrentRanges();
    if (!list) return false;
    bool changed = false;
    if (FCurScheme < 0 && FPrevScheme >= 0) {
        TSynCustomHighlighter* h = HighlighterOf(FPrevScheme);
        if (h && h != FCurHighlighter) changed |= h->UpdateRangeInfoAtLine(index);
    }
    if (FCurScheme >= 0 && FDefaultHighlighter && FDefaultHighlighter != FCurHighlighter) {
        TSynHighlighterRangeList* defList = FDefaultHighlighter->CurrentRanges();
        if (FDefaultSkipped && defList) {
            // Not given this line: its state is still the range it took at the line's start.
            changed |= !defList->IsStored(index) || defList->Range(index) != FDefaultFrom;
            defList->SetRange(index, FDefaultFrom);
        } else {
            changed |= FDefaultHighlighter->UpdateRangeInfoAtLine(index);
            // An empty line that kept the range it started from keeps it on any later line.
            if (FDefaultEmptyOnly && FDefaultFrom && defList && defList->Range(index) == FDefaultFrom &&
                DefaultEmptyLineByRange()) {
                FDefaultIdle = FDefaultFrom;
                FDefaultIdleOf = FDefaultHighlighter;
            }
        }
    }
    TSynHighlighterMultiRange* own = OwnRange();
    int pending = 0;
    const TSynCustomHighlighterRange* stored = nullptr;  // a common fold range of the highlighter in force
    if (FCurHighlighter) {
        // A sub-highlighter's own state (beyond the fold state copied below) counts as a change too.
        changed |= FCurHighlighter->UpdateRangeInfoAtLine(index);
        const TSynHighlighterRangeList* subList = FCurHighlighter->CurrentRanges();
        if (const TSynCustomHighlighterRange* s = subList ? subList->Range(index) : nullptr) {
            own->TSynCommonFoldRange::Assign(*s);  // never a nested multi range's scheme and stack
            if (auto* c = FastCast<const TSynCommonFoldRange>(s)) {
                pending = c->PendingCloses;
                stored = s;
            }
        }
    }
    own->RangeFlags = RangeFlags;
    own->SchemeIndex = FCurScheme;
    own->PendingCloses = FLinePendingCloses + pending;
    RangeKind = unsigned(own->RangeType);
    // The fold state is a copy of the sub-highlighter's stored range: a range interned before
    // from that one, with the same flags and closes and an equal rest, is the answer.
    const TSynCustomHighlighterRange* r = nullptr;
    TInternMemo* memo = nullptr;
    if (stored) {
        if (FInternMemo.empty()) FInternMemo.resize(256);
        // One sub range may end lines of several schemes and stacks: they take different slots.
        const std::size_t top = own->Stack.empty() ? 0 : std::size_t(own->Stack.back());
        const std::size_t slot = (std::size_t(stored->Id()) * 31u + own->RangeFlags * 7u + std::size_t(own->PendingCloses) +
                                  std::size_t(FCurScheme + 1) * 97u + top * 13u + own->Stack.size() * 59u) &
                                 255u;
        memo = &FInternMemo[slot];
        if (memo->Stored == stored && memo->Flags == own->RangeFlags && memo->Pending == own->PendingCloses &&
            typeid(*memo->Interned) == typeid(*own) && memo->Interned->CompareOwn(*own) == 0)
            r = memo->Interned;
    }
    if (!r) {
        r = InternRange(*own);
        if (memo) *memo = {stored, static_cast<const TSynHighlighterMultiRange*>(r), own->RangeFlags, own->PendingCloses};
    }
    changed |= !list->IsStored(index) || list->Range(index) != r;
    list->SetRange(index, r);
    if (IsScanning()) {
        FLiveAt = index;
        FLiveOwn = r;
    }
    return changed;
}

// Lines and tokens --------------------------------------------------------------------------

[[gnu::hot]] void TSynMultiSyn::SetLine(const std::string& line, int lineIndex) {
    FlushRun();  // the recorded steps read the line before
    AfterConstruction();
    BindSubs();
    FDefaultFrom = nullptr;
    FDefaultEmptyOnly = false;
    FDefaultSkipped = false;
    // Right after the line before was stored, its sub-highlighters still hold what they stored.
    const bool live = FSubsLive && FLiveAt >= 0 && FLiveAt == lineIndex - 1;
    FSubsLive = false;
    FLiveAt = -1;
    if (FRestoreSubs) {
        FRestoreSubs = false;
        auto restore = [&](TSynCustomHighlighter* h) {
            if (!h) return;
            const TSynHighlighterRangeList* list = h->CurrentRanges();
            const TSynCustomHighlighterRange* r = lineIndex > 0 && list ? list->Range(lineIndex - 1) : nullptr;
            if (r) {
                if (!live || !(FAllSubsExact || ExactSub(h))) h->SetRange(r);
                if (h == FDefaultHighlighter) FDefaultFrom = r;
            } else {
                // Never stored there (a highlighter new to the scheme): the fold levels go on.
                h->ResetRange();
                CopyFoldState(*OwnRange(), *h->CurrentRange());
            }
        };
        if (FCurScheme >= 0) restore(FDefaultHighlighter);
        if (FCurScheme < 0 || FCurHighlighter != FDefaultHighlighter) restore(FCurHighlighter);
    }
    // A sub-highlighter may point into the buffer of the line before: until it is given a part of
    // this one, it must not read its line.
    ++FLineSerial;
    FTokenOffset = -1;
    FPrevScheme = FCurScheme;
    FCurMarker = nullptr;
    FPendingTarget = -1;
    FTokenLen = 0;
    FSubLineEnd = INT_MAX;
    FSubLineBounded = false;
    FSubLineUsedUp = false;
    FLineStarted = false;
    FNoHighlighterToken = false;
    FLinePendingCloses = 0;
    FAutoLeaveAt = -1;
    TSynCustomMultiHighlighter::SetLine(line, lineIndex);
}

[[gnu::hot]] bool TSynMultiSyn::GivenThisLine(TSynCustomHighlighter* h) {
    if (const TSubInfo* i = SubInfo(h)) return i->HasGiven && i->Given == FLineSerial;
    for (const auto& g : FGiven)
        if (g.first == h) return g.second == FLineSerial;
    return false;
}

[[gnu::hot]] void TSynMultiSyn::MarkGiven(TSynCustomHighlighter* h) {
    if (TSubInfo* i = SubInfo(h)) {
        i->Given = FLineSerial;
        i->HasGiven = true;
        return;
    }
    for (auto& g : FGiven)
        if (g.first == h) {
            g.second = FLineSerial;
            return;
        }
    FGiven.emplace_back(h, FLineSerial);
}

void TSynMultiSyn::GiveEmptyLine(TSynCustomHighlighter* h, bool record) {
    if (!h) return;
    MarkGiven(h);
    if (TSynCommonFoldHighlighter* c = CommonOf(h)) {
        const bool collecting = c->CollectingNodes;
        if (!record) c->CollectingNodes = false;
        c->SetLineRef("", 0, LineIndex());
        c->CollectingNodes = collecting;
    } else {
        h->SetLine(std::string(), LineIndex());
    }
}

[[gnu::hot]] void TSynMultiSyn::StartLineForSubs() {
    // The default highlighter's line state advances under an embedded block too, unless an empty
    // line is known to keep the range it took (then it gets one only if it is needed on the line).
    if (FCurScheme >= 0 && FDefaultHighlighter && FDefaultHighlighter != FCurHighlighter) {
        const TSynCommonFoldHighlighter* c = CommonOf(FDefaultHighlighter);
        if (FDefaultFrom && FDefaultFrom == FDefaultIdle && FDefaultIdleOf == FDefaultHighlighter && c &&
            !c->CollectingNodes)
            FDefaultSkipped = true;
        else
            GiveEmptyLine(FDefaultHighlighter, true);
        FDefaultEmptyOnly = true;
    }
    FLineStarted = true;
}

std::string& TSynMultiSyn::BoundedBuffer(TSynCustomHighlighter* h) {
    for (auto& b : FBoundedLines)
        if (b.first == h) return b.second;
    for (auto& b : FBoundedLines)
        if (!b.first) {
            b.first = h;
            return b.second;
        }
    FBoundedLines.emplace_back(h, std::string());
    return FBoundedLines.back().second;
}

[[gnu::hot]] void TSynMultiSyn::GiveSubLine(TSynCustomHighlighter* h, int from, int subLineEnd) {
    from = std::clamp(from, 0, LineLen);
    int end = LineLen;
    bool bounded = false;
    if (subLineEnd != INT_MAX && subLineEnd < LineLen - 1) {
        end = std::max(from, subLineEnd + 1);
        bounded = end < LineLen;
    }
    FTokenOffset = from;
    FSubLineEnd = end;
    FSubLineBounded = bounded;
    FSubLineUsedUp = false;
    if (!h) return;
    const bool again = GivenThisLine(h);
    MarkGiven(h);
    if (TSynCommonFoldHighlighter* c = CommonOf(h)) {
        c->ContinuingLine = again;
        if (!bounded) {
            // The rest of the line is the line's own buffer from From on: no copy per switch.
            c->SetLineRef(Line + from, LineLen - from, LineIndex());
        } else {
            // A part that ends before the line's end gets its own terminated copy.
            std::string& buf = BoundedBuffer(h);
            buf.assign(Line + from, std::size_t(end - from));
            c->SetLineRef(buf.c_str(), int(buf.size()), LineIndex());
        }
        c->ContinuingLine = false;
    } else {
        h->SetLine(std::string(Line + from, std::size_t(end - from)), LineIndex());
    }
}

[[gnu::hot]] void TSynMultiSyn::SyncMinLevel(TSynCustomHighlighter* h, bool intoHighlighter) {
    if (!h || !h->CurrentRange()) return;
    TSynHighlighterMultiRange* own = OwnRange();
    TSynCustomHighlighterRange* r = h->CurrentRange();
    own->MinimumCodeFoldBlockLevel = std::min(own->MinimumCodeFoldBlockLevel, r->MinimumCodeFoldBlockLevel);
    own->MinimumNestFoldBlockLevel = std::min(own->MinimumNestFoldBlockLevel, r->MinimumNestFoldBlockLevel);
    if (intoHighlighter) {
        r->MinimumCodeFoldBlockLevel = std::min(own->MinimumCodeFoldBlockLevel, r->CodeFoldStackSize);
        r->MinimumNestFoldBlockLevel = std::min(own->MinimumNestFoldBlockLevel, r->NestFoldStackSize());
    }
}

void TSynMultiSyn::ReturnMarker(TMultiMarker& marker, int flags) {
    if (!FLineStarted) {
        StartLineForSubs();
        GiveEmptyLine(FCurHighlighter, true);
    }
    marker.StartPos = ScanPos;
    marker.Length = std::min(int(marker.Text.size()), LineLen - ScanPos);
    marker.Flags = flags;
    TokenStart = ScanPos;
    FTokenLen = marker.Length;
    ScanPos += marker.Length;
    FCurMarker = &marker;
}

[[gnu::hot]] void TSynMultiSyn::DoSwitch(int target, int flags, int subLineEnd, bool emptySubLine) {
    if (!FLineStarted) {
        StartLineForSubs();
        GiveEmptyLine(FCurHighlighter, true);
    }
    // The default highlighter may be given a part of the line, or be given its line later.
    FDefaultEmptyOnly = false;
    FDefaultSkipped = false;
    if (IsScanning()) SchemeSwitching(target);
    const int from = ScanPos;
    TSynCustomHighlighter* out = FCurHighlighter;
    TSynHighlighterMultiRange* own = OwnRange();
    SyncMinLevel(out, false);
    if (TSynCommonFoldHighlighter* c = CommonOf(out)) {
        FLinePendingCloses += c->CurRange()->PendingCloses;
        c->CurRange()->PendingCloses = 0;
    }
    if (target < -1 || target >= SchemeCount()) target = -1;
    TSynCustomHighlighter* h = HighlighterOf(target);
    if ((flags & msfLeave) && h && out && out != h && !own->Stack.empty() && own->Stack.back() != 0) {
        // A block opened inside the embedded block ends with it: the inner language never sees the
        // lines after it (a declaration run would otherwise reach into the outer text).
        const TSynCustomHighlighterRange* saved = h->RangePool().ById(int(own->Stack.back() - 1));
        TSynCustomFoldHighlighter* inner = FoldOf(out);
        if (saved && inner && out->CurrentRange()) {
            // The saved range holds the block the entry opened; the inner one started there.
            const int entryLevel = saved->NestFoldStackSize();
            if (TSynCommonFoldHighlighter* c = CommonOf(out)) c->AtLineStart = false;
            while (out->CurrentRange()->NestFoldStackSize() > entryLevel) {
                const int before = out->CurrentRange()->NestFoldStackSize();
                inner->EndCodeFoldBlock();
                if (out->CurrentRange()->NestFoldStackSize() >= before) break;
            }
        }
    }
    // A highlighter that gets a part of this line right after its range is set needs no empty
    // line first when that line would leave nothing but the range (set anew here) behind; the
    // nodes it records need this line's index, so not while they are collected.
    const bool partFollows = emptySubLine || !(flags & msfKeepHighlighter);
    auto giveLineStart = [&] {
        if (GivenThisLine(h)) return;
        const TSynCommonFoldHighlighter* c = CommonOf(h);
        if (partFollows && c && !c->CollectingNodes && c->EmptyLineLeavesOnlyItsRange() && SwitchSkipsEmptyLines())
            MarkGiven(h);
        else GiveEmptyLine(h, false);
    };
    if (flags & msfLeave) {
        const std::uintptr_t popped = own->Pop();
        FCurScheme = target;
        FCurHighlighter = h;
        if (h) {
            // The line index of the nodes it records must be this line's.
            giveLineStart();
            const TSynCustomHighlighterRange* r =
                popped ? h->RangePool().ById(int(popped - 1)) : nullptr;
            if (r) {
                h->SetRange(r);
                if (TSynCommonFoldHighlighter* c = CommonOf(h)) {
                    c->CurRange()->PendingCloses = 0;
                    c->AtLineStart = false;
                }
                // The saved lowest levels may be those of the line the block began on: this
                // line's come from the levels in force now and the line's own lowest ones.
                if (TSynCustomHighlighterRange* cur = h->CurrentRange()) {
                    cur->MinimumCodeFoldBlockLevel = cur->CodeFoldStackSize;
                    cur->MinimumNestFoldBlockLevel = cur->NestFoldStackSize();
                }
                SyncMinLevel(h, true);
                // The block opened when the scheme was entered ends here.
                if (TSynCustomFoldHighlighter* f = FoldOf(h)) f->EndCodeFoldBlock();
            } else {
                // Nothing saved (a leave without an entry): start afresh, no block to close.
                h->ResetRange();
            }
        }
    } else {
        std::uintptr_t handle = 0;
        if (TSynCustomFoldHighlighter* f = FoldOf(out)) f->StartCodeFoldBlock(ftBracket);
        if (out) {
            const TSynCustomHighlighterRange* r = out->GetRange();
            if (r && r->Id() >= 0) handle = std::uintptr_t(r->Id()) + 1;
        }
        own->Push(handle);
        if (target >= 0) FSchemes->Item(target).ReturnScheme = FCurScheme;
        FCurScheme = target;
        FCurHighlighter = h;
        if (h) {
            giveLineStart();
            h->ResetRange();
            if (out && out->CurrentRange()) CopyFoldState(*out->CurrentRange(), *h->CurrentRange());
            SyncMinLevel(h, true);
        }
    }
    if (emptySubLine) {
        GiveSubLine(h, from, from - 1);
    } else if (!(flags & msfKeepHighlighter)) {
        GiveSubLine(h, from, subLineEnd);
    } else {
        FTokenOffset = from;
        FSubLineUsedUp = false;
    }
    SyncMinLevel(h, true);
    if (IsScanning()) SchemeSwitched();
}

[[gnu::always_inline]] inline bool TSynMultiSyn::TakeToken() {
    TSynCustomHighlighter* h = FCurHighlighter;
    if (!h) {
        NoHighlighterToken();
        return true;
    }
    int tokenPos, len;
    bool eol;
    if (TSynCommonFoldHighlighter* c = PlainOf(h)) {
        tokenPos = c->TokenStart;
        len = c->ScanPos - c->TokenStart;
        eol = c->TokenKind == tkEol;
    } else {
        const char* start = nullptr;
        len = 0;
        h->GetTokenEx(start, len);
        tokenPos = h->GetTokenPos();
        eol = h->GetEol();
    }
    const int pos = std::clamp(tokenPos + std::max(FTokenOffset, 0), 0, LineLen);
    TokenStart = pos;
    FTokenLen = std::clamp(len, 0, LineLen - pos);
    ScanPos = pos + FTokenLen;
    if (eol && FSubLineBounded && ScanPos < LineLen) {
        // The part it was given is used up before the line's end: someone must go on.
        FSubLineUsedUp = true;
        return false;
    }
    return true;
}

void TSynMultiSyn::NoHighlighterToken() {
    TokenStart = ScanPos;
    if (ScanPos < LineLen) {
        FTokenLen = LineLen - ScanPos;
        ScanPos = LineLen;
        FNoHighlighterToken = true;
    } else {
        FTokenLen = 0;
        FNoHighlighterToken = false;
    }
}

[[gnu::hot]] void TSynMultiSyn::Next() {
    if (ScanPos < FRunEnd) {
        // Inside a run the plain highlighter in force goes on without the hook.
        TSynCommonFoldHighlighter* c = FRunPlain;
        if (FRunRecord) {
            if (FRunCount == FRunCapacity) GrowRunTokens();
            FRunTokens[std::size_t(FRunCount++)] = {ScanPos, TokenStart, c->TokenKind};
        }
        c->Next();
        // Its token lies inside its part of the line, and ends the line only at the line's end.
        const int start = c->TokenStart;
        const int end = c->ScanPos;
        if (start >= 0 && end >= start && end <= FRunPartLen && (c->TokenKind != tkEol || !FRunBounded)) {
            TokenStart = start + FRunOffset;
            FTokenLen = end - start;
            ScanPos = end + FRunOffset;
            return;
        }
        RunLeft();
        return;
    }
    NextStep();
}

void TSynMultiSyn::GrowRunTokens() {
    FRunTokens.resize(std::max<std::size_t>(64, FRunTokens.size() * 2));
    FRunCapacity = int(FRunTokens.size());
}

void TSynMultiSyn::RunLeft() {
    FRunEnd = -1;
    if (!TakeToken()) NextRounds(1);
}

[[gnu::hot]] void TSynMultiSyn::NextStep() {
    FRunEnd = -1;
    // The usual step: no marker pending, and after the hook the plain highlighter in force goes
    // on in its part of the line. Everything else takes NextAfterCheck and the rounds.
    if (FCurMarker || !FCurHighlighter || LineLen <= 0) {
        NextRounds(0);
        return;
    }
    int target = FCurScheme;
    int flags = 0;
    int subLineEnd = INT_MAX;
    CheckSchemeChange(target, flags, subLineEnd);
    TSynCustomHighlighter* h = FCurHighlighter;
    if (target == FCurScheme && !(flags & (msfLeave | msfKeepHighlighter)) && h && FLineStarted && !FSubLineUsedUp) {
        if (TSynCommonFoldHighlighter* c = PlainOf(h)) {
            if (FRunEnd > ScanPos) {
                // A run the hook set goes on with this highlighter in this part of the line.
                FRunPlain = c;
                FRunOffset = FTokenOffset > 0 ? FTokenOffset : 0;
                FRunPartLen = LineLen - FRunOffset;
                FRunBounded = FSubLineBounded;  // its end of line is for the step outside the run
            } else {
                FRunEnd = -1;
            }
            c->Next();
            // The sub-line is a part of this line: its token lies inside it.
            const int offset = FTokenOffset > 0 ? FTokenOffset : 0;
            const int pos = c->TokenStart + offset;
            const int end = c->ScanPos + offset;
            if (c->TokenStart >= 0 && end >= pos && end <= LineLen) {
                TokenStart = pos;
                FTokenLen = end - pos;
                ScanPos = end;
                if (c->TokenKind != tkEol || !FSubLineBounded || end >= LineLen) return;
                FRunEnd = -1;
                FSubLineUsedUp = true;  // the part it was given is used up before the line's end
                NextRounds(1);
                return;
            }
            FRunEnd = -1;
            if (!TakeToken()) NextRounds(1);
            return;
        }
    }
    if (target == FCurScheme && !(flags & (msfLeave | msfKeepHighlighter)) && h && !FLineStarted) {
        // The line's first step: the highlighter in force gets the line; a run the hook set
        // goes on from its first token.
        const int runEnd = FRunEnd;
        FRunEnd = -1;
        StartLineForSubs();
        GiveSubLine(h, 0, subLineEnd);
        if (!TakeToken()) {
            NextRounds(1);
            return;
        }
        TSynCommonFoldHighlighter* c = PlainOf(h);
        if (c && runEnd > ScanPos && FCurHighlighter == h && !FCurMarker && !FSubLineUsedUp) {
            FRunPlain = c;
            FRunOffset = FTokenOffset > 0 ? FTokenOffset : 0;
            FRunPartLen = LineLen - FRunOffset;
            FRunBounded = FSubLineBounded;
            FRunEnd = runEnd;
        }
        return;
    }
    FRunEnd = -1;
    NextAfterCheck(target, flags, subLineEnd);
}

[[gnu::hot]] void TSynMultiSyn::NextAfterCheck(int target, int flags, int subLineEnd) {
    if (target == FCurScheme && !(flags & msfLeave) && FCurHighlighter && FLineStarted && !FSubLineUsedUp) {
        if (!(flags & msfKeepHighlighter)) FCurHighlighter->Next();
        if (!TakeToken()) NextRounds(1);
        return;
    }
    if (!StepAfterCheck(0, target, flags, subLineEnd, false, false)) NextRounds(1);
}

void TSynMultiSyn::NextRounds(int firstRound) {
    if (!FCurHighlighter && !FCurMarker) {
        // Nothing to hand the line to: the rest of the line is one token without attribute.
        NoHighlighterToken();
        return;
    }
    for (int round = firstRound;; ++round) {
        int target = FCurScheme;
        int flags = 0;
        int subLineEnd = INT_MAX;
        bool markerSwitch = false;
        bool leave = false;
        if (FCurMarker) {
            TMultiMarker* m = FCurMarker;
            FCurMarker = nullptr;
            if (m->IsOpen) {
                // Right after a close marker: the leave it announced happens first.
                if (m->Flags & msfOpenAfterClose) DoSwitch(FPendingTarget, msfLeave, INT_MAX, true);
                target = m->SchemeIndex;
                m->ReturnScheme = FCurScheme;
                const TMultiScheme& s = FSchemes->Item(target);
                if (s.CloseMarkerIndex >= 0) {
                    TMultiMarker& cm = *FMarkers[std::size_t(s.CloseMarkerIndex)];
                    if (!cm.Text.empty() && TextAt(cm.Text, ScanPos, true)) {
                        // An empty block: both markers, and the sub-highlighter sees nothing.
                        FPendingTarget = target;
                        cm.ReturnScheme = FCurScheme;
                        ReturnMarker(cm, msfCloseAfterOpen);
                        return;
                    }
                }
                flags = msfAfterOpenMarker;
            } else {
                if (m->Flags & msfCloseAfterOpen) DoSwitch(FPendingTarget, 0, INT_MAX, true);
                target = m->ReturnScheme;
                const auto it = std::find_if(FMarkers.begin(), FMarkers.end(),
                                             [m](const std::unique_ptr<TMultiMarker>& p) { return p.get() == m; });
                const std::size_t idx = std::size_t(it - FMarkers.begin());
                if (idx > 0 && idx < FMarkers.size()) {
                    TMultiMarker& om = *FMarkers[idx - 1];
                    if (om.IsOpen && !om.Text.empty() && TextAt(om.Text, ScanPos, true)) {
                        FPendingTarget = target;
                        ReturnMarker(om, msfOpenAfterClose);
                        return;
                    }
                }
                flags = msfAfterCloseMarker;
                leave = true;
            }
            markerSwitch = true;
            if (!FCurHighlighter && !leave && !HighlighterOf(target)) {
                NoHighlighterToken();
                return;
            }
        }
        if (round > 8) {
            // A hook that keeps switching in place: the highlighter in force takes the rest.
            flags = 0;
            target = FCurScheme;
            markerSwitch = false;
            leave = false;
            subLineEnd = INT_MAX;
            FSubLineUsedUp = true;
        } else if (LineLen > 0) {
            CheckSchemeChange(target, flags, subLineEnd);
        }
        if (StepAfterCheck(round, target, flags, subLineEnd, markerSwitch, leave)) return;
    }
}

[[gnu::hot]] bool TSynMultiSyn::StepAfterCheck(int round, int target, int flags, int subLineEnd, bool markerSwitch, bool leave) {
    if (leave) flags |= msfLeave;
    if (!(flags & msfLeave) && target != FCurScheme && (target < -1 || target >= SchemeCount() || !HighlighterOf(target))) {
        target = FCurScheme;  // a scheme without a highlighter cannot be entered
        markerSwitch = false;
    }
    const bool change = target != FCurScheme || (flags & msfLeave) || markerSwitch;
    if (!change) {
        if (!FCurHighlighter) {
            NoHighlighterToken();
            return true;
        }
        if (!FLineStarted) {
            StartLineForSubs();
            // The current highlighter must read this line, whatever a hook said.
            if (!(flags & msfKeepHighlighter) || !GivenThisLine(FCurHighlighter))
                GiveSubLine(FCurHighlighter, 0, subLineEnd);
            else
                FTokenOffset = 0;
        } else if (FSubLineUsedUp) {
            GiveSubLine(FCurHighlighter, ScanPos, subLineEnd <= ScanPos - 1 || round > 8 ? INT_MAX : subLineEnd);
        } else if (!(flags & msfKeepHighlighter)) {
            FCurHighlighter->Next();
        }
        return TakeToken();
    }
    if (!markerSwitch) {
        if (flags & msfLeave) {
            if (FCurScheme >= 0) {
                const TMultiScheme& s = FSchemes->Item(FCurScheme);
                if (s.HasMarkers() && s.CloseMarkerIndex >= 0 && ScanPos < LineLen) {
                    TMultiMarker& cm = *FMarkers[std::size_t(s.CloseMarkerIndex)];
                    if (!cm.Text.empty()) {
                        cm.ReturnScheme = target;
                        ReturnMarker(cm, flags);
                        return true;
                    }
                }
            }
        } else if (target >= 0) {
            const TMultiScheme& s = FSchemes->Item(target);
            if (s.HasMarkers() && s.OpenMarkerIndex >= 0 && ScanPos < LineLen) {
                TMultiMarker& om = *FMarkers[std::size_t(s.OpenMarkerIndex)];
                if (!om.Text.empty()) {
                    ReturnMarker(om, flags);
                    return true;
                }
            }
        }
    }
    DoSwitch(target, flags, subLineEnd, false);
    return TakeToken();
}

[[gnu::hot]] bool TSynMultiSyn::GetEol() const {
    if (FRunEnd >= 0) return FRunPlain->TokenKind == tkEol;  // a run: its plain highlighter is in force
    return EolOutsideRun();
}

[[gnu::hot]] bool TSynMultiSyn::EolOutsideRun() const {
    if (FCurMarker) return false;
    if (!FCurHighlighter) return !FNoHighlighterToken;
    if (const TSynCommonFoldHighlighter* c = PlainOf(FCurHighlighter)) return c->TokenKind == tkEol;
    return FCurHighlighter->GetEol();
}

void TSynMultiSyn::GetTokenEx(const char*& start, int& length) const {
    start = Line + TokenStart;
    length = FTokenLen;
}

int TSynMultiSyn::GetTokenKind() const {
    if (FCurMarker || !FCurHighlighter) return 0;
    if (const TSynCommonFoldHighlighter* c = PlainOf(FCurHighlighter)) return c->TokenKind;
    return FCurHighlighter->GetTokenKind();
}

TSynHighlighterAttributes* TSynMultiSyn::GetTokenAttribute() const {
    if (FCurMarker) {
        const int s = FCurMarker->SchemeIndex;
        return s >= 0 && s < SchemeCount() ? FSchemes->Item(s).MarkerAttri() : nullptr;
    }
    return FCurHighlighter ? FCurHighlighter->GetTokenAttribute() : nullptr;
}

bool TSynMultiSyn::IsCommentOrStringRange(unsigned kind) {
    if (TSynCommonFoldHighlighter* c = AsCommon(FCurHighlighter)) return c->IsCommentOrStringRange(kind);
    return TSynCustomMultiHighlighter::IsCommentOrStringRange(kind);
}

// Scheme changes by text --------------------------------------------------------------------

bool TSynMultiSyn::TextAt(const std::string& text, int pos, bool caseSensitive) const {
    if (text.empty() || pos < 0 || pos + int(text.size()) > LineLen) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char a = (unsigned char)Line[std::size_t(pos) + i];
        const unsigned char b = (unsigned char)text[i];
        if (caseSensitive ? a != b : AsciiLower(a) != AsciiLower(b)) return false;
    }
    return true;
}

int TSynMultiSyn::FindText(const std::string& text, int from, bool caseSensitive) const {
    if (text.empty() || from < 0) return -1;
    if (caseSensitive) {
        const std::size_t p = std::string_view(Line, std::size_t(LineLen)).find(text, std::size_t(from));
        return p == std::string_view::npos ? -1 : int(p);
    }
    const unsigned char first = AsciiLower((unsigned char)text[0]);
    for (int p = from; p + int(text.size()) <= LineLen; ++p)
        if (AsciiLower((unsigned char)Line[p]) == first && TextAt(text, p, false)) return p;
    return -1;
}

void TSynMultiSyn::ForgetTextSearches() {
    // Searches of an earlier line are forgotten on the first search of this one.
    if (FSearchSerial == FLineSerial && FNextStart.size() == std::size_t(SchemeCount())) return;
    FSearchSerial = FLineSerial;
    FNextStart.assign(std::size_t(SchemeCount()), -2);
    FNextEnd.assign(std::size_t(SchemeCount()), -2);
}

int TSynMultiSyn::NextStartText(int from) {
    // Positions only grow within a line, so each text is searched at most once per occurrence.
    int best = -1;
    ForgetTextSearches();
    for (int i = 0; i < SchemeCount(); ++i) {
        const TMultiScheme& s = FSchemes->Item(i);
        if (s.StartExpr().empty() || !s.Highlighter()) continue;
        int& next = FNextStart[std::size_t(i)];
        if (next == -2 || (next >= 0 && next < from)) next = FindText(s.StartExpr(), from, s.CaseSensitive());
        if (next >= 0 && (best < 0 || next < best)) best = next;
    }
    return best;
}

int TSynMultiSyn::NextEndText(int scheme, int from) {
    const TMultiScheme& s = FSchemes->Item(scheme);
    ForgetTextSearches();
    int& next = FNextEnd[std::size_t(scheme)];
    if (next == -2 || (next >= 0 && next < from)) next = FindText(s.EndExpr(), from, s.CaseSensitive());
    return next;
}

void TSynMultiSyn::CheckSchemeChange(int& newScheme, int& flags, int& subLineEnd) {
    const bool afterMarker = (flags & (msfAfterOpenMarker | msfAfterCloseMarker)) != 0;
    bool entering = false;
    if (!afterMarker) {
        if (FCurScheme < 0) {
            for (int i = 0; i < SchemeCount(); ++i) {
                const TMultiScheme& s = FSchemes->Item(i);
                if (s.Highlighter() && TextAt(s.StartExpr(), ScanPos, s.CaseSensitive())) {
                    newScheme = i;
                    entering = true;
                    break;
                }
            }
        } else {
            const TMultiScheme& s = FSchemes->Item(FCurScheme);
            const bool atEnd = s.HasMarkers() ? TextAt(s.EndExpr(), ScanPos, s.CaseSensitive())
                                              : FAutoLeaveAt >= 0 && ScanPos >= FAutoLeaveAt;
            if (atEnd) {
                newScheme = s.ReturnScheme;
                flags |= msfLeave;
                FAutoLeaveAt = -1;
            }
        }
    }
    // Where the highlighter that reads next must stop: before the next text that switches.
    const bool leaving = (flags & msfLeave) || (flags & msfAfterCloseMarker);
    if (!(entering || leaving || afterMarker || SubLineDue())) return;
    const int target = newScheme;
    if (target < 0 || target >= SchemeCount()) {
        const int p = NextStartText(ScanPos + (leaving || afterMarker ? 0 : 0));
        subLineEnd = p >= 0 ? p - 1 : INT_MAX;
        return;
    }
    const TMultiScheme& s = FSchemes->Item(target);
    if (s.HasMarkers()) {
        const int q = NextEndText(target, ScanPos);
        subLineEnd = q >= 0 ? q - 1 : INT_MAX;
    } else {
        // Without markers the texts belong to the embedded block.
        const int from = entering ? ScanPos + int(s.StartExpr().size()) : ScanPos;
        const int q = s.EndExpr().empty() ? -1 : NextEndText(target, from);
        FAutoLeaveAt = q >= 0 ? q + int(s.EndExpr().size()) : -1;
        subLineEnd = q >= 0 ? FAutoLeaveAt - 1 : INT_MAX;
    }
}

// Schemes at a position ---------------------------------------------------------------------

int TSynMultiSyn::SchemeAtPos(int column, int lineIndex) {
    if (!CurrentLines() || !CurrentRanges() || lineIndex < 0 || lineIndex >= CurrentLines()->Count()) return -1;
    int scheme = -1;
    ScanToColumn(column, lineIndex, scheme);
    return scheme;
}

void TSynMultiSyn::ScanToColumn(int column, int lineIndex, int& scheme) {
    StartAtLineIndex(lineIndex);
    while (!GetEol() && TokenStart + FTokenLen <= column) Next();
    scheme = FCurScheme;
}

// Folding -----------------------------------------------------------------------------------

void TSynMultiSyn::InitFoldNodeInfo(TLazSynFoldNodeInfoList& list, int line) {
    const TSynEditStrings* lines = CurrentLines();
    if (!lines || int(lines->Get(line).size()) > 500) return;
    BindSubs();
    // Every language of the line records into the one list: the line is scanned through this
    // highlighter, and each sub-highlighter records the blocks it opens and closes.
    std::vector<TSynCommonFoldHighlighter*> subs;
    for (TSynCustomHighlighter* h : SubHighlighters())
        if (TSynCommonFoldHighlighter* c = AsCommon(h)) subs.push_back(c);
    struct TCollect {
        std::vector<TSynCommonFoldHighlighter*>& Subs;
        TSynMultiSyn& Self;
        TCollect(std::vector<TSynCommonFoldHighlighter*>& s, TSynMultiSyn& self, TLazSynFoldNodeInfoList& l)
            : Subs(s), Self(self) {
            for (auto* c : Subs) {
                c->CollectingNodes = true;
                c->NodeList = &l;
            }
            Self.CollectingNodes = true;
            Self.NodeList = &l;
        }
        ~TCollect() {
            for (auto* c : Subs) {
                c->CollectingNodes = false;
                c->NodeList = nullptr;
            }
            Self.CollectingNodes = false;
            Self.NodeList = nullptr;
        }
    } collect(subs, *this, list);
    StartAtLineIndex(line);
    NextToEol();
    TSynCommonFoldHighlighter* c = AsCommon(FCurHighlighter);
    if (!c) return;
    // Blocks the next line closes on behalf of this one end here; the last line closes them all.
    c->AtLineStart = false;
    for (int n = -PendingCloseCount(line + 1); n > 0 && c->NestFoldStackSize() > 0; --n) c->EndCodeFoldBlock();
    if (line == lines->Count() - 1) {
        const int first = list.Count();
        while (c->NestFoldStackSize() > 0) c->EndCodeFoldBlock();
        for (int i = first; i < list.Count(); ++i) list.Item(i).FoldAction |= sfaLastLineClose;
    }
}

}  // namespace orvik
