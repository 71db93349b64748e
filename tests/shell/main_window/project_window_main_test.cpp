// The project window and the program's own project type in the real main window: the project shown,
// bookmarks in two documents and an expanded folder kept over saving, closing and reopening, Go to
// Anything listing the project's files; in the default project a gutter breakpoint, a watch and run
// arguments added after the last save come back after the window closed.
#include <gtest/gtest.h>

#include <QApplication>

#include "codemodel/startup/code_model_startup.h"
#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/filetypes/file_types.h"
#include "debug/framework/debug_hooks.h"
#include "debug/breakpoints/breakpoint_projects.h"
#include "debug/breakpoints/breakpoint_store.h"
#include "debug/framework/debugger_manager.h"
#include "documents/hooks/text_frame_hooks.h"
#include "debug/gui/dbg_module.h"
#include "debug/gui/watches/watch_form.h"
#include "documents/gui/frames/text_frame.h"
#include "editor/gui/debugging/debug_support_plugin.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/settings/ini_files.h"
#include "foundation/settings/json_settings.h"
#include "foundation/threads/thread.h"
#include "projects/bookmarks/global_bookmarks.h"
#include "projects/files/project_file_list.h"
#include "projects/gui/project_window.h"
#include "projects/model/custom_project.h"
#include "projects/types/project_types.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/gui/startup/text_frame_install.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "ui/gotoany/goto_any.h"
#include "widgets/actions/action_list.h"
#include "widgets/controls/history_combo.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/input_box.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/trees/string_tree.h"

namespace orvik::test {
namespace {

// Runs the main window together with the text frame, debugger and breakpoint services that the
// program's start installs, so that bookmarks, watches and breakpoints travel through the real
// project events. Tests change something in the window, save or close, reopen, and look at both
// the stored file and the new window. The services are installed before the window is created, and
// TearDown destroys the window before removing them.
class ProjectWindowMainTest : public ::testing::Test {
protected:
    TIsolatedUser User;
    TScopedTestUser Scoped;
    std::unique_ptr<TfrmMain> Window;
    std::vector<std::string> Errors;

    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        CreateProjectRegistries();
        RegisterStandardProjectItemClasses();
        CreateProjectFiles();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrNo; };
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        // What the program's start installs: the frames' services (their bookmarks among them) and
        // the debugger's project settings riding on the project events.
        InstallTextFrameServices();
        DebuggerManager().InstallHandlers();
        InstallDebuggerServices();
        InstallProjectBreakpoints();
        // Project events carry their config as an untyped pointer; this hook tells the debugger
        // how to read it, so its settings can be stored in the project file.
        DebugHooks().ProjectConfigOf = [](void* data) { return static_cast<TJSONConfig*>(data); };
        NewWindow();
    }
    void TearDown() override {
        Window.reset();
        FreeActiveProject();
        FreeProjectFiles();
        // Bookmarks are held outside the window and the project, so they are cleared separately or
        // the next test would start with them.
        ClearGlobalBookmarks(false);
        DebugHooks().ProjectConfigOf = nullptr;
        RemoveDebuggerServices();
        TextFrameHooks() = TTextFrameHooks();
        FreeLangsFilesList();
        FreeFileTypes();
        DebuggerManager().Clear();
        DialogHooks() = TDialogHooks();
        InputBoxHook() = nullptr;
        SetErrorBoxHook(nullptr);
        SetDefaultChildFrameClass(nullptr);
        ClearIniCache();
        while (CheckSynchronize()) {
        }
        AppState.store(0);
    }
    // Shared by SetUp and by the test that restarts the program. The new window is created before
    // reset destroys an old one, so a caller replacing a window empties Window first to avoid
    // having two at once.
    void NewWindow() {
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->resize(900, 700);
        Window->show();
        // Showing the window may queue further work, which is finished here so that a test begins
        // with a settled window.
        QApplication::processEvents();
    }
    std::string Dir() const { return User.Tmp.Path() + "/proj"; }
    std::string Write(const std::string& name, const std::string& text = "x") {
        TIsolatedUser::WriteFile(Dir() + "/" + name, text);
        return Dir() + "/" + name;
    }
    TfrmProjects* Projects() { return dynamic_cast<TfrmProjects*>(Window->ProjectsWindow()); }
    // Compares the text of the first column among direct children only. A null node gives null, so
    // the result of a failed lookup can be passed on without a check.
    TPropTreeNode* Child(TPropTreeNode* node, const std::string& text) {
        if (!node) return nullptr;
        for (auto& c : node->Children)
            if (Projects()->Tree()->GetText(c.get(), 0) == text) return c.get();
        return nullptr;
    }
    // Opens the document through the window and returns its text frame, or null when there is no
    // document or its frame is of another type.
    TfmeChild* Open(const std::string& file) {
        IPtr<ICustomChildForm> doc;
        EXPECT_TRUE(Window->OpenDocument(file, true, doc, false));
        QApplication::processEvents();
        return doc ? dynamic_cast<TfmeChild*>(doc->GetChildFrame()) : nullptr;
    }
    // Finds a document that is already open by its full file name and opens nothing, so null shows
    // that the project did not restore it.
    TfmeChild* Frame(const std::string& file) {
        for (int i = 0; i < Window->GetChildCount(); ++i)
            if (Window->ChildAt(i)->GetFileName() == file) return dynamic_cast<TfmeChild*>(Window->ChildAt(i));
        return nullptr;
    }
    static std::string Lines() {
        std::string text;
        for (int i = 1; i <= 20; ++i) text += "var v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
        return text;
    }
};

TEST_F(ProjectWindowMainTest, BookmarksAndAnExpandedFolderSurviveReopening) {
    // The files are written before the project is opened, and the project file itself is an empty
    // object, so the tree entries for lib and a.js must come from the folder's content.
    const std::string a = Write("a.js", Lines()), b = Write("b.js", Lines());
    const std::string x = Write("lib/x.js");
    const std::string other = Write("other/other.orvpr", R"({"showDirItems":false})");
    const std::string file = Write("p.orvpr", "{}");
    ASSERT_TRUE(OpenProjectFile(file));
    ASSERT_TRUE(Projects());
    TPropTreeNode* top = Projects()->ProjectNode();
    ASSERT_TRUE(top);
    EXPECT_EQ(Projects()->Tree()->GetText(top, 0), "p");
    TPropTreeNode* lib = Child(top, "lib");
    ASSERT_TRUE(lib);
    ASSERT_TRUE(Child(top, "a.js"));
    // The folder is expanded before the save, because its expanded state is one of the things that
    // must come back.
    Projects()->Tree()->SetExpanded(lib, true);
    ASSERT_TRUE(Child(lib, "x.js"));

    TfmeChild* fa = Open(a);
    ASSERT_TRUE(fa);
    SetCaretXY(*fa->Editor(), TPoint{3, 5});
    Window->Action("actToggleBM1")->Execute();
    TfmeChild* fb = Open(b);
    ASSERT_TRUE(fb);
    SetCaretXY(*fb->Editor(), TPoint{1, 7});
    Window->Action("actToggleBM2")->Execute();
    EXPECT_EQ(Window->Action("actGotoBM2")->Caption(), "Bookmark 2: b.js (7, 1)");
    ASSERT_TRUE(GetActiveCustomProject()->Save(true));
    {
        TJSONConfig saved;
        saved.SetFilename(file);
        EXPECT_EQ(saved.ReadString("/bookmarks/1", ""), "a.js,5,3") << TIsolatedUser::ReadFile(file);
        EXPECT_EQ(saved.ReadString("/bookmarks/2", ""), "b.js,7,1");
        // Only the presence of the folder's key is checked, not a value below it.
        EXPECT_TRUE(saved.TryOpenKey("/tree/lib", false));
    }

    ASSERT_TRUE(OpenProjectFile(other));
    // Opening another project must drop the bookmarks, which also proves that the values checked
    // after the next opening come from the file and not from memory.
    EXPECT_FALSE(GetGlobalBookmark(1).IsSet()) << "the other project has none";

    ASSERT_TRUE(OpenProjectFile(file));
    QApplication::processEvents();
    // The file holds just "a.js", so the full path here shows that the name was resolved against
    // the project's folder.
    EXPECT_EQ(GetGlobalBookmark(1).FileName, a);
    EXPECT_EQ(GetGlobalBookmark(1).Line, 5);
    EXPECT_EQ(GetGlobalBookmark(2).FileName, b);
    // The frames fetched earlier belong to the first opening, so the document is looked up again.
    TfmeChild* again = Frame(a);
    ASSERT_TRUE(again) << "the project reopens its documents";
    int line = 0, column = 0;
    EXPECT_TRUE(again->Editor()->GetBookmark(1, line, column));
    EXPECT_EQ(line, 4);
    // The tree was filled anew for the reopened project, so the old node pointers must not be used
    // any more.
    lib = Child(Projects()->ProjectNode(), "lib");
    ASSERT_TRUE(lib);
    EXPECT_TRUE(Projects()->Tree()->IsExpanded(lib));

    // Go to Anything takes the project's files from the list the timer keeps.
    FireAppEvent(AppEventTimerTick, nullptr);
    TGotoAnyItemArray items;
    std::vector<std::string> kinds;
    Window->FillGotoAnyItems(items, kinds);
    bool listed = false;
    // The names are searched for a part, so an item that also shows a folder still counts.
    for (const TGotoAnyItem& item : items)
        if (item.Name.find("x.js") != std::string::npos) listed = true;
    EXPECT_TRUE(listed);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ProjectWindowMainTest, TheDefaultProjectKeepsABreakpointAWatchAndRunArgumentsOverARestart) {
    ASSERT_TRUE(GetProjectClass().OpenDefaultProject());
    auto project = GetActiveCustomProject();
    ASSERT_TRUE(project);
    // Kept as a copy, since the project is released before the file is read again.
    const std::string file = project->FileName;
    // This is the last explicit save; what is found after the restart must have been written by
    // closing the window.
    ASSERT_TRUE(project->Save(true));
    EXPECT_FALSE(project->Modified);

    const std::string script = GetFileDir(file) + "/s.js";
    TIsolatedUser::WriteFile(script, Lines());
    TfmeChild* frame = Open(script);
    ASSERT_TRUE(frame && frame->DebugPlugin());
    // The flag is cleared before each of the three changes, so every check of Modified proves its
    // own change and not an earlier one.
    project->SetModified(false);
    frame->DebugPlugin()->GutterClick(2);
    EXPECT_TRUE(project->Modified) << "a breakpoint marks the project";
    project->SetModified(false);

    auto* watch = dynamic_cast<TfrmWatch*>(Window->WatchWindow());
    ASSERT_TRUE(watch);
    // The hook answers the input box with this expression and reports acceptance, so adding the
    // watch needs no user.
    InputBoxHook() = [](const std::string&, const std::string&, std::string& value) {
        value = "v2 + 1";
        return true;
    };
    watch->mnuAddClick();
    EXPECT_TRUE(project->Modified) << "a watch marks the project";
    project->SetModified(false);

    ASSERT_TRUE(Window->dmDbg()->RunArgsCombo);
    Window->dmDbg()->RunArgsCombo->SetText("--flag");
    // Setting the combo's text is not enough for the history; this call records it and is expected
    // to mark the project.
    Window->dmDbg()->AddTextToHistory(Window->dmDbg()->RunArgsCombo);
    // The flag stays set after this last change, so the window closes with a modified project and
    // that one save has to carry the breakpoint, the watch and the arguments.
    EXPECT_TRUE(project->Modified) << "run arguments mark the project";
    // The test gives up its own reference, so that it does not keep the old project alive when the
    // active one is freed below.
    project.reset();

    EXPECT_TRUE(Window->close());
    // The program ends: the project goes with it; then it starts again.
    FreeActiveProject();
    Window.reset();
    // A second start in the same process needs the state back at its initial value before the new
    // window is created.
    AppState.store(0);
    NewWindow();
    ASSERT_TRUE(GetProjectClass().OpenDefaultProject());
    const std::string text = TIsolatedUser::ReadFile(file);

    // The script's name stands for the breakpoint's file, and the next check looks for the section
    // that holds breakpoints.
    EXPECT_NE(text.find("s.js"), std::string::npos) << text;
    EXPECT_NE(text.find("breakPoints"), std::string::npos) << text;
    EXPECT_NE(Window->dmDbg()->GetRunArgsHistory().find("--flag"), std::string::npos);
    // The earlier pointer belonged to the destroyed window, so the watch form is fetched from the
    // new one.
    watch = dynamic_cast<TfrmWatch*>(Window->WatchWindow());
    ASSERT_TRUE(watch);
    bool found = false;
    // Watches are searched at the top level of the tree, and the expression must match the first
    // column exactly.
    for (auto& n : watch->tv1->Root()->Children)
        if (watch->tv1->GetText(n.get(), 0) == "v2 + 1") found = true;
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace orvik::test
