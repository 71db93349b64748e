// Dock panels and the dock manager on a real QMainWindow: collapsing for the only window of a
// panel, hiding one of two, IsShown in a collapsed panel, toggling and the strip's buttons.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QToolBar>

#include "shell/gui/docking/dock_manager.h"
#include "shell/layouts/layout_manager.h"

namespace orvik::test {
namespace {

// Docks two forms in the bottom panel and one in the left, so that the tests have both a shared
// panel and a panel with a single window.
class DockingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Master = new TDockMaster(Window);
        SetDockMaster(Master);
        Master->CreateDockPanels();
        Output = Make("frmOutput", TPanelAlign::Bottom);
        Messages = Make("frmMessages", TPanelAlign::Bottom);
        Explorer = Make("frmCodeExplore", TPanelAlign::Left);
        // A widget's isVisible is true only while its window is shown, so the window is shown and
        // its pending events are handled before a test looks at a strip.
        Window.resize(800, 600);
        Window.show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // Both objects are reached through global functions, so they are reset here, while Window
        // and its children still exist.
        GetLayoutManager().Reset();
        SetDockMaster(nullptr);
    }
    QWidget* Make(const char* name, TPanelAlign align) {
        auto* form = new QWidget(&Window);
        // The name is set before docking because the dock that wraps the form carries the same
        // one.
        form->setObjectName(name);
        form->setWindowTitle(name);
        DockManager().MakeDockableAt(form, align);
        DockManager().ShowDockable(form, true, false);
        return form;
    }

    QMainWindow Window;
    TDockMaster* Master = nullptr;
    QWidget *Output = nullptr, *Messages = nullptr, *Explorer = nullptr;
};

TEST_F(DockingTest, DockableFormsAreWrappedUnderTheirNamesAndRegistered) {
    QDockWidget* dock = Master->DockOf(Output);
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->objectName(), "frmOutput");
    EXPECT_TRUE(DockManager().IsDocked(Output));
    QWidget loose;
    EXPECT_FALSE(DockManager().IsDocked(&loose));
    // One component for each form made in SetUp; loose was never made dockable and does not count.
    EXPECT_EQ(GetLayoutManager().Components().size(), 3u);
}

TEST_F(DockingTest, HidingTheOnlyWindowCollapsesItsPanelAndOneOfTwoHidesOnlyIt) {
    TDockPanel* left = Master->Panel(TPanelAlign::Left);
    // Explorer is alone on the left, so hiding it folds the whole panel and leaves the dock's own
    // shown flag on. That flag is why the form is shown again as soon as the panel expands.
    DockManager().ShowDockable(Explorer, false, false);
    EXPECT_TRUE(left->Collapsed());
    EXPECT_FALSE(DockManager().IsShown(Explorer)) << "not shown in a collapsed panel";
    EXPECT_TRUE(DockShownFlag(Master->DockOf(Explorer))) << "its own state stays";
    EXPECT_TRUE(left->Strip()->isVisible());
    ASSERT_EQ(left->Strip()->actions().size(), 1);
    // The strip's button expands the panel again.
    left->Strip()->actions().first()->trigger();
    EXPECT_FALSE(left->Collapsed());
    EXPECT_TRUE(DockManager().IsShown(Explorer));

    TDockPanel* bottom = Master->Panel(TPanelAlign::Bottom);
    // Two forms share this panel, so here the form itself is hidden and the panel stays open for
    // Messages.
    DockManager().ShowDockable(Output, false, false);
    EXPECT_FALSE(bottom->Collapsed());
    EXPECT_FALSE(DockManager().IsShown(Output));
    EXPECT_TRUE(DockManager().IsShown(Messages));
    // Messages is now the panel's only shown window: hiding it collapses the panel.
    DockManager().ShowDockable(Messages, false, false);
    EXPECT_TRUE(bottom->Collapsed());
    // Expanding for Output brings Messages back too: it was hidden by collapsing the panel, not by
    // clearing its own flag.
    DockManager().ShowDockable(Output, true, true);
    EXPECT_FALSE(bottom->Collapsed());
    EXPECT_TRUE(DockManager().IsShown(Output));
    EXPECT_TRUE(DockManager().IsShown(Messages));
}

TEST_F(DockingTest, ToggleTwiceRestoresTheState) {
    // Output shares its panel and Explorer has one to itself, so the round trip is tried in both
    // kinds of panel.
    for (QWidget* form : {Output, Explorer}) {
        const bool shown = DockManager().IsShown(form);
        DockManager().ToggleDockable(form);
        EXPECT_NE(DockManager().IsShown(form), shown) << form->objectName().toStdString();
        DockManager().ToggleDockable(form);
        EXPECT_EQ(DockManager().IsShown(form), shown) << form->objectName().toStdString();
    }
}

TEST_F(DockingTest, AFreedToolWindowLeavesTheLayoutManager) {
    // Deleting a form must also take it out of the layout manager, three components becoming two,
    // since a layout is set and saved afterwards.
    delete Messages;
    EXPECT_EQ(GetLayoutManager().Components().size(), 2u);
    GetLayoutManager().LayoutFolder = ::testing::TempDir();
    EXPECT_NO_FATAL_FAILURE(GetLayoutManager().SetLayout("docking_test"));
    GetLayoutManager().SaveLayout();
}

}  // namespace
}  // namespace orvik::test
