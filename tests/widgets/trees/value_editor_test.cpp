/*
 * Checks a grid of name, value and kind rows, from its text file format up to the modal dialogs
 * that edit it. The file tests save or load a grid and compare whole tables as lists of Row. The
 * dialog tests schedule a callback with WhenModal, which works on the open form and clicks a
 * button so that the blocking call can return. Anything needed from the form is copied out inside
 * that callback, because the form is only at hand there.
 */
#include "widgets/trees/value_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "widgets/trees/two_combo_editor.h"
#include "support/modal_helpers.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

// The defaulted comparison makes list checks cover name, value, kind and row order at once; a
// row's extra text is not part of it.
struct Row {
    std::string Name, Value;
    int Kind;
    bool operator==(const Row&) const = default;
};

std::vector<Row> Rows(const TVTValueEditor& ed) {
    std::vector<Row> out;
    for (auto& c : ed.Root()->Children) {
        const TValueEditRec& r = TVTValueEditor::Rec(c.get());
        out.push_back({r.Name, r.Value, r.Kind});
    }
    return out;
}

struct ValueGrid : ::testing::Test {
    TIsolatedUser User;
    TScopedTestUser Scoped;
    // Reads User, so it must stay declared after it: members are initialised in declaration order.
    std::string Dir = User.Tmp.Path();
    static QPushButton* Button(QWidget* w, TMsgDlgBtn kind) {
        return static_cast<TCustomConfirmForm*>(w)->ButtonsPanel->FindButton(kind);
    }
};

TEST_F(ValueGrid, RowsFile) {
    struct Case {
        const char* Name;
        const char* Text;  // null: no file
        std::vector<Row> Expected;
    };
    // A line splits at its first =, and a last part that is a kind is taken off the value: a=b=2
    // gives b with kind 2. Without one the kind is 1. In q=w=9 the 9 is no kind, so the value is
    // w=9. An @ at the start of the first line yields no rows at all, not even a=b.
    const Case cases[] = {
        {"a line without =", "plain\n", {{"plain", "", 1}}},
        {"kinds", "a=b=2\nh==0\nx = y \n", {{"a", "b", 2}, {"h", "", 0}, {"x", "y", 1}}},
        // Written before names were escaped and kinds followed values with "=": still read, and a
        // last part that is no kind stays in the value.
        {"older files", "q=w=9\nleft-pad=--save --tag=beta\nr=--registry=http://h/=2\nC:\\x=y\n",
         {{"q", "w=9", 1}, {"left-pad", "--save --tag=beta", 1}, {"r", "--registry=http://h/", 2}, {"C:\\x", "y", 1}}},
        {"a first line with @", "@skip\na=b\n", {}},
        {"a missing file", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = Dir + "/" + c.Name + ".txt";
        if (c.Text) TIsolatedUser::WriteFile(file, c.Text);
        TVTValueEditor ed;
        // This row must vanish in every case, even when the file is missing, as loading replaces
        // the content.
        ed.AddItem("stale", "row");
        ed.LoadFromFile(file);
        EXPECT_EQ(Rows(ed), c.Expected);
    }
}

TEST_F(ValueGrid, SavedFilesLoadBackAsTheyWere) {
    TVTValueEditor ed;
    ed.AddItem("head", "", "", 0);
    ed.AddItem("name", "value", "", 1);
    ed.AddItem("two", "v2", "", 2);
    ed.AddItem("three", "", "", 3);
    ed.AddItem("", "", "", 1);  // an empty row is skipped
    ed.AddItem("x", "y", "extra", 1);
    const std::string file = Dir + "/new/folder/rows.txt";
    ASSERT_TRUE(ed.SaveToFile(file));
    // Kind 1 is left out for a simple value, other kinds follow the value, and an empty value
    // leaves two = signs in a row, as in head==0.
    EXPECT_EQ(TIsolatedUser::ReadFile(file), "head==0\nname=value\ntwo=v2=2\nthree==3\nx=y=extra\n");
    TVTValueEditor again;
    again.LoadFromFile(file);
    std::vector<Row> expected = Rows(ed);
    expected.erase(expected.begin() + 4);
    expected.back().Value = "y=extra";  // the extra text is not read back: it stays with the value
    EXPECT_EQ(Rows(again), expected);
}

TEST_F(ValueGrid, EqualSignsInNamesAndValuesSurviveTheRoundTrip) {
    // Several of these would be misread if written plainly. depth=--depth=2 would come back as
    // --depth with kind 2, so kind 1 is written out after such a value; a = inside a name needs
    // escaping, since a plain one ends the name.
    const std::vector<Row> rows = {
        {"left-pad", "--save --tag=beta", 1},
        {"reg", "--registry=https://r.example/?a=b", 1},
        {"depth", "--depth=2", 1},
        {"a=b", "c", 1},
        {"trailing=", "v=", 1},
        {"back\\slash", "x", 1},
        {"=", "=", 0},
        {"kind", "x=y", 3},
    };
    TVTValueEditor ed;
    for (const Row& r : rows) ed.AddItem(r.Name, r.Value, "", r.Kind);
    const std::string file = Dir + "/eq.txt";
    ASSERT_TRUE(ed.SaveToFile(file));
    EXPECT_EQ(TIsolatedUser::ReadFile(file).substr(0, 40), "left-pad=--save --tag=beta=1\nreg=--regis")
        << "a value with \"=\" is followed by its kind";
    // The second pass reads what a reloaded grid wrote, so escaping that grows with each save
    // would be caught.
    for (int pass = 0; pass < 2; ++pass) {
        TVTValueEditor again;
        again.LoadFromFile(file);
        EXPECT_EQ(Rows(again), rows) << "pass " << pass;
        ASSERT_TRUE(again.SaveToFile(file));
    }
}

TEST_F(ValueGrid, ListDialogResultsAndFlags) {
    struct Case {
        const char* Name;
        uint16_t Flags;
        bool Fill, CheckOne;
        bool Result;
        std::vector<std::string> Lines;
    };
    // After the sort by name the rows are a=1, b=2, and CheckOne checks index 1, which is b. With
    // check boxes only checked rows are returned, and no lines means a false result even after OK.
    // In the last case b is pinned and stays ahead of a despite the sorting.
    const Case cases[] = {
        {"no rows", 0, false, false, false, {}},
        {"values", 0, true, false, true, {"1", "2"}},
        {"name=value lines", vefNameValueLines, true, false, true, {"a=1", "b=2"}},
        {"check boxes, none checked", vefCheckBoxes, true, false, false, {}},
        {"check boxes, one checked", vefCheckBoxes | vefNameValueLines, true, true, true, {"b=2"}},
        {"sorted, pinned first", vefSorted | vefNoHeader | vefReadOnly, true, false, true, {"2", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        bool headerShown = true;
        WhenModal([&](QWidget* w) {
            auto* form = static_cast<TqxValueEditForm*>(w);
            headerShown = form->Editor->HeaderVisible();
            if (c.CheckOne) form->Editor->SetCheckState(form->Editor->Root()->Children[1].get(), Qt::Checked, true);
            Button(w, mbOK)->click();
        });
        std::vector<std::string> lines;
        const bool result = EditValueList(
            "List",
            [&](TqxValueEditForm* form) {
                if (!c.Fill) return;
                form->Editor->AddItem("b", "2");
                form->Editor->AddItem("a", "1");
                if (c.Flags & vefSorted) TVTValueEditor::Rec(form->Editor->Root()->Children[0].get()).Pinned = 1;
                else form->Editor->SortRows(0);
            },
            lines, c.Flags);
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(headerShown, !(c.Flags & vefNoHeader));
    }
}

TEST_F(ValueGrid, FileModeWritesBackAfterCancelAndKeepsThePlacement) {
    const std::string file = Dir + "/fav.txt";
    TIsolatedUser::WriteFile(file, "a=1\n");
    WhenModal([&](QWidget* w) {
        auto* form = static_cast<TqxValueEditForm*>(w);
        form->Editor->AddItem("b", "2", "", 2);
        // The width of 600 is what the ini file has to hold afterwards, although the dialog is
        // cancelled.
        w->setGeometry(30, 40, 600, 350);
        Button(w, mbCancel)->click();
    });
    std::vector<std::string> lines;
    // Cancel makes the result false, yet the row added in the form is still written to the file.
    EXPECT_FALSE(EditValueListFile("Favourites", file, lines, 0, nullptr, "NpmFavorites"));
    EXPECT_EQ(TIsolatedUser::ReadFile(file), "a=1\nb=2=2\n");
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetVendorCommonIniFileName());
    EXPECT_EQ(ini->ReadInteger("NpmFavorites", "Width", 0), 600);
}

TEST_F(ValueGrid, CheckAllBoxAndAddRow) {
    Qt::CheckState all = Qt::Unchecked, afterOne = Qt::Unchecked;
    std::string editedName = "?";
    int editedColumn = -1;
    WhenModal([&](QWidget* w) {
        auto* form = static_cast<TqxValueEditForm*>(w);
        auto* box = w->findChild<QCheckBox*>("CheckAllBox");
        ASSERT_TRUE(box && box->isVisible());
        // One click checks both rows; taking one back then leaves the box partially checked, since
        // it mirrors the rows.
        box->click();
        all = box->checkState();
        form->Editor->SetCheckState(form->Editor->Root()->Children[0].get(), Qt::Unchecked, true);
        afterOne = box->checkState();
        form->AddRow();
        editedColumn = form->Editor->EditedColumn();
        TPropTreeNode* added = form->Editor->EditedNode();
        if (added) editedName = TVTValueEditor::Rec(added).Name + "|" + TVTValueEditor::Rec(added).Value;
        Button(w, mbCancel)->click();
    });
    std::vector<std::string> lines;
    EditValueList(
        "Checks",
        [](TqxValueEditForm* form) {
            form->Editor->AddItem("a", "1");
            form->Editor->AddItem("b", "2");
        },
        lines, vefCheckBoxes | vefNamesEditable | vefMenu);
    EXPECT_EQ(all, Qt::Checked);
    EXPECT_EQ(afterOne, Qt::PartiallyChecked);
    EXPECT_EQ(editedName, "|") << "Add with an empty NewItemName";
    EXPECT_EQ(editedColumn, 0) << "the new row's name opens for editing";
}

TEST_F(ValueGrid, MarkValueEditItems) {
    struct Case {
        int Mode;
        std::vector<bool> Visible, Enabled, Pinned;
    };
    // Only the first row matches the list: X differs in case and stays unmarked. Mode 0 hides
    // matches, 1 hides the rest, 2 disables matches and 3 pins them.
    const Case cases[] = {
        {0, {false, true, true}, {true, true, true}, {false, false, false}},
        {1, {true, false, false}, {true, true, true}, {false, false, false}},
        {2, {true, true, true}, {false, true, true}, {false, false, false}},
        {3, {true, true, true}, {true, true, true}, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        TqxValueEditForm form;
        form.Editor->AddItem("x", "1");
        form.Editor->AddItem("y", "2");
        form.Editor->AddItem("X", "3");
        std::vector<int> stages;
        MarkValueEditItems(&form, {"x", "x"}, false, c.Mode, true,
                           [&](TVTValueEditor*, TPropTreeNode*, int stage, int&, const TMarkParams& p, std::string&) {
                               stages.push_back(stage);
                               EXPECT_EQ(p.List->Count() >= 0, true);
                               return false;
                           });
        // The callback is called at stage 0 once before the rows, at stage 1 for each of the three
        // rows and at stage 2 once after them; the repeated x in the list adds no calls.
        EXPECT_EQ(stages, (std::vector<int>{0, 1, 1, 1, 2}));
        for (size_t i = 0; i < 3; ++i) {
            TPropTreeNode* n = form.Editor->Root()->Children[i].get();
            EXPECT_EQ(n->Visible, c.Visible[i]) << i;
            EXPECT_EQ(n->Enabled, c.Enabled[i]) << i;
            EXPECT_EQ(TVTValueEditor::Rec(n).Pinned != 0, c.Pinned[i]) << i;
        }
    }
}

}  // namespace
}  // namespace orvik::test
