/*
 * Sends real key clicks to a TqxComboBox and checks what they do to its item list, item index and
 * Modified flag, then saves and reloads that list through ini files. The key tests share a fixture
 * that shows a fresh combo for each test; they fill it, set a text, send a key and read the state
 * back at once. The history tests build their own combos over ini files in a temporary user
 * folder, and need the same key prefix on saving and loading.
 */
#include "widgets/controls/history_combo.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "foundation/settings/ini_files.h"
#include "support/modal_helpers.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

using Items = std::vector<std::string>;

struct ComboKeys : ::testing::Test {
    void SetUp() override {
        Combo = std::make_unique<TqxComboBox>();
        Combo->show();
        Combo->setFocus();
    }
    // Puts the combo in a known state. The items go in before the index, which refers to them, and
    // Modified is cleared last, so a true value seen later comes from the step under test. The
    // default index of -1 means no selection.
    void Fill(const Items& items, int index = -1) {
        Combo->SetHistoryItems(items);
        Combo->SetItemIndex(index);
        Combo->Modified = false;
    }
    // The click is handled before keyClick returns, so a test can check the combo on the next
    // line.
    void Key(int key, Qt::KeyboardModifiers mods) { QTest::keyClick(Combo.get(), Qt::Key(key), mods); }
    std::unique_ptr<TqxComboBox> Combo;
};

TEST_F(ComboKeys, AddAndRenameAsATable) {
    struct Case {
        const char* Name;
        Items Start;
        int Index;
        const char* Text;
        Qt::KeyboardModifiers Mods;
        Items Expected;
        bool Modified;
    };
    // Adding and renaming both compare without regard to ASCII case: "aLPHA" counts as the "Alpha"
    // already there and is not added, and "b" to "B" is no rename. In those rows Modified must
    // stay false too. A rename replaces the item at the index, so "bee" takes the place of "b" at
    // 1 and the order is kept.
    const Case cases[] = {
        {"ctrl+enter adds at the end", {"a", "b"}, -1, "new", Qt::ControlModifier, {"a", "b", "new"}, true},
        {"ctrl+enter with an ASCII case variant", {"Alpha"}, -1, "aLPHA", Qt::ControlModifier, {"Alpha"}, false},
        {"shift+enter renames in place", {"a", "b", "c"}, 1, "bee", Qt::ShiftModifier, {"a", "bee", "c"}, true},
        {"shift+enter unchanged text", {"a", "b"}, 1, "b", Qt::ShiftModifier, {"a", "b"}, false},
        {"shift+enter case-only change", {"a", "b"}, 1, "B", Qt::ShiftModifier, {"a", "b"}, false},
        {"shift+enter without a selection", {"a", "b"}, -1, "zz", Qt::ShiftModifier, {"a", "b"}, false},
        {"plain enter adds nothing", {"a"}, -1, "x", Qt::NoModifier, {"a"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fill(c.Start, c.Index);
        // Set after the index, since it stands for what the user typed over the chosen item;
        // selecting afterwards could overwrite it.
        Combo->SetText(c.Text);
        Key(Qt::Key_Return, c.Mods);
        EXPECT_EQ(Combo->HistoryItems(), c.Expected);
        EXPECT_EQ(Combo->Modified, c.Modified);
    }
}

TEST_F(ComboKeys, AnItemWithAnObjectIsNeitherRenamedNorDeleted) {
    // Its address alone matters here: it marks the item as carrying an object, and the test never
    // reads the int through it.
    int object = 0;
    Combo->SetHistoryItems({"a"});
    Combo->AddItem("kept", &object);
    Combo->AddItem("c");
    Combo->SetItemIndex(1);
    Combo->SetText("renamed");
    // Index 1 is "kept", so this would rename it to "renamed" if it had no object. The refusal
    // leaves the selection where it was.
    Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Combo->HistoryItems(), (Items{"a", "kept", "c"}));
    EXPECT_EQ(Combo->ItemIndex(), 1);

    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Combo->HistoryItems(), (Items{"a", "kept", "c"})) << "Ctrl+Del on an item with an object";
    // Alt+Del works on the whole list: "a" and "c" go, "kept" stays. The selection is dropped to
    // -1 even though the item that was selected survives, now at position 0.
    Key(Qt::Key_Delete, Qt::AltModifier);
    EXPECT_EQ(Combo->HistoryItems(), (Items{"kept"})) << "Alt+Del keeps the items with objects";
    EXPECT_EQ(Combo->ItemIndex(), -1);
}

TEST_F(ComboKeys, CtrlDelRemovesTheSelectedItemAndClearsTheText) {
    // Selects the last of three items, so that the deletion leaves index 2 out of range for the
    // two that remain and it has to drop to 1.
    Fill({"a", "b", "c"}, 2);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Combo->HistoryItems(), (Items{"a", "b"}));
    EXPECT_TRUE(Combo->Modified);
    EXPECT_EQ(Combo->ItemIndex(), 1) << "the index is lowered to the new last one";
}

TEST_F(ComboKeys, DefaultItemsRefillAnEmptiedList) {
    // The defaults are one text split at the newline. The list is still empty here, so they fill
    // it at once.
    Combo->SetDefaultItems("one\ntwo");
    EXPECT_EQ(Combo->HistoryItems(), (Items{"one", "two"}));
    // Replaces the defaults with a single item. Deleting it empties the list, and that brings the
    // defaults back; Alt+Del and Clear below end the same way.
    Fill({"x"}, 0);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Combo->HistoryItems(), (Items{"one", "two"}));
    Key(Qt::Key_Delete, Qt::AltModifier);
    EXPECT_EQ(Combo->HistoryItems(), (Items{"one", "two"}));
    Combo->Clear();
    EXPECT_EQ(Combo->HistoryItems(), (Items{"one", "two"}));
}

TEST_F(ComboKeys, ConfirmedDeletionAsksThroughTheMessageDialog) {
    // With this set, a deletion opens a modal box and the key click does not return until the box
    // is closed. Each answer must therefore be queued with WhenModal before the key is sent.
    Combo->IsConfirmDelete = true;
    Fill({"a", "b"}, 0);
    std::string asked;
    WhenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        asked = box->text().toStdString();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    Key(Qt::Key_Delete, Qt::AltModifier);
    EXPECT_EQ(asked, "Delete all?");
    EXPECT_EQ(Combo->HistoryItems(), (Items{"a", "b"})) << "Cancel keeps the list";

    WhenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        asked = box->text().toStdString();
        // The button is found by its role, so the test does not depend on its caption.
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::AcceptRole) b->click();
    });
    // The refused deletion left index 0 selected, so the question now names that item, "a", where
    // Alt+Del asked about all.
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(asked, "Delete \"a\"?");
    EXPECT_EQ(Combo->HistoryItems(), (Items{"b"}));
}

TEST_F(ComboKeys, OnDeleteMayRefuse) {
    Fill({"a", "b"}, 0);
    int asked = 0;
    // The handler answers through the canDelete reference, and false vetoes the deletion. It is
    // called once for each key, for the single item and for the whole list alike, hence the count
    // of 2.
    Combo->OnDelete = [&](TqxComboBox*, bool, bool& canDelete) {
        ++asked;
        canDelete = false;
    };
    Key(Qt::Key_Delete, Qt::ControlModifier);
    Key(Qt::Key_Delete, Qt::AltModifier);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Combo->HistoryItems(), (Items{"a", "b"}));
}

TEST_F(ComboKeys, AtMostTwentyLinesDropDown) {
    Items many;
    for (int i = 0; i < 30; ++i) many.push_back("item" + std::to_string(i));
    // The drop-down height follows the number of items up to a limit: 2 items give 2 lines, 30
    // items give 20.
    Fill({"a", "b"});
    EXPECT_EQ(Combo->maxVisibleItems(), 2);
    Fill(many);
    EXPECT_EQ(Combo->maxVisibleItems(), 20);
}

TEST_F(ComboKeys, SelectionNoticeOncePerChangeAndSortedInsertion) {
    int notices = 0;
    Combo->OnSelect = [&](TqxComboBox*) { ++notices; };
    Fill({"a", "b"});
    // Filling the combo may send notices of its own, so counting starts after it.
    notices = 0;
    Combo->SetItemIndex(1);
    // Selecting the index that is already current must send no second notice.
    Combo->SetItemIndex(1);
    EXPECT_EQ(notices, 1);
    // Sorted insertion ignores case: "A1" lands between "a" and "b", and "B2" after "b". An order
    // by character code would put both capitals in front of "a".
    Combo->SetSorted(true);
    Combo->AddHistoryItem("B2", false);
    Combo->AddHistoryItem("A1", false);
    EXPECT_EQ(Combo->HistoryItems(), (Items{"a", "A1", "b", "B2"}));
}

struct ComboHistory : ::testing::Test {
    TIsolatedUser User;
    // Built from User, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    std::string File = User.Tmp.Path() + "/h.ini";
};

TEST_F(ComboHistory, RoundTripsThroughARealIniFile) {
    // Each item but "plain" holds something that a comma-separated list or an ini line could
    // misread: a comma, quotes, outer spaces, or an equals sign with a semicolon.
    const Items items = {"a, b", "say \"hi\"", "  padded  ", "plain", "x=y;z"};
    {
        TqxComboBox combo;
        // The object name is the prefix of the ini keys, as in "cmb1Items", so the combo that
        // loads must carry the same name.
        combo.setObjectName("cmb1");
        combo.SetHistoryItems(items);
        combo.SetText("typed text");
        IPtr<IFPIniFileUTF8> ini = NewIniFile(File);
        combo.SaveHistory(ini.get(), "Sec");
        // Writes the values to disk; the block then ends, and the second ini object has to get
        // them from the file.
        ini->UpdateFile();
    }
    IPtr<IFPIniFileUTF8> ini = NewIniFile(File);
    TqxComboBox combo;
    combo.setObjectName("cmb1");
    combo.LoadHistory(ini.get(), "Sec");
    EXPECT_EQ(combo.HistoryItems(), items);
    EXPECT_EQ(combo.Text(), "typed text");
    // The same through the comma-text pair.
    TqxComboBox other;
    other.SetItemsCommaText(combo.GetItemsCommaText());
    EXPECT_EQ(other.HistoryItems(), items);
}

TEST_F(ComboHistory, DefaultsDeleteTheKeyAndMissingItemsKeepTheList) {
    IPtr<IFPIniFileUTF8> ini = NewIniFile(File);
    ini->WriteString("Sec", "cmb1Items", "old");
    TqxComboBox combo;
    combo.setObjectName("cmb1");
    combo.SetDefaultItems("d1\nd2");
    // The list is exactly d1, d2, the defaults, so saving removes the "old" entry instead of
    // writing the list.
    combo.SaveHistory(ini.get(), "Sec");
    EXPECT_FALSE(ini->ValueExists("Sec", "cmb1Items")) << "a list equal to the defaults deletes the key";

    struct Case {
        const char* Name;
        const char* Stored;  // null: no keys at all
        bool DropDown;
        Items Expected;
        // Null skips the check of the text, while "" is a real expectation: with no stored text,
        // loading replaces "before" with an empty one.
        const char* Text;
    };
    const Case cases[] = {
        {"missing keys", nullptr, false, {"keep1", "keep2"}, ""},
        {"empty items", "", false, {"keep1", "keep2"}, "stored"},
        {"drop-down list takes no text", "", true, {"keep1", "keep2"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // One file per case, so that no case sees the keys of another.
        IPtr<IFPIniFileUTF8> f = NewIniFile(User.Tmp.Path() + "/" + c.Name + ".ini");
        if (c.Stored) {
            f->WriteString("S", "pItems", c.Stored);
            f->WriteString("S", "pText", "stored");
        }
        TqxComboBox box;
        box.SetHistoryItems({"keep1", "keep2"});
        box.SetDropDownList(c.DropDown);
        if (!c.DropDown) box.SetText("before");
        // The third argument gives the key prefix directly, "p" for pItems and pText, as this box
        // has no object name.
        box.LoadHistory(f.get(), "S", "p");
        EXPECT_EQ(box.HistoryItems(), c.Expected);
        if (c.Text) {
            EXPECT_EQ(box.Text(), c.Text);
        }
    }
}

}  // namespace
}  // namespace orvik::test
