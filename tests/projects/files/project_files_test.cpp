/*
 * Checks how project files are found in the configured folders and cached, how a folder gets a
 * private project file kept elsewhere, and how the list of those is cleaned. Settings and lists
 * are real files under a temporary user: a test writes them, calls the functions and reads the
 * outcome back. The found list is cached across calls, so tests clear it around their walks, or
 * old paths would be returned. AppState is shared too, and the test that changes it puts the old
 * value back.
 */
#include "projects/files/project_files.h"

#include "codemodel/registries/project_hooks.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "projects/model/projects_module.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

namespace orvik {
namespace {

TEST(ProjectFilesTest, ProjectsOneLevelDeepTheDefaultAndTheActiveProjectsFiles) {
    TIsolatedUser user;
    TScopedTestUser scoped;
    ClearProjectFilesCache();
    const std::string a = user.Tmp.Path() + "/projects";
    // Counted from the configured folder, one/one.prj is one folder deep and is found;
    // one/deeper/two.prj is two deep and is not, and readme.txt has the wrong extension.
    for (const char* f : {"/top.prj", "/one/one.prj", "/one/deeper/two.prj", "/one/readme.txt"})
        TIsolatedUser::WriteFile(a + f, "x");
    WriteProjectsDirs({a});
    std::vector<std::string> list;
    FindProjectFiles(list);
    EXPECT_EQ(list, (std::vector<std::string>{a + "/one/one.prj", a + "/top.prj"}));
    TIsolatedUser::WriteFile(a + "/later.prj", "x");
    FindProjectFiles(list);
    EXPECT_EQ(list.size(), 2u);  // cached
    EXPECT_EQ(GetDefaultProjectsFolder(), GetMyDocumentsFolder() + "orvik/");

    auto project = std::make_shared<TProjectBase>();
    project->SetRootDir(a + "/one/");
    SetActiveProject(project);
    // The active project's files come from a wider walk: deeper subfolders are included and the
    // extension does not matter, so two.prj and readme.txt appear here.
    EXPECT_EQ(TProjectFiles::GetFiles(),
              (std::vector<std::string>{a + "/one/deeper/two.prj", a + "/one/one.prj", a + "/one/readme.txt"}));
    SetActiveProject(nullptr);
    EXPECT_TRUE(TProjectFiles::GetFiles().empty());
    ClearProjectFilesCache();
}

TEST(ProjectFilesTest, ProjectsDirsRoundTripAndFolderProjectFiles) {
    TIsolatedUser user;
    TScopedTestUser scoped;
    std::vector<std::string> dirs;
    EXPECT_FALSE(ReadProjectsDirs(dirs));
    // Paths with a space or a comma must come back as one item each, not split at those
    // characters.
    const std::vector<std::string> odd = {"/a b/c", "/d,e", "/plain"};
    WriteProjectsDirs(odd);
    EXPECT_TRUE(ReadProjectsDirs(dirs));
    EXPECT_EQ(dirs, odd);
    const std::string folder = GetFolderProjectsFolder();
    EXPECT_TRUE(IsFolderProjectFile(folder + "x.prj"));
    EXPECT_FALSE(IsFolderProjectFile(folder + "sub/x.prj")) << "a subfolder's file is none";
    EXPECT_FALSE(IsFolderProjectFile(user.Tmp.Path() + "/x.prj"));
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

class FolderProjectsTest : public ::testing::Test {
protected:
    TIsolatedUser User;
    TScopedTestUser Scoped;
    void SetUp() override { SetProjectFileExt(".prj"); }
    std::string Folder(const std::string& rel) {
        std::string d = User.Tmp.Path() + "/" + rel;
        ForceDirs(d);
        return d;
    }
};

TEST_F(FolderProjectsTest, SameLastNamesGetNumberedFilesAndLinksFindOneProject) {
    const std::string one = Folder("a/site"), two = Folder("b/site");
    std::string f1, f2, found;
    CreateFolderProject(one, "", f1);
    // site1.prj is not on disk yet, so the number 2 cannot come from looking at files alone: the
    // first call has already taken its name.
    CreateFolderProject(two, "", f2);
    EXPECT_EQ(f1, GetFolderProjectsFolder() + "site1.prj");
    EXPECT_EQ(f2, GetFolderProjectsFolder() + "site2.prj");
    EXPECT_FALSE(FindFolderProject(one, found)) << "its file is written by the caller";
    TIsolatedUser::WriteFile(f1, "{}");
    // The link and the trailing slash are other spellings of the same folder; they must lead to
    // the file made for the real path.
    const std::string link = User.Tmp.Path() + "/link";
    std::filesystem::create_directory_symlink(one, link);
    ASSERT_TRUE(FindFolderProject(link + "/", found));
    EXPECT_EQ(found, f1);
    ASSERT_TRUE(FindFolderProject(one, found));
    EXPECT_EQ(found, f1);
}

TEST_F(FolderProjectsTest, CleanProjectsListDropsTheThreeStaleKinds) {
    const std::string kept = Folder("kept"), gone = Folder("gone"), owns = Folder("owns"), fileless = Folder("fileless");
    std::string fk, fg, fo, ff;
    for (auto [dir, file] : {std::pair{kept, &fk}, {gone, &fg}, {owns, &fo}, {fileless, &ff}}) CreateFolderProject(dir, "", *file);
    // The folder fileless gets a list entry but no file on disk, which is one stale kind. The
    // others are gone, whose folder is removed, and owns, which receives a project file of its
    // own.
    for (const std::string* f : {&fk, &fg, &fo}) TIsolatedUser::WriteFile(*f, "{}");
    std::filesystem::remove_all(gone);
    TIsolatedUser::WriteFile(owns + "/own.prj", "{}");
    CleanProjectsList();
    const std::string list = TIsolatedUser::ReadFile(GetFolderProjectsListName());
    EXPECT_EQ(list, kept + "=kept1.prj\n");
    EXPECT_TRUE(CheckFileExists(fk));
    EXPECT_FALSE(CheckFileExists(fg));
    EXPECT_FALSE(CheckFileExists(fo)) << "the private file of a folder that has its own goes";
    // Nothing stale: the list is not written again.
    const auto before = std::filesystem::last_write_time(GetFolderProjectsListName());
    // Set back an hour, so a rewrite would show as a changed time even when both runs fall within
    // one clock step.
    std::filesystem::last_write_time(GetFolderProjectsListName(), before - std::chrono::hours(1));
    CleanProjectsList();
    EXPECT_EQ(std::filesystem::last_write_time(GetFolderProjectsListName()), before - std::chrono::hours(1));
}

TEST_F(FolderProjectsTest, ProjectFilesOneLevelDeepAndAnEmptySetting) {
    // The old entry shows that the list is emptied even when no project folder is set and the call
    // returns false.
    std::vector<std::string> list = {"stale"};
    ClearProjectFilesCache();
    EXPECT_FALSE(GetProjectFiles(&list, true));
    EXPECT_TRUE(list.empty());
    const std::string dir = Folder("projects");
    TIsolatedUser::WriteFile(dir + "/one/one.prj", "{}");
    TIsolatedUser::WriteFile(dir + "/one/two/two.prj", "{}");
    WriteProjectsDirs({dir});
    EXPECT_TRUE(GetProjectFiles(&list, true));
    EXPECT_EQ(list, std::vector<std::string>{dir + "/one/one.prj"});
    EXPECT_TRUE(GetProjectFiles(nullptr, false));
    ClearProjectFilesCache();
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

TEST(ProjectFilesTest, TheProgramsStartFillsTheListOnceWithoutBeingAsked) {
    TIsolatedUser user;
    TScopedTestUser scoped;
    SetProjectFileExt(".prj");
    const std::string a = user.Tmp.Path() + "/projects";
    TIsolatedUser::WriteFile(a + "/one/one.prj", "x");
    WriteProjectsDirs({a});
    StartProjectsModule();
    EXPECT_FALSE(ProjectFilesCached());
    const uint16_t saved = AppState.load();
    AppState.store(asMainFormUp | asStarted);
    FireAppEvent(AppEventFirstIdle, nullptr);
    // Polls for at most 1000 rounds, so a list that never fills fails the test instead of hanging
    // it.
    for (int i = 0; i < 1000 && !ProjectFilesCached(); ++i) CheckSynchronize(5);
    EXPECT_TRUE(ProjectFilesCached()) << "filled at the start, before any menu asks";
    // What the start found is what the menu gets, without another walk.
    TIsolatedUser::WriteFile(a + "/two.prj", "x");
    std::vector<std::string> list;
    // two.prj lies directly in the project folder by now, so a fresh walk would return two files.
    EXPECT_TRUE(GetProjectFiles(&list, true));
    EXPECT_EQ(list, (std::vector<std::string>{a + "/one/one.prj"}));
    StopProjectsModule();
    AppState.store(saved);
}

}  // namespace
}  // namespace orvik
