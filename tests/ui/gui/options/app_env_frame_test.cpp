/*
 * Checks the environment page of the program's options dialog against the process environment, the
 * user's ini file and the project's settings. The fixture gives the process known variables and
 * registers the environment events; OnPage opens the dialog and hands the page to a callback that
 * edits the grids and closes it. The page's project type box switches the editable grid between
 * the project's entries (index 0) and the user's (index 1), so a test selects one before touching
 * the rows. Results are read from getenv, the ini file or a child process.
 */
#include "ui/gui/options/app_env_frame.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <memory>

#include "foundation/core/app_events.h"
#include "foundation/settings/json_settings.h"
#include "foundation/system/app_environment.h"
#include "foundation/system/process.h"
#include "ui/gui/options/options_test_util.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/trees/value_editor.h"

namespace orvik::test {
namespace {

class AppEnvPageTest : public OptionsFixture {
protected:
    void SetUp() override {
        OptionsFixture::SetUp();
        // A known start value for one variable and none for the other. The tests can then tell a
        // start-up value from one set later, and a variable that came from the project from one
        // that was already there.
        User.Env.Set("ORVIK_SYS", "start");
        User.Env.Unset("ORVIK_MINE");
        User.Env.Set("PATH", "/usr/bin:/bin");
        RegisterAppEnvironmentEvents();
    }
    void TearDown() override {
        UnregisterAppEnvironmentEvents();
        OptionsFixture::TearDown();
    }
    // The program's dialog on the environment page.
    void OnPage(std::function<void(TCustomOptionsForm*, TAppEnvFrame*)> act) {
        std::unique_ptr<QDialog> dlg(CreateProgramOptionsDialog(nullptr));
        auto* form = qobject_cast<TCustomOptionsForm*>(dlg.get());
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(form->SelectPage("environment"));
        WhenModalOf<TCustomOptionsForm>([act](TCustomOptionsForm* w) {
            TCustomOptionsFrame* f = nullptr;
            // The frame is looked up by the current tab once the dialog is running. SelectPage has
            // made the environment page current, which is what the static_cast relies on.
            ASSERT_TRUE(w->GetPageFrame(w->pc1->currentIndex(), f));
            act(w, static_cast<TAppEnvFrame*>(f));
        });
        dlg->exec();
    }
    static std::string Cell(TVTValueEditor* grid, const std::string& name) {
        std::string value = "<none>";
        grid->ForEach([&](TPropTreeNode* n) {
            if (n != grid->Root() && TVTValueEditor::Rec(n).Name == name) value = TVTValueEditor::Rec(n).Value;
        });
        return value;
    }
    static std::string Focused(TVTValueEditor* grid) {
        TPropTreeNode* n = grid->FocusedNode();
        return n ? TVTValueEditor::Rec(n).Name : std::string("<none>");
    }
};

TEST_F(AppEnvPageTest, SystemVariablesAreTheStartUpEnvironment) {
    // Changes the live variable after start-up. The system grid must still show "start", the
    // user's grid "changed".
    SetAppEnvVar("ORVIK_SYS", "changed", 0, "");
    ASSERT_STREQ(std::getenv("ORVIK_SYS"), "changed");
    std::string sys, user, tab;
    int shown = -1;
    OnPage([&](TCustomOptionsForm* w, TAppEnvFrame* page) {
        tab = w->pc1->tabText(w->pc1->currentIndex()).toStdString();
        // Compared after the dialog has closed: the tab index is stored even though the dialog is
        // cancelled.
        shown = w->pc1->currentIndex();
        sys = Cell(page->veSysVars, "ORVIK_SYS");
        page->cmbProjectType->setCurrentIndex(1);
        user = Cell(page->veUserVars, "ORVIK_SYS");
        w->btnCancel->click();
    });
    EXPECT_EQ(tab, "Environment");
    EXPECT_EQ(sys, "start");
    EXPECT_EQ(user, "changed");
    EXPECT_STREQ(std::getenv("ORVIK_SYS"), "changed") << "the user's variables are set again";
    EXPECT_EQ(Read(UserIni(), "Common", "OptTabIdx"), std::to_string(shown)) << "the page shown is stored";
}

TEST_F(AppEnvPageTest, AddDeleteAndEscape) {
    TIsolatedUser::WriteFile(UserIni(), "[Environment]\nA1=1\nB2=2\nC3=3\n");
    ClearIniCache();
    bool editingName = false, escapeKept = false;
    std::string afterMiddle, afterLast;
    OnPage([&](TCustomOptionsForm* w, TAppEnvFrame* page) {
        page->cmbProjectType->setCurrentIndex(1);
        page->btnAdd->click();
        // Adding a row opens the editor on column 0, the name. The Escape that follows must not
        // close the dialog.
        editingName = page->veUserVars->IsEditing() && page->veUserVars->EditedColumn() == 0;
        QTest::keyClick(w, Qt::Key_Escape);
        escapeKept = w->isVisible();
        page->veUserVars->CancelEditNode();
        page->btnDelete->click();  // the empty new row
        // With rows A1, B2 and C3 this focuses B2. Deleting it moves the focus to C3; deleting C3,
        // now the last row, moves it back to A1.
        page->veUserVars->SetFocusedNode(page->veUserVars->Root()->Children[1].get());
        page->btnDelete->click();
        afterMiddle = Focused(page->veUserVars);
        page->btnDelete->click();
        afterLast = Focused(page->veUserVars);
        w->btnOK->click();
    });
    EXPECT_TRUE(editingName);
    EXPECT_TRUE(escapeKept) << "Escape belongs to the grid's editor";
    EXPECT_EQ(afterMiddle, "C3") << "the next row";
    EXPECT_EQ(afterLast, "A1") << "else the previous one";
    EXPECT_EQ(Read(UserIni(), "Environment", "A1"), "1");
    EXPECT_EQ(Read(UserIni(), "Environment", "B2"), "<none>");
}

TEST_F(AppEnvPageTest, EmptiedValueLeavesItsSectionAndProjectLinesReachTheProject) {
    TIsolatedUser::WriteFile(UserIni(), "[Environment]\nORVIK_SYS=all\nGONE=x\n");
    ClearIniCache();
    ApplyAppEnvironment();
    OnPage([&](TCustomOptionsForm* w, TAppEnvFrame* page) {
        page->cmbProjectType->setCurrentIndex(1);
        page->veUserVars->ForEach([&](TPropTreeNode* n) {
            // Only the value is emptied and the row stays in the grid; storing the page must then
            // remove the GONE line instead of writing an empty one.
            if (n != page->veUserVars->Root() && TVTValueEditor::Rec(n).Name == "GONE") TVTValueEditor::Rec(n).Value.clear();
        });
        // The project's own entry.
        page->cmbProjectType->setCurrentIndex(0);
        page->veUserVars->AddItem("ORVIK_MINE", "own value");
        w->btnOK->click();
    });
    EXPECT_EQ(Read(UserIni(), "Environment", "GONE"), "<none>");
    EXPECT_EQ(Read(UserIni(), "Environment", "ORVIK_SYS"), "all");
    EXPECT_STREQ(std::getenv("ORVIK_MINE"), "own value");

    // Saving the project writes its lines; opening it again applies them.
    TJSONConfig store;
    FireAppEvent(AppEventProjectSaving, &store);
    // Empties the project's entries and applies again, so ORVIK_MINE disappears. Its return below
    // can then only come from the store.
    SetProjectEnvironment({});
    ApplyAppEnvironment();
    EXPECT_EQ(std::getenv("ORVIK_MINE"), nullptr);
    FireAppEvent(AppEventProjectSettingsLoaded, &store);
    std::string output;
    // The shell expands the variable itself, which shows that the environment was passed on to a
    // new process and not just recorded here.
    ASSERT_EQ(RunProgramGetOutput("/bin/sh", "-c,\"echo $ORVIK_MINE\"", output, 30, "", true), 0);
    EXPECT_EQ(output, "own value") << "a child started after the apply sees it";
}

}  // namespace
}  // namespace orvik::test
