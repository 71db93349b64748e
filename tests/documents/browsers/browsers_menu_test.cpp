/*
 * Builds a TBrowsersMenu over a TBrowsers object and checks its items, its popup flow and its
 * images. The Popup hook in DialogHooks plays the user: it gets the menu about to be shown and
 * returns the action taken as clicked. Every test starts with a firefox program in the isolated
 * user's bin folder, and the stored default browser lives in that user's ini file. That file has
 * to be written before TBrowsers is built if a test wants another starting default.
 */
#include "documents/gui/browsers/browsers_menu.h"

#include "documents/browsers/installed_browsers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "widgets/dialogs/dialog_hooks.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPixmap>

namespace orvik {
namespace {

QIcon Colored(Qt::GlobalColor c) {
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}

class BrowsersMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearBrowserCache();
        TIsolatedUser::WriteFile(user.Bin + "/firefox", "#!/bin/sh\n", 0755);
    }
    // The hooks set by the tests capture locals by reference, so the hook must be gone before the
    // next test runs.
    void TearDown() override {
        DialogHooks().Popup = nullptr;
        ClearBrowserCache();
    }
    TIsolatedUser user;
    TScopedTestUser scoped;
};

TEST_F(BrowsersMenuTest, ItemsTagsAndWhatIsHidden) {
    TBrowsers browsers;
    TBrowsersMenu menu(browsers);
    const QList<QAction*> actions = menu.Menu()->actions();
    ASSERT_EQ(actions.size(), 8);
    QStringList texts;
    QList<int> tags;
    QList<bool> visible;
    for (QAction* a : actions) {
        texts << a->text();
        tags << a->data().toInt();
        visible << a->isVisible();
    }
    EXPECT_EQ(texts, (QStringList{"Default", "Set Default", "", "Internet Explorer", "FireFox", "Google Chrome",
                                  "Safari", "Opera"}));
    // Browser items carry their kind, 1 to 5; the menu's own entries use 0 and negative tags, so
    // the two groups cannot collide.
    EXPECT_EQ(tags, (QList<int>{0, -1, -2, 1, 2, 3, 4, 5}));
    EXPECT_EQ(visible, (QList<bool>{true, true, true, false, true, false, false, false}));
    EXPECT_TRUE(actions[2]->isSeparator());
    // Installing one later does not show it in this object.
    TIsolatedUser::WriteFile(user.Bin + "/opera", "#!/bin/sh\n", 0755);
    EXPECT_FALSE(menu.ItemOf(bkOpera)->isVisible());
}

TEST_F(BrowsersMenuTest, PopupChecksTheKindAndHandsOverTheChoice) {
    TBrowsers browsers;
    TBrowsersMenu menu(browsers);
    QList<int> checked;
    QPoint shownAt;
    DialogHooks().Popup = [&](QMenu& m, const QPoint& pos) -> QAction* {
        for (QAction* a : m.actions())
            if (a->isChecked()) checked << a->data().toInt();
        shownAt = pos;
        return menu.ItemOf(bkFirefox);
    };
    QAction* clicked = nullptr;
    menu.Popup(30, 40, bkFirefox, [&](QAction* a) { clicked = a; });
    EXPECT_EQ(checked, QList<int>{bkFirefox});
    EXPECT_EQ(shownAt, QPoint(30, 40));
    EXPECT_EQ(clicked, menu.ItemOf(bkFirefox));
    EXPECT_EQ(browsers.PopupX, 30);
    checked.clear();
    // Kind -1 checks nothing, although -1 is also the tag of "Set Default". The hook still returns
    // the Firefox item, so a null callback must be tolerated.
    menu.Popup(1, 2, -1, nullptr);
    EXPECT_TRUE(checked.isEmpty());
}

TEST_F(BrowsersMenuTest, SetDefaultOffersOnlyTheBrowsersAndThenTheFullMenuIsBack) {
    TBrowsers browsers;
    TBrowsersMenu menu(browsers);
    ASSERT_EQ(browsers.DefaultBrowser(), bkInternetExplorer);
    int round = 0;
    QList<bool> firstThreeDuringSecond;
    QList<int> checkedDuringSecond;
    DialogHooks().Popup = [&](QMenu& m, const QPoint&) -> QAction* {
        ++round;
        // Choosing "Set Default" (tag -1) makes the same Popup call show the menu a second time,
        // now as a plain list of browsers.
        if (round == 1) return menu.ItemOf(-1);
        const auto actions = m.actions();
        for (int i = 0; i < 3; ++i) firstThreeDuringSecond << actions[i]->isVisible();
        for (QAction* a : actions)
            if (a->isChecked()) checkedDuringSecond << a->data().toInt();
        return menu.ItemOf(bkFirefox);
    };
    QAction* clicked = nullptr;
    menu.Popup(5, 6, bkDefault, [&](QAction* a) { clicked = a; });
    EXPECT_EQ(round, 2);
    EXPECT_EQ(firstThreeDuringSecond, (QList<bool>{false, false, false}));
    EXPECT_EQ(checkedDuringSecond, QList<int>{bkInternetExplorer});
    // The second choice goes into the stored default; the caller's callback hears of neither
    // click.
    EXPECT_EQ(clicked, nullptr);
    EXPECT_EQ(browsers.DefaultBrowser(), bkFirefox);
    EXPECT_EQ(IniReadInteger(GetUserIniFileName(), "Common", "DefaultBrowserId", -1), bkFirefox);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(menu.Menu()->actions()[i]->isVisible());
}

TEST_F(BrowsersMenuTest, ImageZeroShowsTheDefaultBrowser) {
    const QList<QIcon> given{Colored(Qt::black), Colored(Qt::blue), Colored(Qt::red),
                             Colored(Qt::green), Colored(Qt::yellow), Colored(Qt::cyan)};
    {
        IniWriteInteger(GetUserIniFileName(), "Common", "DefaultBrowserId", bkFirefox);
        TBrowsers browsers;
        TBrowsersMenu menu(browsers);
        menu.AssignImages(given);
        EXPECT_EQ(menu.Images()[0].cacheKey(), given[bkFirefox].cacheKey());
        // The menu follows the change without another AssignImages: image 0 turns from given[2]
        // into given[4].
        browsers.SetDefaultBrowser(bkSafari);
        EXPECT_EQ(menu.Images()[0].cacheKey(), given[bkSafari].cacheKey());
    }
    {
        // Kind 6 has no image: image 0 stays as handed over.
        IniWriteInteger(GetUserIniFileName(), "Common", "DefaultBrowserId", 6);
        TBrowsers browsers;
        // Kind 6 is accepted as a default although the images end at index 5, so the menu must not
        // index the list with it.
        ASSERT_EQ(browsers.DefaultBrowser(), 6);
        TBrowsersMenu menu(browsers);
        menu.AssignImages(given);
        EXPECT_EQ(menu.Images()[0].cacheKey(), given[0].cacheKey());
    }
    EXPECT_EQ(BrowserIcons().size(), 6);
}

}  // namespace
}  // namespace orvik
