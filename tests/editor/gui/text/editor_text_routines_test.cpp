/*
 * Tests free functions that read or change an editor passed by reference: position conversion,
 * word and character search, commenting, editing, scrolling, token lookup and tab detection.
 * Points hold a column and a line counted from 1, character positions also count from 1, and
 * Scintilla positions count bytes from 0; much of what is checked lies at the borders between
 * these. Language behaviour follows the highlighter's tag. Some tests also set the global text
 * hooks, and these have to be cleared again before the locals they refer to go out of scope.
 */
#include "editor/gui/text/editor_text_routines.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/ini_batch_highlighters.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/multi/multi_highlighter.h"
#include "editor/highlighters/python_highlighter.h"
#include "editor/highlighters/vbscript_highlighter.h"
#include "editor/settings/word_delimiters.h"
#include "platform/synedit/custom_highlighter.h"

namespace orvik {
namespace {

using Sci = QsciScintillaBase;

// Turns a point into "(column, line)", so tests can compare points as text and a failure prints
// readable values.
std::string Str(const TPoint& p) { return "(" + std::to_string(p.X) + ", " + std::to_string(p.Y) + ")"; }

// Converts points to byte positions by line start plus column minus one. Columns are bytes and are
// not clamped, so a column past the line end would reach into the next line. The second point
// becomes the caret.
void SelectPoints(TSourceEditor& ed, TPoint a, TPoint b) {
    const long pa = ed.Sci(Sci::SCI_POSITIONFROMLINE, a.Y - 1) + a.X - 1;
    const long pb = ed.Sci(Sci::SCI_POSITIONFROMLINE, b.Y - 1) + b.X - 1;
    ed.Sci(Sci::SCI_SETSEL, pa, pb);
}

std::string Selected(TSourceEditor& ed) {
    return ed.GetTextRange(int(ed.Sci(Sci::SCI_GETSELECTIONSTART)), int(ed.Sci(Sci::SCI_GETSELECTIONEND)));
}

void Undo(TSourceEditor& ed) { ed.Sci(Sci::SCI_UNDO); }

// ---- Positions ----------------------------------------------------------------------------

TEST(TextPositions, CharPositionsOfCrLfText) {
    TSourceEditor ed;
    ed.SetText("ab\r\ncd");
    ed.SetLineBreakStyle(TSynLineBreakStyle::CRLF);
    const struct {
        TPoint P;
        int Pos;
    } toPos[] = {
        {{1, 2}, 5}, {{1, 1}, 1}, {{3, 1}, 3}, {{10, 1}, 3}, {{3, 2}, 7}, {{0, 1}, 0},
        {{1, 3}, 9},  // below the last line: every line with its break
        {{7, 9}, 9},
    };
    for (const auto& c : toPos) EXPECT_EQ(CaretXYToCharPos(ed, c.P), c.Pos) << Str(c.P);
    const struct {
        int Pos;
        TPoint P;
    } toXY[] = {
        {5, {1, 2}}, {3, {3, 1}}, {1, {1, 1}}, {7, {3, 2}}, {8, {4, 2}},
        {9, {1, 3}}, {12, {4, 3}},  // past the text: the line after the last
    };
    for (const auto& c : toXY) EXPECT_EQ(Str(CharPosToCaretXY(ed, c.Pos)), Str(c.P)) << c.Pos;

    TPoint s, e;
    CharRangeToCaretPoints(ed, s, e, 1, 3);
    EXPECT_EQ(Str(s), "(1, 1)");
    EXPECT_EQ(Str(e), "(3, 1)");
    CharRangeToCaretPoints(ed, s, e, 2, 6);  // runs into the next line
    EXPECT_EQ(Str(s), "(2, 1)");
    EXPECT_EQ(Str(e), "(2, 2)");
    CharRangeToCaretPoints(ed, s, e, 6, 2);  // an empty range
    EXPECT_EQ(Str(e), Str(s));
}

TEST(TextPositions, LfCountsOneAndColumnsStayOnCharacters) {
    TSourceEditor ed;
    ed.SetText("ab\nçd");
    EXPECT_EQ(CaretXYToCharPos(ed, {1, 2}), 4);
    EXPECT_EQ(Str(CharPosToCaretXY(ed, 4)), "(1, 2)");
    // "ç" is two bytes: a column inside it is the column of the character.
    EXPECT_EQ(CaretXYToCharPos(ed, {2, 2}), 4);
    EXPECT_EQ(Str(CharPosToCaretXY(ed, 5)), "(1, 2)");
    // Positions count bytes: "ç" takes 4 and 5, so "d" is at 6 and in column 3.
    EXPECT_EQ(Str(CharPosToCaretXY(ed, 6)), "(3, 2)");
    // Mixed breaks: each counts its own length.
    ed.SetText("a\r\nb\nc");
    // The CR LF after "a" fills 2 and 3, "b" is 4 and its LF 5, so "c" is 6.
    EXPECT_EQ(CaretXYToCharPos(ed, {1, 3}), 6);
    EXPECT_EQ(Str(CharPosToCaretXY(ed, 6)), "(1, 3)");
    EXPECT_EQ(Str(CharPosToCaretXY(ed, 4)), "(1, 2)");
}

TEST(TextPositions, ScreenColumnsAndCharacters) {
    TSourceEditor ed;
    // With this width the tab fills screen columns 1 to 4. The "a" is therefore in screen column 5
    // but in text column 2.
    ed.setTabWidth(4);
    ed.SetText("\tab\nçx");
    EXPECT_EQ(Str(PhysicalToLogicalClamped(ed, {5, 1})), "(2, 1)");  // after the tab
    EXPECT_EQ(Str(PhysicalToLogicalClamped(ed, {6, 1})), "(3, 1)");
    EXPECT_EQ(Str(PhysicalToLogicalClamped(ed, {40, 1})), "(4, 1)");  // the line length plus one
    EXPECT_EQ(Str(PhysicalToLogicalClamped(ed, {3, 9})), "(3, 9)");   // no such line: unchanged
    EXPECT_EQ(CharAtPoint(ed, {5, 1}), 'a');
    EXPECT_EQ(CharAtPoint(ed, {6, 1}), 'b');
    EXPECT_EQ(CharAtPoint(ed, {7, 1}), '\0');  // past the line
    EXPECT_EQ(CharAtPoint(ed, {1, 2}), '\0');  // not ASCII
    // On screen "ç" is one column wide although it takes two bytes, so "x" is found at screen
    // column 2.
    EXPECT_EQ(CharAtPoint(ed, {2, 2}), 'x');
    EXPECT_EQ(CharAtPoint(ed, {1, 5}), '\0');

    ed.SetCaretPos(3);
    EXPECT_FALSE(IsCaretPastLineEnd(ed));
    // Virtual space has to be allowed before a caret can be placed there. Caret and anchor both
    // get 3 columns, which keeps the selection empty.
    ed.Sci(Sci::SCI_SETVIRTUALSPACEOPTIONS, Sci::SCVS_USERACCESSIBLE);
    ed.Sci(Sci::SCI_SETSELECTIONNCARETVIRTUALSPACE, 0, 3);
    ed.Sci(Sci::SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0, 3);
    EXPECT_TRUE(IsCaretPastLineEnd(ed));
}

// ---- Words and search ----------------------------------------------------------------------

TEST(TextWords, WordStartAndEnd) {
    TSourceEditor ed;
    ed.SetText("foo.bar baz\nfoobar\nfaçade§x");
    const std::string js = GetWordDelimiters(6);
    // The start is the column of the first letter and the end the column just behind the last:
    // "bar" fills 5 to 7, giving 5 and 8. A point behind a word still belongs to it.
    const struct {
        TPoint P;
        int Start, End;
    } cases[] = {
        {{6, 1}, 5, 8},    // inside "bar"
        {{5, 1}, 5, 8},    // right after the delimiter
        {{4, 1}, 1, 4},    // on the delimiter: the word before starts at 1; the delimiter ends it
        {{2, 1}, 1, 4},    // column 2: the word start is column 1
        {{1, 1}, 1, 4},
        {{30, 1}, 9, 12},  // past the line end: the last word, the line length plus one
        {{4, 2}, 1, 7},    // no delimiter in the line
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetWordStartXY(ed, c.P, js).X, c.Start) << Str(c.P);
        EXPECT_EQ(GetWordEndXY(ed, c.P, js).X, c.End) << Str(c.P);
    }
    // "ç" is one character of the word; "§" (whose last byte is also in "ç") ends it.
    const std::string def = GetWordDelimiters(0);
    // In bytes "ç" fills columns 3 and 4 and "§" columns 8 and 9. The first word thus runs from 1
    // to 8, and "x" starts at 10. A search by single bytes would wrongly split the word inside
    // "ç".
    EXPECT_EQ(GetWordStartXY(ed, {8, 3}, def).X, 1);
    EXPECT_EQ(GetWordEndXY(ed, {1, 3}, def).X, 8);
    EXPECT_EQ(GetWordStartXY(ed, {11, 3}, def).X, 10);
    // A line outside the text: the point unchanged.
    EXPECT_EQ(Str(GetWordStartXY(ed, {3, 9}, js)), "(3, 9)");
    EXPECT_EQ(Str(GetWordEndXY(ed, {3, 0}, js)), "(3, 0)");
}

TEST(TextWords, EditorWordBounds) {
    TSourceEditor ed;
    ed.SetText("one two");
    int s = 0, e = 0;
    std::string w;
    // The bounds come back as columns from 1 with the end behind the word, so "two" gives 5 and 8.
    ASSERT_TRUE(GetWordAtPoint(ed, {6, 1}, s, e, w));
    EXPECT_EQ(w, "two");
    EXPECT_EQ(s, 5);
    EXPECT_EQ(e, 8);
    ed.SetCaretPos(1);
    SelectWordAtCaret(ed);
    EXPECT_EQ(Selected(ed), "one");
    // No word at the caret: the selection goes.
    ed.SetText("a  b");
    ed.Sci(Sci::SCI_SETSEL, 2, 2);
    SelectWordOrDeleteSelection(ed);
    EXPECT_EQ(ed.GetText(), "a  b");  // nothing selected, nothing to delete
    // The caret is at 2, between the two blanks, and touches no word. The selected blank is
    // deleted instead.
    ed.Sci(Sci::SCI_SETSEL, 1, 2);
    SelectWordOrDeleteSelection(ed);
    EXPECT_EQ(ed.GetText(), "a b");
    ed.SetText("a  b");
    // The same range as before, but with the caret at its left end. The direction of the selection
    // decides whether a word is found and so whether text is deleted.
    ed.Sci(Sci::SCI_SETSEL, 2, 1);
    SelectWordOrDeleteSelection(ed);
    EXPECT_EQ(ed.GetText(), "a  b");  // the caret touches "a": selected, nothing deleted
    EXPECT_EQ(Selected(ed), "a");
}

TEST(TextSearch, CharactersAcrossLines) {
    TSourceEditor ed;
    ed.SetText("  a\n\n   \n b  ");
    EXPECT_EQ(NextNonBlankCharInLine(ed, {1, 1}, false), 'a');
    // The last argument skips the character at the point itself. Behind the "a" the line has
    // nothing more, and a blank is the answer for "not found".
    EXPECT_EQ(NextNonBlankCharInLine(ed, {3, 1}, true), ' ');
    EXPECT_EQ(NextNonBlankCharInLine(ed, {1, 9}, false), ' ');

    TPoint p{1, 1};
    EXPECT_EQ(FindCharInLinesForward(ed, p, false), 'a');
    EXPECT_EQ(Str(p), "(3, 1)");
    EXPECT_EQ(FindCharInLinesForward(ed, p, true), 'b');
    EXPECT_EQ(Str(p), "(2, 4)");
    // A forward search without a hit sets the column to 0, so callers must not use the point
    // afterwards.
    EXPECT_EQ(FindCharInLinesForward(ed, p, true), ' ');
    EXPECT_EQ(p.X, 0);

    p = TPoint{1, 4};
    EXPECT_EQ(FindCharInLinesBackward(ed, p, false), 'a');
    EXPECT_EQ(Str(p), "(3, 1)");
    p = TPoint{5, 4};
    EXPECT_EQ(FindCharInLinesBackward(ed, p, false), 'b');
    EXPECT_EQ(Str(p), "(2, 4)");
    EXPECT_EQ(FindCharInLinesBackward(ed, p, true), 'a');
    p = TPoint{3, 1};
    // Unlike the forward search, a failed backward search leaves the point where it was.
    EXPECT_EQ(FindCharInLinesBackward(ed, p, true), ' ');
    EXPECT_EQ(Str(p), "(3, 1)");

    // A line outside the text changes nothing and raises nothing.
    for (TPoint bad : {TPoint{1, 0}, TPoint{1, 99}, TPoint{-4, -4}}) {
        // The search writes to its point, so each call gets a copy that can be compared with the
        // original.
        TPoint q = bad;
        EXPECT_EQ(FindCharInLinesForward(ed, q, false), ' ');
        EXPECT_EQ(Str(q), Str(bad));
        EXPECT_EQ(FindCharInLinesBackward(ed, q, false), ' ');
        EXPECT_EQ(Str(q), Str(bad));
    }
    ed.SetCaretPos(5);  // the empty line
    EXPECT_EQ(NextCharFromCaret(ed, false), 'b');
}

// ---- Comments ------------------------------------------------------------------------------

template <class T>
struct TLanguageEditor {
    // The tag holds the language kind, which decides the comment markers and delimiters. It is set
    // before the highlighter is attached, so the editor never sees it with another kind.
    explicit TLanguageEditor(int kind) : Hl(CreateHighlighter<T>()) {
        Hl->Tag = kind;
        Ed.SetHighlighter(Hl.get());
    }
    ~TLanguageEditor() { Ed.SetHighlighter(nullptr); }
    // Declared before the editor and so destroyed after it, since members are destroyed in reverse
    // order.
    std::unique_ptr<T> Hl;
    TSourceEditor Ed;
};

TEST(TextComments, JavaScriptLinesAlignedToTheSmallestIndent) {
    TLanguageEditor<TSynJScriptSyn> js(6);
    auto& ed = js.Ed;
    ed.SetText("    a;\n  b;\n\n      c;\nd;");
    // Covers four lines whose smallest indent is 2, the empty line not counted. Every marker goes
    // to column 3, so deeper lines keep their extra blanks behind it, and the empty line is padded
    // to line up.
    SelectPoints(ed, {5, 1}, {9, 4});
    CommentSelection(ed, false);
    EXPECT_EQ(ed.GetText(), "  //  a;\n  //b;\n  //\n  //    c;\nd;");
    // The selection moved right with the markers.
    EXPECT_EQ(Selected(ed), "a;\n  //b;\n  //\n  //    c;");
    Undo(ed);
    EXPECT_EQ(ed.GetText(), "    a;\n  b;\n\n      c;\nd;");

    // A block preferred: the selection wrapped, the old text still selected.
    ed.SetText("f(a, b);");
    SelectPoints(ed, {3, 1}, {7, 1});
    // The flag prefers block markers. Without it JavaScript would get a line marker, which would
    // also comment out the ");" after the selection.
    CommentSelection(ed, true);
    EXPECT_EQ(ed.GetText(), "f(/*a, b*/);");
    EXPECT_EQ(Selected(ed), "a, b");
    ed.SetCaretPos(4);  // inside the comment
    UncommentSelection(ed);
    EXPECT_EQ(ed.GetText(), "f(a, b);");

    // Uncommenting takes the markers out again.
    ed.SetText("  //  a;\n  //b;\nx;");
    SelectPoints(ed, {1, 1}, {3, 2});
    UncommentSelection(ed);
    EXPECT_EQ(ed.GetText(), "    a;\n  b;\nx;");
}

TEST(TextComments, BlankLineGetsTheMarkerAtTheCaret) {
    TLanguageEditor<TSynJScriptSyn> js(6);
    auto& ed = js.Ed;
    ed.SetText("x;\n    \ny;");
    // Selects one blank, from 4 to 5 in bytes. A blank line has no indent to align to, so the
    // marker goes to the caret at column 3.
    SelectPoints(ed, {2, 2}, {3, 2});
    CommentSelection(ed, false);
    EXPECT_EQ(ed.GetText(), "x;\n  //  \ny;");
    EXPECT_EQ(Selected(ed), " //");  // the start before the marker stays, the end moves with it
    // Whole lines from column 1 keep their start; the caret alone moves past the marker.
    ed.SetText("a\nb\nc");
    SelectPoints(ed, {1, 1}, {2, 2});
    AddLinePrefix(ed, "#", false);
    EXPECT_EQ(ed.GetText(), "#a\n#b\nc");
    EXPECT_EQ(Selected(ed), "#a\n#b");
    ed.SetText("\n");
    AddLinePrefix(ed, "#", false);
    EXPECT_EQ(ed.GetText(), "#\n");
    EXPECT_EQ(ed.CaretPos(), 1);
    // An empty prefix changes nothing when added, and removing it reports false, so no loop can
    // match it endlessly.
    AddLinePrefix(ed, "", true);
    EXPECT_EQ(ed.GetText(), "#\n");
    EXPECT_FALSE(RemoveLinePrefix(ed, ""));
}

TEST(TextComments, CssWrapsKeepingTheTextSelected) {
    TLanguageEditor<TSynCssSyn> css(4);
    auto& ed = css.Ed;
    ed.SetText("a { color: red; }");
    SelectPoints(ed, {5, 1}, {16, 1});
    // CSS has no line marker, so a block is used although none was preferred.
    CommentSelection(ed, false);
    EXPECT_EQ(ed.GetText(), "a { /*color: red;*/ }");
    EXPECT_EQ(Selected(ed), "color: red;");
    Undo(ed);
    EXPECT_EQ(ed.GetText(), "a { color: red; }");

    // Whole lines (start and end in one column) widen to the text of the lines.
    ed.SetText("  a {}\nb {}\n");
    SelectPoints(ed, {1, 1}, {1, 2});
    CommentSelection(ed, false);
    EXPECT_EQ(ed.GetText(), "  /*a {}\nb {}*/\n");
}

TEST(TextComments, VbScriptAndIni) {
    TLanguageEditor<TSynVBScriptSyn> vbs(5);
    vbs.Ed.SetText("x = 1");
    // Without a selection the line of the caret is commented.
    CommentSelection(vbs.Ed, false);
    EXPECT_EQ(vbs.Ed.GetText(), "'x = 1");

    TLanguageEditor<TSynIniSyn> ini(11);
    auto& ed = ini.Ed;
    // Only the marker itself is removed, so "; a" keeps its blank and becomes " a". Lines without
    // a marker pass through unchanged.
    const struct {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"; a\n;b\nc", " a\nb\nc"},
        {"#a\n  #b\nc", "a\n  b\nc"},  // "#" only when no line had ";"
        {"; a\n#b", " a\n#b"},
        {"a\nb", "a\nb"},
    };
    for (const auto& c : cases) {
        ed.SetText(c.Text);
        ed.Sci(Sci::SCI_SELECTALL);
        UncommentSelection(ed);
        EXPECT_EQ(ed.GetText(), c.Expected) << c.Text;
    }
}

TEST(TextComments, BlockCommentAtCaretInOneUndoStep) {
    TLanguageEditor<TSynJScriptSyn> js(6);
    auto& ed = js.Ed;
    const std::string text = "x /* a */ y /* b\nc */ z;";
    ed.SetText(text);
    // The caret is in the second comment, so the first must survive. Without a selection the
    // enclosing block is found from the caret's position.
    ed.SetCaretPos(int(text.find('b')));
    UncommentSelection(ed);
    EXPECT_EQ(ed.GetText(), "x /* a */ y  b\nc  z;");
    // Removing the opening marker takes two characters in front of the caret, so it moves from 15
    // to 13 and stays before the same letter.
    EXPECT_EQ(ed.CaretPos(), int(std::string("x /* a */ y  ").size()));  // still before "b"
    Undo(ed);
    EXPECT_EQ(ed.GetText(), text);

    // Outside a comment nothing changes.
    ed.SetCaretPos(int(text.find('y')));
    // The "y" has a comment on either side, so finding an opening marker before it is not enough:
    // that comment has already ended.
    UncommentSelection(ed);
    EXPECT_EQ(ed.GetText(), text);

    // On an empty line the nearest non-empty line above decides.
    ed.SetText("/* a\n\nb */");
    ed.SetCaretPos(5);
    UncommentSelection(ed);
    EXPECT_EQ(ed.GetText(), " a\n\nb ");
}

TEST(TextComments, PythonDocStringCountsAsComment) {
    TLanguageEditor<TSynPythonSyn> py(9);
    auto& ed = py.Ed;
    const std::string text = "def f():\n    \"\"\"doc\n    text\"\"\"\n    return 1\n";
    ed.SetText(text);
    ed.SetCaretPos(int(text.find("doc")) + 1);
    // The docstring is a string to Python, but its triple quotes are treated as block markers and
    // both are removed. The indentation of the lines stays.
    UncommentSelection(ed);
    EXPECT_EQ(ed.GetText(), "def f():\n    doc\n    text\n    return 1\n");
}

TEST(TextComments, MarkersOfEveryLanguageKind) {
    // An empty Line means the language has no line marker, and empty Start and End mean it has no
    // block. Kinds 0, 1 and 22 give the markup pair.
    const struct {
        int Kind;
        const char *Line, *Start, *End;
    } cases[] = {
        {3, "//", "/*", "*/"},  {6, "//", "/*", "*/"},     {8, "//", "/*", "*/"},
        {13, "//", "/*", "*/"}, {19, "//", "/*", "*/"},    {4, "", "/*", "*/"},
        {5, "'", "", ""},       {9, "#", "\"\"\"", "\"\"\""}, {20, "#", "\"\"\"", "\"\"\""},
        {11, ";", "", ""},      {12, "rem ", "", ""},      {14, "//", "{", "}"},
        {17, "--", "--[[", "]]"}, {18, "#", "", ""},       {1, "", "<!--", "-->"},
        {0, "", "<!--", "-->"}, {22, "", "<!--", "-->"},
    };
    TSourceEditor ed;
    // One highlighter class serves the complete table, because the markers depend on the tag and
    // not on the class.
    auto hl = CreateHighlighter<TSynJScriptSyn>();
    ed.SetHighlighter(hl.get());
    for (const auto& c : cases) {
        hl->Tag = c.Kind;
        std::string l, s, e;
        EXPECT_TRUE(GetCommentMarkers(ed, l, s, e));
        EXPECT_EQ(l, c.Line) << c.Kind;
        EXPECT_EQ(s, c.Start) << c.Kind;
        EXPECT_EQ(e, c.End) << c.Kind;
    }
    // A JSX file: the markup scheme comments like CSS, the rest like JavaScript.
    int jsxKind = 4;
    // The hook's answer wins over the tag, which is still 22 from the last row. The variable is
    // captured by reference, so assigning to it later changes the answer without a new hook.
    EditorTextHooks().JsxCommentKindAtCaret = [&](TSourceEditor&) { return jsxKind; };
    std::string l, s, e;
    GetCommentMarkers(ed, l, s, e);
    EXPECT_EQ(l, "");
    EXPECT_EQ(s, "/*");
    jsxKind = 6;
    GetCommentMarkers(ed, l, s, e);
    EXPECT_EQ(l, "//");
    // The hook is global and refers to a local variable. Left set, it would read a dead variable
    // in later tests.
    EditorTextHooks().JsxCommentKindAtCaret = nullptr;
    // The highlighter was declared after the editor and is destroyed first, so it has to be
    // detached here.
    ed.SetHighlighter(nullptr);
}

// ---- Editing -------------------------------------------------------------------------------

TEST(TextEditing, HtmlTags) {
    TSourceEditor ed;
    // Without a closing tag the inserted tag replaces the selected "b". With one the selection is
    // wrapped and stays selected.
    const struct {
        const char *Name, *Attrs;
        bool SelfClosing, Closing;
        const char *Expected, *Selected;
    } cases[] = {
        {"br", "", false, false, "a<br>c", ""},
        {"img", "src=\"x\"", true, false, "a<img src=\"x\" />c", ""},
        {"b", "", false, true, "a<b>b</b>c", "b"},
        {"b", "class=\"k\"", true, true, "a<b class=\"k\">b</b>c", "b"},  // a closing tag wins
        {"", "x", true, true, "abc", "b"},                                // no name: nothing
    };
    for (const auto& c : cases) {
        ed.SetText("abc");
        ed.Sci(Sci::SCI_SETSEL, 1, 2);
        InsertHtmlTag(ed, c.Name, c.Attrs, c.SelfClosing, c.Closing);
        EXPECT_EQ(ed.GetText(), c.Expected) << c.Name;
        EXPECT_EQ(Selected(ed), c.Selected) << c.Name;
    }
}

TEST(TextEditing, WrapSelection) {
    TSourceEditor ed;
    ed.SetText("ab");
    ed.SetCaretPos(1);
    WrapSelection(ed, "[", "]", false);
    EXPECT_EQ(ed.GetText(), "a[]b");
    EXPECT_EQ(ed.CaretPos(), 3);  // after the inserted text
    ed.SetText("abc");
    ed.Sci(Sci::SCI_SETSEL, 1, 2);
    WrapSelection(ed, "[", "]", false);
    EXPECT_EQ(ed.GetText(), "a[b]c");
    EXPECT_EQ(ed.CaretPos(), 1);  // at the old selection start
    EXPECT_EQ(Selected(ed), "");
    ed.SetText("ab");
    ed.SetCaretPos(1);
    // The flag puts the caret between the two texts: one character plus "<<" gives 3. Both
    // insertions form one undo step.
    WrapSelection(ed, "<<", ">>", true);
    EXPECT_EQ(ed.CaretPos(), 3);  // between the two texts
    Undo(ed);
    EXPECT_EQ(ed.GetText(), "ab");
}

TEST(TextEditing, IndentFollowingLines) {
    TSourceEditor ed;
    ed.SetText("    x");
    ed.SetCaretPos(4);
    // The first line gets no indent, because it goes in at the caret. The following ones are moved
    // to the caret's column, here four blanks, and take the document's line break.
    EXPECT_EQ(IndentFollowingLines(ed, "a\r\nb\nc"), "a\n    b\n    c");
    ed.SetLineBreakStyle(TSynLineBreakStyle::CRLF);
    ed.Sci(Sci::SCI_SETSEL, 2, 5);  // the selection start counts
    EXPECT_EQ(IndentFollowingLines(ed, "a\nb"), "a\r\n  b");
    EXPECT_EQ(IndentFollowingLines(ed, "one"), "one");
}

TEST(TextEditing, ReplaceSelectionAsOneUndoStep) {
    TSourceEditor ed;
    ed.SetText("a\nbb\nc");
    ed.Sci(Sci::SCI_SETSEL, 2, 4);
    ReplaceEditorSelection(ed, "x\r\ny", true);
    EXPECT_EQ(ed.GetText(), "a\nx\ny\nc");
    Undo(ed);
    EXPECT_EQ(ed.GetText(), "a\nbb\nc");

    // A caret line left blank goes, in the same step.
    ed.Sci(Sci::SCI_SETSEL, 2, 4);
    // Two blanks in place of "bb" leave nothing visible on the line, so the line goes with its
    // break. One undo has to bring back both the text and the line.
    ReplaceEditorSelection(ed, "  ", true);
    EXPECT_EQ(ed.GetText(), "a\nc");
    Undo(ed);
    EXPECT_EQ(ed.GetText(), "a\nbb\nc");
    EXPECT_FALSE(ed.Sci(Sci::SCI_CANUNDO));
}

TEST(TextEditing, ReplaceSelectionUnrecorded) {
    TSourceEditor ed;
    ed.SetText("a\nbb\nc");
    ed.InsertTextAt(0, "z");  // an earlier, recorded edit
    // The earlier z moved "bb" from 2 to 3, hence 3 to 5.
    ed.Sci(Sci::SCI_SETSEL, 3, 5);
    // With false the change is not recorded. The stored undo of the z would then no longer fit the
    // text, so the old history has to go as well.
    ReplaceEditorSelection(ed, "", false);
    EXPECT_EQ(ed.GetText(), "za\nc");
    // The change cannot be undone, and the earlier edit cannot replay at a wrong place.
    while (ed.Sci(Sci::SCI_CANUNDO)) Undo(ed);
    EXPECT_EQ(ed.GetText(), "za\nc");
    EXPECT_TRUE(ed.isModified());

    // An unmodified text stays modified after an unrecorded change.
    ed.SetText("one");
    ed.Sci(Sci::SCI_SETSEL, 0, 3);
    ReplaceEditorSelection(ed, "two", false);
    EXPECT_EQ(ed.GetText(), "two");
    EXPECT_TRUE(ed.isModified());
    EXPECT_EQ(ed.CaretPos(), 3);  // after the new text
    while (ed.Sci(Sci::SCI_CANUNDO)) Undo(ed);
    EXPECT_EQ(ed.GetText(), "two");
    EXPECT_TRUE(ed.isModified());
    ed.Sci(Sci::SCI_REDO);
    EXPECT_EQ(ed.GetText(), "two");
    // Recording is switched off for the change itself only; later edits must be undoable again.
    EXPECT_TRUE(ed.Sci(Sci::SCI_GETUNDOCOLLECTION));
}

TEST(TextEditing, ReplaceAllKeepsTheCaret) {
    TSourceEditor ed;
    ed.SetText("abc\ndef");
    ed.SetCaretPos(5);  // (2, 2)
    // The caret is kept by line and column, not by byte position, so it stays on the same line
    // even when earlier lines change length.
    ReplaceAllEditorText(ed, "xyz\nuvw\nrst", true);
    EXPECT_EQ(ed.GetText(), "xyz\nuvw\nrst");
    EXPECT_EQ(Str(CaretXY(ed)), "(2, 2)");
    Undo(ed);
    EXPECT_EQ(ed.GetText(), "abc\ndef");
    // The undo just before left a redo step. It belongs to the old text, so an unrecorded
    // replacement must drop it.
    ReplaceAllEditorText(ed, "q", false);
    EXPECT_EQ(ed.GetText(), "q");
    EXPECT_FALSE(ed.Sci(Sci::SCI_CANREDO));
}

TEST(TextEditing, RaisingEditLeavesUndoWorking) {
    TSourceEditor ed;
    ed.SetText("a\nbb\nc");
    // Replacing "bb" with nothing leaves a blank line, which the function then deletes through a
    // command. Throwing on that command interrupts the work in the middle, with the undo group
    // still open.
    const int id = ed.RegisterCommandHandler([](TSourceEditor&, TSynEditorCommand cmd, const std::string&) {
        if (cmd == ecDeleteLine) throw std::runtime_error("refused");
    });
    ed.Sci(Sci::SCI_SETSEL, 2, 4);
    EXPECT_THROW(ReplaceEditorSelection(ed, "", true), std::runtime_error);
    ed.UnregisterCommandHandler(id);
    // The text is captured rather than spelled out, since the test is about the undo state and not
    // about how far the interrupted edit got.
    const std::string after = ed.GetText();
    // The block was closed: a later edit is a step of its own.
    ed.InsertTextAt(0, "z");
    Undo(ed);
    EXPECT_EQ(ed.GetText(), after);
    // The interrupted edit forms one step of its own, apart from the z, and undoing it restores
    // the text completely.
    Undo(ed);
    EXPECT_EQ(ed.GetText(), "a\nbb\nc");

    // The same for an unrecorded change: collection is back on afterwards.
    const int id2 = ed.RegisterCommandHandler([](TSourceEditor&, TSynEditorCommand cmd, const std::string&) {
        if (cmd == ecDeleteLine) throw std::runtime_error("refused");
    });
    ed.Sci(Sci::SCI_SETSEL, 2, 4);
    EXPECT_THROW(ReplaceEditorSelection(ed, "", false), std::runtime_error);
    ed.UnregisterCommandHandler(id2);
    EXPECT_TRUE(ed.Sci(Sci::SCI_GETUNDOCOLLECTION));
    const std::string now = ed.GetText();
    ed.InsertTextAt(0, "y");
    // The y can be undone alone, which shows that recording really works again and not merely that
    // its flag is set.
    Undo(ed);
    EXPECT_EQ(ed.GetText(), now);
}

TEST(TextEditing, DeleteEditorLines) {
    TSourceEditor ed;
    ed.SetText("1\n2\n3\n4");
    // Takes the first line, counted from 1, and a number of lines, so 2 and 3 go.
    DeleteEditorLines(ed, 2, 2);
    EXPECT_EQ(ed.GetText(), "1\n4");
    DeleteEditorLines(ed, 2, 5);
    EXPECT_EQ(ed.GetText(), "1");
    DeleteEditorLines(ed, 7, 1);
    EXPECT_EQ(ed.GetText(), "1");
}

// ---- View, tokens and tabs -----------------------------------------------------------------

TEST(TextView, CenterCaretLine) {
    TSourceEditor ed;
    ed.resize(400, 300);
    ed.show();
    std::string text;
    for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + "\n";
    ed.SetText(text);
    const int lines = LinesInWindow(ed);
    ASSERT_GT(lines, 2);
    ed.SetCaretPos(int(ed.Sci(Sci::SCI_POSITIONFROMLINE, 99)));
    CenterCaretLine(ed);
    // Half a window above the caret line: with 20 visible lines the top would be 90.
    EXPECT_EQ(TopLine(ed), 100 - lines / 2);
    EXPECT_TRUE(IsLineVisible(ed, 100));
    EXPECT_FALSE(IsLineVisible(ed, TopLine(ed) + lines));
    EXPECT_FALSE(IsLineVisible(ed, TopLine(ed) - 1));
    ed.SetCaretPos(int(ed.Sci(Sci::SCI_POSITIONFROMLINE, 1)));
    CenterCaretLine(ed);
    EXPECT_EQ(TopLine(ed), 1);
}

TEST(TextView, SymbolTokens) {
    TLanguageEditor<TSynJScriptSyn> js(6);
    auto& ed = js.Ed;
    ed.SetText("var a = (b);\n// (c)\n");
    EXPECT_TRUE(IsSymbolTokenAt(ed, {9, 1}));   // "("
    EXPECT_FALSE(IsSymbolTokenAt(ed, {5, 1}));  // "a"
    EXPECT_FALSE(IsSymbolTokenAt(ed, {4, 2}));  // inside a comment
    EXPECT_FALSE(IsSymbolTokenAt(ed, {1, 9}));  // no such line
    EXPECT_EQ(GetTokenAttrAt(ed, {4, 2}), js.Hl->GetDefaultAttribute(SYN_ATTR_COMMENT));

    // A scheme marker counts when its marker tag says symbol (the braces of a JSX expression).
    TSynMultiHighlighterAttributes marker("Marker");
    // The hook overrides the highlighter's answer with a marker attribute, captured by reference.
    // The "a" turns into a symbol as soon as the marker's tag changes, so the tag decides and not
    // the character.
    EditorTextHooks().TokenAttrAt = [&](TSourceEditor&, int, int) { return &marker; };
    EXPECT_FALSE(IsSymbolTokenAt(ed, {5, 1}));
    marker.MarkerTag = MarkerTagSymbol;
    EXPECT_TRUE(IsSymbolTokenAt(ed, {5, 1}));
    EditorTextHooks().TokenAttrAt = nullptr;

    TSourceEditor plain;
    plain.SetText("(x)");
    EXPECT_FALSE(IsSymbolTokenAt(plain, {1, 1}));  // no highlighter
}

TEST(TextView, TokensThroughTheLexerAdapter) {
    auto hl = CreateHighlighter<TSynJScriptSyn>();
    hl->Tag = 6;
    TSourceEditor ed;
    // Goes through the lexer adapter instead of attaching the highlighter directly. The token
    // functions must give the same answers by either way.
    SetEditorHighlighter(ed, hl.get());
    ASSERT_NE(EditorLexerAdapter(ed), nullptr);
    const std::string text = "var a = (b);\nx /* c\nd */ y;";
    ed.SetText(text);
    EXPECT_TRUE(IsSymbolTokenAt(ed, {9, 1}));
    EXPECT_FALSE(IsSymbolTokenAt(ed, {5, 1}));
    EXPECT_EQ(GetTokenAttrAt(ed, {1, 3}), hl->GetDefaultAttribute(SYN_ATTR_COMMENT));
    EXPECT_EQ(GetTokenAttrAt(ed, {40, 3}), nullptr);  // past the line
    ed.SetCaretPos(int(text.find('c')));
    UncommentSelection(ed);
    EXPECT_EQ(ed.GetText(), "var a = (b);\nx  c\nd  y;");
    SetEditorHighlighter(ed, nullptr);
}

TEST(TextTabs, AutoDetectTabsOption) {
    // Builds tab-indented lines, then lines with four blanks, then a tail with two blanks. The
    // tail also counts as blank-indented if it is read at all.
    auto lines = [](int tabs, int spaces, int tail) {
        std::string t;
        for (int i = 0; i < tabs; ++i) t += "\tx\n";
        for (int i = 0; i < spaces; ++i) t += "    x\n";
        for (int i = 0; i < tail; ++i) t += "  y\n";
        return t;
    };
    // Each line votes for tabs or blanks by the majority in its indent: two tabs and one blank
    // vote for tabs. The sum of votes decides, and zero keeps the old setting. In the second row
    // 51 tab lines beat 50 with blanks; reading the tail of 300 would reverse that.
    const struct {
        const char* Name;
        std::string Text;
        bool Before, After;
    } cases[] = {
        {"mostly tabs", lines(60, 40, 0), true, false},
        {"line 102 on not counted", lines(51, 50, 300), true, false},
        {"mostly spaces", lines(10, 40, 0), false, true},
        {"zero sum keeps on", lines(5, 5, 0), true, true},
        {"zero sum keeps off", lines(5, 5, 0), false, false},
        {"no indentation", "a\nb\n", false, false},
        {"mixed line counts by majority", "\t\t x\n", true, false},
        {"equal counts nothing", "\t\t  x\n", true, true},
    };
    for (const auto& c : cases) {
        TSourceEditor ed;
        ed.SetText(c.Text);
        ed.SetOption(eoTabsToSpaces, c.Before);
        AutoDetectTabsOption(ed);
        EXPECT_EQ(ed.HasOption(eoTabsToSpaces), c.After) << c.Name;
        // The editor's tab setting must follow the option in the opposite sense, including the
        // rows where nothing was detected.
        EXPECT_EQ(ed.GetUseTabs(), !c.After) << c.Name;
    }
}

}  // namespace
}  // namespace orvik
