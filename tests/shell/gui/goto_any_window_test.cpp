/*
 * Runs the go-to-anything window from end to end over a real menu bar. The provider turns the menu
 * tree and one recent file into items, the form lists them, and text typed in the filter takes
 * effect when the idle handlers run. Each change of the filter is therefore followed by
 * RunIdleHandlers before rows are read or an item is run.
 */
#include "shell/gotoany/goto_anything.h"
#include "shell/gui/gotoany/menu_entries.h"
#include "ui/gui/gotoany/goto_any_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include "editor/gui/idle/idle_handlers.h"
#include "widgets/trees/string_tree.h"

namespace orvik {
namespace {

// The main window's kind of provider over a real menu bar and a recent file.
struct TMenuProvider : IGotoAnyProvider {
    TGotoAnyMenuNode Menu;
    std::vector<std::string> Opened;
    void FillGotoAnyItems(TGotoAnyItemArray& items, std::vector<std::string>& kinds) override {
        TGotoAnySources s;
        s.RecentFiles = {"/w/notes.txt"};
        s.MainMenu = &Menu;
        // The run callback shares ownership of this table, so the actions that the items refer to
        // stay alive after the fill returns.
        auto actions = std::make_shared<TGotoAnyActions>();
        // The qualified name is needed: the member of the same name hides the free function.
        orvik::FillGotoAnyItems(s, items, kinds, *actions, [this, actions](TGotoAnyItem& item) {
            TGotoAnyOpenHooks hooks;
            hooks.OpenFile = [this](const std::string& f, bool, bool, bool, bool) { Opened.push_back(f); };
            GotoAnyItemRun(item, hooks, *actions);
        });
    }
};

// Gives each row as kind|name|hint. Filtered nodes stay in the tree with Visible off, so they are
// skipped here.
std::vector<std::string> VisibleRows(TfrmGotoAny& form) {
    std::vector<std::string> rows;
    for (const auto& n : form.tv->Root()->Children)
        if (n->Visible) rows.push_back(form.tv->GetText(n.get(), 0) + "|" + form.tv->GetText(n.get(), 1) + "|" +
                                       form.tv->GetText(n.get(), 2));
    return rows;
}

TEST(GotoAnyWindowTest, MenuCommandsAndFilesAreListedFilteredAndRun) {
    QMainWindow window;
    QMenu* edit = window.menuBar()->addMenu("&Edit");
    QAction* upper = edit->addAction("Make &Uppercase");
    upper->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U));
    // The expected row shows the status tip, not this tool tip, followed by three spaces and the
    // shortcut.
    upper->setToolTip("Upper");
    upper->setStatusTip("hint");
    QAction* paste = edit->addAction("Paste");
    QAction* group = edit->addAction("Encoding group");
    int runs = 0;
    QObject::connect(upper, &QAction::triggered, [&] { ++runs; });
    bool updated = false;

    TMenuProvider provider;
    // The first callback marks group as generic, which keeps it out of the list; the second
    // updates an action and here disables Paste.
    provider.Menu = MenuTreeOf(
        window.menuBar(), [group](QAction* a) { return a == group; },
        [&](QAction* a) {
            if (a == paste) {
                updated = true;
                a->setEnabled(false);
            }
        });
    GetGotoAny().AddProvider(&provider);
    TfrmGotoAny form;
    GetGotoAny().Fill(&form);
    EXPECT_TRUE(updated);
    RunIdleHandlers();
    EXPECT_EQ(VisibleRows(form), (std::vector<std::string>{"file|notes.txt|/w", "action|Edit.Make Uppercase|hint   Ctrl+Shift+U",
                                                           "action|Edit.Paste|"}));
    // A disabled command is still listed, as the third row.
    EXPECT_FALSE(form.tv->Root()->Children[2]->Enabled);

    // Typing narrows the list; Enter runs the command.
    QTest::keyClicks(form.edFilter, "upper");
    RunIdleHandlers();
    EXPECT_EQ(VisibleRows(form), std::vector<std::string>{"action|Edit.Make Uppercase|hint   Ctrl+Shift+U"});
    QTest::keyClick(form.edFilter, Qt::Key_Return);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(form.isVisible());

    // A disabled command does not run; a file opens.
    GetGotoAny().Fill(&form);
    QTest::keyClicks(form.edFilter, "paste");
    RunIdleHandlers();
    // Refusing to run a disabled item also leaves the window open for another choice.
    EXPECT_FALSE(form.RunSelected());
    EXPECT_TRUE(form.isVisible());
    // setText replaces the old filter, where more key clicks would add to "paste".
    form.edFilter->setText("notes");
    RunIdleHandlers();
    QTest::keyClick(form.edFilter, Qt::Key_Enter);
    EXPECT_EQ(provider.Opened, std::vector<std::string>{"/w/notes.txt"});
    // The provider is registered by address, so it is removed before it goes out of scope.
    GetGotoAny().RemoveProvider(&provider);
    EXPECT_EQ(GetActionShortcutText(upper), "Ctrl+Shift+U");
}

}  // namespace
}  // namespace orvik
