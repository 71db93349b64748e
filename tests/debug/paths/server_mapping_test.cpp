// URLs of a web server's scripts to local files and back: the server's folder, the session's
// source folders, plain file URLs, and what is never fetched.
#include <gtest/gtest.h>

#include "debug/framework/custom_debugger.h"
#include "debug/paths/paths_manager.h"
#include "foundation/files/files.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

TEST(ServerMapping, UrlsAndFilesBothWays) {
    TIsolatedUser user;
    const std::string root = user.Tmp.Path() + "/site/", extra = user.Tmp.Path() + "/vendor/";
    for (const std::string& f : {root + "js/a b.js", root + "a b\xC3\xA9.js", extra + "lib/only.js"})
        TIsolatedUser::WriteFile(f, "x();\n");
    TDefaultDebugger debugger;
    debugger.SetServerRoot(root);
    debugger.SetServerUrl("http://127.0.0.1:1/app/");
    debugger.AddSourcePath("", extra);
    debugger.TempFolder = user.Tmp.Path() + "/session";  // nothing serves port 1: downloads fail
    TCustomDebugger* before = GetActiveDebugger();
    SetActiveDebugger(&debugger);
    TCustomPathsManager paths;

    // An empty File: the plain file-URL conversion, since the URL is never fetched.
    struct Case {
        std::string Url, File;
    } toFile[] = {
        {"http://127.0.0.1:1/app/js/a%20b.js", root + "js/a b.js"},
        {"http://127.0.0.1:1/app/js/a%20b.js?v=3", root + "js/a b.js"},
        {"http://127.0.0.1:1/app/lib/only.js", extra + "lib/only.js"},  // only under a source folder
        {"file://" + root + "a%20b%C3%A9.js", root + "a b\xC3\xA9.js"},
        {"https://127.0.0.1:1/app/lib/missing.js", ""},
        {"http://127.0.0.1:1/app/s.css", ""},
    };
    for (const Case& c : toFile) {
        SCOPED_TRACE(c.Url);
        std::string file, plain;
        paths.MapUrlToFile(c.Url, file);
        paths.UrlToFileName(c.Url, plain);
        EXPECT_EQ(file, c.File.empty() ? plain : c.File);
    }
    EXPECT_FALSE(CheckDirExists(debugger.TempFolder)) << "nothing was fetched";

    struct Back {
        std::string File, Url;
    } toUrl[] = {
        {root + "js/a b.js", "http://127.0.0.1:1/app/js/a%20b.js"},
        {"/elsewhere/a b\xC3\xA9.js", "file:///elsewhere/a%20b%C3%A9.js"},
    };
    for (const Back& c : toUrl) {
        SCOPED_TRACE(c.File);
        std::string url;
        paths.MapFileToUrl(c.File, url);
        EXPECT_EQ(url, c.Url);
    }
    SetActiveDebugger(before);
}

// Any legal file name under the server's folder or a source folder maps to an encoded address, and
// every spelling of that address (escaped or not) maps back to the file.
TEST(ServerMapping, OddFileNamesEncodeAndCompareDecoded) {
    TIsolatedUser user;
    const std::string root = user.Tmp.Path() + "/site/", project = user.Tmp.Path() + "/proj/";
    TDefaultDebugger debugger;
    debugger.SetServerRoot(root);
    debugger.SetServerUrl("http://localhost:3000/");
    debugger.AddSourcePath("", project);
    debugger.TempFolder = user.Tmp.Path() + "/session";
    TCustomDebugger* before = GetActiveDebugger();
    SetActiveDebugger(&debugger);
    TCustomPathsManager paths;
    struct Case {
        std::string File, Url;
        std::vector<std::string> Spellings;  // other addresses of the same file
    } cases[] = {
        {root + "sub dir/a b \xC3\xA4.js", "http://localhost:3000/sub%20dir/a%20b%20%C3%A4.js",
         {"http://localhost:3000/sub dir/a b \xC3\xA4.js", "http://localhost:3000/sub%20dir/a%20b%20%c3%a4.js"}},
        // found through the project folder, which the server's folder does not hold
        {project + "sub dir/zwei \xC3\xBC.js", "http://localhost:3000/sub%20dir/zwei%20%C3%BC.js", {}},
        {root + "percent 100%.js", "http://localhost:3000/percent%20100%25.js", {}},
        {root + "dq \"q\".js", "http://localhost:3000/dq%20%22q%22.js", {"http://localhost:3000/dq%20\"q\".js"}},
        {root + "br [x]/h#q?.js", "http://localhost:3000/br%20%5Bx%5D/h%23q%3F.js",
         {"http://localhost:3000/br%20[x]/h%23q%3F.js?v=1"}},
        {root + "back \\slash.js", "http://localhost:3000/back%20%5Cslash.js", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        TIsolatedUser::WriteFile(c.File, "x();\n");
        std::string url;
        paths.MapFileToUrl(c.File, url);
        EXPECT_EQ(url, c.Url);
        std::vector<std::string> all = c.Spellings;
        all.push_back(c.Url);
        for (const std::string& spelling : all) {
            std::string file;
            paths.MapUrlToFile(spelling, file);
            EXPECT_EQ(file, c.File) << spelling;
        }
    }
    EXPECT_FALSE(CheckDirExists(debugger.TempFolder)) << "every file was found locally";
    SetActiveDebugger(before);
}

}  // namespace
}  // namespace orvik::test
