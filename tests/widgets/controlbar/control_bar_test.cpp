/*
 * Runs the band bar with real Qt toolbars in shown windows. The tests change a toolbar or the
 * bar's size, let the event loop run so that the layout catches up, and then compare widget
 * geometry with the engine's bands or record a paint. Expected positions use the insets of 11 on
 * the left and 2 on the other sides, while the row height is read from RowSize because toolbar
 * heights differ between styles.
 */
#include "widgets/controlbar/control_bar.h"

#include "support/recording_bar_canvas.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QToolBar>

#include <algorithm>

namespace orvik {
namespace {

// Counts paint events, so that a test can tell a real repaint from a mere change of layout.
class CountingBar : public TqxControlBar {
public:
    using TqxControlBar::TqxControlBar;
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override {
        ++Paints;
        TqxControlBar::paintEvent(e);
    }
};

// The toolbar gets its hinted size at once, so the bar starts from a real width and not from a new
// widget's default size.
QToolBar* MakeToolBar(QWidget* parent, int buttons) {
    auto* tb = new QToolBar(parent);
    for (int i = 0; i < buttons; ++i) tb->addAction(QStringLiteral("B%1").arg(i));
    tb->resize(tb->sizeHint());
    return tb;
}

// The control's place as the engine has it.
QRect EngineRect(const TqxControlBar& bar, QWidget* w) {
    // A band holds an interface and not the widget, so the match is by geometry. Lower rows of a
    // tall control, which have Prev set, are passed over. The height is copied from the widget, so
    // callers really compare place and width; without a match the null rectangle makes their
    // comparison fail.
    for (const auto& b : bar.Bands()) {
        if (b->Prev || static_cast<void*>(b->Control) == nullptr) continue;
        const TBarRect c = b->Control->BoundsRect();
        if (QRect(c.Left, c.Top, c.Width(), c.Height()) == w->geometry())
            return QRect(b->PlacedLeft + b->Insets.Left, b->PlacedTop + b->Insets.Top,
                         b->PlacedWidth - b->Insets.Left - b->Insets.Right, w->height());
    }
    return QRect();
}

// Both toolbars are children of the bar, which frees them. They exist before the bar is shown, so
// the fixture's wait covers their first layout as well.
class ControlBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        bar.resize(600, 28);
        bar.AutoSize = true;
        first = MakeToolBar(&bar, 3);
        second = MakeToolBar(&bar, 2);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        QApplication::processEvents();
    }
    CountingBar bar;
    QToolBar* first = nullptr;
    QToolBar* second = nullptr;
};

TEST_F(ControlBarTest, ToolbarsLieWhereTheEnginePutsThem) {
    ASSERT_EQ(bar.Bands().size(), 2u);
    for (QToolBar* tb : {first, second}) {
        EXPECT_EQ(tb->y(), 2);
        EXPECT_EQ(EngineRect(bar, tb), tb->geometry());
    }
    EXPECT_FALSE(first->geometry().intersects(second->geometry()));
    EXPECT_EQ(bar.height(), 2 + bar.RowSize + 2);
    EXPECT_GE(bar.RowSize, first->height() + 4);
}

TEST_F(ControlBarTest, HidingOneRepaintsAndTheOtherKeepsItsPlace) {
    // Neither toolbar is given a position, so the test asks which one the engine put on the left.
    QToolBar* left = first->x() < second->x() ? first : second;
    QToolBar* right = left == first ? second : first;
    const QRect kept = left->geometry();
    const QRect rightPlace = right->geometry();
    const int paints = bar.Paints;
    right->hide();
    QApplication::processEvents();
    EXPECT_GT(bar.Paints, paints);
    EXPECT_EQ(left->geometry(), kept);
    test::TRecordingBarCanvas canvas;
    bar.Paint(canvas);
    EXPECT_EQ(canvas.Edges.size(), 1u);
    EXPECT_EQ(canvas.Grabbers(), 1);
    right->show();
    QApplication::processEvents();
    EXPECT_EQ(right->geometry(), rightPlace);
}

TEST_F(ControlBarTest, MoveBandToTheSecondRow) {
    // The coordinates are those of the band, not of the toolbar: 40 becomes 51 after the inset,
    // and RowSize + 4 snaps to the second row's top at RowSize.
    bar.MoveBand(first, 40, bar.RowSize + 4);
    EXPECT_EQ(first->pos(), QPoint(40 + 11, bar.RowSize + 2));
    EXPECT_EQ(second->y(), 2);
    EXPECT_EQ(bar.height(), bar.RowSize + 2 + bar.RowSize + 2);
    test::TRecordingBarCanvas canvas;
    bar.Paint(canvas);
    EXPECT_EQ(canvas.Edges.size(), 2u);
    EXPECT_EQ(canvas.Grabbers(), 2);
}

TEST_F(ControlBarTest, AToolbarRemovedLeavesNoBand) {
    delete first;
    QApplication::processEvents();
    ASSERT_EQ(bar.Bands().size(), 1u);
    EXPECT_EQ(bar.Bands()[0]->Control, bar.BandControlOf(second));
}

// Toolbars keep every button: a row too narrow for them wraps its last toolbar onto a row of its
// own, and the bar grows to show it.
TEST_F(ControlBarTest, ARowTooNarrowWrapsItsLastToolbar) {
    QToolBar* third = MakeToolBar(&bar, 4);
    // right() is the last pixel inside the toolbar, so the next content can begin 1 + 2 + 11 = 14
    // after it; the third band then touches its neighbour without overlapping.
    third->move(std::max(first->geometry().right(), second->geometry().right()) + 14, 2);
    third->show();
    QApplication::processEvents();
    const int need = first->sizeHint().width() + second->sizeHint().width() + 2 * 13;
    // Holds the first two bands, with 13 pixels of insets each, and only half of the third
    // toolbar.
    bar.resize(need + third->sizeHint().width() / 2, bar.height());
    QApplication::processEvents();
    for (QToolBar* tb : {first, second, third}) {
        EXPECT_GE(tb->width(), tb->sizeHint().width()) << "a toolbar is not squeezed";
        EXPECT_LE(tb->geometry().right(), bar.width());
        EXPECT_LE(tb->geometry().bottom(), bar.height()) << "every row is in view";
    }
    EXPECT_EQ(first->y(), 2);
    EXPECT_EQ(second->y(), 2);
    EXPECT_EQ(third->pos(), QPoint(11, bar.RowSize + 2));
    EXPECT_EQ(bar.height(), bar.RowSize + 2 + bar.RowSize + 2);

    // Room again: the toolbar goes back to the first row and the bar shrinks.
    bar.resize(need + third->sizeHint().width() + 13 + 20, bar.height());
    QApplication::processEvents();
    // All three bands fit with 20 pixels to spare, so the resize alone must bring the wrapped one
    // back; the test does not move it.
    EXPECT_EQ(third->y(), 2);
    EXPECT_EQ(bar.height(), 2 + bar.RowSize + 2);
}

// A toolbar wider than the whole bar cannot wrap: it is narrowed to the bar, and its overflow
// button reaches the rest.
TEST(ControlBarAloneTest, AToolbarWiderThanTheBarNarrowsToIt) {
    TqxControlBar bar;
    bar.AutoSize = true;
    bar.resize(600, 28);
    QToolBar* wide = MakeToolBar(&bar, 30);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QApplication::processEvents();
    // If the toolbar fitted into 200 pixels, the resize below would prove nothing.
    ASSERT_GT(wide->sizeHint().width(), 200);
    bar.resize(200, bar.height());
    QApplication::processEvents();
    EXPECT_EQ(wide->geometry(), QRect(11, 2, 200 - 13, wide->height()));
    EXPECT_EQ(bar.height(), 2 + bar.RowSize + 2);
}

TEST(ControlBarHostTest, TheBarSitsInTheTopToolAreaOfTheWindow) {
    QMainWindow window;
    auto* bar = new TqxControlBar;
    QToolBar* host = bar->HostIn(window);
    MakeToolBar(bar, 2);
    window.resize(500, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    EXPECT_EQ(window.toolBarArea(host), Qt::TopToolBarArea);
    EXPECT_FALSE(host->isMovable());
    EXPECT_EQ(bar->Bands().size(), 1u);
    // Two short buttons need less than this, so the bar must have been stretched along the 500
    // pixel window.
    EXPECT_GT(bar->width(), 300);
}

}  // namespace
}  // namespace orvik
