// The project data the code model receives: the project stand-in's folders, containment and name
// split, the filter's lists and the recorded root folder.
#include "codemodel/projects/project_events.h"
#include "codemodel/registries/project_hooks.h"
#include "foundation/core/active_project.h"

#include <gtest/gtest.h>

using namespace orvik;

namespace {

// Exercises the project object without a cache: how it normalises its folders, splits a full name
// into root and relative part, and decides whether a file belongs to it. Containment needs two
// things, a name under the root and a filter that does not exclude it, so a name can split and
// still not be contained. The last test covers the recorded root folder, which is shared by the
// whole process.
TEST(ProjectStandInTest, FoldersContainmentAndSplit) {
    TProjectBase project;
    EXPECT_TRUE(project.GetFolders().empty()) << "no project file, no root";
    project.SetFileName("/work/site/site.prj");
    project.SetRootDir("/work/site");
    EXPECT_EQ(project.GetRootDir(), "/work/site/");
    EXPECT_EQ(project.GetFolders(), std::vector<std::string>{"/work/site/"}) << "the project's own folder";
    project.SetFolders({"/work/site/src", "", "/work/lib/"});
    // The empty entry is dropped and a closing slash is added only where it is absent. Once
    // folders are set, the root is no longer listed on its own.
    EXPECT_EQ(project.GetFolders(), (std::vector<std::string>{"/work/site/src/", "/work/lib/"}));

    // A failed split hands back the full name as the relative part and an empty root.
    // "/work/sitex/a.js" fails because the root must match as a whole folder, "/work/Site/a.js"
    // because case counts, and the root itself because nothing follows it. "lib/_x.js" splits but
    // is not contained, as the filter's initial "_*" mask excludes it.
    struct Case {
        const char* name;
        bool split;
        const char* relative;
        bool contained;
    } cases[] = {
        {"/work/site/a.js", true, "a.js", true},
        {"/work/site/src/b.js", true, "src/b.js", true},
        {"/work/site/node_modules/x/i.js", true, "node_modules/x/i.js", false},
        {"/work/site/lib/node_modules/x/i.js", true, "lib/node_modules/x/i.js", false},
        {"/work/site/lib/vendor/i.js", true, "lib/vendor/i.js", false},
        {"/work/site/lib/_x.js", true, "lib/_x.js", false},
        {"/work/Site/a.js", false, "/work/Site/a.js", false},
        {"/work/sitex/a.js", false, "/work/sitex/a.js", false},
        {"/work/site/", false, "/work/site/", false},
    };
    project.GetFilter().AddNameMask("node_modules");
    project.GetFilter().AddPathMask("*/node_modules/*");
    project.GetFilter().AddPathMask("*/vendor/*");
    project.GetFilter().AddPathMask("");
    for (const Case& c : cases) {
        std::string relative, root;
        EXPECT_EQ(project.SplitProjectPath(c.name, relative, root), c.split) << c.name;
        EXPECT_EQ(relative, c.relative) << c.name;
        // The split returns the root without its closing slash, unlike GetRootDir.
        EXPECT_EQ(root, c.split ? "/work/site" : "") << c.name;
        EXPECT_EQ(project.ContainsFile(c.name), c.contained) << c.name;
    }
    EXPECT_EQ(project.GetFilter().GetPathMasks().size(), 2u) << "empty strings are ignored";
    EXPECT_FALSE(project.IsBusy());
    project.SetBusy(true);
    EXPECT_TRUE(project.IsBusy());
}

TEST(ProjectStandInTest, FilterListsNameMasksPathMasksAndExactPaths) {
    TProjectItemFilter filter;
    EXPECT_EQ(filter.GetNameMasks(), std::vector<std::string>{"_*"});
    filter.AddNameMask("*.min.js");
    filter.AddPathMask("/build/*");
    filter.AddExcludedPath("/src/Old.js");
    struct Case {
        const char* path;
        bool excluded;
    } cases[] = {{"/_a.js", true},          {"/src/_b.js", true},      {"/a/b/c.MIN.js", true},
                 {"/BUILD/a.js", true},      {"/src/build/a.js", false}, {"/src/Old.js", true},
                 {"/src/old.js", false},     {"/src/Old.js2", false},    {"/a_b.js", false}};
    for (const Case& c : cases) EXPECT_EQ(filter.IsExcluded(c.path), c.excluded) << c.path;
    filter.RemoveExcludedPath("/src/old.js");
    EXPECT_TRUE(filter.IsExcluded("/src/Old.js")) << "an exact path differing in case is another file";
    filter.RemoveExcludedPath("/src/Old.js");
    EXPECT_FALSE(filter.IsExcluded("/src/Old.js"));
}

TEST(ProjectStandInTest, RootFolderIsTheActiveProjectDir) {
    SetActiveProjectDir("/work/site/");
    EXPECT_EQ(GetProjectRootFolder(), "/work/site/");
    // Resetting the folder also keeps it from leaking into later tests of the same process.
    SetActiveProjectDir("");
    EXPECT_EQ(GetProjectRootFolder(), "");
}

}  // namespace
