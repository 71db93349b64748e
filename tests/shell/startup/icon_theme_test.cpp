// The program's start finds the system's icons also without a desktop session.
#include <gtest/gtest.h>

#include <QIcon>

#include "shell/gui/startup/graphical_start.h"

namespace orvik::test {
namespace {

TEST(IconThemeTest, TheToolbarImagesComeFromTheSystemTheme) {
    const QString theme = QIcon::themeName();
    const QStringList paths = QIcon::themeSearchPaths();
    // As a bare X server or the offscreen platform leaves it: no theme that has the images.
    QIcon::setThemeName(QStringLiteral("hicolor"));
    ASSERT_FALSE(QIcon::hasThemeIcon(QStringLiteral("document-open")));
    UseSystemIconTheme();
    for (const char* name : {"document-new", "document-open", "document-save", "edit-cut", "edit-undo", "go-previous"})
        EXPECT_FALSE(QIcon::fromTheme(QString::fromLatin1(name)).isNull()) << name;
    // A theme that has them is left alone.
    const QString chosen = QIcon::themeName();
    UseSystemIconTheme();
    EXPECT_EQ(QIcon::themeName(), chosen);
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(theme);
}

}  // namespace
}  // namespace orvik::test
