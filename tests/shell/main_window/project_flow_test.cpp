// A project through the real window: opened with "Open Project" it reopens its documents and main
// file, is changed, saved and reopened unchanged; closing the window saves what the saving event
// adds, and leaves a project file changed on disk as it is.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <thread>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/startup/code_model_startup.h"
#include "debug/framework/debugger_manager.h"
#include "documents/gui/frames/text_frame.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/settings/ini_files.h"
#include "foundation/settings/json_settings.h"
#include "foundation/threads/thread.h"
#include "projects/model/custom_project.h"
#include "projects/types/project_types.h"
#include "shell/gui/main_window/script_main_window.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "widgets/actions/action_list.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik::test {
namespace {

// Drives the real main window with a project in a temporary "proj" folder, using the window's own
// actions and the project's functions. Each test writes its files, opens the project, and compares
// the window's documents and the file on disk before and after saving or closing. AppState, the
// active project, the registries and the hooks are process-wide, so SetUp gives them a known start
// and TearDown clears them.
class ProjectFlowTest : public ::testing::Test {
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
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        // Message dialogs are answered with No at once, so a test cannot hang on a modal question.
        DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrNo; };
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
    }
    void TearDown() override {
        // The window goes first, while the project, the file lists and the hooks it may use still
        // exist.
        Window.reset();
        FreeActiveProject();
        FreeLangsFilesList();
        FreeFileTypes();
        DebuggerManager().Clear();
        // The error hook cleared next captures the fixture, so it must not outlive the test.
        DialogHooks() = TDialogHooks();
        SetErrorBoxHook(nullptr);
        SetDefaultChildFrameClass(nullptr);
        ClearIniCache();
        while (CheckSynchronize()) {
        }
        AppState.store(0);
    }
    std::string Dir() const { return User.Tmp.Path() + "/proj"; }
    std::string Write(const std::string& name, const std::string& text = "x") {
        TIsolatedUser::WriteFile(Dir() + "/" + name, text);
        return Dir() + "/" + name;
    }
    // Runs the same action a user would, with the file dialog replaced by a hook that fills in the
    // name and reports acceptance. The hook is removed afterwards so that it serves this one
    // opening.
    void OpenByAction(const std::string& file) {
        DialogHooks().OpenFile = [file](TFileDialogParams& p) {
            p.FileName = file;
            return true;
        };
        Window->Action("actProjectOpen")->Execute();
        DialogHooks().OpenFile = nullptr;
    }
    // Lists bare file names in the window's child order, so comparing the result checks the order
    // of the documents as well as their presence.
    std::vector<std::string> Documents() {
        std::vector<std::string> names;
        for (int i = 0; i < Window->GetChildCount(); ++i) names.push_back(GetFileName(Window->ChildAt(i)->GetFileName()));
        return names;
    }
};

TEST_F(ProjectFlowTest, OpenChangeSaveReopen) {
    Write("a.js", "var a;");
    Write("b.js", "var b;");
    // The index counts from 0, so 1 makes b.js the active document. The main file is stored
    // relative to the project and is expected back as a full path.
    const std::string file =
        Write("p.orvpr", R"({"mainFile":"b.js","showDirItems":false,"openedFiles":["a.js","b.js"],"activeFileIdx":1})");
    OpenByAction(file);
    auto p = GetActiveCustomProject();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->FileName, file);
    EXPECT_EQ(Documents(), (std::vector<std::string>{"a.js", "b.js"}));
    EXPECT_EQ(Window->GetMainFileName(), Dir() + "/b.js");
    // Restoring the documents and the main file while opening must not count as a change by the
    // user.
    EXPECT_FALSE(p->Modified);

    // The project takes ownership of the folder through the unique_ptr and is also passed in as
    // its owner.
    p->AddChild(std::make_unique<TVirtualFolderItem>(p.get(), "Group"));
    Window->Action("actProjectSave")->Execute();
    EXPECT_FALSE(p->Modified);
    const std::string saved = TIsolatedUser::ReadFile(file);

    OpenByAction(file);
    // The earlier handle refers to the project as it was before the reopening, so the active one
    // is fetched again.
    p = GetActiveCustomProject();
    ASSERT_EQ(p->ChildCount(), 1);
    EXPECT_EQ(p->GetChild(0)->Name, "Group");
    EXPECT_EQ(Documents(), (std::vector<std::string>{"a.js", "b.js"}));
    EXPECT_EQ(Window->GetMainFileName(), Dir() + "/b.js");
    // Writing the reopened project must reproduce the saved text byte for byte; a value lost,
    // added or reordered by loading would show up here.
    p->Save(true);
    EXPECT_EQ(TIsolatedUser::ReadFile(file), saved) << "reopened unchanged";
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ProjectFlowTest, ClosingTheWindowSavesTheProjectUnlessChangedOnDisk) {
    const std::string file = Write("p.orvpr", R"({"showDirItems":false})");
    ASSERT_TRUE(OpenProjectFile(file));
    ASSERT_FALSE(GetActiveCustomProject()->Modified);
    // This pointer identifies the registration, and the same one is handed to
    // UnregisterAppEventObject at the end.
    const char* tag = "flow test";
    // The event passes the config being written as an untyped pointer, so the cast is right only
    // for this event. The project is unmodified at this point, so the key reaches the file only if
    // closing the window saves anyway.
    RegisterAppEvent(16, AppEventProc(tag, "extra", [](void* data, bool&, int&) {
                         static_cast<TJSONConfig*>(data)->WriteString("/watchesOfTheTest", "kept");
                     }));
    Window->show();
    EXPECT_TRUE(Window->close());
    TJSONConfig after;
    after.SetFilename(file);
    EXPECT_EQ(after.ReadString("/watchesOfTheTest", ""), "kept");

    // Changed on disk after the last write: closing leaves it.
    Window.reset();
    // The state goes back to its start value, as in SetUp, before another window is created in the
    // same process.
    AppState.store(0);
    Window.reset(CreateScriptMainWindow());
    ASSERT_TRUE(OpenProjectFile(file));
    // The pause puts a gap between the project's own last write and the one below, so that the two
    // file times can differ.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string pulled = R"({"name":"pulled from elsewhere"})";
    TIsolatedUser::WriteFile(file, pulled);
    Window->show();
    EXPECT_TRUE(Window->close());
    // The event handler is still registered, so a save would have added its key; identical text
    // shows that closing wrote nothing.
    EXPECT_EQ(TIsolatedUser::ReadFile(file), pulled);
    UnregisterAppEventObject(tag);
}

// A restart that changes nothing keeps the active document: the tab the project selects while the
// window is busy reopening its documents is the active document once the opening is over, and the
// window's closing saves it as such.
TEST_F(ProjectFlowTest, TheActiveDocumentStaysActiveAcrossRestartsThatChangeNothing) {
    Write("a.js", "var a;");
    Write("b.js", "var b;");
    Write("c.js", "var c;");
    const std::string file =
        Write("p.orvpr", R"({"showDirItems":false,"openedFiles":["a.js","b.js","c.js"],"activeFileIdx":1})");
    auto activeName = [this] {
        IPtr<ICustomChildForm> doc = Window->GetActiveDocument();
        return doc ? GetFileName(doc->GetFileName()) : std::string("(none)");
    };
    // Reads the file through a fresh config each time, so the value comes from disk. A key that is
    // absent gives -1, which cannot be confused with index 0.
    auto storedIndex = [&file] {
        TJSONConfig stored;
        stored.SetFilename(file);
        return stored.ReadInteger("/activeFileIdx", -1);
    };
    // Round 0 opens the project by the action; rounds 1 and 2 start with a new window and rely on
    // the desktop to bring it back. Repeating it shows an index that drifts from one restart to
    // the next.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) {
            // The next start: the project goes with the old window, and the new window's first
            // showing loads the desktop, which names the project.
            Window.reset();
            FreeActiveProject();
            AppState.store(0);
            Window.reset(CreateScriptMainWindow());
        }
        Window->show();
        QApplication::processEvents();
        if (round == 0) OpenByAction(file);
        // Work that the opening left in the event queue is finished before the active document is
        // checked.
        QApplication::processEvents();
        auto p = GetActiveCustomProject();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->FileName, file);
        EXPECT_EQ(Documents(), (std::vector<std::string>{"a.js", "b.js", "c.js"}));
        EXPECT_EQ(activeName(), "b.js");
        EXPECT_TRUE(Window->close());
        // b.js is the second of three documents, so the stored index must still be 1 after every
        // round.
        EXPECT_EQ(storedIndex(), 1);
    }
    // The message is evaluated only when the check fails, and then the list has a first element.
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

}  // namespace
}  // namespace orvik::test
