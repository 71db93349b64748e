// Per-line storage of a highlighter on one line source: the range stored at each line's end and
// whether the line must be scanned again. Lists that keep more per line derive from it and follow
// the rows through the protected hooks (call the base first).
#pragma once

#include "platform/synedit/text_lines.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvik {

class TSynCustomHighlighterRange;

class TSynHighlighterRangeList : public TSynLinesListener {
public:
    explicit TSynHighlighterRangeList(TSynEditStrings* lines);
    ~TSynHighlighterRangeList() override;
    TSynHighlighterRangeList(const TSynHighlighterRangeList&) = delete;
    TSynHighlighterRangeList& operator=(const TSynHighlighterRangeList&) = delete;

    TSynEditStrings* Lines() const { return FLines; }
    int Count() const { return int(FItems.size()); }

    // The range stored for a line; null when the line was never stored or is out of range.
    // In line: asked for every line by each highlighter of a multi-language highlighter.
    const TSynCustomHighlighterRange* Range(int index) const {
        if (index < 0 || index >= Count()) return nullptr;
        return RangeOf(FItems[std::size_t(index)]);
    }
    bool IsStored(int index) const { return Range(index) != nullptr; }
    void SetRange(int index, const TSynCustomHighlighterRange* range) {
        if (index < 0 || index >= Count()) return;
        TItem& item = FItems[std::size_t(index)];
        item = reinterpret_cast<TItem>(range) | (item & kNeedsScan);
    }

    // Lines that must be scanned again (new, edited, or below a deleted line).
    bool NeedsScan(int index) const {
        if (index < 0 || index >= Count()) return false;
        return (FItems[std::size_t(index)] & kNeedsScan) != 0;
    }
    void MarkNeedsScan(int index, int count = 1);
    void ClearNeedsScan(int index) {
        if (index < 0 || index >= Count()) return;
        FItems[std::size_t(index)] &= ~kNeedsScan;
        if (index == FFirstDirty) FFirstDirty = index + 1;
    }
    // The first line at or after From that needs a scan; -1 when none.
    int FirstNeedsScan(int from = 0) const;
    // The last line of the run of lines needing a scan that starts at From, looking no further
    // than Limit: after a load every line needs a scan, and a caller styling one screen must not
    // walk the whole run each time.
    int LastNeedsScanFrom(int from, int limit = INT_MAX) const;
    void MarkAllNeedsScan();

    // TSynLinesListener
    void LinesInserted(int index, int count) override;
    void LinesDeleted(int index, int count) override;
    void LinesChanged(int index, int count) override;
    void LinesCleared() override;
    void LinesDestroying(TSynEditStrings* lines) override;

    // Called (by LinesDestroying) after the list forgot its lines; the owner may free the list.
    std::function<void(TSynHighlighterRangeList*)> OnLinesDestroyed;

protected:
    virtual void InsertRows(int index, int count);
    virtual void DeleteRows(int index, int count);
    virtual void ClearRows();

private:
    // One word a line: the stored range, with the needs-scan flag in its lowest bit (ranges are
    // aligned objects). Half the memory of a pair, for every line of every highlighter.
    using TItem = std::uintptr_t;
    static constexpr TItem kNeedsScan = 1;
    static const TSynCustomHighlighterRange* RangeOf(TItem item) {
        return reinterpret_cast<const TSynCustomHighlighterRange*>(item & ~kNeedsScan);
    }
    TSynEditStrings* FLines;
    std::vector<TItem> FItems;
    int FFirstDirty = 0;  // no line before it needs a scan
};

}  // namespace orvik
