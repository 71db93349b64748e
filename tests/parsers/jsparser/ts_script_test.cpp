// The parser script runs in the engine exactly as in node, and the tool around it.
#include "parsers/jsparser/ts_tool.h"
#include "parsers/ipc/ipc_tool_mode.h"

#include <gtest/gtest.h>

#include "foundation/text/json.h"
#include "parsers/support/node_runner.h"
#include "support/test_util.h"

namespace orvik {
namespace {

using test::FixtureDir;
using test::ReadText;
using test::WriteText;

class TsScriptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        IpcToolMode = true;
        Tool = new TTSTool();
    }
    static void TearDownTestSuite() {
        delete Tool;
        Tool = nullptr;
        IpcToolMode = false;
    }

    // What node prints for the same script and text.
    std::string NodeAnswer(const std::string& text, const std::string& fileName) {
        WriteText(Dir.Path() + "/driver.js",
                  "const p = require(process.argv[2]), fs = require('fs');\n"
                  "process.stdout.write(p.parseToString(fs.readFileSync(process.argv[3], 'utf8'), process.argv[4]));\n");
        WriteText(Dir.Path() + "/source", text);
        return test::RunNode({Dir.Path() + "/driver.js", JsParserScriptFile(), Dir.Path() + "/source", fileName},
                             Dir.Path() + "/out.json");
    }

    static TTSTool* Tool;
    TempDir Dir;
};
TTSTool* TsScriptTest::Tool = nullptr;

TEST_F(TsScriptTest, EngineAnswersByteForByteAsNode) {
    ASSERT_TRUE(Tool->Usable());
    ASSERT_TRUE(Tool->Loaded()) << JsParserScriptFile();
    for (const char* name : {"plain.js", "unicode.js", "types.ts", "markup.jsx", "shebang.js"}) {
        SCOPED_TRACE(name);
        std::string fileName = FixtureDir("jsparser") + name;
        std::string text = ReadText(fileName), answer;
        ASSERT_TRUE(Tool->RunOnText(text, fileName, "", 0, answer));
        EXPECT_EQ(answer, NodeAnswer(BlankShebangLine(text), fileName));
        IPtr<IJsonObject> root;
        ASSERT_TRUE(JsonParseObject(answer, root, false));
        EXPECT_GT(root->GetMemberArray("body")->Count(), 0);
    }
}

}  // namespace
}  // namespace orvik
