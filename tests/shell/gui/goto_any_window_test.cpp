#include "shell/gotoany/goto_anything.h"
#include "shell/gui/gotoany/menu_entries.h"
#include "ui/gui/gotoany/goto_any_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

namespace orvik {
namespace {

struct TMenuProvider : IGotoAnyProvider {
    TGotoAnyMenuNode Menu;
    std::vector<std::string> Opened;
    void FillEntries(IGotoAnyWindow& window, std::vector<TGotoAnyEntry>& entries) override {
        TGotoAnySources s;
        s.RecentFiles = {"/w/notes.txt"};
        s.MainMenu = &Menu;
        FillGotoAnyEntries(window, s, entries, [this](const TGotoAnyEntry& e) {
            TGotoAnyOpenHooks hooks;
            hooks.OpenFile = [this](const std::string& f, bool, bool, bool, bool) { Opened.push_back(f); };
            GotoAnyEntryChosen(e, hooks);
        });
    }
};

TEST(GotoAnyWindowTest, MenuCommandsAreListedFilteredAndRun) {
    QMainWindow window;
    QMenu* edit = window.menuBar()->addMenu("&Edit");
    QAction* upper = edit->addAction("Make &Uppercase");
    upper->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U));
    upper->setToolTip("Upper");
    upper->setStatusTip("hint");
    QAction* paste = edit->addAction("Paste");
    QAction* group = edit->addAction("Encoding group");
    int runs = 0;
    QObject::connect(upper, &QAction::triggered, [&] { ++runs; });
    bool updated = false;

    TMenuProvider provider;
    provider.Menu = MenuTreeOf(
        window.menuBar(), [group](QAction* a) { return a == group; },
        [&](QAction* a) {
            if (a == paste) {
                updated = true;
                a->setEnabled(false);
            }
        });
    GetGotoAny().RegisterProvider(&provider);
    TfrmGotoAny form;
    form.LoadEntries();
    GetGotoAny().UnregisterProvider(&provider);
    EXPECT_TRUE(updated);

    QStringList texts;
    for (int i = 0; i < form.List()->count(); ++i) texts << form.List()->item(i)->text();
    EXPECT_EQ(texts, (QStringList{"notes.txt    /w", "Edit.Make Uppercase    hint   Ctrl+Shift+U", "Edit.Paste    "}));
    EXPECT_FALSE(form.List()->item(2)->flags() & Qt::ItemIsEnabled);

    QTest::keyClicks(form.FilterEdit(), "upper");
    EXPECT_TRUE(form.List()->item(0)->isHidden());
    EXPECT_EQ(form.List()->currentItem(), form.List()->item(1));
    QTest::keyClick(form.FilterEdit(), Qt::Key_Return);
    EXPECT_EQ(runs, 1);

    form.FilterEdit()->setText("paste");
    EXPECT_FALSE(form.RunCurrent());  // disabled: not chosen
    form.FilterEdit()->setText("notes");
    EXPECT_TRUE(form.RunCurrent());
    EXPECT_EQ(provider.Opened, std::vector<std::string>{"/w/notes.txt"});
    EXPECT_EQ(GetActionShortcutText(upper), "Ctrl+Shift+U");
}

}  // namespace
}  // namespace orvik
