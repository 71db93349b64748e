// The debugger manager: captions, choices, selections, registration, output lines and batches.
#include <gtest/gtest.h>

#include <thread>

#include "foundation/settings/json_settings.h"
#include "scripted_debugger.h"

namespace orvik::test {
namespace {

class ManagerTest : public TFrameworkFixture {
protected:
    // Changes a copy of the list and hands it back through SetCommands, since editing the copy
    // alone would not reach the manager. Each command of file type 11 gets the same caption, short
    // caption and program.
    void SetCaption(bool noDebug, const std::string& caption, const std::string& shortCaption, const std::string& exe) {
        TCommandInfoArray list = Manager().GetCommands(noDebug);
        for (TCommandInfo& c : list)
            if (c.FileType == 11) {
                c.Caption = caption;
                c.ShortCaption = shortCaption;
                c.Exe = exe;
            }
        Manager().SetCommands(noDebug, list);
    }
};

TEST_F(ManagerTest, RunCaptions) {
    // A caption is cut to 12 characters, then padded on both sides with half the missing width,
    // rounded down. "Seven77" has 7, so 5 are missing and 2 blanks go on each side; "Eleven chrs"
    // lacks 1 and gets none. A short caption replaces the long one. Characters are counted, not
    // bytes: the accented caption keeps 12 characters in 14 bytes.
    struct Case {
        std::string Caption, Short, Exe;
        bool MarkMissing;
        std::string Expected;
    } cases[] = {
        {"Scripted run", "", "/bin/sleep", false, "Scripted run"},
        {"Long caption of a command", "", "/bin/sleep", false, "Long caption"},
        {"Caption", "Node", "/bin/sleep", false, "    Node    "},
        {"Seven77", "", "/bin/sleep", false, "  Seven77  "},
        {"Eleven chrs", "", "/bin/sleep", false, "Eleven chrs"},
        {"Gone", "", "/no/such/program", true, "   ? Gone   "},
        {"Gone", "", "/no/such/program", false, "    Gone    "},
        {"\xC3\xA9t\xC3\xA9 long caption", "", "/bin/sleep", false, "\xC3\xA9t\xC3\xA9 long cap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Caption);
        SetCaption(true, c.Caption, c.Short, c.Exe);
        std::string caption;
        // With MarkMissing set, a program that can't be found puts "? " before the caption ahead
        // of the centring. "? Gone" is 6 wide and gets 3 blanks on each side, where "Gone" alone
        // gets 4.
        Manager().GetRunCaption(true, 11, c.MarkMissing, caption);
        EXPECT_EQ(caption, c.Expected);
    }
    std::string caption;
    Manager().GetRunCaption(true, 19, false, caption);
    EXPECT_EQ(caption, "    Run    ") << "no command: Run, centred";
    Manager().GetRunCaption(false, 19, false, caption);
    EXPECT_EQ(caption, "   Debug   ");
}

TEST_F(ManagerTest, ChoicesAndTheProjectFile) {
    // The first default is automatic and fires the choice event.
    std::vector<TDebugChoiceData> fired;
    RegisterAppEvent(DebugChoiceEvent(), AppEventProc(this, "choice", [&](void* d, bool&, int&) {
                         fired.push_back(*static_cast<TDebugChoiceData*>(d));
                     }));
    TCustomDebugger* d = nullptr;
    int32_t id = 0;
    // Nothing has been chosen yet, so asking for the default takes command 1001, records it as an
    // automatic choice and fires the event once. A query therefore changes the manager's state
    // here.
    ASSERT_TRUE(Manager().GetDefaultDebugger(false, 11, d, id));
    EXPECT_EQ(d, Debugger);
    EXPECT_EQ(id, 1001);
    ASSERT_EQ(Manager().Choices().size(), 1u);
    EXPECT_TRUE(Manager().Choices()[0].Automatic);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].DebuggerId, "scripted");
    EXPECT_TRUE(fired[0].Automatic);

    // No user choice: no "debuggers" key.
    TJSONConfig project;
    project.SetFilename(User.Tmp.Path() + "/p.orvpr");
    Manager().SaveChoices(project);
    EXPECT_EQ(project.ReadString("/debuggers/js0", "none"), "none");

    // A user choice of another back-end is stored and read back; an unregistered one is skipped.
    TScriptedDebugger* other = Register("other");
    Add(false, 11, 1002, "Other debug", other);
    Manager().SetDefaultCommand(false, 11, 1002, other);
    // SetDefaultCommand counts as the user's choice, and that is what makes it worth saving to the
    // project.
    EXPECT_FALSE(fired.back().Automatic);
    Manager().SaveChoices(project);
    const std::string typeName = GetFileTypeName(11);
    // The key is the file type's name with a running number from 0, the value the back-end's id
    // and the command's id with a comma between.
    EXPECT_EQ(project.ReadString("/debuggers/" + typeName + "0", ""), "other,1002");
    // Adds a second entry by hand for a back-end that isn't registered. Loading must pass over it
    // and still take the first.
    project.WriteString("/debuggers/" + typeName + "1", "gone,2001");
    Manager().LoadChoices(project);
    ASSERT_EQ(Manager().Choices().size(), 1u);
    EXPECT_EQ(Manager().Choices()[0].Debugger, other);
    EXPECT_FALSE(Manager().Choices()[0].Automatic);

    // Unregistering drops its commands, choices and id names.
    Manager().FreeDebugger(other);
    EXPECT_TRUE(Manager().Choices().empty());
    TCustomDebugger* found = nullptr;
    EXPECT_FALSE(Manager().FindDebugger("other", found));
    TCommandInfo cmd;
    EXPECT_FALSE(Manager().GetCommand(false, 11, other, 1002, cmd));
}

TEST_F(ManagerTest, SelectionsAreRefusedDuringASessionAndWhileUpdating) {
    TScriptedDebugger* other = Register("other");
    Add(false, 11, 1002, "Other debug", other);
    Manager().BeginUpdate();
    // Refused because an update is open; the same call is refused again below for another reason,
    // the running session.
    EXPECT_FALSE(Manager().SelectDebugger(other, false, 11, 1002));
    Manager().EndUpdate();
    ASSERT_TRUE(Debug(Script("a.js")));
    EXPECT_FALSE(Manager().SelectDebugger(other, false, 11, 1002));
    EXPECT_FALSE(Manager().SelectDebuggerForFileType(false, 11));
    EXPECT_EQ(GetActiveDebugger(), Debugger);
    // The session has to end first, or the selection below would be refused like the two before
    // it.
    Debugger->Stop(0);
    EXPECT_TRUE(Manager().SelectDebugger(other, false, 11, -1)) << "-1 takes its first command";
    EXPECT_EQ(GetActiveDebugger(), other);
    EXPECT_EQ(Manager().CurrentCommandId(), 1002);
}

TEST_F(ManagerTest, ALateBackEndAddsItsCommands) {
    // A back-end with one command for each mode. It takes its id from the counter passed in and
    // moves the counter on, so the next command gets another number.
    struct TLate : TScriptedDebugger {
        using TScriptedDebugger::TScriptedDebugger;
        int GetCommands(bool noDebug, TCommandInfoArray& commands, int32_t& nextId, pugi::xml_node, bool*) override {
            TCommandInfo c;
            c.Id = nextId++;
            c.FileType = 11;
            c.Caption = noDebug ? "Late run" : "Late debug";
            c.Owner = this;
            commands.push_back(c);
            return 1;
        }
    };
    auto* before = static_cast<TLate*>(Manager().RegisterDebugger(std::make_unique<TLate>(&Calls, "before")));
    TCustomDebugger* d = before;
    int32_t id = 0;
    // The search is limited to the back-end passed in d. The fixture's own commands for type 11
    // therefore don't count, and the result is false.
    EXPECT_FALSE(Manager().FindFirstCommand(true, 11, d, id)) << "before the first project nothing is added";
    // Sets this one bit and leaves the other state bits alone. From here on, registering a
    // back-end also asks it for its commands.
    AppState.fetch_or(asProjectOpen);
    auto* late = static_cast<TLate*>(Manager().RegisterDebugger(std::make_unique<TLate>(&Calls, "late")));
    d = late;
    EXPECT_TRUE(Manager().FindFirstCommand(true, 11, d, id));
    EXPECT_EQ(id, 2000);
    // Passed by reference and used as input, so it is set again before the second search.
    d = late;
    EXPECT_TRUE(Manager().FindFirstCommand(false, 11, d, id));
    // The run command took 2000 and the debug command 2001: both lists draw on the same counter.
    EXPECT_EQ(id, 2001);
}

TEST_F(ManagerTest, CheckCommand) {
    // Gives the bare name "tool" something to be found as. "dir/tool" names a directory, so it
    // isn't looked up by its last part and counts as missing.
    TIsolatedUser::WriteFile(User.Bin + "/tool", "#!/bin/sh\n", 0755);
    // After the program come the mode, the switch that skips the check, and the expected result.
    // "%url%" is accepted for a run but counts as missing for debugging, and with NoCheck even
    // "/no/such" isn't reported.
    struct Case {
        std::string Exe;
        bool NoDebug, NoCheck, Missing;
    } cases[] = {
        {"/bin/sleep", false, false, false},
        {"/no/such", false, false, true},
        {"tool", false, false, false},
        {"notool", false, false, true},
        {"dir/tool", false, false, true},
        {"%url%", true, false, false},
        {"%url%", false, false, true},
        {"/no/such", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Exe);
        TCommandInfo cmd;
        cmd.Exe = c.Exe;
        cmd.NoCheck = c.NoCheck;
        TCustomDebugger::CheckCommand(c.NoDebug, cmd);
        EXPECT_EQ(cmd.ProgramMissing, c.Missing);
    }
}

TEST_F(ManagerTest, LinesFromAWorkerArriveInOrder) {
    int result = 0;
    std::thread([&] {
        // Written by the worker and read only after join, which makes the plain int free of a
        // race.
        result = Manager().AddLine("one", Debugger, false);
        Manager().AddLine("two", nullptr, false);
    }).join();
    // From a worker the line is only queued, so there is no result to give back yet; the output
    // stays empty until the main thread pumps.
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(Output.empty());
    Pump();
    EXPECT_EQ(Output, (std::vector<std::string>{"one", "two"}));
}

TEST_F(ManagerTest, ACapturedBatchDuringASessionLeavesTheSessionAlone) {
    ASSERT_TRUE(Debug(Script("a.js")));
    // Drops whatever the start of the session printed, so the comparison below sees the batch's
    // lines alone.
    Output.clear();
    int shown = 0;
    Manager().OnConsoleShow = [&] { ++shown; };
    Manager().RunBatch({"echo batch one", "echo batch two"}, true, User.Tmp.Path(), true, true);
    // Stops waiting as soon as both lines are in. The time limit matters only when the batch
    // prints less than expected.
    Pump(2000, [&] { return Output.size() >= 2; });
    // The console is asked to show once for the whole batch, not once per command.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Output, (std::vector<std::string>{"batch one", "batch two"}));
    // The batch has finished, but the session it ran beside must still be running with the same
    // active back-end.
    EXPECT_TRUE(Debugger->Running);
    EXPECT_EQ(GetActiveDebugger(), Debugger);
}

}  // namespace
}  // namespace orvik::test
