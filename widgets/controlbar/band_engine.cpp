/*
 * Arranges child controls as bands in rows and lets the mouse drag them. FBands holds the bands
 * row by row; a control several rows high has a chain of them, joined by Prev and Next, of which
 * the first stands for the control. Each band keeps a desired place (Left, Top, Width, NewRow)
 * beside the place the layout gave it (PlacedLeft and so on). AlignControls has UpdateBands bring
 * the list up to date through PlaceBand, lays out the rows and then sets the controls' bounds. The
 * mouse handlers change a band's desired place and ask for a new alignment.
 */
#include "widgets/controlbar/band_engine.h"

#include <algorithm>
#include <climits>

namespace orvik {

namespace {

TBarRect RectOf(int left, int top, int width, int height) { return TBarRect{left, top, left + width, top + height}; }

int PlacedRight(const TBarBand* b) { return b->PlacedLeft + b->PlacedWidth; }

bool BandVisible(const TBarBand* b) { return b->Control && b->Control->Visible(); }

// Which values a band's continuation links copy from their predecessors.
enum TFollow : unsigned {
    flDesiredLeft = 1,    // Left
    flPlacedLeft = 2,     // PlacedLeft
    flDesiredWidth = 4,   // Width
    flPlacedWidth = 8,    // PlacedWidth
    flDesiredTop = 16,    // Top = predecessor's Top + Height
    flPlacedTop = 32,     // PlacedTop = predecessor's PlacedTop + Height
};

// Walks the chain from the band after this one to its end. Each link copies from a predecessor
// already updated, so tops add up: with heights of 26 and a head at 0 the links get 26 and 52.
void FollowLinks(TBarBand* band, unsigned what) {
    for (TBarBand* link = band->Next; link; link = link->Next) {
        const TBarBand* p = link->Prev;
        if (what & flDesiredLeft) link->Left = p->Left;
        if (what & flPlacedLeft) link->PlacedLeft = p->PlacedLeft;
        if (what & flDesiredWidth) link->Width = p->Width;
        if (what & flPlacedWidth) link->PlacedWidth = p->PlacedWidth;
        if (what & flDesiredTop) link->Top = p->Top + p->Height;
        if (what & flPlacedTop) link->PlacedTop = p->PlacedTop + p->Height;
    }
}

constexpr unsigned kFollowAll = flDesiredLeft | flPlacedLeft | flDesiredWidth | flPlacedWidth | flDesiredTop | flPlacedTop;

}  // namespace

TqxCustomControlBar::~TqxCustomControlBar() = default;

// ---- band records ----

TBarBand* TqxCustomControlBar::NewBand(IBandControl* control, bool newRow, bool visible, int left, int top, int width,
                                       int height, TBarBand* prev, const TBarRect& insets, int rowCount) {
    // The caller must hand the pointer to FBands, which owns the bands; Prev and Next are plain
    // pointers.
    auto* b = new TBarBand;
    b->Control = control;
    b->NewRow = newRow;
    b->Visible = visible;
    b->Left = left;
    b->Top = top;
    b->Width = width;
    b->Height = height;
    b->Prev = prev;
    b->Insets = insets;
    b->RowCount = rowCount;
    b->PlacedNewRow = newRow;
    b->PlacedLeft = left;
    b->PlacedTop = top;
    b->PlacedWidth = width;
    return b;
}

int TqxCustomControlBar::IndexOf(const TBarBand* band) const {
    for (std::size_t i = 0; i < FBands.size(); ++i)
        if (FBands[i].get() == band) return int(i);
    return -1;
}

// Frees the band and the links after it, but none before it, so callers pass the head to drop a
// whole control.
void TqxCustomControlBar::FreeBandChain(TBarBand* band) {
    while (band) {
        // Read before the erase, which destroys the band.
        TBarBand* next = band->Next;
        if (FPending == band) FPending = nullptr;
        const int i = IndexOf(band);
        if (i >= 0) FBands.erase(FBands.begin() + i);
        band = next;
    }
}

TBarBand* TqxCustomControlBar::FindBand(IBandControl* control) const {
    for (const auto& b : FBands)
        if (!b->Prev && b->Control == control) return b.get();
    return nullptr;
}

TBarBand* TqxCustomControlBar::BandAtPoint(int x, int y) const {
    for (const auto& b : FBands) {
        if (b->Prev || !BandVisible(b.get())) continue;
        const TBarRect c = b->Control->BoundsRect();
        // The control's bounds widened by the insets, so that a press on the margin around the
        // control hits its band.
        const TBarRect outer{c.Left - b->Insets.Left, c.Top - b->Insets.Top, c.Right + b->Insets.Right,
                             c.Bottom + b->Insets.Bottom};
        if (outer.Contains(x, y)) return b.get();
    }
    return nullptr;
}

void TqxCustomControlBar::RemoveBands(IBandControl* control) {
    FLastPlacedControl = control;
    for (std::size_t i = 0; i < FBands.size(); ++i) {
        if (FBands[i]->Control != control) continue;
        // The band that followed takes over the start of the row; otherwise it would join the row
        // above.
        if (FBands[i]->NewRow && i + 1 < FBands.size()) FBands[i + 1]->NewRow = true;
        FreeBandChain(FBands[i].get());
        return;
    }
}

void TqxCustomControlBar::RealignBands(IBandControl* control) {
    if (!HandleAllocated() || Destroying()) return;
    AlignControls(control, GetClientRect());
}

void TqxCustomControlBar::RebuildBands() {
    while (!FBands.empty()) FBands.pop_back();
    // FPending pointed into the list just emptied. With no bands left, the alignment takes the
    // controls as new and places them by their present bounds.
    FPending = nullptr;
    FDraggedControl = nullptr;
    FLastPlacedControl = nullptr;
    RealignBands(nullptr);
}

// Makes the layout reached the desired one, so that later alignments start from it. A link relies
// on its predecessor standing earlier in the list and being reset already.
void TqxCustomControlBar::ResetBands() {
    for (const auto& up : FBands) {
        TBarBand* b = up.get();
        if (b->Prev) {
            b->Left = b->Prev->Left;
            b->Top = b->Prev->Top + b->Prev->Height;
        } else {
            const TBarRect c = b->Control->BoundsRect();
            b->Left = c.Left - b->Insets.Left;
            b->Top = c.Top - b->Insets.Top;
        }
        b->Width = b->Control->BoundsRect().Width() + b->Insets.Left + b->Insets.Right;
        b->NewRow = b->PlacedNewRow;
    }
}

// ---- events ----

void TqxCustomControlBar::DoBandMove(IBandControl* control, TBarRect& rect) {
    if (OnBandMove) OnBandMove(control, rect);
}

void TqxCustomControlBar::DoBandPaint(IBandControl* control, IControlBarCanvas& canvas, TBarRect& rect,
                                      TBandPaintOptions& options) {
    if (OnBandPaint) OnBandPaint(control, canvas, rect, options);
}

// Returns whether the drag starts. The handler may refuse it; without a handler it goes ahead.
bool TqxCustomControlBar::DoBeginBandDrag(IBandControl* control, int, int, bool) {
    bool drag = true;
    if (control && OnBandDrag) OnBandDrag(control, drag);
    if (drag && control) control->BeginDrag();
    return drag;
}

void TqxCustomControlBar::DoBandInfo(IBandControl* control, TBarRect& insets, int& preferredSize, int& rowCount) {
    // A count of 0 stands for one row. The handler can still set 0, which is why PlaceBand checks
    // again afterwards.
    if (rowCount == 0) rowCount = 1;
    if (OnBandInfo) OnBandInfo(control, insets, preferredSize, rowCount);
}

// ---- placing a band into the list ----

void TqxCustomControlBar::PlaceBand(IBandControl* control, TBarRect rect, bool grow, int rowCount, int preferredSize,
                                    TBarRect insets, bool rejoin, TBarBand* prev, TPlaceQueues& queues) {
    FLastPlacedControl = control;
    bool oldNewRow = false;
    int oldIndex = -1;
    int oldInsetSum = -1;
    // The queues hold one entry per former link in chain order. Each call takes the front ones, so
    // a chain placed again meets the old state of the matching link; empty queues leave false and
    // -1.
    if (!queues.NewRows.empty()) {
        oldNewRow = queues.NewRows.front();
        queues.NewRows.pop_front();
    }
    if (!queues.Indexes.empty()) {
        oldIndex = queues.Indexes.front();
        queues.Indexes.pop_front();
    }
    if (!queues.InsetSums.empty()) {
        oldInsetSum = queues.InsetSums.front();
        queues.InsetSums.pop_front();
    }
    TBarRect outer = rect;

    // A negative count marks the first band of a chain, where rect is the control's bounds without
    // insets. For further links rect is already the outer one.
    if (rowCount < 0) {
        preferredSize = rect.Width();
        insets = DefaultBandInsets;
        // The old insets count here, because the control's height was worked out with them when it
        // was last placed.
        if (oldInsetSum < 0) oldInsetSum = insets.Top + insets.Bottom;
        const int need = oldInsetSum + rect.Height();
        if (RowSnap) {
            // With a RowSize of 26 and 54 needed, the division gives 2 rows. With grow it becomes
            // 3, since 52 is too little; without grow the band is cut down to 2 rows.
            rowCount = std::max(1, need / RowSize);
            if (grow && RowSize * rowCount < need) ++rowCount;
        } else {
            rowCount = 1;
        }
        DoBandInfo(control, insets, preferredSize, rowCount);
        if (rowCount == 0) rowCount = 1;
        // The handler may have lowered the count, so the needed height is checked once more.
        if (RowSnap && grow && RowSize * rowCount < need) rowCount = need / RowSize + 1;
        outer.Right = outer.Left + preferredSize;
        outer.Left -= insets.Left;
        outer.Top -= insets.Top;
        outer.Right += insets.Right;
        outer.Bottom += insets.Bottom;
        if (RowSnap) outer.Bottom = outer.Top + RowSize * rowCount;
    }

    // The band belongs to the row in which the middle of its own first row falls. With rows at 0
    // and 26, each 26 high, a top of 10 gives 23 and the first row; a top of 20 gives 33 and the
    // second.
    const int midY = outer.Top + RowSize / 2;
    int insertAt = 0;
    bool startsRow = false;
    bool aboveAll = false;
    int maxBottom = INT_MIN + 1;
    const int count = int(FBands.size());
    for (int i = 0; i < count; ++i) {
        const TBarBand* b = FBands[std::size_t(i)].get();
        maxBottom = std::max(maxBottom, b->Top + b->Height);
        if (b->Left < outer.Left && b->Top < midY) {
            startsRow = false;
            insertAt = i + 1;
        }
        const bool rowEnds = i == count - 1 || FBands[std::size_t(i + 1)]->NewRow || (i + 1 == oldIndex && oldNewRow);
        if (!rowEnds) continue;
        if (midY < maxBottom) {
            aboveAll = insertAt == 0 && midY < b->Top;
            break;
        }
        // The band lies below this row, so for now it starts the next one. A band further left in
        // that next row takes this back through the test above.
        startsRow = outer.Left < b->Left || !b->Next;
        insertAt = i + 1;
    }
    if (insertAt == 0) startsRow = true;
    // A band back at its old index leaves the row after it alone. With rejoin, its former
    // followers were split off by UpdateBands and come back into its row here. A band above the
    // first row gets a row of its own.
    if ((oldIndex != insertAt || rejoin) && startsRow && insertAt < count && !aboveAll &&
        FBands[std::size_t(insertAt)]->NewRow) {
        // The band there now follows the new one in the same row.
        FBands[std::size_t(insertAt)]->NewRow = false;
        FBands[std::size_t(insertAt)]->PlacedNewRow = false;
    }

    TBarBand* band = NewBand(control, startsRow, control->Visible(), outer.Left, outer.Top, outer.Width(),
                             RowSnap ? RowSize : outer.Height(), prev, insets, rowCount);
    if (prev) prev->Next = band;
    // The insert may move the vector's storage but not the bands themselves, so Prev and Next stay
    // valid.
    FBands.insert(FBands.begin() + insertAt, std::unique_ptr<TBarBand>(band));

    // The next link goes one row lower with the same left and width. The count falls by one with
    // each call, and the chain ends at 1.
    if (rowCount >= 2) {
        outer.Top += RowSize;
        PlaceBand(control, outer, false, rowCount - 1, preferredSize, insets, false, band, queues);
    }
}

// Gives new controls their bands and, when aControl has one already, takes its chain out and
// places it afresh. Other bands keep their place in the list; a null aControl thus adds only what
// is new.
void TqxCustomControlBar::UpdateBands(IBandControl* aControl) {
    TPlaceQueues queues;
    bool rejoin = false;
    bool changed = false;
    bool hadBand = false;
    TBarRect kept;
    std::vector<IBandControl*> newControls;
    for (IBandControl* c : GetControls()) {
        const bool visible = c->Visible();
        TBarBand* band = FindBand(c);
        if (!band) {
            // Ordered by top, then left; ties keep the control order.
            const TBarRect r = c->BoundsRect();
            auto pos = std::find_if(newControls.begin(), newControls.end(), [&](IBandControl* o) {
                const TBarRect q = o->BoundsRect();
                return q.Top > r.Top || (q.Top == r.Top && q.Left > r.Left);
            });
            newControls.insert(pos, c);
            continue;
        }
        changed = changed || band->Visible != visible;
        band->Visible = visible;
        if (c != aControl) continue;
        hadBand = true;
        // The state is saved before the chain is freed, in the order in which PlaceBand takes it
        // back. The indexes count the chain's own links as still in the list.
        for (TBarBand* link = band; link; link = link->Next) {
            const int index = IndexOf(link);
            queues.NewRows.push_back(link->NewRow);
            queues.Indexes.push_back(index);
            queues.InsetSums.push_back(link->Insets.Top + link->Insets.Bottom);
            // The band behind must start the row now; without this it would slip into the row
            // above once the link is gone.
            if (link->NewRow && index + 1 < int(FBands.size()) && !FBands[std::size_t(index + 1)]->NewRow) {
                TBarBand* following = FBands[std::size_t(index + 1)].get();
                following->NewRow = true;
                if (link == band) {
                    following->PlacedNewRow = true;
                    rejoin = true;
                }
            }
        }
        // During a drag the desired place set by MouseMove counts, as the control itself still has
        // its old bounds.
        if (FDraggedControl) {
            kept = TBarRect{band->Left + band->Insets.Left, band->Top + band->Insets.Top,
                            band->Left + band->Width - band->Insets.Right,
                            band->Top + band->Insets.Top + c->BoundsRect().Height()};
        } else {
            kept = c->BoundsRect();
        }
        // From here on band and its links are gone; PlaceBand makes new ones below.
        FreeBandChain(band);
    }
    for (IBandControl* c : newControls)
        PlaceBand(c, c->BoundsRect(), false, -1, -1, DefaultBandInsets, rejoin, nullptr, queues);
    // Placed after the new controls, so that FLastPlacedControl names aControl at the end.
    if (hadBand) PlaceBand(aControl, kept, true, -1, -1, DefaultBandInsets, rejoin, nullptr, queues);
    if (changed) Repaint();
}

// When a link's left or width differs from its predecessor's, carries the new values up to the
// head and marks the head in FPending, since rows already laid out must then be done again.
// Returns False when the chain agrees or the band is a head.
bool TqxCustomControlBar::PropagateToChain(TBarBand* band, int newLeft, int newWidth) {
    if (!band->Prev) return false;
    if (band->Prev->PlacedLeft == newLeft && band->Prev->PlacedWidth == newWidth) return false;
    TBarBand* link = band->Prev;
    for (;;) {
        link->PlacedLeft = newLeft;
        link->PlacedWidth = newWidth;
        if (!link->Prev) break;
        link = link->Prev;
    }
    FPending = link;
    return true;
}

// ---- the alignment ----

void TqxCustomControlBar::AlignControls(IBandControl* aControl, const TBarRect& rect) {
    // A call made while an alignment runs is ignored. The guard clears the flag on every way out,
    // of which there are several below.
    if (FAligning) return;
    FAligning = true;
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{FAligning};

    UpdateBands(aControl);
    if (FBands.empty()) return;
    int rowTotal = 0;
    for (auto& b : FBands) {
        // Drops the wraps of the last alignment, so each one first tries the rows as desired.
        b->PlacedNewRow = b->NewRow;
        if (b->NewRow) ++rowTotal;
    }

    FPending = nullptr;
    bool repeat = false;
    int passesLeft = 2;
    const int count = int(FBands.size());
    auto B = [this](int i) { return FBands[std::size_t(i)].get(); };

    for (;;) {
        // A head left in FPending asks for another pass, which puts it at its placed values
        // instead of the desired ones. Starting from 2, the count allows the first pass and one
        // repeat.
        if (FPending) {
            repeat = true;
            --passesLeft;
        }
        if (passesLeft == 0) return;  // the chains did not settle: leave everything where it is
        int nextTop = 0;
        int rowTop = 0;
        bool endPass = false;
        int row = 1;
        int rowStart = 0;
        int rowEnd = -1;
        while (!endPass && row <= rowTotal && rowStart < count) {
            rowEnd = count - 1;
            // A row runs up to the next band that starts one, be it as desired or by a wrap in
            // this alignment.
            for (int j = rowStart + 1; j < count; ++j) {
                if (B(j)->NewRow || B(j)->PlacedNewRow) {
                    rowEnd = j - 1;
                    break;
                }
            }
            const int avail = rect.Right - rect.Left;
            const int rowFirstTop = nextTop;  // a row laid out again after a wrap starts here again
            // x is the right end of the bands laid out so far, and slack the sum of the gaps
            // before and between them.
            int x = 0;
            int slack = 0;

            // The bands of the row.
            for (int i = rowStart; i <= rowEnd; ++i) {
                TBarBand* b = B(i);
                if (b->NewRow || b->PlacedNewRow) {
                    x = 0;
                    slack = 0;
                    b->Top = nextTop;
                    rowTop = nextTop;
                }
                if (!BandVisible(b)) continue;
                TBarRect bandRect;
                if (!b->Prev) {
                    int content = b->Width - b->Insets.Left - b->Insets.Right;
                    // Asked again on each alignment, so a handler can change insets and size; the
                    // outer width is rebuilt from its answer.
                    DoBandInfo(b->Control, b->Insets, content, b->RowCount);
                    b->Width = b->Insets.Left + content + b->Insets.Right;
                    bandRect = b == FPending ? RectOf(b->PlacedLeft, b->PlacedTop, b->PlacedWidth, b->Height)
                                             : RectOf(b->Left, b->Top, b->Width, b->Height);
                    DoBandMove(b->Control, bandRect);
                    b->PlacedWidth = bandRect.Width();
                } else {
                    const TBarBand* p = b->Prev;
                    // A link has no place of its own: it starts right below its predecessor, and
                    // the move handler is not asked about it.
                    b->Left = p->Left;
                    b->PlacedLeft = p->PlacedLeft;
                    b->Width = p->Width;
                    b->PlacedWidth = p->PlacedWidth;
                    b->Top = p->Top + p->Height;
                    b->PlacedTop = p->PlacedTop + p->Height;
                    bandRect = RectOf(b->PlacedLeft, b->PlacedTop, b->PlacedWidth, b->Height);
                }
                // The head that the repeat waited for is reached. Until here a set FPending did
                // not stop the pass; from now on a new one does.
                if (b == FPending) {
                    b->PlacedLeft = bandRect.Left;
                    b->PlacedTop = bandRect.Top;
                    b->PlacedWidth = bandRect.Width();
                    FPending = nullptr;
                    repeat = false;
                } else {
                    // What the handler made of the rectangle becomes the desired place.
                    b->Left = bandRect.Left;
                    b->Top = bandRect.Top;
                }
                int curLeft = bandRect.Left;
                int curTop = bandRect.Top;
                const int curWidth = bandRect.Width();

                // Overlapping the band before it: those before make room as far as there is free
                // space before them.
                if (curLeft < x) {
                    if (slack > 0) {
                        // Example: a band from 30 to 80 leaves a slack of 30, and the next one
                        // wants to start at 60. The first moves left by 20 to 10, slack falls to
                        // 10 and x to 60. Had the next wanted 40, the first could move by 30 only,
                        // and the next would start at 50.
                        int limit = curLeft;
                        int prevLeft = curLeft;
                        int room = slack;
                        for (int j = i - 1; j >= rowStart; --j) {
                            TBarBand* bj = B(j);
                            if (!BandVisible(bj)) continue;
                            if (PlacedRight(bj) <= limit) break;
                            int shift = PlacedRight(bj) - limit;
                            // The gap between this band and its right neighbour lies behind it and
                            // gives it no space to move left, so it is taken off the room.
                            if (j < i - 1) room -= prevLeft - PlacedRight(bj);
                            shift = std::max(0, std::min(shift, room));
                            prevLeft = bj->PlacedLeft;
                            bj->PlacedLeft -= shift;
                            limit -= bj->PlacedWidth;
                            if (PropagateToChain(bj, bj->PlacedLeft, bj->PlacedWidth)) break;
                            FollowLinks(bj, kFollowAll);
                        }
                        const int take = std::min(x - curLeft, slack);
                        slack -= take;
                        x -= take;
                    }
                    curLeft = x;
                }
                // A chain was shifted, so the rest of the row waits for the repeat.
                if (FPending && !repeat) break;

                curTop = rowTop;
                nextTop = std::max(nextTop, curTop + b->Height);
                slack += curLeft - x;
                x = curLeft + curWidth;
                if (!b->Prev) {
                    b->PlacedLeft = curLeft;
                    b->PlacedTop = curTop;
                    b->PlacedWidth = curWidth;
                } else {
                    // A link that cannot stand straight below its predecessor, because bands
                    // before it are in the way, moves the whole chain and ends the pass.
                    if (PropagateToChain(b, curLeft, curWidth)) break;
                    if (!b->NewRow && b->PlacedLeft < curLeft) {
                        b->PlacedLeft = curLeft;
                        b->PlacedTop = curTop;
                        b->PlacedWidth = curWidth;
                    }
                }
                FollowLinks(b, kFollowAll);
            }

            // The row's end.
            if (FPending && !repeat) {
                endPass = true;
                break;
            }
            if (avail - x >= 0) {
                ++row;
                rowStart = rowEnd + 1;
                continue;
            }
            // Push the bands left into the free space before them.
            int limit = rect.Right - rect.Left;
            int prevLeft = x;
            int room = slack;
            // Example: bands at 20 to 120 and 140 to 340 in a width of 300 have a slack of 40. The
            // right one moves by 40 to 100 and limit becomes 100. The left one overlaps by 20 and
            // has 40 - 20 = 20 of room, so it moves to 0, and the row fits.
            for (int j = rowEnd; j >= rowStart; --j) {
                TBarBand* bj = B(j);
                if (!BandVisible(bj)) continue;
                if (PlacedRight(bj) <= limit) continue;
                const int excess = PlacedRight(bj) - limit;
                if (j < rowEnd) room -= prevLeft - PlacedRight(bj);
                const int shift = std::max(0, std::min(excess, room));
                prevLeft = bj->PlacedLeft;
                bj->PlacedLeft -= shift;
                limit -= bj->PlacedWidth;
                if (PropagateToChain(bj, bj->PlacedLeft, bj->PlacedWidth)) break;
                FollowLinks(bj, flPlacedLeft | flPlacedTop);
            }
            if (FPending && !repeat) {
                endPass = true;
                break;
            }
            // Narrow them from the right down to their minimum widths.
            if (limit < 0) {
                limit = rect.Right - rect.Left;
                // Example: two bands of 200 in a width of 300, each with a minimum of 150. The
                // right one shrinks to 150 and moves from 200 to 150; limit becomes 150, the left
                // one shrinks to 150 too, and limit ends at 0. With higher minimums it ends below
                // 0.
                for (int j = rowEnd; j >= rowStart; --j) {
                    TBarBand* bj = B(j);
                    if (!BandVisible(bj)) continue;
                    if (PlacedRight(bj) > limit) {
                        const int minWidth = bj->Control->MinWidth() + bj->Insets.Left + bj->Insets.Right;
                        bj->PlacedWidth = std::max(bj->PlacedWidth - (PlacedRight(bj) - limit), minWidth);
                        if (PlacedRight(bj) > limit)
                            bj->PlacedLeft = std::max(bj->PlacedLeft - (PlacedRight(bj) - limit), rect.Left);
                        if (PropagateToChain(bj, bj->PlacedLeft, bj->PlacedWidth)) break;
                        FollowLinks(bj, flDesiredLeft | flPlacedLeft | flDesiredTop | flPlacedTop | flPlacedWidth);
                    }
                    limit -= bj->PlacedWidth;
                }
            }
            if (FPending && !repeat) {
                endPass = true;
                break;
            }
            // Still too wide: the last band goes to a row of its own.
            if (limit < 0 && rowStart != rowEnd) {
                TBarBand* last = B(rowEnd);
                // It starts its new row at 0 (also when that row is laid out from the desired places).
                last->Left = 0;
                last->PlacedLeft = 0;
                last->PlacedWidth = last->Width;
                // Only the placed flag is set, so the next alignment tries the band in its old row
                // again, unless ResetBands has made the wrap the desired state.
                last->PlacedNewRow = true;
                ++rowTotal;
                if (PropagateToChain(last, last->PlacedLeft, last->PlacedWidth)) {
                    endPass = true;
                    break;
                }
                FollowLinks(last, flPlacedLeft | flPlacedTop | flPlacedWidth);
                // The shortened row is laid out from the desired values, which undoes the shifts
                // and narrowing above. This comes to an end, as the row loses a band each time and
                // a lone band stays however wide it is.
                nextTop = rowFirstTop;
                continue;  // the same row again, without its last band
            }
            ++row;
            rowStart = rowEnd + 1;
        }
        // The controls have not been touched yet, so a repeat, or giving up after it, leaves them
        // in their old bounds.
        if (FPending) continue;

        // Final placement.
        bool moved = false;
        for (const auto& up : FBands) {
            TBarBand* b = up.get();
            if (b->Prev || !BandVisible(b)) continue;
            // The control spans its whole chain, with the insets only at the outer edges: two rows
            // of 26 from 0, with insets of 2, give a control from 2 to 50.
            int bottom = b->PlacedTop + b->Height - b->Insets.Bottom;
            for (TBarBand* link = b->Next; link; link = link->Next) bottom += link->Height;
            const TBarRect r{b->PlacedLeft + b->Insets.Left, b->PlacedTop + b->Insets.Top,
                             b->PlacedLeft + b->PlacedWidth - b->Insets.Right, bottom};
            // Unchanged bounds are not set again; without a move and without aControl there is no
            // repaint either.
            if (!(b->Control->BoundsRect() == r)) {
                b->Control->SetBoundsRect(r);
                moved = true;
            }
        }
        if (moved || aControl) Repaint();
        return;
    }
}

// ---- painting ----

void TqxCustomControlBar::Paint(IControlBarCanvas& canvas) {
    if (OnPaint) OnPaint();
    for (const auto& up : FBands) {
        TBarBand* b = up.get();
        if (b->Prev || !BandVisible(b)) continue;
        const TBarRect c = b->Control->BoundsRect();
        // Built from the control's actual bounds, which already cover all rows of a chain, so
        // links need no drawing of their own.
        TBarRect r{c.Left - b->Insets.Left, c.Top - b->Insets.Top, c.Right + b->Insets.Right,
                   c.Bottom + b->Insets.Bottom};
        DrawBand(canvas, b->Control, r);
    }
}

void TqxCustomControlBar::DrawBand(IControlBarCanvas& canvas, IBandControl* control, TBarRect& rect) {
    TBandPaintOptions options = bpoGrabber | bpoFrame;
    // The handler may clear either flag or change the rectangle before the standard frame and
    // grabber are drawn.
    DoBandPaint(control, canvas, rect, options);
    if (options & bpoFrame) canvas.DrawRaisedEdge(rect);
    if (options & bpoGrabber) {
        const TBarRect g{rect.Left + 3, rect.Top + 2, rect.Left + 5, rect.Bottom - 3};
        canvas.SetPenColor(bpcHighlight);
        canvas.MoveTo(g.Left + 2, g.Top);
        canvas.LineTo(g.Left, g.Top);
        canvas.LineTo(g.Left, g.Bottom + 1);
        canvas.SetPenColor(bpcShadow);
        canvas.MoveTo(g.Right, g.Top);
        canvas.LineTo(g.Right, g.Bottom);
        canvas.LineTo(g.Left, g.Bottom);
    }
}

// ---- mouse ----

void TqxCustomControlBar::MouseDown(int x, int y, bool doubleClick) {
    if (!MouseCaptured()) return;
    // Starts from the controls' actual bounds. It replaces every band, so the band under the
    // pointer is looked up after it.
    RebuildBands();
    TBarBand* band = BandAtPoint(x, y);
    if (!band) return;
    // When the handler refuses the drag, a double click goes on as an ordinary press.
    if (doubleClick && DoBeginBandDrag(band->Control, x, y, false)) return;
    FDraggedControl = band->Control;
    // The rebuild left the control it placed last in this mark. For that one the mark is cleared
    // and the desired places stay; for another the present layout becomes the desired one.
    if (FLastPlacedControl == band->Control) FLastPlacedControl = nullptr;
    else ResetBands();
    // The distance from the pointer to the band's corner: a press at 45 on a band placed at 40
    // gives -5, and a move to 100 then puts the band at 95.
    FDragOffsetX = band->PlacedLeft - x;
    FDragOffsetY = band->PlacedTop - y;
}

void TqxCustomControlBar::MouseMove(int x, int y) {
    if (!MouseCaptured() || !FDraggedControl) return;
    TBarBand* band = FindBand(FDraggedControl);
    if (!band) return;
    const TBarRect c = FDraggedControl->BoundsRect();
    band->Left = band->PlacedLeft = x + FDragOffsetX;
    band->Top = band->PlacedTop = y + FDragOffsetY;
    band->PlacedWidth = c.Width() + band->Insets.Left + band->Insets.Right;
    if (AutoDrag) {
        const int h = c.Height();
        const TBarRect client = GetClientRect();
        // The band counts as pulled off the bar once it is further outside than the control is
        // high: for a height of 22, from -23 on. If the drag is refused, it is aligned like any
        // other move.
        if (band->Left < -h || band->Top < -h || band->Left > client.Width() + h || band->Top > client.Height() + h) {
            if (DoBeginBandDrag(FDraggedControl, x, y, true)) return;
        }
    }
    // UpdateBands frees the dragged band and places a new one, so band must not be used after this
    // call.
    RealignBands(FDraggedControl);
}

void TqxCustomControlBar::MouseUp() {
    if (!FDraggedControl) return;
    IBandControl* dragged = FDraggedControl;
    FDraggedControl = nullptr;
    // When the dragged control was the last one placed, as after a move, the desired places are
    // left alone, and bands pushed aside keep theirs.
    if (FLastPlacedControl == dragged) FLastPlacedControl = nullptr;
    else ResetBands();
}

// Plays a whole drag in one step. MouseMove does nothing without the capture and a dragged
// control, so both are set first; with zero offsets x and y are the outer corner of the band. A
// control without a band stays where it is.
void TqxCustomControlBar::MoveBand(IBandControl* control, int x, int y) {
    SetMouseCapture(true);
    FDraggedControl = control;
    FDragOffsetX = 0;
    FDragOffsetY = 0;
    MouseMove(x, y);
    FDraggedControl = nullptr;
    SetMouseCapture(false);
}

void TqxCustomControlBar::ControlRemoved(IBandControl* control) {
    if (FDraggedControl == control) FDraggedControl = nullptr;
    // Sets FLastPlacedControl to this control, so the mark must be cleared after the call and not
    // before.
    RemoveBands(control);
    if (FLastPlacedControl == control) FLastPlacedControl = nullptr;  // the pointer dies with the control
    if (AutoSize) AdjustSize();
    Repaint();
}

// With RowSnap the bands at hand get the new height at once, but places and bounds follow at the
// next alignment. Without it their heights stay.
void TqxCustomControlBar::SetRowSize(int size) {
    RowSize = size;
    if (RowSnap)
        for (auto& b : FBands) b->Height = size;
}

// Measures how far the placed bands reach: across for a bar at the left or right, down for others.
// Without a handle both sizes pass unchanged.
bool TqxCustomControlBar::CanAutoSize(int& newWidth, int& newHeight) const {
    if (!HandleAllocated()) return true;
    const TBarRect client = GetClientRect();
    int largest = 0;
    for (const auto& b : FBands) {
        if (b->Prev || !BandVisible(b.get())) continue;
        const TBarRect c = b->Control->BoundsRect();
        if (Align == baLeft || Align == baRight)
            largest = std::max(largest, b->PlacedLeft + c.Width() + b->Insets.Left + b->Insets.Right);
        else
            largest = std::max(largest, b->PlacedTop + c.Height() + b->Insets.Top + b->Insets.Bottom);
    }
    // Outer less client size adds the border. A band at a PlacedTop of 26 with a control 22 high
    // and insets of 2 reaches 52; a border of 2 in all makes the height 54.
    if (Align == baLeft || Align == baRight) newWidth = largest + GetWidth() - client.Width();
    else newHeight = largest + GetHeight() - client.Height();
    return true;
}

void TqxCustomControlBar::AdjustSize() {
    int largestTop = 0;
    bool any = false;
    for (IBandControl* c : GetControls()) {
        if (!c->Visible() || !FindBand(c)) continue;
        // The first top is taken as it is, so that a negative one is not lost to the starting 0.
        largestTop = any ? std::max(largestTop, c->BoundsRect().Top) : c->BoundsRect().Top;
        any = true;
    }
    // One row is allowed below the lowest top, whatever the height of that control: tops of 2 and
    // 28 with a RowSize of 26 give 56.
    SetHeight(largestTop + RowSize + 2);
}

}  // namespace orvik
