// The program's own project class over real files: its keys, auto-save on the timer's ticks through
// the main thread, the refused switch during a debugging session, and what marks it modified.
#include <chrono>
#include <thread>

#include "codemodel/registries/file_hosts.h"
#include "debug/breakpoints/breakpoint_store.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/framework/redirect_output.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/json_settings.h"
#include "foundation/threads/thread.h"
#include "projects/bookmarks/global_bookmarks.h"
#include "projects/model/orvik_project.h"
#include "tests/projects/support/project_fixture.h"

namespace orvik {
namespace {

// Drives one active project through process-wide state: the redirect flag, the host kinds, the
// dialog and pause hooks and the debugger manager. SetUp gives that state known values and
// TearDown resets it, so one test's settings do not leak into the next. The hooks record into the
// fixture, which lets a test choose the answer to a question first and read what was asked
// afterwards. The debugger here stands for a session whose disconnect can be made to fail.
class TStubbornDebugger : public TCustomDebugger {
public:
    TStubbornDebugger() { Name = "stubborn"; }
    bool RefuseStop = false;
    bool Disconnect() override { return !RefuseStop; }
};

class OrvikProjectTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        SetOrvikProjectClass();
        ClearGlobalBookmarks(false);
        RedirOutput = false;
        FileTypesHosts()->SetHostKind(11, FileTypesHosts()->DefaultHostKind(11));
        // The lambda reads DlgAnswer when the question is asked, so a test can change the answer
        // between two opens. It holds the fixture's address and is therefore cleared in TearDown.
        DebugHooks().ShowMessageDlg = [this](const std::string& text, int, uint32_t, int) {
            Questions.push_back(text);
            return DlgAnswer;
        };
        PauseEditorServicesHook() = [this] { ++Pauses; };
    }
    // The base class goes first, while the hooks and the debugger are still in place. The debugger
    // is then marked as not running before the manager frees it.
    void TearDown() override {
        ProjectFixture::TearDown();
        if (Debugger) {
            Debugger->SetRunning(false);
            DebuggerManager().FreeDebugger(Debugger);
        }
        DebugHooks().ShowMessageDlg = nullptr;
        PauseEditorServicesHook() = nullptr;
        RedirOutput = false;
        FileTypesHosts()->SetHostKind(11, FileTypesHosts()->DefaultHostKind(11));
        ClearGlobalBookmarks(false);
        SetProjectClass(nullptr);
    }
    // The manager takes the debugger over and the fixture keeps a bare pointer for TearDown. Call
    // it once per test: a second call would overwrite the pointer, and the first debugger would
    // not be freed there.
    TStubbornDebugger* RunningDebugger() {
        Debugger = static_cast<TStubbornDebugger*>(DebuggerManager().RegisterDebugger(std::make_unique<TStubbornDebugger>()));
        DebuggerManager().SetActiveDebugger(Debugger);
        Debugger->SetRunning(true);
        return Debugger;
    }
    int DlgAnswer = dbgMrNo;
    int Pauses = 0;
    TStubbornDebugger* Debugger = nullptr;
};

TEST_F(OrvikProjectTest, KeysOfTheProjectFile) {
    EXPECT_EQ(GetProjectClass().GetDefaultExt(), ".orvpr");
    const std::string file = Write("p.orvpr", "{}");
    ASSERT_TRUE(OpenProjectFile(file));
    ASSERT_TRUE(dynamic_cast<TOrvikProject*>(Active().get()));
    EXPECT_EQ(Active()->AutoSaveInterval, 120000);

    // Redirect off, the default hosts, no bookmark, no main file: none of their keys.
    ASSERT_TRUE(Active()->Save(true));
    std::string text = Read(file);
    // The quotes are part of the search text, so a longer key that merely contains one of these
    // words does not match.
    for (const char* key : {"\"redirOutput\"", "\"bookmarks\"", "\"mainFile\""}) EXPECT_EQ(text.find(key), std::string::npos) << key;

    RedirOutput = true;
    FileTypesHosts()->SetHostKind(11, 4);
    ASSERT_TRUE(Active()->Save(true));
    {
        TJSONConfig saved;
        saved.SetFilename(file);
        EXPECT_TRUE(saved.ReadBoolean("/redirOutput", false)) << Read(file);
        EXPECT_EQ(saved.ReadString("/host/js", ""), "hoNodeJs") << Read(file);
    }
    FreeActiveProject();

    // Both globals return to their defaults before the file is opened again, so the values checked
    // below can come only from the file.
    RedirOutput = false;
    FileTypesHosts()->SetHostKind(11, FileTypesHosts()->DefaultHostKind(11));
    ASSERT_TRUE(OpenProjectFile(file));
    EXPECT_TRUE(RedirOutput);
    EXPECT_EQ(FileTypesHosts()->GetHostKind(11), 4);
    EXPECT_FALSE(Active()->Modified);
}

TEST_F(OrvikProjectTest, AutoSaveOnTheTimersTicksWritesThroughTheMainThread) {
    const std::string file = Write("p.orvpr", "{}");
    ASSERT_TRUE(OpenProjectFile(file));
    Active()->SetAutoSave(700);
    Active()->Name = "renamed";
    Active()->SetModified(true);
    // Filled in by the saving event. A default id equals no running thread's id, so the comparison
    // at the end also fails if the event never came.
    std::thread::id writer;
    RegisterAppEvent(AppEventProjectSaving, AppEventProc(this, "saving", [&](void*, bool&, int&) {
                         writer = std::this_thread::get_id();
                     }));
    AppState.fetch_or(asStarted);
    std::atomic<bool> done{false};
    // The ticks come from a second thread while this one keeps running posted work. Joining at
    // once would leave a tick that waits for this thread stuck.
    std::thread timer([&] {
        for (int i = 0; i < 2; ++i) FireAppEvent(AppEventTimerTick, nullptr);
        done = true;
    });
    while (!done) CheckSynchronize(10);
    timer.join();
    // The last tick's save is posted to the main thread and may still wait in its queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Active()->Modified && std::chrono::steady_clock::now() < deadline) CheckSynchronize(10);
    AppState.fetch_and(uint16_t(~asStarted));
    // The handler writes to a local variable, so it must be gone before the test returns.
    UnregisterAppEventObject(this);
    EXPECT_EQ(writer, std::this_thread::get_id());
    EXPECT_FALSE(Active()->Modified);
    EXPECT_NE(Read(file).find("\"renamed\""), std::string::npos);
}

TEST_F(OrvikProjectTest, ASwitchDuringADebuggingSession) {
    const std::string first = Write("first.orvpr", "{}"), second = Write("second.orvpr", "{}");
    ASSERT_TRUE(OpenProjectFile(first));
    // Clears what opening the first project may have counted.
    Pauses = 0;
    TStubbornDebugger* debugger = RunningDebugger();

    DlgAnswer = dbgMrNo;
    EXPECT_FALSE(OpenProjectFile(second));
    EXPECT_EQ(Questions, std::vector<std::string>{"Stop Debugging?"});
    EXPECT_EQ(Active()->FileName, first);
    EXPECT_TRUE(debugger->Running);

    // The answer is now yes but Disconnect returns false: the user gets a notice, the first
    // project stays, and the pause hook has not been reached by either refused switch.
    DlgAnswer = dbgMrYes;
    debugger->RefuseStop = true;
    EXPECT_FALSE(OpenProjectFile(second));
    EXPECT_EQ(Form.Notices, std::vector<std::string>{"Terminate Debugger"});
    EXPECT_EQ(Active()->FileName, first);
    EXPECT_EQ(Pauses, 0);

    debugger->RefuseStop = false;
    EXPECT_TRUE(OpenProjectFile(second));
    EXPECT_FALSE(debugger->Running);
    EXPECT_EQ(Active()->FileName, second);
    EXPECT_EQ(Pauses, 1) << "the editor services' timer and check are paused";
}

TEST_F(OrvikProjectTest, ABreakpointChangeMarksTheOpenedProjectModified) {
    ASSERT_TRUE(OpenProjectFile(Write("p.orvpr", "{}")));
    EXPECT_FALSE(Active()->Modified) << "a project just opened is not modified";
    FireBreakpointsChanged(Dir + "/a.js");
    EXPECT_TRUE(Active()->Modified);
    // A project that went hears nothing more.
    FreeActiveProject();
    // There is nothing to assert: the call must simply return with no project left to mark.
    FireBreakpointsChanged(Dir + "/a.js");
}

}  // namespace
}  // namespace orvik
