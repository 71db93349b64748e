// ESLint end to end in the real window: a project with eslint 8 and its ".eslintrc.json", the
// automatic checks of a script, one readable line per finding in the "EsLint" tab, the
// jump from a finding's line, a fix that clears the file, and JSHint standing aside meanwhile.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <filesystem>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "documents/gui/frames/text_frame.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/active_project.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "foundation/tools/external_tools.h"
#include "foundation/tools/node_tool_client.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "projects/tools/code_tools.h"
#include "shell/gui/main_window/script_main_window.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "ui/gui/tool_windows/messages_window.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/messages/code_tool_frame.h"

namespace orvik::test {
namespace {

// Runs the ESLint and JSHint code tools against a real main window and a throwaway project in a
// temporary folder. The fixture points the program folder, the node lookup and the tool script at
// the source tree, then creates the window and the tools. The test fires the project and timer
// events by hand, asks the window to check a document, and reads the findings from the message
// group. Background work reaches the window only while the test thread pumps, so waiting goes
// through one polling helper, which teardown also uses before it takes anything apart.
const std::string kSource = ORVIK_SOURCE_DIR;
// Looked up before a test's user takes PATH away.
const std::string gNode = ResolveProgramPath("node");

class NodeLintersWindowTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but GoogleTest still calls TearDown, which must
    // therefore cope with a Window that was never created.
    void SetUp() override {
        const std::string node = gNode;
        ASSERT_FALSE(node.empty()) << "node is needed for these tests (Debian package nodejs)";
        AppState.store(0);
        SetActiveProject(nullptr);
        SetActiveProjectDir("");
        ResetUserDataFolderCache();
        IpcToolHooks().Program = ORVIK_PROGRAM;
        CodeModelStartUp();
        CreateLangsFilesList();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        std::filesystem::create_directories(User.Tmp.Path() + "/prog");
        // The program folder is a temporary one whose "data" entry links to the source tree. Its
        // parent has to exist first, because creating a symlink makes no directories.
        std::filesystem::create_directory_symlink(kSource + "/data", User.Tmp.Path() + "/prog/data");
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        SetAsyncToolScriptSource(kSource + "/data/asyncTool.js");
        NodeToolHooks().GetNodeExe = [node](std::string& exe, bool) {
            exe = node;
            return true;
        };
        // A tool gets 60 seconds to start, less than the 90 seconds Until waits, so a slow start
        // runs into its own timeout before the polling gives up.
        ExternalToolTimeouts().StartMs = 60000;
        DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrOk; };
        InitCodeTools();
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->resize(900, 700);
        Window->show();
        QApplication::processEvents();
        // The trailing slash matters: file and folder names are appended to this string directly.
        Project = User.Tmp.Path() + "/project/";
        std::filesystem::create_directories(Project + "node_modules");
        // Node resolves a symlinked package to its real path by default, so eslint's own requires
        // are looked up from the source tree and not from this project.
        std::filesystem::create_directory_symlink(kSource + "/data/node_modules/eslint", Project + "node_modules/eslint");
        // With no "extends", ESLint 8 applies just this rule, so the undeclared console in the
        // corrected script gives no finding.
        TIsolatedUser::WriteFile(Project + ".eslintrc.json", "{\"rules\":{\"no-unused-vars\":\"error\"}}\n");
        CreateCodeTools();
        CheckSynchronize(0);
    }
    void TearDown() override {
        // The worker must be idle before the window and the tools go, since both may still be in
        // use by a running check.
        Until([] { return !detail::ExternalToolWorkerRunning(); });
        Window.reset();
        DoneCodeTools();
        detail::ResetExternalToolsForTests();
        ResetIpcTool(IpcToolKindJsHint);
        IpcToolHooks() = TIpcToolHooks();
        NodeToolHooks() = TNodeToolHooks();
        SetAsyncToolScriptSource("");
        FreeLangsFilesList();
        FreeFileTypes();
        DialogHooks() = TDialogHooks();
        SetDefaultChildFrameClass(nullptr);
        SetActiveProjectDir("");
        SetProgramFolder("");
        ClearIniCache();
        ResetUserDataFolderCache();
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    // The condition is tested before the deadline, so one that already holds returns true without
    // pumping. The steady clock keeps the 90-second limit independent of changes to the system
    // time.
    template <class F>
    static bool Until(F done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            CheckSynchronize(5);
            QApplication::processEvents();
        }
        return true;
    }
    TfrmMessages* Messages() { return dynamic_cast<TfrmMessages*>(Window->MessagesWindow()); }
    // Null while there is no such group, so a waiting condition has to test the pointer before
    // using it.
    TCodeToolMsgFrame* EsLintGroup() { return dynamic_cast<TCodeToolMsgFrame*>(Messages()->GroupByName("EsLint")); }
    // An ASSERT in this helper returns only from the helper; the calling test records the failure
    // and carries on.
    void Check(TfmeChild* frame) {
        IPtr<ILangsFile> model;
        frame->GetCodeModel(model);
        ASSERT_TRUE(model);
        model->SetFlag(1, true);
        Window->RunCodeChecks(model);
    }

    // Members are destroyed in reverse order, so the temporary folder outlives the window that has
    // files open in it.
    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    std::string Project;
};

TEST_F(NodeLintersWindowTest, EsLintFindingsJumpAndClearInTheWindow) {
    TCodeTool* jshint = JsHintTool();
    ASSERT_TRUE(jshint && EsLintTool());
    FireAppEvent(AppEventTimerTick, nullptr);
    std::string states;
    for (TCodeTool* t : CodeTools()) states += t->Name() + "=" + std::to_string(t->Enabled()) + " ";
    EXPECT_TRUE(jshint->Enabled()) << "no project, no ESLint: " << states;

    SetActiveProjectDir(Project);
    FireAppEvent(AppEventProjectOpened, nullptr);
    FireAppEvent(AppEventTimerTick, nullptr);
    ASSERT_TRUE(EsLintTool()->Enabled());
    EXPECT_FALSE(jshint->Enabled()) << "JSHint stands aside while ESLint checks scripts";

    const std::string file = Project + "app.js";
    TIsolatedUser::WriteFile(file, "var unused = 1;\n\n  var other = 2;\n");
    auto* js = dynamic_cast<TfmeChild*>(Window->OpenFile(file, true, false, true, "", true, true));
    ASSERT_TRUE(js);
    QApplication::processEvents();
    Check(js);
    ASSERT_TRUE(Until([&] { return EsLintGroup() && EsLintGroup()->FileIndex(file, false, false) != -1; }));
    TCodeToolMsgFrame* group = EsLintGroup();
    EXPECT_EQ(Messages()->GroupByName("JsHint"), nullptr) << "JSHint did not run";
    // One readable line per finding: where, how bad, what, and the rule.
    const std::vector<std::string> lines = SplitToArray(Trim(group->FileText(file)), '\n');
    // Fatal on a mismatch, because the next two checks index the lines.
    ASSERT_EQ(lines.size(), 2u) << group->FileText(file);
    EXPECT_EQ(lines[0], "line 1 column 5 - Error: 'unused' is assigned a value but never used. (no-unused-vars)");
    EXPECT_EQ(lines[1], "line 3 column 7 - Error: 'other' is assigned a value but never used. (no-unused-vars)");
    EXPECT_TRUE(Messages()->IsGroupTabVisible(group));

    // A double click lands on the finding of its line.
    ASSERT_EQ(group->CurrentFile, file) << "the active document's messages are shown";
    js->Editor()->SetCaretPos(0);
    EXPECT_TRUE(group->EditorDblClick(1));
    QApplication::processEvents();
    EXPECT_EQ(CaretXY(*js->Editor()).Y, 3);
    EXPECT_EQ(CaretXY(*js->Editor()).X, 7);
    EXPECT_TRUE(group->EditorDblClick(0));
    QApplication::processEvents();
    EXPECT_EQ(CaretXY(*js->Editor()).Y, 1);
    EXPECT_EQ(CaretXY(*js->Editor()).X, 5);

    // Fixed and saved: the file leaves the group and the tab goes.
    ReplaceAllEditorText(*js->Editor(), "var used = 1;\nconsole.log(used);\n", true);
    ASSERT_TRUE(js->SaveToFile(file, true));
    Check(js);
    // The group pointer from before is used again, so this relies on the frame outliving its last
    // file.
    ASSERT_TRUE(Until([&] { return group->FileIndex(file, false, false) == -1; }));
    EXPECT_FALSE(Messages()->IsGroupTabVisible(group));

    // The project closes: ESLint goes off, JSHint comes back at the next tick.
    FireAppEvent(AppEventProjectClosing, nullptr);
    // Opening set the directory before its event; closing clears it after, so handlers of the
    // closing event still see the project's directory.
    SetActiveProjectDir("");
    EXPECT_FALSE(EsLintTool()->Enabled());
    FireAppEvent(AppEventTimerTick, nullptr);
    EXPECT_TRUE(jshint->Enabled());
}

}  // namespace
}  // namespace orvik::test
