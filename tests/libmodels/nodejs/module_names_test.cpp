// Module-name listings on folder trees made by the test.
#include "libmodels/nodejs/module_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/test_util.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

// Lists names from small trees under a temporary folder. Root ends in a slash and is appended to
// directly.
class ModuleNamesTest : public ::testing::Test {
protected:
    // The files stay empty, package.json included, so the listings checked here rest on names and
    // places, not on contents.
    void File(const std::string& rel) {
        fs::create_directories(fs::path(Root + rel).parent_path());
        std::ofstream(Root + rel) << "";
    }
    static bool Has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    // Declared before Root, which is initialized from it.
    TempDir Tmp;
    std::string Root = Tmp.Path() + "/";
};

TEST_F(ModuleNamesTest, ScriptsOfTheProjectAsTheFileNamesThem) {
    // Apart from the plain scripts, the tree holds the cases to be left out: the asking file
    // itself, a deeply nested script, a dot folder, bin, an excluded folder and another language.
    for (const char* f : {"P/src/main.js", "P/src/b.js", "P/src/sub/x.js", "P/src/sub/y.js", "P/lib/c.js",
                          "P/a/b/c/deep.js", "P/.git/h.js", "P/bin/tool.js", "P/node_modules/m/index.js",
                          "P/src/t.ts"})
        File(f);
    TModuleNameListing listing;
    listing.FileName = Root + "P/src/main.js";
    listing.Folders = {Root + "P"};
    listing.Excluded = {"node_modules"};
    std::vector<std::string> names;
    ASSERT_TRUE(ListModuleNames(listing, names));
    for (const char* n : {"./b", "./sub/x", "../lib/c", "./sub"}) EXPECT_TRUE(Has(names, n)) << n << testing::PrintToString(names);
    // sub holds two scripts, x.js and y.js, yet its folder name may appear once only.
    EXPECT_EQ(std::count(names.begin(), names.end(), "./sub"), 1);
    // Excluded names just node_modules; the folders .git and bin are left out without being asked
    // for.
    for (const char* n : {"./main", "../a/b/c/deep", "../.git/h", "../bin/tool", "../node_modules/m/index", "./t"})
        EXPECT_FALSE(Has(names, n)) << n;
    // A TypeScript file lists the TypeScript files.
    listing.TypeScript = true;
    ASSERT_TRUE(ListModuleNames(listing, names));
    EXPECT_TRUE(Has(names, "./t"));
    // The same vector held "./b" after the first listing, so a new listing has to replace the old
    // names, not add to them.
    EXPECT_FALSE(Has(names, "./b"));
    // Without node_modules excluded (a plain CommonJS file), the packages' scripts are files too.
    listing.TypeScript = false;
    listing.Excluded.clear();
    ListModuleNames(listing, names);
    EXPECT_TRUE(Has(names, "../node_modules/m/index"));
    // A folder that does not exist lists nothing.
    listing.Folders = {Root + "nowhere"};
    EXPECT_FALSE(ListModuleNames(listing, names));
}

TEST_F(ModuleNamesTest, PackagesOfNodeModulesAndCoreModules) {
    for (const char* f : {"nm/lodash/package.json", "nm/lodash/a.js", "nm/lodash/b.js", "nm/@types/node/package.json",
                          "nm/lib/x.js", "nm/plain/index.js"})
        File(f);
    std::vector<std::string> names;
    CollectPackageNames(Root + "nm", names);
    // The whole vector is compared, so order counts too. plain has no package.json but is listed
    // for its index.js, without a separate "plain/index"; lib has neither file and is dropped.
    EXPECT_EQ(names, (std::vector<std::string>{"@types/node", "lodash", "lodash/a", "lodash/b", "plain"}));
    File("typings/fs.d.ts");
    File("typings/child_process.d.ts");
    File("typings/readme.txt");
    File("typings/nodejs_host.d.ts");
    File("typings/nodejs_globals.d.ts");
    std::vector<std::string> core;
    TypingsModuleNames(Root + "typings", core);
    // readme.txt is no declaration file, and the two nodejs_ files are declarations but not
    // modules a script can require.
    EXPECT_EQ(core, (std::vector<std::string>{"child_process", "fs"}));
}

TEST_F(ModuleNamesTest, FolderLinkLoopListsOnce) {
    File("L/a.js");
    // L/loop leads back to L, so a.js can also be reached as loop/a.js, loop/loop/a.js and so on.
    fs::create_directory_symlink(Root + "L", Root + "L/loop");
    TModuleNameListing listing;
    // main.js is never created; its path serves as the place the names are relative to.
    listing.FileName = Root + "L/main.js";
    listing.Folders = {Root + "L"};
    std::vector<std::string> names;
    ASSERT_TRUE(ListModuleNames(listing, names));
    EXPECT_EQ(names, std::vector<std::string>{"./a"});
}

}  // namespace
}  // namespace orvik
