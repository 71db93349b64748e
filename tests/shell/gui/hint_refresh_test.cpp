/*
 * Checks that a mouse move only marks a hint as pending and that the next idle run shows it once,
 * at the global position of the move.
 */
#include "shell/gui/hints/hint_refresh.h"

#include "editor/gui/idle/idle_handlers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace orvik {
namespace {

TEST(HintRefreshTest, AMouseMoveMakesTheHintPendingAndTheNextIdleMomentShowsIt) {
    QWidget w;
    w.resize(200, 100);
    w.show();
    THintRefresher refresher;
    std::vector<QPoint> shown;
    refresher.ShowHintAt = [&](const QPoint& p) { shown.push_back(p); };
    RunIdleHandlers();
    EXPECT_TRUE(shown.empty());
    const QPoint global = w.mapToGlobal(QPoint(40, 20));
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 20), QPointF(global), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The refresher was never given this widget; it learns of the move from the event sent through
    // the application.
    QApplication::sendEvent(&w, &move);
    EXPECT_TRUE(refresher.Pending());
    RunIdleHandlers();
    EXPECT_FALSE(refresher.Pending());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], global);
    // Nothing is pending any more, so a further idle run adds no second hint.
    RunIdleHandlers();
    EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace orvik
