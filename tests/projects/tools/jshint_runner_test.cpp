#include "projects/tools/jshint_runner.h"

#include <gtest/gtest.h>

#include <fstream>

#include "projects/tools/js_tools.h"
#include "support/test_util.h"

namespace orvik::test {
namespace {

std::string Write(const TempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// JSHint runs in the shared node context on the real library.
TEST(JsHintRunnerTest, PagesAreCheckedOnTheirScriptsAtThePagesOwnLinesAndColumns) {
    TempDir dir;
    const std::string page =
        "<!DOCTYPE html>\n"
        "<html><body><div>text</div>\n"
        "<script type=\"text/template\">not { script</script>\n"
        "<script>\n"
        "  var a = 1\n"
        "</script></body></html>\n";
    std::string report;
    ASSERT_TRUE(RunJsHintOnFile(Write(dir, "page.html", page), report, ""));
    // Two blanks and the nine characters of "var a = 1" put the end of the statement at column 12.
    EXPECT_NE(report.find("line 5 column 12"), std::string::npos) << report;  // the missing semicolon
    EXPECT_EQ(report.find('\n'), std::string::npos) << "only the script's finding: " << report;

    // The same text as a script file is read as code, markup and all.
    ASSERT_TRUE(RunJsHintOnFile(Write(dir, "page.js", page), report, ""));
    EXPECT_NE(report.find("line 1 "), std::string::npos) << report;

    ASSERT_TRUE(RunJsHintOnFile(Write(dir, "clean.htm", "<p>no script here</p>\n"), report, ""));
    EXPECT_EQ(report, "");
    StopJsTools();
}

TEST(JsHintRunnerTest, OnlyPageTypesAskForTheScriptsAlone) {
    EXPECT_EQ(JsHintOptionsFor(3), "{\"extract\":true}");
    EXPECT_EQ(JsHintOptionsFor(6), "{\"extract\":true}");
    EXPECT_EQ(JsHintOptionsFor(11), "");
    EXPECT_EQ(JsHintOptionsFor(29), "");
}

}  // namespace
}  // namespace orvik::test
