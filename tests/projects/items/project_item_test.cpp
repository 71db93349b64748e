// Project items: modification marks, the events of adding and removing, folders that load once,
// the working folder's automatic items and their passes, the selection after a removal.
#include "projects/model/project_commands.h"
#include "codemodel/projects/project_events.h"
#include "foundation/core/app_events.h"
#include "tests/projects/support/project_fixture.h"

namespace orvik {
namespace {

// These tests build small projects in a temporary folder, change their item trees, and compare the
// modification marks, the announced events, the children and the selection. The fixture subscribes
// to the events for added and removed items and keeps each as an id with the item's name.
// OpenEmpty opens a project with the automatic directory items switched off and then clears the
// record, so a test starts with a tree it fills itself. Items are owned by their parent, and the
// tests keep plain pointers that are valid only while the item stays in the tree.
class ProjectItemTest : public ProjectFixture {
protected:
    std::vector<std::pair<int, std::string>> Events;
    void SetUp() override {
        ProjectFixture::SetUp();
        RegisterAppEvents(AppEventIdProc(this, "items",
                                         [this](void* data, bool&, int&, int id) {
                                             // The name is copied here because a removed item is
                                             // freed after its announcement, and a kept pointer
                                             // would dangle.
                                             Events.push_back({id, static_cast<TCustomProjectItem*>(data)->Name});
                                         }),
                          {AppEventProjectItemAdded, AppEventProjectItemRemoved});
    }
    void TearDown() override {
        // The handler writes into this object's Events, so it is taken out before the fixture is
        // torn down.
        UnregisterAppEventObject(this);
        ProjectFixture::TearDown();
    }
    std::shared_ptr<TCustomProject> OpenEmpty(const char* text = R"({"showDirItems":false})") {
        EXPECT_TRUE(OpenProjectFile(Write("p.prj", text)));
        Events.clear();
        return Active();
    }
};

TEST_F(ProjectItemTest, ModificationGoesUpAsTrueAndDownAsFalse) {
    auto p = OpenEmpty();
    auto v = std::make_unique<TVirtualFolderItem>(p.get(), "V");
    // The plain pointer is taken before the move, since AddChild receives the ownership and leaves
    // v empty.
    TCustomProjectItem* vf = v.get();
    p->AddChild(std::move(v));
    EXPECT_TRUE(p->Modified);
    // 28 is the id of an added item; the removal test below sees 29.
    EXPECT_EQ(Events, (std::vector<std::pair<int, std::string>>{{28, "V"}}));
    auto w = std::make_unique<TVirtualFolderItem>(vf, "W");
    TCustomProjectItem* wf = w.get();
    vf->AddChild(std::move(w));
    // Clearing the mark on the project clears it in the whole subtree, while the rename of W below
    // climbs from W through V to the project.
    p->SetModified(false);
    EXPECT_FALSE(vf->Modified);
    EXPECT_FALSE(wf->Modified);
    wf->SetName("W2");
    EXPECT_TRUE(vf->Modified);
    EXPECT_TRUE(p->Modified);
    // Ignored while loading and on automatic items.
    p->SetModified(false);
    wf->Flags |= ifLoading;
    wf->SetModified(true);
    EXPECT_FALSE(p->Modified);
    // Plain assignment drops ifLoading as well, so this case depends on ifAutoAdded alone.
    wf->Flags = ifAutoAdded;
    wf->SetName("W3");
    EXPECT_FALSE(p->Modified);
}

TEST_F(ProjectItemTest, AutomaticChildrenMarkNothingButAreAnnounced) {
    Write("a.js");
    Write("sub/b.js");
    // A second project file beside the opened one; neither may appear among the children.
    Write("p2.prj", "{}");
    ASSERT_TRUE(OpenProjectFile(Write("p.prj", "{}")));
    auto p = Active();
    std::vector<std::string> names;
    for (int i = 0; i < p->ChildCount(); ++i) names.push_back(p->GetChild(i)->Name);
    // The order in which a folder lists its entries is not fixed, so the names are sorted before
    // comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.js", "sub"})) << "the project files are hidden";
    EXPECT_FALSE(p->Modified);
    Events.clear();
    p->SetShowDirItems(false);
    EXPECT_EQ(p->ChildCount(), 0);
    // One removal each for a.js and sub, although automatic items leave the project unmodified.
    EXPECT_EQ(Events.size(), 2u);
    Events.clear();
    p->SetModified(false);
    p->AddChild(std::make_unique<TVirtualFolderItem>(p.get(), "Mine"));
    p->SetShowDirItems(true);
    // The two automatic items a.js and sub come back beside Mine.
    EXPECT_EQ(p->ChildCount(), 3);
    Events.clear();
    p->SetShowDirItems(false);
    ASSERT_EQ(p->ChildCount(), 1) << "only the automatic items go";
    EXPECT_EQ(p->GetChild(0)->Name, "Mine");
}

TEST_F(ProjectItemTest, RemoveChildAnnouncesThenFreesAndMovesTheSelection) {
    auto p = OpenEmpty();
    ForceDirs(Dir + "/lib/deep");
    p->AddChild(p->CreateDirItem(p.get(), Dir + "/lib"));
    auto* lib = static_cast<TFileSysDirItem*>(p->GetChild(0));
    EXPECT_EQ(lib->LoadChildren(), 1);
    // This pointer is dead once the command below has removed the item; only its name is looked at
    // afterwards, through the recorded event.
    TCustomProjectItem* deep = lib->GetChild(0);
    p->SetSelectedItem(deep);
    Events.clear();
    // The command takes no argument and works on the selected item, which is why the selection is
    // set first.
    ExecuteProjectCommand("actRemoveProjectItem");
    EXPECT_EQ(Events, (std::vector<std::pair<int, std::string>>{{29, "deep"}}));
    EXPECT_EQ(p->GetSelectedItem(), lib) << "the parent of the removed item";
    // With its only child gone the folder counts as not loaded, so the next LoadChildren reads the
    // disk and finds "deep" again.
    EXPECT_FALSE(lib->ChildrenLoaded);
    // A parent of the selection.
    lib->LoadChildren();
    p->SetSelectedItem(lib->GetChild(0));
    p->RemoveItem(lib);
    // The selected item lay below lib, so the selection moves to lib's parent, which is the
    // project, and not to an item that is being freed.
    EXPECT_EQ(p->GetSelectedItem(), p.get());
    // The project itself is not removed.
    p->RemoveItem(p.get());
    EXPECT_EQ(Active(), p);
}

TEST_F(ProjectItemTest, FoldersLoadOnceAndPassesReportByStamp) {
    Write("lib/a.js");
    Write("lib/b.js");
    auto p = OpenEmpty();
    p->AddChild(p->CreateDirItem(p.get(), Dir + "/lib"));
    auto* lib = static_cast<TFileSysDirItem*>(p->GetChild(0));
    // The folder already knows that it has entries before any of them is loaded as a child.
    EXPECT_TRUE(lib->HasChildrenNow());
    EXPECT_EQ(lib->LoadChildren(), 2);
    EXPECT_EQ(lib->ChildCount(), 2);

    // Entries added and gone since: reported to the callback, the tree unchanged.
    Write("lib/c.js");
    std::filesystem::remove(Dir + "/lib/a.js");
    std::vector<std::pair<int, std::string>> reported;
    std::vector<std::unique_ptr<TCustomProjectItem>> taken;
    auto callback = [&](TCustomProjectItem* item, int kind, bool&) {
        reported.push_back({kind, item->Name});
        // Kind 1 is a new entry whose item belongs to the callback, so it is kept here to be
        // freed. Kind 2 is an item still owned by the tree; taking it as well would free it twice.
        if (kind == 1) taken.emplace_back(item);
    };
    EXPECT_TRUE(TFileSysDirItem::UpdateDirChildren(lib, lib->Path, callback, "", 0));
    EXPECT_EQ(reported, (std::vector<std::pair<int, std::string>>{{2, "a.js"}, {1, "c.js"}}));
    EXPECT_EQ(lib->ChildCount(), 2);
    // With a stamp only the items of that pass count.
    reported.clear();
    EXPECT_TRUE(TFileSysDirItem::UpdateDirChildren(lib, lib->Path, callback, "", 12345));
    // a.js is still in the tree and still gone from disk, but it does not carry the stamp 12345
    // and so is not reported. c.js is new again because the first pass left the tree unchanged.
    EXPECT_EQ(reported, (std::vector<std::pair<int, std::string>>{{1, "c.js"}}));
    // Without a callback the changes are made; a folder not loaded only learns whether it has entries.
    EXPECT_TRUE(TFileSysDirItem::UpdateDirChildren(lib, lib->Path, nullptr, "", 0));
    std::vector<std::string> names;
    for (int i = 0; i < lib->ChildCount(); ++i) names.push_back(lib->GetChild(i)->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"b.js", "c.js"}));
    TFileSysDirItem fresh(p.get(), Dir + "/lib");
    fresh.HasChildren = false;
    // False means that the tree was not changed, even though HasChildren is corrected from false
    // to true.
    EXPECT_FALSE(TFileSysDirItem::UpdateDirChildren(&fresh, fresh.Path, nullptr, "", 0));
    EXPECT_TRUE(fresh.HasChildren);
    EXPECT_EQ(fresh.ChildCount(), 0);
}

TEST_F(ProjectItemTest, FilesAndContainment) {
    Write("lib/a.js");
    Write("lib/_hidden.js");
    Write("lib/node_modules/m/index.js");
    auto p = OpenEmpty();
    p->GetFilter().AddNameMask("node_modules");
    p->GetFilter().AddPathMask("*/node_modules/*");
    EXPECT_TRUE(p->ContainsFile(Dir + "/lib/a.js"));
    // Neither mask set above matches this name; the file is refused without one.
    EXPECT_FALSE(p->ContainsFile(Dir + "/lib/_hidden.js"));
    EXPECT_FALSE(p->ContainsFile(Dir + "/lib/node_modules/m/index.js"));
    EXPECT_FALSE(p->ContainsFile(User.Tmp.Path() + "/a.js"));
    std::string rel, root;
    EXPECT_TRUE(p->SplitProjectPath(Dir + "/lib/a.js", rel, root));
    EXPECT_EQ(rel, "lib/a.js");
    EXPECT_EQ(root, Dir);
    EXPECT_FALSE(p->SplitProjectPath("/elsewhere/a.js", rel, root));
    // On failure the relative path receives the whole input and the root is emptied, so the values
    // from the successful call before do not survive.
    EXPECT_EQ(rel, "/elsewhere/a.js");
    EXPECT_EQ(root, "");
    auto v = std::make_unique<TVirtualFolderItem>(p.get(), "V");
    // The file item is made with V as its parent while V is not yet in the project; GetFiles later
    // finds it inside the virtual folder and gives its full path.
    v->AddChild(p->CreateFileItem(v.get(), Dir + "/lib/a.js"));
    p->AddChild(std::move(v));
    std::vector<std::string> files;
    EXPECT_TRUE(p->GetFiles(files, "*.js", false));
    EXPECT_EQ(files, std::vector<std::string>{Dir + "/lib/a.js"});
}

}  // namespace
}  // namespace orvik
