/*
 * Checks that the editor keeps document text exact through line edits, break conversion, undo and
 * redo, binary content, command handlers and key or mouse input. Tests that make direct calls use
 * a bare TSourceEditor; those that send keys or mouse events use TqxSynEdit with the editor
 * defaults applied first. The editors are locals, so undo history and caret start fresh in each.
 * Expected values are compared as complete texts, which also catches changes outside the edited
 * place.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QtTest/QTest>

#include "editor/gui/settings/editor_settings.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/highlighters/test_highlighters.h"

namespace orvik {
namespace {

using Sci = QsciScintillaBase;

// With no assistive tool listening an editor's interface has no text part, which would count the
// characters up to the caret after every key.
TEST(SourceEditorAccessibility, NoTextInterfaceWhileNoToolListens) {
    // The expectation holds only while accessibility is inactive. With a tool connected the text
    // part may rightly exist, so the test is skipped rather than failed.
    if (QAccessible::isActive()) GTEST_SKIP() << "an assistive tool listens";
    TSourceEditor ed;
    ed.SetText("line one\nline two\n");
    ed.SetCaretPos(5);
    ed.SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 1UL, "x");  // an insert notice asks for the interface
    ed.SetCaretPos(12);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&ed);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    // The object still presents itself as editable text by its role; just the costly text part is
    // absent.
    EXPECT_EQ(iface->textInterface(), nullptr);
    EXPECT_EQ(iface->object(), &ed);
}

TEST(SourceEditor, InsertLine) {
    // Indexes and results count lines from 1, and the result is the line where the text landed,
    // not the index passed: 99 in a two-line text gives 3.
    const struct {
        std::string text;
        int index;
        std::string line;
        int result;
        std::string expected;
    } cases[] = {
        {"a\nb", 0, "x", 1, "x\na\nb"},     // below 1 counts as 1: the old line moves down
        {"a\nb", 1, "x", 1, "x\na\nb"},
        {"a\nb", 2, "x", 2, "a\nx\nb"},
        {"a\nb", 3, "x", 3, "a\nb\nx"},     // beyond the end: appended
        {"a\nb", 99, "x", 3, "a\nb\nx"},
        {"a\nb\n", 99, "x", 3, "a\nb\nx\n"},  // a final break ends the last line
        {"", 5, "x", 1, "x"},
        {"a\nb", 2, "", 2, "a\n\nb"},       // an empty line opened
        {"a\nb", 1, "p\r\nq", 1, "p\nq\na\nb"},  // breaks of the text take the document's
    };
    for (const auto& c : cases) {
        // A new editor for each case keeps the caret and undo history of one row from influencing
        // the next.
        TSourceEditor ed;
        ed.SetText(c.text);
        EXPECT_EQ(ed.InsertLine(c.index, c.line), c.result) << c.text << " @" << c.index;
        EXPECT_EQ(ed.GetText(), c.expected) << c.text << " @" << c.index;
    }
    TSourceEditor ed;
    ed.SetText("a\nb");
    EXPECT_EQ(ed.AppendLine("c"), 3);
    ed.ReplaceLine("B\r\nB2", 2);
    EXPECT_EQ(ed.GetText(), "a\nB\nB2\nc");
}

TEST(SourceEditor, DocumentSettings) {
    TSourceEditor ed;
    // A negative limit is stored as 0.
    ed.SetMaxLineLength(-3);
    EXPECT_EQ(ed.MaxLineLength(), 0);
    ed.SetMaxLineLength(120);
    EXPECT_EQ(ed.MaxLineLength(), 120);
    // The option and Scintilla's own setting express the same choice in opposite senses: tabs off
    // means tabs to spaces on. Both must change together, or the keys and the settings would
    // disagree.
    ed.SetUseTabs(false);
    EXPECT_TRUE(ed.HasOption(eoTabsToSpaces));
    EXPECT_EQ(ed.Sci(Sci::SCI_GETUSETABS), 0);
    ed.SetUseTabs(true);
    EXPECT_TRUE(ed.GetUseTabs());
    EXPECT_EQ(ed.Sci(Sci::SCI_GETUSETABS), 1);
    ed.SetIndentSize(3);
    EXPECT_EQ(ed.GetIndentSize(), 3);
    // The tab width follows the indent size, so one call sets both.
    EXPECT_EQ(ed.Sci(Sci::SCI_GETTABWIDTH), 3);
    EXPECT_EQ(ed.GetLineBreakStyle(), TSynLineBreakStyle::LF) << "new editors use LF";
}

TEST(SourceEditor, SettingTheTextIsNoUndoStep) {
    TSourceEditor ed;
    ed.SetText("abc\ndef");
    EXPECT_EQ(ed.Sci(Sci::SCI_CANUNDO), 0);
    EXPECT_EQ(ed.Sci(Sci::SCI_GETMODIFY), 0);
    // This index counts from 0, unlike that of InsertLine, and the text comes without its break.
    EXPECT_EQ(ed.GetLineText(1), "def");
}

TEST(SourceEditor, LineBreakStyleOnAFreshText) {
    TSourceEditor ed;
    ed.SetText("a\nb\r\nc\n");
    // The text has mixed breaks and no edit yet. Converting it now must leave neither an undo step
    // nor a modified mark, as if it had been loaded this way.
    ed.SetLineBreakStyle(TSynLineBreakStyle::CRLF);
    EXPECT_EQ(ed.GetText(), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(ed.GetLineBreakStyle(), TSynLineBreakStyle::CRLF);
    EXPECT_EQ(ed.Sci(Sci::SCI_GETMODIFY), 0);
    EXPECT_EQ(ed.Sci(Sci::SCI_CANUNDO), 0);
    // New breaks follow the style.
    ed.InsertLine(1, "z");
    EXPECT_EQ(ed.GetText(), "z\r\na\r\nb\r\nc\r\n");
}

TEST(SourceEditor, LineBreakStyleAfterAnEditIsOneUndoStep) {
    TSourceEditor ed;
    ed.SetText("a\nb\nc");
    // A recorded edit makes the difference from a fresh text: the conversion must now be recorded
    // too, or the stored undo positions would no longer match the text.
    ed.InsertTextAt(0, "x");
    ed.SetLineBreakStyle(TSynLineBreakStyle::CRLF);
    EXPECT_EQ(ed.GetText(), "xa\r\nb\r\nc");
    // The first undo restores both line breaks at once and keeps the x; the second removes the x.
    // With nothing left to undo, the conversion was exactly one step.
    ed.Sci(Sci::SCI_UNDO);
    EXPECT_EQ(ed.GetText(), "xa\nb\nc");
    ed.Sci(Sci::SCI_UNDO);
    EXPECT_EQ(ed.GetText(), "a\nb\nc");
    EXPECT_EQ(ed.Sci(Sci::SCI_CANUNDO), 0);
    ed.Sci(Sci::SCI_REDO);
    ed.Sci(Sci::SCI_REDO);
    EXPECT_EQ(ed.GetText(), "xa\r\nb\r\nc");
}

TEST(SourceEditor, InsertedBreaksTakeTheDocumentsStyle) {
    TSourceEditor ed;
    ed.SetText("1\n2");
    // A CR LF pair, a lone CR and a lone LF each become one LF. The text ends with a break of its
    // own, so the old break after it leaves an empty line before "2".
    ed.InsertTextAt(1, "a\r\nb\rc\n");
    EXPECT_EQ(ed.GetText(), "1a\nb\nc\n\n2");
}

TEST(SourceEditor, BinaryAndLongLinesReadBackUnchanged) {
    std::string big(1024 * 1024, 'q');
    big[100] = '\0';
    big[200] = '\xFF';
    big[201] = '\xC3';  // a lead byte without its continuation
    big[300] = '\x80';
    big += "\x01\x02\x7F\xFE";
    TqxSynEdit ed;
    ApplyEditorDefaults(ed, true);
    ed.SetText(big);
    // None of the control bytes or malformed UTF-8 bytes may count as a line break.
    EXPECT_EQ(ed.LineCount(), 1);
    // Compared with == inside EXPECT_TRUE, so a failure does not print a megabyte of text.
    EXPECT_TRUE(ed.GetText() == big);
    // Position 101 is directly behind the zero byte at 100, so the insertion shows that positions
    // count bytes and that the zero does not cut the text short.
    ed.SetCaretPos(101);
    QTest::keyClick(&ed, Qt::Key_Z);
    std::string edited = big;
    edited.insert(101, "z");
    EXPECT_TRUE(ed.GetText() == edited);
    QTest::keyClick(&ed, Qt::Key_Backspace);
    QTest::keyClick(&ed, Qt::Key_End);
    QTest::keyClick(&ed, Qt::Key_Return);
    EXPECT_EQ(ed.LineCount(), 2);
    while (ed.Sci(Sci::SCI_CANUNDO)) ed.Sci(Sci::SCI_UNDO);
    // Undoing everything must restore the malformed bytes as they were, without any repair to
    // valid UTF-8.
    EXPECT_TRUE(ed.GetText() == big);
    EXPECT_EQ(ed.GetLineText(0).size(), big.size());
}

TEST(SourceEditor, CommandHandlersRunAfterEachCommand) {
    TSourceEditor ed;
    ed.SetText("abc");
    std::vector<std::string> seen;
    const int id = ed.RegisterCommandHandler([&](TSourceEditor& e, TSynEditorCommand cmd, const std::string& ch) {
        // The text is read inside the handler. It already holds the change, "xabc" after the x,
        // which proves that the handler runs after the command and not before it.
        seen.push_back(std::to_string(cmd) + ":" + ch + ":" + e.GetText());
    });
    ed.CommandProcessor(ecChar, "x");
    ed.CommandProcessor(ecDeleteChar);
    ed.UnregisterCommandHandler(id);
    // Typed after the handler is removed: y reaches the text but adds no third entry to the list.
    ed.CommandProcessor(ecChar, "y");
    EXPECT_EQ(seen, (std::vector<std::string>{"511:x:xabc", "502::xbc"}));
    EXPECT_EQ(ed.GetText(), "xybc");
}

TEST(SourceEditor, TrailingSpacesOfLeftLinesAreTrimmed) {
    TqxSynEdit ed;
    ApplyEditorDefaults(ed, true);
    ed.SetOption(eoTrimTrailingSpaces, true);
    ed.SetText("a\nb  \nc");
    ed.SetCaretPos(1);
    QTest::keyClicks(&ed, "x  ");
    EXPECT_EQ(ed.GetText(), "ax  \nb  \nc") << "not while the caret is on the line";
    QTest::keyClick(&ed, Qt::Key_Down);
    EXPECT_EQ(ed.GetText(), "ax\nb  \nc") << "an untouched line keeps its spaces";
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

TEST(SourceEditor, WordMovesFollowTheHighlightersDelimiters) {
    // The highlighters are declared outside the loop and so outlive each editor that uses them.
    auto plain = CreateHighlighter<TTestSyn>();
    auto minusJoins = CreateHighlighter<TTestSyn>();
    // Both highlighters are of the same class, so the tag alone makes "-" part of a word.
    // Ctrl+Right then passes "abc-def " and stops at 8 instead of 3.
    minusJoins->Tag = 22;
    const struct {
        TSynCustomHighlighter* hl;
        int expected;
    } cases[] = {{nullptr, 3}, {plain.get(), 3}, {minusJoins.get(), 8}};
    for (const auto& c : cases) {
        TqxSynEdit ed;
        ApplyEditorDefaults(ed, true);
        ed.SetHighlighter(c.hl);
        ed.SetText("abc-def ghi");
        ed.SetCaretPos(0);
        QTest::keyClick(&ed, Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(ed.CaretPos(), c.expected) << (c.hl ? c.hl->Tag : -1);
    }
}

TEST(SourceEditor, RightClickOutsideTheSelectionMovesTheCaret) {
    TqxSynEdit ed;
    ApplyEditorDefaults(ed, true);
    ed.resize(300, 200);
    // Shown so that the text is laid out and positions can be turned into pixel coordinates.
    ed.show();
    ed.SetText("one two three");
    ed.Sci(QsciScintillaBase::SCI_SETSELECTION, 3, 0);
    // Position 9 is inside "three", outside the selected "one". The point is moved down 3 pixels
    // to fall within the line rather than on its top edge.
    const int target = 9;
    const QPoint at(int(ed.Sci(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, target)),
                    int(ed.Sci(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, target)) + 3);
    QMouseEvent press(QEvent::MouseButtonPress, at, ed.viewport()->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    // Scintilla takes mouse input on the viewport, so the event goes there, with coordinates
    // relative to it.
    QApplication::sendEvent(ed.viewport(), &press);
    EXPECT_EQ(ed.CaretPos(), target);
}

}  // namespace
}  // namespace orvik
