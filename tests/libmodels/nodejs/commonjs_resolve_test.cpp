// CommonJS resolution of "require" arguments on folder trees made by the test: relative files and
// folders, packages and their entries, the modules-folder walk, typings first, bad package files and
// a folder link that loops.
#include "libmodels/nodejs/commonjs_resolve.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_util.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

// Each test builds its own tree in a temporary folder and asks the resolver about it. Root ends in
// a slash, so a relative name is appended to it directly, and both the tree and the expected
// answers can be written relative to it.
class CommonJsResolveTest : public ::testing::Test {
protected:
    // The parent folders are made first, because an output stream creates a file but not its
    // folder. The stream is a temporary that closes at the end of the statement, so the text is on
    // disk before the resolver looks.
    void File(const std::string& rel, const std::string& text = "") {
        fs::create_directories(fs::path(Root + rel).parent_path());
        std::ofstream(Root + rel, std::ios::binary) << text;
    }
    // Turns the bool and out-parameter of ResolveRequire into one string a table can compare: "-"
    // when nothing is found, else the path without Root.
    std::string Resolve(const std::string& name, const std::string& baseRel, const TFindTypings& typings = nullptr) {
        std::string file;
        bool ok = ResolveRequire(name, file, Root + baseRel, typings);
        if (!ok) return ok ? file : std::string("-");
        // Cuts by length alone, so the answer has to start with Root exactly: with a Root of 7
        // characters, "/tmp/x/p/src/a.js" becomes "p/src/a.js".
        return file.substr(Root.size());
    }
    // Must stay declared before Root, whose initializer reads its path; members are initialized in
    // declaration order.
    TempDir Tmp;
    std::string Root = Tmp.Path() + "/";
};

TEST_F(CommonJsResolveTest, RequireArguments) {
    File("p/package.json", "{}");
    File("p/src/a.js");
    File("p/src/f/index.js");
    File("p/src/util.js");
    File("p/node_modules/lodash/package.json", R"({"main":"lodash.js"})");
    File("p/node_modules/lodash/lodash.js");
    File("p/node_modules/lodash/fp.js");
    File("p/node_modules/lodash/sub/index.js");
    // Both entries exist on disk, so the expected es.js shows that "module" wins over "main".
    File("p/node_modules/both/package.json", R"({"main":"m.js","module":"es.js"})");
    File("p/node_modules/both/m.js");
    File("p/node_modules/both/es.js");
    // a.css heads the list but is not created; the answer has to come from the second element.
    File("p/node_modules/arr/package.json", R"({"main":["a.css","b.js"]})");
    File("p/node_modules/arr/b.js");
    File("p/node_modules/arrnone/package.json", R"({"main":["a.css"]})");
    File("p/node_modules/arrnone/index.js");
    // The counterpart of arrnone: there a list without a usable entry falls back to index.js, here
    // a "main" string naming an absent file gives nothing, although index.js exists.
    File("p/node_modules/missing/package.json", R"({"main":"gone.js"})");
    File("p/node_modules/missing/index.js");
    File("p/node_modules/util/index.js");
    File("p/node_modules/@types/node/package.json", R"({"main":"n.js"})");
    File("p/node_modules/@types/node/n.js");
    // Base is the folder of the requiring file, not the file itself; Want is relative to Root.
    struct {
        const char* Name;
        const char* Base;
        const char* Want;  // "-": nothing
    } cases[] = {
        {"./a", "p/src", "p/src/a.js"},
        {"./f", "p/src", "p/src/f/index.js"},
        {"./f/", "p/src", "p/src/f/index.js"},
        {"../src/a", "p/src", "p/src/a.js"},
        {"lodash", "p/src", "p/node_modules/lodash/lodash.js"},
        {"both", "p/src", "p/node_modules/both/es.js"},
        {"lodash/fp", "p/src", "p/node_modules/lodash/fp.js"},
        {"lodash/sub", "p/src", "p/node_modules/lodash/sub/index.js"},
        {"arr", "p/src", "p/node_modules/arr/b.js"},
        {"arrnone", "p/src", "p/node_modules/arrnone/index.js"},
        {"missing", "p/src", "-"},
        {"util", "p/src", "p/src/util.js"},  // beside the requiring file first
        {"@types/node", "p/src", "p/node_modules/@types/node/n.js"},
        {"Lodash", "p/src", "-"},  // module folders compare case-sensitively
        {"nothere", "p/src", "-"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Resolve(c.Name, c.Base), c.Want);
    }
    // A model's typings answer for bare names before the folders.
    File("typings/fs.d.ts");
    // Answers by name alone without looking at the disk. Only fs.d.ts is created, so "util" gets
    // the path of a file that does not exist.
    TFindTypings typings = [&](const std::string& name, std::string& file) {
        if (name != "fs" && name != "util") return false;
        file = Root + "typings/" + name + ".d.ts";
        return true;
    };
    EXPECT_EQ(Resolve("fs", "p/src", typings), "typings/fs.d.ts");
    EXPECT_EQ(Resolve("./a", "p/src", typings), "p/src/a.js");
    // In the table above the same name gave p/src/util.js; with the callback claiming it, the
    // search does not fall back to that file.
    EXPECT_EQ(Resolve("util", "p/src", typings), "-") << "the typings' answer stands, existing or not";
    // Several folders, in order.
    std::string file;
    // The first folder does not exist and must not end the search. The bare "a" is found directly
    // in p/src, without a leading "./".
    EXPECT_TRUE(ResolveRequireInFolders("a", file, {Root + "nowhere", Root + "p/src"}));
    EXPECT_EQ(file, Root + "p/src/a.js");
    EXPECT_TRUE(ResolveModuleExportsName("module.exports.parse", file, Root + "p/src/util.js"));
    // The name joins the file's base name and the exported member: util.js and parse give
    // "util_parse".
    EXPECT_EQ(file, "util_parse");
}

TEST_F(CommonJsResolveTest, ModulesFolderWalk) {
    // From x/node_modules/p: p's own modules first, then x's, and no further than a level without one.
    File("top/mid/node_modules/far/index.js");
    File("top/mid/x/node_modules/near/index.js");
    File("top/mid/x/node_modules/p/package.json", "{}");
    File("top/mid/x/node_modules/p/node_modules/own/index.js");
    File("top/mid/x/node_modules/q/package.json", "{}");
    std::string folder;
    // The start is the package folder itself, and its own node_modules is the first place looked
    // in. The folder returned ends in a slash.
    EXPECT_TRUE(FindModuleFolder("own", Root + "top/mid/x/node_modules/p", folder));
    EXPECT_EQ(folder, Root + "top/mid/x/node_modules/p/node_modules/own/");
    EXPECT_TRUE(FindModuleFolder("near", Root + "top/mid/x/node_modules/q", folder));
    EXPECT_EQ(folder, Root + "top/mid/x/node_modules/near/");
    // far does exist, in the node_modules beside x, so the false comes from where the walk ends
    // and not from a missing folder.
    EXPECT_FALSE(FindModuleFolder("far", Root + "top/mid/x/node_modules/q", folder)) << "two levels up from x, top has no node_modules";
    // p's own modules folder lacks the package: the search goes on to x's.
    EXPECT_TRUE(FindModuleFolder("near", Root + "top/mid/x/node_modules/p", folder));
    EXPECT_EQ(folder, Root + "top/mid/x/node_modules/near/");
}

// A package file that cannot be used must count as one without an entry, so index.js answers. The
// second half checks that a walk through a looping link comes to an end.
TEST_F(CommonJsResolveTest, BadPackageFilesAndLinkLoops) {
    for (const char* json : {"not json", "[1,2]", R"({"main":5})"}) {
        SCOPED_TRACE(json);
        // Clears the tree of the round before, so each bad package file is tried alone; in the
        // first round there is nothing to remove, which is no error.
        fs::remove_all(Root + "b");
        File("b/package.json", "{}");
        File("b/node_modules/bad/package.json", json);
        File("b/node_modules/bad/index.js");
        EXPECT_EQ(Resolve("bad", "b"), "b/node_modules/bad/index.js");
    }
    // A modules folder linking back to its parent package.
    File("loop/package.json", "{}");
    File("loop/node_modules/self/package.json", "{}");
    File("loop/node_modules/self/index.js");
    // The first argument is the target, the second the link. self/node_modules now leads back to
    // loop, which holds node_modules/self again, so the path could be extended without end.
    fs::create_directory_symlink(Root + "loop", Root + "loop/node_modules/self/node_modules");
    EXPECT_EQ(Resolve("self", "loop"), "loop/node_modules/self/index.js");
    std::string file;
    // A name found nowhere makes the search use up its places instead of stopping at a hit; the
    // check passes only if the call returns.
    EXPECT_FALSE(ResolveRequire("nothere", file, Root + "loop/node_modules/self", nullptr));
}

}  // namespace
}  // namespace orvik
