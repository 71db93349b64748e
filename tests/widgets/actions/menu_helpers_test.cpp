#include "widgets/actions/menu_helpers.h"

#include <gtest/gtest.h>

#include <QMenu>

namespace orvik {
namespace {

// A separator is a plain line: a caption on it would be drawn as a section title ("-" beside the line).
TEST(MenuHelpersTest, ASeparatorHasNoCaption) {
    QMenu menu;
    menu.addAction(QStringLiteral("First"));
    TqxMenuItem* sep = CreateMenuSeparator(&menu);
    menu.addAction(QStringLiteral("Last"));
    ASSERT_TRUE(sep);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[1], sep);
    EXPECT_TRUE(sep->isSeparator());
    EXPECT_TRUE(sep->text().isEmpty());
}

}  // namespace
}  // namespace orvik
