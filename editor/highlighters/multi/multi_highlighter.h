// The multi-language highlighter: a default highlighter for the text outside every embedded
// block and an ordered list of schemes, each a sub-highlighter with the texts that open and close
// it. It scans no character itself: each piece of a line goes to the sub-highlighter in force,
// and marker tokens are added where a scheme with markers opens or closes. Where a scheme starts
// is decided by its texts or by the CheckSchemeChange hook of a derived class.
#pragma once

#include "editor/highlighters/multi_highlighter_base.h"
#include "platform/synedit/fast_cast.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvik {

class TSynMultiSyn;
class TMultiSchemeList;

// The attribute of marker tokens. MarkerTag MarkerTagSymbol: bracket matching treats the marker
// as a symbol.
class TSynMultiHighlighterAttributes : public TSynHighlighterAttributes {
public:
    using TSynHighlighterAttributes::TSynHighlighterAttributes;
    int MarkerTag = 0;
};
inline constexpr int MarkerTagSymbol = 1111;

// The range stored per line: the fold range of the highlighter in force at the line's end, the
// scheme in force there (-1 for the default highlighter) and the stack of the ranges saved on
// entering schemes. The stack holds interned range handles (pool id + 1 of the highlighter that
// was left), so comparing its values compares the ranges.
class TSynHighlighterMultiRange : public TSynCommonFoldRange {
public:
    std::unique_ptr<TSynCustomHighlighterRange> Clone() const override;
    int Compare(const TSynCustomHighlighterRange& other) const override;
    void Assign(const TSynCustomHighlighterRange& src) override;
    void Clear() override;
    std::size_t Hash() const override;

    // Compares what this class and its descendants add to the common fold range.
    virtual int CompareOwn(const TSynHighlighterMultiRange& other) const;
    virtual void Push(std::uintptr_t value);
    // 0 when the stack is empty.
    virtual std::uintptr_t Pop();
    int Count() const { return int(Stack.size()); }

    int SchemeIndex = -1;
    std::vector<std::uintptr_t> Stack;
};

// One marker text of a scheme.
struct TMultiMarker {
    int ReturnScheme = -1;
    int SchemeIndex = -1;
    int StartPos = 0;
    int Length = 0;
    std::string Text;
    bool IsOpen = false;
    int Flags = 0;  // the scan flags in force when the marker token was produced
};

// Scan flags of CheckSchemeChange.
enum : int {
    msfKeepHighlighter = 2,     // the current highlighter is neither restarted nor advanced
    msfOpenAfterClose = 4,      // an open marker right after a close marker
    msfCloseAfterOpen = 8,      // a close marker right after its open marker (empty block)
    msfAfterOpenMarker = 16,    // right after an open marker
    msfAfterCloseMarker = 32,   // right after a close marker
    msfLeave = 64,              // the switch leaves the current scheme (pops the saved range)
};

class TMultiScheme {
public:
    TMultiScheme(TMultiSchemeList& owner, int index);
    ~TMultiScheme();
    TMultiScheme(const TMultiScheme&) = delete;
    TMultiScheme& operator=(const TMultiScheme&) = delete;

    int Index() const { return FIndex; }
    // The scheme that was current when this one was entered.
    int ReturnScheme = -1;

    const std::string& StartExpr() const { return FStartExpr; }
    void SetStartExpr(const std::string& value);
    const std::string& EndExpr() const { return FEndExpr; }
    void SetEndExpr(const std::string& value);
    bool HasMarkers() const { return FHasMarkers; }
    void SetHasMarkers(bool value);
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool value);
    TSynCustomHighlighter* Highlighter() const { return FHighlighter; }
    // Stops observing the previous sub-highlighter and observes the new one (not the owner itself).
    void SetHighlighter(TSynCustomHighlighter* value);
    TSynMultiHighlighterAttributes* MarkerAttri() const { return FMarkerAttri.get(); }
    // Copies the given attribute.
    void SetMarkerAttri(const TSynHighlighterAttributes& value);
    // The display name; "TMultiScheme" and the index when none is set.
    std::string SchemeName() const;
    void SetSchemeName(const std::string& value) { FSchemeName = value; }

    int OpenMarkerIndex = -1;
    int CloseMarkerIndex = -1;

private:
    friend class TSynMultiSyn;
    void Changed();
    void UpdateMarkers();
    std::string Folded(const std::string& s) const;
    TMultiSchemeList& FOwner;
    int FIndex;
    std::string FStartExpr;
    std::string FEndExpr;
    bool FHasMarkers = false;
    bool FCaseSensitive = true;
    TSynCustomHighlighter* FHighlighter = nullptr;
    std::unique_ptr<TSynMultiHighlighterAttributes> FMarkerAttri;
    std::string FSchemeName;
};

class TMultiSchemeList {
public:
    explicit TMultiSchemeList(TSynMultiSyn& owner) : FOwner(owner) {}
    TSynMultiSyn& Owner() const { return FOwner; }
    int Count() const { return int(FItems.size()); }
    TMultiScheme& Item(int index) const { return *FItems[std::size_t(index)]; }
    TMultiScheme& operator[](int index) const { return Item(index); }
    TMultiScheme& Add();
    void Clear();
    // Any change of an item: the owner's highlighting changed (not while it is destroyed).
    void ItemChanged(TMultiScheme& item);

private:
    TSynMultiSyn& FOwner;
    std::vector<std::unique_ptr<TMultiScheme>> FItems;
};

class TSynMultiSyn : public TSynCustomMultiHighlighter, private TSynHighlighterObserver {
    SYN_DECLARE_CLASS(TSynMultiSyn)
public:
    // Uses private sub-highlighters when constructed off the main thread.
    TSynMultiSyn();
    // OwnInstances: private sub-highlighters instead of the shared ones.
    explicit TSynMultiSyn(bool ownInstances);
    ~TSynMultiSyn() override;

    std::string DefaultLanguageName;
    TMultiSchemeList& Schemes() { return *FSchemes; }
    const TMultiSchemeList& Schemes() const { return *FSchemes; }
    const std::vector<std::unique_ptr<TMultiMarker>>& Markers() const { return FMarkers; }
    bool OwnInstances() const { return FOwnInstances; }

    // Adds a scheme at the end: highlighter, texts and flags in that order (the markers are made
    // when HasMarkers is set last), and enables the sub-highlighter.
    TMultiScheme& AddScheme(TSynCustomHighlighter* highlighter, const std::string& startExpr,
                            const std::string& endExpr, bool caseSensitive, bool hasMarkers);
    // With OwnInstances a new instance owned by this highlighter, else the shared instance.
    TSynCustomHighlighter* CreateSubHighlighter(const TSynHighlighterClass& cls);
    template <class T>
    T* CreateSubHighlighter() {
        return static_cast<T*>(CreateSubHighlighter(T::StaticClass()));
    }

    // Raises an Exception when Value is this highlighter (the default stays as it was).
    void SetDefaultHighlighter(TSynCustomHighlighter* value) override;
    int SchemeCount() const override;
    TSynCustomHighlighter* SchemeHighlighter(int index) const override;
    // The scheme in force at byte Column (0-based) of line LineIndex of the current lines; -1
    // without lines or past the last line.
    int SchemeAtPos(int column, int lineIndex);
    // Starts the line again and steps while the current token ends at or before Column.
    virtual void ScanToColumn(int column, int lineIndex, int& scheme);

    // The scheme in force (-1: the default highlighter) and its highlighter.
    int CurrentScheme() const { return FCurScheme; }
    TSynCustomHighlighter* CurrentHighlighter() const { return FCurHighlighter; }
    // Start of the sub-line within the line; -1 after a new line is set.
    int TokenOffset() const { return FTokenOffset; }
    const TMultiMarker* CurrentMarker() const { return FCurMarker; }

    // --- highlighter operations ---
    std::string GetLanguageName() const override { return "General Multi-Highlighter"; }
    int AttrCount() const override;
    TSynHighlighterAttributes* Attribute(int index) const override;
    TSynHighlighterAttributes* GetDefaultAttribute(int index) const override;
    TSynIdentChars GetIdentChars() const override;
    void SetLine(const std::string& line, int lineIndex) override;
    void Next() override;
    bool GetEol() const override;
    void GetTokenEx(const char*& start, int& length) const override;
    int GetTokenPos() const override { return TokenStart; }
    int GetTokenKind() const override;
    bool HasPlainTokenFields() const override { return false; }
    TSynHighlighterAttributes* GetTokenAttribute() const override;
    bool IsCommentOrStringRange(unsigned kind) override;
    const TSynCustomHighlighterRange* GetRange() override;
    void SetRange(const TSynCustomHighlighterRange* range) override;
    void ResetRange() override;
    bool UpdateRangeInfoAtLine(int index) override;
    int PerformScan(int startIndex, int endIndex) override;
    void AttachToLines(TSynEditStrings* lines) override;
    void DetachFromLines(TSynEditStrings* lines) override;
    void SetCurrentLines(TSynEditStrings* lines) override;
    void InitFoldNodeInfo(TLazSynFoldNodeInfoList& list, int line) override;

    TSynHighlighterMultiRange* OwnRange() const { return static_cast<TSynHighlighterMultiRange*>(CurrentRange()); }

protected:
    // Called only while ranges are scanned.
    virtual void SchemeSwitching(int newScheme) {}
    virtual void SchemeSwitched() {}
    // True when an empty line given to the default highlighter depends on nothing but its range
    // (no state of its own carried from line to line): a range such a line keeps is then kept on
    // every later line under a block, which need not be given.
    virtual bool DefaultEmptyLineByRange() const { return false; }
    // True when a switch may leave out the empty line that a highlighter entered or returned to
    // on a line it has not read yet gets first, where that line would leave nothing behind (see
    // TSynCommonFoldHighlighter::EmptyLineLeavesOnlyItsRange).
    virtual bool SwitchSkipsEmptyLines() const { return true; }
    // Called before every token of a non-empty line at ScanPos of Line. On entry NewScheme is the
    // current scheme (or the scheme a marker just returned switches to), Flags 0 (or
    // msfAfterOpenMarker / msfAfterCloseMarker), SubLineEnd INT_MAX. The hook may set the new scheme,
    // msfKeepHighlighter and msfLeave, and the 0-based position of the last character that the
    // highlighter given a sub-line now may see. This base switches by the schemes' texts: a start
    // text outside every scheme enters its scheme, the end text of the current scheme leaves it.
    virtual void CheckSchemeChange(int& newScheme, int& flags, int& subLineEnd);
    std::unique_ptr<TSynCustomHighlighterRange> CreateRange() const override;
    void InitHighlighter() override;
    // The highlighter of a scheme, the default one for -1; null for none.
    TSynCustomHighlighter* HighlighterOf(int scheme) const;
    // True when the highlighter that gets the next sub-line is about to get one (the line start,
    // right after a marker, or a sub-line used up before the line's end).
    bool SubLineDue() const { return !FLineStarted || FSubLineUsedUp; }
    // Hands H the line from From up to SubLineEnd (INT_MAX: to the line's end) as its line; the
    // positions it reports are then offset by From. For hooks that drive a sub-highlighter
    // themselves (with msfKeepHighlighter).
    void GiveSubLine(TSynCustomHighlighter* h, int from, int subLineEnd);
    // A run: called by the hook in the usual step (no switch, no flag), it says that the steps of
    // the tokens that start before End need no hook, so the highlighter in force goes on alone.
    // With Record each such step keeps what the hook would have seen (RunToken), for the hook
    // to take into its state in TakeRunTokens. A run ends with the line and with any other step.
    void SetRunEnd(int end, bool record) {
        FRunEnd = end;
        FRunRecord = record;
    }
    struct TRunToken {
        int ScanPos;     // where the step began
        int TokenStart;  // the token before it
        int Kind;        // that token's kind
    };
    int RunTokenCount() const { return FRunCount; }
    const TRunToken& RunToken(int index) const { return FRunTokens[std::size_t(index)]; }
    // Takes the recorded steps into the hook's state (this base forgets them). Called before the
    // hook is asked again, before a new line or range is set and before the line's range is stored.
    virtual void TakeRunTokens() { FRunCount = 0; }
    void FlushRun() {
        FRunEnd = -1;
        if (FRunCount > 0) TakeRunTokens();
    }
    // Forgets the recorded steps: for a range set anew.
    void DropRun() {
        FRunEnd = -1;
        FRunCount = 0;
    }
    // H as a common highlighter whose token stream is its scan fields (not a multi highlighter),
    // so that the token of every step is read without a virtual call; null for any other.
    TSynCommonFoldHighlighter* PlainOf(TSynCustomHighlighter* h) const {
        if (h != FPlainFor) {
            FPlainFor = h;
            FPlain = FindPlain(h);
        }
        return FPlain;
    }
    static TSynCommonFoldHighlighter* FindPlain(TSynCustomHighlighter* h) {
        TSynCommonFoldHighlighter* c = FastCast<TSynCommonFoldHighlighter>(h);
        return c && c->HasPlainTokenFields() ? c : nullptr;
    }

private:
    friend class TMultiSchemeList;
    friend class TMultiScheme;
    void HighlighterChanged(TSynCustomHighlighter& highlighter) override;
    void HighlighterFreed(TSynCustomHighlighter& highlighter) override;
    void SchemesChanged();
    void UpdateMarkersOf(TMultiScheme& scheme);
    std::vector<TSynCustomHighlighter*> SubHighlighters() const;
    void BindSubs();
    // The distinct sub-highlighters with what every line asks of them (rebuilt after a change).
    struct TSubInfo {
        TSynCustomHighlighter* H = nullptr;
        TSynCommonFoldHighlighter* Common = nullptr;
        TSynCustomFoldHighlighter* Fold = nullptr;
        unsigned Given = 0;  // the line serial it last got a line of
        bool HasGiven = false;
    };
    std::vector<TSubInfo> FSubInfo;
    bool FSubInfoValid = false;
    [[gnu::noinline]] void BuildSubInfo();
    TSubInfo* SubInfo(const TSynCustomHighlighter* h) {
        if (!FSubInfoValid) BuildSubInfo();
        for (TSubInfo& i : FSubInfo)
            if (i.H == h) return &i;
        return nullptr;
    }
    TSynCommonFoldHighlighter* CommonOf(TSynCustomHighlighter* h);
    TSynCustomFoldHighlighter* FoldOf(TSynCustomHighlighter* h);
    void StartLineForSubs();
    // Record false: the nodes of the empty line are not collected.
    void GiveEmptyLine(TSynCustomHighlighter* h, bool record);
    std::string& BoundedBuffer(TSynCustomHighlighter* h);
    bool GivenThisLine(TSynCustomHighlighter* h);
    void MarkGiven(TSynCustomHighlighter* h);
    void ReturnMarker(TMultiMarker& marker, int flags);
    // The steps of Next past its usual case: from round FirstRound on, and the part of a round
    // after the hook (true when the step is done).
    [[gnu::noinline]] void NextRounds(int firstRound);
    // A step outside a run.
    [[gnu::noinline]] void NextStep();
    // A run's token that is not an inner token of its sub-line: the run ends.
    [[gnu::noinline]] void RunLeft();
    [[gnu::noinline]] void GrowRunTokens();
    [[gnu::noinline]] bool EolOutsideRun() const;
    [[gnu::noinline]] void NextAfterCheck(int target, int flags, int subLineEnd);
    bool StepAfterCheck(int round, int target, int flags, int subLineEnd, bool markerSwitch, bool leave);
    void DoSwitch(int target, int flags, int subLineEnd, bool emptySubLine);
    // False when the sub-line was used up before the line's end (the step goes on).
    bool TakeToken();
    void NoHighlighterToken();
    void SyncMinLevel(TSynCustomHighlighter* h, bool intoHighlighter);
    bool TextAt(const std::string& text, int pos, bool caseSensitive) const;
    int FindText(const std::string& text, int from, bool caseSensitive) const;
    void ForgetTextSearches();
    int NextStartText(int from);
    int NextEndText(int scheme, int from);

    std::unique_ptr<TMultiSchemeList> FSchemes;
    std::vector<std::unique_ptr<TMultiMarker>> FMarkers;
    std::vector<std::unique_ptr<TSynCustomHighlighter>> FOwned;
    bool FOwnInstances = false;
    bool FDestroying = false;
    int FCurScheme = -1;
    int FPrevScheme = -1;
    TSynCustomHighlighter* FCurHighlighter = nullptr;
    TMultiMarker* FCurMarker = nullptr;
    int FTokenLen = 0;
    int FTokenOffset = -1;
    // Sub-line: the highlighter in force reads the line from FTokenOffset to FSubLineEnd.
    int FSubLineEnd = INT_MAX;
    bool FSubLineBounded = false;
    bool FSubLineUsedUp = false;
    bool FLineStarted = false;
    bool FNoHighlighterToken = false;
    bool FRestoreSubs = false;
    int FPendingTarget = -1;        // a switch delayed behind two markers
    int FLinePendingCloses = 0;     // pending closes of highlighters left on this line
    int FAutoLeaveAt = -1;          // where a scheme without markers ends on this line
    std::vector<int> FNextStart;    // per scheme: next start text at or after a position (cache)
    std::vector<int> FNextEnd;
    std::vector<std::pair<TSynCustomHighlighter*, std::string>> FBoundedLines;  // bounded sub-lines
    std::vector<TSynEditStrings*> FAttached;
    unsigned FLineSerial = 0;
    unsigned FSearchSerial = 0;     // the line the text searches were made on
    std::vector<std::pair<TSynCustomHighlighter*, unsigned>> FGiven;  // line serial each sub last got
    // The ranges interned at line ends, by the sub-highlighter's stored range they were made of.
    struct TInternMemo {
        const TSynCustomHighlighterRange* Stored = nullptr;
        const TSynHighlighterMultiRange* Interned = nullptr;
        std::uint32_t Flags = 0;
        int Pending = 0;
    };
    std::vector<TInternMemo> FInternMemo;
    // The default highlighter's range that an empty line was seen to keep, the range it took at
    // this line's start, whether it got nothing but the line-start empty line, and whether that
    // line was left out (its range stays the one it took).
    const TSynCustomHighlighterRange* FDefaultIdle = nullptr;
    const TSynCustomHighlighter* FDefaultIdleOf = nullptr;
    const TSynCustomHighlighterRange* FDefaultFrom = nullptr;
    bool FDefaultEmptyOnly = false;
    bool FDefaultSkipped = false;
    // Within a scan, after a line's ranges were stored: the line and the multi range stored, the
    // sub-highlighters whose working range is then exactly the one they stored (set again from it
    // at the next line's start only if something came between), and whether that range was set.
    int FLiveAt = -1;
    const TSynCustomHighlighterRange* FLiveOwn = nullptr;
    bool FSubsLive = false;
    std::vector<TSynCustomHighlighter*> FExactSubs;
    bool FAllSubsExact = false;
    bool ExactSub(const TSynCustomHighlighter* h) const {
        return std::find(FExactSubs.begin(), FExactSubs.end(), h) != FExactSubs.end();
    }
    int FRunEnd = -1;
    bool FRunRecord = false;
    TSynCommonFoldHighlighter* FRunPlain = nullptr;
    int FRunOffset = 0;      // where the run's highlighter's part of the line starts
    int FRunPartLen = 0;     // and its length
    bool FRunBounded = false;
    int FRunCapacity = 0;
    int FRunCount = 0;
    std::vector<TRunToken> FRunTokens;  // the first FRunCount are recorded
    mutable TSynCustomHighlighter* FPlainFor = nullptr;
    mutable TSynCommonFoldHighlighter* FPlain = nullptr;
};

}  // namespace orvik

// The class descriptor of a multi-language highlighter: its second factory builds it with private
// sub-highlighters (T needs a constructor taking OwnInstances).
#define SYN_DEFINE_MULTI_CLASS(T, Base)                                                    \
    const ::orvik::TSynHighlighterClass& T::StaticClass() {                                \
        static const ::orvik::TSynHighlighterClass cls{                                    \
            #T, &Base::StaticClass(),                                                      \
            []() -> std::unique_ptr<::orvik::TSynCustomHighlighter> {                      \
                return ::orvik::CreateHighlighter<T>();                                    \
            },                                                                             \
            []() -> std::unique_ptr<::orvik::TSynCustomHighlighter> {                      \
                return ::orvik::CreateHighlighter<T>(true);                                \
            }};                                                                            \
        return cls;                                                                        \
    }
