/*
 * Loads pages of a small compiled help file in a real web view and checks how help windows come
 * and go. The fixture writes the file, ShowUrl starts a load, and the tests wait for loadFinished
 * before they read the page title by script. A further test calls the scheme handler directly,
 * without a window. The last one follows a viewer from its first topic through closing to a new
 * window.
 */
#include "shell/gui/help/chm_scheme.h"
#include "shell/gui/help/help_window.h"
#include "shell/help/chm_writer.h"
#include "codemodel/startup/shared_paths.h"
#include "foundation/threads/thread.h"
#include "support/scoped_test_user.h"
#include "support/test_util.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdlib>
#include <fstream>

namespace orvik {
namespace {

// Before the test main makes the QApplication.
const bool kSchemeRegistered = [] {
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    // Qt wants this attribute and custom URL schemes set before the application object exists,
    // hence the initializer of a namespace constant, which runs ahead of main.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    RegisterHelpUrlScheme();
    return true;
}();

// The script's result arrives through a callback, which needs a running event loop. The loop is
// run in turns of 25 ms, at most 400 of them, so a script that never answers gives an empty string
// after about 10 seconds.
QString RunScript(QWebEngineView* view, const QString& script) {
    QString result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v.toString();
        done = true;
    });
    QEventLoop loop;
    for (int i = 0; i < 400 && !done; ++i) {
        QTimer::singleShot(25, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result;
}

// wait() sees only signals that come after it is called, so a load that has already finished is
// taken from the count. The spy must be cleared before the next load, or the old signal would
// satisfy this at once.
bool WaitLoaded(QWebEngineView* view, QSignalSpy& spy) { return spy.count() > 0 || spy.wait(30000); }

class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kSchemeRegistered);
        // The blank in the name makes the addresses below go through a path with a space.
        Chm = dir.Path() + "/my help.chm";
        std::string error;
        ASSERT_TRUE(WriteChmFile(Chm,
                                 {{"/a/index.htm", "<html><head><title>Index Page</title></head><body>"
                                                   "<a id=\"l\" href=\"next.htm\">next</a></body></html>"},
                                  {"/a/next.htm", "<html><head><title>Next Page</title></head><body>n</body></html>"}},
                                 error))
            << error;
    }
    TempDir dir;
    std::string Chm;
};

TEST_F(HelpWindowTest, ShowsPagesOfACompiledHelpFileAndFollowsLinks) {
    THelpWindow window;
    QSignalSpy loaded(window.View(), &QWebEngineView::loadFinished);
    window.ShowUrl("ms-its:" + Chm + "::/a/index.htm");
    ASSERT_TRUE(WaitLoaded(window.View(), loaded));
    EXPECT_EQ(RunScript(window.View(), "document.title"), "Index Page");
    loaded.clear();
    RunScript(window.View(), "document.getElementById('l').click(); 1");
    ASSERT_TRUE(WaitLoaded(window.View(), loaded));
    EXPECT_EQ(RunScript(window.View(), "document.title"), "Next Page");

    loaded.clear();
    // A missing page still finishes loading: the view gets a page titled "Help page not found", as
    // it does for the unreadable file below.
    window.ShowUrl("ms-its:" + Chm + "::/a/missing.htm");
    ASSERT_TRUE(WaitLoaded(window.View(), loaded));
    EXPECT_EQ(RunScript(window.View(), "document.title"), "Help page not found");

    const std::string broken = dir.Path() + "/broken.chm";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // window asks for it.
    std::ofstream(broken) << "this is not a compiled help file";
    loaded.clear();
    window.ShowUrl("ms-its:" + broken + "::/a/index.htm");
    ASSERT_TRUE(WaitLoaded(window.View(), loaded));
    EXPECT_EQ(RunScript(window.View(), "document.title"), "Help page not found");
}

TEST_F(HelpWindowTest, TheHandlerReadsPagesAndRefusesOtherFiles) {
    TChmSchemeHandler handler;
    QByteArray bytes, mime;
    // The page was written as /a/next.htm; lookup inside the help file ignores case.
    EXPECT_TRUE(handler.ReadPage(QString::fromStdString(Chm), "/A/NEXT.htm", bytes, mime));
    EXPECT_EQ(mime, "text/html");
    EXPECT_TRUE(bytes.contains("Next Page"));
    EXPECT_FALSE(handler.ReadPage(QString::fromStdString(dir.Path() + "/x.txt"), "/a", bytes, mime));
    // A refused read still fills bytes, with the page to show instead.
    EXPECT_TRUE(bytes.contains("Help page not found"));
}

TEST_F(HelpWindowTest, ClosingAViewersWindowAndAskingAgainOpensANewOne) {
    TIsolatedUser user;
    TScopedTestUser scoped;
    InstallHelpViewers();
    WriteHelpSetting("htm4.01", "ms-its:" + Chm + "::/a/");
    auto helpWindows = [] {
        std::vector<THelpWindow*> found;
        // A closed window may still wait for its deletion, so only visible ones are counted.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* h = qobject_cast<THelpWindow*>(w); h && h->isVisible()) found.push_back(h);
        return found;
    };
    ShowHelpTopic("htm4.01", "index.htm");
    auto first = helpWindows();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_NE(FindHelpDatabase("htm4.01"), nullptr);
    first[0]->close();
    // Closing takes the viewer out of the registry at once. What is left is freed in two later
    // steps, the synchronize queue and Qt's deferred deletions, and the test runs both by hand
    // because no event loop is running here.
    EXPECT_EQ(FindHelpDatabase("htm4.01"), nullptr);
    CheckSynchronize(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(helpWindows().empty());
    ShowHelpTopic("htm4.01", "next.htm");
    auto second = helpWindows();
    ASSERT_EQ(second.size(), 1u);
    QSignalSpy loaded(second[0]->View(), &QWebEngineView::loadFinished);
    ASSERT_TRUE(WaitLoaded(second[0]->View(), loaded));
    EXPECT_EQ(RunScript(second[0]->View(), "document.title"), "Next Page");
    FreeHelpDatabases();
    FreeHelpWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace orvik
