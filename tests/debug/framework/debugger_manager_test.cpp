/*
 * Exercises the debugger manager with a back-end that records its runs and starts no program. A
 * back-end is registered first, then commands naming it as owner are set, and a selection by file
 * type picks one of them; the data module's run action follows that path down to the back-end's
 * Run. Events and state changes are checked on their way out to the window handler and the
 * listeners. The manager and the window handler are shared by all tests here, so the fixture
 * resets them around each one.
 */
#include <gtest/gtest.h>

#include <memory>

#include "codemodel/filetypes/run_commands.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "debug/gui/dbg_module.h"
#include "documents/frames/main_form_messages.h"
#include "foundation/core/app_events.h"
#include "widgets/actions/action_list.h"

namespace orvik::test {
namespace {

// Stands in for a real back-end: Run notes the file and the command id and reports success, so a
// test can tell which command was chosen. Running main file /x/a.js with command 2001 leaves the
// entry "/x/a.js 2001".
class TRecordingDebugger : public TCustomDebugger {
public:
    using TCustomDebugger::TCustomDebugger;
    bool Run(const std::string& fileName, const TCommandInfo& command) override {
        Runs.push_back(fileName + " " + std::to_string(command.Id));
        return true;
    }
    std::vector<std::string> Runs;
};

class DebuggerManagerTest : public ::testing::Test {
protected:
    // Clears before registering, so that back-ends, commands and defaults left by other code can't
    // affect the test. The manager takes ownership through the unique_ptr; Node is a plain pointer
    // for the tests' use, and the cast holds because the object was made as this type right here.
    void SetUp() override {
        DebuggerManager().Clear();
        Node = static_cast<TRecordingDebugger*>(
            DebuggerManager().RegisterDebugger(std::make_unique<TRecordingDebugger>("nodejs_8")));
    }
    void TearDown() override {
        DebuggerManager().Clear();
        // A test's handler captures its local variables by reference, so it must be gone before a
        // later event could call it.
        SetMainFormMessageHandler(nullptr);
    }
    // Builds a command with just the fields these tests need. The owner may be null, which makes a
    // command that no back-end serves.
    static TCommandInfo Cmd(uint8_t type, int32_t id, const std::string& caption, TCustomDebugger* owner,
                            const std::string& params = "") {
        TCommandInfo c;
        c.FileType = type;
        c.Id = id;
        c.Caption = caption;
        c.Params = params;
        c.Owner = owner;
        return c;
    }
    TRecordingDebugger* Node = nullptr;
};

TEST_F(DebuggerManagerTest, CommandsCountOnlyWithARegisteredBackEnd) {
    // Made but not registered, so a command it owns must count as little as one with no owner at
    // all.
    TRecordingDebugger stranger("other");
    DebuggerManager().SetRunCommands({Cmd(11, 2001, "Node", Node), Cmd(17, 2002, "Py", &stranger), Cmd(17, 2003, "None", nullptr)});
    EXPECT_TRUE(DebuggerManager().HasRunCommands(11));
    EXPECT_FALSE(DebuggerManager().HasRunCommands(17)) << "no registered back-end serves python";
    // Run and debug commands are separate lists: filling the first leaves type 11 without a debug
    // command.
    EXPECT_FALSE(DebuggerManager().HasDebugCommands(11));
    std::string caption;
    DebuggerManager().GetRunCaption(true, 17, caption, true);
    EXPECT_EQ(caption, "Run");
    DebuggerManager().GetRunCaption(false, 17, caption, true);
    EXPECT_EQ(caption, "Debug");
}

TEST_F(DebuggerManagerTest, DefaultsSelectionAndPurge) {
    TDebuggerManager& m = DebuggerManager();
    m.SetRunCommands({Cmd(11, 2001, "First", Node), Cmd(11, 2002, "Asks", Node, "%INPUT%")});
    std::string caption;
    m.GetRunCaption(true, 11, caption, true);
    EXPECT_EQ(caption, "First") << "the first command without a stored default";
    m.SetDefaultCommand(true, 11, 2002, Node);
    m.GetRunCaption(true, 11, caption, true);
    // The question mark stands for the %INPUT% in the command's parameters and appears only when
    // the last argument asks for it.
    EXPECT_EQ(caption, "Asks ?");
    m.GetRunCaption(true, 11, caption, false);
    EXPECT_EQ(caption, "Asks");
    EXPECT_TRUE(m.SelectDebuggerForFileType(true, 11));
    EXPECT_EQ(m.ActiveDebugger(), Node);
    // The stored default 2002 wins over 2001, although 2001 comes first in the list.
    EXPECT_EQ(m.CurrentCommandId(), 2002);
    // While the manager is updating, the selection made before stays.
    m.SelectDebugger(Node, true, 2001, 11);
    // Without the update bracket the next call would go back to the default and make the current
    // id 2002.
    m.BeginUpdate();
    m.SelectDebuggerForFileType(true, 11);
    EXPECT_EQ(m.CurrentCommandId(), 2001);
    m.EndUpdate();
    // A default whose command went is dropped.
    m.SetRunCommands({Cmd(11, 2001, "First", Node)});
    m.PurgeDefaultCommands();
    TCommandInfo def;
    ASSERT_TRUE(m.GetDefaultCommand(true, 11, def));
    // With 2002 gone from the list and its default purged, the first remaining command is the
    // default again.
    EXPECT_EQ(def.Id, 2001);
}

TEST_F(DebuggerManagerTest, EventsGoToTheWindowThenTheListenersUnlessMuted) {
    std::vector<std::string> seen;
    // Answers 1 for deBeforeStart and 0 for the rest; NotifyDebugEvent hands this answer back to
    // its caller.
    SetMainFormMessageHandler([&](uint32_t msg, intptr_t w, TMsgParam& l) -> intptr_t {
        seen.push_back("window " + std::to_string(w) + " " + std::to_string(l.AsInt()));
        return l.AsInt() == deBeforeStart ? 1 : 0;
    });
    int h = AddDebugEventListener([&](int code) { seen.push_back("listener " + std::to_string(code)); });
    EXPECT_EQ(NotifyDebugEvent(deBeforeStart), 1);
    EXPECT_EQ(NotifyDebugEvent(deResumed), 0);
    // The deStopped sent while muted leaves no entry for the window or the listener. The one sent
    // after unmuting reaches the window alone, since the listener has been removed by then.
    SetDebugEventsMuted(true);
    NotifyDebugEvent(deStopped);
    SetDebugEventsMuted(false);
    RemoveDebugEventListener(h);
    NotifyDebugEvent(deStopped);
    EXPECT_EQ(seen, (std::vector<std::string>{"window 3000 1", "listener 1", "window 3000 11", "listener 11",
                                              "window 3000 30"}));
}

TEST_F(DebuggerManagerTest, StateChangesAreReportedWithTheDebugger) {
    std::vector<int> states;
    // Only its address matters: it is the key under which the handler is registered and later
    // removed.
    const char owner = 0;
    RegisterAppEvent(DebuggerStateEvent(), AppEventProc(&owner, "states", [&](void* d, bool&, int&) {
                         auto* data = static_cast<TDebuggerStateData*>(d);
                         EXPECT_EQ(data->Debugger, Node);
                         states.push_back(data->State);
                     }));
    Node->SetRunning(true);
    // Repeating a state reports nothing, and the same goes for the second Stop below. Five calls
    // thus give three reports.
    Node->SetRunning(true);
    Node->ReportState(dsConnected);
    Node->Stop();
    Node->Stop();
    // The handler refers to local variables, so it has to be removed before they go out of scope.
    UnregisterAppEventObject(&owner);
    EXPECT_EQ(states, (std::vector<int>{dsStarting, dsConnected, dsStopped}));
    EXPECT_EQ(Node->SessionState(), dsStopped);
    EXPECT_FALSE(Node->Running());
    // A back-end its maker owns is forgotten, not freed.
    TRecordingDebugger own("own");
    DebuggerManager().RegisterDebugger(&own);
    TCustomDebugger* found = nullptr;
    EXPECT_TRUE(DebuggerManager().FindDebugger("own", found));
    // Registered by plain pointer, the object lives on the stack. It must be unregistered before
    // the test returns, or the manager would keep a pointer to a destroyed object.
    DebuggerManager().UnregisterDebugger(&own);
    EXPECT_FALSE(DebuggerManager().FindDebugger("own", found));
}

TEST_F(DebuggerManagerTest, TheDataModuleRunsTheSelectedCommand) {
    TDebuggerManager& m = DebuggerManager();
    m.SetRunCommands({Cmd(11, 2001, "First", Node)});
    TdmDbg dm;
    for (int i : {imgDebug, imgRun, imgDebugMain, imgRunMain}) EXPECT_FALSE(dm.ImageList()->Icon(i).isNull()) << i;
    bool canRun = false;
    dm.CanRunMainFile = [&] { return canRun; };
    // Runs between the action and the back-end. Execute calls it first, it sets the main file and
    // selects the command, and only then does Node get its Run with that file and id 2001.
    dm.OnBeforeRun = [&] {
        dm.MainFileName = "/x/a.js";
        m.SelectDebuggerForFileType(dm.NoDebug, 11);
    };
    dm.UpdateActions();
    EXPECT_FALSE(dm.actRun->isEnabled());
    canRun = true;
    dm.UpdateActions();
    ASSERT_TRUE(dm.actRun->Execute());
    EXPECT_EQ(Node->Runs, (std::vector<std::string>{"/x/a.js 2001"}));
    std::string args = "--flag";
    dm.SetRunArgs(&args);
    EXPECT_EQ(dm.RunArgs, "--flag");
    // Null clears the arguments, whereas a string sets them.
    dm.SetRunArgs(nullptr);
    EXPECT_FALSE(dm.HasRunArgs());
}

}  // namespace
}  // namespace orvik::test
