// The rules of inserting a chosen entry that need no editor.
#include <gtest/gtest.h>

#include "documents/services/completion_choice_rules.h"

using namespace orvik;

namespace {

// Tables and small samples check the decisions made when a chosen entry is inserted: whether a key
// counts as plain in a smart-key mode, which quote or statement end to add, how markers and
// selectors are taken apart, how a name moves between annotation lines, and how a snippet's
// indentation is converted. Each test calls its functions directly and shares no state with the
// others.
TEST(CompletionChoiceRules, SmartKeyModes) {
    struct Case {
        int Mode;
        char Typed;
        bool Alt;
        bool Plain;
    };
    // Enter shows the modes apart: it is plain in 0 and 1, not in 2, and in 3 only with Alt. Mode
    // 9 gives false even with Alt.
    const Case cases[] = {
        {0, '\r', false, true}, {0, '.', false, true},  {1, '\0', false, true}, {1, '\r', false, true},
        {1, '\t', false, false}, {2, '\t', false, true}, {2, '\r', false, false}, {3, '\r', true, true},
        {3, '\r', false, false}, {9, '\r', true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(SmartKeyPlain(c.Mode, c.Typed, c.Alt), c.Plain) << c.Mode << " " << int(c.Typed);
}

TEST(CompletionChoiceRules, QuotesAndStatementEnds) {
    EXPECT_EQ(SecondListQuote('\'', '"'), '\'');
    EXPECT_EQ(SecondListQuote('"', '\''), '"');
    EXPECT_EQ(SecondListQuote('\0', '\''), '\'');
    // A quote in the first argument wins, then one in the second. When neither is a quote, the
    // double quote is the fallback.
    EXPECT_EQ(SecondListQuote('\0', 'x'), '"');
    struct Case {
        char Follow, Next;
        bool Nested;
        std::string End;
    };
    // Before a blank, nesting turns the semicolon into a comma.
    const Case cases[] = {
        {' ', ' ', false, ";"}, {' ', ' ', true, ","}, {')', ' ', true, ""}, {'.', ' ', false, ""},
        {';', ' ', false, ""},  {'v', 'v', false, ""}, {'v', ' ', false, ";"}, {'{', ' ', false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptStatementEnd(c.Follow, c.Next, c.Nested), c.End) << c.Follow;
}

TEST(CompletionChoiceRules, MarkersAndClassNames) {
    const TEntryMarker a = SplitEntryMarker(" css_Classes = 0 ");
    EXPECT_EQ(a.Marker, "css_Classes");
    EXPECT_EQ(a.Param, "0");
    EXPECT_EQ(SplitEntryMarker("htm_Tags").Param, "");
    const std::vector<std::string> selectors = {"div.box > p", ".note:hover, a.link", "#id .box", "p"};
    // The result is sorted and names ".box" once though two selectors hold it. Tags, ids and
    // ":hover" are dropped.
    EXPECT_EQ(ClassNamesOfSelectors(selectors, true), (std::vector<std::string>{".box", ".link", ".note"}));
    EXPECT_EQ(ClassNamesOfSelectors(selectors, false), (std::vector<std::string>{"box", "link", "note"}));
}

TEST(CompletionChoiceRules, AnnotationPlans) {
    const std::string prefix = "//@varType ";
    const std::vector<std::string> lines = {"//@varType Foo=a,b", "var a;", "//@varType Bar=c", "//@varType Baz=a"};
    const TVarTypeAnnotationPlan p = PlanVarTypeAnnotation(lines, prefix, "Bar", "a");
    EXPECT_EQ(p.LastAnnotationLine, 3);
    EXPECT_EQ(p.TargetLine, 2);
    // The new name is appended to the list already there.
    EXPECT_EQ(p.TargetText, "Bar=c,a");
    EXPECT_EQ(p.SourceLine, 0);  // the first other line that lists the name
    EXPECT_EQ(p.SourceText, "Foo=b");
    const TVarTypeAnnotationPlan none = PlanVarTypeAnnotation({"var a;"}, prefix, "Foo", "a");
    EXPECT_EQ(none.LastAnnotationLine, -1);
    EXPECT_EQ(none.TargetLine, -1);
    EXPECT_EQ(none.SourceLine, -1);
    // A Python comment marker, and a lone name that empties its line.
    const TVarTypeAnnotationPlan py = PlanVarTypeAnnotation({"#@varType Foo=a"}, "#@varType ", "Bar", "a");
    EXPECT_EQ(py.SourceLine, 0);
    EXPECT_EQ(py.SourceText, "");
}

TEST(CompletionChoiceRules, SnippetTextFollowsTheEditorsTabs) {
    EXPECT_EQ(AdjustSnippetText("a\n\tb", false, 4), "a\n    b");
    // Eight spaces at a tab size of 4 make two tabs.
    EXPECT_EQ(AdjustSnippetText("a\n        b", true, 4), "a\n\t\tb");
}

}  // namespace
