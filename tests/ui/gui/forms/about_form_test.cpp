/*
 * Runs the about dialog modally for an isolated user and checks its caption, version line and web
 * address label. The identity globals are filled before the dialog is built, a callback reads and
 * drives it while exec() blocks, and the comparisons follow once it has closed. A script named
 * xdg-open in the user's Bin appends its argument to a log, so a click on the label can be checked
 * without a browser.
 */
#include "ui/gui/tool_windows/about_box.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QTest>

#include <chrono>
#include <thread>

#include "foundation/core/identity.h"
#include "support/modal_helpers.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

TEST(AboutBox, ShowsTheIdentityAndOpensTheAddresses) {
    TIsolatedUser user;
    const std::string log = user.Tmp.Path() + "/opened.txt";
    TIsolatedUser::WriteFile(user.Bin + "/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + log + "'\n", 0755);
    AppTitle = "Pelmora Script Editor";
    VendorName = "PelmoraSoft";
    AppVersionText = "9.8.7";
    AppWebAddress = "https://pelmorasoft.example/orvik";
    AppMailAddress = "support@pelmorasoft.example";
    InitAppIdentity();

    std::string caption, version, url, changedCaption;
    int result = -1;
    {
        TfrmAbout about;
        // Set up before exec(), which blocks until the dialog closes. The callback therefore has
        // to end with the Escape key.
        WhenModal([&](QWidget* w) {
            caption = w->windowTitle().toStdString();
            version = w->findChild<QLabel*>("Version")->text().toStdString();
            auto* label = w->findChild<QLabel*>("lblURL");
            url = label->text().toStdString();
            QTest::mouseClick(label, Qt::LeftButton);
            QTest::keyClick(w, Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
            changedCaption = w->windowTitle().toStdString();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        result = about.exec();
    }
    EXPECT_EQ(caption, "About " + AppTitle);
    const QDate built = QDate::fromString(QString::fromStdString(BuildDateText()), "yyyy/MM/dd");
    EXPECT_EQ(version, "Version " + AppVersionText + " (" +
                           QLocale().toString(built, QLocale::ShortFormat).toStdString() + ")");
    EXPECT_EQ(changedCaption, VendorName);
    EXPECT_NE(result, 1);
    EXPECT_EQ(url, AppWebAddress);
    ASSERT_FALSE(url.empty());
    // The opener is a separate process, so the log is polled up to 100 times at 20 ms, about two
    // seconds. The script appends, so a second launch would show as a second line.
    for (int i = 0; i < 100 && TIsolatedUser::ReadFile(log).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(TIsolatedUser::ReadFile(log), url + "\n") << "the desktop's opener got the address";
}

}  // namespace
}  // namespace orvik::test
