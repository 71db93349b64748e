// The node path manager: node's own modules map into the version data folder of the node that runs
// the script, the user's files are named as node names them (the real path; a URL exactly as
// node's pathToFileURL writes it from 10.12 on, the plain path before) and come back in the folder
// as the user opened it.
#include <gtest/gtest.h>

#include <filesystem>

#include "debug/nodejs/node_paths_manager.h"
#include "foundation/system/process.h"
#include "tests/debug/chrome/chrome_fixture.h"

namespace orvik::test {
namespace {

class NodePathsTest : public LauncherFixture {
protected:
    // A fake node answering "-v" with Version, in a folder of its own (its name must be "node").
    std::string FakeNode(const std::string& version) {
        const std::string path = Dir + "/node-" + version + "/node";
        TIsolatedUser::WriteFile(path, "#!/bin/sh\n[ \"$1\" = -v ] && echo " + version + "\nexit 0\n", 0755);
        return path;
    }
    // What the real node prints for url.pathToFileURL(Path).href.
    // The URL node's inspector reports for a script it loaded from Path (what breakpoints go by).
    static std::string NodeFileUrl(const std::string& path) {
        std::string out;
        RunProgramGetOutput(RealNode(),
                            "-e \"const s=new (require('inspector').Session)();s.connect();let u='';"
                            "s.on('Debugger.scriptParsed',m=>{if(m.params.url.startsWith('file:'))u=m.params.url});"
                            "s.post('Debugger.enable',()=>{require(process.argv[1]);process.stdout.write(u)})\" " +
                                QuoteCommandLineArg(path),
                            out, 10, std::string(), true);
        return out;
    }
};

TEST_F(NodePathsTest, CoreModulesMapIntoTheVersionFolderAndBack) {
    const std::string node = FakeNode("v10.12.0");
    const std::string main = Write("app/main.js", "1;\n");
    TNodeJsPathManager paths(main, node);
    ASSERT_FALSE(paths.CoreFolder.empty());
    EXPECT_NE(paths.CoreFolder.find("/v10.12.0/"), std::string::npos) << paths.CoreFolder;
    EXPECT_TRUE(paths.FileUrls);
    const std::string core = paths.CoreFolder;

    std::string file, url;
    // before any "node:" URL the core file goes back by its relative name
    paths.MapFileToUrl(core + "fs.js", url);
    EXPECT_EQ(url, "fs.js");
    struct Case {
        const char* Url;
        std::string File;
    };
    const Case cases[] = {
        {"node:fs", core + "fs.js"},
        {"node:internal/fs/utils", core + "internal/fs/utils.js"},
        {"node:fs.js", core + "fs.js"},
        {"events.js", core + "events.js"},
        {"path", core + "path"},
        {"file:///usr/lib/x%20y/a.js", "/usr/lib/x y/a.js"},
    };
    for (const Case& c : cases) {
        paths.MapUrlToFile(c.Url, file);
        EXPECT_EQ(file, c.File) << c.Url;
    }
    EXPECT_TRUE(paths.CoreUrls);
    paths.MapFileToUrl(core + "fs.js", url);
    EXPECT_EQ(url, "node:fs");
    paths.MapFileToUrl(core + "internal/fs/utils.js", url);
    EXPECT_EQ(url, "node:internal/fs/utils");
    EXPECT_TRUE(paths.IsCoreFile(core + "fs.js"));

    // a name that climbs out of the core folder is no core file (its source is never saved there)
    paths.MapUrlToFile("node:../../escaped", file);
    EXPECT_EQ(file, std::filesystem::path(core + "../../escaped.js").lexically_normal().string());
    EXPECT_FALSE(paths.IsCoreFile(file));
    EXPECT_FALSE(paths.IsCoreFile(core + "../x.js"));
}

TEST_F(NodePathsTest, AwkwardNamesGiveNodesOwnUrlFrom1012AndThePlainPathBefore) {
    ASSERT_FALSE(RealNode().empty()) << "node is not installed (Debian package nodejs)";
    const std::string newer = FakeNode("v10.12.0");
    const std::string older = FakeNode("v10.11.0");
    const std::string main = Write("awk ward/main.js", "1;\n");
    TNodeJsPathManager modern(main, newer), legacy(main, older);
    EXPECT_TRUE(modern.FileUrls);
    EXPECT_FALSE(legacy.FileUrls);
    for (const std::string name : {"a b.js", "caf\xC3\xA9.js", "x#1.js", "50%.js", "~tilde.js", "[br].js",
                                   "q?{x}^`|\"<>\\.js", "plain;=&+,@$!'()*:.js"}) {
        const std::string file = Write("awk ward/" + name, "1;\n");
        std::string real;
        ASSERT_TRUE(std::filesystem::exists(file));
        real = std::filesystem::canonical(file).string();
        std::string url;
        modern.MapFileToUrl(file, url);
        EXPECT_EQ(url, NodeFileUrl(real)) << name;
        std::string back;
        modern.MapUrlToFile(url, back);
        // a backslash comes back as the separator node's URL made of it
        EXPECT_TRUE(SameFileAsUrlPath(back, file)) << name << " came back as " << back;
        legacy.MapFileToUrl(file, url);
        EXPECT_EQ(url, real) << name;
        legacy.MapUrlToFile(url, back);
        EXPECT_EQ(back, file) << name;
    }
}

TEST_F(NodePathsTest, AFolderReachedThroughALinkMapsToItsRealPathAndBack) {
    const std::string node = FakeNode("v20.1.0");
    const std::string realDir = Dir + "/real place";
    Write("real place/sub/lib.js", "1;\n");
    const std::string main = Write("real place/main.js", "1;\n");
    std::filesystem::create_symlink(realDir, Dir + "/opened \xC3\xA9");
    const std::string givenMain = Dir + "/opened \xC3\xA9/main.js";
    const std::string givenLib = Dir + "/opened \xC3\xA9/sub/lib.js";
    TNodeJsPathManager paths(givenMain, node);
    const std::string realLib = std::filesystem::canonical(realDir).string() + "/sub/lib.js";
    std::string url, file;
    paths.MapFileToUrl(givenLib, url);
    EXPECT_EQ(url, NodePathToFileUrl(realLib));
    paths.MapUrlToFile(url, file);
    EXPECT_EQ(file, givenLib);
    // a file outside the opened folder keeps its own name
    const std::string other = Write("elsewhere/o.js", "1;\n");
    paths.MapFileToUrl(other, url);
    paths.MapUrlToFile(url, file);
    EXPECT_EQ(file, std::filesystem::canonical(other).string());
    (void)main;
}

}  // namespace
}  // namespace orvik::test
