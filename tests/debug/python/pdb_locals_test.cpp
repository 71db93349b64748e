// The locals of a pdb stop come from the code model: the names visible at the stop's line, each
// evaluated by pdb (the Python model filled as the code model fills it).
#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "debug/files/debug_files.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/python/python_debuggers.h"
#include "tests/debug/framework/protocol_answers.h"
#include "tests/debug/launchers/launcher_fixture.h"
#include "tests/parsers/python/python_fixture.h"

namespace orvik::test {
namespace {

// Runs scripts under a real pdb and compares the variables listed at a stop with what the script
// holds there. Each test fills the code model with FillPy, toggles a breakpoint in the same file,
// makes Pdb the active debugger, calls Run, and then pumps while ticking the debugger's poll timer
// by hand. SetUp registers the debuggers and the one command that Run refers to by its id;
// TearDown stops the session before the shared manager is cleared.
class PdbLocalsTest : public PythonTest {
protected:
    void SetUp() override {
        PythonTest::SetUp();
        // The manager is shared by the whole process, so what an earlier test registered is
        // dropped before this one registers its own.
        DebuggerManager().Clear();
        DebugHooks().PollIntervalMs = 50;
        DebuggerManager().SetOnAddLine([this](const std::string& line, TCustomDebugger*, bool) {
            Output.push_back(line);
            return 0;
        });
        RegisterPythonDebuggers();
        TCustomDebugger* d = nullptr;
        ASSERT_TRUE(DebuggerManager().FindDebugger("python", d));
        // The cast is unchecked: it relies on RegisterPythonDebuggers having registered a
        // TPythonDebugger under the name "python".
        Pdb = static_cast<TPythonDebugger*>(d);
        TCommandInfoArray list;
        // The entry is completed through c before SetCommands receives the list. Its id 1004 is
        // the one passed to Run in each test, and Owner ties the command to this debugger.
        TCommandInfo* c = AddCommandInfo(list, PythonFileType, "Python", 1004, "Python");
        c->Exe = "python3";
        c->Params = "%url%";
        c->Console = true;
        c->Owner = Pdb;
        DebuggerManager().SetCommands(false, list);
    }
    void TearDown() override {
        // Pdb is still null when an assertion in SetUp failed. A session that is left over is
        // stopped first and given 100 ms of pumping, while the debugger is still registered.
        if (Pdb && (Pdb->Running || Pdb->Redirect)) Pdb->Stop(0);
        PumpFor(100);
        DebuggerManager().Clear();
        // The hooks are global too; a fresh object takes back the short poll interval set for
        // these tests.
        DebugHooks() = TDebugHooks();
        PythonTest::TearDown();
    }
    // Found in the manager and only borrowed: not deleted here, and not to be used after Clear.
    TPythonDebugger* Pdb = nullptr;
    std::vector<std::string> Output;
};

TEST_F(PdbLocalsTest, NamesVisibleAtTheStopEvaluatedByPdb) {
    IPtr<ILangsFileItems> items = FillPy("two.py",
                                         "def f(a, b):\n"
                                         "    g = lambda: a\n"
                                         "    c = a + b\n"
                                         "    return c\n"
                                         "\n"
                                         "print(f(10, 2))\n");
    ASSERT_TRUE(items);
    const std::string script = Folder + "two.py";
    Pdb->ToggleBreakpoint(script, 3, 0);
    SetActiveDebugger(Pdb);
    ASSERT_TRUE(Pdb->Run(script, false, true, "", 1004, false, "", true, true, ""));
    ASSERT_TRUE(PumpUntil(
        [&] {
            // The tick is driven from the wait itself. InTick keeps it from being entered again
            // while an earlier tick is still under way.
            if (Pdb->Launcher && !Pdb->InTick) Pdb->PollTimerTick(nullptr);
            return Pdb->Paused.load() && Pdb->Location && Pdb->Location->Line == 3;
        },
        20000));
    TDebugPropertyInfoArray vars;
    ASSERT_TRUE(ListedValues(*Pdb, "", "", vars));
    std::map<std::string, TDebugPropertyInfo> byName;
    for (const TDebugPropertyInfo& p : vars) byName[p.Name] = p;
    std::string names;
    for (const TDebugPropertyInfo& p : vars) names += p.Name + "=" + p.Value + " ";
    // count comes before the lookup because operator[] would insert an empty entry for a missing
    // name; the joined names then show what did arrive.
    ASSERT_TRUE(byName.count("a")) << names;
    EXPECT_EQ(byName["a"].Value, "10");
    EXPECT_EQ(byName["b"].Value, "2");
    // a function's representation starts with "<": expandable
    ASSERT_TRUE(byName.count("g")) << names;
    // Only the start is compared, since the representation goes on with an address that differs
    // from run to run.
    EXPECT_EQ(byName["g"].Value.rfind("<function f.<locals>.<lambda>", 0), 0u) << byName["g"].Value;
    EXPECT_TRUE(byName["g"].HasChildren);
    EXPECT_FALSE(byName["a"].HasChildren);
}

// Local Variables ask with a callback: the list comes when pdb has answered every name.
TEST_F(PdbLocalsTest, TheWindowsListComesByCallback) {
    IPtr<ILangsFileItems> items = FillPy("two.py",
                                         "def f(a, b):\n"
                                         "    c = a + b\n"
                                         "    return c\n"
                                         "\n"
                                         "print(f(10, 2))\n");
    ASSERT_TRUE(items);
    const std::string script = Folder + "two.py";
    Pdb->ToggleBreakpoint(script, 2, 0);
    SetActiveDebugger(Pdb);
    ASSERT_TRUE(Pdb->Run(script, false, true, "", 1004, false, "", true, true, ""));
    auto tick = [&] {
        if (Pdb->Launcher && !Pdb->InTick) Pdb->PollTimerTick(nullptr);
    };
    ASSERT_TRUE(PumpUntil(
        [&] {
            tick();
            return Pdb->Paused.load() && Pdb->Location && Pdb->Location->Line == 2;
        },
        20000));
    // Only the address of tag matters: it has to come back unchanged in the callback, which is how
    // a caller recognises its own request.
    int tag = 0;
    void* seenTag = nullptr;
    int calls = 0;
    std::map<std::string, std::string> byName;
    // The request and all that its callback captures by reference are locals, so they have to stay
    // in scope until the answer has come.
    TDebugAsyncRequest request;
    request.Tag = &tag;
    request.Callback = [&](void* t, const TDebugPropertyInfoArray& answer) {
        ++calls;
        seenTag = t;
        for (const TDebugPropertyInfo& p : answer) byName[p.Name] = p.Value;
    };
    TDebugPropertyInfoArray vars;
    // With a request passed, the call returns at once: Pending is set, vars stays empty, and the
    // callback has not run yet.
    Pdb->GetVariables("", vars, false, &request);
    EXPECT_TRUE(request.Pending);
    EXPECT_TRUE(vars.empty());
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(PumpUntil(
        [&] {
            tick();
            return calls > 0;
        },
        20000));
    // One callback carries the whole list; the names are not reported one by one.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenTag, &tag);
    EXPECT_EQ(byName["a"], "10");
    EXPECT_EQ(byName["b"], "2");
}

// At module level: every entry is a name of the script with pdb's value; the code model's own
// records of the module (names no script can hold) are not asked for.
TEST_F(PdbLocalsTest, ModuleLevelNamesAreTheScriptsOwn) {
    IPtr<ILangsFileItems> items = FillPy("top.py",
                                         "def show(a):\n"
                                         "    print(a)\n"
                                         "count = 3\n"
                                         "name = 'x'\n"
                                         "show((count, name))\n");
    ASSERT_TRUE(items);
    const std::string script = Folder + "top.py";
    Pdb->ToggleBreakpoint(script, 5, 0);
    SetActiveDebugger(Pdb);
    ASSERT_TRUE(Pdb->Run(script, false, true, "", 1004, false, "", true, true, ""));
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (Pdb->Launcher && !Pdb->InTick) Pdb->PollTimerTick(nullptr);
            return Pdb->Paused.load() && Pdb->Location && Pdb->Location->Line == 5;
        },
        20000));
    TDebugPropertyInfoArray vars;
    ASSERT_TRUE(ListedValues(*Pdb, "", "", vars));
    std::map<std::string, std::string> byName;
    for (const TDebugPropertyInfo& p : vars) {
        byName[p.Name] = p.Value;
        // Fatal, because the next check reads the first character. The casts to unsigned char are
        // needed since the character functions are undefined for negative values.
        ASSERT_FALSE(p.Name.empty());
        EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(p.Name[0]))) << p.Name;
        for (char c : p.Name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << p.Name;
        // pdb starts its error replies with "***", so such a value would mean that a name was
        // asked for which the script does not have.
        EXPECT_EQ(p.Value.find("***"), std::string::npos) << p.Name << " = " << p.Value;
    }
    EXPECT_EQ(byName["count"], "3");
    EXPECT_EQ(byName["name"], "'x'");
}

// Which names pdb is asked for: a script's identifiers (any letters), never control characters.
TEST(PdbVariableNames, OnlyIdentifiers) {
    // Python identifiers are not limited to ASCII, so UTF-8 letters are accepted. A dotted name is
    // refused because it is an expression and not a variable.
    for (const char* name : {"count", "_x", "\xc3\xa4rger", "a1"}) EXPECT_TRUE(TPythonDebugger::IsVariableName(name)) << name;
    for (const char* name : {"", "1a", "\x01m\x011", "a b", "a.b", "\x1b[0m", "(Pdb)"})
        EXPECT_FALSE(TPythonDebugger::IsVariableName(name)) << name;
}

}  // namespace
}  // namespace orvik::test
