/*
 * Feeds small VBScript texts to the filler and checks the items and scopes that come out. Most
 * tests call Fill and then look names up with Find, giving a parent index where the same name may
 * exist in several places; -1 means that nothing was found. Top-level items have fixed negative
 * parents by category, such as -3 for variables, -4 for functions, -6 for constants and -10 for
 * subs, while members, parameters and locals have the index of their class or procedure. Two tests
 * build the request themselves, to set a range and category offset or to stop the fill midway.
 */
#include "codemodel/vbscript/vbs_file_filler.h"

#include "codemodel/caret/call_params.h"
#include "codemodel/completion/completion_formatters.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/listing/member_listing.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/scanners/caret_context.h"
#include "codemodel/vbscript/vbs_library.h"
#include "support/com_fixture.h"
#include "tests/codemodel/vbscript/vbs_fill_fixture.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

// The scope checks search this text for positions, so "End Class", "End Function" and "Public
// Default" must first occur where they do now. The names a and b are used twice on purpose, as
// parameters of Run and as top-level variables.
const char* const ClassScript =
    "Class Cls\r\n"
    "  Public Name\r\n"
    "  Private FCount\r\n"
    "  Public Default Function Run(ByVal a, b)\r\n"
    "    Dim x\r\n"
    "    x = 1\r\n"
    "  End Function\r\n"
    "  Property Get Count()\r\n"
    "    Count = FCount\r\n"
    "  End Property\r\n"
    "End Class\r\n"
    "Sub Main(p)\r\n"
    "End Sub\r\n"
    "Function Calc()\r\n"
    "End Function\r\n"
    "Const Pi = 3\r\n"
    "Dim a(3), b\r\n";

class VbsFillerTest : public ScanStartupTest {};

TEST_F(VbsFillerTest, ClassesProceduresAndDeclarations) {
    IPtr<ILangsFileItems> items = Fill(ClassScript);
    EXPECT_EQ(items->GetLib(), GetLangsLibList()->GetLib<TVbsLib>());
    int32_t cls = Find(items, "Cls");
    ASSERT_GE(cls, 0);
    EXPECT_EQ(items->GetItem(cls)->Kind, ikClass);
    int32_t run = Find(items, "Run", cls, false);
    int32_t main = Find(items, "Main");
    struct Case {
        const char* Name;
        int32_t Parent;
        uint8_t Kind;
        uint32_t Flags;  // that must be set
    };
    // A property accessor gives two items: the property Count and a method whose name is "Get"
    // plus the property name and three control characters, which no script name can contain.
    const Case cases[] = {
        {"Name", cls, ikProperty, 0},
        {"FCount", cls, ikProperty, 0x1000},
        {"Run", cls, ikMethod, 0},
        {"Count", cls, ikProperty, 0},
        {"GetCount\x01\x02\x03", cls, ikMethod, 0x18000000},
        {"Main", -10, ikSub, 0},
        {"Calc", -4, ikFunction, 0},
        {"Pi", -6, ikConst, 0},
        {"a", -3, ikVar, 0},
        {"b", -3, ikVar, 0},
        {"x", run, ikVar, 0},
        {"p", main, ikVar, 0x8000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int32_t i = Find(items, c.Name, c.Parent, false);
        ASSERT_GE(i, 0);
        const TLangsVarInfRec& r = *items->GetItem(i);
        EXPECT_EQ(r.Kind, c.Kind);
        // Only the bits of the mask are compared; a row with 0 accepts whatever flags the item
        // has.
        EXPECT_EQ(r.Flags & c.Flags, c.Flags);
    }
    // Parameters of Run: "ByVal" is no name; both carry the parameter flag.
    EXPECT_EQ(Find(items, "ByVal"), -1);
    // The parent is needed here, as "Dim a(3), b" also declares an a and a b at the top level.
    int32_t pa = Find(items, "a", run, false), pb = Find(items, "b", run, false);
    ASSERT_GE(pa, 0);
    ASSERT_GE(pb, 0);
    EXPECT_TRUE(items->GetItem(pa)->Flags & 0x8000000);
    EXPECT_TRUE(items->GetItem(pb)->Flags & 0x8000000);
    EXPECT_EQ(items->GetItem(run)->Params, "(ByVal a, b)");
    EXPECT_EQ(items->GetItem(Find(items, "Pi"))->ValueType, 12);
    EXPECT_EQ(items->GetItem(Find(items, "Pi"))->Rare().DefText, "3");
    // x is declared without a type and gets it from the assignment in the same procedure.
    EXPECT_EQ(items->GetItem(Find(items, "x", run, false))->ValueType, vtNumber);  // "x = 1"
    EXPECT_EQ(Find(items, "3"), -1);  // array bounds are no names

    // Scopes: the class (7) and a procedure scope (0) for each of the four procedures.
    int classScopes = 0, procScopes = 0;
    for (const TScopeRangeRec& s : items->GetScopes()) {
        if (s.Kind == 7) {
            ++classScopes;
            EXPECT_EQ(s.ItemIndex, cls);
            EXPECT_EQ(s.StartPos, 0);
            // The range stops where "End Class" begins, not behind it.
            EXPECT_EQ(s.EndPos, int32_t(std::string(ClassScript).find("End Class")));
        }
        if (s.Kind == 0) {
            ++procScopes;
            if (s.ItemIndex == run) {
                // The range includes the modifiers: it starts at "Public Default", not at
                // "Function".
                EXPECT_EQ(s.StartPos, int32_t(std::string(ClassScript).find("Public Default")));
                EXPECT_EQ(s.EndPos, int32_t(std::string(ClassScript).find("End Function")));
                EXPECT_EQ(items->GetScopeRec(s.ParentScope)->Kind, 7);
            }
        }
    }
    EXPECT_EQ(classScopes, 1);
    // Run, the Count getter, Main and Calc; empty bodies get a scope as well.
    EXPECT_EQ(procScopes, 4);
    std::vector<std::string> names;
    // A position inside Run, so its local x has to be among the names visible there.
    ASSERT_TRUE(items->GetScopeVarNames(names, int32_t(std::string(ClassScript).find("x = 1"))));
    EXPECT_NE(std::find(names.begin(), names.end(), "x"), names.end());
}

TEST_F(VbsFillerTest, TypesFromNewForEachCommentsAndLiterals) {
    // Each variable gets its type in another way: New, Nothing, a loop, a varType comment or a
    // literal. Both branches of the one-line If count, so s becomes a string and n a number, and
    // "&" makes u a string whatever n is.
    const std::string text =
        "Class Shape\n"
        "End Class\n"
        "'@varType Dictionary=dict, other\n"
        "Dim dict, s, n, t, u\n"
        "Set sh = New Shape\n"
        "Set nada = Nothing\n"
        "For Each item In coll\n"
        "Next\n"
        "For i = 1 To 3\n"
        "Next\n"
        "If n Then s = \"text\" Else n = 12\n"
        "If n Then Set made = New Shape\n"
        "t = True\n"
        "u = \"a\" & n\n";
    IPtr<ILangsFileItems> items = Fill(text);
    struct Case {
        const char* Name;
        uint8_t ValueType;
        const char* TypeName;
    };
    const Case cases[] = {
        {"sh", vtObject, "Shape"},
        {"made", vtObject, "Shape"},
        {"nada", vtObject, ""},
        {"item", vtObject, ""},
        {"i", 0, ""},
        {"dict", 0, "Dictionary"},
        {"s", vtString, ""},
        {"n", vtNumber, ""},
        {"t", vtBoolean, ""},
        {"u", vtString, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int32_t i = Find(items, c.Name);
        ASSERT_GE(i, 0);
        const TLangsVarInfRec& r = *items->GetItem(i);
        EXPECT_EQ(r.Kind, ikVar);
        // A 0 in the table means that the value type is left unchecked, not that it must be 0.
        if (c.ValueType) {
            EXPECT_EQ(r.ValueType, c.ValueType);
        }
        EXPECT_EQ(r.TypeName, c.TypeName);
    }
    EXPECT_TRUE(items->GetItem(Find(items, "sh"))->Flags & 0x10000);
    // Nothing makes nada an object without naming a class, so the flag that New sets on sh is
    // absent.
    EXPECT_FALSE(items->GetItem(Find(items, "nada"))->Flags & 0x10000);
}

TEST_F(VbsFillerTest, WithBlocksGetInstanceScopes) {
    ComFixture com;
    const std::string text =
        "'@varType FileSystemObject:tl*Scripting.FileSystemObject=fso\n"
        "Dim fso\n"
        "With fso\n"
        "  With .GetFolder(\"/tmp\")\n"
        "  End With\n"
        "End With\n"
        "With nothingKnown\n"
        "End With\n"
        "Class Shape\n"
        "End Class\n"
        "Set sh = New Shape\n"
        "With sh\n"
        "End With\n";
    IPtr<ILangsFileItems> items = Fill(text);
    std::vector<TScopeRangeRec> with;
    // The order in the scope list is relied on below: the fso block, the block nested in it, then
    // the sh block.
    for (const TScopeRangeRec& s : items->GetScopes())
        if (s.Kind == 6) with.push_back(s);
    ASSERT_EQ(with.size(), 3u);  // an expression that names nothing makes no block
    EXPECT_EQ(items->GetItem(with[2].ItemIndex)->TypeName, "Shape");  // a value of a class of the file
    const TLangsVarInfRec& outer = *items->GetItem(with[0].ItemIndex);
    EXPECT_EQ(outer.Kind, ikAlias);
    EXPECT_EQ(outer.TypeName, "FileSystemObject");
    // "With fso" has 8 characters, so the block starts right behind its expression.
    EXPECT_EQ(with[0].StartPos, int32_t(text.find("With fso") + 8));
    // The search runs backwards from "With nothing" and so finds the outer "End With". Adding 4
    // skips "End ", which puts the end of the range at the word "With".
    EXPECT_EQ(with[0].EndPos, int32_t(text.rfind("End With", text.find("With nothing")) + 4));
    EXPECT_EQ(with[0].ParentScope, -1);
    const TLangsVarInfRec& inner = *items->GetItem(with[1].ItemIndex);
    // ".GetFolder" has no object of its own; its type IFolder comes from the fso block around it.
    EXPECT_EQ(inner.TypeName, "IFolder");  // relative to the enclosing block
    EXPECT_EQ(with[1].ParentScope, with[0].Index);
    // The first "End With" in the text closes the inner block.
    EXPECT_EQ(with[1].EndPos, int32_t(text.find("End With") + 4));
}

// A member after a bare dot, and a call's parameters, inside a With block reach the block's object.
TEST_F(VbsFillerTest, ADotInAWithBlockReachesTheObject) {
    ResolverStartUp();
    // Bare names as entries let the test compare the list with "P" and "F" directly. These
    // formatters are global and are put back at the end of the test.
    FormatCompletionItemExProc = [](const std::string&, const std::string& name, const std::string&,
                                    const std::string&) { return name; };
    FormatCompletionItemProc = [](const std::string& name, const std::string&, const void*) { return name; };
    const std::string text =
        "Class C\n"
        "  Public P\n"
        "  Public Function F(ByVal a)\n"
        "  End Function\n"
        "End Class\n"
        "Set o = New C\n"
        "With o\n"
        "  .\n"
        "  x = .\n"
        "  y = .F(\n"
        "End With\n";
    IPtr<ILangsFileItems> items = Fill(text);
    // Builds the caret state right behind the first occurrence of a statement. The offset into the
    // whole text places the caret inside the With block, while LineText and CaretCol describe just
    // the statement, so both must refer to the same spot.
    auto at = [&](const std::string& statement) {
        auto ii = std::make_unique<TLangsItemInfo>();
        ii->SetFileItems(items);
        ii->MoveTo(int32_t(text.find(statement) + statement.size()));
        ii->LineText = statement;
        ii->CaretCol = int32_t(statement.size());
        ClearDefInfo(ii->DefInfo);
        ScanCaretContext(*ii);
        return ii;
    };
    for (const std::string statement : {".", "x = ."}) {
        SCOPED_TRACE(statement);
        auto ii = at(statement);
        TCodeCompletionRec request;
        // Nothing stands before the dot, so P and F can only come from class C through the block's
        // object o.
        ListMembersAfterDot(*ii, request, 0);
        std::vector<std::string> names;
        for (int i = 0; i < request.List().Count(); ++i) names.push_back(request.List().Get(i));
        EXPECT_NE(std::find(names.begin(), names.end(), "P"), names.end()) << request.List().GetText();
        EXPECT_NE(std::find(names.begin(), names.end(), "F"), names.end()) << request.List().GetText();
    }
    auto call = at("y = .F(");
    EXPECT_TRUE(FindCallParamsAtCaret(*call, true, true));
    // "ByVal" is not part of the parameter name.
    EXPECT_EQ(call->ParamNames, std::vector<std::string>{"a"});
    SetDefaultCompletionFormatters();
}

TEST_F(VbsFillerTest, CategoryOffsetAndRange) {
    const std::string page = "<html>\nSub Inside()\nEnd Sub\n</html>";
    int32_t start = int32_t(page.find("Sub"));
    // The range covers 21 characters from offset 7, just the Sub inside the page, and 100 is the
    // category offset.
    TLangsFillFileItemsRec r = Request(page, start, int32_t(page.find("</html>")) - start, 100);
    TLangsFillFileItems filler(r);
    EXPECT_TRUE(FillVbsFileItems(r, &filler));
    int32_t i = Find(r.Items, "Inside");
    ASSERT_GE(i, 0);
    // The parent for top-level subs, -10, is moved down by the offset of 100 to -110.
    EXPECT_EQ(r.Items->GetItem(i)->ParentIndex, -110);
    // The markup lies outside the range and must not be read as script.
    EXPECT_EQ(Find(r.Items, "html"), -1);
}

TEST_F(VbsFillerTest, KeepRunningCheckStopsTheFill) {
    int asked = 0;
    // Answers true twice and false from the third question on, so a and b get in and the fill ends
    // before c.
    KeepRunningCheck = [&asked] { return ++asked < 3; };
    TLangsFillFileItemsRec r = Request("Dim a\nDim b\nDim c\nDim d\n");
    TLangsFillFileItems filler(r);
    EXPECT_FALSE(FillVbsFileItems(r, &filler));
    // Items made before the stop are kept; a false result means incomplete, not empty.
    EXPECT_GE(Find(r.Items, "a"), 0);
    EXPECT_GE(Find(r.Items, "b"), 0);
    EXPECT_EQ(Find(r.Items, "c"), -1);
    EXPECT_EQ(Find(r.Items, "d"), -1);
    // Replaces the check that refers to the local counter before that counter goes away, and shows
    // that a fill with a true answer runs to its end.
    KeepRunningCheck = [] { return true; };
    TLangsFillFileItemsRec again = Request("Dim a\n");
    TLangsFillFileItems filler2(again);
    EXPECT_TRUE(FillVbsFileItems(again, &filler2));
}

TEST(VbsValueTypeTest, LiteralTypes) {
    struct Case {
        const char* Expr;
        bool Typed;
        uint8_t ValueType;
    };
    // One typed operand is enough: "a + 2" is a number although a is unknown. With several, a
    // string wins over a number, as in 1 + "x". "a + b" has no literal to go by, and "1.5" is not
    // typed either.
    const Case cases[] = {
        {"\"abc\"", true, vtString},     {"a & b", true, vtString},    {"12", true, vtNumber},
        {"-7", true, vtNumber},          {" 42 ", true, vtNumber},     {"TRUE", true, vtBoolean},
        {"false", true, vtBoolean},      {"1 + \"x\"", true, vtString}, {"a + 2", true, vtNumber},
        {"a + b + true", true, vtBoolean}, {"a + b", false, 0},        {"1.5", false, 0},
        {"obj.Name", false, 0},          {"", false, 0},               {"+", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expr);
        // Starting at 99 shows that the type is reset to 0 when nothing can be inferred.
        uint8_t vt = 99;
        EXPECT_EQ(InferVbsValueType(c.Expr, vt), c.Typed);
        EXPECT_EQ(vt, c.ValueType);
    }
}

}  // namespace

namespace {

// A name of the top level that a procedure sets or loops over stays the top level's: the
// procedure uses it, it does not take it over.
TEST_F(VbsFillerTest, ProceduresUseTopLevelNamesInPlace) {
    // "For Each each" uses each as the loop variable, so a declared name equal to a keyword is
    // covered too.
    const std::string text =
        "Dim shared, each\n"
        "Class Shape\n"
        "End Class\n"
        "Sub Init()\n"
        "  Set shared = New Shape\n"
        "  For Each each In coll\n"
        "  Next\n"
        "  Set own = New Shape\n"
        "End Sub\n";
    IPtr<ILangsFileItems> items = Fill(text);
    int32_t init = Find(items, "Init");
    ASSERT_GE(init, 0);
    struct Case {
        const char* Name;
        bool InProc;
    };
    const Case cases[] = {{"shared", false}, {"each", false}, {"own", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Looked up by name alone first; finding the same index under the expected parent shows
        // which level owns it.
        int32_t i = Find(items, c.Name);
        ASSERT_GE(i, 0);
        EXPECT_EQ(Find(items, c.Name, c.InProc ? init : -3, false), i);
        bool cs = false, member = false;
        // The parent index and the member list of Init have to agree, so a name kept at the top
        // level must not be listed here either.
        for (int32_t m : GetChildIndexes(items->GetItem(init)->Members, cs)) member = member || m == i;
        EXPECT_EQ(member, c.InProc);
    }
    // The Set inside Init writes its type to the top-level record.
    EXPECT_EQ(items->GetItem(Find(items, "shared"))->TypeName, "Shape");
}

}  // namespace

namespace {

// In a method, a member of the class is visible: "Set" types the member, it declares no local.
TEST_F(VbsFillerTest, MethodsSetTheirClassMembers) {
    const std::string text =
        "Class Shape\n"
        "End Class\n"
        "Class Holder\n"
        "  Private FItem\n"
        "  Sub Init()\n"
        "    Set FItem = New Shape\n"
        "  End Sub\n"
        "End Class\n";
    IPtr<ILangsFileItems> items = Fill(text);
    int32_t holder = Find(items, "Holder"), init = Find(items, "Init");
    ASSERT_GE(holder, 0);
    ASSERT_GE(init, 0);
    // A local FItem would take the type and hide the member, so none may exist under Init.
    EXPECT_EQ(Find(items, "FItem", init, false), -1);
    int32_t member = Find(items, "FItem", holder, false);
    ASSERT_GE(member, 0);
    EXPECT_EQ(items->GetItem(member)->Kind, ikProperty);
    EXPECT_EQ(items->GetItem(member)->TypeName, "Shape");
}

}  // namespace

namespace {

// Constants in procedures, accessor pairs, types copied from other names and a class left open.
TEST_F(VbsFillerTest, ConstantsAccessorsCopiedTypesAndOpenClass) {
    // The class has no "End Class" on purpose, and word gets its type before fromVar copies it.
    const std::string text =
        "Private Const Limit = 10\n"
        "Dim fromConst, fromVar, word\n"
        "word = \"w\"\n"
        "fromConst = Limit\n"
        "fromVar = word\n"
        "Sub Work()\n"
        "  Const Inner = \"x\"\n"
        "End Sub\n"
        "Class Open\n"
        "  Public Property Get Size()\n"
        "  End Property\n"
        "  Public Property Let Size(v)\n"
        "  End Property\n";
    IPtr<ILangsFileItems> items = Fill(text);
    int32_t limit = Find(items, "Limit", -6, false);
    ASSERT_GE(limit, 0);
    EXPECT_TRUE(items->GetItem(limit)->Flags & 0x1000);
    // For this constant the text of its value is also found in TypeName.
    EXPECT_EQ(items->GetItem(limit)->TypeName, "10");
    int32_t work = Find(items, "Work");
    ASSERT_GE(work, 0);
    int32_t inner = Find(items, "Inner", work, false);
    ASSERT_GE(inner, 0);
    EXPECT_EQ(items->GetItem(inner)->Kind, ikConst);
    EXPECT_EQ(items->GetItem(inner)->Rare().DefText, "\"x\"");
    struct Case {
        const char* Name;
        uint8_t ValueType;
    };
    // fromConst takes its type from the constant Limit and fromVar from the variable word, not
    // from literals of their own.
    const Case cases[] = {{"word", vtString}, {"fromConst", vtNumber}, {"fromVar", vtString}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int32_t i = Find(items, c.Name, -3, false);
        ASSERT_GE(i, 0);
        EXPECT_EQ(items->GetItem(i)->ValueType, c.ValueType);
    }
    int32_t open = Find(items, "Open");
    ASSERT_GE(open, 0);
    int sizes = 0;
    // Counted by hand, because Find returns a single index and would not reveal a second Size. Get
    // and Let share one property, but each has its own accessor method.
    for (int32_t i = 0; i < items->Count(); ++i) {
        const TLangsVarInfRec* r = items->GetItem(i);
        if (r->ParentIndex == open && r->Name == "Size") ++sizes;
    }
    EXPECT_EQ(sizes, 1);
    EXPECT_GE(Find(items, "GetSize\x01\x02\x03", open, false), 0);
    int32_t let = Find(items, "LetSize\x01\x02\x03", open, false);
    ASSERT_GE(let, 0);
    // The parameter list belongs to the Let accessor, the only one of the two that declares a
    // parameter.
    EXPECT_EQ(items->GetItem(let)->Params, "(v)");
    for (const TScopeRangeRec& s : items->GetScopes())
        if (s.Kind == 7) {
            EXPECT_EQ(s.EndPos, int32_t(text.size()));  // never ended: to the range end
        }
}

}  // namespace

namespace {

// Names inside array bounds are no declarations: a local N would hide the constant.
TEST_F(VbsFillerTest, ArrayBoundsDeclareNoNames) {
    // A comma inside parentheses does not start a new variable: "grid(rows, cols), after" declares
    // grid and after only.
    const std::string text =
        "Const N = 4\n"
        "Dim grid(rows, cols), after\n"
        "Sub Work()\n"
        "  Dim m(N, 2), k\n"
        "End Sub\n";
    IPtr<ILangsFileItems> items = Fill(text);
    int32_t work = Find(items, "Work");
    ASSERT_GE(work, 0);
    struct Case {
        const char* Name;
        int32_t Parent;
        bool Declared;
    };
    // N is checked twice: absent as a local of Work, where it is used as a bound, and still
    // present as a constant under -6.
    const Case cases[] = {
        {"grid", -3, true}, {"after", -3, true}, {"rows", -3, false}, {"cols", -3, false},
        {"m", work, true},  {"k", work, true},   {"N", work, false},  {"N", -6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Find(items, c.Name, c.Parent, false) >= 0, c.Declared);
    }
}

}  // namespace
