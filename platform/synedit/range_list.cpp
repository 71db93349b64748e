/*
 * Keeps one word per line in step with a line source and finds the lines still to be scanned.
 * Insertions and deletions first resize the rows through the virtual hooks and then flag the lines
 * whose text or starting range changed. FFirstDirty is a lower bound, not an exact position: it
 * may point at an unflagged line, but no flagged line may lie before it, or FirstNeedsScan would
 * miss that line.
 */
#include "platform/synedit/range_list.h"

#include "platform/synedit/highlighter_range.h"

#include <algorithm>

namespace orvik {

static_assert(alignof(TSynCustomHighlighterRange) > 1, "the needs-scan flag lives in the lowest bit");

TSynHighlighterRangeList::TSynHighlighterRangeList(TSynEditStrings* lines) : FLines(lines) {
    if (FLines) {
        FItems.assign(std::size_t(FLines->Count()), kNeedsScan);
        FLines->AddListener(this);
    }
}

TSynHighlighterRangeList::~TSynHighlighterRangeList() {
    if (FLines) FLines->RemoveListener(this);
}

void TSynHighlighterRangeList::MarkNeedsScan(int index, int count) {
    int end = std::min(Count(), index + count);
    // Only the flag is set; the old range stays readable through Range until SetRange replaces it.
    for (int i = std::max(0, index); i < end; ++i) FItems[std::size_t(i)] |= kNeedsScan;
    if (index < FFirstDirty) FFirstDirty = std::max(0, index);
}

int TSynHighlighterRangeList::FirstNeedsScan(int from) const {
    for (int i = std::max(from, FFirstDirty); i < Count(); ++i)
        if (FItems[std::size_t(i)] & kNeedsScan) return i;
    return -1;
}

int TSynHighlighterRangeList::LastNeedsScanFrom(int from, int limit) const {
    int i = from;
    const int end = std::min(Count(), limit == INT_MAX ? INT_MAX : limit + 1);
    while (i + 1 < end && (FItems[std::size_t(i + 1)] & kNeedsScan)) ++i;
    return i;
}

void TSynHighlighterRangeList::MarkAllNeedsScan() {
    for (auto& it : FItems) it |= kNeedsScan;
    FFirstDirty = 0;
}

void TSynHighlighterRangeList::LinesInserted(int index, int count) {
    InsertRows(index, count);
    // The line after the new ones starts from a different range now.
    MarkNeedsScan(index, count + 1);
}

void TSynHighlighterRangeList::LinesDeleted(int index, int count) {
    DeleteRows(index, count);
    MarkNeedsScan(index, 1);
    if (index > 0 && index >= Count()) MarkNeedsScan(index - 1, 1);  // the new last line
}

void TSynHighlighterRangeList::LinesChanged(int index, int count) { MarkNeedsScan(index, count); }

void TSynHighlighterRangeList::LinesCleared() { ClearRows(); }

void TSynHighlighterRangeList::LinesDestroying(TSynEditStrings* lines) {
    if (lines != FLines) return;
    FLines->RemoveListener(this);
    ClearRows();
    // Set before the callback, so that the destructor does not go back to the dying source if the
    // callback frees the list.
    FLines = nullptr;
    if (OnLinesDestroyed) OnLinesDestroyed(this);  // may free this list: nothing after it
}

void TSynHighlighterRangeList::InsertRows(int index, int count) {
    index = std::clamp(index, 0, Count());
    FItems.insert(FItems.begin() + index, std::size_t(count), kNeedsScan);
    if (index < FFirstDirty) FFirstDirty = index;
}

void TSynHighlighterRangeList::DeleteRows(int index, int count) {
    if (index < 0 || index >= Count()) return;
    count = std::min(count, Count() - index);
    FItems.erase(FItems.begin() + index, FItems.begin() + index + count);
    // With the first flagged line at 10, deleting 3 rows at 4 moves that line to 7; 4 is still a
    // valid lower bound.
    if (FFirstDirty > index) FFirstDirty = index;
}

void TSynHighlighterRangeList::ClearRows() {
    FItems.clear();
    FFirstDirty = 0;
}

}  // namespace orvik
