/*
 * Drives highlighters whose lexers derive from the class here: it owns their attributes, one
 * working range and a range list for each attached line source. A scan asks the current range list
 * which lines need work, starts each of them with the range stored for the line before, steps the
 * derived lexer to the line's end and stores the resulting range. Ranges are interned in a pool,
 * so a pointer comparison tells whether a line ended differently and the next one must be scanned
 * too. Nothing is scanned until SetCurrentLines has chosen a source.
 */
#include "platform/synedit/custom_highlighter.h"

#include "platform/synedit/range_list.h"
#include "platform/synedit/text_lines.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace orvik {

const TSynHighlighterClass& TSynCustomHighlighter::StaticClass() {
    static const TSynHighlighterClass cls{"TSynCustomHighlighter", nullptr, nullptr, nullptr};
    return cls;
}

TSynCustomHighlighter::TSynCustomHighlighter() = default;

TSynCustomHighlighter::~TSynCustomHighlighter() {
    // An observer may remove itself (or others) while it is told.
    while (!FObservers.empty()) {
        // Taken off the list before the call, so an observer that removes itself finds nothing to
        // erase and the loop still comes to an end.
        TSynHighlighterObserver* o = FObservers.back();
        FObservers.pop_back();
        o->HighlighterFreed(*this);
    }
    // The handlers erase entries from FRangeLists, so they are unhooked before the map itself is
    // cleared.
    for (auto& [lines, list] : FRangeLists) list->OnLinesDestroyed = nullptr;
    FRangeLists.clear();
}

// The flag is set before InitHighlighter runs, so an override that calls SetRange, ResetRange or
// another method that starts with AfterConstruction does not re-enter the set-up.
void TSynCustomHighlighter::AfterConstruction() {
    if (FConstructed) return;
    FConstructed = true;
    InitHighlighter();
}

void TSynCustomHighlighter::InitHighlighter() {
    FCurrentRange = CreateRange();
    RefreshIdentChars();
    // Covers attributes added by constructors; AddAttribute does the same itself for those added
    // once FConstructed is set.
    for (auto& a : FAttrs) {
        a->SaveDefaultValues();
        a->OnChange = [this](TSynHighlighterAttributes&) { DefHighlightChange(); };
    }
}

// IsIdentChar reads this cached table, so a highlighter whose GetIdentChars starts to answer
// differently must call this again.
void TSynCustomHighlighter::RefreshIdentChars() { FWordChars = GetIdentChars(); }

TSynIdentChars TSynCustomHighlighter::GetIdentChars() const {
    TSynIdentChars t{};
    // The c < 128 test keeps the bytes of multi-byte UTF-8 characters out, whatever the locale
    // says.
    for (int c = 0; c < 256; ++c) t[std::size_t(c)] = std::isalnum(c) && c < 128;
    t['_'] = true;
    return t;
}

void TSynCustomHighlighter::DefHighlightChange() {
    if (OnHighlightChanged) OnHighlightChanged(*this);
    // Walks a copy, since an observer may add or remove observers while it is told; the search in
    // the live list skips those removed meanwhile.
    const std::vector<TSynHighlighterObserver*> observers = FObservers;
    for (auto* o : observers)
        if (std::find(FObservers.begin(), FObservers.end(), o) != FObservers.end()) o->HighlighterChanged(*this);
}

void TSynCustomHighlighter::AddObserver(TSynHighlighterObserver* observer) {
    if (observer) FObservers.push_back(observer);
}

void TSynCustomHighlighter::RemoveObserver(TSynHighlighterObserver* observer) {
    auto it = std::find(FObservers.begin(), FObservers.end(), observer);
    if (it != FObservers.end()) FObservers.erase(it);
}

// The unsigned char parameters matter: std::tolower is undefined for the negative values a plain
// char can have.
static bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) < std::tolower(y);
    });
}

static bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && !LessNoCase(a, b) && !LessNoCase(b, a);
}

// Takes ownership. A duplicate name, compared without case, throws before either list is touched.
// FSortedAttrs holds plain pointers to the objects FAttrs owns, which stay put when the vectors
// grow.
TSynHighlighterAttributes* TSynCustomHighlighter::AddAttribute(std::unique_ptr<TSynHighlighterAttributes> attr) {
    if (!attr) return nullptr;
    if (AttributeByStoredName(attr->StoredName()))
        throw std::invalid_argument("duplicate highlighter attribute name: " + attr->StoredName());
    TSynHighlighterAttributes* p = attr.get();
    auto pos = std::upper_bound(FSortedAttrs.begin(), FSortedAttrs.end(), p,
                                [](auto* a, auto* b) { return LessNoCase(a->StoredName(), b->StoredName()); });
    FSortedAttrs.insert(pos, p);
    FAttrs.push_back(std::move(attr));
    if (FConstructed) {
        p->SaveDefaultValues();
        p->OnChange = [this](TSynHighlighterAttributes&) { DefHighlightChange(); };
    }
    return p;
}

TSynHighlighterAttributes* TSynCustomHighlighter::AddAttribute(const std::string& caption, const std::string& storedName) {
    return AddAttribute(std::make_unique<TSynHighlighterAttributes>(caption, storedName));
}

int TSynCustomHighlighter::AttrCount() const { return int(FSortedAttrs.size()); }

TSynHighlighterAttributes* TSynCustomHighlighter::Attribute(int index) const {
    if (index < 0 || index >= int(FSortedAttrs.size())) return nullptr;
    return FSortedAttrs[std::size_t(index)];
}

TSynHighlighterAttributes* TSynCustomHighlighter::AttributeByStoredName(const std::string& name) const {
    for (auto* a : FSortedAttrs)
        if (SameNoCase(a->StoredName(), name)) return a;
    return nullptr;
}

// The base records only the index; keeping the text is up to the derived lexer's override.
[[gnu::hot]] void TSynCustomHighlighter::SetLine(const std::string& line, int lineIndex) {
    AfterConstruction();
    FLineIndex = lineIndex;
}

std::string TSynCustomHighlighter::GetToken() const {
    const char* start = nullptr;
    int len = 0;
    GetTokenEx(start, len);
    return start && len > 0 ? std::string(start, std::size_t(len)) : std::string();
}

void TSynCustomHighlighter::NextToEol() {
    while (!GetEol()) Next();
}

std::unique_ptr<TSynCustomHighlighterRange> TSynCustomHighlighter::CreateRange() const {
    return std::make_unique<TSynCustomHighlighterRange>();
}

// Null is ignored because GetRange, SetRange and ResetRange use the working range without a check.
void TSynCustomHighlighter::ReplaceCurrentRange(std::unique_ptr<TSynCustomHighlighterRange> range) {
    if (range) FCurrentRange = std::move(range);
}

[[gnu::hot]] const TSynCustomHighlighterRange* TSynCustomHighlighter::GetRange() {
    AfterConstruction();
    return FPool.Intern(*FCurrentRange);
}

// Copies the state into the working range, so lexing on does not alter the pooled object passed
// in. Null means the empty starting state.
[[gnu::hot]] void TSynCustomHighlighter::SetRange(const TSynCustomHighlighterRange* range) {
    AfterConstruction();
    if (range) FCurrentRange->Assign(*range);
    else FCurrentRange->Clear();
}

void TSynCustomHighlighter::ResetRange() {
    AfterConstruction();
    FCurrentRange->Clear();
}

std::unique_ptr<TSynHighlighterRangeList> TSynCustomHighlighter::CreateRangeList(TSynEditStrings* lines) {
    return std::make_unique<TSynHighlighterRangeList>(lines);
}

void TSynCustomHighlighter::AttachToLines(TSynEditStrings* lines) {
    AfterConstruction();
    if (!lines || FRangeLists.count(lines)) return;
    auto list = CreateRangeList(lines);
    list->OnLinesDestroyed = [this, lines](TSynHighlighterRangeList*) {
        if (FCurrentLines == lines) {
            FCurrentLines = nullptr;
            FCurrentRanges = nullptr;
        }
        // Destroys the list together with this handler, so it comes last, after the current
        // pointers are cleared.
        FRangeLists.erase(lines);
    };
    FRangeLists.emplace(lines, std::move(list));
}

void TSynCustomHighlighter::DetachFromLines(TSynEditStrings* lines) {
    auto it = FRangeLists.find(lines);
    if (it == FRangeLists.end()) return;
    if (FCurrentLines == lines) {
        FCurrentLines = nullptr;
        FCurrentRanges = nullptr;
    }
    it->second->OnLinesDestroyed = nullptr;
    FRangeLists.erase(it);
}

// The previous source stays attached and keeps its stored ranges. Null leaves no current lines,
// and scans then return 0.
void TSynCustomHighlighter::SetCurrentLines(TSynEditStrings* lines) {
    if (lines) AttachToLines(lines);
    FCurrentLines = lines;
    FCurrentRanges = RangeListFor(lines);
}

TSynHighlighterRangeList* TSynCustomHighlighter::RangeListFor(TSynEditStrings* lines) const {
    auto it = FRangeLists.find(lines);
    return it == FRangeLists.end() ? nullptr : it->second.get();
}

[[gnu::hot]] void TSynCustomHighlighter::StartAtLineIndex(int index) {
    AfterConstruction();
    if (index > 0 && FCurrentRanges) SetRange(FCurrentRanges->Range(index - 1));
    else ResetRange();
    SetLine(LineOfLines(index), index);
}

// Sets no range: the working range carries over, so the current line must have been stepped to its
// end first.
void TSynCustomHighlighter::ContinueNextLine() {
    int next = FLineIndex + 1;
    SetLine(LineOfLines(next), next);
}

const std::string& TSynCustomHighlighter::LineOfLines(int index) const {
    // The line itself, not a copy: this runs for every line a scan or a painter reads.
    static const std::string none;
    return FCurrentLines ? FCurrentLines->Get(index) : none;
}

[[gnu::hot]] bool TSynCustomHighlighter::UpdateRangeInfoAtLine(int index) {
    if (!FCurrentRanges) return false;
    const TSynCustomHighlighterRange* r = GetRange();
    bool changed = !FCurrentRanges->IsStored(index) || FCurrentRanges->Range(index) != r;
    FCurrentRanges->SetRange(index, r);
    return changed;
}

int TSynCustomHighlighter::ScanRanges() {
    AfterConstruction();
    FLinesScanned = 0;
    if (!FCurrentRanges || !FCurrentLines) return 0;
    int from = 0;
    while (true) {
        int first = FCurrentRanges->FirstNeedsScan(from);
        if (first < 0 || first > ScanStopLine) break;
        int last = FCurrentRanges->LastNeedsScanFrom(first, ScanStopLine);
        int done = PerformScan(first, last);
        if (done >= ScanStopLine) break;
        // Moves on even when PerformScan returns a line before first: with first = 10 and only 8
        // lines it returns 7, and the search resumes at 11.
        from = std::max(done + 1, first + 1);
    }
    return FLinesScanned;
}

int TSynCustomHighlighter::ScanAllRanges() {
    if (FCurrentRanges) FCurrentRanges->MarkAllNeedsScan();
    return ScanRanges();
}

[[gnu::hot]] int TSynCustomHighlighter::PerformScan(int startIndex, int endIndex) {
    if (!FCurrentRanges || !FCurrentLines) return startIndex;
    const int count = FCurrentLines->Count();
    if (startIndex < 0) startIndex = 0;
    if (startIndex >= count) return count - 1;
    // A guard object, so the flag is also reset when a lexer or the hook throws.
    struct TScanFlag {
        bool& F;
        explicit TScanFlag(bool& f) : F(f) { F = true; }
        ~TScanFlag() { F = false; }
    } flag(FIsScanning);
    int i = startIndex;
    while (true) {
        StartAtLineIndex(i);
        if (LineTokensHook) LineTokensHook(i);
        NextToEol();  // also after a hook that stopped early: the range is the line end's
        bool changed = UpdateRangeInfoAtLine(i);
        // Cleared only after the range is stored; a line whose lexing throws keeps its mark.
        FCurrentRanges->ClearNeedsScan(i);
        ++FLinesScanned;
        if (i >= count - 1) break;
        if (i >= ScanStopLine) {
            // Line i + 1 exists here, as the last line has already left the loop.
            if (changed) FCurrentRanges->MarkNeedsScan(i + 1);
            break;
        }
        // Past the edited lines, the first unchanged range means the rest is still right.
        if (!changed && i >= endIndex && !FCurrentRanges->NeedsScan(i + 1)) break;
        ++i;
    }
    return i;
}

}  // namespace orvik
