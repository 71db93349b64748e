// Source maps: read by the source-map library in the tool process (node running the same library
// on the same map is the oracle), in this process, and through a JavaScript file model.
#include "parsers/sourcemaps/ipc_source_map.h"

#include <utime.h>

#include <gtest/gtest.h>

#include "codemodel/files/parsed_file.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/script/node_context.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/json.h"
#include "parsers/ipc/ipc_tool_mode.h"
#include "parsers/sourcemaps/moz_source_map.h"
#include "parsers/sourcemaps/source_map_protocol.h"
#include "parsers/support/node_runner.h"
#include "parsers/support/tool_process_fixture.h"
#include "support/scoped_test_user.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;
using test::FixtureDir;
using test::ReadText;
using test::WriteText;

// Checks source map lookups by asking a map object and a node script the same questions and
// comparing the answers, so most positions need no expected values written here. The fixture sets
// up a fresh user, writes the queries and the script into its temporary folder and runs node on
// the map file. Maps are refreshed before they are queried, either through the tool process or in
// this process on a shared script context. Further tests replace the map file, feed in input that
// must fail, take reply texts apart and obtain a map through a JavaScript file model.
std::string Maps() { return FixtureDir("sourcemaps"); }
std::string Library() { return std::string(ORVIK_SOURCE_DIR) + "/data/node_modules/source-map/dist/source-map.js"; }

// For kind 1, Line and Column are a place in the generated file and Source stays empty. For kind 2
// they are a place in the original file named by Source.
struct TQuery {
    int Kind;  // 1 original position, 2 generated position
    int Line;
    int Column;
    std::string Source;
};

class SourceMapTest : public ::testing::Test {
protected:
    // What node gives for the queries on Map with the same library file.
    IPtr<IJsonArray> NodeAnswers(const std::string& map, const std::vector<TQuery>& queries) {
        // The array is built by hand: a size above 1 means an element already follows the bracket,
        // so a comma is due. Source names are escaped because the queries use names with
        // backslashes, quotes and a line break, which would otherwise spoil the JSON.
        std::string q = "[";
        for (auto& x : queries)
            q += (q.size() > 1 ? "," : "") + std::string("{\"kind\":") + std::to_string(x.Kind) + ",\"line\":" +
                 std::to_string(x.Line) + ",\"column\":" + std::to_string(x.Column) + ",\"source\":\"" +
                 JsonEscapeString(x.Source) + "\"}";
        q += "]";
        WriteText(User.Tmp.Path() + "/queries.json", q);
        WriteText(User.Tmp.Path() + "/oracle.js",
                  "const sm = require(process.argv[2]), fs = require('fs');\n"
                  "const c = new sm.SourceMapConsumer(JSON.parse(fs.readFileSync(process.argv[3], 'utf8')));\n"
                  "const q = JSON.parse(fs.readFileSync(process.argv[4], 'utf8'));\n"
                  "console.log(JSON.stringify(q.map(x => x.kind === 1 ? c.originalPositionFor(x)"
                  " : c.generatedPositionFor(x))));\n");
        // Node puts itself and the script in the first two argv slots, so the script finds the
        // library at argv[2], the map at argv[3] and the queries at argv[4]. RunNode throws when
        // the script fails, so a map that the library refuses ends the test here instead of giving
        // an empty answer.
        std::string out = test::RunNode({User.Tmp.Path() + "/oracle.js", Library(), map, User.Tmp.Path() + "/queries.json"},
                                        User.Tmp.Path() + "/out.json");
        // A function that returns a value cannot use ASSERT, so a parse failure is only recorded
        // here and ExpectAsNode stops on the null array.
        IPtr<IJsonArray> arr;
        EXPECT_TRUE(JsonParseArray(out, arr, false)) << out;
        return arr;
    }

    // Each query through Map, compared with node's answer.
    void ExpectAsNode(TCustomSourceMap& map, const std::string& mapFile, const std::vector<TQuery>& queries) {
        IPtr<IJsonArray> expected = NodeAnswers(mapFile, queries);
        ASSERT_TRUE(expected);
        for (size_t i = 0; i < queries.size(); ++i) {
            const TQuery& q = queries[i];
            SCOPED_TRACE(std::to_string(q.Kind) + ":" + std::to_string(q.Line) + ":" + std::to_string(q.Column) + ":" +
                         q.Source);
            IPtr<IJsonObject> e = expected->GetObject(int(i));
            int32_t line, column;
            if (q.Kind == 1) {
                std::string source;
                bool ok = map.OriginalPositionFor(q.Line, q.Column, source, line, column);
                // The library answers with null members when it finds no mapping, so a string in
                // "source" is the sign of a hit. A miss is a valid answer too, and the map must
                // then return false.
                bool found = e->GetMemberKind("source") == jkString;
                EXPECT_EQ(ok, found);
                // Details are compared only when both sides found something. After a miss on
                // either side the line above has already reported any difference, and line and
                // column may be unset.
                if (ok && found) {
                    EXPECT_EQ(source, e->GetString("source"));
                    EXPECT_EQ(line, e->GetInteger("line"));
                    EXPECT_EQ(column, e->GetInteger("column"));
                }
            } else {
                bool ok = map.GeneratedPositionFor(q.Source, q.Line, q.Column, line, column);
                // A generated position has no source member, so here a numeric line marks the hit.
                bool found = e->GetMemberKind("line") == jkNumber;
                EXPECT_EQ(ok, found);
                if (ok && found) {
                    EXPECT_EQ(line, e->GetInteger("line"));
                    EXPECT_EQ(column, e->GetInteger("column"));
                }
            }
        }
    }

    // Declared before Scoped, so the environment and tool hooks are in place when Scoped is built,
    // and are put back only after it is gone.
    test::TToolProcessUser User;
    TScopedTestUser Scoped;
};

// Kind 1 rows ask for columns at, between and far beyond mappings, and for several lines. Kind 2
// rows include a name spelled with "./" that the loaded map lists without it, and names absent
// from that list, such as "nowhere.js". Node decides what each should give.
const std::vector<TQuery> kBasicQueries = {
    {1, 1, 0, ""},  {1, 1, 8, ""}, {1, 1, 5, ""}, {1, 2, 3, ""}, {1, 3, 50, ""}, {1, 5, 0, ""}, {1, 1, 100, ""},
    {2, 10, 2, "webpack:///./src/a.js"},
    {2, 10, 0, "webpack:///./src/a.js"},
    {2, 11, 0, "webpack:///./src/a.js"},
    {2, 20, 4, "src\\win\\b.js"},
    {2, 30, 0, "src/with,comma \"q\")\n.js"},
    {2, 99, 0, "src/a.js"},
    {2, 40, 1, "nowhere.js"},
};

TEST_F(SourceMapTest, LoadThroughTheToolProcess) {
    // Sources must arrive in map order with backslashes, commas, quotes and line breaks intact.
    // For "rooted" the names come back under the fixture folder, for example Maps() + "lib/a.js".
    struct {
        const char* File;
        std::vector<std::string> Sources;
    } cases[] = {
        {"basic", {"webpack:///src/a.js", "src\\win\\b.js", "src/with,comma \"q\")\n.js"}},
        {"rooted", {Maps() + "lib/a.js", Maps() + "lib/sub/b.js"}},
        {"missingroot", {"a.js"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.File);
        TIPCMozSourceMap map(Maps() + c.File + ".js", Maps() + c.File + ".js.map");
        ASSERT_TRUE(map.Refresh());
        EXPECT_EQ(map.Sources, c.Sources);
    }
    // The library was installed into the fresh user's modules folder.
    EXPECT_TRUE(ReadText(GetUserModulesFolder() + MozSourceMapScriptName) == ReadText(Library()))
        << GetUserModulesFolder();
}

TEST_F(SourceMapTest, LookupsAnswerAsNodeDoes) {
    TIPCMozSourceMap map(Maps() + "basic.js", Maps() + "basic.js.map");
    ASSERT_TRUE(map.Refresh());
    ExpectAsNode(map, Maps() + "basic.js.map", kBasicQueries);
    // Two maps alive in the tool process each answer from their own data.
    TIPCMozSourceMap other(Maps() + "other.js", Maps() + "other.js.map");
    ASSERT_TRUE(other.Refresh());
    ExpectAsNode(other, Maps() + "other.js.map", {{1, 1, 0, ""}, {1, 2, 0, ""}, {2, 200, 3, "src/other.js"}});
    ExpectAsNode(map, Maps() + "basic.js.map", {{1, 1, 0, ""}, {1, 2, 0, ""}});
}

TEST_F(SourceMapTest, ChangedOrOtherMapFileIsReadAgain) {
    // Both files are copied into the temporary folder because the map is overwritten below, and
    // the fixtures must stay as they are.
    std::string gen = User.Tmp.Path() + "/app.js", mapFile = User.Tmp.Path() + "/app.js.map";
    fs::copy_file(Maps() + "basic.js", gen);
    fs::copy_file(Maps() + "basic.js.map", mapFile);
    TIPCMozSourceMap map(gen, mapFile);
    ASSERT_TRUE(map.Refresh());
    std::string source;
    int32_t line, column;
    ASSERT_TRUE(map.OriginalPositionFor(1, 0, source, line, column));
    EXPECT_EQ(line, 10);
    // The other map's mappings under this name, with a later stamp.
    fs::copy_file(Maps() + "other.js.map", mapFile, fs::copy_options::overwrite_existing);
    // The stamp has whole seconds, and both copies can be made within the same second. Setting it
    // five seconds ahead makes the change visible without a wait.
    struct utimbuf later {time(nullptr) + 5, time(nullptr) + 5};
    ::utime(mapFile.c_str(), &later);
    ASSERT_TRUE(map.Refresh());
    ASSERT_TRUE(map.OriginalPositionFor(1, 0, source, line, column));
    EXPECT_EQ(line, 100);
    EXPECT_EQ(map.Sources, std::vector<std::string>{"src/other.js"});
    // Another map file for the same generated file.
    map.SetMapFile(Maps() + "basic.js.map");
    ASSERT_TRUE(map.Refresh());
    ASSERT_TRUE(map.OriginalPositionFor(1, 0, source, line, column));
    EXPECT_EQ(line, 10);
}

TEST_F(SourceMapTest, Failures) {
    std::string r;
    struct {
        std::string Generated, Map;
    } bad[] = {
        {Maps() + "bad.js", Maps() + "bad.js.map"},                 // not JSON
        {Maps() + "basic.js", User.Tmp.Path() + "/missing.js.map"},  // no map file
        {User.Tmp.Path() + "/missing.js", Maps() + "basic.js.map"},  // no generated file
        {Maps() + "bad.js", User.Tmp.Path() + "/v2.js.map"},        // the consumer refuses it
    };
    // The table above holds only the path of this file, so it is enough to write it before the
    // loop starts.
    WriteText(User.Tmp.Path() + "/v2.js.map", "{\"version\":2,\"sources\":[\"a.js\"],\"mappings\":\"\"}");
    for (auto& c : bad) {
        SCOPED_TRACE(c.Map);
        TIPCMozSourceMap map(c.Generated, c.Map);
        EXPECT_FALSE(map.Load());
        std::string source;
        int32_t line, column;
        // A map that failed to load refuses lookups in both directions, so callers get false and
        // must not read the output variables.
        EXPECT_FALSE(map.OriginalPositionFor(1, 0, source, line, column));
        EXPECT_FALSE(map.GeneratedPositionFor("a.js", 1, 0, line, column));
        // The request itself succeeds. A failed load shows only in the empty reply, so the return
        // value and the text are checked separately.
        ASSERT_TRUE(IpcToolRequest(4, c.Generated, c.Map, r, 0, "0,1,1"));
        EXPECT_EQ(r, "") << "a failed load answers empty";
    }
    // A map without "sources" loads in the tool process, but names no source for the window.
    ASSERT_TRUE(IpcToolRequest(4, Maps() + "nosources.js", Maps() + "nosources.js.map", r, 0, "0,1,1"));
    // The reply has its three numbers and then an empty text after the last comma. That is well
    // formed, yet Load below still fails because no source is named.
    EXPECT_EQ(r, "0,1,1,");
    TIPCMozSourceMap noSources(Maps() + "nosources.js", Maps() + "nosources.js.map");
    EXPECT_FALSE(noSources.Load());
    // Unknown commands answer empty.
    for (const char* command : {"3,0,0", "-1,0,0", "x"}) {
        EXPECT_TRUE(IpcToolRequest(4, Maps() + "basic.js", Maps() + "basic.js.map", r, 0, command));
        // The variable still held "0,1,1," before the first of these requests, so an empty value
        // shows that the request replaced it.
        EXPECT_EQ(r, "") << command;
    }
}

TEST(SourceMapProtocolTest, ParseReply) {
    // Three whole numbers are required, and the text after the third comma is optional and taken
    // as it stands: "1,2,3,a,b.js" gives 1, 2, 3 and "a,b.js". In "1,2,3x" the third field is no
    // number, so the whole reply is refused.
    struct {
        const char* Text;
        bool Ok;
        int A, B, C;
        const char* Str;
    } cases[] = {
        {"1,2,3", true, 1, 2, 3, ""},        {"1,2", false, 0, 0, 0, ""},
        {"1,x,3", false, 0, 0, 0, ""},       {"1,2,3,a,b.js", true, 1, 2, 3, "a,b.js"},
        {"2,-4,0,", true, 2, -4, 0, ""},     {"0,1,1,a\x01" "b", true, 0, 1, 1, "a\x01" "b"},
        {"", false, 0, 0, 0, ""},            {"1,2,3x", false, 0, 0, 0, ""},
    };
    for (auto& c : cases) {
        int32_t a, b, cc;
        std::string s;
        EXPECT_EQ(ParseSourceMapReply(c.Text, a, b, cc, s), c.Ok) << c.Text;
        if (!c.Ok) continue;
        EXPECT_EQ(a, c.A) << c.Text;
        EXPECT_EQ(b, c.B) << c.Text;
        EXPECT_EQ(cc, c.C) << c.Text;
        EXPECT_EQ(s, c.Str) << c.Text;
    }
    // Names are parted by the character 1, so commas stay inside a name and a separator at the end
    // adds an empty last name. The literal is written in two pieces because "b" is a hex digit and
    // would be read as part of the escape.
    EXPECT_EQ(SplitSourceNames("a\x01" "b,c\x01"), (std::vector<std::string>{"a", "b,c", ""}));
    EXPECT_TRUE(SplitSourceNames("").empty());
    // Every list comes back as it went, one empty name too.
    for (const std::vector<std::string>& names : std::vector<std::vector<std::string>>{
             {}, {""}, {"", "a"}, {"a", ""}, {"", ""}, {"a", "b,c"}}) {
        // An empty text splits into no names at all, so a list with one empty name has to be
        // joined into some other text to survive the round trip.
        EXPECT_EQ(SplitSourceNames(JoinSourceNames(names)), names) << testing::PrintToString(names);
        int32_t a, b, c;
        std::string joined;
        ASSERT_TRUE(ParseSourceMapReply("0,1,1," + JoinSourceNames(names), a, b, c, joined));
        EXPECT_EQ(SplitSourceNames(joined), names);
    }
}

// Maps in this process, on its own shared context.
using InProcessMapTest = SourceMapTest;

TEST_F(InProcessMapTest, FreedMapLeavesTheOthersTheirOwnData) {
    auto a = std::make_unique<TMozSourceMap>(Maps() + "basic.js", Maps() + "basic.js.map");
    auto b = std::make_unique<TMozSourceMap>(Maps() + "other.js", Maps() + "other.js.map");
    ASSERT_TRUE(a->Refresh());
    ASSERT_TRUE(b->Refresh());
    // When b was made one other map was alive, and the same holds when c is made. Names drawn from
    // the number of living maps would therefore clash, and c would replace b's data.
    a.reset();
    auto c = std::make_unique<TMozSourceMap>(Maps() + "rooted.js", Maps() + "rooted.js.map");
    ASSERT_TRUE(c->Refresh());
    EXPECT_NE(c->VarName, b->VarName);
    ExpectAsNode(*b, Maps() + "other.js.map", {{1, 1, 0, ""}, {1, 2, 0, ""}});
    ExpectAsNode(*c, Maps() + "rooted.js.map", {{1, 1, 0, ""}, {1, 2, 0, ""}});
}

TEST_F(InProcessMapTest, SourceNameIsOneStringArgument) {
    TMozSourceMap map(Maps() + "basic.js", Maps() + "basic.js.map");
    ASSERT_TRUE(map.Refresh());
    // Pasted unescaped into a script, this name would end its string and call and then run an
    // assignment. As a plain argument it is just a source that the map does not know.
    const std::string hostile = "a.js\"}),globalThis.hacked=1,({x:\"\n)";
    ExpectAsNode(map, Maps() + "basic.js.map",
                 {{2, 20, 4, "src\\win\\b.js"}, {2, 30, 0, "src/with,comma \"q\")\n.js"}, {2, 1, 0, hostile}});
    IPtr<IScriptContext> ctx;
    ASSERT_TRUE(GetSharedNodeContext(ctx));
    IPtr<IScriptValue> v;
    // The global is looked up in the shared context, and it would exist there if any part of the
    // name had run as code.
    ASSERT_TRUE(ctx->Execute("typeof globalThis.hacked", v));
    EXPECT_EQ(v->AsString(), "undefined");
}

TEST_F(SourceMapTest, WithoutTheLibraryEveryLoadFails) {
    // A copy of the program in a folder of its own: no data folder, so nothing to install from.
    std::string dir = std::string(ORVIK_BINARY_DIR) + "/source-map-test-" + std::to_string(::getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::error_code ec;
    // A hard link fails across file systems, for instance. The error code form reports that
    // without throwing, and the program is copied instead.
    fs::create_hard_link(test::ToolProgram(), dir + "/orvik", ec);
    if (ec) fs::copy_file(test::ToolProgram(), dir + "/orvik");
    IpcToolHooks().Program = dir + "/orvik";
    TIPCMozSourceMap map(Maps() + "basic.js", Maps() + "basic.js.map");
    EXPECT_FALSE(map.Refresh());
    std::string source;
    int32_t line, column;
    EXPECT_FALSE(map.OriginalPositionFor(1, 0, source, line, column));
    // The tool process started from this folder is reset before its program file is deleted.
    ResetIpcTool(4);
    fs::remove_all(dir);
}

TEST_F(SourceMapTest, JavaScriptFileModelMakesToolProcessMaps) {
    CodeModelStartUp();
    InstallIpcSourceMapClass();
    IPtr<ILangsFile> f = TILangsFile::Create(Maps() + "basic.js", 11);
    IPtr<ILangsFileItems> items;
    f->GetItems(items);
    items->GetObject()->AddLib(GetSharedJsLib(), true);
    f->SetSourceMapFile(Maps() + "basic.js.map");
    TCustomSourceMap* map = nullptr;
    ASSERT_TRUE(f->GetSourceMap(map));
    // The cast succeeds only if the file model built the class installed above, which answers
    // through the tool process.
    ASSERT_NE(dynamic_cast<TIPCMozSourceMap*>(map), nullptr);
    // No Refresh is called here: GetSourceMap must hand over a map that is already loaded.
    EXPECT_TRUE(map->Loaded);
    std::string source;
    int32_t line, column;
    ASSERT_TRUE(map->OriginalPositionFor(1, 8, source, line, column));
    EXPECT_EQ(source, "src\\win\\b.js");
    EXPECT_EQ(line, 20);
    RegisterSourceMapClass(nullptr);
    f->GetObject()->Close();
}

}  // namespace
}  // namespace orvik
