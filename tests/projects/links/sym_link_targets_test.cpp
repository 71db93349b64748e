// The link table over real symbolic links: what a path translates to inside and outside the
// anchored project folder, through a recorded link, and which entries a closing project drops.
#include <filesystem>

#include "foundation/settings/app_folders.h"
#include "projects/links/sym_link_targets.h"
#include "tests/projects/support/project_fixture.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

class SymLinkTargetsTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        Root = User.Tmp.Path() + "/links";
        TIsolatedUser::WriteFile(Root + "/real/proj/a.js", "a");
        TIsolatedUser::WriteFile(Root + "/outside/b.js", "b");
        TIsolatedUser::WriteFile(Root + "/appreal/orvik", "program");
        fs::create_directory_symlink(Root + "/real", Root + "/link");
        fs::create_directory_symlink(Root + "/outside", Root + "/ext");
        fs::create_directory_symlink(Root + "/appreal", Root + "/app");
        SetProgramFolder(Root + "/app/");
    }
    void TearDown() override {
        SetProgramFolder("");
        ProjectFixture::TearDown();
    }
    std::string Root;
};

TEST_F(SymLinkTargetsTest, TranslationsInsideAndOutsideTheAnchoredProject) {
    TSymLinkTargets table;
    EXPECT_TRUE(table.AppAnchored());
    ASSERT_EQ(table.Targets().size(), 1u);
    EXPECT_TRUE(table.Targets()[0].Permanent);
    EXPECT_EQ(table.Targets()[0].Links, std::vector<std::string>{Root + "/app"});

    // Without a project: a path through a link outside the program's folder gives its target.
    std::string result;
    EXPECT_EQ(table.TryResolve(Root + "/ext/b.js", result), 2);
    EXPECT_EQ(result, Root + "/outside/b.js");
    EXPECT_EQ(table.TryResolve(Root + "/outside/b.js", result), 0) << "no link recorded for it";

    table.ProjectOpening(Root + "/link/proj");
    EXPECT_TRUE(table.ProjectAnchored());
    struct Case {
        std::string path;
        uint8_t answer;
        std::string result;
    } const cases[] = {
        {Root + "/link/proj/a.js", 0, ""},                          // the project's own view stays
        {Root + "/real/proj/a.js", 1, Root + "/link/proj/a.js"},    // the target, back through the link
        {Root + "/real/proj/gone.js", 0, ""},                       // no such file through the link
        {Root + "/app/orvik", 0, ""},                               // inside the program's folder
        {Root + "/appreal/orvik", 1, Root + "/app/orvik"},
        {Root + "/ext/b.js", 0, ""},                                // outside both, the project anchored
        {"http://host/x.js", 0, ""},
    };
    for (const Case& c : cases) {
        std::string r;
        EXPECT_EQ(table.TryResolve(c.path, r), c.answer) << c.path;
        EXPECT_EQ(r, c.result) << c.path;
    }
    EXPECT_EQ(table.ResolvePath(Root + "/real/proj/a.js"), Root + "/link/proj/a.js");
    EXPECT_EQ(table.ResolvePath(Root + "/link/proj/a.js"), Root + "/link/proj/a.js");

    // Closing the project drops its entries; the program folder's stays.
    EXPECT_GE(table.Targets().size(), 2u);
    table.ProjectClosing();
    EXPECT_FALSE(table.ProjectAnchored());
    ASSERT_EQ(table.Targets().size(), 1u);
    EXPECT_EQ(table.Targets()[0].Target, Root + "/appreal");
    EXPECT_EQ(table.TryResolve(Root + "/real/proj/a.js", result), 0);
}

TEST_F(SymLinkTargetsTest, TheProjectEventsAnchorAndDropTheProjectsLinks) {
    TSymLinkTargets table;
    TIsolatedUser::WriteFile(Root + "/link/proj/p.prj", R"({"showDirItems":false})");
    ASSERT_TRUE(OpenProjectFile(Root + "/link/proj/p.prj"));
    EXPECT_TRUE(table.ProjectAnchored());
    std::string result;
    EXPECT_EQ(table.TryResolve(Root + "/real/proj/a.js", result), 1);
    FreeActiveProject();
    EXPECT_FALSE(table.ProjectAnchored());
    EXPECT_EQ(table.TryResolve(Root + "/real/proj/a.js", result), 0);
}

}  // namespace
}  // namespace orvik
