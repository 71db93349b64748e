/*
 * Drives the editor widget with synthetic key events, editor commands and Scintilla messages, then
 * reads back text, caret, selection and fold state. The first group covers the path of a key: it
 * is offered to a main window hook, which may take it, and otherwise goes on to the editor. That
 * hook is process-wide, so the fixture installs it before each test and removes it afterwards. The
 * later groups cover linked cells, folds, line ranges, word marks, margin text and real window
 * actions, each on a control built for that test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "editor/gui/carets/edit_cells.h"
#include "editor/gui/carets/multi_caret.h"
#include "editor/gui/source_editor/app_shortcuts.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/highlighters/test_highlighters.h"
#include "platform/synedit/text_lines.h"

namespace orvik {
namespace {

using Sci = QsciScintillaBase;

class AppShortcuts : public ::testing::Test {
protected:
    // The order matters only for the hook's target: the lambda records into this fixture, so it
    // must not outlive it. The flag HandleAppShortcuts stays at its default here, and tests that
    // want keys offered switch it on themselves.
    void SetUp() override {
        Ed.reset(CreateEditorControl(nullptr, alNone, true));
        SetMainFormIsShortcut([this](QKeyEvent& k) {
            Offered.push_back(int(k.key()));
            // The main window has Ctrl+A, Ctrl+J and Shift+Right as shortcuts.
            const auto mods = k.modifiers();
            // Returning true means the window takes the key. The modifiers are compared for
            // equality, so Ctrl+Shift+A, for example, is not taken.
            return (mods == Qt::ControlModifier && (k.key() == Qt::Key_A || k.key() == Qt::Key_J)) ||
                   (mods == Qt::ShiftModifier && k.key() == Qt::Key_Right);
        });
    }
    // The hook captures this. Left installed, it would write to the Offered list of a destroyed
    // fixture when a later test sends a key.
    void TearDown() override { SetMainFormIsShortcut(nullptr); }
    std::unique_ptr<TqxSynEdit> Ed;
    // Holds the key codes in the order offered, taken or not, and without their modifiers.
    std::vector<int> Offered;
};

TEST_F(AppShortcuts, KeysTheMainWindowTakesNeverReachTheEditor) {
    Ed->HandleAppShortcuts = true;
    Ed->SetText("foo bar");
    QTest::keyClick(Ed.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Ed.get(), Qt::Key_Right, Qt::ShiftModifier);
    // Ctrl+A would have selected seven characters and Shift+Right one, so an empty selection with
    // the caret still at 0 shows that both keys stopped at the hook.
    EXPECT_EQ(Ed->Sci(Sci::SCI_GETSELECTIONEMPTY), 1);
    EXPECT_EQ(Ed->CaretPos(), 0);
    // Keys it does not take reach the editor; plain keys are not offered.
    QTest::keyClick(Ed.get(), Qt::Key_Right, Qt::ControlModifier);
    // Ctrl+Right moves by a word, from 0 over "foo " to the start of "bar" at 4. The x typed next
    // therefore lands in front of "bar".
    EXPECT_EQ(Ed->CaretPos(), 4);
    QTest::keyClick(Ed.get(), Qt::Key_X);
    EXPECT_EQ(Ed->GetText(), "foo xbar");
    // The two Right entries are different keys: Shift+Right, which was taken, and Ctrl+Right,
    // which was offered, refused and then handled by the editor.
    EXPECT_EQ(Offered, (std::vector<int>{Qt::Key_A, Qt::Key_Right, Qt::Key_Right}));
}

TEST_F(AppShortcuts, WithoutTheFlagTheEditorKeepsItsKeys) {
    // The hook is installed here too, but the flag is off, so it is not even asked about Ctrl+A.
    Ed->SetText("foo bar");
    QTest::keyClick(Ed.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Ed->Sci(Sci::SCI_GETSELECTIONEND), 7);
    EXPECT_TRUE(Offered.empty());
}

TEST_F(AppShortcuts, CtrlJGoesToTheMainWindowFirstElseStartsSyncEdit) {
    Ed->HandleAppShortcuts = true;
    Ed->SetText("foo bar foo baz bar\nfoo");
    // The message takes the caret first and the anchor second. Position 19 is the end of the first
    // line, so the "foo" on the second line lies outside and must stay unchanged through every
    // later step.
    Ed->Sci(Sci::SCI_SETSELECTION, 0, 19);  // the first line, the caret at its start
    // The window's command picks sync-edit or the code template: the editor leaves it alone.
    QTest::keyClick(Ed.get(), Qt::Key_J, Qt::ControlModifier);
    EXPECT_FALSE(Ed->SyncroEdit().Active());
    EXPECT_EQ(Offered, std::vector<int>{Qt::Key_J});
    // A window without the key: the editor starts sync-edit itself.
    Offered.clear();
    // Replaces the fixture's hook with one that records and refuses. TearDown clears whichever
    // hook is installed, so nothing has to be restored here.
    SetMainFormIsShortcut([this](QKeyEvent& k) {
        Offered.push_back(int(k.key()));
        return false;
    });
    QTest::keyClick(Ed.get(), Qt::Key_J, Qt::ControlModifier);
    // Everything below types into linked cells and would mean nothing if the mode had not started,
    // hence the assertion that stops the test.
    ASSERT_TRUE(Ed->SyncroEdit().Active());
    EXPECT_EQ(Offered, std::vector<int>{Qt::Key_J});
    Offered.clear();
    // foo (twice) and bar (twice) are groups; baz is alone.
    EXPECT_EQ(Ed->SyncroEdit().Cells().size(), 4u);
    // One key changes both cells of the group at the caret. The carets stand at the cell starts,
    // so z goes in front of each "foo" in the first line.
    QTest::keyClicks(Ed.get(), "z");
    EXPECT_EQ(Ed->GetText(), "zfoo bar zfoo baz bar\nfoo");
    // The linked carets move together: Right steps over f in both cells, Backspace turns "zfoo"
    // into "zoo", and F makes it "zFoo".
    QTest::keyClick(Ed.get(), Qt::Key_Right);
    QTest::keyClick(Ed.get(), Qt::Key_Backspace);
    QTest::keyClicks(Ed.get(), "F");
    EXPECT_EQ(Ed->GetText(), "zFoo bar zFoo baz bar\nfoo");
    // Tab: the next group, its cells selected; typing replaces them.
    QTest::keyClick(Ed.get(), Qt::Key_Tab);
    QTest::keyClicks(Ed.get(), "qq");
    EXPECT_EQ(Ed->GetText(), "zFoo qq zFoo baz qq\nfoo");
    // Shift+Tab goes back to the first group and selects its cells again, so w replaces "zFoo" as
    // a whole instead of being added to it.
    QTest::keyClick(Ed.get(), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClicks(Ed.get(), "w");
    EXPECT_EQ(Ed->GetText(), "w qq w baz qq\nfoo");
    // Esc ends the mode: one caret again, typing changes one place.
    QTest::keyClick(Ed.get(), Qt::Key_Escape);
    EXPECT_FALSE(Ed->SyncroEdit().Active());
    EXPECT_EQ(Ed->Sci(Sci::SCI_GETSELECTIONS), 1);
    // The remaining caret is the one in the first cell, behind the typed w. The second w stays as
    // it is, which shows that the link is gone.
    QTest::keyClicks(Ed.get(), "!");
    EXPECT_EQ(Ed->GetText(), "w! qq w baz qq\nfoo");
}

TEST(SyncroEdit, NothingStartsWithoutARepeatedWord) {
    std::unique_ptr<TqxSynEdit> ed(CreateEditorControl(nullptr, alNone, true));
    ed->SetText("one two three");
    // Selects all 13 characters. Each word occurs once, so no group of two or more cells can be
    // formed and the mode stays off.
    ed->Sci(Sci::SCI_SETSELECTION, 13, 0);
    ed->StartSyncroEdit();
    EXPECT_FALSE(ed->SyncroEdit().Active());
    // An empty selection gives no text to look for repeated words in, so the call again leaves the
    // mode off.
    ed->Sci(Sci::SCI_SETSELECTION, 0, 0);
    ed->StartSyncroEdit();
    EXPECT_FALSE(ed->SyncroEdit().Active());
}

TEST(TemplateEdit, CellsOfASnippet) {
    std::unique_ptr<TqxSynEdit> ed(CreateEditorControl(nullptr, alNone, true));
    ed->SetText("for (i = 0; i < n; i++) {}");
    // Position 5 is the start of the first i, so the caret is inside a cell of group 0 when the
    // cells are set. Each cell is given as start, end (exclusive) and group.
    ed->SetCaretPos(5);
    // Group 0: the three i; group 1: n.
    ASSERT_TRUE(ed->TemplateEdit().SetTemplateCells({{5, 6, 0}, {12, 13, 0}, {16, 17, 1}, {19, 20, 0}}));
    // Delete empties the three cells of group 0. They must survive at zero length, because the k
    // typed next has to reach all of them.
    QTest::keyClick(ed.get(), Qt::Key_Delete);
    QTest::keyClicks(ed.get(), "k");
    EXPECT_EQ(ed->GetText(), "for (k = 0; k < n; k++) {}");
    QTest::keyClick(ed.get(), Qt::Key_Tab);
    QTest::keyClicks(ed.get(), "len");
    EXPECT_EQ(ed->GetText(), "for (k = 0; k < len; k++) {}");
    // Cell 2 was given as 16 to 17. Its text is now "len", so its bounds have grown with the
    // typing and follow the edits.
    EXPECT_EQ(ed->TemplateEdit().CellText(ed->TemplateEdit().Cells()[2]), "len");
    QTest::keyClick(ed.get(), Qt::Key_Escape);
    EXPECT_FALSE(ed->TemplateEdit().Active());
    // With no cells there is nothing to edit, and the call reports that by returning false.
    EXPECT_FALSE(ed->TemplateEdit().SetTemplateCells({}));
}

// Folds --------------------------------------------------------------------------------------

class FoldCommands : public ::testing::Test {
protected:
    // Sets the fold levels by hand, since no lexer computes them here. The text goes in first
    // because levels belong to existing lines, and the loop count of 11 must match both the lines
    // and the table.
    void SetUp() override {
        Ed.reset(CreateEditorControl(nullptr, alNone, true));
        Ed->SetText("f0\n a\n f2\n  b\n  c\n d\ne\ng\nh0\n x\ny");
        // Lines 0-5: a fold; 2-4 a fold inside it; 6-7 in none; 8-9 a fold.
        const int H = Sci::SC_FOLDLEVELHEADERFLAG, B = Sci::SC_FOLDLEVELBASE;
        const int levels[] = {B | H, B + 1, (B + 1) | H, B + 2, B + 2, B + 1, B, B, B | H, B + 1, B};
        for (int i = 0; i < 11; ++i) Ed->Sci(Sci::SCI_SETFOLDLEVEL, i, levels[i]);
    }
    // Lines and columns count from 0, and the column is a plain byte offset that is not clamped: a
    // column beyond the line would put the caret on a later line.
    void CaretTo(int line, int col) { Ed->SetCaretPos(int(Ed->Sci(Sci::SCI_POSITIONFROMLINE, line)) + col); }
    int Column() const { return Ed->CaretPos() - int(Ed->Sci(Sci::SCI_POSITIONFROMLINE, Ed->CaretLine())); }
    bool Expanded(int line) const { return Ed->Sci(Sci::SCI_GETFOLDEXPANDED, line) != 0; }
    std::unique_ptr<TqxSynEdit> Ed;
};

TEST_F(FoldCommands, FoldCurrent) {
    CaretTo(3, 2);
    Ed->CommandProcessor(ecFoldCurrent);
    EXPECT_FALSE(Expanded(2)) << "the innermost fold";
    EXPECT_TRUE(Expanded(0));
    EXPECT_EQ(Ed->CaretLine(), 2);
    EXPECT_EQ(Column(), 0);
    EXPECT_EQ(Ed->Sci(Sci::SCI_GETLINEVISIBLE, 3), 0);
    // In no fold: to the nearest uncollapsed fold above (2 is collapsed now).
    CaretTo(7, 1);
    Ed->CommandProcessor(ecFoldCurrent);
    EXPECT_EQ(Ed->CaretLine(), 0);
    EXPECT_TRUE(Expanded(0));
    // On the header of a collapsed fold: its parent folds.
    CaretTo(2, 1);
    Ed->CommandProcessor(ecFoldCurrent);
    EXPECT_FALSE(Expanded(0));
    EXPECT_EQ(Ed->CaretLine(), 0);
}

TEST_F(FoldCommands, FoldCurrentAtTheTopDoesNothing) {
    Ed->SetText("a\nb");
    // A command that finds a target sends the caret to column 0. Starting at column 1 makes it
    // visible that nothing was found.
    CaretTo(1, 1);
    Ed->CommandProcessor(ecFoldCurrent);
    EXPECT_EQ(Ed->CaretLine(), 1);
    EXPECT_EQ(Column(), 1);
}

TEST_F(FoldCommands, UnfoldCurrent) {
    CaretTo(2, 1);
    Ed->CommandProcessor(ecFoldCurrent);
    ASSERT_FALSE(Expanded(2));
    CaretTo(2, 2);
    Ed->CommandProcessor(ecUnFoldCurrent);
    EXPECT_TRUE(Expanded(2));
    EXPECT_EQ(Ed->CaretLine(), 2);
    EXPECT_EQ(Column(), 2) << "the caret stays";
    // Not on a collapsed fold: to the next fold below.
    CaretTo(6, 1);
    Ed->CommandProcessor(ecUnFoldCurrent);
    EXPECT_EQ(Ed->CaretLine(), 8);
    EXPECT_EQ(Column(), 0);
    CaretTo(10, 1);
    Ed->CommandProcessor(ecUnFoldCurrent);
    EXPECT_EQ(Ed->CaretLine(), 10);
    EXPECT_EQ(Column(), 1);
}

TEST(SelectedLineRange, SelectionOrAllLines) {
    TSourceEditor ed;
    ed.SetText("a\nb\nc\nd");
    const struct {
        int anchor, caret, first, last;
    } cases[] = {{0, 0, 0, 3}, {2, 5, 1, 2}, {2, 4, 1, 1}, {4, 2, 1, 1}, {1, 7, 0, 3}};
    for (const auto& c : cases) {
        ed.Sci(Sci::SCI_SETSELECTION, c.caret, c.anchor);
        int first = -1, last = -1;
        GetSelectedLineRange(ed, first, last);
        EXPECT_EQ(first, c.first) << c.anchor << "-" << c.caret;
        EXPECT_EQ(last, c.last) << c.anchor << "-" << c.caret;
    }
}

TEST(CreateEditorControl, FillsItsParent) {
    // The parent owns the control and deletes it, hence the plain pointer below. Controls created
    // without a parent are held in a unique_ptr instead.
    QWidget parent;
    TqxSynEdit* ed = CreateEditorControl(&parent, alClient, false);
    ASSERT_NE(parent.layout(), nullptr);
    EXPECT_EQ(parent.layout()->indexOf(ed), 0);
    EXPECT_EQ(ed->parent(), &parent);
    EXPECT_TRUE(ed->HasOption(eoTabIndent));
    EXPECT_FALSE(ed->UseOwnKeystrokes) << "without the reduced table the widget's key map serves";
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

using Sci = QsciScintillaBase;

TEST(CommentFolds, FoldHideAndUnfoldTheSelectedLines) {
    const std::string text = "x\n/*\n a\n b\n*/\ny\n/*\n c\n*/\n";
    std::unique_ptr<TqxSynEdit> ed(CreateEditorControl(nullptr, alNone, true));
    ed->SetText(text);
    auto hl = CreateHighlighter<TTestSyn>();
    TSynEditStringList lines(text, TSynLineBreakStyle::LF);
    // The highlighter finds comments in its own line list, so the list must hold the same text as
    // the editor, and it must be scanned before any folding relies on it.
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    auto visible = [&](int line) { return ed->Sci(Sci::SCI_GETLINEVISIBLE, line) != 0; };

    ed->FoldComments(false);  // no highlighter: nothing
    EXPECT_TRUE(visible(2));
    ed->SetHighlighter(hl.get());
    ed->Sci(Sci::SCI_SETSELECTION, 0, ed->Sci(Sci::SCI_POSITIONFROMLINE, 5));  // lines 0-4
    ed->FoldComments(false);
    EXPECT_TRUE(visible(1)) << "folding keeps the first line";
    EXPECT_FALSE(visible(2));
    EXPECT_FALSE(visible(4));
    EXPECT_TRUE(visible(7)) << "outside the selection";
    ed->UnfoldComments();
    EXPECT_TRUE(visible(2));
    EXPECT_TRUE(visible(4));
    ed->Sci(Sci::SCI_SETEMPTYSELECTION, 0);  // no selection: all lines
    ed->FoldComments(true);
    EXPECT_FALSE(visible(1)) << "hiding takes the first line too";
    EXPECT_FALSE(visible(7));
    EXPECT_TRUE(visible(5));
    // Unfolding also has to bring back first lines that hiding took away, not just the lines below
    // them.
    ed->UnfoldComments();
    EXPECT_TRUE(visible(1));
    EXPECT_TRUE(visible(7));
}

TEST(EditorMarkup, WordAtTheCaretIsMarkedEverywhere) {
    std::unique_ptr<TqxSynEdit> ed(CreateEditorControl(nullptr, alNone, true));
    ed->SetText("foo bar foo.x foobar\nfoo");
    ed->SetCaretPos(1);
    // Called directly, so the test does not have to wait for the delay after a caret move. The
    // occurrences of "foo" as a whole word start at 0, 8 and 21.
    ed->MarkCaretWord();
    auto marked = [&](int pos) { return ed->Sci(Sci::SCI_INDICATORVALUEAT, kIndicatorCaretWord, pos) != 0; };
    EXPECT_TRUE(marked(0));
    EXPECT_TRUE(marked(8));
    EXPECT_TRUE(marked(21));
    EXPECT_FALSE(marked(4));
    EXPECT_FALSE(marked(14)) << "part of a longer word";
    ed->SetCaretPos(3);  // moving clears the marks until the delay has passed
    QCoreApplication::processEvents();
    ed->SetCaretPos(4);
    // The caret now touches "bar" at 4, so the new marks are for "bar" and those of "foo" must be
    // gone.
    ed->MarkCaretWord();
    EXPECT_FALSE(marked(0));
    EXPECT_TRUE(marked(4));
}

TEST(LineNumbers, OnlyTheVisibleLinesGetTheirText) {
    std::unique_ptr<TqxSynEdit> ed(CreateEditorControl(nullptr, alNone, true));
    ed->resize(300, 200);
    ed->show();
    ed->SetText(std::string(999, '\n'));
    ed->SetOnlyLineNumber(1);
    ed->UpdateLineNumbers();
    auto text = [&](int line) {
        char buf[32] = {};
        const long n = ed->SendScintilla(Sci::SCI_MARGINGETTEXT, (unsigned long)line, (void*)buf);
        return std::string(buf, size_t(n > 0 ? n : 0));
    };
    EXPECT_EQ(text(0), "1");
    EXPECT_EQ(text(4), "5");
    EXPECT_EQ(text(900), "");
    ed->Sci(Sci::SCI_SETFIRSTVISIBLELINE, 895);
    ed->UpdateLineNumbers();
    EXPECT_EQ(text(900), "901");
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

using Sci = QsciScintillaBase;

// Real window shortcuts (QAction) beside the editor's own keys.
TEST(WindowShortcuts, TheEditorClaimsOnlyItsOwnKeys) {
    QWidget window;
    TqxSynEdit* ed = CreateEditorControl(&window, alClient, true);
    int ctrlD = 0, ctrlJ = 0, ctrlA = 0;
    // Each action belongs to the window and counts its own triggers. The counters are captured by
    // reference and must outlive the key clicks.
    auto add = [&](const QKeySequence& keys, int& count) {
        auto* action = new QAction(&window);
        action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, [&count] { ++count; });
        window.addAction(action);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_D), ctrlD);
    add(QKeySequence(Qt::CTRL | Qt::Key_J), ctrlJ);
    add(QKeySequence(Qt::CTRL | Qt::Key_A), ctrlA);
    window.resize(300, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    ed->setFocus();
    // The wait ends when the window is active; a busy machine must not turn the check into a skip.
    if (!QTest::qWaitForWindowActive(&window, 30000) || QApplication::focusWidget() != ed)
        GTEST_SKIP() << "the platform gives no focus to the test window";
    ed->SetText("foo x foo");
    // Qt first asks the focused widget whether it wants the key as its own. Only if it does not
    // accept does the window's action fire, which is why the test needs real focus and an active
    // window.
    QTest::keyClick(ed, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(ctrlD, 1) << "a key the editor does not bind goes to the window";
    QTest::keyClick(ed, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(ctrlA, 0);
    EXPECT_EQ(ed->Sci(Sci::SCI_GETSELECTIONEND), 9) << "the editor's Ctrl+A";
    // Selects the whole text with its two "foo", so sync-edit has a group to start with when the
    // editor claims Ctrl+J.
    ed->Sci(Sci::SCI_SETSELECTION, 0, 9);
    QTest::keyClick(ed, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(ctrlJ, 0);
    EXPECT_TRUE(ed->SyncroEdit().Active());
}

}  // namespace
}  // namespace orvik
