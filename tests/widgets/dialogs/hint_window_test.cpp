/*
 * Checks where a hint window lands for a given point. It goes 2 pixels below the point if its
 * height fits there, otherwise above it by the line height plus 2, and on the roomier side when
 * neither fits. The first test calls the shell's placement directly with positions derived from
 * the primary screen, and the second reaches the same placement through the editor's hook.
 */
#include "widgets/dialogs/hint_window.h"

#include "editor/gui/completion/hint_placement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

namespace orvik {
namespace {

TEST(HintWindowTest, PlacementOnTheMonitor) {
    const QRect mon = QGuiApplication::primaryScreen()->geometry();
    // bottom and right lie one past the last pixel, unlike QRect::bottom() and QRect::right(),
    // which are one less.
    const int bottom = mon.y() + mon.height();
    const int right = mon.x() + mon.width();
    struct Case {
        const char* Name;
        QPoint Point;
        int Height;
        bool Bordered;
        QPoint Expected;
    };
    const int lh = 16;
    const Case cases[] = {
        {"fits below", {mon.x() + 100, mon.y() + 100}, 50, false, {mon.x() + 100, mon.y() + 102}},
        {"only above fits", {mon.x() + 100, bottom - 20}, 50, false, {mon.x() + 100, bottom - 20 - lh - 2 - 50}},
        {"neither, more below", {mon.x() + 10, mon.y() + 40}, mon.height() - 20, false, {mon.x() + 10, mon.y() + 42}},
        {"neither, more above", {mon.x() + 10, bottom - 40}, mon.height() - 20, false,
         {mon.x() + 10, bottom - 40 - lh - 2 - (mon.height() - 20)}},
        {"near the right edge", {right - 30, mon.y() + 100}, 50, false, {right - 200, mon.y() + 102}},
        // 50 + 32 no longer fits into 80 below the point.
        {"bordered counts 32 more", {mon.x() + 100, bottom - 82}, 50, true, {mon.x() + 100, bottom - 82 - lh - 2 - 82}},
        {"unbordered fits there", {mon.x() + 100, bottom - 82}, 50, false, {mon.x() + 100, bottom - 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TqxHintWindow hint;
        // The frame is on unless removed here, and it makes the placement count 32 more than the
        // height set by resize.
        if (!c.Bordered) hint.setFrameStyle(QFrame::NoFrame);
        hint.resize(200, c.Height);
        ShellPlaceHintWindow(hint, c.Point, lh);
        EXPECT_EQ(hint.pos(), c.Expected);
    }
}

TEST(HintWindowTest, TheHookMakesTheEditorsPlacementTheShells) {
    InstallPlaceHintWindowHook();
    const QRect mon = QGuiApplication::primaryScreen()->geometry();
    TqxHintWindow hint;
    hint.resize(100, 50);
    const QPoint p(mon.x() + 10, mon.y() + mon.height() - 60);  // 50 + 32 does not fit below
    PlaceHintWindow(hint, p, 10);
    // 10 + 2 + 82 puts the top 94 above the point, where 82 is the height of 50 plus 32 for the
    // frame.
    EXPECT_EQ(hint.pos(), QPoint(p.x(), p.y() - 10 - 2 - 82));
    // The hook outlives the test unless it is reset.
    SetPlaceHintWindowHook(nullptr);
}

}  // namespace
}  // namespace orvik
