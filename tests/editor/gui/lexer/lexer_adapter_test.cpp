/*
 * Tests the adapter that feeds highlighter tokens to Scintilla as styles and fold levels. The
 * adapter styles on demand: EnsureStyledTo brings the styling up to date, and after an edit it
 * should rescan only the lines whose result can change. Several tests edit a styled editor and
 * compare it with a known result, by attribute caption because style numbers differ between
 * editors. Others cover folding, colours, hiding of comments, malformed text and the splitting
 * into lines.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include <cstdlib>
#include <functional>
#include <string>

#include "editor/choice/choice_env.h"
#include "editor/gui/lexer/lexer_test_support.h"
#include "editor/gui/lexer/scintilla_lines.h"
#include "editor/highlighters/javascript.h"
#include "platform/synedit/custom_highlighter.h"

namespace orvik {
namespace {

using Sci = QsciScintillaBase;
using namespace lexertest;

using LexerAdapter = THighlighterChoiceEnv;

const char* const kScript =
    "// Totals of the batch\n"
    "// kept per customer\n"
    "function total(items) {\n"
    "  let sum = 0;\n"
    "  for (const item of items) {\n"
    "    if (item.price > 10) {\n"
    "      sum += item.price * 2; /* double */\n"
    "    } else {\n"
    "      sum -= 1;\n"
    "    }\n"
    "  }\n"
    "  return `total ${sum}\n"
    "of the batch`;\n"
    "}\n"
    "var s = \"text\", n = 0x1F;\n"
    "/* block\n"
    "   comment */\n"
    "done();\n";

// Lines count from 0 and columns are bytes. The casts to unsigned long select the SendScintilla
// overload that takes numbers.
long PosOf(TSourceEditor& ed, int line, int column = 0) {
    return ed.SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)line) + column;
}
// Scintilla reads the text up to its first zero byte, so this cannot insert text that contains
// one.
void Insert(TSourceEditor& ed, long pos, const std::string& text) {
    ed.SendScintilla(Sci::SCI_INSERTTEXT, (unsigned long)pos, text.c_str());
}
// The range ends at the start of the line after the last deleted one, so the line breaks go as
// well.
void DeleteLines(TSourceEditor& ed, int first, int count) {
    ed.SendScintilla(Sci::SCI_DELETERANGE, (unsigned long)PosOf(ed, first), PosOf(ed, first + count) - PosOf(ed, first));
}
// Each character is a change of its own, as at the keyboard, and ADDTEXT inserts at the caret, so
// the caret must be moved there first.
void Type(TSourceEditor& ed, long pos, const std::string& text) {
    ed.SendScintilla(Sci::SCI_GOTOPOS, (unsigned long)pos);
    for (char c : text) ed.SendScintilla(Sci::SCI_ADDTEXT, 1UL, std::string(1, c).c_str());
}

struct TEditCase {
    const char* Name;
    std::function<void(TSourceEditor&)> Edit;
};

// After each edit the styles and fold levels equal those of a fresh editor with the final text.
TEST_F(LexerAdapter, EditsLeaveWhatAFreshEditorShows) {
    const TEditCase edits[] = {
        {"type in a line", [](TSourceEditor& ed) { Type(ed, PosOf(ed, 3, 9), " + 1"); }},
        {"type a line break", [](TSourceEditor& ed) { Type(ed, PosOf(ed, 5, 4), "\n"); }},
        {"delete lines", [](TSourceEditor& ed) { DeleteLines(ed, 4, 3); }},
        {"paste lines", [](TSourceEditor& ed) { Insert(ed, PosOf(ed, 2), "if (a) {\n  b();\n}\n"); }},
        {"undo", [](TSourceEditor& ed) { ed.SendScintilla(Sci::SCI_UNDO); }},
        {"redo", [](TSourceEditor& ed) { ed.SendScintilla(Sci::SCI_REDO); }},
        {"open a block comment", [](TSourceEditor& ed) { Insert(ed, PosOf(ed, 2), "/* "); }},
        {"close it", [](TSourceEditor& ed) { Insert(ed, PosOf(ed, 6, 2), " */"); }},
        {"reopen the template string", [](TSourceEditor& ed) { Insert(ed, PosOf(ed, 9), "`"); }},
        {"CR LF and CR breaks", [](TSourceEditor& ed) { Insert(ed, PosOf(ed, 8), "a;\r\nb;\rc;\r\n"); }},
        {"delete a brace", [](TSourceEditor& ed) { DeleteLines(ed, 0, 1); }},
        {"undo all", [](TSourceEditor& ed) {
             while (ed.SendScintilla(Sci::SCI_CANUNDO)) ed.SendScintilla(Sci::SCI_UNDO);
         }},
        {"replace everything", [](TSourceEditor& ed) {
             ed.SendScintilla(Sci::SCI_SETTEXT, 0UL, "x = {\n  y: 1 // c\n};\n");
         }},
    };
    auto ed = NewEditor(29, ".json", kScript);
    // Undo recording must be on, or the undo and redo steps would have nothing to work with.
    ed->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1UL);
    // The call is made for its side effect: the whole text is styled before the first edit, so the
    // edits meet existing styles.
    StylesAndFolds(*ed);
    for (const auto& e : edits) {
        SCOPED_TRACE(e.Name);
        e.Edit(*ed);
        // Part of the text first, as painting the top of the window would.
        EditorLexerAdapter(*ed)->EnsureStyledTo(2);
        const std::string text = ed->GetText();
        auto fresh = NewEditor(29, ".json", text);
        // The helper styles the rest of the edited text first, so a wrong state left over from the
        // partial styling shows up as a difference.
        EXPECT_EQ(StylesAndFolds(*ed), StylesAndFolds(*fresh));
    }
}

TEST_F(LexerAdapter, FoldHeadersOnlyForBlocksThatEndOnALaterLine) {
    auto ed = NewEditor(29, ".json", "a = { b: 1 };\nif (x) {\n  y();\n} else {\n  z();\n}\n");
    EditorLexerAdapter(*ed)->EnsureStyledTo(-1);
    auto level = [&](int line) { return ed->SendScintilla(Sci::SCI_GETFOLDLEVEL, (unsigned long)line); };
    EXPECT_FALSE(level(0) & Sci::SC_FOLDLEVELHEADERFLAG);  // a one-line pair folds nothing
    EXPECT_TRUE(level(1) & Sci::SC_FOLDLEVELHEADERFLAG);
    EXPECT_TRUE(level(3) & Sci::SC_FOLDLEVELHEADERFLAG);   // "} else {" heads the second fold
    EXPECT_EQ(ed->SendScintilla(Sci::SCI_GETLASTCHILD, 1UL, -1L), 2);
    EXPECT_EQ(ed->SendScintilla(Sci::SCI_GETLASTCHILD, 3UL, -1L), 5);
}

// LinesStyled keeps counting over the adapter's life, so the cost of one edit is the growth since
// a remembered value. The three languages differ in the state they carry between lines; a HTML
// block switches to script and style and back within 7 lines.
TEST_F(LexerAdapter, AKeystrokeInALongTextRescansAFewLines) {
    struct TCase {
        const char* Name;
        int FileType;
        const char* Ext;
        std::function<std::string(const std::string&)> Block;  // one block of the text, numbered
        int BlockLines;
        int Column;  // where to type in the middle block's first line
    };
    const TCase cases[] = {
        {"JavaScript", 29, ".json",
         [](const std::string& n) { return "function f" + n + "(a) { return a + " + n + "; }\n"; }, 1, 20},
        {"JSX", 11, ".js",
         [](const std::string& n) {
             return "const c" + n + " = (a) => <div id=\"d" + n + "\">{a + " + n + "} <b>text</b></div>;\n";
         },
         1, 10},
        {"HTML", 3, ".html",
         [](const std::string& n) {
             return "<p class=\"c" + n + "\">text " + n + "</p>\n<script>\nvar v" + n + " = { a: " + n +
                    " };\n</script>\n<style>\np.c" + n + " { color: red }\n</style>\n";
         },
         7, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Integer division keeps whole blocks: 5000 / 7 gives 714 HTML blocks, or 4998 lines.
        const int blocks = 5000 / c.BlockLines;
        std::string text;
        for (int i = 0; i < blocks; ++i) text += c.Block(std::to_string(i));
        auto ed = NewEditor(c.FileType, c.Ext, text);
        TSynLexerAdapter* adapter = EditorLexerAdapter(*ed);
        ASSERT_NE(adapter, nullptr);
        adapter->EnsureStyledTo(-1);
        const long before = adapter->LinesStyled;
        // The text ends with a line break, which gives Scintilla one more, empty line, so the
        // count may exceed the lines of the blocks.
        EXPECT_GE(before, blocks * c.BlockLines);
        const std::string expected = StylesAndFolds(*ed);
        // Typing inside a word and taking it back: only the typed line changes.
        const long pos = PosOf(*ed, blocks / 2 * c.BlockLines, c.Column);
        Type(*ed, pos, "x");
        adapter->EnsureStyledTo(-1);
        EXPECT_GE(adapter->LinesStyled - before, 1);
        EXPECT_LE(adapter->LinesStyled - before, 3);
        ed->SendScintilla(Sci::SCI_DELETEBACK);
        adapter->EnsureStyledTo(-1);
        EXPECT_LE(adapter->LinesStyled - before, 6);
        // A small count alone would also result from stopping too early; equal styles and folds
        // rule that out.
        EXPECT_EQ(StylesAndFolds(*ed), expected);
    }
}

// Attributes are changed after the editor has been set up, and the new values must reach
// Scintilla's styles without another installation.
TEST_F(LexerAdapter, ColoursStylesAndSystemColoursReachTheTokens) {
    auto ed = NewEditor(29, ".json", "// note\nvar x = 1;\n");
    auto* js = static_cast<TSynJScriptSyn*>(ed->Highlighter());
    const int comment = StyleAt(*ed, 0, 3);
    const int word = StyleAt(*ed, 1, 0);
    ASSERT_NE(comment, 0);
    ASSERT_NE(comment, word);
    // Blue is FF, green 80 and red 00. Scintilla orders its colour bytes the same way, so the
    // number comes back unchanged.
    js->CommentAttri->SetForeground(0x00FF8000);  // 0x00BBGGRR
    js->CommentAttri->SetBackground(TColor(0x80000005));  // the window colour of the system
    TSynHighlighterAttributes* wordAttr = EditorLexerAdapter(*ed)->AttributeOfStyle(word);
    ASSERT_NE(wordAttr, nullptr);
    wordAttr->SetStyle(fsBold | fsItalic);
    EXPECT_EQ(ed->SendScintilla(Sci::SCI_STYLEGETFORE, (unsigned long)comment), 0x00FF8000);
    // A system colour has no fixed value, so the expected number is built from the palette, with
    // red in the lowest byte.
    const QColor window = QApplication::palette().color(QPalette::Base);
    EXPECT_EQ(ed->SendScintilla(Sci::SCI_STYLEGETBACK, (unsigned long)comment),
              long(window.red() | (window.green() << 8) | (window.blue() << 16)));
    // The widget passes Qt's font weight, negated.
    EXPECT_EQ(std::abs(ed->SendScintilla(Sci::SCI_STYLEGETWEIGHT, (unsigned long)word)), long(QFont::Bold));
    EXPECT_TRUE(ed->SendScintilla(Sci::SCI_STYLEGETITALIC, (unsigned long)word));
    EXPECT_EQ(std::abs(ed->SendScintilla(Sci::SCI_STYLEGETWEIGHT, (unsigned long)comment)), long(QFont::Normal));
    // A second editor of the same class gets the same colours for its own style numbers.
    auto other = NewEditor(29, ".json", "var y;\n// c\n");
    // The comment comes second in this text, so its attribute may have another style number here.
    // The number is therefore looked up in this editor and not taken from the first.
    EXPECT_EQ(other->SendScintilla(Sci::SCI_STYLEGETFORE, (unsigned long)StyleAt(*other, 1, 1)), 0x00FF8000);
}

// One call of FoldComments on a fresh editor and the lines it should leave invisible, counted from
// 0.
struct TFoldCase {
    const char* Name;
    int SelFromLine, SelToLine;  // -1: no selection; the selection ends in column 1 of SelToLine
    bool Hide;
    std::vector<int> Hidden;  // lines not visible afterwards
};

TEST_F(LexerAdapter, FoldAndHideTheCommentsOfTheSelectedLines) {
    const std::string text =
        "var a;\n"       // 0
        "// one\n"       // 1
        "// two\n"       // 2
        "var b;\n"       // 3
        "/* three\n"     // 4
        "   four */\n"   // 5
        "var c;\n";      // 6
    const TFoldCase cases[] = {
        {"fold all", -1, -1, false, {2, 5}},
        {"hide all", -1, -1, true, {1, 2, 4, 5}},
        {"selection ending in column 1 of the block comment", 0, 4, false, {2}},
        {"selection over the block comment", 3, 6, true, {4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto ed = NewEditor(29, ".json", text);
        if (c.SelFromLine >= 0) ed->SendScintilla(Sci::SCI_SETSEL, (unsigned long)PosOf(*ed, c.SelFromLine), PosOf(*ed, c.SelToLine));
        ed->FoldComments(c.Hide);
        for (int line = 0; line < ed->LineCount(); ++line) {
            const bool hidden = std::find(c.Hidden.begin(), c.Hidden.end(), line) != c.Hidden.end();
            EXPECT_EQ(ed->SendScintilla(Sci::SCI_GETLINEVISIBLE, (unsigned long)line) == 0, hidden) << "line " << line;
        }
        if (!c.Hide && c.SelFromLine < 0) EXPECT_EQ(ed->SendScintilla(Sci::SCI_GETFOLDEXPANDED, 1UL), 0);
        // Unfolding has to bring back hidden comments too, including those whose first line is
        // invisible.
        ed->UnfoldComments();
        for (int line = 0; line < ed->LineCount(); ++line)
            EXPECT_NE(ed->SendScintilla(Sci::SCI_GETLINEVISIBLE, (unsigned long)line), 0) << "line " << line;
    }
}

TEST_F(LexerAdapter, BadInputColoursWithoutCrashOrHang) {
    // One line of a mebibyte with a space at every seventh byte, ending in a comment that is never
    // closed.
    std::string longLine(1024 * 1024, 'a');
    for (std::size_t i = 0; i < longLine.size(); i += 7) longLine[i] = ' ';
    longLine += "/* open";
    // The lengths are given because a zero byte would otherwise end the literal: 15 and 7 bytes,
    // with the zeros counted.
    std::string nuls = std::string("var a = \"x\0y\";\n", 15) + std::string("\0\0// c\n", 7);
    // Contains a lead byte without its continuation, bytes that never occur in UTF-8, a sequence
    // cut short and continuation bytes on their own.
    const std::string invalid = "var s = '\xC3\x28 \xFF\xFE \xE2\x82';\n/* \x80\x81 */ x();\n";
    for (const std::string& text : {longLine, nuls, invalid, std::string()}) {
        auto ed = NewEditor(29, ".json", "");
        ed->SendScintilla(Sci::SCI_CLEARALL);
        // ADDTEXT takes a length, so zero bytes get into the document. The size check at the end
        // of the loop confirms that none were lost.
        ed->SendScintilla(Sci::SCI_ADDTEXT, (unsigned long)text.size(), text.data());
        ed->resize(400, 300);
        // Grabbing the widget forces a paint, which runs the styling the way the screen does
        // before the rest is requested.
        EXPECT_FALSE(ed->grab().isNull());
        EditorLexerAdapter(*ed)->EnsureStyledTo(-1);
        // Styling must reach the very end of the text, also when that is position 0.
        EXPECT_EQ(ed->SendScintilla(Sci::SCI_GETENDSTYLED), ed->SendScintilla(Sci::SCI_GETLENGTH));
        EXPECT_EQ(long(ed->GetText().size()), long(text.size()));
    }
}

TEST_F(LexerAdapter, ScintillaLinesBreakAtEveryLineEnd) {
    // The ten bytes contain CR LF, a lone CR and a lone LF. CR LF counts as one break, which gives
    // four lines, and the zero byte stays inside the last one.
    auto ed = NewEditor(29, ".json", std::string("a\r\nb\rc\nd\0e", 10));
    TScintillaLines& lines = EditorLexerAdapter(*ed)->Lines();
    ASSERT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines.Get(0), "a");
    EXPECT_EQ(lines.Get(1), "b");
    EXPECT_EQ(lines.Get(2), "c");
    EXPECT_EQ(lines.Get(3), std::string("d\0e", 3));
    // An index past the last line yields an empty string.
    EXPECT_EQ(lines.Get(9), "");
}

}  // namespace
}  // namespace orvik
