// The headless highlighter base: attributes, the token stream of one line, ranges stored per line
// in a range list on each line source it is attached to, and the range scan that keeps those
// ranges up to date after edits.
#pragma once

#include "platform/synedit/highlighter_attributes.h"
#include "platform/synedit/highlighter_class.h"
#include "platform/synedit/highlighter_range.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class TSynEditStrings;
class TSynHighlighterRangeList;
class TSynCustomHighlighter;

// Told about a highlighter's attribute changes and its destruction (the free notification): a
// highlighter that uses others (the multi-language one) holds them as weak references this way.
class TSynHighlighterObserver {
public:
    virtual ~TSynHighlighterObserver() = default;
    virtual void HighlighterChanged(TSynCustomHighlighter& highlighter) {}
    // Called from the highlighter's destructor: only its identity may be used.
    virtual void HighlighterFreed(TSynCustomHighlighter& highlighter) = 0;
};

// Standard indices of the default-attribute question.
enum TSynDefaultAttribute {
    SYN_ATTR_COMMENT = 0,
    SYN_ATTR_IDENTIFIER = 1,
    SYN_ATTR_KEYWORD = 2,
    SYN_ATTR_STRING = 3,
    SYN_ATTR_WHITESPACE = 4,
    SYN_ATTR_SYMBOL = 5,
    SYN_ATTR_NUMBER = 6,
};

using TSynIdentChars = std::array<bool, 256>;

class TSynCustomHighlighter {
public:
    TSynCustomHighlighter();
    virtual ~TSynCustomHighlighter();
    TSynCustomHighlighter(const TSynCustomHighlighter&) = delete;
    TSynCustomHighlighter& operator=(const TSynCustomHighlighter&) = delete;

    // Second construction phase, after the most-derived constructor: runs InitHighlighter once
    // (later calls do nothing), so virtual set-up reaches the most-derived class. CreateHighlighter
    // calls it; a highlighter used before it was called runs it on first use.
    void AfterConstruction();
    bool IsConstructed() const { return FConstructed; }

    // Class data.
    static const TSynHighlighterClass& StaticClass();
    virtual const TSynHighlighterClass& ClassType() const { return StaticClass(); }
    std::string ClassName() const { return ClassType().ClassName; }
    virtual std::string GetLanguageName() const { return ""; }
    std::string DefaultFilter;
    // The filter is stored in settings only when it differs from the class's default.
    virtual bool IsFilterStored() const { return true; }
    virtual std::string GetSampleSource() const { return FSampleSource; }
    virtual void SetSampleSource(const std::string& value) { FSampleSource = value; }
    // The language kind (highlighter choice, comment markers, completion).
    int Tag = 0;
    bool Enabled = true;

    // Attributes, sorted by stored name without regard to case.
    virtual int AttrCount() const;
    virtual TSynHighlighterAttributes* Attribute(int index) const;
    // Answers the attribute of a standard index (TSynDefaultAttribute); null for none.
    virtual TSynHighlighterAttributes* GetDefaultAttribute(int index) const { return nullptr; }
    TSynHighlighterAttributes* AttributeByStoredName(const std::string& name) const;

    // Identifier characters.
    virtual TSynIdentChars GetIdentChars() const;
    bool IsIdentChar(unsigned char c) const { return FWordChars[c]; }
    // Characters that end a word for the editor's word moves and selections.
    std::string WordBreakChars = ".,;:\"'`~!@$%^&*()+-=|\\/{}[]<>?#";

    // Called when attributes change (the editor repaints).
    std::function<void(TSynCustomHighlighter&)> OnHighlightChanged;
    void DefHighlightChange();
    // Observers (not owned); one registration per call, removed one at a time.
    void AddObserver(TSynHighlighterObserver* observer);
    void RemoveObserver(TSynHighlighterObserver* observer);

    // The token stream of the current line.
    virtual void SetLine(const std::string& line, int lineIndex);
    virtual void Next() = 0;
    virtual bool GetEol() const = 0;
    virtual void GetTokenEx(const char*& start, int& length) const = 0;
    std::string GetToken() const;
    // 0-based byte offset of the token in the line.
    virtual int GetTokenPos() const = 0;
    virtual int GetTokenKind() const = 0;
    virtual TSynHighlighterAttributes* GetTokenAttribute() const = 0;
    virtual TSynHighlighterAttributes* GetEndOfLineAttribute() const { return nullptr; }
    virtual bool IsKeyword(const std::string& word) const { return false; }
    int LineIndex() const { return FLineIndex; }
    void NextToEol();
    // Set by token readers while they step a whole line (lexers may skip work).
    bool IsInNextToEOL = false;

    // Ranges. GetRange interns the current state and returns the pooled object.
    virtual const TSynCustomHighlighterRange* GetRange();
    virtual void SetRange(const TSynCustomHighlighterRange* range);
    virtual void ResetRange();
    // The working range object of the current line.
    TSynCustomHighlighterRange* CurrentRange() const { return FCurrentRange.get(); }
    const TSynRangePool& RangePool() const { return FPool; }
    int RangeId(const TSynCustomHighlighterRange* range) const { return range ? range->Id() : -1; }

    // Line sources. Attaching creates this highlighter's range list on the lines (every line needs
    // a scan); the current lines are the ones scanned and queried.
    virtual void AttachToLines(TSynEditStrings* lines);
    virtual void DetachFromLines(TSynEditStrings* lines);
    virtual void SetCurrentLines(TSynEditStrings* lines);
    TSynEditStrings* CurrentLines() const { return FCurrentLines; }
    TSynHighlighterRangeList* CurrentRanges() const { return FCurrentRanges; }
    TSynHighlighterRangeList* RangeListFor(TSynEditStrings* lines) const;

    // Starts line Index of the current lines with the range stored for the line before it.
    void StartAtLineIndex(int index);
    // Goes on to the next line with the range the current line ended in.
    void ContinueNextLine();
    // Stores the current range for line Index; true when it differs from what was stored (a line
    // never stored always reports a change).
    virtual bool UpdateRangeInfoAtLine(int index);

    // Scans every line of the current lines that needs it, going on past the edited lines until
    // a stored range is unchanged. Returns the number of lines scanned.
    virtual int ScanRanges();
    int ScanAllRanges();
    // Scans from StartIndex on, at least to EndIndex, then up to the first line whose range did
    // not change. Returns the last line scanned. Highlighters that need to start earlier override
    // it and call the base.
    virtual int PerformScan(int startIndex, int endIndex);
    bool IsScanning() const { return FIsScanning; }
    // When set, the range scan calls it for each line it scans, after StartAtLineIndex, in place of
    // stepping to the line's end itself (an editor styles the tokens in the same pass).
    std::function<void(int lineIndex)> LineTokensHook;
    // The range scan stops after this line; a changed range marks the next line for a later scan.
    int ScanStopLine = 0x7FFFFFFF;
    void SetIsScanning(bool value) { FIsScanning = value; }
    int LinesScanned() const { return FLinesScanned; }

protected:
    // The virtual set-up of the second phase; overrides call the base first.
    virtual void InitHighlighter();
    TSynHighlighterAttributes* AddAttribute(std::unique_ptr<TSynHighlighterAttributes> attr);
    TSynHighlighterAttributes* AddAttribute(const std::string& caption, const std::string& storedName = "");
    // A new, empty range of this highlighter's range class.
    virtual std::unique_ptr<TSynCustomHighlighterRange> CreateRange() const;
    virtual std::unique_ptr<TSynHighlighterRangeList> CreateRangeList(TSynEditStrings* lines);
    // The pooled range equal to Range (for highlighters that store a range object of their own).
    const TSynCustomHighlighterRange* InternRange(const TSynCustomHighlighterRange& range) { return FPool.Intern(range); }
    // Replaces the working range object (the multi highlighter shares one with its sub-highlighter).
    void ReplaceCurrentRange(std::unique_ptr<TSynCustomHighlighterRange> range);
    void RefreshIdentChars();

    int FLineIndex = -1;

private:
    const std::string& LineOfLines(int index) const;
    bool FConstructed = false;
    bool FIsScanning = false;
    int FLinesScanned = 0;
    std::string FSampleSource;
    std::vector<std::unique_ptr<TSynHighlighterAttributes>> FAttrs;  // in adding order
    std::vector<TSynHighlighterAttributes*> FSortedAttrs;
    TSynIdentChars FWordChars{};
    std::unique_ptr<TSynCustomHighlighterRange> FCurrentRange;
    TSynRangePool FPool;
    std::map<TSynEditStrings*, std::unique_ptr<TSynHighlighterRangeList>> FRangeLists;
    TSynEditStrings* FCurrentLines = nullptr;
    TSynHighlighterRangeList* FCurrentRanges = nullptr;
    std::vector<TSynHighlighterObserver*> FObservers;
};

template <class T, class... A>
std::unique_ptr<T> CreateHighlighter(A&&... args) {
    auto h = std::make_unique<T>(std::forward<A>(args)...);
    h->AfterConstruction();
    return h;
}

}  // namespace orvik
