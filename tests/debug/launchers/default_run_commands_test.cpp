// The run commands a user has from the first start: every back-end registered, the file types
// loaded on a fresh home folder with and without the user's "FileTypes.xml"; node runs scripts,
// python3 Python files, the shell command scripts and shell scripts, a browser pages; a user file
// merges with them; a command script of the tool plug-ins runs through them.
#include <gtest/gtest.h>

#include "codemodel/filetypes/file_types.h"
#include "debug/common/common_debugger.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/run_report.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "debug/startup/framework_init.h"
#include "documents/frames/main_form_messages.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"
#include "foundation/settings/shared_state.h"
#include "tests/debug/launchers/launcher_fixture.h"

namespace orvik::test {
namespace {

class DefaultRunCommandsTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        AppState.store(0);
        // A browser found on the path gives pages their run command.
        Link("chromium", RealSh());
        DebuggerManager().Clear();
        SetSharedStateObject(nullptr);
        SetMainFormMessageHandler([](uint32_t, intptr_t wParam, TMsgParam& lParam) -> intptr_t {
            if (wParam == 3001) DeliverPostedDebugEvent(int(lParam.AsInt()));
            return 0;
        });
        DebuggerManager().SetOnAddLine([this](const std::string& line, TCustomDebugger*, bool) {
            Output.push_back(line);
            return 0;
        });
        RegisterDebuggerBackEnds();
        DebuggerManager().InstallHandlers();
        XmlPath = GetFileTypesXmlPath();
        FreeFileTypes();
    }
    void TearDown() override {
        if (TCustomDebugger* d = GetActiveDebugger(); d && (d->Running || d->Redirect)) d->Stop(0);
        PumpFor(50);
        SetMainFormMessageHandler(nullptr);
        DebuggerManager().Clear();
        DefaultCommandOwner = nullptr;
        FreeFileTypes();
        SetSharedStateObject(nullptr);
        PumpFor(20);
        AppState.store(0);
    }
    // The program names of the run commands that serve FileType, in order.
    std::vector<std::string> Programs(uint8_t fileType) {
        std::vector<std::string> r;
        TCommandInfoArray list;
        DebuggerManager().GetCommandsForFileType(fileType, true, list);
        for (const TCommandInfo& c : list) r.push_back(c.Exe);
        return r;
    }
    static bool Has(const std::vector<std::string>& list, const std::string& exe) {
        return std::find(list.begin(), list.end(), exe) != list.end();
    }
    // The defaults every user has, with or without a file of their own.
    void ExpectDefaults() {
        EXPECT_TRUE(Has(Programs(11), "node")) << ::testing::PrintToString(Programs(11));
        EXPECT_TRUE(Has(Programs(17), "python3")) << ::testing::PrintToString(Programs(17));
        EXPECT_TRUE(Has(Programs(19), "%url%")) << ::testing::PrintToString(Programs(19));
        EXPECT_TRUE(Has(Programs(36), "sh")) << ::testing::PrintToString(Programs(36));
        EXPECT_TRUE(Has(Programs(3), "chromium")) << ::testing::PrintToString(Programs(3));
        for (uint8_t type : {11, 17, 19, 36, 3}) EXPECT_TRUE(DebuggerManager().HasRunCommands(type)) << int(type);
    }
    // A command script as the tool plug-ins run it, to its end.
    void RunCommandScript() {
        Output.clear();
        DebuggerManager().RunBatch({"echo from the script", "exit 4"}, true, Dir, true, false);
        TCustomDebugger* common = CommonDebugger();
        ASSERT_EQ(GetActiveDebugger(), common) << "no run command for command scripts";
        ASSERT_TRUE(PumpUntil([&] {
            if (common->Launcher || common->Redirect) common->PollTimerTick(nullptr);
            return !common->Launcher && !common->Redirect;
        }));
        EXPECT_TRUE(Has(Output, "from the script")) << ::testing::PrintToString(Output);
        ASSERT_GE(Output.size(), 2u);
        EXPECT_EQ(Output[Output.size() - 2], ExitCodeLine(4));
        EXPECT_EQ(Output.back(), "   --- script failed ---");
    }

    std::string XmlPath;
    std::vector<std::string> Output;
};

TEST_F(DefaultRunCommandsTest, AFreshUserHasTheDefaultsWithoutAFileTypesFile) {
    ASSERT_FALSE(std::filesystem::exists(XmlPath));
    LoadFileTypes();
    ExpectDefaults();
    // The run button shows node's command, not the bare "Run".
    std::string caption;
    DebuggerManager().GetRunCaption(true, 11, false, caption);
    EXPECT_EQ(Trim(caption), "NodeJs");
    // Nothing is written on an ordinary start.
    EXPECT_FALSE(std::filesystem::exists(XmlPath));
    RunCommandScript();
}

TEST_F(DefaultRunCommandsTest, AUserFileMergesWithTheDefaults) {
    TIsolatedUser::WriteFile(XmlPath,
                             "<Config>\n"
                             "  <type name=\"js\"><command id=\"5\" caption=\"Deno\" exe=\"deno\" params=\"run\"/></type>\n"
                             "  <type name=\"zz\" ext=\".zz\"><command id=\"6\" caption=\"Zed\" exe=\"zed\"/></type>\n"
                             "</Config>\n");
    LoadFileTypes();
    ExpectDefaults();
    // The user's commands are there too, theirs first.
    EXPECT_EQ(Programs(11).front(), "deno");
    EXPECT_TRUE(Has(Programs(GetFileTypeByName("/p/a.zz", false)), "zed"));
    RunCommandScript();
    // An ordinary start leaves the user's file as it was.
    EXPECT_EQ(TIsolatedUser::ReadFile(XmlPath).find("node"), std::string::npos);
}

// On the first start of a version (no file yet), the defaults are written into a new file, and the
// next start reads them from there without adding them twice.
TEST_F(DefaultRunCommandsTest, TheFirstStartOfAVersionWritesTheDefaults) {
    SharedStateObject()->SetBoolean("PatchedVer", true);
    bool modified = false;
    ReloadFileTypes(modified, true);
    EXPECT_TRUE(modified);
    SharedStateObject()->Delete("PatchedVer");
    const std::string written = TIsolatedUser::ReadFile(XmlPath);
    EXPECT_NE(written.find("exe=\"node\""), std::string::npos) << written;
    EXPECT_NE(written.find("exe=\"python3\""), std::string::npos) << written;
    ExpectDefaults();
    ReloadFileTypes(modified, true);
    EXPECT_FALSE(modified);
    ExpectDefaults();
    const std::vector<std::string> js = Programs(11);
    EXPECT_EQ(std::count(js.begin(), js.end(), "node"), 1);
    EXPECT_EQ(TIsolatedUser::ReadFile(XmlPath), written);
}

}  // namespace
}  // namespace orvik::test
