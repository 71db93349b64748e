#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "codemodel/filetypes/file_types.h"
#include "foundation/core/identity.h"
#include "foundation/files/files.h"
#include "foundation/system/environment.h"
#include "foundation/system/file_association.h"
#include "shell/startup/command_line.h"
#include "shell/startup/project_file_type.h"
#include "shell/shell_fixture.h"

using namespace orvik;

namespace {

class CommandLineTest : public ::testing::Test {
protected:
    // The real JSHint runner reads the file types of this test's user: they go with the test.
    void TearDown() override { FreeFileTypes(); }
    // The exit code starts at -1, a value no test expects, so a 0 seen by the caller was written
    // by HandleCommandLine, also for arguments it does not serve. Pass null for a result the test
    // does not need.
    bool Run(const std::vector<std::string>& args, std::string* out = nullptr, int* code = nullptr) {
        std::ostringstream s;
        int exitCode = -1;
        bool served = HandleCommandLine(args, s, exitCode);
        if (out) *out = s.str();
        if (code) *code = exitCode;
        return served;
    }
    // Reads the registry store's copy, not the process environment, so a test can check the two
    // apart. References come back unexpanded, which the %ORVIK_HOME% check relies on.
    std::string Stored(const std::string& name) {
        std::string v;
        GetRegistryEnvVar(name, v, false, 1);
        return v;
    }
    TShellUser S;
};

TEST_F(CommandLineTest, ThePrePassTable) {
    const std::string usage = "Pelmora Script Editor version 6.9.5\norvik [file] [options]\noptions:\n---------\n"
                              "  -newWin       open editor in new window\n  -h, /?        list the command line options\n"
                              "  -regserver    write the program's class entries to its own registry store\n"
                              "  -unregserver  remove the program's class entries from its own registry store\n"
                              "                (nothing outside the program reads that store)\n"
                              "---------\n" + AppIdentityTexts[0] + "\n";
    struct Case {
        std::vector<std::string> args;
        bool served;
        bool usage;
        int code = 0;
    };
    // Names match in either case (-H, -JSHINT), and an unknown option such as -xyz is left
    // unserved just like a file name. The commands here lack their operands: they still count as
    // served, with code 0 except for -ipc.
    const Case cases[] = {
        {{}, false, false},         {{"foo.js"}, false, false},   {{"-newWin"}, false, false},
        {{"-xyz"}, false, false},   {{"-h"}, true, true},         {{"-H"}, true, true},
        {{"/?"}, true, true},       {{"-env"}, true, false},      {{"-runas"}, true, false},
        {{"-JSHINT"}, true, false}, {{"-ns"}, true, false},       {{"-ndwd", "123"}, true, false},
        {{"-ipc"}, true, false, 1},  // no server id: nothing to serve
    };
    const std::string regBefore = TIsolatedUser::ReadFile(S.User.Tmp.Path() + "/user.reg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        // A served command leaves both globals changed. Without this reset the state from -h would
        // make the checks of the next rows pass even if those commands set nothing.
        DeleteTempFilesAtExit = true;
        AppState &= static_cast<uint16_t>(~asCommandLineMode);
        std::string out;
        int code = -1;
        EXPECT_EQ(Run(c.args, &out, &code), c.served);
        // The whole output is compared, so a served command other than help must print nothing.
        EXPECT_EQ(out, c.usage ? usage : "");
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(DeleteTempFilesAtExit.load(), !c.served) << "a served command leaves the temporary folder alone";
        EXPECT_EQ((AppState & asCommandLineMode) != 0, c.served);
    }
    EXPECT_EQ(TIsolatedUser::ReadFile(S.User.Tmp.Path() + "/user.reg"), regBefore) << "the commands alone change nothing";
    EXPECT_FALSE(std::filesystem::exists(S.User.DataHome + "/applications"));
}

TEST_F(CommandLineTest, RegisterWritesTheProjectTypeAndGoesOn) {
    // Unlike the served commands, -reg does its work and returns false, so command line mode stays
    // off.
    EXPECT_FALSE(Run({"-reg"}));
    EXPECT_EQ(AppState & asCommandLineMode, 0);
    // Built again here to learn the names of the two files; their contents come from the Run
    // above.
    TAppReg reg = MakeProjectAppReg();
    EXPECT_EQ(reg.AppKey, "PelmoraScriptEditor");
    EXPECT_EQ(reg.FileTypeName, "PelmoraScriptEditorProjectFile");
    std::string mime = TIsolatedUser::ReadFile(GetAppRegMimeFileName(reg));
    std::string desktop = TIsolatedUser::ReadFile(GetAppRegDesktopFileName(reg));
    EXPECT_NE(mime.find("<glob pattern=\"*.orvpr\"/>"), std::string::npos) << mime;
    EXPECT_NE(mime.find("Pelmora Script Editor Project File"), std::string::npos);
    EXPECT_NE(desktop.find("[Desktop Action Open]\nName=Open Project\n"), std::string::npos) << desktop;
    EXPECT_EQ(GetFileDir(GetAppRegDesktopFileName(reg)), S.User.DataHome + "/applications");
}

TEST_F(CommandLineTest, CommandModeIsOnWhileACommandRuns) {
    bool during = false;
    // The mode bit is sampled inside the runner because a look after Run could not tell whether it
    // was already set while the command worked.
    SetJsHintFileRunner([&](const std::string&, std::string& report, const std::string&) {
        during = (AppState & asCommandLineMode) != 0;
        report = "r";
        return true;
    });
    EXPECT_TRUE(Run({"-jshint", "-f:" + S.User.Tmp.Path() + "/a.js", "-o:" + S.User.Tmp.Path() + "/r.txt"}));
    SetJsHintFileRunner(nullptr);
    EXPECT_TRUE(during);
}

TEST_F(CommandLineTest, EnvironmentEditing) {
    S.User.Env.Unset("MY_VAR");
    S.User.Env.Unset("ORVIK_HOME");
    S.User.Env.Set("EXTRA_ROOT", S.User.Tmp.Path());

    // Blanks around the equals sign are dropped and those inside the value stay: the name is
    // MY_VAR, the value "a b". The store and the running process must both get it.
    EXPECT_TRUE(Run({"-env", "vs:MY_VAR = a b"}));
    EXPECT_EQ(Stored("MY_VAR"), "a b");
    ASSERT_NE(std::getenv("MY_VAR"), nullptr);
    EXPECT_STREQ(std::getenv("MY_VAR"), "a b");

    const std::string folder = S.User.Tmp.Path() + "/tools";
    // The action is accepted in upper case and with a blank after the colon. EXTRA_ROOT is the
    // temporary folder, so the argument stands for the tools folder searched for below.
    EXPECT_TRUE(Run({"-env", "PA: %EXTRA_ROOT%/tools"}));
    EXPECT_NE(PathListItemPos(folder, Stored("PATH")), std::string::npos) << Stored("PATH");
    EXPECT_NE(PathListItemPos(folder, std::getenv("PATH")), std::string::npos);
    EXPECT_TRUE(Run({"-env", "pr:" + folder}));
    EXPECT_EQ(PathListItemPos(folder, Stored("PATH")), std::string::npos);

    EXPECT_TRUE(Run({"-env", "SELF"}));
    EXPECT_EQ(Stored("ORVIK_HOME"), ExcludeTrailingPathDelimiter(GetAppFolder()));
    ASSERT_NE(std::getenv("ORVIK_HOME"), nullptr);
    EXPECT_NE(PathListItemPos("%ORVIK_HOME%", Stored("PATH")), std::string::npos) << "kept unexpanded";

    // An unknown action and an assignment without a name are still served, but must leave the
    // store's file exactly as it was.
    const std::string before = TIsolatedUser::ReadFile(S.User.Tmp.Path() + "/user.reg");
    EXPECT_TRUE(Run({"-env", "zz:OTHER=1"}));
    EXPECT_TRUE(Run({"-env", "vs: = nameless"}));
    EXPECT_EQ(TIsolatedUser::ReadFile(S.User.Tmp.Path() + "/user.reg"), before);
}

// Tells two steps apart by the files they leave: Log exists once pkexec was started, Out once the
// program itself ran.
class RunAsTest : public CommandLineTest {
protected:
    RunAsTest() {
        Log = S.User.Tmp.Path() + "/pkexec.log";
        Out = S.User.Tmp.Path() + "/ran.txt";
        S.User.Env.Set("RUNAS_OUT", Out);
        Program = S.User.Tmp.Path() + "/apps/tool";
        // Prints the working folder, then one argument per line, so "a b" fills one line if passed
        // whole and two if it was split on the way.
        TIsolatedUser::WriteFile(Program, "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$RUNAS_OUT\"\n", 0755);
    }
    // With 0 the script becomes the requested program through exec, so that program's exit code is
    // the one returned. With any other value it logs its start and exits without running the
    // program.
    void FakePkexec(int exitCode) {
        std::string body = "#!/bin/sh\necho started > '" + Log + "'\n";
        body += exitCode ? "exit " + std::to_string(exitCode) + "\n" : "exec \"$@\"\n";
        TIsolatedUser::WriteFile(S.User.Bin + "/pkexec", body, 0755);
    }
    std::string Log, Out, Program;
};

TEST_F(RunAsTest, ParametersStayWholeAndTheFolderIsUsed) {
    FakePkexec(0);
    int code = -1;
    EXPECT_TRUE(Run({"-runas", S.User.Tmp.Path() + "/apps/missing", S.User.Tmp.Path()}, nullptr, &code));
    EXPECT_FALSE(std::filesystem::exists(Log)) << "a missing program starts nothing";
    EXPECT_EQ(code, 0);

    const std::string dir = S.User.Tmp.Path() + "/work dir";
    std::filesystem::create_directories(dir);
    // The folder exists, so it becomes the working folder and is not handed on: the output is the
    // folder, then "a b", then "c".
    EXPECT_TRUE(Run({"-runas", Program, dir, "a b", "c"}, nullptr, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(TIsolatedUser::ReadFile(Out), dir + "\na b\nc\n");

    // Here the second operand is no folder, so it is passed on as the first parameter and the
    // program runs in the current folder.
    EXPECT_TRUE(Run({"-runas", Program, "not-a-folder", "x y"}, nullptr, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(TIsolatedUser::ReadFile(Out), GetCurrentFolder() + "\nnot-a-folder\nx y\n");
}

TEST_F(RunAsTest, MissingOrFailingPkexecGivesExitCodeOne) {
    int code = -1;
    // Must come before FakePkexec, while the user's PATH still has no pkexec.
    EXPECT_TRUE(Run({"-runas", Program}, nullptr, &code));
    EXPECT_EQ(code, 1) << "no pkexec on PATH";
    // pkexec's own 126 is not passed through but reported as 1. Log without Out shows that pkexec
    // started and the program did not.
    FakePkexec(126);
    EXPECT_TRUE(Run({"-runas", Program}, nullptr, &code));
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(std::filesystem::exists(Log));
    EXPECT_FALSE(std::filesystem::exists(Out));
}

TEST_F(CommandLineTest, JsHintWritesTheReportOnlyWhenItRan) {
    const std::string dir = S.User.Tmp.Path();
    bool ok = true;
    std::string seen;
    // Captures ok by reference, so the test can switch between success and failure without setting
    // the runner again.
    SetJsHintFileRunner([&](const std::string& file, std::string& report, const std::string&) {
        seen = file;
        report = "in.js: line 1, col 3, Missing semicolon.";
        return ok;
    });
    EXPECT_TRUE(Run({"-jshint", "-f:" + dir + "/in.js", "-o:" + dir + "/out/sub/r.txt"}));
    EXPECT_EQ(seen, dir + "/in.js");
    EXPECT_EQ(TIsolatedUser::ReadFile(dir + "/out/sub/r.txt"), "in.js: line 1, col 3, Missing semicolon.");

    // On failure the report text is dropped although the runner filled it, and not even the
    // target's folder is made.
    ok = false;
    EXPECT_TRUE(Run({"-jshint", "-f:" + dir + "/in.js", "-o:" + dir + "/fail/r.txt"}));
    EXPECT_FALSE(std::filesystem::exists(dir + "/fail"));
    ok = true;
    // Emptied so that an empty value afterwards proves the runner was not called.
    seen.clear();
    EXPECT_TRUE(Run({"-jshint", "-f:" + dir + "/in.js"}));
    EXPECT_TRUE(seen.empty()) << "without -o nothing runs";
    SetJsHintFileRunner(nullptr);
    // The real runner: a source that cannot be read gives no report.
    EXPECT_TRUE(Run({"-jshint", "-f:" + dir + "/in.js", "-o:" + dir + "/real/r.txt"}));
    EXPECT_FALSE(std::filesystem::exists(dir + "/real"));
}

}  // namespace
