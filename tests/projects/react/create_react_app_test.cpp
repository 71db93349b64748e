// The create-react-app plug-in at the prepared state of a debugging session: a page's session
// serves "src" and "node_modules" at the root URL and watches the project; other files are left.
#include "projects/react/create_react_app.h"

#include "debug/framework/custom_debugger.h"
#include "tests/projects/support/project_fixture.h"

namespace orvik {
namespace {

class CreateReactAppTest : public ProjectFixture {};

TEST_F(CreateReactAppTest, APagesSessionServesSrcAndNodeModules) {
    RegisterCreateReactApp();
    TProjectTypeClass type = nullptr;
    TProjectPluginClass plugin;
    EXPECT_TRUE(FindProjectType("CreateReactApp", type));
    EXPECT_TRUE(FindPluginClass("CreateReactApp", plugin));

    ASSERT_TRUE(OpenProjectFile(Write("app.prj", R"({"showDirItems":false})")));
    // The plug-in is not handed the debuggers made below, nor they the plug-in: what it does to
    // them comes with their change of state, so it must exist before that.
    TCreateReactAppPlugin cra("CreateReactApp", Active().get(), false, false);
    const std::string root = IncludeTrailingPathDelimiter(Dir);
    struct Case {
        const char* file;
        bool mapped;
    };
    for (const Case& c : {Case{"public/index.html", true}, Case{"page.php", true}, Case{"src/index.js", false}}) {
        SCOPED_TRACE(c.file);
        TCustomDebugger debugger;
        debugger.MainFile = root + c.file;
        // An earlier mapping, to tell the outcomes apart: a page's session replaces it, while a
        // session on a script keeps it.
        debugger.SourcePaths = {"http://old/=/old/"};
        debugger.SetState(TDebuggerState::Starting);
        EXPECT_EQ(debugger.SourcePaths.size(), 1u) << "only the prepared state counts";
        debugger.SetState(TDebuggerState::Prepared);
        if (c.mapped) {
            // Nothing before the "=" stands for the root URL. Both folders share it, and the
            // comparison also fixes their order, "src" first.
            EXPECT_EQ(debugger.SourcePaths, (std::vector<std::string>{"=" + root + "src/", "=" + root + "node_modules/"}));
            EXPECT_EQ(debugger.ServerRoot, root + "src/");
            EXPECT_TRUE(debugger.Watching);
        } else {
            EXPECT_EQ(debugger.SourcePaths, std::vector<std::string>{"http://old/=/old/"});
            EXPECT_FALSE(debugger.Watching);
        }
        // The page cases leave watching on, so it is turned off before the debugger goes out of
        // scope.
        debugger.SetWatching(false);
    }
}

}  // namespace
}  // namespace orvik
