// Scripts only a web server has, fetched into the session's folder: a script and its source map,
// what is never fetched (https, other files than scripts) and a server path that would climb out
// of the session's folder.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_store.h"
#include "debug/framework/custom_debugger.h"
#include "debug/paths/paths_manager.h"
#include "foundation/files/files.h"
#include "support/loopback_server.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

// Opens the base class's download step to the tests, so they can call it directly with a URL and a
// path of their choice.
class TOpenPaths : public TCustomPathsManager {
public:
    using TCustomPathsManager::DownloadScript;
};

// Answers every GET with the body of its path, 404 when it has none.
// "/silent.js" is never answered; Asked counts the requests per path.
void ServeFiles(int fd, const std::map<std::string, std::string>& files,
                std::map<std::string, int>* asked = nullptr, std::mutex* lock = nullptr) {
    std::string buffer;
    // Reads up to the blank line that ends the request's headers. A client that hangs up earlier
    // gets no answer and is not counted.
    if (!testnet::RecvUntil(fd, buffer, "\r\n\r\n")) return;
    const size_t sp = buffer.find(' '), sp2 = buffer.find(' ', sp + 1);
    // The path stands between the first two blanks. For "GET /app/x.js HTTP/1.1" they are at 3 and
    // 13, so nine characters from position 4 are taken.
    const std::string path = buffer.substr(sp + 1, sp2 - sp - 1);
    if (asked) {
        // Requests are handled apart from the test's own thread, so the counts are changed under
        // the lock. Asked and lock must be given together, as the lock is used without a check of
        // its own.
        std::lock_guard g(*lock);
        ++(*asked)[path];
    }
    if (path == "/silent.js") {
        char c;
        // Holds the connection open without answering until the client closes it or it fails. The
        // client must therefore give up by itself.
        while (::recv(fd, &c, 1, 0) > 0) {
        }
        return;
    }
    auto it = files.find(path);
    if (it == files.end()) {
        testnet::SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    // The stated length is the size of the stored body, so the client can tell a complete file
    // from one that was cut off.
    testnet::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) +
                             "\r\nConnection: close\r\n\r\n" + it->second);
}

TEST(DownloadScript, TheScriptAndItsMapLandInTheSessionsFolderOnly) {
    TIsolatedUser user;
    CodeModelStartUp();
    CreateLangsFilesList();
    GetSharedJsLib();
    const std::map<std::string, std::string> files = {
        {"/app/x.js", "var a = 1;\n//# sourceMappingURL=x.js.map\n"},
        {"/app/x.js.map", "{\"version\":3}"},
        {"/app/s.css", "body{}"},
        {"/app/nomap.js", "var b = 2;\n"},
    };
    testnet::LoopbackServer server([&](int fd, int) { ServeFiles(fd, files); });
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    TDefaultDebugger debugger;
    debugger.TempFolder = user.Tmp.Path() + "/session";
    // The session's folder comes from the active debugger. The former one is kept and put back at
    // the end, since this debugger is a local that ends with the test.
    TCustomDebugger* before = GetActiveDebugger();
    SetActiveDebugger(&debugger);
    TOpenPaths paths;
    std::string file;
    ASSERT_TRUE(paths.DownloadScript(base + "/app/x.js", "app/x.js", file));
    EXPECT_EQ(file, debugger.TempFolder + "/app/x.js");
    EXPECT_EQ(TIsolatedUser::ReadFile(file), files.at("/app/x.js"));
    // The map was never asked for by the test: it was fetched because the script's last line names
    // it, relative to the script.
    EXPECT_EQ(TIsolatedUser::ReadFile(debugger.TempFolder + "/app/x.js.map"), "{\"version\":3}");
    // The fetched script has a model with the JavaScript library and its map.
    IPtr<ILangsFile> model;
    ASSERT_TRUE(GetLangsFilesList()->FindFile(file, model));
    EXPECT_EQ(model->GetSourceMapFile(), debugger.TempFolder + "/app/x.js.map");
    IPtr<ILangsFileItems> items;
    model->GetItems(items);
    ASSERT_TRUE(items);
    EXPECT_NE(dynamic_cast<TCustomJsLibData*>(items->GetLibData()), nullptr);
    std::string plain;
    ASSERT_TRUE(paths.DownloadScript(base + "/app/nomap.js", "app/nomap.js", plain));
    ASSERT_TRUE(GetLangsFilesList()->FindFile(plain, model));
    // A script without a map comment gets a model as well, only with no map, so the map of the
    // script before must not carry over.
    EXPECT_EQ(model->GetSourceMapFile(), "");
    // Two scripts were fetched by now, yet the session's folder is listed once, so a further
    // download must not add it again.
    ASSERT_EQ(debugger.SourcePaths.size(), 1u);
    EXPECT_EQ(debugger.SourcePaths[0], "=" + debugger.TempFolder + "/");
    struct Case {
        // The style sheet does exist on the server, so it is refused for its kind and not for a
        // 404. The last URL was fetched successfully above; only the climbing path differs.
        std::string Url, Rest;
    } refused[] = {
        {"https://127.0.0.1:1/app/x.js", "app/x.js"},
        {base + "/app/s.css", "app/s.css"},
        {base + "/app/missing.js", "app/missing.js"},
        {base + "/app/x.js", "../../escaped.js"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.Url + " " + c.Rest);
        std::string none;
        EXPECT_FALSE(paths.DownloadScript(c.Url, c.Rest, none));
    }
    EXPECT_FALSE(CheckFileExists(user.Tmp.Path() + "/escaped.js"));
    SetActiveDebugger(before);
    FreeLangsFilesList();
}

TEST(DownloadScript, AMissingMapStillCountsAndAFailedGetIsAskedAgain) {
    TIsolatedUser user;
    CodeModelStartUp();
    CreateLangsFilesList();
    // The script names a map that the server does not have, so the request for it is answered with
    // 404.
    const std::map<std::string, std::string> files = {{"/badmap.js", "f();\n//# sourceMappingURL=badmap.js.map\n"}};
    std::map<std::string, int> asked;
    std::mutex lock;
    testnet::LoopbackServer server([&](int fd, int) { ServeFiles(fd, files, &asked, &lock); });
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    TDefaultDebugger debugger;
    debugger.TempFolder = user.Tmp.Path() + "/session";
    TCustomDebugger* before = GetActiveDebugger();
    SetActiveDebugger(&debugger);
    TOpenPaths paths;
    std::string file;
    ASSERT_TRUE(paths.DownloadScript(base + "/badmap.js", "badmap.js", file)) << "the script counts without its map";
    EXPECT_TRUE(CheckFileExists(file));
    EXPECT_FALSE(CheckFileExists(file + ".map"));
    IPtr<ILangsFile> model;
    ASSERT_TRUE(GetLangsFilesList()->FindFile(file, model));
    // The model must not name the map that could not be fetched, or later readers would look for a
    // file that is not there.
    EXPECT_EQ(model->GetSourceMapFile(), "");
    // Two rounds, because a remembered failure would also return false the second time; only the
    // server's count can tell the difference.
    for (int i = 0; i < 2; ++i) {
        std::string none;
        EXPECT_FALSE(paths.DownloadScript(base + "/silent.js", "silent.js", none));
        // A failed download must leave no file behind, not even an empty one, which could later
        // pass for the script.
        EXPECT_FALSE(CheckFileExists(debugger.TempFolder + "/silent.js"));
    }
    // The server is still running here, so its counts are read under the same lock that its
    // handlers take.
    std::lock_guard g(lock);
    EXPECT_EQ(asked["/silent.js"], 2) << "a failed GET is tried again the next time";
    // Put back before the local debugger goes out of scope, so that no later test finds a pointer
    // to it.
    SetActiveDebugger(before);
    FreeLangsFilesList();
}

}  // namespace
}  // namespace orvik::test
