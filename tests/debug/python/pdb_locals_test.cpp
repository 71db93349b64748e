// The locals of a pdb stop come from the code model: the names visible at the stop's line, each
// evaluated by pdb (the Python model filled as the code model fills it).
#include <gtest/gtest.h>

#include <map>

#include "debug/files/debug_files.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/python/python_debuggers.h"
#include "tests/debug/launchers/launcher_fixture.h"
#include "tests/parsers/python/python_fixture.h"

namespace orvik::test {
namespace {

class PdbLocalsTest : public PythonTest {
protected:
    void SetUp() override {
        PythonTest::SetUp();
        DebuggerManager().Clear();
        DebugHooks().PollIntervalMs = 50;
        DebuggerManager().SetOnAddLine([this](const std::string& line, TCustomDebugger*, bool) {
            Output.push_back(line);
            return 0;
        });
        RegisterPythonDebuggers();
        TCustomDebugger* d = nullptr;
        ASSERT_TRUE(DebuggerManager().FindDebugger("python", d));
        Pdb = static_cast<TPythonDebugger*>(d);
        TCommandInfoArray list;
        TCommandInfo* c = AddCommandInfo(list, PythonFileType, "Python", 1004, "Python");
        c->Exe = "python3";
        c->Params = "%url%";
        c->Console = true;
        c->Owner = Pdb;
        DebuggerManager().SetCommands(false, list);
    }
    void TearDown() override {
        if (Pdb && (Pdb->Running || Pdb->Redirect)) Pdb->Stop(0);
        PumpFor(100);
        DebuggerManager().Clear();
        DebugHooks() = TDebugHooks();
        PythonTest::TearDown();
    }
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
            if (Pdb->Launcher && !Pdb->InTick) Pdb->PollTimerTick(nullptr);
            return Pdb->Paused.load() && Pdb->Location && Pdb->Location->Line == 3;
        },
        20000));
    TDebugPropertyInfoArray vars;
    ASSERT_TRUE(Pdb->GetVariables("", vars, false, nullptr));
    std::map<std::string, TDebugPropertyInfo> byName;
    for (const TDebugPropertyInfo& p : vars) byName[p.Name] = p;
    std::string names;
    for (const TDebugPropertyInfo& p : vars) names += p.Name + "=" + p.Value + " ";
    ASSERT_TRUE(byName.count("a")) << names;
    EXPECT_EQ(byName["a"].Value, "10");
    EXPECT_EQ(byName["b"].Value, "2");
    // a function's representation starts with "<": expandable
    ASSERT_TRUE(byName.count("g")) << names;
    EXPECT_EQ(byName["g"].Value.rfind("<function f.<locals>.<lambda>", 0), 0u) << byName["g"].Value;
    EXPECT_TRUE(byName["g"].HasChildren);
    EXPECT_FALSE(byName["a"].HasChildren);
}

}  // namespace
}  // namespace orvik::test
