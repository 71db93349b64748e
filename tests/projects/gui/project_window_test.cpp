// The project window offscreen over a real project: the tree's order, folders loading once, renames,
// opening files, each item's menu under a tree lock, items that come and go, and the expanded nodes
// kept in the project file.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include "codemodel/registries/project_hooks.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/json_settings.h"
#include "projects/gui/project_window.h"
#include "projects/model/project_commands.h"
#include "tests/projects/support/project_fixture.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/trees/string_tree.h"

namespace orvik {
namespace {

// Shows a real project in the window and checks that tree nodes and project items stay in step
// both ways. The window is made and shown before the project is opened, so it has to fill its tree
// in answer to the opening. The tests then act on the tree and read the project, or change the
// project and read the tree, going between the two with ItemOfNode and NodeOfItem. The helpers see
// only nodes that are already there, so a folder is expanded before its contents are looked up.
class ProjectWindowTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        CreateProjectCommands();
        Write("file10.js");
        Write("file2.js");
        Write("lib/y.js");
        Write("lib/sub/inner/x.js");
        // Only Group is named in the project file; lib and the two .js files are found on disk.
        ProjectFile = Write("p.prj", R"({"items":[{"class":"vfolder","name":"Group"}]})");
        Window = std::make_unique<TfrmProjects>();
        Window->resize(320, 600);
        Window->show();
        ASSERT_TRUE(OpenProjectFile(ProjectFile));
        // Runs what the opening left to the event loop, so the tests start from a settled tree.
        QApplication::processEvents();
    }
    void TearDown() override {
        DialogHooks().Popup = nullptr;
        // The project closes while the window is still there to drop its nodes; the window goes
        // after it.
        FreeActiveProject();
        Window.reset();
        ProjectFixture::TearDown();
    }
    TqxVirtualStringTree* Tree() { return Window->Tree(); }
    std::vector<std::string> Texts(TPropTreeNode* node) {
        std::vector<std::string> texts;
        for (auto& c : node->Children) texts.push_back(Tree()->GetText(c.get(), 0));
        return texts;
    }
    // Looks at direct children only and gives nullptr when no text matches, so callers check the
    // result before they use it.
    TPropTreeNode* Child(TPropTreeNode* node, const std::string& text) {
        for (auto& c : node->Children)
            if (Tree()->GetText(c.get(), 0) == text) return c.get();
        return nullptr;
    }
    QPoint Center(TPropTreeNode* node) {
        // The node is scrolled into view first, because visualRect is in viewport coordinates and
        // the clicks are sent to the viewport.
        Tree()->scrollTo(Tree()->IndexOf(node));
        return Tree()->visualRect(Tree()->IndexOf(node)).center();
    }
    std::string ProjectFile;
    std::unique_ptr<TfrmProjects> Window;
};

TEST_F(ProjectWindowTest, TheProjectShownSortedWithFoldersLoadingOnce) {
    EXPECT_EQ(Window->objectName(), "frmProjects");
    EXPECT_EQ(Window->windowTitle(), "Project");
    TPropTreeNode* top = Window->ProjectNode();
    ASSERT_TRUE(top);
    EXPECT_EQ(Tree()->GetText(top, 0), "p");
    EXPECT_TRUE(Tree()->IsExpanded(top));
    EXPECT_EQ(Window->ItemOfNode(top), Active().get());
    // A null node stands for the project itself, the same item as the top node's.
    EXPECT_EQ(Window->ItemOfNode(nullptr), Active().get());
    // Virtual folders come first, then folders, then files. Numbers in names compare by value:
    // plain text order would put file10.js before file2.js.
    EXPECT_EQ(Texts(top), (std::vector<std::string>{"Group", "lib", "file2.js", "file10.js"}));
    for (auto& c : top->Children) EXPECT_EQ(Window->NodeOfItem(Window->ItemOfNode(c.get())), c.get());

    TPropTreeNode* lib = Child(top, "lib");
    ASSERT_TRUE(lib);
    EXPECT_TRUE(Tree()->model()->hasChildren(Tree()->IndexOf(lib))) << "an expand button before loading";
    Tree()->SetExpanded(lib, true);
    QApplication::processEvents();
    EXPECT_EQ(Texts(lib), (std::vector<std::string>{"sub", "y.js"}));
    // Collapsing and expanding again would double the two rows if each expansion loaded the
    // folder.
    Tree()->SetExpanded(lib, false);
    Tree()->SetExpanded(lib, true);
    QApplication::processEvents();
    EXPECT_EQ(Texts(lib), (std::vector<std::string>{"sub", "y.js"})) << "loaded once";
    // The item's own children are counted as well, so a second load would show even if the tree
    // hid it.
    EXPECT_EQ(Window->ItemOfNode(lib)->ChildCount(), 2);
    EXPECT_TRUE(Active()->Modified) << "an expansion is kept with the project";
}

TEST_F(ProjectWindowTest, RenamingOnlyWhereTheNameIsNotFixed) {
    TPropTreeNode* top = Window->ProjectNode();
    TPropTreeNode* file = Child(top, "file2.js");
    TPropTreeNode* group = Child(top, "Group");
    ASSERT_TRUE(file && group);
    EXPECT_FALSE(Tree()->OnEditing(file, 0));
    // Asking for the edit directly must be refused as well, with no editor opened.
    Tree()->EditNode(file, 0);
    EXPECT_FALSE(Tree()->IsEditing());
    // Cleared so that the Modified check at the end can only be met by the rename.
    Active()->SetModified(false);
    ASSERT_TRUE(Tree()->OnEditing(group, 0));
    // Hands the new text straight to the tree's handler, as a finished edit would, without opening
    // an editor.
    Tree()->OnNewText(group, 0, "Scripts");
    EXPECT_EQ(Window->ItemOfNode(group)->Name, "Scripts");
    EXPECT_EQ(Tree()->GetText(group, 0), "Scripts");
    EXPECT_TRUE(Active()->Modified);
}

TEST_F(ProjectWindowTest, EnterAndDoubleClickOpenAFile) {
    TPropTreeNode* top = Window->ProjectNode();
    TPropTreeNode* file = Child(top, "file10.js");
    ASSERT_TRUE(file);
    Tree()->SetFocusedNode(file);
    EXPECT_EQ(Active()->GetSelectedItem(), Window->ItemOfNode(file)) << "the focus selects the item";
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_Return);
    ASSERT_EQ(Form.Docs.size(), 1u);
    EXPECT_EQ(Form.Docs[0]->GetFileName(), Dir + "/file10.js");
    QTest::keyClick(Tree(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Form.Docs.size(), 1u) << "Ctrl+Enter is no activation";

    // A file not opened so far, so a second document can only come from the mouse.
    TPropTreeNode* other = Child(top, "file2.js");
    const QPoint at = Center(other);
    // A double click is a press and release, then the double click.
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Counted after both mouse events: the click and the double click together open one document,
    // not two.
    ASSERT_EQ(Form.Docs.size(), 2u);
    EXPECT_EQ(Form.Docs[1]->GetFileName(), Dir + "/file2.js");
}

TEST_F(ProjectWindowTest, ARightClickSelectsTheNodeAndBuildsItsMenuUnderATreeLock) {
    TPropTreeNode* lib = Child(Window->ProjectNode(), "lib");
    ASSERT_TRUE(lib);
    // Stays -1 if the popup hook is never called, which fails the check for at least one lock.
    int locks = -1;
    std::vector<std::string> captions;
    // Runs in place of showing the menu, so the lock count is read while the menu would be open;
    // returning nullptr means that nothing was chosen.
    DialogHooks().Popup = [&](QMenu& menu, const QPoint&) -> QAction* {
        locks = Active()->LockTreeCount();
        for (QAction* a : menu.actions())
            if (!a->isSeparator()) captions.push_back(a->text().toStdString());
        return nullptr;
    };
    QTest::mouseClick(Tree()->viewport(), Qt::RightButton, Qt::NoModifier, Center(lib));
    EXPECT_EQ(Tree()->FocusedNode(), lib);
    EXPECT_TRUE(Tree()->IsSelected(lib));
    EXPECT_GE(locks, 1);
    EXPECT_EQ(Active()->LockTreeCount(), 0) << "released after the menu";
    EXPECT_NE(std::find(captions.begin(), captions.end(), "Open In Explorer"), captions.end());
}

TEST_F(ProjectWindowTest, ItemsAddedAndRemovedAppearAndVanish) {
    TPropTreeNode* top = Window->ProjectNode();
    const std::string path = Write("file3.js");
    auto* project = Active().get();
    // The new node must land between file2.js and file10.js, in sorted place rather than at the
    // end.
    project->AddChild(std::make_unique<TFileSysFileItem>(project, path));
    EXPECT_EQ(Texts(top), (std::vector<std::string>{"Group", "lib", "file2.js", "file3.js", "file10.js"}));
    TCustomProjectItem* group = Window->ItemOfNode(Child(top, "Group"));
    group->AddChild(std::make_unique<TVirtualFolderItem>(group, "Inner"));
    EXPECT_EQ(Texts(Child(top, "Group")), std::vector<std::string>{"Inner"});
    TCustomProjectItem* added = Window->ItemOfNode(Child(top, "file3.js"));
    project->RemoveChild(added);
    EXPECT_EQ(Texts(top), (std::vector<std::string>{"Group", "lib", "file2.js", "file10.js"}));
    // An item without a node gives the tree's root, not nullptr.
    EXPECT_EQ(Window->NodeOfItem(added), Tree()->Root());
    project->RemoveChild(group);
    EXPECT_EQ(Texts(top), (std::vector<std::string>{"lib", "file2.js", "file10.js"}));
}

TEST_F(ProjectWindowTest, ExpandedFoldersComeBackWhenTheProjectReopens) {
    TPropTreeNode* lib = Child(Window->ProjectNode(), "lib");
    Tree()->SetExpanded(lib, true);
    TPropTreeNode* sub = Child(lib, "sub");
    ASSERT_TRUE(sub);
    Tree()->SetExpanded(sub, true);
    ASSERT_TRUE(Child(sub, "inner"));
    ASSERT_TRUE(Active()->Save(true));
    {
        TJSONConfig saved;
        saved.SetFilename(ProjectFile);
        // Each expanded folder is saved as a key nested by its path, so lib and sub, both
        // expanded, give /tree/lib/sub. inner was never expanded and must have no key.
        EXPECT_TRUE(saved.TryOpenKey("/tree/lib/sub", false)) << Read(ProjectFile);
        saved.CloseKey();
        EXPECT_FALSE(saved.TryOpenKey("/tree/lib/sub/inner", false));
    }
    FreeActiveProject();
    EXPECT_FALSE(Window->ProjectNode()) << "emptied when the project closes";

    ASSERT_TRUE(OpenProjectFile(ProjectFile));
    // Expanding by hand marks the project as modified, but restoring the saved expansion must not.
    EXPECT_FALSE(Active()->Modified);
    // The earlier node pointers belong to the tree that was emptied, so lib and sub are looked up
    // again.
    lib = Child(Window->ProjectNode(), "lib");
    ASSERT_TRUE(lib);
    EXPECT_TRUE(Tree()->IsExpanded(lib));
    sub = Child(lib, "sub");
    ASSERT_TRUE(sub);
    EXPECT_TRUE(Tree()->IsExpanded(sub));
    EXPECT_FALSE(Tree()->IsExpanded(Child(sub, "inner")));
}

// The nodes hold raw pointers to the items: a project that goes without its closing event (dropped
// as the active one, or shown by a window made while the program ends, which hears no events) must
// leave no node that reads them.
TEST_F(ProjectWindowTest, AProjectGoneWithoutItsClosingEventLeavesNoNodes) {
    TPropTreeNode* file = Child(Window->ProjectNode(), "file2.js");
    ASSERT_TRUE(file);
    SetActiveProject(nullptr);  // the only owner: the project and its items are freed
    // Asked before any event is processed: the file's node is still in hand but its item is freed,
    // so the window must notice that by itself. The nodes are gone once the events have run.
    EXPECT_EQ(Window->ItemOfNode(file), nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(Window->ProjectNode());

    ASSERT_TRUE(OpenProjectFile(ProjectFile));
    // With a project open and shown in the first window, an empty tree in the second one can't
    // come from there being nothing to show.
    ASSERT_TRUE(Window->ProjectNode());
    const uint16_t state = AppState.load();
    AppState.fetch_or(asTerminating);
    TfrmProjects late;
    // The state goes back right after the window is made, so only its construction runs as if the
    // program were ending.
    AppState.store(state);
    EXPECT_FALSE(late.ProjectNode()) << "it would not hear of the project's closing";
}

}  // namespace
}  // namespace orvik
