/*
 * Runs the band layout without a toolkit: a fake bar and fake controls hold plain rectangles, and
 * the tests compare where the engine puts them. The controls' rectangles are those of the content;
 * a band adds 11 pixels on the left and 2 on each other side, so a 100 by 22 control fills a 113
 * by 26 band, one row high. Controls are added first, then Align lets the engine build its bands,
 * and from then on they can be moved, dragged or painted.
 */
#include "widgets/controlbar/band_engine.h"

#include "support/recording_bar_canvas.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace orvik {

// Lets a failed EXPECT_EQ print the edges. It stands outside the unnamed namespace because gtest
// finds it by argument-dependent lookup, which does not search there.
std::ostream& operator<<(std::ostream& os, const TBarRect& r) {
    return os << "(" << r.Left << "," << r.Top << " " << r.Right << "," << r.Bottom << ")";
}

namespace {

// A control that just remembers its rectangle. Moves counts the calls of SetBoundsRect, so a test
// can write R directly without counting, and zero means the engine placed nothing.
struct FakeControl : IBandControl {
    TBarRect R;
    bool Vis = true;
    int Min = 0;
    int Drags = 0;
    int Moves = 0;
    TBarRect BoundsRect() const override { return R; }
    void SetBoundsRect(const TBarRect& r) override {
        R = r;
        ++Moves;
    }
    bool Visible() const override { return Vis; }
    int MinWidth() const override { return Min; }
    void BeginDrag() override { ++Drags; }
};

// Owns its controls and plays the window: size, capture and repaint are plain fields that the
// engine reaches through the overrides. The controls are held by pointer so that their addresses
// survive growth of the vector, since bands and tests keep raw pointers to them.
class FakeBar : public TqxCustomControlBar {
public:
    std::vector<std::unique_ptr<FakeControl>> Ctls;
    int W = 300;
    int H = 50;
    bool Cap = false;
    int Repaints = 0;

    FakeControl* Add(int left, int top, int width, int height, int minWidth = 0) {
        auto c = std::make_unique<FakeControl>();
        c->R = TBarRect{left, top, left + width, top + height};
        c->Min = minWidth;
        Ctls.push_back(std::move(c));
        return Ctls.back().get();
    }
    void Remove(FakeControl* c) {
        // The engine is told while the control still exists; the erase below frees it.
        ControlRemoved(c);
        std::erase_if(Ctls, [c](const auto& p) { return p.get() == c; });
    }
    void Align(IBandControl* c = nullptr) { RealignBands(c); }
    void Press(int x, int y, bool dbl = false) {
        // Capture is on before MouseDown runs, so that the engine can still give it up during the
        // press; Release clears it after MouseUp.
        Cap = true;
        MouseDown(x, y, dbl);
    }
    void Drag(int x, int y) { MouseMove(x, y); }
    void Release() {
        MouseUp();
        Cap = false;
    }

protected:
    std::vector<IBandControl*> GetControls() const override {
        std::vector<IBandControl*> out;
        for (const auto& c : Ctls) out.push_back(c.get());
        return out;
    }
    TBarRect GetClientRect() const override { return TBarRect{0, 0, W, H}; }
    int GetWidth() const override { return W; }
    int GetHeight() const override { return H; }
    void SetHeight(int h) override { H = h; }
    bool MouseCaptured() const override { return Cap; }
    void SetMouseCapture(bool on) override { Cap = on; }
    void Repaint() override { ++Repaints; }
};

// Takes a width and a height, while TBarRect holds the right and bottom edges.
TBarRect R(int left, int top, int width, int height) { return TBarRect{left, top, left + width, top + height}; }

// The first band would begin at 0 - 11 = -11 and is held at 0, which puts its content at 11. The
// second begins at 150 - 11 = 139, where there is room, so its content stays at 150. The bar's
// height is one row of 26 plus 4.
TEST(BandEngineTest, TwoBarsSideBySideLieInOneRow) {
    FakeBar bar;
    auto* a = bar.Add(0, 0, 100, 22);
    auto* b = bar.Add(150, 0, 100, 22);
    bar.Align();
    EXPECT_EQ(a->R, R(11, 2, 100, 22));
    EXPECT_EQ(b->R, R(150, 2, 100, 22));
    ASSERT_EQ(bar.Bands().size(), 2u);
    EXPECT_TRUE(bar.Bands()[0]->NewRow);
    EXPECT_FALSE(bar.Bands()[1]->NewRow);
    bar.AdjustSize();
    EXPECT_EQ(bar.H, 30);
}

TEST(BandEngineTest, DraggedPastTheLeftEdgeStopsAtZero) {
    FakeBar bar;
    auto* a = bar.Add(0, 0, 100, 22);
    auto* b = bar.Add(150, 0, 100, 22);
    bar.Align();
    bar.Press(5, 10);
    EXPECT_EQ(bar.DraggedControl(), a);
    // The press was at 5, so this asks for a left edge of -20.
    bar.Drag(-15, 10);
    EXPECT_EQ(a->R, R(11, 2, 100, 22));
    EXPECT_EQ(bar.FindBand(a)->PlacedLeft, 0);
    EXPECT_EQ(b->R, R(150, 2, 100, 22));
    bar.Release();
    EXPECT_EQ(bar.DraggedControl(), nullptr);
}

TEST(BandEngineTest, RowRules) {
    struct Case {
        const char* Name;
        int BarWidth;
        std::vector<TBarRect> Controls;  // content rectangles as placed fresh
        int MinWidth;
        int Moved;          // index moved with MoveBand, -1 none
        int MoveX, MoveY;
        std::vector<TBarRect> Expected;
    };
    // A 120 wide control has a 133 wide band. In the first case the bands lie at 50 and 200;
    // moving the second to 100 overlaps the first by 83, but only 50 are free to its left, so they
    // end at 0 and 133. In the narrowing case three bands need 399 of 300 pixels: the last gives
    // up 70, down to its minimum of 50, and the middle one the other 29, from 120 to 91. With a
    // minimum of 110 they could give up just 30, so the last one wraps.
    const Case cases[] = {
        {"overlap pushes the band before it only into free space", 400,
         {R(61, 2, 120, 22), R(211, 2, 120, 22)}, 0, 1, 100, 0,
         {R(11, 2, 120, 22), R(11 + 133, 2, 120, 22)}},
        {"a too-wide row is pushed left into free space", 300,
         {R(61, 2, 120, 22), R(191, 2, 120, 22)}, 0, -1, 0, 0,
         {R(45, 2, 120, 22), R(178, 2, 120, 22)}},
        {"then narrowed from the right down to the minimum widths", 300,
         {R(11, 2, 120, 22), R(144, 2, 120, 22), R(277, 2, 120, 22)}, 50, -1, 0, 0,
         {R(11, 2, 120, 22), R(144, 2, 91, 22), R(248, 2, 50, 22)}},
        {"then its last band wraps to a new row at 0 with its width", 300,
         {R(11, 2, 120, 22), R(144, 2, 120, 22), R(277, 2, 120, 22)}, 110, -1, 0, 0,
         {R(11, 2, 120, 22), R(144, 2, 120, 22), R(11, 28, 120, 22)}},
        {"one too-wide band narrows and does not wrap", 300, {R(11, 2, 400, 22)}, 100, -1, 0, 0,
         {R(11, 2, 287, 22)}},
        {"one band wider than its minimum allows keeps the minimum", 300, {R(11, 2, 400, 22)}, 350, -1, 0, 0,
         {R(11, 2, 350, 22)}},
        {"dropped in front of the first row becomes its first band", 400,
         {R(11, 2, 100, 22), R(161, 2, 100, 22), R(11, 28, 100, 22)}, 0, 2, 0, 0,
         {R(124, 2, 100, 22), R(237, 2, 100, 22), R(11, 2, 100, 22)}},
        {"dropped above the first row gets a row of its own on top", 400,
         {R(11, 2, 100, 22), R(161, 2, 100, 22), R(11, 28, 100, 22)}, 0, 2, 0, -20,
         {R(11, 28, 100, 22), R(161, 28, 100, 22), R(11, 2, 100, 22)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeBar bar;
        bar.W = c.BarWidth;
        std::vector<FakeControl*> ctls;
        for (const TBarRect& r : c.Controls) ctls.push_back(bar.Add(r.Left, r.Top, r.Width(), r.Height(), c.MinWidth));
        bar.Align();
        if (c.Moved >= 0) {
            bar.ResetBands();
            bar.MoveBand(ctls[std::size_t(c.Moved)], c.MoveX, c.MoveY);
        }
        for (std::size_t i = 0; i < ctls.size(); ++i) EXPECT_EQ(ctls[i]->R, c.Expected[i]) << "control " << i;
    }
}

// A height of 23 needs a band of 27, one pixel more than a row. A fresh control is snapped down to
// one row, which leaves 22 for the content; a changed one gets two rows, 52 - 4 = 48. The lower
// row then has a band of its own that points back through Prev.
TEST(BandEngineTest, ATallControlSpansRowsWhenItGrows) {
    {
        FakeBar bar;
        auto* a = bar.Add(0, 0, 100, 23);
        bar.Align();
        EXPECT_EQ(a->R, R(11, 2, 100, 22));
        EXPECT_EQ(bar.Bands().size(), 1u);
        // The control takes 23 pixels again: as the changed control it grows to two rows.
        a->R = R(11, 2, 100, 23);
        bar.Align(a);
        EXPECT_EQ(a->R, R(11, 2, 100, 48));
        ASSERT_EQ(bar.Bands().size(), 2u);
        EXPECT_EQ(bar.Bands()[0]->RowCount, 2);
        EXPECT_EQ(bar.Bands()[1]->Prev, bar.Bands()[0].get());
        EXPECT_EQ(bar.Bands()[1]->PlacedTop, 26);
    }
    {
        FakeBar bar;
        bar.RowSnap = false;
        auto* a = bar.Add(0, 0, 100, 23);
        bar.Align();
        EXPECT_EQ(a->R, R(11, 2, 100, 23));
        ASSERT_EQ(bar.Bands().size(), 1u);
        // Without snapping the band keeps its full 23 + 4 pixels.
        EXPECT_EQ(bar.Bands()[0]->Height, 27);
    }
}

TEST(BandEngineTest, RemovingTheFirstControlOfARowLetsTheNextBeginIt) {
    FakeBar bar;
    auto* a = bar.Add(0, 0, 100, 22);
    auto* b = bar.Add(150, 0, 100, 22);
    bar.Align();
    bar.Remove(a);
    ASSERT_EQ(bar.Bands().size(), 1u);
    EXPECT_EQ(bar.Bands()[0]->Control, b);
    // The row's start must pass on to the control that is left, or the row would have no band that
    // begins it.
    EXPECT_TRUE(bar.Bands()[0]->NewRow);
    bar.Align();
    EXPECT_EQ(b->R, R(150, 2, 100, 22));
}

TEST(BandEngineTest, MoveBandWithoutABandDoesNothing) {
    FakeBar bar;
    auto* a = bar.Add(0, 0, 100, 22);
    FakeControl stranger;
    stranger.R = R(5, 5, 10, 10);
    bar.MoveBand(&stranger, 50, 0);  // no bands at all yet
    // This control is in the bar, but no Align has run, so it has no band either.
    bar.MoveBand(a, 50, 0);
    EXPECT_EQ(a->Moves, 0);
    EXPECT_TRUE(bar.Bands().empty());
}

TEST(BandEngineTest, FarOutsideAsksForADragAndDrop) {
    for (bool autoDrag : {true, false}) {
        SCOPED_TRACE(autoDrag);
        FakeBar bar;
        bar.AutoDrag = autoDrag;
        auto* a = bar.Add(0, 0, 100, 22);
        bar.Align();
        int asked = 0;
        bar.OnBandDrag = [&](IBandControl* c, bool&) {
            EXPECT_EQ(c, a);
            ++asked;
        };
        // With AutoDrag the control is told to begin a drag and keeps its place. Without it the
        // band is held at the left edge, which gives the same rectangle.
        bar.MoveBand(a, -100, 0);
        EXPECT_EQ(asked, autoDrag ? 1 : 0);
        EXPECT_EQ(a->Drags, autoDrag ? 1 : 0);
        EXPECT_EQ(a->R, R(11, 2, 100, 22));
    }
}

TEST(BandEngineTest, DoubleClickStartsADragUnlessVetoed) {
    FakeBar bar;
    auto* a = bar.Add(0, 0, 100, 22);
    bar.Align();
    bar.Press(5, 10, true);
    EXPECT_EQ(a->Drags, 1);
    EXPECT_EQ(bar.DraggedControl(), nullptr);
    bar.Release();
    bar.OnBandDrag = [](IBandControl*, bool& drag) { drag = false; };
    bar.Press(5, 10, true);
    EXPECT_EQ(a->Drags, 1);
    // After the veto the double click acts as a plain press: moving from 5 to 60 shifts the
    // content by 55, from 11 to 66.
    EXPECT_EQ(bar.DraggedControl(), a);
    bar.Drag(60, 10);
    EXPECT_EQ(a->R, R(66, 2, 100, 22));
    bar.Release();
}

TEST(BandEngineTest, TwoPendingPassesMoveNothing) {
    // C spans two rows; D in the second row pushes C's lower part right, so the chain must follow.
    auto make = [](FakeBar& bar) {
        bar.W = 400;
        auto* c = bar.Add(100, 0, 100, 50);
        bar.Add(0, 26, 200, 22);
        return c;
    };
    {
        FakeBar bar;
        auto* c = make(bar);
        bar.Align();
        // D's band covers 0 to 213 in the second row. C's upper part was first put at 100 - 11 =
        // 89 and has to join the lower part at 213.
        EXPECT_EQ(c->R.Left, 213 + 11);  // settled in the second pass
    }
    {
        FakeBar bar;
        auto* c = make(bar);
        // Every pass puts C back, so the chain never settles.
        bar.OnBandMove = [c](IBandControl* control, TBarRect& r) {
            if (control == c) r = TBarRect{89, r.Top, 89 + r.Width(), r.Bottom};
        };
        bar.Align();
        // A layout still pending after the second pass is applied to no control, so D stays where
        // it was too.
        for (const auto& ctl : bar.Ctls) EXPECT_EQ(ctl->Moves, 0);
    }
}

TEST(BandEngineTest, PaintDrawsAFrameAndAGrabberPerVisibleBand) {
    FakeBar bar;
    bar.Add(0, 0, 100, 22);
    auto* b = bar.Add(150, 0, 100, 22);
    bar.Add(0, 30, 100, 50);  // two rows, painted once
    bar.Align();
    test::TRecordingBarCanvas canvas;
    bar.Paint(canvas);
    EXPECT_EQ(canvas.Edges.size(), 3u);
    EXPECT_EQ(canvas.Grabbers(), 3);
    // The frame is the whole band with its insets: 11 + 100 + 2 wide and 2 + 22 + 2 high.
    EXPECT_EQ(canvas.Edges[0], R(0, 0, 113, 26));
    b->Vis = false;
    bar.Align();
    test::TRecordingBarCanvas second;
    bool painted = false;
    bar.OnPaint = [&] { painted = true; };
    // The handler's options replace the defaults for each band: two bands are still visible, but
    // they draw a frame without a grabber.
    bar.OnBandPaint = [](IBandControl*, IControlBarCanvas&, TBarRect&, TBandPaintOptions& o) { o = bpoFrame; };
    bar.Paint(second);
    EXPECT_TRUE(painted);
    EXPECT_EQ(second.Edges.size(), 2u);
    EXPECT_EQ(second.Grabbers(), 0);
}

}  // namespace
}  // namespace orvik
