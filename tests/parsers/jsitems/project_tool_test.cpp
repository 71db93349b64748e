// A small JavaScript and TypeScript project filled with the real parser tool: completion across
// modules, doc-comment types, annotations, go to definition and the hint of a documented method.
#include <gtest/gtest.h>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/caret/declaration_lookup.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/listing/completion_filling.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/scanners/caret_context.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/support/js_fill_fixture.h"
#include "parsers/support/tool_process_fixture.h"

namespace orvik {
namespace {

// Runs a small project through the external parser tool and checks what an editor would get from
// it: member completion in JavaScript and TypeScript, go to definition across files, and
// documentation text. SetUp writes the sources below to a temporary folder and points the tool
// client at the program; Parsed then reads one file, and At turns a position and the typed text
// into a caret context for completion or lookup. Caret positions are found by searching these same
// strings, so they match the files on disk.
const char* kShapes =
    "export class Shape {\n"
    "  constructor(name) { this.name = name; }\n"
    "  /** Computes the area of the shape. */\n"
    "  area() { return 0; }\n"
    "}\n"
    "export class Circle extends Shape {\n"
    "  constructor(r) { super(\"circle\"); this.radius = r; }\n"
    "  grow() { this.radius++; }\n"
    "}\n";
// Point is declared by the comment alone; the variable after it has nothing to do with the type.
const char* kGeometry =
    "/**\n"
    " * @typedef {Object} Point\n"
    " * @property {number} x\n"
    " * @property {number} y\n"
    " */\n"
    "var geometryVersion = 1;\n";
// Uses two kinds of link: an import for Circle and a require comment for the file that describes
// Point. The variable p is never assigned, so its members can come only from the type comment.
const char* kMain =
    "//@require geometry.js\n"
    "import { Circle } from \"./shapes.js\";\n"
    "const c = new Circle(2);\n"
    "c.area();\n"
    "/** @type {Point} */\n"
    "let p;\n"
    "p.x;\n";
// Pt has no field declarations: in TypeScript, public on a constructor parameter declares the
// member. Neither q nor n is assigned, so completion rests on their annotations.
const char* kPoint =
    "interface Named { name: string }\n"
    "class Pt { constructor(public x: number, public y: number) {} }\n"
    "let q: Pt;\n"
    "q.x;\n"
    "let n: Named;\n"
    "n.name;\n";

class ProjectToolTest : public test::JsFillTest {
protected:
    void SetUp() override {
        JsFillTest::SetUp();
        // Clears the parser function, so that trees come from the tool started through the hooks
        // set next.
        SetJsTreeParser(nullptr);
        IpcToolHooks().Program = test::ToolProgram();
        CreateLangsFilesList();
        std::filesystem::create_directories(Tmp.Path() + "/src");
        // Only the first entry spells out std::pair; the element type is deduced from it, and the
        // other brace lists are converted to it.
        for (auto [name, text] : {std::pair{"shapes.js", kShapes}, {"geometry.js", kGeometry}, {"main.js", kMain},
                                  {"point.ts", kPoint}})
            test::WriteText(Tmp.Path() + "/src/" + name, text);
    }
    void TearDown() override {
        // The tool is reset while the hooks still name its program. Restoring the default hooks
        // afterwards keeps the program setting from reaching other tests in this process.
        ResetIpcTool(1);
        IpcToolHooks() = TIpcToolHooks();
        JsFillTest::TearDown();
    }
    IPtr<ILangsFileItems> Parsed(const std::string& name) {
        IPtr<ILangsFile> file;
        GetLangsFilesList()->GetFile(Tmp.Path() + "/src/" + name, 0, file);
        EXPECT_TRUE(file);
        // EXPECT_TRUE does not stop the function. The null result is caught by ASSERT_TRUE in the
        // test.
        if (!file) return nullptr;
        Files.push_back(file);
        EXPECT_TRUE(ParseFileItems(file, prPriorityEditor, nullptr, nullptr));
        IPtr<ILangsFileItems> items;
        file->GetItems(items);
        return items;
    }
    // Returns the context on the heap so that the caller can go on using it: a definition lookup
    // leaves its answer in CurLocate and DeclPos.
    std::unique_ptr<TLangsItemInfo> At(const IPtr<ILangsFileItems>& items, int32_t pos, const std::string& statement) {
        auto ii = std::make_unique<TLangsItemInfo>();
        ii->SetFileItems(items);
        ii->MoveTo(pos);
        ii->LineText = statement;
        // In main.js "c.area" starts at 86. For the caret after it, pos is 92 and the statement
        // has 6 characters, so the line starts at 86, as it does in the file.
        ii->LineStart = pos - int32_t(statement.size());
        ii->CaretCol = int32_t(statement.size());
        ClearDefInfo(ii->DefInfo);
        ScanCaretContext(*ii);
        return ii;
    }
    std::vector<std::string> Complete(const IPtr<ILangsFileItems>& items, int32_t pos, const std::string& statement) {
        auto ii = At(items, pos, statement);
        TCodeCompletionRec request;
        FillResolverCompletion(*ii, request);
        std::vector<std::string> names;
        for (int i = 0; i < request.List().Count(); ++i) names.push_back(GetCompletionItemName(request.List().Get(i)));
        // Sorted so that a failure prints the names in a steady order; Has does not need it.
        std::sort(names.begin(), names.end());
        return names;
    }
    static bool Has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
};

TEST_F(ProjectToolTest, CompletionAndDefinitionsAcrossModules) {
    const std::string main = kMain;
    IPtr<ILangsFileItems> items = Parsed("main.js");
    ASSERT_TRUE(items);
    const int32_t afterC = int32_t(main.find("c.area")) + 2;
    std::vector<std::string> members = Complete(items, afterC, "c.");
    // The names area and name come from the base class Shape, grow and radius from Circle. Both
    // name and radius exist only as assignments to this in a constructor.
    for (const char* n : {"area", "grow", "name", "radius"}) EXPECT_TRUE(Has(members, n)) << n << " in " << testing::PrintToString(members);
    std::vector<std::string> point = Complete(items, int32_t(main.find("p.x")) + 2, "p.");
    EXPECT_TRUE(Has(point, "x")) << testing::PrintToString(point);
    EXPECT_TRUE(Has(point, "y"));

    const std::string ts = kPoint;
    IPtr<ILangsFileItems> tsItems = Parsed("point.ts");
    ASSERT_TRUE(tsItems);
    std::vector<std::string> q = Complete(tsItems, int32_t(ts.find("q.x")) + 2, "q.");
    EXPECT_TRUE(Has(q, "x")) << testing::PrintToString(q);
    EXPECT_TRUE(Has(q, "y"));
    std::vector<std::string> n = Complete(tsItems, int32_t(ts.find("n.name")) + 2, "n.");
    EXPECT_TRUE(Has(n, "name")) << testing::PrintToString(n);

    // Go to definition on c.area: the first byte of Shape's area in shapes.js, with its comment.
    auto at = At(items, afterC + 4, "c.area");
    // The caret is after the whole word: afterC is just past the dot, and the four letters of area
    // are added to it.
    ASSERT_TRUE(FindDeclarationAtCaret(*at));
    ASSERT_TRUE(at->CurLocate->Items);
    EXPECT_EQ(GetFileName(at->CurLocate->Items->GetFile()->GetFileName()), "shapes.js");
    // The search includes the parentheses, which skips the word "area" in the doc comment above
    // the method.
    EXPECT_EQ(at->DeclPos, int32_t(std::string(kShapes).find("area()")));
    std::string hint;
    TLangsVarInfRec* area = nullptr;
    ASSERT_TRUE(at->CurLocate->Items->TryGetItem(at->CurLocate->ItemIndex, area));
    ItemDocText(at->CurLocate->Items, *area, hint);
    EXPECT_NE(hint.find("Computes the area of the shape."), std::string::npos) << hint;
}

}  // namespace
}  // namespace orvik
