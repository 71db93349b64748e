/*
 * Checks how the debugger configuration file becomes the list of debug commands, and how engines
 * with a missing, wrong or repeated id are numbered and written back without disturbing the rest
 * of the file. Apart from the search for an engine's line, the tests write a file, load it, and
 * compare the commands, the file's text or the collected error messages. The debugger manager, the
 * loaded configuration and the error hook are process-wide, so the fixture resets them before and
 * after each test.
 */
#include <gtest/gtest.h>

#include <map>

#include "codemodel/filetypes/file_types.h"
#include "debug/framework/debugger_manager.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "shell/run/stand_in_debugger.h"
#include "shell/uiconfig/debug_config.h"
#include "shell/uiconfig/ui_config.h"
#include "shell/shell_fixture.h"

namespace orvik::test {
namespace {

class DebugConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        DebuggerManager().Clear();
        InitUICfg();
        // LoadDebugConfig reads the file only the first time, so what an earlier test loaded must
        // be forgotten here.
        ResetDebugConfig();
        Log = std::make_shared<std::vector<std::string>>();
        // Only these four engine names have a debugger behind them; an element with another name,
        // such as nosuchengine below, gives no command.
        for (const char* id : {"chrome", "firefox_40", "nodejs_8", "wsh"}) TStandInDebugger::Register(id, Log);
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
    }
    void TearDown() override {
        // The hook captures this fixture, so it is removed first, before the remaining clean-up
        // and before the object is destroyed.
        SetErrorBoxHook(nullptr);
        DoneUICfg();
        DebuggerManager().Clear();
        ResetDebugConfig();
    }
    std::string File() { return DebugCfgFileName(); }
    void Write(const std::string& text) { TIsolatedUser::WriteFile(File(), text); }
    std::string Read() { return TIsolatedUser::ReadFile(File()); }
    // The debug commands by caption.
    std::map<std::string, TCommandInfo> Commands() {
        // The caption is the key, so commands with equal captions would fall together; the test
        // files give every command its own.
        std::map<std::string, TCommandInfo> r;
        for (const TCommandInfo& c : DebuggerManager().DebugCommands()) r[c.Caption] = c;
        return r;
    }
    bool Reload() {
        // Unlike LoadDebugConfig, this reads the file on every call. The result tells whether ids
        // had to be assigned, and it is also false when the root element is not the expected one.
        bool changed = false;
        ReloadDebugConfig(changed, true);
        return changed;
    }

    TShellUser User;
    TStandInDebugger::TLog Log;
    std::vector<std::string> Errors;
};

TEST_F(DebugConfigTest, IdsAreMadeUniqueAndTheFileKeepsItsLayout) {
    const std::string text =
        "<?xml version=\"1.0\"?>\n"
        "<Config>\n"
        "  <js>\n"
        "    <nodejs_8 id=\"1005\" caption=\"A\"/>\n"
        "    <nodejs_8 id=\"1005\" caption=\"B\"/>\n"
        "    <nodejs_8 caption=\"C\" port=\"x9\"/>\n"
        "  </js>\n"
        "  <html>\n"
        "    <chrome id=\"7\" caption=\"D\" DefaultProfile=\"1\" port=\"9222\"/>\n"
        "    <chrome id=\"abc\" caption=\"E\"/>\n"
        "    <nodejs_8 id=\"12\" caption=\"F\" DefaultProfile=\"1\"/>\n"
        "    <firefox_40 id=\"13\" caption=\"H\" DefaultProfile=\"0\"/>\n"
        "  </html>\n"
        "  <vbs>\n"
        "    <wsh id=\"14\" caption=\"W\"/>\n"
        "  </vbs>\n"
        "  <nosuchtype>\n"
        "    <chrome id=\"3\" caption=\"G\"/>\n"
        "  </nosuchtype>\n"
        "  <js>\n"
        "    <nosuchengine caption=\"M\"/>\n"
        "  </js>\n"
        "</Config>\n";
    Write(text);
    EXPECT_TRUE(Reload());
    // The next id is the larger of 1001 and the greatest id plus one; the first of two equal ids
    // keeps it.
    std::string expected = text;
    // Only the first match is replaced, so the searched text must be unique: id 1005 occurs twice,
    // and the caption picks the second. A failed assertion leaves just the lambda, and the
    // comparison with the file then fails too.
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t p = expected.find(from);
        ASSERT_NE(p, std::string::npos) << from;
        expected.replace(p, from.size(), to);
    };
    // The greatest valid id is 1005, so numbering starts at 1006 and goes on in file order: B gets
    // 1006, C 1007 and E 1008. A wrong id is replaced in place, while a missing one is added after
    // the last attribute.
    replace("id=\"1005\" caption=\"B\"", "id=\"1006\" caption=\"B\"");
    replace("port=\"x9\"/>", "port=\"x9\" id=\"1007\"/>");
    replace("id=\"abc\"", "id=\"1008\"");
    EXPECT_EQ(Read(), expected);

    auto c = Commands();
    // Three commands from js, four from html and one from vbs make 8; G and M are dropped. The
    // count must come before the lookups, since indexing the map with an unknown caption would add
    // an entry.
    ASSERT_EQ(c.size(), 8u) << "the unknown type and the unknown engine give no command";
    EXPECT_EQ(c["A"].Id, 1005);
    EXPECT_EQ(c["B"].Id, 1006);
    EXPECT_EQ(c["C"].Id, 1007);
    EXPECT_EQ(c["D"].Id, 7) << "an id below 1001 that is unique stays";
    EXPECT_EQ(c["E"].Id, 1008);
    EXPECT_EQ(c["C"].Port, 0) << "a port that is not a number";
    EXPECT_EQ(c["D"].Port, 9222);
    EXPECT_EQ(c["A"].DebuggerName, "nodejs_8");
    TCustomDebugger* chrome = nullptr;
    ASSERT_TRUE(DebuggerManager().FindDebugger("chrome", chrome));
    EXPECT_EQ(c["D"].Owner, chrome);
    // The browser profile: only the two browser engines read "DefaultProfile".
    EXPECT_FALSE(c["D"].SeparateProfile);
    // SeparateProfile is the reverse of DefaultProfile: D with "1" shares the default profile,
    // while H with "0" and E without the attribute get a separate one.
    EXPECT_TRUE(c["E"].SeparateProfile);
    EXPECT_FALSE(c["F"].SeparateProfile);
    EXPECT_TRUE(c["H"].SeparateProfile);
    // Console for js (and the back-end's answer), RunOnServer for html.
    EXPECT_TRUE(c["A"].Console);
    EXPECT_FALSE(c["D"].Console);
    EXPECT_TRUE(c["D"].RunOnServer);
    EXPECT_FALSE(c["A"].RunOnServer);
    EXPECT_FALSE(c["W"].RunOnServer);
    EXPECT_TRUE(c["W"].NoCheck);
    EXPECT_FALSE(c["A"].NoCheck);
    EXPECT_TRUE(Errors.empty());

    // Read again: nothing to number, nothing written.
    EXPECT_FALSE(Reload());
    EXPECT_EQ(Read(), expected);
}

TEST_F(DebugConfigTest, LowIdsStayUnlessMissingWrongOrRepeated) {
    Write("<Config><js><nodejs_8 id=\"5\" caption=\"a\"/><nodejs_8 id=\"5\" caption=\"b\"/>"
          "<nodejs_8 id=\"x\" caption=\"c\"/><nodejs_8 caption=\"d\"/><nodejs_8 id=\"9\" caption=\"e\"/></js></Config>");
    // The greatest valid id is 9, and 10 is below the floor, so numbering starts at 1001 and b, c
    // and d take 1001 to 1003. The first 5 and the 9 are valid and stay.
    EXPECT_TRUE(Reload());
    auto c = Commands();
    EXPECT_EQ(c["a"].Id, 5);
    EXPECT_EQ(c["b"].Id, 1001);
    EXPECT_EQ(c["c"].Id, 1002);
    EXPECT_EQ(c["d"].Id, 1003);
    EXPECT_EQ(c["e"].Id, 9);
}

TEST_F(DebugConfigTest, ABackEndConsoleAnswerCounts) {
    TCustomDebugger* chrome = nullptr;
    ASSERT_TRUE(DebuggerManager().FindDebugger("chrome", chrome));
    // The cast is valid because SetUp registered this engine as a TStandInDebugger. The flag is
    // set before the reload, as the commands take their Console value when the file is read.
    static_cast<TStandInDebugger*>(chrome)->Console = true;
    Write("<Config><html><chrome id=\"1001\" caption=\"a\"/></html><python><chrome id=\"1002\" caption=\"p\"/>"
          "</python></Config>");
    Reload();
    auto c = Commands();
    EXPECT_TRUE(c["a"].Console);
    EXPECT_TRUE(c["p"].Console);
}

TEST_F(DebugConfigTest, AnotherRootGivesNothingAndIsNotWritten) {
    const std::string text = "<Other><js><nodejs_8 caption=\"A\"/></js></Other>";
    Write(text);
    // The engine has no id and would be numbered under a Config root, so the unchanged text shows
    // that the root is checked first.
    EXPECT_FALSE(Reload());
    EXPECT_TRUE(DebuggerManager().DebugCommands().empty());
    EXPECT_EQ(Read(), text);
}

TEST_F(DebugConfigTest, AMalformedFileIsSilentAtStartUpAndShownFromTheEditor) {
    Write("<Config><js>");
    LoadDebugConfig();
    EXPECT_TRUE(Errors.empty());
    EXPECT_TRUE(DebuggerManager().DebugCommands().empty()) << "the list stays unset";
    // Read once: a second load does nothing, also after the file was mended.
    Write("<Config><js><nodejs_8 id=\"1001\" caption=\"A\"/></js></Config>");
    LoadDebugConfig();
    EXPECT_TRUE(DebuggerManager().DebugCommands().empty());
    // Broken again because the file was mended above, and Reload, which does read it anew, has to
    // meet the error.
    Write("<Config><js>");
    Reload();
    // Exactly one message: the silent loads before added none.
    EXPECT_EQ(Errors.size(), 1u);
}

TEST_F(DebugConfigTest, TheEngineLineIsFoundByIdAndTheErrorShown) {
    const std::string text = "<Config>\n <html>\n  <chrome id=\"1001\"/>\n  <chrome\n   id=\"1002\"/>\n </html>\n</Config>";
    EXPECT_EQ(FindDebugEngineLine(text, "chrome", 1002), 4);
    EXPECT_EQ(FindDebugEngineLine(text, "chrome", 1001), 3);
    EXPECT_EQ(FindDebugEngineLine(text, "firefox_40", 1001), 1);
    EXPECT_EQ(FindDebugEngineLine(text, "chrome", 7), 1);
}

}  // namespace
}  // namespace orvik::test
