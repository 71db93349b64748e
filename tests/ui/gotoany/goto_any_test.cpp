// Go to Anything: the registry's fill, and the window driven through its controls.
#include "ui/gotoany/goto_any.h"
#include "ui/gui/gotoany/goto_any_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "editor/gui/idle/idle_handlers.h"
#include "foundation/core/base.h"
#include "widgets/trees/string_tree.h"

namespace orvik {
namespace {

// A provider of fixed items; each names its kind, which gets its index from the fill.
struct TListProvider : IGotoAnyProvider {
    TGotoAnyItemArray Offered;
    std::vector<std::string>* Runs = nullptr;
    int Fills = 0;
    TListProvider(std::initializer_list<std::pair<std::string, std::string>> items, std::vector<std::string>* runs)
        : Runs(runs) {
        for (const auto& [kind, name] : items) {
            TGotoAnyItem item;
            item.Kind = kind;
            item.Name = name;
            item.OnRun = [this](TGotoAnyItem& it) { Runs->push_back(it.Name); };
            Offered.push_back(item);
        }
    }
    void FillGotoAnyItems(TGotoAnyItemArray& items, std::vector<std::string>& kinds) override {
        ++Fills;
        for (TGotoAnyItem item : Offered) {
            item.KindIndex = GotoAnyKindIndex(kinds, item.Kind);
            items.push_back(item);
        }
    }
};

struct TRecordingView : IGotoAnyView {
    std::vector<std::string> Kinds;
    TGotoAnyItemArray Items;
    void ShowGotoAnyItems(const std::vector<std::string>& kinds, const TGotoAnyItemArray& items) override {
        Kinds = kinds;
        Items = items;
    }
};

TEST(GotoAnyRegistryTest, FillWithoutAViewRegistrationOrderAndKinds) {
    TGotoAny registry;
    EXPECT_THROW(
        {
            try {
                registry.Fill(nullptr);
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "TGotoAny.View = nil");
                throw;
            }
        },
        Exception);
    std::vector<std::string> runs;
    TListProvider first({{"file", "a.js"}, {"action", "Edit.Copy"}}, &runs);
    TListProvider second({{"project", "demo"}, {"file", "b.js"}}, &runs);
    registry.AddProvider(&first);
    registry.AddProvider(&second);
    TRecordingView view;
    registry.Fill(&view);
    EXPECT_EQ(view.Kinds, (std::vector<std::string>{"file", "action", "project"}));
    std::vector<std::string> names;
    std::vector<int> kindIndexes;
    for (const TGotoAnyItem& i : view.Items) {
        names.push_back(i.Name);
        kindIndexes.push_back(i.KindIndex);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.js", "Edit.Copy", "demo", "b.js"}));
    EXPECT_EQ(kindIndexes, (std::vector<int>{0, 1, 2, 0}));
    // A removed provider fills no more.
    registry.RemoveProvider(&first);
    registry.Fill(&view);
    EXPECT_EQ(first.Fills, 1);
    EXPECT_EQ(view.Kinds, (std::vector<std::string>{"project", "file"}));
}

class GotoAnyFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Registry.AddProvider(&Files);
        Registry.AddProvider(&Actions);
    }
    // Opens the window with the registry's items, and lets its first filtering run.
    void Open() {
        Registry.Fill(&Form);
        QApplication::processEvents();
        RunIdleHandlers();
    }
    void Type(const QString& text) {
        QTest::keyClicks(Form.edFilter, text);
        EXPECT_TRUE(Form.RefreshOnIdle()) << "filtering waits for the next idle moment";
        RunIdleHandlers();
    }
    std::vector<std::string> Visible() {
        std::vector<std::string> names;
        for (const auto& n : Form.tv->Root()->Children)
            if (n->Visible) names.push_back(Form.tv->GetText(n.get(), 1));
        return names;
    }
    std::string Selected() {
        TPropTreeNode* n = Form.tv->FocusedNode();
        return n && Form.tv->IsSelected(n) ? Form.tv->GetText(n, 1) : std::string();
    }

    std::vector<std::string> Runs;
    TListProvider Files{{{"file", "Parser.js"}, {"file", "par ser.txt"}, {"file", ""}, {"file", "main.js"}}, &Runs};
    TListProvider Actions{{{"action", "File.Open"}, {"action", "Edit.Parse Again"}}, &Runs};
    TGotoAny Registry;
    TfrmGotoAny Form;
};

TEST_F(GotoAnyFormTest, TheWindowItsColumnsAndRows) {
    Actions.Offered[1].Disabled = true;
    Actions.Offered[0].Hint = "Ctrl+O";
    Open();
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Form.windowTitle(), "Goto Anything");
    EXPECT_TRUE(Form.windowFlags() & Qt::Tool);
    EXPECT_FALSE(Form.tv->HeaderVisible());
    EXPECT_EQ(Form.tv->ColumnCount(), 3);
    EXPECT_EQ(Form.tv->Columns()[0].Width, 50);
    EXPECT_EQ(Form.tv->Columns()[1].Width, 250);
    // No row for an item without a name.
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Parser.js", "par ser.txt", "main.js", "File.Open", "Edit.Parse Again"}));
    TPropTreeNode* open = Form.tv->Root()->Children[3].get();
    EXPECT_EQ(Form.tv->GetText(open, 0), "action");
    EXPECT_EQ(Form.tv->GetText(open, 2), "Ctrl+O");
    EXPECT_FALSE(Form.tv->Root()->Children[4]->Enabled);
    EXPECT_EQ(Selected(), "Parser.js") << "the first row is selected";
    // The kinds: "All", then the kinds by name.
    QStringList kinds;
    for (int i = 0; i < Form.cmbFilter->count(); ++i) kinds << Form.cmbFilter->itemText(i);
    EXPECT_EQ(kinds, (QStringList{"All", "action", "file"}));
    EXPECT_EQ(Form.cmbFilter->currentIndex(), 0);
}

TEST_F(GotoAnyFormTest, FilteringSelectionAndRunning) {
    Actions.Offered[1].Disabled = true;
    Open();
    // Three letters in any case, in a row: kept; with a blank between them: hidden.
    Type("PAR");
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Parser.js", "par ser.txt", "Edit.Parse Again"}));
    Form.edFilter->clear();
    Type("rse");
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Parser.js", "Edit.Parse Again"}));
    EXPECT_EQ(Form.FilterText, "rse");
    EXPECT_EQ(Selected(), "Parser.js");
    // Down in the filter box moves the selection; the filter box keeps the focus.
    Form.edFilter->clear();
    Type("par");
    EXPECT_EQ(Selected(), "Parser.js");
    Form.edFilter->setFocus();
    QTest::keyClick(Form.edFilter, Qt::Key_Down);
    EXPECT_EQ(Selected(), "par ser.txt");
    EXPECT_EQ(Form.edFilter->text(), "par");
    // A disabled item does not run, not even by Enter.
    Form.edFilter->clear();
    Type("again");
    EXPECT_EQ(Visible(), std::vector<std::string>{"Edit.Parse Again"});
    QTest::keyClick(Form.edFilter, Qt::Key_Return);
    EXPECT_FALSE(Form.RunSelected());
    EXPECT_TRUE(Runs.empty());
    EXPECT_TRUE(Form.isVisible());
    // Enter with no visible row does nothing.
    Type("zzz");
    EXPECT_TRUE(Visible().empty());
    QTest::keyClick(Form.edFilter, Qt::Key_Return);
    EXPECT_TRUE(Runs.empty());
    EXPECT_TRUE(Form.isVisible());
    // Enter runs the selected item, with the window hidden and emptied first.
    Form.edFilter->clear();
    Type("main");
    QTest::keyClick(Form.edFilter, Qt::Key_Return);
    EXPECT_EQ(Runs, std::vector<std::string>{"main.js"});
    EXPECT_FALSE(Form.isVisible());
    EXPECT_TRUE(Form.Items.empty());
    EXPECT_TRUE(Form.tv->Root()->Children.empty());
    // A double click runs the selected item too.
    Open();
    Type("open");
    Form.tvDblClick();
    EXPECT_EQ(Runs, (std::vector<std::string>{"main.js", "File.Open"}));
}

// A list key the list cannot follow (past its last row, before its first, or with no row at all) is
// ignored by the list and travels back up to the window: it must end there, not be sent to the list again.
TEST_F(GotoAnyFormTest, ListKeysAtTheListsEndsAndInAnEmptyListEndInTheWindow) {
    Open();
    Type("par");
    ASSERT_EQ(Visible(), (std::vector<std::string>{"Parser.js", "par ser.txt", "Edit.Parse Again"}));
    Form.edFilter->setFocus();
    const struct {
        Qt::Key Key;
        int Presses;
        const char* Selected;
    } cases[] = {
        {Qt::Key_Down, 5, "Edit.Parse Again"},
        {Qt::Key_PageDown, 2, "Edit.Parse Again"},
        {Qt::Key_Up, 5, "Parser.js"},
        {Qt::Key_PageUp, 2, "Parser.js"},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < c.Presses; ++i) QTest::keyClick(Form.edFilter, c.Key);
        EXPECT_EQ(Selected(), c.Selected) << "key " << c.Key;
    }
    Type("zzz");
    ASSERT_TRUE(Visible().empty());
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp}) QTest::keyClick(Form.edFilter, key);
    EXPECT_EQ(Form.edFilter->text(), "parzzz");
    EXPECT_TRUE(Form.isVisible());
}

TEST_F(GotoAnyFormTest, TheChosenKindComesBackWhileOffered) {
    Open();
    Form.cmbFilter->setCurrentIndex(Form.cmbFilter->findText("action"));
    EXPECT_EQ(Form.LastKind, "action");
    RunIdleHandlers();
    EXPECT_EQ(Visible(), (std::vector<std::string>{"File.Open", "Edit.Parse Again"}));
    // With the filter text the kind still narrows.
    Type("par");
    EXPECT_EQ(Visible(), std::vector<std::string>{"Edit.Parse Again"});
    QTest::keyClick(Form.edFilter, Qt::Key_Escape);
    EXPECT_FALSE(Form.isVisible());
    EXPECT_TRUE(Form.Items.empty()) << "hiding empties the window";

    Open();
    EXPECT_EQ(Form.cmbFilter->currentText(), "action");
    EXPECT_EQ(Form.edFilter->text(), "");
    EXPECT_EQ(Visible(), (std::vector<std::string>{"File.Open", "Edit.Parse Again"}));
    Form.close();
    EXPECT_FALSE(Form.isVisible()) << "closing only hides";

    // No provider offers it any more: "All".
    Registry.RemoveProvider(&Actions);
    Open();
    EXPECT_EQ(Form.cmbFilter->currentText(), "All");
    EXPECT_EQ(Visible(), (std::vector<std::string>{"Parser.js", "par ser.txt", "main.js"}));
}

TEST_F(GotoAnyFormTest, DeactivationHidesAndEmpties) {
    QWidget other;
    other.show();
    Open();
    Form.activateWindow();
    QApplication::setActiveWindow(&Form);
    QApplication::processEvents();
    if (!Form.isActiveWindow()) GTEST_SKIP() << "the platform gives no activation";
    QApplication::setActiveWindow(&other);
    QApplication::processEvents();
    EXPECT_FALSE(Form.isVisible());
    EXPECT_TRUE(Form.Items.empty());
}

}  // namespace
}  // namespace orvik
