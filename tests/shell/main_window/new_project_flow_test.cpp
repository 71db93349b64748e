// New projects through the real window: "New Project..." with the dialog filled and confirmed
// opens the project, which takes files, is saved, reopened with them and watched on disk; "Open
// Folder" on a folder without a project brings the dialog with that folder fixed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/projects/project_events.h"
#include "codemodel/startup/code_model_startup.h"
#include "debug/framework/debugger_manager.h"
#include "documents/files/file_monitor.h"
#include "documents/gui/frames/text_frame.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "projects/gui/new_project_dialog.h"
#include "projects/gui/project_window.h"
#include "projects/model/custom_project.h"
#include "projects/model/project_commands.h"
#include "projects/scanning/project_scanning.h"
#include "projects/types/project_types.h"
#include "shell/gui/main_window/script_main_window.h"
#include "support/modal_helpers.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "widgets/actions/action_list.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/check_list_dialog.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/trees/string_tree.h"

namespace orvik::test {
namespace {

template <class F>
bool WaitUntil(F done, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (done()) return true;
        CheckSynchronize(5);
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    return done();
}

class NewProjectFlowTest : public ::testing::Test {
protected:
    TIsolatedUser User;
    TScopedTestUser Scoped;
    std::unique_ptr<TfrmMain> Window;
    std::vector<std::string> Errors;
    std::string Parent;

    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        CreateProjectRegistries();
        RegisterStandardProjectItemClasses();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrNo; };
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Parent = User.Tmp.Path() + "/projects";
        ForceDirs(Parent);
        GetCachedIniFile(GetUserIniFileName(), 300)->WriteString(TNewProjectForm::SectionName, "Dir", Parent);
    }
    void TearDown() override {
        // A dialog answer that found no dialog runs out here, not in the next test's dialog.
        for (int i = 0; i < 250; ++i) QApplication::processEvents();
        UnregisterAppEventObject(this);
        Window.reset();
        FreeActiveProject();
        StopProjectMonitor();
        StopFileMonitor();
        FreeLangsFilesList();
        FreeFileTypes();
        DebuggerManager().Clear();
        DialogHooks() = TDialogHooks();
        SetErrorBoxHook(nullptr);
        SetDefaultChildFrameClass(nullptr);
        ClearIniCache();
        while (CheckSynchronize()) {
        }
        AppState.store(0);
    }
    // The items the user added (Auto false) or those the folder scan keeps in step with the disk.
    std::vector<std::string> ChildNames(const std::shared_ptr<TCustomProject>& p, bool autoAdded = false) {
        std::vector<std::string> names;
        for (int i = 0; i < p->ChildCount(); ++i)
            if (p->GetChild(i)->HasFlag(ifAutoAdded) == autoAdded) names.push_back(p->GetChild(i)->Name);
        return names;
    }
    // The node under Node that the project window shows as Text.
    static TPropTreeNode* Child(TfrmProjects* w, TPropTreeNode* node, const std::string& text) {
        if (!node) return nullptr;
        for (auto& c : node->Children)
            if (w->Tree()->GetText(c.get(), 0) == text) return c.get();
        return nullptr;
    }
};

TEST_F(NewProjectFlowTest, NewProjectIsMadeFilledSavedReopenedAndWatched) {
    StartProjectMonitor();
    bool shown = false;
    WhenModal([&](QWidget* w) {
        auto* f = dynamic_cast<TNewProjectForm*>(w);
        ASSERT_NE(f, nullptr);
        shown = true;
        f->edName->setText("Site");
        f->accept();
    });
    Window->Action("actProjectNew")->Execute();
    ASSERT_TRUE(shown);
    const std::string dir = Parent + "/Site";
    const std::string file = dir + "/Site.orvpr";
    auto p = GetActiveCustomProject();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->FileName, file);
    EXPECT_TRUE(CheckFileExists(file));

    // The project window shows the new project; a folder made on disk appears in it and is opened.
    auto* tree = dynamic_cast<TfrmProjects*>(Window->ProjectsWindow());
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(WaitUntil([] { return ProjectFolderWatched(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TIsolatedUser::WriteFile(dir + "/lib/x.js", "var x;");
    TPropTreeNode* lib = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (lib = Child(tree, tree->ProjectNode(), "lib")) != nullptr; }));
    tree->Tree()->SetExpanded(lib, true);
    QApplication::processEvents();
    EXPECT_TRUE(Child(tree, lib, "x.js"));

    // Two files through "Add Files".
    const std::string a = dir + "/a.js", b = dir + "/b.js";
    TIsolatedUser::WriteFile(a, "var a;");
    TIsolatedUser::WriteFile(b, "var b;");
    DialogHooks().OpenFile = [&](TFileDialogParams& params) {
        params.FileName = a + "\n" + b;
        return true;
    };
    ASSERT_TRUE(ExecuteProjectCommand("actAddProjectFileItem"));
    DialogHooks().OpenFile = nullptr;
    EXPECT_EQ(ChildNames(p), (std::vector<std::string>{"a.js", "b.js"}));
    Window->Action("actProjectSave")->Execute();
    EXPECT_FALSE(p->Modified);

    // Closed and reopened: the items come back.
    FreeActiveProject();
    ASSERT_TRUE(OpenProjectFile(file));
    p = GetActiveCustomProject();
    ASSERT_TRUE(p);
    EXPECT_EQ(ChildNames(p), (std::vector<std::string>{"a.js", "b.js"}));
    // The window shows the reopened project with its files and the folder still open.
    ASSERT_TRUE(WaitUntil([&] { return Child(tree, tree->ProjectNode(), "lib") != nullptr; }));
    EXPECT_EQ(tree->Tree()->GetText(tree->ProjectNode(), 0), "Site");
    EXPECT_TRUE(Child(tree, tree->ProjectNode(), "a.js"));
    EXPECT_TRUE(Child(tree, tree->ProjectNode(), "b.js"));
    lib = Child(tree, tree->ProjectNode(), "lib");
    EXPECT_TRUE(tree->Tree()->IsExpanded(lib));
    EXPECT_TRUE(Child(tree, lib, "x.js"));

    // The directory monitor reports a file rewritten in the working folder as a modification.
    ASSERT_TRUE(WaitUntil([] { return ProjectFolderWatched(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::mutex lock;
    std::vector<std::pair<int, std::string>> seen;
    RegisterAppEvent(AppEventProjectFilesChanged, AppEventProc(this, "changed", [&](void* data, bool&, int&) {
                         auto* c = static_cast<FilesChangedData*>(data);
                         std::lock_guard g(lock);
                         seen.emplace_back(c->Action, c->RelName);
                     }));
    TIsolatedUser::WriteFile(dir + "/c.js", "var c;");
    TIsolatedUser::WriteFile(a, "var a = 1;");
    auto has = [&](int kind, const std::string& rel) {
        std::lock_guard g(lock);
        return std::find(seen.begin(), seen.end(), std::make_pair(kind, rel)) != seen.end();
    };
    EXPECT_TRUE(WaitUntil([&] { return has(1, "c.js") && has(3, "a.js"); }));
    // The new file joins the folder's items in the tree.
    EXPECT_TRUE(WaitUntil([&] {
        const auto names = ChildNames(p, true);
        return std::find(names.begin(), names.end(), "c.js") != names.end();
    }));
    EXPECT_EQ(ChildNames(p), (std::vector<std::string>{"a.js", "b.js"}));
    UnregisterAppEventObject(this);

    // The files monitor: the working folder's ".editorconfig" rewritten outside changes the open
    // document's indentation.
    TIsolatedUser::WriteFile(dir + "/.editorconfig", "root = true\n[*]\nindent_size = 2\n");
    auto* doc = dynamic_cast<TfmeChild*>(Window->OpenFile(b, false, false, true, "", true, true));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Editor()->GetIndentSize(), 2);
    TIsolatedUser::WriteFile(dir + "/.editorconfig", "root = true\n[*]\nindent_size = 3\n");
    EXPECT_TRUE(WaitUntil([&] { return doc->Editor()->GetIndentSize() == 3; }));
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(NewProjectFlowTest, OpenFolderWithoutAProjectAsksWithThatFolder) {
    const std::string folder = User.Tmp.Path() + "/scripts";
    TIsolatedUser::WriteFile(folder + "/one.js", "var one;");
    TIsolatedUser::WriteFile(folder + "/two.js", "var two;");
    DialogHooks().SelectDirectory = [&](std::string& f) {
        f = folder;
        return true;
    };
    std::string name, location;
    bool fixed = false;
    WhenModal([&](QWidget* w) {
        auto* f = dynamic_cast<TNewProjectForm*>(w);
        ASSERT_NE(f, nullptr);
        name = f->Name();
        location = f->Location();
        fixed = !f->edName->isEnabled() && !f->chkCreateDir->isEnabled();
        f->accept();
    });
    Window->Action("actFolderOpen")->Execute();
    EXPECT_EQ(name, "scripts");
    EXPECT_EQ(location, folder);
    EXPECT_TRUE(fixed);
    auto p = GetActiveCustomProject();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->FileName, folder + "/scripts.orvpr");
    EXPECT_EQ(ExcludeTrailingPathDelimiter(p->WorkingDir), folder);
    EXPECT_TRUE(WaitUntil([&] { return ChildNames(p, true) == std::vector<std::string>{"one.js", "two.js"}; }));
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// "orvik <folder>" while the window runs: the running window does what a first start does with
// it, the New Project dialog for a folder without a project, the project of one that has one.
TEST_F(NewProjectFlowTest, AFolderHandedToTheRunningWindowActsAsAtAFirstStart) {
    const std::string folder = User.Tmp.Path() + "/handed";
    TIsolatedUser::WriteFile(folder + "/one.js", "var one;");
    std::string name, location;
    WhenModal([&](QWidget* w) {
        auto* f = dynamic_cast<TNewProjectForm*>(w);
        ASSERT_NE(f, nullptr);
        name = f->Name();
        location = f->Location();
        f->accept();
    });
    Window->HandleOtherInstance({"-something", folder + "/"});
    EXPECT_EQ(name, "handed") << "the New Project dialog for the folder";
    EXPECT_EQ(location, folder);

    // A folder that holds a project file: that project opens; no dialog.
    const std::string other = User.Tmp.Path() + "/withproject";
    TIsolatedUser::WriteFile(other + "/own.orvpr", "{}");
    auto asked = std::make_shared<bool>(false);
    WhenModal([asked](QWidget* w) {
        *asked = true;
        w->close();
    });
    Window->HandleOtherInstance({other});  // no trailing "/", as typed on a command line
    WaitUntil([&] { return GetActiveCustomProject() && GetActiveCustomProject()->FileName == other + "/own.orvpr"; });
    auto p = GetActiveCustomProject();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->FileName, other + "/own.orvpr");
    EXPECT_FALSE(*asked);
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// Switching to a new project while a document has changes: Cancel in "Save changes" keeps the open
// project, and the project file written for the new one does not stay behind.
TEST_F(NewProjectFlowTest, CancelInSaveChangesLeavesNoNewProjectFile) {
    const std::string old = User.Tmp.Path() + "/old/old.orvpr";
    TIsolatedUser::WriteFile(old, R"({"showDirItems":false})");
    TIsolatedUser::WriteFile(User.Tmp.Path() + "/old/a.js", "var a;");
    const std::string folder = User.Tmp.Path() + "/scripts";
    TIsolatedUser::WriteFile(folder + "/one.js", "var one;");
    DialogHooks().SelectDirectory = [&](std::string& f) {
        f = folder;
        return true;
    };
    struct TCase {
        const char* Action;
        std::string Expected;  // the project file the new project would have
    };
    for (const TCase& c : {TCase{"actProjectNew", Parent + "/Next/Next.orvpr"},
                           TCase{"actFolderOpen", folder + "/scripts.orvpr"}}) {
        SCOPED_TRACE(c.Action);
        ASSERT_TRUE(OpenProjectFile(old));
        auto* doc = dynamic_cast<TfmeChild*>(
            Window->OpenFile(User.Tmp.Path() + "/old/a.js", true, false, true, "", true, true));
        ASSERT_NE(doc, nullptr);
        doc->Editor()->insert("// changed\n");
        ASSERT_TRUE(doc->GetModified());
        bool asked = false;
        WhenModal([&](QWidget* w) {
            auto* f = dynamic_cast<TNewProjectForm*>(w);
            ASSERT_NE(f, nullptr);
            if (f->edName->isEnabled()) f->edName->setText("Next");
            WhenModal([&](QWidget* list) {
                ASSERT_NE(dynamic_cast<TCheckListForm*>(list), nullptr);
                asked = true;
                for (QPushButton* b : list->findChildren<QPushButton*>())
                    if (b->text().remove('&') == "Cancel") return b->click();
                ADD_FAILURE() << "no Cancel button";
            });
            f->accept();
        });
        Window->Action(c.Action)->Execute();
        EXPECT_TRUE(asked);
        auto p = GetActiveCustomProject();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->FileName, old) << "the open project stays";
        EXPECT_FALSE(CheckFileExists(c.Expected)) << "no project file left behind";
        EXPECT_TRUE(doc->GetModified());
        doc->Editor()->setModified(false);
    }
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

}  // namespace
}  // namespace orvik::test
