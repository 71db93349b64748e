#include "projects/files/project_files.h"

#include "codemodel/registries/project_hooks.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

TEST(ProjectFilesTest, ProjectsOneLevelDeepTheDefaultAndTheActiveProjectsFiles) {
    TIsolatedUser user;
    TScopedTestUser scoped;
    ClearProjectFilesCache();
    const std::string a = user.Tmp.Path() + "/projects";
    for (const char* f : {"/top.prj", "/one/one.prj", "/one/deeper/two.prj", "/one/readme.txt"})
        TIsolatedUser::WriteFile(a + f, "x");
    IniWriteString(GetUserIniFileName(), "Common", "ProjectsDirs", a);
    std::vector<std::string> list;
    FindProjectFiles(list);
    EXPECT_EQ(list, (std::vector<std::string>{a + "/one/one.prj", a + "/top.prj"}));
    TIsolatedUser::WriteFile(a + "/later.prj", "x");
    FindProjectFiles(list);
    EXPECT_EQ(list.size(), 2u);  // cached
    EXPECT_EQ(GetDefaultProjectFileName(), GetMyDocumentsFolder() + "orvik/default.prj");

    auto project = std::make_shared<TCustomProject>();
    project->SetRootDir(a + "/one/");
    SetActiveProject(project);
    EXPECT_EQ(TProjectFiles::GetFiles(),
              (std::vector<std::string>{a + "/one/deeper/two.prj", a + "/one/one.prj", a + "/one/readme.txt"}));
    SetActiveProject(nullptr);
    EXPECT_TRUE(TProjectFiles::GetFiles().empty());
    ClearProjectFilesCache();
}

}  // namespace
}  // namespace orvik
