/*
 * Checks the file, colour and font dialog helpers without opening system dialogs, along with the
 * shell icon list and some widget utilities. For the dialogs a test installs a hook, which
 * receives the prepared parameters, fills in an answer and returns true for OK or false for
 * cancel; the helper then turns that into its own result. The fixture builds a small folder tree
 * for the paths and resets the hooks after each test.
 */
#include "widgets/dialogs/file_dialogs.h"

#include "support/test_util.h"
#include "widgets/core/control_utils.h"
#include "widgets/images/shell_image_list.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QListWidget>
#include <QWidget>

#include <filesystem>
#include <fstream>

namespace orvik {
namespace {

class FileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.Path() + "/a/b/c/d");
        std::ofstream(dir.Path() + "/a/b/c/d/deep.js") << "x";
        std::ofstream(dir.Path() + "/a/page.html") << "x";
    }
    // Resets every hook at once. The hooks are shared and some hold references to locals of a
    // test.
    void TearDown() override { DialogHooks() = TDialogHooks(); }
    TempDir dir;
};

TEST_F(FileDialogsTest, InitialPathOfAFileAFolderOrNothing) {
    TFileDialogParams p;
    p.FileName = "old.txt";
    p.InitialDir = "/somewhere";
    // An empty path changes nothing, so both preset values must survive.
    SetDialogInitialPath(p, "");
    EXPECT_EQ(p.FileName, "old.txt");
    EXPECT_EQ(p.InitialDir, "/somewhere");
    // An existing file is split into name and folder. An existing folder, as below, becomes the
    // initial folder and clears the name.
    SetDialogInitialPath(p, dir.Path() + "/a/page.html");
    EXPECT_EQ(p.FileName, "page.html");
    EXPECT_EQ(p.InitialDir, dir.Path() + "/a");
    SetDialogInitialPath(p, dir.Path() + "/a/b");
    EXPECT_EQ(p.FileName, "");
    EXPECT_EQ(p.InitialDir, dir.Path() + "/a/b");
}

TEST_F(FileDialogsTest, OpenDialogAnswersRelativeToTheBaseFolderUpToTwoLevels) {
    struct Case {
        std::string Chosen;
        std::string Base;
        std::string Expected;
    };
    const std::string root = dir.Path();
    // A path relative to the base may climb two levels at most. From a/b/c the page is
    // "../../page.html"; from a/b/c/d it would take three steps up, so the full path is returned.
    // Going down has no such limit in these cases, and without a base the path stays full.
    const Case cases[] = {
        {root + "/a/page.html", root + "/a/b/c", "../../page.html"},
        {root + "/a/page.html", root + "/a/b/c/d", root + "/a/page.html"},
        {root + "/a/b/c/d/deep.js", root + "/a", "b/c/d/deep.js"},
        {root + "/a/page.html", "", root + "/a/page.html"},
    };
    for (const Case& c : cases) {
        TFileDialogParams seen;
        DialogHooks().OpenFile = [&](TFileDialogParams& p) {
            // Copied before the answer is written into the same structure, so the checks below see
            // what the helper passed in.
            seen = p;
            p.FileName = c.Chosen;
            return true;
        };
        std::string name;
        ASSERT_TRUE(ExecOpenFileDialog(name, false, root + "/a/page.html", "Pick", 0, c.Base, "Pages|*.html"));
        EXPECT_EQ(name, c.Expected);
        EXPECT_EQ(seen.Title, "Pick");
        EXPECT_EQ(seen.InitialDir, root + "/a");
        EXPECT_EQ(seen.Filter, "Pages|*.html");
    }
}

TEST_F(FileDialogsTest, CancelledDialogsGiveFalseAndNoName) {
    DialogHooks().SaveFile = [](TFileDialogParams& p) {
        EXPECT_TRUE(p.OverwritePrompt);
        EXPECT_EQ(p.DefaultExt, "js");
        EXPECT_EQ(p.FilterIndex, 1);
        return false;
    };
    std::string name = "stale";
    EXPECT_FALSE(ExecSaveFileDialog("js", name, "Scripts|*.js", "Save as"));
    // A cancelled save clears the name, while the cancelled open below leaves it as it was.
    EXPECT_EQ(name, "");
    DialogHooks().OpenFile = [](TFileDialogParams&) { return false; };
    name = "stale";
    EXPECT_FALSE(ExecOpenFileDialog(name, true, ""));
    EXPECT_EQ(name, "stale");
}

TEST_F(FileDialogsTest, PickedColourAndFont) {
    DialogHooks().Color = [](uint32_t& c) {
        // The red part is in the lowest byte, so 0x0000FF is red and comes out as "#FF0000" in the
        // usual web order.
        c = 0x0000FF;
        return true;
    };
    std::string text;
    ASSERT_TRUE(PickColorText(0x00FF00, text, 1));
    EXPECT_EQ(text, "#FF0000");
    // The last argument picks the form of the text: 1 gave the hex value, 0 gives the colour name.
    ASSERT_TRUE(PickColorText(0x00FF00, text, 0));
    EXPECT_EQ(text, "Red");
    DialogHooks().Color = [](uint32_t&) { return false; };
    text = "kept";
    EXPECT_FALSE(PickColorText(0, text, 1));
    EXPECT_EQ(text, "kept");
    DialogHooks().Font = [](QFont& f) {
        f.setPointSize(17);
        return true;
    };
    QFont font;
    ASSERT_TRUE(PickFont(font));
    EXPECT_EQ(font.pointSize(), 17);
}

TEST_F(FileDialogsTest, FiltersForQt) {
    // Each letter of an extension becomes a pair such as [jJ], so the match ignores case, and
    // semicolons become spaces. The pattern list written in the caption is replaced, not repeated,
    // and *.* turns into *.
    EXPECT_EQ(DialogFilterToQt("Scripts (*.js)|*.js;*.TS|All files|*.*"),
              (QStringList{"Scripts (*.[jJ][sS] *.[tT][sS])", "All files (*)"}));
    EXPECT_TRUE(DialogFilterToQt("").isEmpty());
}

TEST_F(FileDialogsTest, FilesOfOneTypeShareAnIconIndex) {
    TImageListShell& list = GetShellImageList();
    const int a = list.GetFileIconIndex(dir.Path() + "/a/page.html");
    // This file does not exist; the index depends on the type, so it still matches that of the
    // real page.
    const int b = list.GetFileIconIndex(dir.Path() + "/other.html");
    const int js = list.GetFileIconIndex(dir.Path() + "/a/b/c/d/deep.js");
    EXPECT_GE(a, 0);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, js);
    // An empty name has no icon, which is reported as -1.
    EXPECT_EQ(list.GetFileIconIndex(""), -1);
    EXPECT_FALSE(list.Icon(a).isNull());
}

TEST(ControlUtilsTest, HelpControlIsTheNearestAncestorWithAReference) {
    // On the stack as the root, it deletes the two child widgets created with new.
    QWidget top;
    auto* middle = new QWidget(&top);
    auto* leaf = new QWidget(middle);
    EXPECT_EQ(FindHelpControl(leaf), nullptr);
    SetHelpKeyword(&top, "intro");
    EXPECT_EQ(FindHelpControl(leaf), &top);
    SetHelpContext(middle, 0);  // a context of 0 is no reference
    EXPECT_EQ(FindHelpControl(leaf), &top);
    SetHelpContext(middle, 12);
    EXPECT_EQ(FindHelpControl(leaf), middle);
    // An empty keyword is no reference either, so the search still passes over the leaf and stops
    // at the middle widget.
    SetHelpKeyword(leaf, "");
    EXPECT_EQ(FindHelpControl(leaf), middle);
    EXPECT_TRUE(HasHelpControl(leaf));
    EXPECT_TRUE(IsControlInside(leaf, &top));
    // A control counts as inside itself, but a parent is not inside its child.
    EXPECT_TRUE(IsControlInside(leaf, leaf));
    EXPECT_FALSE(IsControlInside(middle, leaf));
}

TEST(ControlUtilsTest, FreeComponentsOfClassAndCheckedItems) {
    QWidget owner;
    new QListWidget(&owner);
    // A widget of another class between the two lists shows that only the matching children are
    // removed.
    auto* keep = new QWidget(&owner);
    new QListWidget(&owner);
    FreeComponentsOfClass(&owner, QListWidget::staticMetaObject);
    EXPECT_EQ(owner.findChildren<QListWidget*>().size(), 0);
    EXPECT_EQ(owner.findChildren<QWidget*>(Qt::FindDirectChildrenOnly), QList<QWidget*>{keep});

    QListWidget list;
    for (const char* t : {"a", "b", "c"}) {
        // Passing the list as parent adds the item to it and gives it ownership.
        auto* item = new QListWidgetItem(t, &list);
        item->setCheckState(std::string(t) == "b" ? Qt::Unchecked : Qt::Checked);
    }
    std::vector<std::string> items;
    EXPECT_TRUE(GetCheckListItemsByState(list, items, true));
    EXPECT_EQ(items, (std::vector<std::string>{"a", "c"}));
    // The same vector is used again, so the earlier "a" and "c" must be cleared and not added to.
    EXPECT_TRUE(GetCheckListItemsByState(list, items, false));
    EXPECT_EQ(items, std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace orvik
