/*
 * Checks which code tools run for a document, which options and mode the beautifier gets, and
 * which editing commands are enabled. RunCodeChecks works through the ICodeCheckRunner interface,
 * so a recording runner can stand in for the real tools and show their order. The command rules
 * are tested as functions of a TEditCommandState, with no editor or window needed. Most tests are
 * tables whose label goes into the trace of a failure.
 */
#include "shell/commands/code_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/commands/update_rules.h"

namespace orvik::test {
namespace {

// Notes each tool call in order and runs nothing. The async flag of tidy becomes part of the noted
// text, so the tables check it too.
class TRecordingRunner : public ICodeCheckRunner {
public:
    bool Stopping = false;
    int TextFetches = 0;
    bool Cleared = false;
    std::vector<std::string> Calls;

    void ClearEditedMark() override { Cleared = true; }
    bool ShuttingDown() override { return Stopping; }
    std::string FetchText() override {
        ++TextFetches;
        return "text";
    }
    void RunHtmlTidy(const std::string& text, bool async) override {
        Calls.push_back(std::string("tidy") + (async ? " async" : ""));
    }
    void RunJsHint(const std::string&) override { Calls.push_back("JSHint"); }
    void RunCodeTool(const std::string& name, const std::string&) override { Calls.push_back(name); }
};

TEST(CodeChecksTest, ToolsByDocumentType) {
    struct TCase {
        const char* What;
        TCodeCheckDocument Doc;
        std::vector<std::string> Calls;
    };
    // The language number alone does not pick the tools: JavaScript, JSON and TypeScript share 6
    // and differ by file type. Likewise HTML and the XML-like markup share 1, but the markup gets
    // no JSHint.
    const TCase cases[] = {
        {"JavaScript", {6, ftJavaScript}, {"JSHint", "EsLint"}},
        {"JSON", {6, ftJSON}, {"JSHint"}},
        {"TypeScript", {6, ftTypeScript}, {"TSLint"}},
        {"TypeScript React", {6, ftTypeScriptReact}, {"TSLint"}},
        {"CSS", {4, ftCSS}, {"CSSLint", "StyleLint"}},
        {"HTML application", {1, ftHTA}, {"tidy async", "JSHint"}},
        {"HTML", {1, ftHTML}, {"tidy async", "JSHint"}},
        {"XML-like markup", {1, 40}, {"tidy async"}},
        {"Python", {8, 50}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TRecordingRunner runner;
        RunCodeChecks(c.Doc, runner);
        EXPECT_TRUE(runner.Cleared);
        EXPECT_EQ(runner.Calls, c.Calls);
        // JavaScript runs two tools and may still fetch once; Python runs none, so zero fetches
        // are accepted too.
        EXPECT_LE(runner.TextFetches, 1) << "the text is fetched once per pass";
    }
    // On shutdown the edited mark is still cleared, but no tool is started.
    TRecordingRunner stopping;
    stopping.Stopping = true;
    RunCodeChecks({6, ftJavaScript}, stopping);
    EXPECT_TRUE(stopping.Cleared);
    EXPECT_TRUE(stopping.Calls.empty());
}

TEST(CodeChecksTest, BeautifierOptionsAndModes) {
    // The line end is escaped twice: the text holds \\r\\n, which a JSON parser turns into
    // backslash sequences, not into real line end characters. A wrap length of 0 leaves
    // "wrap_line_length" out; 120 writes it.
    EXPECT_EQ(BeautifierOptionsText(true, 4, false, 1, 0),
              "{\"indent_with_tabs\":true,\"indent_size\":4,\"end_with_newline\":false,\"eol\":\"\\\\r\\\\n\"}");
    std::string wrapped = BeautifierOptionsText(false, 2, true, 0, 120);
    EXPECT_EQ(wrapped, "{\"indent_with_tabs\":false,\"indent_size\":2,\"end_with_newline\":true,\"eol\":\"\\\\n\","
                       "\"wrap_line_length\":120}");
    EXPECT_EQ(BeautifierModeOf(1), 1);
    EXPECT_EQ(BeautifierModeOf(3), 0);
    EXPECT_EQ(BeautifierModeOf(6), 0);
    EXPECT_EQ(BeautifierModeOf(4), 2);
    EXPECT_EQ(BeautifierModeOf(2), -1);
}

TEST(UpdateRulesTest, DocumentStates) {
    // The variants are copies of source with one flag changed, so a differing result in the table
    // comes from that flag. The table holds references to these locals.
    TEditCommandState none;
    TEditCommandState source{true, false, true, false, false, false, 6};
    TEditCommandState readOnly = source;
    readOnly.ReadOnly = true;
    TEditCommandState design{true, false, false, true, false, false, 1};
    TEditCommandState selected = source;
    selected.HasSelection = true;
    TEditCommandState focused = source;
    focused.EditorFocused = true;
    struct TCase {
        const char* What;
        const TEditCommandState& State;
        bool SE, SEIgnoreRO, SEFocused, SelAvail, WB;
    };
    // Read-only blocks OnlySE_Update but not the variant that ignores it. The design view enables
    // OnlyWB_Update and turns the source commands off.
    const TCase cases[] = {
        {"no document", none, false, false, false, false, false},
        {"source", source, true, true, false, false, false},
        {"read-only", readOnly, false, true, false, false, false},
        {"design view", design, false, false, false, false, true},
        {"selection", selected, true, true, false, true, false},
        {"focused", focused, true, true, true, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(OnlySE_Update(c.State), c.SE);
        EXPECT_EQ(OnlySEIgnoreReadOnly_Update(c.State), c.SEIgnoreRO);
        EXPECT_EQ(OnlySEFocused_Update(c.State), c.SEFocused);
        EXPECT_EQ(OnlySE_SelAvail(c.State), c.SelAvail);
        EXPECT_EQ(OnlyWB_Update(c.State), c.WB);
    }
    // The code tools by language.
    for (int lang : {1, 4, 6, 8}) {
        SCOPED_TRACE(lang);
        TEditCommandState s = source;
        s.Language = lang;
        EXPECT_EQ(JsBeautifierEnabled(s), lang == 1 || lang == 4 || lang == 6);
        EXPECT_EQ(HtmlTidyEnabled(s), lang == 1);
        EXPECT_EQ(JsHintEnabled(s), lang == 1 || lang == 6);
        EXPECT_FALSE(JsBeautifierEnabled(none));
    }
    // F1 while the completion list is shown follows the context-help flag alone.
    TEditCommandState completion = source;
    completion.CompletionShown = true;
    EXPECT_FALSE(ContextHelpEnabled(completion, true));
    completion.ContextHelpAvailable = true;
    EXPECT_TRUE(ContextHelpEnabled(completion, false));
    // Without the completion list the second argument counts: source has the flag unset and is
    // still enabled.
    EXPECT_TRUE(ContextHelpEnabled(source, true));
}

}  // namespace
}  // namespace orvik::test
