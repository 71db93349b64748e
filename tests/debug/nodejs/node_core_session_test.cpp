// A real node session through the DevTools back-end with the node path manager: a script in a
// folder with a blank and an accented letter, opened through a symbolic link, stops at its
// breakpoint in the file as opened; stepping into node's own path.join shows path.js of the version
// folder, written from node's own source; a step over that lands in node's code steps on, and so
// does a step out that lands in a function node runs for the caller.
#include <gtest/gtest.h>

#include <filesystem>

#include "debug/nodejs/node_paths_manager.h"
#include "libmodels/nodejs/node_environment.h"
#include "tests/debug/chrome/chrome_fixture.h"

namespace orvik::test {
namespace {

class NodeCoreSessionTest : public ChromeFixture {
protected:
    void SetUp() override {
        ChromeFixture::SetUp();
        ASSERT_FALSE(RealNode().empty()) << "node is not installed (Debian package nodejs)";
        Link("node", RealNode());
        Command(1003, "node", "--inspect-brk=127.0.0.1:0 %url%", "nodejs_8");
        // where each shown stop was
        SubscribeDebugEvents(this, "stops", [this](const TDebugEventData& data, int&) {
            if (data.Code == dePaused) Stops.push_back(Chrome->Location->FileName);
        });
        Write("real d\xC3\xA9j\xC3\xA0 vu/keep.txt", "");
        std::filesystem::create_symlink(Dir + "/real d\xC3\xA9j\xC3\xA0 vu", Dir + "/opened \xC3\xA9 here");
    }
    // The script as the user opened it: through the link.
    std::string Opened(const std::string& name, const std::string& text) {
        Write("real d\xC3\xA9j\xC3\xA0 vu/" + name, text);
        return Dir + "/opened \xC3\xA9 here/" + name;
    }
    std::string CoreFolder() {
        std::string folder;
        GetNodeVersionDataFolderOf(User.Bin + "/node", folder);
        return folder;
    }
    std::vector<std::string> Stops;
};

TEST_F(NodeCoreSessionTest, StopsInTheFileAsOpenedAndStepsIntoNodesOwnPathModule) {
    const std::string file = Opened("join.js",
                                    "const path = require('path');\n"         // 1
                                    "function run() {\n"                       // 2
                                    "  const p = path.join('a', 'b');\n"       // 3
                                    "  return p;\n"                            // 4
                                    "}\n"                                      // 5
                                    "console.log('joined=' + run());\n");      // 6
    Chrome->ToggleBreakpoint(file, 3, 0);
    ASSERT_TRUE(Run(file)) << OutputText();
    ASSERT_TRUE(WaitEvent(dePaused)) << OutputText();
    EXPECT_EQ(Chrome->Location->FileName, file);
    EXPECT_EQ(Chrome->Location->Line, 3);

    const std::string core = CoreFolder();
    ASSERT_FALSE(core.empty());
    Chrome->StepInto();
    ASSERT_TRUE(WaitEvent(dePaused, 2)) << OutputText();
    const std::string pathJs = std::filesystem::path(core + "path.js").lexically_normal().string();
    EXPECT_EQ(Chrome->Location->FileName, pathJs);
    EXPECT_TRUE(std::filesystem::exists(pathJs));
    EXPECT_NE(TIsolatedUser::ReadFile(pathJs).find("join"), std::string::npos);
    EXPECT_GE(CountOf(deRefreshEditors), 1);

    Chrome->Continue(false);
    ASSERT_TRUE(Finish()) << OutputText();
    EXPECT_TRUE(OutputHas("joined=a/b")) << OutputText();
}

TEST_F(NodeCoreSessionTest, AStepOverThatLandsInNodesCodeStepsOn) {
    const std::string file = Opened("emit.js",
                                    "const EventEmitter = require('events');\n"  // 1
                                    "const e = new EventEmitter();\n"            // 2
                                    "e.on('go', function () {\n"                 // 3
                                    "  const v = 1;\n"                           // 4
                                    "  console.log('v=' + v);\n"                 // 5
                                    "});\n"                                      // 6
                                    "e.emit('go');\n"                            // 7
                                    "console.log('after');\n");                  // 8
    Chrome->ToggleBreakpoint(file, 5, 0);
    ASSERT_TRUE(Run(file)) << OutputText();
    ASSERT_TRUE(WaitEvent(dePaused)) << OutputText();
    EXPECT_EQ(Chrome->Location->Line, 5);
    // out of the listener, back through events.js, into the script again
    int steps = 0;
    for (int i = 0; i < 6 && Chrome->Running && Chrome->Location->Line < 7; ++i) {
        const int before = CountOf(dePaused);
        ++steps;
        Chrome->StepOver();
        if (!WaitEvent(dePaused, before + 1, 15000)) break;
    }
    ASSERT_FALSE(Stops.empty());
    for (const std::string& stop : Stops) EXPECT_EQ(stop, file) << "a stop was shown in node's own code";
    EXPECT_GE(Chrome->Location->Line, 7);
    // the back-end stepped on by itself where a step landed in events.js
    EXPECT_GT(CountOf(deResumed), steps) << steps;
    Chrome->Continue(false);
    ASSERT_TRUE(Finish()) << OutputText();
    EXPECT_TRUE(OutputHas("after")) << OutputText();
}

// Leaving a function whose caller then reads "process": node runs its own getter there, which is
// not where the user asked to go; the step out ends on the caller's line.
TEST_F(NodeCoreSessionTest, AStepOutEndsInTheCallerNotInNodesGetter) {
    const std::string file = Opened("out.js",
                                    "function f(a, b) {\n"                                          // 1
                                    "  const c = a + b;\n"                                          // 2
                                    "  return c * 2;\n"                                             // 3
                                    "}\n"                                                           // 4
                                    "console.log('result', f(10, 2), process.argv.slice(2).length);\n");  // 5
    Chrome->ToggleBreakpoint(file, 3, 0);
    ASSERT_TRUE(Run(file)) << OutputText();
    ASSERT_TRUE(WaitEvent(dePaused)) << OutputText();
    ASSERT_EQ(Chrome->Location->Line, 3);
    Chrome->StepOut();
    ASSERT_TRUE(WaitEvent(dePaused, 2)) << OutputText();
    EXPECT_EQ(Chrome->Location->FileName, file);
    EXPECT_EQ(Chrome->Location->Line, 5);
    for (const std::string& stop : Stops) EXPECT_EQ(stop, file) << "a stop was shown in node's own code";
    Chrome->Continue(false);
    ASSERT_TRUE(Finish()) << OutputText();
    EXPECT_TRUE(OutputHas("result 24 0")) << OutputText();
}

}  // namespace
}  // namespace orvik::test
