// The syntax-tree reader's frame: taking part, positions, the order of the walk, hooks and sweeps,
// failing trees, the library choice, names, the continue check and the filler base.
#include "parsers/jstree/js_tree_reader.h"
#include "parsers/jstree/js_nodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/links/linked_files_by_type.h"
#include "codemodel/scriptlangs/script_lang_opts.h"
#include "codemodel/startup/shared_paths.h"
#include "parsers/support/js_fill_fixture.h"

namespace orvik {

// Stand-ins of the jQuery models, registered under their class names.
class TJQueryLib : public TCustomJsLib {};
// LibraryChoice expects this one for a file named "jquery.tooltip.js", so it has to be a type of
// its own that dynamic_cast can tell from TJQueryLib.
class TJQueryPluginLib : public TCustomJsLib {};

namespace {

using test::JsFillTest;

// Holds copies of the values instead of the node, so a test can read them after the fill has
// returned. Start is a byte offset in the whole text, even when only a range of it was parsed.
struct TSeen {
    int Kind, Pass, ExportKind;
    int32_t Start;
    std::string Text;
};

// Carries data both ways: TakeRootBody, ClassFunction and OnStatement are set by a test before the
// fill and steer the hooks, while Seen and Walked are filled by the hooks and read afterwards.
// Assigning a fresh TRecording resets both halves at once.
struct TRecording {
    std::vector<TSeen> Seen;
    bool TakeRootBody = false;
    std::string ClassFunction;
    int Walked = 0;
    std::function<void()> OnStatement;
};
// The library and its data are created through the library list and not by the test, so they reach
// the running test's recording through this pointer. It is null outside a JsTreeReaderTest, which
// is why each hook checks it first.
TRecording* gRec = nullptr;

// Records each statement its hook is asked about.
class TRecordingData : public TCustomJsLibData {
public:
    using TCustomJsLibData::TCustomJsLibData;
    // Returns false even for statements it has recorded, so the reader goes on with its own
    // handling. That is how the call inside an expression statement is still offered as an entry
    // of its own.
    bool HandleStatement(TStatementInfo* s) override {
        auto* info = static_cast<TJsStatementInfo*>(s);
        TAcornFillFileItems* r = info->Filler;
        if (!gRec || !r) return false;
        // The cut at 24 bytes explains expected texts that stop midway, such as "function f() {
        // var inner" in PassOrder. It also means that "redo" is found below only if it stands
        // within those 24 bytes.
        std::string text = r->NodeSourceText(info->Node).substr(0, 24);
        // The entry is added before OnStatement runs, so a callback that looks at Seen.size()
        // already counts the current statement.
        gRec->Seen.push_back({info->Kind, info->Pass, info->ExportKind, r->NodeStart(info->Node), text});
        if (gRec->OnStatement) gRec->OnStatement();
        // Marking the node in pass 1 makes the reader offer the same declaration again in pass 2:
        // "var redo = 3;" appears in PassOrder as 2/1/0 and then as 2/2/0. The hook sees it in
        // both passes but marks it only in the first.
        if (info->Kind == jnVarDecl && info->Pass == 1 && text.find("redo") != std::string::npos)
            info->Node->Set("__RedoVar", TJsonValue::NewBoolean(true));
        return false;
    }
    // Claims only the body of the file's own proc, and only on request; bodies of functions are
    // still left to the reader.
    bool HandleBody(TLangsFillFileItems*, TLangsProc* proc) override {
        return gRec && gRec->TakeRootBody && static_cast<TAcornProc*>(proc)->Kind == pkFile;
    }
};

class TRecordingLib : public TCustomJsLib {
public:
    // Each set of items gets its own data object, but they all write to the one recording behind
    // gRec.
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override {
        return std::make_unique<TRecordingData>(items);
    }
    void ScopeWalked(TLangsProc*, const IPtr<ILangsFile>&) override {
        if (gRec) ++gRec->Walked;
    }
    // The constructor test: the function named so is a constructor, its class made at once.
    bool IsClassName(bool, const std::string& name) override {
        // The empty check matters: without it a function with an empty name would equal the unset
        // ClassFunction and count as a constructor.
        return gRec && !gRec->ClassFunction.empty() && name == gRec->ClassFunction;
    }
};

class JsTreeReaderTest : public JsFillTest {
protected:
    // The recording is hooked up after the base fixture is ready and unhooked before the base is
    // torn down. The pointer leads into this fixture object, so it must not stay set once the test
    // is over.
    void SetUp() override {
        JsFillTest::SetUp();
        gRec = &Rec;
    }
    void TearDown() override {
        gRec = nullptr;
        JsFillTest::TearDown();
    }
    // A model of Name whose items keep the recording library (through the reuse flag).
    IPtr<ILangsFile> RecordedFile(const std::string& name) {
        // The library must be added to the items and the flag set before the fill. The fill
        // chooses a library itself when the flag is missing, and then nothing would be recorded.
        IPtr<ILangsFile> file = NewFile(name);
        IPtr<ILangsFileItems> current;
        file->GetItems(current);
        current->AddLib(GetLangsLibList()->GetLib<TRecordingLib>(), true);
        file->SetFlag(lfReuseJsLibrary, true);
        return file;
    }
    IPtr<ILangsFileItems> FillRecorded(const std::string& name, bool* result = nullptr) {
        return FillFile(RecordedFile(name), std::string(), result);
    }
    // Writes each entry as kind/pass/export kind and text: {2, 1, 0, "var v = 1;"} becomes "2/1/0
    // var v = 1;". Start is left out, so tests about positions read Rec.Seen directly.
    std::vector<std::string> Seen() const {
        std::vector<std::string> r;
        for (auto& s : Rec.Seen)
            r.push_back(std::to_string(s.Kind) + "/" + std::to_string(s.Pass) + "/" + std::to_string(s.ExportKind) +
                        " " + s.Text);
        return r;
    }
    TRecording Rec;
};

// A tree parser that answers Tree (JSON text) and keeps the text it was asked about.
TJsTreeParser FixedTree(const std::string& tree, std::string* asked = nullptr, int* calls = nullptr) {
    // The tree text is captured by value, but asked and calls as pointers, so the variables behind
    // them must live as long as the parser is in use. Text that does not parse makes the parser
    // itself answer false.
    return [tree, asked, calls](const std::string& text, const std::string&, IPtr<IJsonObject>& root) {
        if (asked) *asked = text;
        if (calls) ++*calls;
        return JsonParseObject(tree, root, false);
    };
}

TEST_F(JsTreeReaderTest, TakingPartAndPositions) {
    // A file that is no script, without the range flag: true and an untouched store.
    bool ok = false;
    IPtr<ILangsFileItems> css = FillFile(NewFile("styles.css"), "a { }", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(css->Count(), 0);
    // Accepts any of the three types for each name; it does not fix which extension gets which.
    for (const char* name : {"a.js", "b.ts", "c.tsx"}) {
        SCOPED_TRACE(name);
        IPtr<ILangsFile> f = RecordedFile(name);
        uint8_t type = f->GetFileType();
        EXPECT_TRUE(type == 11 || type == 13 || type == 14) << int(type);
    }

    // "start" 10 is byte 10 in a whole file and 510 in a range from byte 500.
    const std::string tree = "{\"body\":[{\"type\":15,\"start\":10,\"end\":20,\"expression\":{\"type\":18}}]}";
    SetJsTreeParser(FixedTree(tree));
    FillFile(RecordedFile("w.js"), std::string(30, ' '));
    ASSERT_EQ(Rec.Seen.size(), 1u);
    EXPECT_EQ(Rec.Seen[0].Start, 10);
    Rec.Seen.clear();
    std::string asked;
    SetJsTreeParser(FixedTree(tree, &asked));
    TLangsFillFileItemsRec range;
    // The range runs from byte 500 for 40 bytes. The parser is given just those bytes, as the size
    // of asked shows, so the tree's offsets count from the range's start and the reader has to add
    // 500.
    range.Flags = ffLibraryFill;
    range.Value1 = 500;
    range.TextLength = 40;
    FillFile(RecordedFile("page.html"), std::string(600, 'x'), nullptr, &range);
    ASSERT_EQ(Rec.Seen.size(), 1u);
    EXPECT_EQ(Rec.Seen[0].Start, 510);
    EXPECT_EQ(asked.size(), 40u);
    // A range past the text is clamped.
    Rec.Seen.clear();
    // The range would end at 1590 in a text of 600 bytes, which leaves 600 - 590 = 10 bytes for
    // the parser.
    range.Value1 = 590;
    range.TextLength = 1000;
    FillFile(RecordedFile("page2.html"), std::string(600, 'x'), nullptr, &range);
    EXPECT_EQ(asked.size(), 10u);

    // Nodes after "é" and an emoji sit on their byte offsets and give their exact text.
    SetJsTreeParser(test::RecordedTreeParser());
    Rec.Seen.clear();
    FillRecorded("positions.js");
    std::string text = test::ReadText(test::TreeFixtureDir() + "positions.js");
    // The emoji takes four bytes in UTF-8 but two units in a script's offsets, and "é" two bytes
    // for one unit. An offset used without conversion would therefore fall short of what text.find
    // gives, by more after each such character.
    ASSERT_EQ(Rec.Seen.size(), 3u);
    EXPECT_EQ(Rec.Seen[1].Start, int32_t(text.find("var a")));
    EXPECT_EQ(Rec.Seen[1].Text, "var a = \"\xF0\x9F\x98\x80\";");
    EXPECT_EQ(Rec.Seen[2].Start, int32_t(text.find("var after")));
    EXPECT_EQ(Rec.Seen[2].Text, "var after = 2;");
}

// Only the bounds of the recorded starts are checked, not their exact values or how many of the
// statements are read.
TEST_F(JsTreeReaderTest, HostileOffsetsStayInTheText) {
    // Offsets near the limits of 64 bits, in a text with non-ASCII characters and in a page range.
    const std::string tree =
        "{\"body\":[{\"type\":15,\"start\":9223372036854775800,\"end\":9223372036854775807,"
        "\"expression\":{\"type\":18}},"
        "{\"type\":15,\"start\":-9223372036854775808,\"end\":2147483647,\"expression\":{\"type\":18}},"
        "{\"type\":15,\"start\":1e300,\"end\":-1e300,\"expression\":{\"type\":18}}]}";
    SetJsTreeParser(FixedTree(tree));
    const std::string text = "var s = \"\xC3\xA9\xF0\x9F\x98\x80\";\n";
    FillFile(RecordedFile("h.js"), text);
    TLangsFillFileItemsRec range;
    range.Flags = ffLibraryFill;
    // Byte 5 is the first one after the two-byte "é" in "<p>é</p>", so the range starts on a
    // character boundary and its text still holds non-ASCII characters.
    range.Value1 = 5;
    range.TextLength = int32_t(text.size());
    FillFile(RecordedFile("h.html"), "<p>\xC3\xA9</p>" + text, nullptr, &range);
    // Both fills add to the same list. Without this check the loop below would pass on an empty
    // one.
    ASSERT_FALSE(Rec.Seen.empty());
    for (const TSeen& seen : Rec.Seen) {
        EXPECT_GE(seen.Start, 0);
        // The markup before the script is 9 bytes long, so a margin of 12 covers the page as well
        // as the plain file.
        EXPECT_LE(seen.Start, int32_t(text.size() + 12));
    }
}

TEST_F(JsTreeReaderTest, StatementsOutsideTheTextArePassedOver) {
    // Past the end, before the start, ending before it starts: only the statement in the text is read.
    const std::string tree =
        "{\"body\":[{\"type\":15,\"start\":2,\"end\":6,\"expression\":{\"type\":18}},"
        "{\"type\":15,\"start\":100,\"end\":120,\"expression\":{\"type\":18}},"
        "{\"type\":15,\"start\":-50,\"end\":-10,\"expression\":{\"type\":18}},"
        "{\"type\":15,\"start\":9,\"end\":4,\"expression\":{\"type\":18}}]}";
    SetJsTreeParser(FixedTree(tree));
    FillFile(RecordedFile("o.js"), std::string(30, ' '));
    ASSERT_EQ(Rec.Seen.size(), 1u);
    EXPECT_EQ(Rec.Seen[0].Start, 2);
}

// Checks the map from UTF-16 units to UTF-8 bytes on its own, without a reader.
TEST(JsOffsetMap, FarOffsetsDoNotOverflow) {
    TJsOffsetMap map;
    // The literal is split because a hex escape takes every hex digit that follows: the "b" and
    // "c" would otherwise become part of it. In units the characters start at 0, 1, 2, 3 and 5, in
    // bytes at 0, 1, 3, 4 and 8, hence 2 to 3 and 5 to 8 below.
    map.Build("a\xC3\xA9" "b\xF0\x9F\x98\x80" "c");
    EXPECT_EQ(map.ToByte(1), 1);
    EXPECT_EQ(map.ToByte(2), 3);
    EXPECT_EQ(map.ToByte(5), 8);
    // The exact result for units far past the end is left open, but it must stay large and
    // positive. A sum that wrapped round would come out negative and look like a place before the
    // text.
    for (int64_t unit : {INT64_MAX, INT64_MAX - 1, int64_t(1) << 62}) EXPECT_GT(map.ToByte(unit), int64_t(1) << 59) << unit;
    for (int64_t unit : {INT64_MIN, int64_t(-1)}) EXPECT_LE(map.ToByte(unit), 0) << unit;
}

TEST_F(JsTreeReaderTest, PassOrder) {
    FillRecorded("order.js");
    // Pass 0 takes the import, the function and the exported variable, pass 1 the other
    // declarations, pass 2 the expressions. The body of f goes through its own passes 1 and 2
    // before the file's pass 2 starts, so inner2() comes before call1(). An expression statement
    // (15) is followed at once by its call (7).
    EXPECT_EQ(Seen(), (std::vector<std::string>{
                          "37/0/0 import x from \"./m\";",
                          "4/0/0 function f() { var inner",
                          "2/0/1 var ev = 1;",
                          "2/1/0 var v = 1;",
                          "23/1/0 for (var i = 0; i < 2; i",
                          // the body of f, between passes 1 and 2
                          "2/1/0 var inner = 2;",
                          "2/1/0 var redo = 3;",
                          "2/2/0 var redo = 3;",
                          "15/2/0 inner2();",
                          "7/2/0 inner2()",
                          "15/2/0 call1();",
                          "7/2/0 call1()",
                          "4/2/2 function g() {}",
                      }));
    Rec.Seen.clear();
    // Both nodes have kind 302, yet the module named by a string is read in pass 0 and the plain
    // namespace in pass 1.
    FillRecorded("namespaces.ts");
    EXPECT_EQ(Seen(), (std::vector<std::string>{"302/0/0 declare module \"mod\" { }", "302/1/0 namespace NS { }"}));
    // Unknown and negative kinds are dropped.
    Rec.Seen.clear();
    // The low byte of -241 is 15, so a kind cut down to one byte would pass for the statement that
    // is kept. The 7 and the null are no objects at all and must be skipped without ending the
    // walk.
    SetJsTreeParser(FixedTree("{\"body\":[{\"type\":-241,\"start\":0,\"end\":1},{\"type\":999,\"start\":0,\"end\":1},"
                              "{\"type\":15,\"start\":0,\"end\":1,\"expression\":{\"type\":18}},7,null]}"));
    FillFile(RecordedFile("u.js"), "x;");
    EXPECT_EQ(Seen(), std::vector<std::string>{"15/2/0 x"});
}

TEST_F(JsTreeReaderTest, SubStatementsWalkInTheEnclosingScope) {
    IPtr<ILangsFileItems> items = FillRecorded("substatements.js");
    std::vector<std::string> seen = Seen();
    // Compares whole entries, so the pass and export kind must match too; the order of the entries
    // is not checked here.
    auto has = [&](const std::string& s) { return std::find(seen.begin(), seen.end(), s) != seen.end(); };
    for (const char* s : {"2/1/0 var x1 = 1;", "15/2/0 y1();", "2/1/0 var b1 = 1;", "2/1/0 var c1 = 1;",
                          "2/1/0 var t1 = 1;", "2/1/0 var k1 = 1;", "2/1/0 var z1 = 1;",
                          // a sequence hands on each expression; a unary expression around a call is a call
                          "7/2/0 b2()", "7/2/0 c3()", "7/2/0 go()"})
        EXPECT_TRUE(has(s)) << s << testing::PrintToString(seen);
    EXPECT_EQ(Find(items, "e"), -1) << "the catch parameter gives no item";
}

TEST_F(JsTreeReaderTest, HooksAndSweeps) {
    // With the file's body claimed by the hook, just the three entries of pass 0 are left, the
    // same three that open the list in PassOrder: that pass runs before the hook is asked.
    Rec.TakeRootBody = true;
    FillRecorded("order.js");
    for (auto& s : Rec.Seen) EXPECT_EQ(s.Pass, 0) << s.Text;
    EXPECT_EQ(Rec.Seen.size(), 3u);

    // A constructor's scope is walked in the first sweep, before the plain function's.
    Rec = TRecording();
    // The reset above also clears TakeRootBody, without which the file's body would be claimed
    // again. gRec stays valid because the object is assigned to, not replaced.
    Rec.ClassFunction = "Ctor";
    FillRecorded("sweeps.js");
    std::vector<std::string> seen = Seen();
    // Gives an entry's position, or the size of the list if it is absent, so a missing inCtor()
    // cannot come out as the earlier one.
    auto at = [&](const std::string& s) { return std::find(seen.begin(), seen.end(), s) - seen.begin(); };
    EXPECT_LT(at("15/2/0 inCtor();"), at("15/2/0 inPlain();"));
    EXPECT_EQ(Rec.Walked, 2) << "the library hears of each walked scope";
    // By now the fill must have freed its procs and scope entries, although the items it returned
    // are still to be used by a test.
    EXPECT_EQ(TAcornProc::LiveCount(), 0);
    EXPECT_EQ(TScopeStackInfo::LiveCount(), 0);
}

TEST_F(JsTreeReaderTest, FailedTreesLeaveAnEmptyBodyWithTheDefinitions) {
    std::string defs = Tmp.Path() + "/defs/types.js";
    test::WriteText(Tmp.Path() + "/defs.tmp", "");
    std::filesystem::create_directories(Tmp.Path() + "/defs");
    test::WriteText(defs, "var fromTypeDefs;\n");
    // Only supplies the file type and host kind under which the definition file is registered.
    // They have to match those of the ".js" files filled below, or the link would not be made.
    IPtr<ILangsFile> probe = NewFile("probe.js");
    GetLinkedFilesByFileTypeList()->AddLinkedFileByName(defs, probe->GetFileType(), probe->GetHostKind());
    // Four ways to have no usable tree: the parser answers false, the root is an array, the JSON
    // breaks off, and an object has no "body".
    struct {
        const char* Name;
        TJsTreeParser Parser;
    } cases[] = {
        {"empty.js", [](const std::string&, const std::string&, IPtr<IJsonObject>&) { return false; }},
        {"array.js", FixedTree("[1,2]")},
        {"bad.js", FixedTree("{\"body\":")},
        {"nobody.js", FixedTree("{\"links\":[]}")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetJsTreeParser(c.Parser);
        bool ok = false;
        IPtr<ILangsFile> f = NewFile(c.Name);
        IPtr<ILangsFileItems> items = FillFile(f, "var a = 1;", &ok);
        // A failed tree is not a failed fill: the result is true, and the library and the
        // definition links are still set up.
        EXPECT_TRUE(ok);
        EXPECT_TRUE(dynamic_cast<TCustomJsLib*>(items->GetLib()));
        auto ecma = LinkItems(items, "EcmaScript.js");
        ASSERT_EQ(ecma.size(), 1u);
        EXPECT_EQ(ecma[0]->Marker(), 0) << "the data folder holds it";
        bool linked = false;
        for (auto& rec : items->GetLinkedFiles()) linked = linked || (rec.File && rec.File->GetFileName() == defs);
        EXPECT_TRUE(linked) << "the file type's definition file";
    }
    // The list is shared beyond this test, so the definition file is taken out again before the
    // next fills.
    GetLinkedFilesByFileTypeList()->Clear();
    // A missing "EcmaScript.js" gets a link item marked not found.
    std::filesystem::remove(GetDataFolder() + "EcmaScript.js");
    IPtr<ILangsFileItems> items = FillFile(NewFile("nodefs.js"), "var a;");
    auto ecma = LinkItems(items, "EcmaScript.js");
    ASSERT_EQ(ecma.size(), 1u);
    EXPECT_EQ(ecma[0]->Marker(), 1);
    // A tree the file model holds is used without asking the tool.
    int calls = 0;
    // This tree has an empty body, so asking the tool would show twice: calls would be 1 and no
    // statement would be recorded.
    SetJsTreeParser(FixedTree("{\"body\":[]}", nullptr, &calls));
    IPtr<ILangsFile> held = RecordedFile("held.js");
    IPtr<IJsonObject> tree;
    ASSERT_TRUE(JsonParseObject("{\"body\":[{\"type\":15,\"start\":0,\"end\":2,\"expression\":{\"type\":18}}]}", tree,
                                false));
    // The tree must be attached before the fill. Seen needs no clearing first, as the earlier
    // fills here used files without the recording library.
    held->SetAttachment(tree);
    FillFile(held, "x;");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Seen(), std::vector<std::string>{"15/2/0 x;"});
}

TEST_F(JsTreeReaderTest, LibraryChoice) {
    // Both classes must be registered before the first fill, since the library is picked during
    // it.
    GetLangsLibList()->RegisterLibClass(LibClassOf<TJQueryLib>());
    GetLangsLibList()->RegisterLibClass(LibClassOf<TJQueryPluginLib>());
    SetJsTreeParser(FixedTree("{\"body\":[]}"));
    IPtr<ILangsFileItems> plugin = FillFile(NewFile("jquery.tooltip.js"), "var a;");
    EXPECT_TRUE(dynamic_cast<TJQueryPluginLib*>(plugin->GetLib()));
    EXPECT_EQ(LinkItems(plugin, "jQuery.js").size(), 1u);
    // The reuse flag keeps the library the file's items hold.
    IPtr<ILangsFileItems> kept = FillFile(RecordedFile("kept.js"), "var a;");
    EXPECT_TRUE(dynamic_cast<TRecordingLib*>(kept->GetLib()));
    // Host kind 3 links the JScript global definition in place of "EcmaScript.js".
    IPtr<ILangsFile> wsh = NewFile("script.js");
    // Has to be set before the fill, which reads the host kind when it links the global
    // definitions.
    wsh->SetHostKind(3);
    IPtr<ILangsFileItems> host = FillFile(wsh, "var a;");
    std::string global;
    GetJScriptGlobalName(global);
    EXPECT_EQ(LinkItems(host, global).size(), 1u);
    EXPECT_TRUE(LinkItems(host, "EcmaScript.js").empty());
    // JSX markup becomes language ranges; TypeScript records none.
    SetJsTreeParser(test::RecordedTreeParser());
    IPtr<ILangsFileItems> jsx = Fill("markup.jsx");
    EXPECT_FALSE(jsx->GetLangRanges().empty());
    IPtr<ILangsFileItems> ts = Fill("plain.ts");
    EXPECT_TRUE(ts->GetLangRanges().empty());
}

// The reader's node access, seen from a reader made for a small file.
class TProbeReader : public TAcornFillFileItems {
public:
    using TAcornFillFileItems::TAcornFillFileItems;
    // Replaces the reader's own handling of variable declarations and does not call the base, so
    // only the names are collected. A node without a "declarations" array gives none.
    void HandleVarDeclaration(TJsonValue* node) override {
        TJsonValue* decls = JsArray(node, "declarations");
        for (int i = 0; decls && i < decls->Count(); ++i) {
            TJsonValue* id;
            std::string name;
            if (GetChildName(decls->Item(i), id, jnIdentifier, "", name)) Names.push_back(name);
        }
    }
    // Static because the reader is created inside the fill and the test never holds it. Names
    // therefore pile up from fill to fill unless cleared.
    static std::vector<std::string> Names;
};
std::vector<std::string> TProbeReader::Names;

TEST_F(JsTreeReaderTest, Names) {
    // The factory stays in force for the rest of the test, so the second fill, of "n2.js", uses
    // the probe as well.
    RegisterJsFillerClass([](const TLangsFillFileItemsRec& r) -> std::unique_ptr<TLangsFillFileItems> {
        return std::make_unique<TProbeReader>(r);
    });
    TProbeReader::Names.clear();
    Fill("names.js");
    EXPECT_EQ(TProbeReader::Names, std::vector<std::string>{"__dunder"});
    // The missing-name mark is the single byte 0xE2 (no JSON text can carry it: it is put in the tree).
    SetJsTreeParser([](const std::string&, const std::string&, IPtr<IJsonObject>& root) {
        JsonParseObject("{\"body\":[{\"type\":2,\"start\":0,\"end\":1,\"kind\":\"var\",\"declarations\":["
                        "{\"type\":3,\"id\":{\"type\":1,\"name\":\"\"}},{\"type\":3,\"id\":{\"type\":1,\"name\":\"M\"}},"
                        "{\"type\":3,\"id\":{\"name\":\"noType\"}},{\"type\":3,\"id\":{\"type\":1,\"name\":\"ok\"}}]}]}",
                        root, false);
        // Walks from the root to the first statement's declarators and overwrites the name of the
        // second one, "M", in the finished tree.
        TJsonValue* decls = JsArray(JsArray(root->GetJsonObject(), "body")->Item(0), "declarations");
        JsObject(decls->Item(1), "id")->Find("name")->AssignString("\xE2");
        return true;
    });
    TProbeReader::Names.clear();
    FillFile(NewFile("n2.js"), "var x;");
    EXPECT_EQ(TProbeReader::Names, std::vector<std::string>{"ok"}) << "empty, the missing-name mark and kind 0";
}

TEST_F(JsTreeReaderTest, ContinueCheckStopsTheWalk) {
    std::string body;
    // Makes 20000 equal statements, with a comma before each but the first so that the array stays
    // valid JSON.
    for (int i = 0; i < 20000; ++i) body += std::string(i ? "," : "") + "{\"type\":15,\"start\":0,\"end\":1," "\"expression\":{\"type\":18}}";
    SetJsTreeParser(FixedTree("{\"body\":[" + body + "]}"));
    std::atomic<bool> allowed{true};
    ParseAllowedHook = [&](const IPtr<ILangsFile>&) { return allowed.load(); };
    size_t stoppedAt = 0;
    Rec.OnStatement = [&] {
        // The answer turns at the 100th statement. From then on each one sleeps at least 1 ms, so
        // reading the remaining 19900 would take about 20 seconds, far longer than a short-lived
        // cached answer can hide the change.
        if (Rec.Seen.size() == 100) {
            allowed = false;
            stoppedAt = Rec.Seen.size();
        }
        // Each statement takes a while once the answer turned: the pass must notice within its cache time.
        if (!allowed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    IPtr<ILangsFile> file = RecordedFile("large.js");
    FillFile(file, "x;");
    EXPECT_TRUE(file->GetChanged()) << "the pass answered false: the file still needs a parse";
    // No exact count can be expected: the walk may read some more statements on the old answer
    // before it asks again.
    EXPECT_GE(Rec.Seen.size(), stoppedAt);
    EXPECT_LT(Rec.Seen.size(), 20000u) << "the pass went on to the end";
}

TEST(JsonAstFillerTest, StackEntriesAndPendingLists) {
    TLangsFillFileItemsRec r;
    // Counts are compared with this starting value, so entries alive elsewhere do not disturb the
    // test.
    int before = TScopeStackInfo::LiveCount();
    {
        TJsonASTFillFileItems filler(r);
        filler.PushScope();
        filler.PushScope();
        filler.PushScope();
        // Checked inside the block, while the filler still owns the three entries; its destructor
        // runs at the closing brace.
        EXPECT_EQ(TScopeStackInfo::LiveCount(), before + 3);
    }
    EXPECT_EQ(TScopeStackInfo::LiveCount(), before) << "the filler frees what is left on its stack";

    TJsonASTFillFileItems filler(r);
    TLangsProc proc(nullptr);
    TASTScope a, b;
    a.Index = 1;
    b.Index = 2;
    // PushScope must save the pending list and the current scope's proc. The test then wipes both,
    // and CurrentProc too, so that the values found after PopScope can only have come from the
    // stack entry.
    filler.PendingScopes = {a, b};
    filler.CurrentScope.Proc = &proc;
    filler.PushScope();
    filler.PendingScopes.clear();
    filler.CurrentScope.Proc = nullptr;
    filler.CurrentProc = nullptr;
    filler.PopScope();
    ASSERT_EQ(filler.PendingScopes.size(), 2u);
    EXPECT_EQ(filler.PendingScopes[1].Index, 2);
    EXPECT_EQ(filler.CurrentProc, &proc);
    // The restored proc may be nil; an empty stack changes nothing.
    filler.CurrentScope.Proc = nullptr;
    // The entry pushed here holds a null proc. CurrentProc is set afterwards, so the pop has to
    // overwrite it with null and not skip the empty value.
    filler.PushScope();
    filler.CurrentProc = &proc;
    filler.PopScope();
    EXPECT_EQ(filler.CurrentProc, nullptr);
    // Two pushes have been matched by two pops, so the next pop meets an empty stack and must
    // leave CurrentProc alone.
    filler.CurrentProc = &proc;
    filler.PopScope();
    EXPECT_EQ(filler.CurrentProc, &proc);
}

}  // namespace
}  // namespace orvik
