// The parser script runs in the engine exactly as in node, and the tool around it.
#include "parsers/jsparser/ts_tool.h"
#include "parsers/ipc/ipc_tool_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/script/jsc_engine.h"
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

// A full collection of the engine between two parses changes nothing of the answer.
TEST_F(TsScriptTest, SameAnswerAfterACollection) {
    const std::string fileName = FixtureDir("jsparser") + "types.ts", text = ReadText(fileName);
    std::string before, after;
    ASSERT_TRUE(Tool->RunOnText(text, fileName, "", 0, before));
    CollectScriptGarbage();
    ASSERT_TRUE(Tool->RunOnText(text, fileName, "", 0, after));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(after.empty());
}

// The pieces a host takes one by one join to the whole text of the tree, whatever their size; the
// root's other members (references, type references) come after the statements as in the whole.
TEST_F(TsScriptTest, PiecesJoinToTheWholeText) {
    WriteText(Dir.Path() + "/pieces.js", R"(
const p = require(process.argv[2]), fs = require('fs');
const files = process.argv.slice(3), bad = [];
for (const file of files) {
  const text = fs.readFileSync(file, 'utf8');
  for (const size of [1, 50, 4096, 1 << 20]) {
    const it = p.parseToPieces(text, file);
    let joined = '', piece, count = 0;
    while ((piece = it.next(size)) !== '') { joined += piece; count++; }
    if (joined !== p.parseToString(text, file) || it.next(size) !== '') bad.push(file + ' at ' + size);
    if (size === 1 && count < 3) bad.push(file + ': ' + count + ' pieces');
  }
}
process.stdout.write(JSON.stringify({ bad: bad.join(', ') }));
)");
    WriteText(Dir.Path() + "/refs.ts",
              "/// <reference path=\"a.ts\" />\n/// <reference types=\"node\" />\nexport const x = 1;\n");
    std::vector<std::string> args = {Dir.Path() + "/pieces.js", JsParserScriptFile(), Dir.Path() + "/refs.ts"};
    for (const char* name : {"plain.js", "unicode.js", "types.ts", "markup.jsx", "doc_comments.ts"})
        args.push_back(FixtureDir("jsparser") + name);
    const std::string answer = test::RunNode(args, Dir.Path() + "/pieces.json");
    IPtr<IJsonObject> r;
    ASSERT_TRUE(JsonParseObject(answer, r, false)) << answer;
    EXPECT_EQ(r->GetString("bad"), "");
}

// A text large enough to be collected between the parse and the reply and written in many pieces
// is answered byte for byte as node answers it whole.
TEST_F(TsScriptTest, LargeTextAnswersAsNode) {
    const std::string fileName = Dir.Path() + "/large.js";
    const std::string unit = ReadText(FixtureDir("jsparser") + "plain.js") + "\n" +
                             ReadText(FixtureDir("jsparser") + "unicode.js") + "\n";
    std::string text;
    while (text.size() < (size_t(3) << 19)) text += unit;
    std::string answer;
    ASSERT_TRUE(Tool->RunOnText(text, fileName, "", 0, answer));
    EXPECT_GT(answer.size(), size_t(4) << 20);
    EXPECT_TRUE(answer == NodeAnswer(text, fileName)) << "the answers differ";
}

// A tree whose text would pass the longest reply is not written further: the parse fails, and the
// next parse answers as before. A text of the limit's length passes.
TEST_F(TsScriptTest, AReplyPastTheLimitFails) {
    const std::string fileName = FixtureDir("jsparser") + "plain.js", one = ReadText(fileName);
    std::string text;
    while (text.size() < 300000) text += one;
    std::string whole, answer = "x";
    ASSERT_TRUE(Tool->RunOnText(text, fileName, "", 0, whole));
    ASSERT_GT(whole.size(), size_t(1) << 20);  // written in several pieces
    const size_t limit = Tool->ReplyLimit;
    for (size_t cut : {size_t(1000), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        Tool->ReplyLimit = cut;
        EXPECT_FALSE(Tool->RunOnText(text, fileName, "", 0, answer));
        EXPECT_TRUE(answer.empty());
    }
    Tool->ReplyLimit = whole.size();
    EXPECT_TRUE(Tool->RunOnText(text, fileName, "", 0, answer));
    EXPECT_TRUE(answer == whole);
    Tool->ReplyLimit = limit;
    EXPECT_TRUE(Tool->RunOnText(text, fileName, "", 0, answer));
    EXPECT_TRUE(answer == whole);
}

// The script writes a tree's statements as it converts them and gives the tree up (null) once their
// text passes the limit it is given, without converting the rest; within the limit (or with none)
// its pieces are the whole answer's text, as node runs it.
TEST_F(TsScriptTest, PiecesGiveUpATreePastTheLimitWhileConverting) {
    const std::string fileName = FixtureDir("jsparser") + "plain.js", text = ReadText(fileName);
    const std::string whole = NodeAnswer(text, fileName);
    ASSERT_GT(whole.size(), size_t(1000));
    WriteText(Dir.Path() + "/limit.js",
              "const p = require(process.argv[2]), fs = require('fs');\n"
              "const pieces = p.parseToPieces(fs.readFileSync(process.argv[3], 'utf8'), process.argv[4], +process.argv[5]);\n"
              "if (pieces === null) { process.stdout.write('null'); } else {\n"
              "  let out = ''; for (let s; (s = pieces.next(100)) !== '';) out += s; process.stdout.write(out); }\n");
    WriteText(Dir.Path() + "/source", text);
    struct Row {
        size_t Limit;
        bool Whole;
    };
    for (const Row row : {Row{0, true}, Row{whole.size(), true}, Row{whole.size() / 2, false}, Row{100, false}}) {
        SCOPED_TRACE(row.Limit);
        const std::string got = test::RunNode({Dir.Path() + "/limit.js", JsParserScriptFile(), Dir.Path() + "/source",
                                               fileName, std::to_string(row.Limit)},
                                              Dir.Path() + "/limit.out");
        if (row.Whole) EXPECT_TRUE(got == whole) << "the pieces differ from the whole answer";
        else EXPECT_EQ(got, "null");
    }
}

// The script finds documentation comments in the text instead of having the compiler parse them:
// it must name the comments the compiler attaches to the declarations and statements it documents.
TEST_F(TsScriptTest, DocumentationCommentsAreTheOnesTheCompilerAttaches) {
    WriteText(Dir.Path() + "/docs.js", R"(
const path = require('path'), fs = require('fs');
const script = process.argv[2], file = process.argv[3];
const ts = require(path.join(path.dirname(script), 'node_modules', 'typescript'));
const p = require(script);
const text = fs.readFileSync(file, 'utf8');
const SK = ts.SyntaxKind;
const documented = new Set([SK.VariableStatement, SK.FunctionDeclaration, SK.ClassDeclaration, SK.ClassExpression,
  SK.InterfaceDeclaration, SK.TypeAliasDeclaration, SK.ModuleDeclaration, SK.ExpressionStatement, SK.ExportAssignment,
  SK.MethodDeclaration, SK.PropertyDeclaration, SK.GetAccessor, SK.SetAccessor, SK.Constructor, SK.PropertyAssignment,
  SK.MethodSignature, SK.FunctionExpression, SK.ArrowFunction]);
const kind = /\.ts$/.test(file) ? ts.ScriptKind.TS : ts.ScriptKind.JS;
const sf = ts.createSourceFile(file, text, { languageVersion: ts.ScriptTarget.Latest,
  jsDocParsingMode: ts.JSDocParsingMode.ParseAll }, true, kind);
const compiler = new Set();
(function visit(n) {
  if (documented.has(n.kind)) for (const d of n.jsDoc || []) compiler.add(d.pos + ':' + d.end);
  ts.forEachChild(n, visit);
})(sf);
const ours = new Set();
(function visit(v) {
  if (Array.isArray(v)) return v.forEach(visit);
  if (!v || typeof v !== 'object') return;
  for (const d of v.jsDoc || []) ours.add(d.start + ':' + d.end);
  for (const k in v) if (k !== 'jsDoc') visit(v[k]);
})(JSON.parse(p.parseToString(text, file)));
const sorted = s => [...s].sort().join(' ');
process.stdout.write(JSON.stringify({ compiler: sorted(compiler), ours: sorted(ours), count: compiler.size }));
)");
    for (const char* name : {"doc_comments.js", "doc_comments.ts", "plain.js", "types.ts", "markup.jsx"}) {
        SCOPED_TRACE(name);
        const std::string answer = test::RunNode({Dir.Path() + "/docs.js", JsParserScriptFile(), FixtureDir("jsparser") + name},
                                                 Dir.Path() + "/docs.json");
        IPtr<IJsonObject> r;
        ASSERT_TRUE(JsonParseObject(answer, r, false)) << answer;
        EXPECT_EQ(r->GetString("ours"), r->GetString("compiler"));
        if (std::string(name).rfind("doc_comments", 0) == 0) EXPECT_GE(r->GetInteger("count"), 6);
    }
}

}  // namespace
}  // namespace orvik
