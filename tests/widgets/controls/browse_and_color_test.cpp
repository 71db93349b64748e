/*
 * Drives the browse buttons, the colour box and the font boxes as a user would, through real
 * dialogs and pop-up menus. Those block the call that opens them, so a test first arms a handler
 * with WhenModal or WhenPopup and then makes the call; the handler answers from inside it, and the
 * checks follow once it returns. The browse tests work in a temporary program folder, against
 * which relative names are resolved.
 */
#include "widgets/controls/choose_file_button.h"

#include <gtest/gtest.h>

#include <QImage>

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "foundation/settings/app_folders.h"
#include "widgets/colors/color_texts.h"
#include "widgets/controls/color_box.h"
#include "widgets/controls/font_boxes.h"
#include "widgets/controls/history_combo.h"
#include "support/modal_helpers.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

// The program folder is a setting shared by the whole process. SetUp therefore saves the old one
// before setting its own, and TearDown puts it back so that later tests are not affected.
struct Browse : ::testing::Test {
    void SetUp() override {
        OldProgram = GetProgramFolder();
        Program = User.Tmp.Path() + "/prog";
        std::filesystem::create_directories(Program + "/sub/deeper");
        TIsolatedUser::WriteFile(Program + "/sub/file.txt", "x");
        TIsolatedUser::WriteFile(Program + "/sub/other.txt", "y");
        SetProgramFolder(Program);
    }
    void TearDown() override { SetProgramFolder(OldProgram); }
    // Answers the next file dialog: records its folder, then chooses File (empty: cancels).
    void AnswerDialog(const std::string& file, std::string* folder = nullptr) {
        // The handler runs after AnswerDialog has returned, hence the captures by value. The
        // string behind folder belongs to the caller and must live until the dialog has closed.
        WhenModal([=](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(dlg);
            if (folder) *folder = dlg->directory().absolutePath().toStdString();
            // QFileDialog makes accept() protected, so the calls go through QDialog, where these
            // slots are public; being virtual, they still reach the file dialog's own version.
            if (file.empty()) return static_cast<QDialog*>(dlg)->reject();
            dlg->selectFile(QString::fromStdString(file));
            static_cast<QDialog*>(dlg)->accept();
        });
    }
    TIsolatedUser User;
    std::string Program, OldProgram;
};

TEST_F(Browse, StartFolders) {
    struct Case {
        const char* Name;
        std::string Text;
        std::string Folder;
    };
    // Shows where the dialog opens for a given text: a relative name is taken from the program
    // folder, a file leads to its folder, a missing folder to its existing parent, and an existing
    // folder to itself.
    const Case cases[] = {
        {"relative name", "sub/file.txt", Program + "/sub"},
        {"missing folder with an existing parent", Program + "/sub/missing", Program + "/sub"},
        {"existing folder", Program + "/sub/deeper", Program + "/sub/deeper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QLineEdit edit(QString::fromStdString(c.Text));
        TqxChooseFileBitBtn button;
        button.Edit = &edit;
        std::string folder;
        // The empty name cancels the dialog, so the run reports the start folder and at the same
        // time checks that a cancel changes nothing.
        AnswerDialog("", &folder);
        button.Click();
        EXPECT_EQ(folder, c.Folder);
        EXPECT_EQ(edit.text().toStdString(), c.Text) << "cancel leaves the box";
        EXPECT_TRUE(button.FileName.empty());
        EXPECT_FALSE(button.Executed);
    }
}

TEST_F(Browse, ChoicesReachTheBoundBoxes) {
    const std::string chosen = Program + "/sub/other.txt";
    // An edit gets the name and its change.
    QLineEdit edit("sub/file.txt");
    int changes = 0;
    QObject::connect(&edit, &QLineEdit::textChanged, [&] { ++changes; });
    TqxChooseFileBitBtn button;
    button.Edit = &edit;
    std::string after;
    // Copies FileName inside the callback, which shows that the name is already set when the
    // callback runs.
    button.OnAfterDialogExec = [&](TqxCustomFileBitBtn* b) { after = b->FileName; };
    AnswerDialog(chosen);
    button.Click();
    EXPECT_TRUE(button.Executed);
    EXPECT_EQ(after, chosen);
    EXPECT_EQ(edit.text().toStdString(), chosen);
    // A single change means the new name replaces the old text in one step; clearing the box first
    // would count twice.
    EXPECT_EQ(changes, 1);

    // A drop-down list gets the file in its list, selected, without IsAddToListAfterClick.
    QComboBox list;
    list.addItems({"a", "b"});
    TqxChooseFileBitBtn listButton;
    listButton.Combo = &list;
    AnswerDialog(chosen);
    listButton.Click();
    ASSERT_EQ(list.count(), 3);
    // The new file goes behind "a" and "b", at index 2.
    EXPECT_EQ(list.currentIndex(), 2);
    EXPECT_EQ(list.currentText().toStdString(), chosen);

    // A history combo gets it through AddHistoryItem.
    TqxComboBox history;
    history.SetHistoryItems({"first"});
    TqxChooseFileBitBtn historyButton;
    historyButton.Combo = &history;
    historyButton.IsAddToListAfterClick = true;
    AnswerDialog(chosen);
    historyButton.Click();
    // The chosen file is added after the item already there, and the checks below expect it to be
    // selected and the combo marked as modified.
    EXPECT_EQ(history.HistoryItems(), (std::vector<std::string>{"first", chosen}));
    EXPECT_TRUE(history.Modified);
    EXPECT_EQ(history.ItemIndex(), 1);
}

TEST_F(Browse, PictureButtonWithoutImageDoesNothingAndFolderButtonChoosesFolders) {
    QLineEdit edit("sub/file.txt");
    // No image is bound to this button, only an edit, and that alone is not enough for it to open
    // a dialog.
    TqxChoosePictureBitBtn picture;
    picture.Edit = &edit;
    picture.Click();  // no dialog: a modal one would block here
    EXPECT_FALSE(picture.Executed);

    QLineEdit folderEdit(QString::fromStdString(Program + "/sub/file.txt"));
    TqxChooseDirButton dirButton;
    dirButton.Edit = &folderEdit;
    std::string start;
    WhenModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(dlg);
        start = dlg->directory().absolutePath().toStdString();
        // Both calls name the same folder: the dialog is moved into it and the folder is then
        // selected, so that accept() returns it and not the start folder.
        dlg->setDirectory(QString::fromStdString(Program + "/sub/deeper"));
        dlg->selectFile(QString::fromStdString(Program + "/sub/deeper"));
        static_cast<QDialog*>(dlg)->accept();
    });
    dirButton.Click();
    // The box held a file name, so the dialog began in that file's folder.
    EXPECT_EQ(start, Program + "/sub");
    EXPECT_TRUE(dirButton.Executed);
    EXPECT_EQ(folderEdit.text().toStdString(), Program + "/sub/deeper");
}

// Picks Caption in the colour boxes' pop-up menu (and types Answer into the query after it).
void PickMenu(const char* caption, const char* answer = nullptr, bool* pasteEnabled = nullptr) {
    // Arms the handler only; the menu opens when the caller runs ShowPopupMenu, so PickMenu has to
    // come first.
    WhenPopup([=](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        ASSERT_TRUE(menu);
        for (QAction* a : menu->actions()) {
            // The loop ends at the picked caption, so the state of Paste is recorded only if that
            // entry comes no later than the picked one.
            if (a->text() == "Paste" && pasteEnabled) *pasteEnabled = a->isEnabled();
            if (a->text() == caption) {
                // Makes the entry current and presses Return, so the choice takes the same way
                // through the menu as a user's.
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                break;
            }
        }
        // If the caption was not found the menu is still open; closing it lets ShowPopupMenu
        // return, and the caller's checks then fail instead of the test hanging.
        if (menu->isVisible()) menu->close();
    });
    // The query opens from within the same ShowPopupMenu call, so its handler must be armed before
    // the menu is shown.
    if (answer)
        WhenModal([=](QWidget* w) {
            auto* dlg = qobject_cast<QInputDialog*>(w);
            ASSERT_TRUE(dlg);
            dlg->setTextValue(QString::fromUtf8(answer));
            static_cast<QDialog*>(dlg)->accept();
        });
}

// A system colour shows as what it is now: its name and the palette's colour, not an index read
// as black or "#FFFFFF".
TEST(ColorBox, SystemColoursShowTheirNameAndTheirColour) {
    TqxColorBox box;
    // The expected colours are read from the running palette, so the test holds under any theme.
    const struct {
        TColor Color;
        const char* Name;
        QColor Shown;
    } cases[] = {
        {TColor(0x8000000Fu), "Button Face", QApplication::palette().color(QPalette::Button)},
        {TColor(0x80000005u), "Window", QApplication::palette().color(QPalette::Base)},
        {TColor(0x80000003u), "Inactive Caption", QApplication::palette().color(QPalette::AlternateBase)},
    };
    for (const auto& c : cases) {
        const int before = box.count();
        box.SetSelected(c.Color);
        // An unchanged count means the colour was found among the listed entries and not added as
        // a new one.
        EXPECT_EQ(box.count(), before) << c.Name << " is listed";
        EXPECT_EQ(box.Selected(), c.Color);
        EXPECT_EQ(box.currentText().toStdString(), c.Name);
        // Pixel (7,7) lies near the middle of the 16 by 16 swatch, away from any border drawn
        // round it.
        const QImage swatch = box.itemIcon(box.currentIndex()).pixmap(16, 16).toImage();
        EXPECT_EQ(QColor(swatch.pixel(7, 7)).rgb(), c.Shown.rgb()) << c.Name;
    }
}

TEST(ColorBox, PopupMenuCopiesPastesAndTypesColours) {
    TqxColorBox from, to;
    from.show();
    to.show();
    EXPECT_EQ(ColorName(to.Selected()), "Default");
    // Starts as true, so the false expected below can only have come from the menu.
    bool pasteEnabled = true;
    PickMenu("Insert Hex", "#00FF00", &pasteEnabled);
    from.ShowPopupMenu(QPoint(10, 10));
    EXPECT_FALSE(pasteEnabled) << "Paste before any Copy";
    EXPECT_EQ(from.Selected(), TColor(0x00FF00));
    EXPECT_EQ(from.currentText().toStdString(), "Lime");

    PickMenu("Copy");
    from.ShowPopupMenu(QPoint(10, 10));
    // The paste goes into the other box, so the copied colour must be kept outside the box it came
    // from.
    PickMenu("Paste", nullptr, &pasteEnabled);
    to.ShowPopupMenu(QPoint(10, 10));
    EXPECT_TRUE(pasteEnabled);
    EXPECT_EQ(to.Selected(), TColor(0x00FF00));

    PickMenu("Insert RGB", "0,0,255");
    to.ShowPopupMenu(QPoint(10, 10));
    EXPECT_EQ(to.Selected(), TColor(0xFF0000)) << "blue is 0x00BBGGRR";
    // A text that is no colour leaves the selection alone: blue stays, here and after the two-item
    // RGB text below.
    PickMenu("Insert Hex", "not a colour");
    to.ShowPopupMenu(QPoint(10, 10));
    EXPECT_EQ(to.Selected(), TColor(0xFF0000));
    PickMenu("Insert RGB", "1,2");
    to.ShowPopupMenu(QPoint(10, 10));
    EXPECT_EQ(to.Selected(), TColor(0xFF0000));
}

// Covers the defaults, typed and set sizes, and choosing a font by name, including a name that is
// not installed.
TEST(FontBoxes, SizesAndNames) {
    TqxFontSizeComboBox sizes;
    EXPECT_EQ(sizes.count(), 16);
    EXPECT_EQ(sizes.currentText().toStdString(), "10");
    EXPECT_EQ(sizes.GetFontSize(), 10);
    sizes.show();
    sizes.setFocus();
    // The bad text comes after 13 on purpose: the answer 10 shows a fall back to the default size
    // and not to the last good one.
    for (auto [typed, size] : {std::pair{"13", 13}, std::pair{"abc", 10}}) {
        // Selecting the old text first makes the typed keys replace it; otherwise they would be
        // added to it.
        sizes.lineEdit()->selectAll();
        QTest::keyClicks(sizes.lineEdit(), typed);
        EXPECT_EQ(sizes.GetFontSize(), size) << typed;
    }
    sizes.SetFontSize(36);
    EXPECT_EQ(sizes.GetFontSize(), 36);

    TqxFontComboBox names;
    EXPECT_FALSE(names.isEditable());
    // A machine may have no fonts at all, and then there is no name to choose.
    if (names.count() > 0) {
        // Takes the last entry, so a box that merely stayed on its first row would be noticed
        // wherever several fonts are installed.
        const std::string first = names.itemText(names.count() - 1).toStdString();
        names.SetFontName(first);
        EXPECT_EQ(names.GetFontName(), first);
    }
    names.SetFontName("No Such Font Family");
    // An unknown family gives an empty name; the font chosen before must not stay behind as if it
    // had been found.
    EXPECT_EQ(names.GetFontName(), "");
}

}  // namespace
}  // namespace orvik::test
