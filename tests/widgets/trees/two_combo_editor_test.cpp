/*
 * Tests the cell editor built from a value combo and a unit combo in three settings: opened inside
 * a tree, built alone from a TTwoCmbEditInfo, and run as a modal dialog. In the tree tests, keys
 * go to the tree or to the editor's line edit, and accepted text comes back through OnNewText,
 * which stores it in the node and logs it in Written. Opening, closing and moving may finish only
 * through queued events, so tests pump those before checking such state. Dialog answers are
 * scheduled before the blocking call that shows the dialog.
 */
#include "widgets/trees/two_combo_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "foundation/system/urls_and_programs.h"
#include "widgets/trees/string_tree.h"
#include "support/modal_helpers.h"

namespace orvik::test {
namespace {

// A tree of two-combo cells: "a" holding "a1" and "a2", then "b"; values in column 1.
struct EditTree : ::testing::Test {
    void SetUp() override {
        Tree = std::make_unique<TqxVirtualStringTree>();
        Tree->resize(400, 300);
        Tree->UseTwoCmbEditor = true;
        Tree->OnNewText = [this](TPropTreeNode* n, int column, std::string text) {
            Written.push_back(text);
            if (column == 1) n->Data.Value = text;
            else n->Data.Name = text;
        };
        A = Tree->AddChild(nullptr, {"a", "va"});
        A1 = Tree->AddChild(A, {"a1", "v1"});
        A2 = Tree->AddChild(A, {"a2", "v2"});
        B = Tree->AddChild(nullptr, {"b", "vb"});
        Tree->show();
        Tree->setFocus();
        QApplication::setActiveWindow(Tree.get());
    }
    // Null when no editor of this class is open, so check it before calling Line(), which
    // dereferences it unchecked.
    TqxVTTwoCmbEditor* Editor() const { return dynamic_cast<TqxVTTwoCmbEditor*>(Tree->EditorWidget()); }
    QLineEdit* Line() const { return Editor()->ValueBox()->lineEdit(); }
    // Several passes, because an event handled in one can post others that need a further round.
    void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    std::unique_ptr<TqxVirtualStringTree> Tree;
    TPropTreeNode *A, *A1, *A2, *B;
    std::vector<std::string> Written;
};

TEST_F(EditTree, EnterOpensTheEditorAndGoesNoFurther) {
    Tree->SetFocusedNode(B, 1);
    // The handler is set after B gets the focus, so only a focus change caused by Enter would set
    // the flag.
    bool moved = false;
    Tree->OnFocusChanged = [&](TPropTreeNode*, int) { moved = true; };
    QTest::keyClick(Tree.get(), Qt::Key_Return);
    ASSERT_TRUE(Editor());
    EXPECT_EQ(Tree->EditedNode(), B);
    EXPECT_FALSE(moved);
    EXPECT_EQ(Line()->text().toStdString(), "vb");
    Tree->IsEditOnEnter = false;
    Tree->CancelEditNode();
    Settle();
    QTest::keyClick(Tree.get(), Qt::Key_Return);
    EXPECT_FALSE(Tree->IsEditing());
}

TEST_F(EditTree, AlwaysShowEditorOnClickAndExpansion) {
    Tree->IsAlwaysShowEditor = true;
    Tree->SetFocusedNode(B, 1);
    const QRect r = Tree->visualRect(Tree->IndexOf(A, 1));
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, r.center());
    Settle();
    EXPECT_TRUE(Tree->IsEditing()) << "a click";
    Tree->CancelEditNode();
    Settle();
    Tree->SetExpanded(A, true);
    Settle();
    EXPECT_TRUE(Tree->IsEditing()) << "an expansion";
    EXPECT_EQ(Tree->EditedNode(), A);
}

TEST_F(EditTree, EscapeRevertsThenClosesWithDoubleEscape) {
    Tree->IsAlwaysShowEditor = true;
    Tree->IsAlwaysEndEditorOnDblEscape = true;
    Tree->EditNode(B, 1);
    ASSERT_TRUE(Editor());
    Line()->selectAll();
    QTest::keyClicks(Line(), "typed");
    // The first Escape finds changed text and restores vb; the second finds nothing to revert and
    // closes the editor, leaving the node's value as it was.
    QTest::keyClick(Line(), Qt::Key_Escape);
    ASSERT_TRUE(Tree->IsEditing()) << "the first Escape reverts";
    EXPECT_EQ(Line()->text().toStdString(), "vb");
    QTest::keyClick(Line(), Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(Tree->IsEditing());
    EXPECT_EQ(B->Data.Value, "vb");
}

TEST_F(EditTree, ArrowsAndTabMoveBetweenCells) {
    Tree->IsAlwaysShowEditor = true;
    // Needed for the cases that start or end an edit in column 0.
    Tree->NameColumnEditable = true;
    struct Case {
        const char* Name;
        TPropTreeNode* Node;
        int Column;
        int Key;
        bool SelectAll;
        TPropTreeNode* ExpectedNode;
        int ExpectedColumn;
    };
    // At the outer columns the focus stays put. Down from A goes to B, its next sibling, and not
    // to the child A1.
    const Case cases[] = {
        {"right with all selected", B, 0, Qt::Key_Right, true, B, 1},
        {"right in the last column", B, 1, Qt::Key_Right, true, B, 1},
        {"left at the start", B, 1, Qt::Key_Left, false, B, 0},
        {"left in column 0", B, 0, Qt::Key_Left, false, B, 0},
        {"tab moves on", B, 0, Qt::Key_Tab, false, B, 1},
        {"down to the next sibling", A, 1, Qt::Key_Down, false, B, 1},
        {"up to the previous sibling", B, 1, Qt::Key_Up, false, A, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Tree->CancelEditNode();
        Settle();
        Tree->SetFocusedNode(c.Node, c.Column);
        Tree->EditNode(c.Node, c.Column);
        ASSERT_TRUE(Editor());
        // Caret and selection decide whether an arrow leaves the cell: Right does so with all text
        // selected, Left with the caret at position 0 and nothing selected.
        if (c.SelectAll) Line()->selectAll();
        else Line()->setCursorPosition(0), Line()->deselect();
        QTest::keyClick(Line(), Qt::Key(c.Key));
        Settle();
        EXPECT_EQ(Tree->FocusedNode(), c.ExpectedNode);
        EXPECT_EQ(Tree->FocusedColumn(), c.ExpectedColumn);
    }
}

TEST_F(EditTree, EditorGeometry) {
    Tree->SetColumns({{"Name", 150, coAllowFocus}, {"Tiny", 12, coAllowFocus}, {"Rest", 100, coAutoSize | coAllowFocus}});
    Tree->EditNode(B, 1);
    ASSERT_TRUE(Editor());
    const QRect cell = Tree->visualRect(Tree->IndexOf(B, 1));
    // The column is only 12 pixels wide, yet the editor does not shrink to it and takes 30.
    EXPECT_EQ(Editor()->width(), 30);
    EXPECT_EQ(Editor()->y(), cell.top() - 2);
    Tree->CancelEditNode();
    Settle();
    // A narrow cell at the right edge stays inside the client area.
    Tree->setColumnWidth(0, Tree->viewport()->width() - 10);
    Tree->EditNode(B, 1);
    ASSERT_TRUE(Editor());
    // Column 1 now begins 10 pixels before the viewport's right edge, where a 30 pixel editor
    // would overrun by 20, so it must move left. right() names the last pixel inside, hence the
    // minus 1.
    EXPECT_LE(Editor()->geometry().right(), Tree->viewport()->width() - 1);
}

TEST_F(EditTree, LiveUpdateAndCommitOnEnter) {
    Tree->IsAlwaysShowEditor = true;
    Tree->EditNode(B, 1);
    ASSERT_TRUE(Editor() && Editor()->Link());
    TqxTwoCmbEditLink* link = Editor()->Link();
    link->SetLiveUpdate(true);
    link->CommitOnEnter = false;
    Line()->selectAll();
    QTest::keyClicks(Line(), "x");
    EXPECT_EQ(B->Data.Value, "x") << "each change reaches the cell at once";
    EXPECT_TRUE(link->GetCommitted());
    QTest::keyClick(Line(), Qt::Key_Escape);
    EXPECT_EQ(B->Data.Value, "vb") << "Escape writes the opening value back";

    Tree->CancelEditNode();
    Settle();
    Written.clear();
    Tree->EditNode(A, 1);
    // A new edit brings its own link; the pointer from the closed one must not be used.
    link = Editor()->Link();
    link->CommitOnEnter = true;
    Line()->selectAll();
    QTest::keyClicks(Line(), "new");
    QTest::keyClick(Line(), Qt::Key_Return);
    EXPECT_EQ(A->Data.Value, "new");
    EXPECT_TRUE(Tree->IsEditing()) << "the editor stays open";
    EXPECT_TRUE(link->EndEdit());
    // Counted after the first EndEdit, so a repeated write by the second would show.
    const size_t writes = Written.size();
    EXPECT_FALSE(link->EndEdit()) << "a second EndEdit does nothing";
    EXPECT_EQ(Written.size(), writes);
}

TEST(TwoCmbFrame, RecordsAsATable) {
    struct Case {
        const char* Name;
        TTwoCmbEditInfo Info;
        const char* Text;
        const char* ShownValue;
        const char* ShownUnit;
        const char* Joined;
    };
    auto info = [](const char* items, const char* units, int increment = 0, int kind = 0) {
        TTwoCmbEditInfo i;
        i.Items = items;
        i.Units = units;
        i.Increment = increment;
        i.Min = 0;
        i.Max = 20;
        i.Kind = kind;
        return i;
    };
    // 12PX splits into 12 and PX, and the unit takes the spelling of the list, so the joined text
    // is 12px. Text equal to an item is not split, and a null ShownUnit skips the unit check.
    const Case cases[] = {
        {"number and unit", info("auto", "px\nem"), "12px", "12", "px", "12px"},
        {"unit in other case", info("auto", "px\nem"), "12PX", "12", "px", "12px"},
        {"an item keeps its text", info("auto\ninherit", "px\nem"), "auto", "auto", nullptr, "auto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TqxVTTwoCmbEditor ed(c.Info);
        ed.SetEditorText(c.Text);
        EXPECT_EQ(ed.ValueBox()->currentText().toStdString(), c.ShownValue);
        if (c.ShownUnit) EXPECT_EQ(ed.UnitBox()->currentText().toStdString(), c.ShownUnit);
        EXPECT_EQ(ed.EditorText(), c.Joined);
    }
    TqxVTTwoCmbEditor plain(info("", ""));
    EXPECT_TRUE(static_cast<TSimpleCombo*>(plain.ValueBox())->Simple()) << "no items: a plain edit";
    EXPECT_FALSE(plain.UpDown()->isVisibleTo(&plain));
    EXPECT_FALSE(plain.ChooseButton()->isVisibleTo(&plain)) << "kind 0";
    TqxVTTwoCmbEditor four(info("", "", 0, 4));
    EXPECT_FALSE(four.ChooseButton()->isVisibleTo(&four)) << "kind 4 counts as 0";

    TqxVTTwoCmbEditor stepper(info("", "", 5));
    EXPECT_TRUE(stepper.UpDown()->isVisibleTo(&stepper));
    stepper.SetEditorText("10");
    // Steps of 5 lead from 10 to 15 and on to 20, the upper limit itself being allowed. 50 is not
    // pulled back into the range: Step returns false and leaves the text alone.
    EXPECT_TRUE(stepper.Step(1));
    EXPECT_EQ(stepper.EditorText(), "15");
    EXPECT_TRUE(stepper.Step(1));
    EXPECT_EQ(stepper.EditorText(), "20") << "within Max";
    stepper.SetEditorText("50");
    EXPECT_FALSE(stepper.Step(-1)) << "a value outside the range is refused";
    EXPECT_EQ(stepper.EditorText(), "50");
}

// The handler is passed as a plain function and cannot capture, so results travel through globals.
// Both flags start at the failing value, so a handler that never runs fails the test.
bool gHandlerSawBusy = false;
bool gEndDuringHandler = true;
TqxVTTwoCmbEditor* gBrowsing = nullptr;
bool BrowseHandler(int kind, std::string& value, const std::string& text, const std::string& extra) {
    if (kind != 77) return false;
    gHandlerSawBusy = gBrowsing && gBrowsing->Busy();
    gEndDuringHandler = gBrowsing && gBrowsing->Link()->EndEdit();
    value = "chosen(" + text + "," + extra + ")";
    return true;
}

TEST(TwoCmbFrame, BrowseButtonRunsTheValueEditHandlers) {
    RegisterValueEditHandler(&BrowseHandler, true);
    TqxVirtualStringTree tree;
    tree.UseTwoCmbEditor = true;
    TPropTreeNode* n = tree.AddChild(nullptr, {"n", "start"});
    tree.show();
    tree.EditNode(n, 1);
    auto* ed = dynamic_cast<TqxVTTwoCmbEditor*>(tree.EditorWidget());
    ASSERT_TRUE(ed && ed->Link());
    TTwoCmbEditInfo info;
    info.Kind = 77;
    info.OnGetValue = [](int) { return std::string("extra"); };
    ed->SetEditorInfo(info);
    ed->SetOpeningValue("start");
    // The handler receives this text and not the opening value, and OnGetValue supplies the second
    // part: chosen(typed,extra).
    ed->SetEditorText("typed");
    // Set before the click, because the handler reads it while click() is still running.
    gBrowsing = ed;
    ASSERT_TRUE(ed->ChooseButton()->isVisibleTo(ed));
    ed->ChooseButton()->click();
    EXPECT_TRUE(gHandlerSawBusy);
    EXPECT_FALSE(gEndDuringHandler) << "EndEdit is refused while the handler runs";
    EXPECT_EQ(ed->EditorText(), "chosen(typed,extra)");
    EXPECT_TRUE(ed->Link()->EndEdit()) << "afterwards the edit may end";
    gBrowsing = nullptr;
}

TEST(TwoCmbDialog, EnterAndEscape) {
    WhenModal([](QWidget* w) {
        auto* ed = w->findChild<TqxVTTwoCmbEditor*>("Editor");
        ASSERT_TRUE(ed);
        ed->ValueBox()->setEditText("14");
        ed->UnitBox()->setCurrentIndex(1);
        QTest::keyClick(ed->ValueBox()->lineEdit(), Qt::Key_Return);
    });
    // lines works both ways: the item list goes in and the chosen text comes out. The 12px given
    // as text becomes 14 with unit index 1, em, so 14em is returned.
    std::string lines = "auto\ninherit";
    EXPECT_TRUE(TwoCmbEditDialog(lines, "px\nem", "Size", "12px"));
    EXPECT_EQ(lines, "14em");

    WhenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    lines = "auto";
    EXPECT_FALSE(TwoCmbEditDialog(lines, "", "Size", "auto"));
    EXPECT_EQ(lines, "");
}

}  // namespace
}  // namespace orvik::test
