// The project data the code model receives: the project stand-in's folders, containment and name
// split, the filter's lists and the recorded root folder.
#include "codemodel/projects/project_events.h"
#include "codemodel/registries/project_hooks.h"

#include <gtest/gtest.h>

using namespace orvik;

namespace {

TEST(ProjectStandInTest, FoldersContainmentAndSplit) {
    TCustomProject project;
    EXPECT_TRUE(project.GetFolders().empty()) << "no project file, no root";
    project.SetFileName("/work/site/site.prj");
    project.SetRootDir("/work/site");
    EXPECT_EQ(project.GetRootDir(), "/work/site/");
    EXPECT_EQ(project.GetFolders(), std::vector<std::string>{"/work/site/"}) << "the project's own folder";
    project.SetFolders({"/work/site/src", "", "/work/lib/"});
    EXPECT_EQ(project.GetFolders(), (std::vector<std::string>{"/work/site/src/", "/work/lib/"}));

    struct Case {
        const char* name;
        bool split;
        const char* relative;
        bool contained;
    } cases[] = {
        {"/work/site/a.js", true, "a.js", true},
        {"/work/site/src/b.js", true, "src/b.js", true},
        {"/work/site/node_modules/x/i.js", true, "node_modules/x/i.js", false},
        {"/work/site/lib/vendor/i.js", true, "lib/vendor/i.js", false},
        {"/work/Site/a.js", false, "/work/Site/a.js", false},
        {"/work/sitex/a.js", false, "/work/sitex/a.js", false},
        {"/work/site/", false, "/work/site/", false},
    };
    project.GetFilter().AddExcludedFolder("node_modules");
    project.GetFilter().AddExcludedMask("*/vendor/*");
    project.GetFilter().AddExcludedMask("");
    for (const Case& c : cases) {
        std::string relative, root;
        EXPECT_EQ(project.SplitFileName(c.name, relative, root), c.split) << c.name;
        EXPECT_EQ(relative, c.relative) << c.name;
        EXPECT_EQ(root, c.split ? "/work/site/" : "") << c.name;
        EXPECT_EQ(project.ContainsFile(c.name), c.contained) << c.name;
    }
    EXPECT_EQ(project.GetFilter().GetExcludedMasks().size(), 1u) << "empty strings are ignored";
    EXPECT_FALSE(project.IsBusy());
    project.SetBusy(true);
    EXPECT_TRUE(project.IsBusy());
}

TEST(ProjectStandInTest, FilterMatchesFolderStepsAndMasksIgnoringCase) {
    TProjectFileFilter filter;
    filter.AddExcludedFolder("Build");
    filter.AddExcludedMask("*.min.js");
    struct Case {
        const char* path;
        bool excluded;
    } cases[] = {{"build/a.js", true},  {"src/BUILD/a.js", true}, {"src/build.js", false},
                 {"a/b/c.MIN.js", true}, {"builds/a.js", false},   {"/build/x", true}};
    for (const Case& c : cases) EXPECT_EQ(filter.IsExcluded(c.path), c.excluded) << c.path;
    filter.Clear();
    EXPECT_FALSE(filter.IsExcluded("build/a.js"));
}

TEST(ProjectStandInTest, RootFolderIsRecordedWithItsDelimiter) {
    SetProjectRootFolder("/work/site");
    EXPECT_EQ(GetProjectRootFolder(), "/work/site/");
    SetProjectRootFolder("");
    EXPECT_EQ(GetProjectRootFolder(), "");
}

}  // namespace
