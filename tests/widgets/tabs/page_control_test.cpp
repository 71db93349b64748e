/*
 * Checks the close glyph that a tab shows while Ctrl is held and the mouse is in the zone at the
 * tab's end. Mouse events go straight to the tab bar with their modifiers, and Ctrl key events go
 * to the page control, so no real pointer is needed. A Ctrl click in the zone hands the page to
 * the close handler or, without one, deletes it. After Ctrl is released the glyph stays until an
 * idle pass, which the tests run by hand.
 */
#include "widgets/tabs/page_control.h"

#include "editor/gui/idle/idle_handlers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTest>

#include <memory>

namespace orvik {
namespace {

class PageControlTest : public ::testing::Test {
protected:
    void SetUp() override { Make(QTabWidget::North); }
    void TearDown() override {
        // Some tests end with Ctrl still down, so it is released while the control exists.
        QTest::keyRelease(pc.get(), Qt::Key_Control, Qt::NoModifier);
        pc.reset();
    }

    // Replaces any control made before, which lets a test call it again for another tab position.
    void Make(QTabWidget::TabPosition position) {
        pc = std::make_unique<TqxPageControl>();
        pc->setTabPosition(position);
        pc->resize(500, 300);
        for (const char* name : {"First page", "Second page", "Third page"}) {
            auto* page = new QWidget;
            page->setObjectName(name);
            pc->addTab(page, QString::fromLatin1(name));
        }
        pc->SetShowCloseButton(true);
        pc->show();
        // The pictures and tab rectangles below are taken from a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pc.get()));
    }

    QTabBar* Bar() const { return pc->tabBar(); }
    // A point inside the end zone of Tab.
    QPoint ZonePoint(int tab) const { return pc->CloseButtonZone(tab).center(); }

    void Move(const QPoint& pos, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(QEvent::MouseMove, QPointF(pos), Bar()->mapToGlobal(QPointF(pos)), Qt::NoButton,
                      Qt::NoButton, mods);
        QApplication::sendEvent(Bar(), &e);
    }
    // Sends a whole click. The release names the left button as its cause but lists no button as
    // still down, as Qt does.
    void Press(const QPoint& pos, Qt::KeyboardModifiers mods) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(pos), Bar()->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      Qt::LeftButton, mods);
        QApplication::sendEvent(Bar(), &e);
        QMouseEvent r(QEvent::MouseButtonRelease, QPointF(pos), Bar()->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      Qt::NoButton, mods);
        QApplication::sendEvent(Bar(), &r);
    }
    QImage Grab() const { return Bar()->grab().toImage(); }

    std::unique_ptr<TqxPageControl> pc;
};

TEST_F(PageControlTest, CtrlShowsTheGlyphAndItGoesAtTheNextIdlePassAfterRelease) {
    const QImage plain = Grab();
    Move(ZonePoint(1));
    // Without Ctrl the tab and the button's place are already tracked, but nothing is drawn.
    EXPECT_FALSE(pc->ButtonShown());
    EXPECT_EQ(pc->HotTab(), 1);
    EXPECT_EQ(pc->ButtonRect(), pc->CloseButtonZone(1));
    EXPECT_EQ(Grab(), plain);

    QTest::keyPress(pc.get(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(pc->ButtonShown());
    EXPECT_NE(Grab(), plain);

    QTest::keyRelease(pc.get(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_TRUE(pc->ButtonShown());  // until the idle pass
    RunIdleHandlers();
    EXPECT_FALSE(pc->ButtonShown());
    EXPECT_EQ(Grab(), plain);
    // The mouse still rests there: Ctrl again brings the glyph back.
    QTest::keyPress(pc.get(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(pc->ButtonShown());
}

TEST_F(PageControlTest, OutsideTheZoneNothingShows) {
    const QRect tab = Bar()->tabRect(1);
    // Three pixels from the left edge is still on the tab but far from the zone at its other end.
    Move(QPoint(tab.left() + 3, tab.center().y()), Qt::ControlModifier);
    EXPECT_FALSE(pc->ButtonShown());
    EXPECT_TRUE(pc->ButtonRect().isEmpty());
    Move(ZonePoint(1), Qt::ControlModifier);
    EXPECT_TRUE(pc->ButtonShown());
    // Leaving the zone hides and resets the button.
    Move(QPoint(tab.left() + 3, tab.center().y()), Qt::ControlModifier);
    EXPECT_FALSE(pc->ButtonShown());
    EXPECT_TRUE(pc->ButtonRect().isEmpty());
}

TEST_F(PageControlTest, CtrlClickClosesAnInactiveTabAndTheCurrentStays) {
    pc->setCurrentIndex(0);
    QWidget* closed = nullptr;
    // With a handler set, removing the page is the handler's job; deleting the page takes its tab
    // away too.
    pc->OnCloseTabClicked = [&](QWidget* page) {
        closed = page;
        delete page;
    };
    QWidget* second = pc->widget(1);
    Move(ZonePoint(1), Qt::ControlModifier);
    ASSERT_TRUE(pc->ButtonShown());
    Press(ZonePoint(1), Qt::ControlModifier);
    EXPECT_EQ(closed, second);
    EXPECT_EQ(pc->count(), 2);
    // Compared by name, since indexes can shift when a tab goes.
    EXPECT_EQ(pc->currentWidget()->objectName(), "First page");
}

TEST_F(PageControlTest, PlainClickInTheZoneSelectsTheTab) {
    pc->setCurrentIndex(0);
    bool called = false;
    pc->OnCloseTabClicked = [&](QWidget*) { called = true; };
    // The pointer is in the zone but Ctrl is up, so the click must act as an ordinary tab click.
    Move(ZonePoint(2));
    Press(ZonePoint(2), Qt::NoModifier);
    EXPECT_FALSE(called);
    EXPECT_EQ(pc->currentIndex(), 2);
    EXPECT_EQ(pc->count(), 3);
}

TEST_F(PageControlTest, WithoutAHandlerThePageIsDeleted) {
    // Turns null when the page is destroyed. It is checked without running the event loop, so the
    // deletion has to happen within the click.
    QPointer<QWidget> third = pc->widget(2);
    Move(ZonePoint(2), Qt::ControlModifier);
    Press(ZonePoint(2), Qt::ControlModifier);
    EXPECT_TRUE(third.isNull());
    EXPECT_EQ(pc->count(), 2);
}

TEST_F(PageControlTest, TheTabWidgetsOwnCloseButtonsSwitchTheFeatureOff) {
    pc->setTabsClosable(true);
    // SetUp had switched the feature on, so this false comes from setTabsClosable alone.
    EXPECT_FALSE(pc->ShowCloseButton());
    Move(ZonePoint(1), Qt::ControlModifier);
    QTest::keyPress(pc.get(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(pc->ButtonShown());
    // Even a Ctrl click in the zone must leave the three pages in place.
    Press(ZonePoint(1), Qt::ControlModifier);
    EXPECT_EQ(pc->count(), 3);
}

TEST_F(PageControlTest, SideTabsUseTheTopOrBottomTwentyPixels) {
    struct Case {
        QTabWidget::TabPosition Position;
        bool TopEnd;
    };
    for (const Case& c : {Case{QTabWidget::West, true}, Case{QTabWidget::East, false}}) {
        SCOPED_TRACE(int(c.Position));
        Make(c.Position);
        const QRect tab = Bar()->tabRect(1);
        const QRect zone = pc->CloseButtonZone(1);
        EXPECT_EQ(zone.height(), 20);
        EXPECT_EQ(zone.width(), tab.width());
        // With tabs on the west side the zone touches the tab's top edge, and on the east side its
        // bottom edge.
        EXPECT_EQ(c.TopEnd ? zone.top() : zone.bottom(), c.TopEnd ? tab.top() : tab.bottom());
        const QPoint inside = zone.center();
        // Three pixels in from the opposite edge, on the same tab but outside its zone.
        const QPoint otherEnd(tab.center().x(), c.TopEnd ? tab.bottom() - 3 : tab.top() + 3);
        Move(otherEnd, Qt::ControlModifier);
        EXPECT_FALSE(pc->ButtonShown());
        Move(inside, Qt::ControlModifier);
        EXPECT_TRUE(pc->ButtonShown());
        QTest::keyRelease(pc.get(), Qt::Key_Control, Qt::NoModifier);
        // Lets the glyph go before Make replaces the control for the next position.
        RunIdleHandlers();
    }
}

}  // namespace
}  // namespace orvik
