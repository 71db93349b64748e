// The item commands through their dialogs (answered by hooks) and the popup-menu adapter.
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QStyle>

#include <functional>

#include "projects/gui/project_item_actions.h"
#include "foundation/core/helpers.h"
#include "projects/items/project_item.h"
#include "projects/model/project_commands.h"
#include "widgets/actions/action_list.h"
#include "tests/projects/support/project_fixture.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/input_box.h"

namespace orvik {
namespace {

// A transparent 16-pixel image with what Paint draws on it.
QImage Painted16(const std::function<void(QPainter&)>& paint) {
    QImage image(16, 16, QImage::Format_ARGB32);
    // A new QImage has uninitialized pixels; without the fill, comparing two images could fail on
    // pixels neither of them painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    // Ended by hand because the return value is made before the local painter is destroyed, and
    // the image should not be handed out with a painter still active on it.
    painter.end();
    return image;
}

// Runs the project commands by name, with the hooks giving the answers a user would. The project
// is opened with showDirItems false, which keeps the files of its folder out of the tree, so
// ChildNames lists just what the commands added.
class ProjectItemActionsTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        RegisterProjectItemCommands();
        CreateProjectCommands();
        ASSERT_TRUE(OpenProjectFile(Write("p.prj", R"({"showDirItems":false})")));
    }
    // The hooks outlive a test while their lambdas hold its locals by reference, so one left set
    // could reach variables that no longer exist.
    void TearDown() override {
        DialogHooks().OpenFile = nullptr;
        DialogHooks().SelectDirectory = nullptr;
        InputBoxHook() = nullptr;
        ProjectFixture::TearDown();
    }
    // Only the project's direct children, in the order the project holds them.
    std::vector<std::string> ChildNames() {
        std::vector<std::string> names;
        for (int i = 0; i < Active()->ChildCount(); ++i) names.push_back(Active()->GetChild(i)->Name);
        return names;
    }
};

// The folder images are the style's folder icons at 16 pixels, made when first drawn, not when
// the tree takes them.
TEST_F(ProjectItemActionsTest, FolderImagesAreTheStylesIconsMadeWhenFirstDrawn) {
    TImageList images;
    Form.Images = &images;
    InstallProjectItemImages();
    std::string data;
    // FOLDER_0 may already be there from an earlier test in the same process; the check that it
    // isn't made yet counts only when it was missing here.
    const bool madeBefore = LoadResourceString("FOLDER_0", data);
    // Bitmap gives an index into images that is valid before there is a picture behind it; drawing
    // the icon at that index is what makes the picture.
    const int closed = ProjectItemImageHooks().Bitmap("FOLDER_0");
    const int link = ProjectItemImageHooks().Bitmap("FOLDER_1");
    ASSERT_GE(closed, 0);
    ASSERT_GE(link, 0);
    EXPECT_NE(closed, link);
    if (!madeBefore) EXPECT_FALSE(LoadResourceString("FOLDER_0", data));
    const auto drawn = [&](int index) {
        return Painted16([&](QPainter& painter) { images.Icon(index).paint(&painter, QRect(0, 0, 16, 16)); });
    };
    const auto styles = [](QStyle::StandardPixmap which) {
        return Painted16(
            [&](QPainter& painter) { painter.drawPixmap(0, 0, qApp->style()->standardIcon(which).pixmap(16, 16)); });
    };
    EXPECT_EQ(drawn(closed), styles(QStyle::SP_DirIcon));
    EXPECT_EQ(drawn(link), styles(QStyle::SP_DirLinkIcon));
    EXPECT_TRUE(LoadResourceString("FOLDER_0", data));
    EXPECT_EQ(images.Icon(closed).pixmap(16, 16).size(), QSize(16, 16));
    // Form would otherwise keep a pointer to the local image list after this test ends.
    Form.Images = nullptr;
}

// Each folder image is made when an image of its own kind is drawn: a tree of plain folders never
// composes the link image.
TEST_F(ProjectItemActionsTest, EachFolderImageIsMadeWhenItsOwnKindIsFirstDrawn) {
    TImageList images;
    Form.Images = &images;
    InstallProjectItemImages();
    std::string data;
    const bool linkMadeBefore = LoadResourceString("FOLDER_1", data);
    const int closed = ProjectItemImageHooks().Bitmap("FOLDER_0");
    const int link = ProjectItemImageHooks().Bitmap("FOLDER_1");
    ASSERT_GE(closed, 0);
    ASSERT_GE(link, 0);
    const auto drawn = [&](int index) {
        return Painted16([&](QPainter& painter) { images.Icon(index).paint(&painter, QRect(0, 0, 16, 16)); });
    };
    const QImage closedImage = drawn(closed);
    EXPECT_TRUE(LoadResourceString("FOLDER_0", data));
    // Both indexes have been handed out and the plain folder drawn, yet the link image must still
    // be missing. This check tells making each image by itself from making both at the first
    // drawing.
    if (!linkMadeBefore) EXPECT_FALSE(LoadResourceString("FOLDER_1", data));
    const QImage linkImage = drawn(link);
    EXPECT_TRUE(LoadResourceString("FOLDER_1", data));
    EXPECT_NE(closedImage, linkImage);
    Form.Images = nullptr;
}

TEST_F(ProjectItemActionsTest, AddFilesDropsFilesAlreadyThere) {
    const std::string a = Write("a.js"), b = Write("b.js");
    // The hook reads this variable by reference, so assigning a new value changes what the next
    // dialog answers.
    std::string answer = a;
    DialogHooks().OpenFile = [&](TFileDialogParams& p) {
        p.FileName = answer;
        return true;
    };
    ExecuteProjectCommand("actAddProjectFileItem");
    // Several chosen files come as one string with a newline between them. The second answer holds
    // a.js again and b.js, and only b.js may be added.
    answer = a + "\n" + b;
    ExecuteProjectCommand("actAddProjectFileItem");
    EXPECT_EQ(ChildNames(), (std::vector<std::string>{"a.js", "b.js"}));
    EXPECT_TRUE(Active()->Modified);
}

TEST_F(ProjectItemActionsTest, FoldersAndVirtualFoldersRefuseDuplicates) {
    ForceDirs(Dir + "/lib");
    DialogHooks().SelectDirectory = [&](std::string& folder) {
        // The trailing slash is deliberate input: the item must still be named "lib" and be known
        // as the same folder in the second round.
        folder = Dir + "/lib/";
        return true;
    };
    InputBoxHook() = [](const std::string& caption, const std::string&, std::string& value) {
        EXPECT_EQ(caption, "Add Virtual Folder");
        value = "Group";
        return true;
    };
    // The first round adds the folder and the virtual folder, the second offers the same two
    // again: four commands, two children.
    for (int i = 0; i < 2; ++i) {
        ExecuteProjectCommand("actAddProjectDirItem");
        ExecuteProjectCommand("actAddProjectVirtualFolderItem");
    }
    EXPECT_EQ(ChildNames(), (std::vector<std::string>{"lib", "Group"}));
    EXPECT_FALSE(Active()->GetChild(0)->FixedName) << "a folder added by hand may be renamed";
}

TEST_F(ProjectItemActionsTest, CreateFolderMakesItOrReportsIt) {
    std::string name = "made";
    InputBoxHook() = [&](const std::string&, const std::string&, std::string& value) {
        value = name;
        return true;
    };
    ExecuteProjectCommand("actCreateSysFolder");
    EXPECT_TRUE(CheckDirExists(Dir + "/made"));
    // "plain" is a file, so a folder below it cannot be made.
    Write("plain");
    name = "plain/sub";
    ExecuteProjectCommand("actCreateSysFolder");
    // Exactly one error also shows that the first folder, which was made, reported nothing.
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "Cannot create directory \"" + Dir + "/plain/sub\"");
}

TEST_F(ProjectItemActionsTest, MenusOfTheProjectAndItsItems) {
    auto p = Active();
    p->AddChild(std::make_unique<TVirtualFolderItem>(p.get(), "V"));
    QMenu menu;
    TQMenuProjectMenu adapter(&menu, nullptr);
    auto captions = [&] {
        std::vector<std::string> r;
        for (QAction* a : menu.actions()) r.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        return r;
    };
    p->SetSelectedItem(p->GetChild(0));
    // The three builders append to the same menu, so the expected captions also fix their order
    // and where the separators fall.
    p->BuildProjectMenu(adapter, p->GetChild(0));
    p->GetChild(0)->BuildItemMenu(adapter);
    p->GetChild(0)->BuildAddMenu(adapter);
    // The window's own actions are not there without a window: the project commands remain.
    EXPECT_EQ(captions(), (std::vector<std::string>{"Show Project Directory Items", "-", "Remove", "-", "Add Files...",
                                                    "Add Folder...", "Add Virtual Folder..."}));
    // Unchecked because SetUp opened the project with showDirItems false.
    EXPECT_FALSE(menu.actions()[0]->isChecked());
    // Index 2 is Remove, as the separator at index 1 counts as an action too.
    menu.actions()[2]->trigger();
    EXPECT_EQ(p->ChildCount(), 0) << "Remove takes the selected item";
}

}  // namespace
}  // namespace orvik
