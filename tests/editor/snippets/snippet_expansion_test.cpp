/*
 * Checks the steps that turn a snippet body into editor text: finding the start of the typed
 * token, building an indentation from the text before it, and preparing the insertion with its
 * caret and cells. ScanSnippetPlaceholders rewrites the lines in place and returns cells whose
 * columns fit the rewritten text. PrepareSnippetInsertion adds the indentation and, when its last
 * argument is true, handles placeholders too; the "|" mark gives the caret when none are found.
 * Lines and columns count from 0, and columns are in bytes.
 */
#include <gtest/gtest.h>

#include "editor/snippets/snippet_expansion.h"

#include <cstdlib>

using namespace orvik;

namespace {

TEST(SnippetExpansion, TokenStartAndIndent) {
    EXPECT_EQ(SnippetTokenStart("    for", 7, "()[]{}."), 4);
    // The token starts just after the nearest blank or listed delimiter before the caret. Here the
    // "." is at column 5, so the result is 6.
    EXPECT_EQ(SnippetTokenStart("x = a.fo", 8, "()[]{}."), 6);
    EXPECT_EQ(SnippetTokenStart("f(", 2, "()[]{}."), 2);  // empty token
    EXPECT_EQ(SnippetTokenStart("ab", 5, "()[]{}."), 5);  // caret past the line's end
    EXPECT_EQ(SnippetTokenStart("\xC3\xA9t\xC3\xA9", 5, "()[]{}."), 0);

    EXPECT_EQ(BuildSnippetIndent("    for", 4), "    ");
    // A tab is kept so that the indentation lines up at any tab width; the other four characters
    // before column 5 each become a space.
    EXPECT_EQ(BuildSnippetIndent("\tx = fo", 5), "\t    ");
    EXPECT_EQ(BuildSnippetIndent("\xC3\xA9 fo", 3), "  ");  // one space per character
    EXPECT_EQ(BuildSnippetIndent("ab", 4), "    ");          // spaces make up a short line
    EXPECT_EQ(BuildSnippetIndent("", 3), "   ");
    EXPECT_EQ(BuildSnippetIndent("abc", 0), "");
}

TEST(SnippetExpansion, CaretMarkAndIndentation) {
    const TSnippetInsertion ins = PrepareSnippetInsertion("if (x) {\r\n  |\r\n}", "    ", false);
    // The first line gets no indentation because it goes in where the token stood; later lines get
    // four spaces. The mark stood at column 2 of its own line, so the caret column is 4 + 2 = 6.
    EXPECT_EQ(ins.Text, "if (x) {\r\n      \r\n    }");
    ASSERT_TRUE(ins.Caret.Set);
    EXPECT_EQ(ins.Caret.Line, 1);
    EXPECT_EQ(ins.Caret.Col, 6);
    EXPECT_FALSE(ins.Placeholders);

    // a mark on the first line is relative to the token's start
    const TSnippetInsertion first = PrepareSnippetInsertion("log(|);", "    ", false);
    EXPECT_EQ(first.Text, "log();");
    EXPECT_EQ(first.Caret.Line, 0);
    EXPECT_EQ(first.Caret.Col, 4);

    // a trailing line break is not inserted (without indentation)
    EXPECT_EQ(PrepareSnippetInsertion("a\r\nb\r\n", "", false).Text, "a\r\nb");
    EXPECT_EQ(PrepareSnippetInsertion("a\n", "", false).Text, "a");
    EXPECT_FALSE(PrepareSnippetInsertion("abc", "", false).Caret.Set);
    // only the first mark is the caret
    EXPECT_EQ(PrepareSnippetInsertion("a|b|c", "", false).Text, "ab|c");
}

TEST(SnippetExpansion, DollarBeforeParenthesisStaysLiteral) {
    const TSnippetInsertion ins = PrepareSnippetInsertion("$(document).ready(|);", "", true);
    // "$(" is no placeholder form, so even with placeholders turned on the body counts as having
    // none, and "|" is still taken as the caret. "$(document).ready(" is 18 characters long, hence
    // column 18.
    EXPECT_FALSE(ins.Placeholders);
    EXPECT_TRUE(ins.Cells.empty());
    EXPECT_EQ(ins.Text, "$(document).ready();");  // the caret mark applies
    EXPECT_EQ(ins.Caret.Col, 18);
}

// "let " takes four columns, so the first cell spans 4 to 8, the end being exclusive; " = " adds
// three, so the second spans 11 to 15. Both share group 1, and only the first is flagged as its
// first.
TEST(SnippetExpansion, NumberedDefaultTwiceGivesTwoCells) {
    std::vector<std::string> lines = {"let ${1:name} = ${1:name};"};
    const TSnippetPlaceholders p = ScanSnippetPlaceholders(lines);
    EXPECT_EQ(lines[0], "let name = name;");
    ASSERT_EQ(p.Cells.size(), 2u);
    EXPECT_EQ(p.Cells[0].Group, 1);
    EXPECT_EQ(p.Cells[0].StartCol, 4);
    EXPECT_EQ(p.Cells[0].EndCol, 8);
    EXPECT_TRUE(p.Cells[0].FirstInGroup);
    EXPECT_EQ(p.Cells[1].StartCol, 11);
    EXPECT_EQ(p.Cells[1].EndCol, 15);
    EXPECT_FALSE(p.Cells[1].FirstInGroup);
    EXPECT_FALSE(p.FinalCaret.Set);
}

struct TPlaceholderCase {
    const char* Line;
    const char* Expected;
    int Cells;
};

// Numbered forms give a cell, while a variable gives only its text, or nothing when it is unset.
// Blanks around a default or a choice list are trimmed, and a list goes in whole, commas included.
// Malformed forms stay as typed.
TEST(SnippetExpansion, PlaceholderForms) {
    setenv("ORVIK_SNIPPET_USER", "ann", 1);
    // Removed explicitly, so that the "[]" case does not depend on the environment the tests run
    // in.
    unsetenv("ORVIK_SNIPPET_UNSET");
    const TPlaceholderCase cases[] = {
        {"${1|a,b|}", "a,b", 1},
        {"${ 2 | x , y | }", "x , y", 1},
        {"${1: spaced }!", "spaced!", 1},
        {"$1-$2", "-", 2},
        {"${ORVIK_SNIPPET_USER}", "ann", 0},
        {"[${ORVIK_SNIPPET_UNSET}]", "[]", 0},
        {"${unclosed", "${unclosed", 0},
        {"${a{b}", "${a{b}", 0},   // braces holding a "{"
        {"$$", "$$", 0},
        {"cost: 5$", "cost: 5$", 0},
        {"${12:x}", "x", 0},       // no group beyond 9
        {"$12", "2", 1},           // "$1" and a literal 2
        {"${1:a$2b}", "ab", 2},    // a default is scanned again
    };
    for (const TPlaceholderCase& c : cases) {
        std::vector<std::string> lines = {c.Line};
        const TSnippetPlaceholders p = ScanSnippetPlaceholders(lines);
        EXPECT_EQ(lines[0], c.Expected) << c.Line;
        EXPECT_EQ(int(p.Cells.size()), c.Cells) << c.Line;
    }
}

TEST(SnippetExpansion, HomeVariable) {
    const char* home = std::getenv("HOME");
    // Stops here on a null pointer, which the string concatenation below could not take.
    ASSERT_NE(home, nullptr);
    std::vector<std::string> lines = {"cd ${HOME}/src"};
    const TSnippetPlaceholders p = ScanSnippetPlaceholders(lines);
    EXPECT_EQ(lines[0], std::string("cd ") + home + "/src");
    // Found also covers variables, so it can be true while there are no cells.
    EXPECT_TRUE(p.Found);
    EXPECT_TRUE(p.Cells.empty());
}

// The default "a$2b" is four columns long. Once "$2" is replaced by nothing, the cell of group 1
// has to shrink to end at 2, and the cell of group 2 is left empty at column 1.
TEST(SnippetExpansion, CellsFollowLaterReplacements) {
    std::vector<std::string> lines = {"${1:a$2b}"};
    const TSnippetPlaceholders p = ScanSnippetPlaceholders(lines);
    ASSERT_EQ(p.Cells.size(), 2u);
    EXPECT_EQ(p.Cells[0].Group, 1);  // "ab"
    EXPECT_EQ(p.Cells[0].StartCol, 0);
    EXPECT_EQ(p.Cells[0].EndCol, 2);
    EXPECT_EQ(p.Cells[1].Group, 2);  // empty, between a and b
    EXPECT_EQ(p.Cells[1].StartCol, 1);
    EXPECT_EQ(p.Cells[1].EndCol, 1);
}

// "$0" sets the caret and makes no cell. In "xy()" it stood after "x", at column 1, and "$1" stood
// between the parentheses, at column 3. "$2" opens the second line, so its column is just the
// indentation, 4.
TEST(SnippetExpansion, FinalCaretWithCells) {
    // three body lines at an indentation of four
    const TSnippetInsertion ins = PrepareSnippetInsertion("x$0y($1)\r\n$2\r\nz", "    ", true);
    EXPECT_TRUE(ins.Placeholders);
    EXPECT_EQ(ins.Text, "xy()\r\n    \r\n    z");
    ASSERT_TRUE(ins.Caret.Set);
    EXPECT_EQ(ins.Caret.Line, 0);
    EXPECT_EQ(ins.Caret.Col, 1);  // the editor adds the token's start column
    ASSERT_EQ(ins.Cells.size(), 2u);
    EXPECT_EQ(ins.Cells[0].Line, 0);
    EXPECT_EQ(ins.Cells[0].StartCol, 3);
    EXPECT_EQ(ins.Cells[1].Line, 1);
    EXPECT_EQ(ins.Cells[1].StartCol, 4);
    // "${0:...}" also sets it, on a later line
    const TSnippetInsertion later = PrepareSnippetInsertion("a\r\n  ${0:end}", "", true);
    EXPECT_EQ(later.Text, "a\r\n  end");
    EXPECT_EQ(later.Caret.Line, 1);
    EXPECT_EQ(later.Caret.Col, 2);
    EXPECT_TRUE(later.Cells.empty());
}

// Scanning has to go on after an inserted value, not inside it. Otherwise the first value would
// grow without end and the A and B values would keep replacing each other.
TEST(SnippetExpansion, VariableValueIsNotExpandedAgain) {
    // a value holding its own placeholder, and two values holding each other's
    setenv("ORVIK_SNIPPET_SELF", "<${ORVIK_SNIPPET_SELF}>", 1);
    setenv("ORVIK_SNIPPET_A", "${ORVIK_SNIPPET_B}", 1);
    setenv("ORVIK_SNIPPET_B", "${ORVIK_SNIPPET_A}", 1);
    setenv("ORVIK_SNIPPET_CELL", "{1:x}", 1);
    std::vector<std::string> lines = {"${ORVIK_SNIPPET_SELF}", "${ORVIK_SNIPPET_A}", "$${ORVIK_SNIPPET_CELL}",
                                      "${ORVIK_SNIPPET_B}$1"};
    const TSnippetPlaceholders p = ScanSnippetPlaceholders(lines);
    EXPECT_EQ(lines[0], "<${ORVIK_SNIPPET_SELF}>");
    EXPECT_EQ(lines[1], "${ORVIK_SNIPPET_B}");
    EXPECT_EQ(lines[2], "${1:x}");  // a "$" before the value does not join it
    EXPECT_EQ(lines[3], "${ORVIK_SNIPPET_A}");
    ASSERT_EQ(p.Cells.size(), 1u);
    EXPECT_EQ(p.Cells[0].Line, 3);
    // The inserted text "${ORVIK_SNIPPET_A}" is 18 characters long, so the "$1" after it, the only
    // real placeholder with a number, gives a cell at column 18.
    EXPECT_EQ(p.Cells[0].StartCol, 18);
}

}  // namespace
