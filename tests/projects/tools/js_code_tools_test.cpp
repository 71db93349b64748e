// JSHint and the beautifier as the tool process runs them (the tool-process classes in this process
// with the real scripts in the shared Node context), and through the real tool process ("-ipc").
#include "projects/tools/js_code_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "codemodel/languages/language_sections_hook.h"
#include "codemodel/startup/code_model_startup.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_mode.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "support/user_env_fixture.h"

namespace orvik {
namespace {

const std::string kSource = ORVIK_SOURCE_DIR;

class JsCodeToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        ResetUserDataFolderCache();
        std::filesystem::create_directories(User.Tmp.Path() + "/prog");
        std::filesystem::create_directory_symlink(kSource + "/data", User.Tmp.Path() + "/prog/data");
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        IpcToolMode = true;
        Dir = User.Tmp.Path() + "/work/";
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override {
        FreeIpcJsCodeTools();
        SetJsHintNodeMajorForTests(0);
        IpcToolMode = false;
        SetProgramFolder("");
        ResetUserDataFolderCache();
    }
    std::string Hint(const std::string& name, const std::string& text, int hostKind, bool* ok = nullptr) {
        std::string result;
        const bool done = RunJsCodeTool(IpcJsHintTool(), text, Dir + name, result, hostKind, "");
        if (ok) *ok = done;
        else EXPECT_TRUE(done) << name;
        return result;
    }

    TIsolatedUser User;
    std::string Dir;
};

TEST_F(JsCodeToolsTest, TheTextJSHintIsGiven) {
    // The directive of the host kind, and the line offset that brings findings back to the document.
    const struct {
        std::string Name, Text;
        int HostKind, NodeMajor;
        std::string Expected;  // the first finding's start
    } cases[] = {
        {"a.js", "var a = 1\n", 4, 8, "line 1 column 10"},                 // directive, offset -1
        {"b.js", "#!/usr/bin/env node\nvar a = 1\n", 4, 8, "line 2 column 10"},  // offset 0
        {"c.js", "var a = 1\n", 1, 0, "line 1 column 10"},
        {"d.js", "var a = 1\n", 3, 0, "line 1 column 10"},
        {"e.js", "var a = 1\n", 4, 0, "line 1 column 10"},                 // node unknown: none
        {"f.js", "#!/bin/node\r\n\r\nvar b = 2\r\n", 0, 0, "line 3 column 10"},
    };
    for (const auto& c : cases) {
        SetJsHintNodeMajorForTests(c.NodeMajor);
        const std::string report = Hint(c.Name, c.Text, c.HostKind);
        EXPECT_EQ(report.compare(0, c.Expected.size(), c.Expected), 0) << c.Name << ": " << report;
    }
    const struct {
        int Host, Major;
        std::string Directive;
    } directives[] = {
        {4, 3, ""}, {4, 4, "/*jshint esversion:6 */\r\n"}, {4, 8, "/*jshint esversion:8 */\r\n"},
        {4, 10, "/*jshint esversion:9 */\r\n"}, {4, 12, "/*jshint esversion:10 */\r\n"},
        {4, 20, "/*jshint esversion:11 */\r\n"}, {4, 0, ""}, {1, 0, "/*jshint browser:true */\r\n"},
        {3, 0, "/*jshint wsh:true */\r\n"}, {0, 20, ""}, {5, 20, ""},
    };
    for (const auto& d : directives) EXPECT_EQ(JsHintDirective(d.Host, d.Major), d.Directive) << d.Host << " " << d.Major;
    // Node 12 runs optional chaining's older relatives; a fixed esversion 6 would report async functions.
    SetJsHintNodeMajorForTests(20);
    EXPECT_EQ(Hint("g.js", "async function f() { await f(); }\nconst o = {a: 1};\nconst b = o?.a;\n", 4), "");
}

TEST_F(JsCodeToolsTest, APageGivesOnlyItsJavaScriptBlocksAtTheirPlaces) {
    const std::string page =
        "<html><head><title>\xC3\xA9t\xC3\xA9</title><script>var a = 1\n</script>\n"
        "<script language=\"VBScript\">Dim x</script>\n"
        "</head></html>\n";
    std::string prepared;
    ASSERT_TRUE(BlankHtmlForJsHint(page, prepared));
    EXPECT_EQ(std::count(prepared.begin(), prepared.end(), '\n'), std::count(page.begin(), page.end(), '\n'));
    EXPECT_EQ(prepared.find("Dim"), std::string::npos);
    // Two accented letters are two blanks: the script's column is its column in the line's characters.
    EXPECT_EQ(prepared.find("var a"), std::string("<html><head><title>ete</title><script>").size());
    const std::string report = Hint("p.html", page, 1);
    EXPECT_EQ(report.compare(0, 16, "line 1 column 48"), 0) << report;
    EXPECT_EQ(report.find('\n'), std::string::npos) << report;
    // No script: true, nothing to say; an empty document calls no script.
    bool ok = false;
    EXPECT_EQ(Hint("q.html", "<p>hi</p>\n", 1, &ok), "");
    EXPECT_TRUE(ok);
    const int sent = IpcJsHintTool()->OptionsSent();
    EXPECT_EQ(Hint("empty.js", "", 0, &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(IpcJsHintTool()->OptionsSent(), sent) << "an empty document reaches no script";
    // JSX markup is blanked (the tool process installs the JSX scan with its handlers).
    RegisterJsCodeToolProcs();
    std::string jsx = "const e = <div className=\"x\">{a}</div>;\n";
    const size_t size = jsx.size();
    BlankJsxParts(jsx);
    SetScanTextSectionsHook(nullptr);
    EXPECT_EQ(jsx.size(), size);
    EXPECT_EQ(jsx.find("div"), std::string::npos) << jsx;
    std::string shebang = "#!/usr/bin/env node\r\nx();\n";
    EXPECT_TRUE(RemoveShebangLine(shebang));
    EXPECT_EQ(shebang, "x();\n");
}

TEST_F(JsCodeToolsTest, OptionsGoToTheScriptWhenTheEffectiveConfigurationChanges) {
    TIsolatedUser::WriteFile(Dir + ".jshintrc", "{ // semicolons may go\n \"asi\": true }\n");
    EXPECT_EQ(Hint("a.js", "var a = 1\n", 0), "") << "asi from the project's .jshintrc";
    const int sent = IpcJsHintTool()->OptionsSent();
    EXPECT_EQ(Hint("b.js", "var b = 1\n", 0), "");
    EXPECT_EQ(IpcJsHintTool()->OptionsSent(), sent) << "the same configuration is sent once";
    TIsolatedUser::WriteFile(Dir + ".jshintrc", "{ \"asi\": false }\n");
    EXPECT_NE(Hint("b.js", "var b = 1\n", 0), "");
    EXPECT_EQ(IpcJsHintTool()->OptionsSent(), sent + 1);
    // package.json's member counts as a configuration.
    TIsolatedUser::WriteFile(Dir + "pkg/package.json", "{\"name\":\"p\",\"jshintConfig\":{\"asi\":true}}");
    EXPECT_EQ(Hint("pkg/c.js", "var c = 1\n", 0), "");
}

TEST_F(JsCodeToolsTest, TheBeautifierFormatsByModeWithTheProjectsConfiguration) {
    TjsBeautify* tool = IpcJsBeautifyTool();
    ASSERT_TRUE(tool->Enabled());
    const struct {
        int Mode;
        std::string Text, Expected;
        bool Ok;
    } cases[] = {
        {0, "function f(){return 1}", "function f() {\n  return 1\n}", true},
        {1, "<div><p>x</p></div>", "<div>\n  <p>x</p>\n</div>", true},
        {2, "a{color:red}", "a {\n  color: red\n}", true},
        {3, "a{color:red}", "", false},
    };
    for (const auto& c : cases) {
        std::string result;
        EXPECT_EQ(RunJsCodeTool(tool, c.Text, Dir + "x", result, c.Mode, "{\"indent_size\":2}"), c.Ok) << c.Mode;
        EXPECT_EQ(result, c.Expected) << c.Mode;
    }
    // A project ".jsbeautifyrc" applies (the editor's own options still win where given).
    TIsolatedUser::WriteFile(Dir + "proj/.jsbeautifyrc", "{\"brace_style\":\"expand\"}");
    std::string result;
    ASSERT_TRUE(RunJsCodeTool(tool, "if (a) { b(); }", Dir + "proj/y.js", result, 0, "{\"indent_size\":2}"));
    EXPECT_EQ(result, "if (a)\n{\n  b();\n}");
}

TEST_F(JsCodeToolsTest, AMissingOrThrowingScriptAnswersFalse) {
    // A missing script: the tool stays off, the reason is in the log, every request answers false.
    std::filesystem::remove(User.Tmp.Path() + "/prog/data");
    std::filesystem::create_directories(User.Tmp.Path() + "/prog/data/tools");
    std::string result;
    EXPECT_FALSE(IpcJsHintTool()->Enabled());
    EXPECT_FALSE(RunJsCodeTool(IpcJsHintTool(), "var a;", Dir + "a.js", result, 0, ""));
    EXPECT_FALSE(RunJsCodeTool(IpcJsHintTool(), "var b;", Dir + "b.js", result, 0, ""));
    FreeIpcJsCodeTools();

    // A script that throws on one text answers false, and the next request runs.
    const std::string data = User.Tmp.Path() + "/prog/data/";
    std::filesystem::create_directory_symlink(kSource + "/data/node_modules", data + "node_modules");
    TIsolatedUser::WriteFile(data + "tools/jshint_tool.js",
                             "module.exports = { setOpts() {}, setAltOpts() {},\n"
                             "  qxJsHint(t) { if (t.includes('boom')) throw new Error('boom'); return 'ok'; } };\n");
    ASSERT_TRUE(IpcJsHintTool()->Enabled());
    EXPECT_FALSE(RunJsCodeTool(IpcJsHintTool(), "boom", Dir + "a.js", result, 0, ""));
    EXPECT_TRUE(RunJsCodeTool(IpcJsHintTool(), "fine", Dir + "b.js", result, 0, ""));
    EXPECT_EQ(result, "ok");
}

// The real tool process: the program started with "-ipc" answers kinds 2 and 3.
TEST_F(JsCodeToolsTest, TheToolProcessRunsJSHintAndTheBeautifier) {
    IpcToolMode = false;
    IpcToolHooks().Program = ORVIK_PROGRAM;
    std::string result;
    ASSERT_TRUE(IpcToolRequest(IpcToolKindJsHint, Dir + "a.js", "var a = 1\n", result, 0, ""));
    EXPECT_EQ(result.compare(0, 16, "line 1 column 10"), 0) << result;
    ASSERT_TRUE(IpcToolRequest(IpcToolKindBeautifier, Dir + "a.css", "a{color:red}", result, 2, "{\"indent_size\":2}"));
    EXPECT_EQ(result, "a {\n  color: red\n}");
    for (uint8_t kind : {IpcToolKindJsHint, IpcToolKindBeautifier}) ResetIpcTool(kind);
    IpcToolHooks().Program.clear();
}

// Option files of older versions go from the shared common folder; other files there stay, and
// a version not above 6.5 (which still read them) leaves them.
TEST_F(JsCodeToolsTest, OldOptionFilesLeaveTheSharedCommonFolder) {
    const std::string common = IncludeTrailingPathDelimiter(GetVendorCommonFolder(true));
    for (const char* name : {"jshint_opts.js", "jsb_opts.js", "codecomp.ini"}) {
        std::ofstream out(common + name);
        out << "x";
    }
    DeleteOldJsToolOptionFiles(6.5);
    EXPECT_TRUE(std::filesystem::exists(common + "jshint_opts.js"));
    EXPECT_TRUE(std::filesystem::exists(common + "jsb_opts.js"));
    DeleteOldJsToolOptionFiles(6.9);
    EXPECT_FALSE(std::filesystem::exists(common + "jshint_opts.js"));
    EXPECT_FALSE(std::filesystem::exists(common + "jsb_opts.js"));
    EXPECT_TRUE(std::filesystem::exists(common + "codecomp.ini"));
    // Nothing to delete is no error.
    DeleteOldJsToolOptionFiles(6.9);
}

}  // namespace
}  // namespace orvik
