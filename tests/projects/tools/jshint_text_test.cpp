// What JSHint is given for a file: a page's scripts at their own places, other files as they are.
#include "projects/tools/js_code_tools.h"

#include <gtest/gtest.h>

#include <fstream>

#include "parsers/ipc/ipc_tool_mode.h"
#include "support/test_util.h"

namespace orvik {
namespace {

TEST(JsHintTextTest, APageKeepsOnlyItsScriptsWhereTheyStand) {
    const std::string page =
        "<!DOCTYPE html>\r\n<html><head>\n<script>\nvar a = 1;\n</script>\n"
        "<script type=\"text/vbscript\">Dim x</script>\n"
        "<script src=\"lib.js\"></script>\n</head>\n<body><p>Hi</p></body></html>\n";
    std::string checked;
    ASSERT_TRUE(BlankHtmlForJsHint(page, checked));
    ASSERT_EQ(checked.size(), page.size());
    const size_t code = page.find("var a = 1;");
    EXPECT_EQ(checked.substr(code, 10), "var a = 1;");
    for (size_t i = 0; i < page.size(); ++i) {
        if (i >= code && i < code + 10) continue;
        if (page[i] == '\r' || page[i] == '\n') EXPECT_EQ(checked[i], page[i]) << i;
        else EXPECT_EQ(checked[i], ' ') << "left in at " << i << ": " << page[i];
    }
}

TEST(JsHintTextTest, APageWithoutScriptsHasNothingToCheck) {
    std::string checked = "old";
    for (const char* page : {"<html><body><p>no scripts</p></body></html>",
                             "<script src=\"lib.js\"></script>",
                             "<script language=\"VBScript\">Dim x</script>",
                             "<script>  \n  </script>"}) {
        EXPECT_FALSE(BlankHtmlForJsHint(page, checked)) << page;
        EXPECT_TRUE(checked.empty()) << page;
    }
}

TEST(JsHintTextTest, ScriptFilesAreCheckedAsTheyAre) {
    // Markup in a script's string is code: JSHint gets the text as it is and finds nothing.
    TempDir dir;
    const std::string text = "var s = \"<b>\";\nfunction f() { return s; }\nf();\n";
    for (const char* name : {"a.js", "data.json"}) {
        const std::string path = dir.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        std::string report = "old";
        ASSERT_TRUE(RunJsHintOnFile(path, report, "")) << name;
        EXPECT_EQ(report, "") << name;
    }
    FreeIpcJsCodeTools();
    IpcToolMode = false;
}

// The real JSHint in the shared node context, as "-jshint" runs it: findings of a page name the page's own lines and columns.
TEST(JsHintTextTest, TheRealRunReportsAPagesScriptFindingsAtTheirPlaces) {
    TempDir dir;
    const std::string page =
        "<!DOCTYPE html>\n"
        "<html><body><div>text</div>\n"
        "<script>\n"
        "  var a = 1\n"
        "</script></body></html>\n";
    auto write = [&](const std::string& name) {
        const std::string path = dir.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << page;
        return path;
    };
    std::string report;
    ASSERT_TRUE(RunJsHintOnFile(write("page.html"), report, ""));
    EXPECT_NE(report.find("line 4 column 12"), std::string::npos) << report;  // the missing semicolon
    EXPECT_EQ(report.find('\n'), std::string::npos) << "only the script's finding: " << report;

    // The same text as a script file is code, markup and all.
    ASSERT_TRUE(RunJsHintOnFile(write("page.js"), report, ""));
    EXPECT_NE(report.find("line 1 "), std::string::npos) << report;
    FreeIpcJsCodeTools();
    IpcToolMode = false;
}

}  // namespace
}  // namespace orvik
