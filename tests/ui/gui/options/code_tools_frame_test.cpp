/*
 * Checks the code tools page of the options dialog: the usage modes, the program and configuration
 * paths, the marks on tools that are not installed, and the edit buttons. The fixture creates HTML
 * Tidy and the code tools afresh for the isolated user, points Node at a missing program and
 * records the files the main window is asked to open. OnPage shows the dialog and passes the page
 * to a callback that must close it. The tests then look at the tool objects, the ini files, the
 * labels they copied and the list of opened files.
 */
#include <QApplication>
#include "ui/gui/options/code_tools_frame.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <filesystem>
#include <memory>

#include "documents/frames/main_form_messages.h"
#include "documents/tidy/html_tidy.h"
#include "documents/tidy/tidy_config_file.h"
#include "foundation/tools/tool_config_files.h"
#include "foundation/core/active_project.h"
#include "foundation/core/app_events.h"
#include "foundation/threads/thread.h"
#include "libmodels/nodejs/node_environment.h"
#include "parsers/ipc/code_tools.h"
#include "projects/tools/code_tools.h"
#include "ui/gui/options/options_test_util.h"

namespace orvik::test {
namespace {

class CodeToolsPageTest : public OptionsFixture {
protected:
    void SetUp() override {
        OptionsFixture::SetUp();
        DoneHtmlTidy();  // made again for this user
        InitHtmlTidy();
        CreateCodeTools();
        // Nothing is written at this path, so Node counts as missing whether or not the machine
        // has it. A test that needs Node sets another path.
        SetNodeExe(User.Bin + "/no-node");
        SetActiveProjectDir("");
        // Stands in for the main window: it keeps the path from each request to open a file and
        // returns 0 for every message.
        SetMainFormMessageHandler([this](uint32_t msg, intptr_t w, TMsgParam& l) -> intptr_t {
            if (msg == WM_USER && w == MainCmdOpenFile) Opened.push_back(l.AsText());
            return 0;
        });
    }
    // The message handler captures this fixture, so it is removed first. The code tools and then
    // Tidy are released in the reverse order of their creation, before the base fixture ends the
    // user.
    void TearDown() override {
        SetMainFormMessageHandler(nullptr);
        SetActiveProjectDir("");
        SetNodeExe("");
        DoneCodeTools();
        DoneHtmlTidy();
        OptionsFixture::TearDown();
    }
    void OnPage(std::function<void(TCustomOptionsForm*, TfmeCodeTools*)> act) {
        std::unique_ptr<QDialog> dlg(CreateProgramOptionsDialog(nullptr));
        auto* form = qobject_cast<TCustomOptionsForm*>(dlg.get());
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(form->SelectPage("Code Tools"));
        WhenModalOf<TCustomOptionsForm>([act](TCustomOptionsForm* w) {
            TCustomOptionsFrame* f = nullptr;
            // The page is found by the current tab, which SelectPage set before the dialog was
            // run; the static_cast depends on it.
            ASSERT_TRUE(w->GetPageFrame(w->pc1->currentIndex(), f));
            act(w, static_cast<TfmeCodeTools*>(f));
        });
        dlg->exec();
    }
    std::vector<std::string> Opened;
};

TEST_F(CodeToolsPageTest, LoadsAndStoresThePage) {
    // Set before the dialog is built, so that the page has a value other than the default 0 to
    // load.
    EsLintTool()->SetUsage(1);
    const std::string exeBefore = TidyProgramPath();
    std::string exe, tidyConfig;
    int eslint = -1;
    OnPage([&](TCustomOptionsForm* w, TfmeCodeTools* page) {
        exe = page->edTidyExe->text().toStdString();
        tidyConfig = page->edTidyConfig->text().toStdString();
        eslint = page->cmbEsLint->currentIndex();
        EXPECT_EQ(page->cmbTSLint->currentIndex(), TSLintTool()->Usage());
        EXPECT_EQ(page->cmbJsHint->count(), 4);
        EXPECT_EQ(page->cmbJsHint->itemText(3).toStdString(), "If No Other Tool");
        page->cmbEsLint->setCurrentIndex(2);         // "Never"
        page->cmbCssLint->setCurrentIndex(-1);       // none chosen: stored as 0
        page->edTidyExe->setText(QString::fromStdString(User.Bin + "/mytidy"));
        w->btnOK->click();
    });
    EXPECT_EQ(exe, exeBefore);
    EXPECT_EQ(tidyConfig, TidyConfigFile()->UserFile());
    EXPECT_EQ(eslint, 1);
    EXPECT_EQ(EsLintTool()->Usage(), 2);
    EXPECT_EQ(CSSLintTool()->Usage(), 0);
    EXPECT_EQ(TidyProgramPath(), User.Bin + "/mytidy");
    EXPECT_EQ(Read(UserIni(), "HtmlTidy", "exe"), User.Bin + "/mytidy");
    // Enabled by hand first, so that the false below must come from UpdateEnabled() acting on the
    // "Never" mode.
    EsLintTool()->SetEnabled(true);
    EsLintTool()->UpdateEnabled();
    EXPECT_FALSE(EsLintTool()->Enabled()) << "\"Never\" disables it at the next update";

    // Its default again: "Usage" leaves the settings at the next save.
    TIniFileUTF8 ini(User.Tmp.Path() + "/saved.ini");
    // The event's argument has a different type from event to event; here it is the ini interface,
    // so the pointer is converted to that base before it is passed.
    FireAppEvent(AppEventSettingsSaved, static_cast<IFPIniFileUTF8*>(&ini));
    EXPECT_EQ(ini.ReadString("CodeTool_EsLint", "Usage", "-"), "2");
    OnPage([&](TCustomOptionsForm* w, TfmeCodeTools* page) {
        page->cmbEsLint->setCurrentIndex(0);
        w->btnOK->click();
    });
    // Saves into the same ini object, which still holds "2" from the first save. Reading the
    // default "-" shows that the old key is removed and not merely left unwritten.
    FireAppEvent(AppEventSettingsSaved, static_cast<IFPIniFileUTF8*>(&ini));
    EXPECT_EQ(ini.ReadString("CodeTool_EsLint", "Usage", "-"), "-");
}

// First without Node, where four linters are marked and JsHint is not, then with Node and a
// project that lacks only ESLint.
TEST_F(CodeToolsPageTest, MissingNodeAndMissingPackagesAreMarked) {
    std::map<std::string, std::string> labels, hints;
    OnPage([&](TCustomOptionsForm* w, TfmeCodeTools* page) {
        for (QLabel* l : {page->lblJsHint, page->lblEsLint, page->lblStyleLint, page->lblCssLint, page->lblTSLint}) {
            labels[l->objectName().toStdString()] = l->text().toStdString();
            hints[l->objectName().toStdString()] = l->toolTip().toStdString();
        }
        // Shown again in the same dialog: checked once.
        w->pc1->setCurrentIndex(0);
        // Leaves the page and returns to it; the tab's widget is the frame's parent. A repeated
        // check would add a second mark and give "EsLint ? ?".
        w->pc1->setCurrentIndex(w->pc1->indexOf(page->parentWidget()));
        EXPECT_EQ(page->lblEsLint->text().toStdString(), "EsLint ?");
        w->btnCancel->click();
    });
    EXPECT_EQ(labels["lblJsHint"], "JsHint");
    for (const char* n : {"lblEsLint", "lblStyleLint", "lblCssLint", "lblTSLint"}) {
        // Compares the last two characters, a space and a question mark, whatever the tool's own
        // label is.
        EXPECT_EQ(labels[n].substr(labels[n].size() - 2), " ?") << n;
        EXPECT_EQ(hints[n], "NodeJs is not installed") << n;
    }

    // With node, and a project that has every linter but ESLint.
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/node")) << "node is missing (scripts/install-deps installs it)";
    SetNodeExe("/usr/bin/node");
    const std::string project = User.Tmp.Path() + "/project";
    // An executable file in the project's node_modules/.bin is enough for a package to count as
    // installed. The stubs do nothing, and eslint is left out so that one label stays marked.
    for (const char* tool : {"stylelint", "csslint", "tslint"})
        TIsolatedUser::WriteFile(project + "/node_modules/.bin/" + tool, "#!/bin/sh\n", 0755);
    SetActiveProjectDir(project);
    // Emptied so that no text from the first run can satisfy the checks of the second.
    labels.clear();
    hints.clear();
    OnPage([&](TCustomOptionsForm* w, TfmeCodeTools* page) {
        for (QLabel* l : {page->lblEsLint, page->lblStyleLint, page->lblCssLint, page->lblTSLint}) {
            labels[l->objectName().toStdString()] = l->text().toStdString();
            hints[l->objectName().toStdString()] = l->toolTip().toStdString();
        }
        w->btnCancel->click();
    });
    EXPECT_EQ(labels["lblEsLint"], "EsLint ?");
    EXPECT_EQ(hints["lblEsLint"], "NodeJs package \"eslint\" is not installed");
    for (const char* n : {"lblStyleLint", "lblCssLint", "lblTSLint"}) EXPECT_EQ(labels[n].find('?'), std::string::npos) << n;
}

// The page shows JSHint's configuration file row beside the other two, and every mode box is at
// least as wide as its longest mode.
TEST_F(CodeToolsPageTest, TheJsHintConfigRowIsShownAndTheModeBoxesAreWhole) {
    // Shows after the run that the callback was entered; without it, a dialog that did not reach
    // the page could pass unnoticed.
    bool looked = false;
    OnPage([&](TCustomOptionsForm* w, TfmeCodeTools* page) {
        looked = true;
        // Lets pending show and layout events finish, as visibility and widths are read right
        // after.
        QApplication::processEvents();
        auto* label = page->findChild<QLabel*>("lblJsHintConfig");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), "JSHint Config File");
        EXPECT_TRUE(label->isVisible());
        EXPECT_TRUE(page->edJsHint->isVisible());
        EXPECT_TRUE(page->btnEditJsHintConfig->isVisible());
        QWidget* choose = page->findChild<QWidget*>("btnJsHintConfig");
        ASSERT_NE(choose, nullptr);
        EXPECT_FALSE(choose->isVisible()) << "no choose button, like the other configuration files";
        for (QComboBox* box : {page->cmbJsHint, page->cmbEsLint, page->cmbStyleLint, page->cmbCssLint, page->cmbTSLint}) {
            SCOPED_TRACE(box->objectName().toStdString());
            EXPECT_TRUE(box->isVisible());
            // The size hint of a combo box allows for its longest entry by default, so a narrower
            // box would cut a mode's text.
            EXPECT_GE(box->width(), box->sizeHint().width()) << "the box cuts its modes";
        }
        w->reject();
    });
    EXPECT_TRUE(looked);
}

TEST_F(CodeToolsPageTest, EditButtons) {
    // Empty if the tool or its configuration file object is absent; the assertion below then stops
    // the test before anything is written.
    const std::string jsb = JsBeautifyTool() && JsBeautifyTool()->ConfigFile() ? JsBeautifyTool()->ConfigFile()->UserFile() : "";
    ASSERT_FALSE(jsb.empty());
    TIsolatedUser::WriteFile(jsb, "{}\n");
    // Starts as true, the opposite of the expected value, so the check fails if the callback did
    // not run.
    bool tidyEnabled = true;
    OnPage([&](TCustomOptionsForm* w, TfmeCodeTools* page) {
        tidyEnabled = page->btnEditTidyConfig->isEnabled();
        page->btnEditJsbConfig->click();
        // Qt ignores click() on a disabled button, so this must not add to Opened.
        page->btnEditTidyConfig->click();
        page->btnEditJsHintConfig->click();
        w->btnCancel->click();
    });
    // Runs the calls queued for the main thread without waiting, so that requests to open a file
    // posted that way arrive before Opened is compared.
    CheckSynchronize(0);
    EXPECT_FALSE(tidyEnabled) << "no tidy configuration file";
    // Only the JS Beautify file was created above. The comparison covers the whole list, so a
    // request for the Tidy or JSHint file, or a repeated one, fails it.
    EXPECT_EQ(Opened, std::vector<std::string>{jsb}) << "only the existing file opens";
}

}  // namespace
}  // namespace orvik::test
