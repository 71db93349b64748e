// The disconnect watcher ("-ndwd"): the line above a debuggee's console cursor read through a fake
// console reader, every failure giving 0, and the program's own "-ndwd" on Linux, where no
// program can read another's terminal.
#include <gtest/gtest.h>

#include <unistd.h>

#include "debug/startup/console_commands.h"
#include "foundation/system/process.h"
#include "platform/console/console_reader.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

// Checks WatchDebuggerDisconnect against a console whose four steps (free, attach, cursor, read)
// each succeed or fail by a switch, and which records the pid and the range asked for. The first
// test varies the text under one fixed cursor, the second the arguments and the failing step, and
// the last goes without the fake. The cursor is reported at row 7, so the line above it is row 6.
class TFakeConsole : public IConsoleReader {
public:
    std::string Line;  // the text at the cursor's column of the line above it
    bool Free = true, Attach = true, Cursor = true, Read = true;
    int64_t AttachedTo = 0;
    int ReadColumn = -1, ReadRow = -1, ReadCount = 0;
    bool CanWatchConsoles() override { return true; }
    bool FreeOwnConsole() override { return Free; }
    bool AttachToConsole(int64_t pid) override {
        AttachedTo = pid;
        return Attach;
    }
    bool GetCursorPosition(int& column, int& row) override {
        column = 0;
        row = 7;
        return Cursor;
    }
    // Line is handed back whole whatever count asks for, and even when Read is false, so a failed
    // read has to be noticed by its result and not by missing text.
    bool ReadCharacters(int column, int row, int count, std::string& text) override {
        ReadColumn = column;
        ReadRow = row;
        ReadCount = count;
        text = Line;
        return Read;
    }
};

TEST(DisconnectWatcher, FindsTheNoticeOnTheLineAboveTheCursor) {
    struct Case {
        std::string Line;
        int Expected;
    };
    const std::string blanks(60, ' ');
    // Letter case and blanks around the notice do not matter, and a NUL ends the text, so "junk"
    // behind one is ignored. A visible character after the notice gives 0, even behind 60 blanks.
    const Case cases[] = {
        {"Waiting for the debugger to disconnect...", 1},
        {"WAITING FOR THE DEBUGGER TO DISCONNECT..." + blanks, 1},
        {"  waiting for the debugger to disconnect...   " + std::string(1, '\0') + "junk", 1},
        {"Waiting for the debugger to disconnect... more", 0},
        {"Waiting for the debugger to disconnect..." + blanks + "x", 0},
        {"Debugger attached.", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        TFakeConsole console;
        console.Line = c.Line;
        EXPECT_EQ(WatchDebuggerDisconnect({"-ndwd", "4321"}, &console), c.Expected) << c.Line;
        EXPECT_EQ(console.AttachedTo, 4321);
        EXPECT_EQ(console.ReadRow, 6);
        EXPECT_EQ(console.ReadCount, 1024);
    }
}

TEST(DisconnectWatcher, EveryFailureGivesZero) {
    TFakeConsole console;
    console.Line = "Waiting for the debugger to disconnect...";
    EXPECT_EQ(WatchDebuggerDisconnect({"-ndwd"}, &console), 0);
    EXPECT_EQ(WatchDebuggerDisconnect({"-ndwd", "12x"}, &console), 0);
    EXPECT_EQ(WatchDebuggerDisconnect({"-ndwd", ""}, &console), 0);
    // Still the initial 0: a missing, half numeric or empty pid is refused before the console is
    // attached to.
    EXPECT_EQ(console.AttachedTo, 0);
    // One switch is turned off per round while the notice stays readable, so the 0 can only come
    // from that step.
    for (bool TFakeConsole::*step : {&TFakeConsole::Free, &TFakeConsole::Attach, &TFakeConsole::Cursor,
                                     &TFakeConsole::Read}) {
        TFakeConsole failing;
        failing.Line = console.Line;
        failing.*step = false;
        EXPECT_EQ(WatchDebuggerDisconnect({"-ndwd", "55"}, &failing), 0);
    }
    // The same text with every step working gives 1, so the zeros above are not the text's doing.
    EXPECT_EQ(WatchDebuggerDisconnect({"-ndwd", "55"}, &console), 1);
}

TEST(DisconnectWatcher, TheProgramAnswersZeroOnLinux) {
    EXPECT_FALSE(ConsoleReader().CanWatchConsoles());
    EXPECT_EQ(WatchDebuggerDisconnect({"-ndwd", std::to_string(::getpid())}), 0);
    TIsolatedUser user;
    std::string output;
    const int code = RunProgramGetOutput(ORVIK_PROGRAM, "-ndwd " + std::to_string(::getpid()), output, 30,
                                         std::string(), true);
    EXPECT_EQ(code, 0) << output;
}

}  // namespace
}  // namespace orvik::test
