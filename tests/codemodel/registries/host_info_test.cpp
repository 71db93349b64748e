/*
 * Exercises THostInfo, which answers two kinds of question: which host kind a file belongs to, and
 * where the folders of a host kind are. The first is settled by file masks, file folders and path
 * masks, the second by one host folder per kind and any library folders added for it. Entries are
 * registered first and then queried, with real folders in a temporary directory where existence
 * matters. Output arguments are checked on failure as well, since a miss must overwrite what the
 * caller had in them.
 */
#include "codemodel/registries/host_info.h"

#include "foundation/core/active_project.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace orvik;


namespace {

// The active project folder is global and is changed by the table test, so TearDown empties it for
// the tests that follow.
class HostInfoTest : public ::testing::Test {
protected:
    void TearDown() override { SetActiveProjectDir(std::string()); }
    // A file (and its folders) below the temporary folder; returns its full name.
    std::string MakeFile(const std::string& rel) {
        std::string name = FDir.Path() + "/" + rel;
        std::filesystem::create_directories(std::filesystem::path(name).parent_path());
        // The file is closed at the end of this statement, so it exists with its content before
        // the name is returned.
        std::ofstream(name) << "x";
        return name;
    }
    std::string Dir(const std::string& rel) {
        std::string name = FDir.Path() + "/" + rel;
        std::filesystem::create_directories(name);
        return name;
    }
    TempDir FDir;
    THostInfo FInfo;
};

// The table fixes precedence and matching. "wsh/sub/Gruntfile.js" lies in a folder of kind 3 but
// matches a file mask of kind 4, and 4 wins. Several names don't exist on disk, so a match by mask
// needs only the name.
TEST_F(HostInfoTest, HostKindOfAFile) {
    FInfo.AddHostFileMask("Gruntfile.js", 4);
    // Added without a trailing "/", yet it must match whole folder names only: "wsh/a/b/c.js" is
    // inside, "wshx/c.js" is not.
    FInfo.AddHostFileFolder(Dir("wsh"), 3);
    FInfo.AddHostPathMask("*/node_modules/*", 4);
    FInfo.AddHostFileMask("", 2);  // adds nothing
    struct Case {
        const char* what;
        std::string project;
        std::string file;
        bool hit;
        uint8_t kind;
    } cases[] = {
        {"a file mask wins over the folder of another kind", "", FDir.Path() + "/wsh/sub/Gruntfile.js", true, 4},
        {"the file mask ignores letter case", "", "/any/where/GRUNTFILE.JS", true, 4},
        {"a file deep in a file folder", "", FDir.Path() + "/wsh/a/b/c.js", true, 3},
        {"a folder whose name only begins like the file folder", "", FDir.Path() + "/wshx/c.js", false, 0},
        {"node_modules without a project", "", "/x/y/node_modules/pkg/index.js", true, 4},
        {"node_modules in another letter case", "", "/x/NODE_MODULES/pkg/index.js", true, 4},
        {"no node_modules folder", "", "/x/node_modulesx/index.js", false, 0},
        {"the project's own node_modules", "/p/", "/p/node_modules/pkg/index.js", true, 4},
        {"node_modules outside the active project", "/p/", "/q/node_modules/a.js", true, 4},
        {"nothing matches", "/p/", "/p/src/a.js", false, 0},
    };
    for (const Case& c : cases) {
        SetActiveProjectDir(c.project);
        // 99 is a kind no case expects, so a miss has to set 0 actively; leaving the argument
        // alone would fail.
        uint8_t kind = 99;
        EXPECT_EQ(FInfo.GetHostKindForFile(c.file, kind), c.hit) << c.what;
        EXPECT_EQ(kind, c.kind) << c.what;
    }
}

// An empty value removes a kind's entry, and a folder text gets its trailing "/" when it is stored
// or read. Removing kind 5 must leave the entry of kind 4 in place, which the last two lines
// check.
TEST_F(HostInfoTest, HostFolderEntries) {
    std::string folder, value;
    FInfo.SetHostValue(5, "");  // no entry: nothing changes
    FInfo.GetHostValue(5, value);
    EXPECT_EQ(value, "");
    EXPECT_FALSE(FInfo.GetHostFolder(5, folder));

    std::string host = Dir("python");
    FInfo.SetHostValue(5, host);
    FInfo.SetHostValue(4, "/no/such/folder");
    EXPECT_TRUE(FInfo.GetHostFolder(5, folder));
    EXPECT_EQ(folder, host + "/");
    // A missing folder answers false but still gives its text.
    EXPECT_FALSE(FInfo.GetHostFolder(4, folder));
    EXPECT_EQ(folder, "/no/such/folder/");

    FInfo.SetHostValue(5, "");  // removes the entry
    EXPECT_FALSE(FInfo.GetHostFolder(5, folder));
    EXPECT_EQ(folder, "");
    FInfo.GetHostValue(4, value);
    EXPECT_EQ(value, "/no/such/folder/");
}

// Both lookups try the host folder and then the library folders of the same kind. "f.js" exists in
// both places and resolves to the host's copy, while "g.js" exists only in the library. The
// reverse lookup strips the folder found: "host/d1/d2/f.js" becomes "d1/d2/f.js".
TEST_F(HostInfoTest, ResolvingAndRelativeNames) {
    std::string host = Dir("host"), lib = Dir("lib");
    std::string inHost = MakeFile("host/f.js");
    MakeFile("lib/f.js");
    std::string inLib = MakeFile("lib/g.js");
    std::string deep = MakeFile("host/d1/d2/f.js");
    FInfo.SetHostValue(5, host);
    FInfo.AddHostLibFolder(lib, 5);  // given without its trailing "/"
    FInfo.AddHostLibFolder(Dir("other"), 4);

    std::string path;
    EXPECT_TRUE(FInfo.ResolveHostFile("f.js", 5, path));
    EXPECT_EQ(path, inHost) << "the host folder comes first";
    EXPECT_TRUE(FInfo.ResolveHostFile("g.js", 5, path));
    EXPECT_EQ(path, inLib) << "a library folder joined to a name forms a path";
    EXPECT_FALSE(FInfo.ResolveHostFile("h.js", 5, path));
    EXPECT_EQ(path, "");
    EXPECT_FALSE(FInfo.ResolveHostFile("g.js", 4, path)) << "library folders of another kind";

    std::string name;
    EXPECT_TRUE(FInfo.GetHostRelativeName(deep, 5, name));
    EXPECT_EQ(name, "d1/d2/f.js");
    EXPECT_TRUE(FInfo.GetHostRelativeName(inLib, 5, name));
    EXPECT_EQ(name, "g.js");
    EXPECT_FALSE(FInfo.GetHostRelativeName("/elsewhere/f.js", 5, name));
    EXPECT_EQ(name, "");
}

TEST_F(HostInfoTest, RemoveHostKeepsMasksAndFileFolders) {
    std::string host = Dir("py"), lib = Dir("pylib");
    MakeFile("pylib/m.py");
    FInfo.AddHostFileMask("*.pyw", 5);
    FInfo.AddHostPathMask("*/venv/*", 5);
    FInfo.AddHostFileFolder(Dir("scripts"), 5);
    FInfo.SetHostValue(5, host);
    FInfo.AddHostLibFolder(lib, 5);
    // The same folder is registered for two kinds, so the removal has to go by kind and not by
    // folder name.
    FInfo.AddHostLibFolder(lib, 4);

    FInfo.RemoveHost(5);
    std::string folder, path;
    EXPECT_FALSE(FInfo.GetHostFolder(5, folder));
    EXPECT_FALSE(FInfo.ResolveHostFile("m.py", 5, path));
    EXPECT_TRUE(FInfo.ResolveHostFile("m.py", 4, path)) << "other kinds keep their folders";
    // One name for each way of matching: file mask, path mask and file folder.
    for (std::string file : {std::string("/a/b.pyw"), std::string("/a/venv/b.py"), FDir.Path() + "/scripts/s.py"}) {
        uint8_t kind = 0;
        EXPECT_TRUE(FInfo.GetHostKindForFile(file, kind)) << file;
        EXPECT_EQ(kind, 5) << file;
    }
}

}  // namespace
