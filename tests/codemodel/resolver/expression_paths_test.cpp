/*
 * Checks how an expression such as "a.b(x)" is cut into path segments and then resolved to an item
 * or a type. ParseExpressionPath fills the context's Path, and ResolveExpression works on that
 * path, or on a fresh one when the call is nested, leaving the result in the locate record. The
 * tests on declared types follow a name outwards through its enclosing scopes and then into linked
 * files. Much of the checking concerns the state left behind: path, index, depth, position and
 * record must be as the caller had them.
 */
#include "codemodel/resolver/expression_paths.h"

#include "codemodel/lookup/item_info.h"
#include "resolver_fixture.h"

#include "../../support/com_fixture.h"
#include "platform/com/type_libraries.h"

namespace orvik::test {
namespace {

// F and Ii are made anew for each test. Ii is created while F has no links, so the tests that link
// a library ask for a context of their own afterwards.
class ExpressionPathsTest : public ResolverTest {
protected:
    void SetUp() override {
        ResolverTest::SetUp();
        F = NewFile("/t/expr.js");
        Ii = Info(F);
    }
    // Writes the parsed path as one comparable line: " | " between segments, then the bracket with
    // its raw argument text, then " #" before each split argument. The closing bracket is not
    // written, so "a(b)(c)" gives "a(b)(c #c": the name is "a(b)" and only the last bracket pair
    // counts as arguments.
    std::string Describe() {
        TLangsPathInfo& p = *Ii->Path;
        std::string out;
        for (int i = 0; i < p.SegmentCount(); ++i) {
            std::string name, args;
            p.GetSegmentName(i, name);
            p.GetSegmentArgs(i, args);
            if (i) out += " | ";
            out += name;
            if (char b = p.GetSegmentBracket(i)) out += std::string(1, b) + args;
            for (int a = 0; a < p.GetSegmentArgCount(i); ++a) {
                TLangsPathArgInfo arg;
                p.GetSegmentArg(i, a, arg);
                out += " #" + arg.Text;
            }
        }
        return out;
    }
    IPtr<ILangsFile> F;
    std::unique_ptr<TLangsItemInfo> Ii;
};

// Inside a bracket only the depth is counted, whatever the kind; the bracket that brings it back
// to 0 must match the first. "a(b[c)d)" goes 1, 2, 1, 0 and ends on ")", so it parses, while
// "a(b[c)d]" ends on "]" and fails. Arguments are split at commas even between quotes. Blanks
// around a dot or before a bracket are dropped, but a leading blank fails.
TEST_F(ExpressionPathsTest, ParseAsTable) {
    struct Case {
        std::string text;
        bool noBrackets;
        bool ok;
        const char* segments;
    } cases[] = {
        {"a . b", false, true, "a | b"},
        {"f (x)", false, true, "f(x #x"},
        {"a(b)(c)", false, true, "a(b)(c #c"},
        {"a(b[c)d)", false, true, "a(b[c)d #b[c)d"},
        {"f(a,b)", false, true, "f(a,b #a #b"},
        {"f(\"x,y\")", false, true, "f(\"x,y\" #\"x #y\""},
        {"a.b(x)[0].c", false, true, "a | b(x)[0 #0 | c"},
        {"a.b", true, true, "a | b"},
        {"a b", false, false, ""},
        {"f() ()", false, false, ""},
        {"a[1", false, false, ""},
        {"a)", false, false, ""},
        {"a(b]", false, false, ""},
        {"a(b[c)d]", false, false, ""},
        {"a,b", false, false, ""},
        {" a", false, false, ""},
        {std::string("\x01") + "m", false, false, ""},
        {"a.b()", true, false, ""},
        {"", false, false, ""},
        {"a..b", false, false, ""},
        {"a. (b)", false, false, ""},
    };
    for (const Case& c : cases) {
        bool ok = ParseExpressionPath(c.text, *Ii, c.noBrackets);
        EXPECT_EQ(ok, c.ok) << c.text;
        // The segments are compared only after a success; what a failed parse leaves in the path
        // is not specified here.
        if (ok && c.ok) EXPECT_EQ(Describe(), c.segments) << c.text;
    }
}

TEST_F(ExpressionPathsTest, EmbeddedReferenceStaysWhole) {
    // #1, kind, length 3, then three characters that would break the scan if looked at
    std::string ref = std::string("\x01m\x03") + "(.,";
    ASSERT_TRUE(ParseExpressionPath(ref + "_x.y", *Ii, false));
    std::string name;
    Ii->Path->GetSegmentName(0, name);
    // The reference takes 6 characters: 3 of header and the 3 counted by its length. The name goes
    // on with "_x" until the first dot outside the reference, so the path has two segments.
    EXPECT_EQ(name, ref + "_x");
    EXPECT_EQ(Ii->Path->SegmentCount(), 2);
    EXPECT_EQ(Ii->Path->Text, ref + "_x.y");
}

// Sizes are chosen so that a scan with one call per segment or bracket would risk exhausting the
// stack. 200000 times "ab." plus "z" makes 200001 segments. 10000 nested pairs stay one segment,
// and one missing ")" makes the whole text fail.
TEST_F(ExpressionPathsTest, HugeAndDeeplyNestedInputEndsWithoutRecursion) {
    std::string longName(1 << 20, 'a');
    EXPECT_TRUE(ParseExpressionPath(longName, *Ii, false));
    std::string dotted;
    for (int i = 0; i < 200000; ++i) dotted += "ab.";
    dotted += "z";
    EXPECT_TRUE(ParseExpressionPath(dotted, *Ii, false));
    EXPECT_EQ(Ii->Path->SegmentCount(), 200001);
    std::string nested = "f" + std::string(10000, '(') + std::string(10000, ')');
    EXPECT_TRUE(ParseExpressionPath(nested, *Ii, false));
    EXPECT_EQ(Ii->Path->SegmentCount(), 1);
    std::string open = "f" + std::string(10000, '(') + std::string(9999, ')');
    EXPECT_FALSE(ParseExpressionPath(open, *Ii, false));
    std::string bad(1 << 20, ',');
    EXPECT_FALSE(ParseExpressionPath(bad, *Ii, false));
}

TEST_F(ExpressionPathsTest, NestedResolutionTakesAFreshPath) {
    int32_t a = Add(F, "a", ikVar);
    ASSERT_TRUE(ParseExpressionPath("p.q.r", *Ii, false));
    TLangsPathInfo* path = Ii->Path;
    path->Index = 1;
    // A depth above 0 marks the call as nested. The outer path "p.q.r" with Index 1 must then come
    // through untouched, with nothing left on PathStack.
    Ii->ResolveDepth = 1;
    EXPECT_TRUE(ResolveExpression("a", *Ii, 0, -2, -1, nullptr, 0));
    EXPECT_EQ(Ii->CurLocate->ItemIndex, a);
    EXPECT_EQ(Ii->Path, path);
    EXPECT_EQ(path->SegmentCount(), 3);
    EXPECT_EQ(path->Index, 1);
    EXPECT_EQ(path->Text, "p.q.r");
    EXPECT_EQ(Ii->ResolveDepth, 1);
    EXPECT_TRUE(Ii->PathStack.empty());
    // 0x20: never a fresh path, even when nested
    EXPECT_TRUE(ResolveExpression("a", *Ii, 0, -2, -1, nullptr, 0x20));
    EXPECT_EQ(path->Text, "a");
    Ii->ResolveDepth = 0;
}

// Bit 3 (0x8) with an empty text resolves a segment of the path already parsed, here segment 0,
// "a". The path and its Index 2 are only read, not changed.
TEST_F(ExpressionPathsTest, ExistingPathSegmentZeroByName) {
    int32_t a = Add(F, "a", ikVar);
    ASSERT_TRUE(ParseExpressionPath("a.b.c", *Ii, false));
    Ii->Path->Index = 2;
    EXPECT_TRUE(ResolveExpression("", *Ii, 0, -2, 0, nullptr, 0x8));
    EXPECT_EQ(Ii->CurLocate->ItemIndex, a);
    EXPECT_EQ(Ii->Path->SegmentCount(), 3);
    EXPECT_EQ(Ii->Path->Index, 2);
    // without bit 3 an empty text is nothing to parse
    EXPECT_FALSE(ResolveExpression("", *Ii, 0, -2, 0, nullptr, 0));
}

TEST_F(ExpressionPathsTest, NothingLocatedIsFalseUnlessBit4) {
    ComFixture com;
    int lib;
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", lib));
    int32_t fso = Add(F, "fso", ikVar, -1, 0, "FileSystemObject");
    Rec(F, fso)->SetTypeIndex(lib);
    EXPECT_FALSE(ResolveExpression("nothing", *Ii, 0, -2, -1, nullptr, 0));
    // a COM member is known by its type alone: no item is located
    EXPECT_FALSE(ResolveExpression("fso.GetFolder", *Ii, 0, -2, -1, nullptr, 0));
    EXPECT_TRUE(ResolveExpression("fso.GetFolder", *Ii, 0, -2, -1, nullptr, 0x10));
    EXPECT_EQ(Ii->CurLocate->TypeName, "IFolder");
    // into the caller's record, with the context's record and position untouched
    TLangsLocateRec rec;
    // The caller's record is cleared first. "mine" and position 5 are marks: resolving "fso" at
    // position 30 into rec has to leave both as they are.
    ClearLangsLocateRec(rec);
    Ii->CurLocate->Text = "mine";
    Ii->MoveTo(5);
    EXPECT_TRUE(ResolveExpression("fso", *Ii, 0, 30, -1, &rec, 0));
    EXPECT_EQ(rec.ItemIndex, fso);
    EXPECT_EQ(Ii->CurLocate, &Ii->Locate);
    EXPECT_EQ(Ii->CurLocate->Text, "mine");
    EXPECT_EQ(Ii->CaretPos, 5);
}

// The type name "Shape" of s leads to the class, and the member is looked up among the class's
// children. An unknown member is a failure, not a fallback to s itself.
TEST_F(ExpressionPathsTest, MemberOfCodeModelValue) {
    int32_t cls = Add(F, "Shape", ikClass);
    int32_t area = Add(F, "area", ikMethod, cls);
    Add(F, "s", ikVar, -1, 0, "Shape");
    EXPECT_TRUE(ResolveExpression("s.area", *Ii, 0, -2, -1, nullptr, 0));
    EXPECT_EQ(Ii->CurLocate->ItemIndex, area);
    EXPECT_FALSE(ResolveExpression("s.perimeter", *Ii, 0, -2, -1, nullptr, 0));
}

TEST_F(ExpressionPathsTest, DeclaredTypeStopsAfter102Scopes) {
    // a chain of 200 nested scopes; the reference item sits in the innermost one
    std::vector<int32_t> chain;
    int32_t parent = -1;
    for (int i = 0; i < 200; ++i) {
        // Each function becomes the parent of the next, so chain[0] is the outermost scope and
        // chain[199] the innermost.
        parent = Add(F, "s" + std::to_string(i), ikFunction, parent);
        chain.push_back(parent);
    }
    int32_t ref = Add(F, "v", ikName, chain.back());
    // the walk starts at the parent's parent: chain[198] is the first scope, chain[97] the 102nd
    int32_t near = Add(F, "v", ikVar, chain[97]);
    // Counting down from chain[198], the 102nd scope is 198 - 101 = 97. DefKind 2 marks the type
    // as found, and DefRef holds the index of the item it was found in.
    ResolveItemDeclaredType(*Ii, ref);
    EXPECT_EQ(Rec(F, ref)->DefKind(), 2);
    EXPECT_EQ(Rec(F, ref)->Rare().DefRef, near);
    // DefKind still holds 2 from the first run; without the reset the last expectation could not
    // show that the second run found nothing.
    Rec(F, ref)->SetDefKind(0);
    Rec(F, near)->Name = "gone";
    Add(F, "v", ikVar, chain[96]);  // the 103rd scope is not tried
    ResolveItemDeclaredType(*Ii, ref);
    EXPECT_EQ(Rec(F, ref)->DefKind(), 0);
}

TEST_F(ExpressionPathsTest, DeclaredTypeFallsBackToOtherFiles) {
    IPtr<ILangsFile> lib = NewFile("/t/lib.js");
    Add(lib, "g", ikVar);
    Link(F, lib);
    auto ii = Info(F);
    int32_t fn = Add(F, "fn", ikFunction);
    int32_t inner = Add(F, "inner", ikFunction, fn);
    int32_t ref = Add(F, "g", ikName, inner);
    // The walk starts at fn, the parent's parent, and finds no "g" in this file. The linked file
    // has one, so DefKind becomes 2, but DefRef stays -1 because an index is meaningful only
    // within its own file.
    ResolveItemDeclaredType(*ii, ref);
    EXPECT_EQ(Rec(F, ref)->DefKind(), 2);
    EXPECT_EQ(Rec(F, ref)->Rare().DefRef, -1);
    int32_t top = Add(F, "top", ikName);  // no parent: nothing happens
    ResolveItemDeclaredType(*ii, top);
    EXPECT_EQ(Rec(F, top)->DefKind(), 0);
}

TEST_F(ExpressionPathsTest, DeclaredTypeBindsOwnTopLevelBeforeOtherFiles) {
    IPtr<ILangsFile> lib = NewFile("/t/lib.js");
    Add(lib, "g", ikVar);
    Link(F, lib);
    auto ii = Info(F);
    int32_t own = Add(F, "g", ikVar);
    int32_t fn = Add(F, "fn", ikFunction);
    // The parent's parent of ref is no item at all, which stands for the file's top level. The own
    // "g" there wins over the linked one, and DefRef gets a real index.
    int32_t ref = Add(F, "g", ikName, fn);  // the walk starts at the file's own top level
    ResolveItemDeclaredType(*ii, ref);
    EXPECT_EQ(Rec(F, ref)->DefKind(), 2);
    EXPECT_EQ(Rec(F, ref)->Rare().DefRef, own);
}

TEST_F(ExpressionPathsTest, TextHelpers) {
    std::vector<std::string> words;
    SplitWords("  a,b  c;;d ", words, ",;");
    EXPECT_EQ(words, (std::vector<std::string>{"a", "b", "c", "d"}));
    std::string args;
    EXPECT_TRUE(GetParenthesizedText("f(a, b) + g(c)", args));
    EXPECT_EQ(args, "(a, b)");
    EXPECT_TRUE(GetParenthesizedText("f()", args));
    EXPECT_EQ(args, "");
    EXPECT_FALSE(GetParenthesizedText("f(", args));
    EXPECT_FALSE(GetParenthesizedText("f)", args));
    std::string s = "abc ,, def";
    int32_t pos = 10;
    // From index 3 the 4 characters " ,, " are skipped too, so 7 are cut and pos moves from 10 to
    // 17. Cutting 3 more from "def" leaves nothing, which answers false.
    EXPECT_TRUE(AdvanceText(s, 3, pos, ","));
    EXPECT_EQ(s, "def");
    EXPECT_EQ(pos, 17);
    EXPECT_FALSE(AdvanceText(s, 3, pos, ""));
    s = "  one, two";
    pos = 0;
    std::string token;
    // Two blanks, "one" and ", " are taken together: pos goes from 0 to 7. When only separators
    // remain, the token is emptied but the text stays as it was.
    EXPECT_TRUE(TakeNextToken(s, pos, token, true, ","));
    EXPECT_EQ(token, "one");
    EXPECT_EQ(s, "two");
    EXPECT_EQ(pos, 7);
    s = " , ";
    EXPECT_FALSE(TakeNextToken(s, pos, token, true, ","));
    EXPECT_EQ(s, " , ");
    EXPECT_EQ(token, "");
    std::string t;
    // Both layers of quotes go, while a quote inside the text stays.
    TrimQuotes("\"'x'\"", t);
    EXPECT_EQ(t, "x");
    TrimQuotes("a\"b", t);
    EXPECT_EQ(t, "a\"b");
}

}  // namespace
}  // namespace orvik::test
