// The program's main window and the background definitions check: a checked file's code checks run
// through the window, the services' command 1010 starts a check, a close asked while a check runs
// waits for its end, and the code explorer window behind the documents' hook.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "documents/frames/child_frame.h"
#include "documents/frames/main_form_messages.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/hooks/code_explorer.h"
#include "documents/services/services_state.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/threads/thread.h"
#include "shell/gui/main_window/script_main_window.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "ui/gui/tool_windows/code_explorer.h"
#include "ui/gui/tool_windows/code_explorer_binding.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/trees/string_tree.h"
#include "widgets/dialogs/message_dialogs.h"

using namespace orvik;

namespace {

// Holds the check thread inside its started event until opened.
class TGate {
public:
    // Runs on the thread that raises the event. The wait gives FLock back while it sleeps, so
    // WaitEntered and Open can still take it, and the predicate lets Hold pass at once when Open
    // came first.
    void Hold() {
        std::unique_lock lock(FLock);
        FEntered = true;
        FWake.wait(lock, [this] { return FOpen; });
    }
    // Polls FEntered and pumps CheckSynchronize between looks, so calls queued for the main thread
    // still run while the check starts. The inner braces release FLock before the pump. After
    // 10000 rounds it gives up and returns false.
    bool WaitEntered() {
        for (int i = 0; i < 10000; ++i) {
            {
                std::lock_guard lock(FLock);
                if (FEntered) return true;
            }
            CheckSynchronize(1);
        }
        return false;
    }
    void Open() {
        std::lock_guard lock(FLock);
        FOpen = true;
        FWake.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FWake;
    // Both flags are read and written under FLock only.
    bool FEntered = false, FOpen = false;
};

// Starts the units that are not yet running and notes which ones it started, so TearDown ends just
// those and leaves units that were up before alone.
class DefinitionsCheckWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        CodeModelStartUp();
        CreateLangsFilesList();
        // The scanners (VBScript's filler) start the resolver too: both end with the test.
        FResolverStarted = !IsResolverStarted();
        if (!LangsScanInitialized()) {
            InitLangsScan();
            FScanStarted = true;
        }
        if (!EditorServicesUnitStarted()) {
            InitEditorServicesUnit();
            FServicesStarted = true;
        }
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        // Answers No to message dialogs, so a question cannot stop the test in a modal loop.
        DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrNo; };
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
    }
    void TearDown() override {
        // The check goes first: the steps below free the window and the lists that a running check
        // could still be using.
        EXPECT_TRUE(WaitForDefinitionsCheck(20000));
        // The handlers were registered under this object and capture locals of the test body,
        // which has returned by now.
        UnregisterAppEventObject(this);
        Window.reset();
        // These flags are globals and outlive the window; left set, they would carry a pending
        // close into the next test.
        CloseDeferred = false;
        MainFormClosing = false;
        FreeLangsFilesList();
        FreeFileTypes();
        DialogHooks() = TDialogHooks();
        SetDefaultChildFrameClass(nullptr);
        // Ends the units in reverse order of their start: services, scanners, resolver.
        if (FServicesStarted) DoneEditorServicesUnit();
        if (FScanStarted) DoneLangsScan();
        if (FResolverStarted) ResolverShutDown();
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::string full = User.Tmp.Path() + "/docs/" + name;
        TIsolatedUser::WriteFile(full, text);
        return full;
    }
    // Gives null both when nothing opened and when the frame is of another class.
    TfmeChild* Open(const std::string& fileName) {
        return dynamic_cast<TfmeChild*>(Window->OpenFile(fileName, true, false, true, "", true, true));
    }
    // A null frame gives an empty model, so the caller's assertion fails instead of the test
    // crashing.
    static IPtr<ILangsFile> ModelOf(TfmeChild* f) {
        IPtr<ILangsFile> model;
        if (f) f->GetCodeModel(model);
        return model;
    }

    // Declared before Window, so the user's folders are set up first and removed last.
    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    bool FScanStarted = false, FServicesStarted = false, FResolverStarted = false;
};

TEST_F(DefinitionsCheckWindowTest, CloseDuringACheckWaitsForItsEnd) {
    AppState |= asStarted;
    Window->show();
    TGate gate;
    // The handler runs on the check thread, so the check stays running for as long as the gate is
    // shut.
    RegisterAppEvent(CheckStartedEventId(), AppEventProc(this, "gate", [&gate](void*, bool&, int&) { gate.Hold(); }));
    // The services' command starts a (forced) check.
    SendMainFormMessage(WM_USER, ServicesCmdCheckDefinitions, TMsgParam(1));
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_TRUE(RunningDefinitionsCheck());
    Window->close();
    EXPECT_TRUE(Window->isVisible()) << "the close waits for the check";
    EXPECT_TRUE(CloseDeferred);
    // Opened only after the close was seen to be deferred; earlier, the check could end first and
    // leave nothing to wait for.
    gate.Open();
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));
    // The end of the check does not hide the window by itself: the deferred close still has to
    // reach this thread, so both Qt events and synchronized calls are pumped, for 400 rounds at
    // most.
    for (int i = 0; i < 400 && Window->isVisible(); ++i) {
        QApplication::processEvents();
        CheckSynchronize(5);
    }
    EXPECT_FALSE(Window->isVisible()) << "closed once the check ended";
    EXPECT_FALSE(CloseDeferred);
}

TEST_F(DefinitionsCheckWindowTest, CodeExplorerWindowBehindTheHook) {
    ASSERT_TRUE(GetCodeExplorer()) << "the window made its explorer";
    // The explorer builds its tree while it is shown.
    Window->show();
    TfmeChild* f = Open(Write("c.vbs", "Sub Alpha\nEnd Sub\n"));
    IPtr<ILangsFile> model = ModelOf(f);
    ASSERT_TRUE(model);
    ASSERT_TRUE(ParseFileItems(model, prPriorityEditor, nullptr, nullptr));
    IPtr<ILangsFileItems> items;
    model->GetItems(items);
    // Stays -1 both when there are no items and when no name matches, so one assertion covers
    // both.
    int32_t alpha = -1;
    for (int32_t i = 0; items && i < items->Count(); ++i)
        if (items->GetItem(i)->Name == "Alpha") alpha = i;
    ASSERT_GE(alpha, 0);

    ICodeExplorer* explorer = CodeExplorerBinding();
    std::vector<intptr_t> rebuilds;
    // Registered after the file was opened and parsed, so the list holds just what Refresh raises:
    // one start, then one finish.
    RegisterAppEvent(explorer->TreeRebuiltEventId(),
                     AppEventProc(this, "tree", [&](void* d, bool&, int&) { rebuilds.push_back(intptr_t(d)); }));
    explorer->Refresh(model);
    EXPECT_EQ(rebuilds, (std::vector<intptr_t>{kExplorerRebuildStarted, kExplorerRebuildFinished}));
    EXPECT_EQ(explorer->ShownModel().get(), model.get());
    // Takes the index in the model's item list, not a row of the tree; the focused node's caption
    // shows that the two were matched.
    explorer->SelectItem(alpha);
    TPropTreeNode* current = GetCodeExplorer()->Tree()->FocusedNode();
    ASSERT_TRUE(current);
    EXPECT_EQ(GetCodeExplorer()->NodeCaption(current), "Alpha");
}

}  // namespace
