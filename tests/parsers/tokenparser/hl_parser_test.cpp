/*
 * Checks the token, value, parameter-list, bracket and tree handling reached through TProbeParser
 * by running it over short Python and Dart texts. A test picks a lexer, sets its hooks and
 * switches, and only then calls Parse, which returns the root of the tree. OnFirst and OnToken run
 * inside Parse, so what a reader produces leaves through captured locals that are checked
 * afterwards. Two subclasses override ProcessToken instead, one to build nested functions and one
 * to survive broken input. Node pointers taken from a parse are plain pointers into the tree, so
 * the root is kept for as long as they are read.
 */
#include "parsers/tokenparser/hl_parser.h"

#include "codemodel/items/member_access_paths.h"
#include "tests/parsers/tokenparser/probe_parser.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace orvik;
using namespace orvik::test;

namespace {

// ---- tokens and positions ----

TEST(HLParserTokens, EmptyTextGivesAnEmptyRoot) {
    for (auto lexer : {TProbeParser::Python, TProbeParser::Dart}) {
        TProbeParser p(lexer);
        auto root = p.Parse("");
        ASSERT_TRUE(root);
        EXPECT_EQ(root->Kind, nkRoot);
        EXPECT_TRUE(root->Name.empty());
        EXPECT_TRUE(root->Children.empty());
    }
}

// Operators are not merged: "a+=b" gives four tokens, with "+" and "=" apart. Grammar code that
// looks for a two-character operator therefore has to match it one character at a time.
TEST(HLParserTokens, EveryPunctuationCharacterIsATokenOfItsOwn) {
    struct Case {
        TProbeParser::TLexer Lexer;
        const char* Text;
        std::vector<std::string> Tokens;
    };
    const Case cases[] = {
        {TProbeParser::Python, "a+=b", {"a", "+", "=", "b"}},
        {TProbeParser::Dart, "a+=b", {"a", "+", "=", "b"}},
        {TProbeParser::Python, "f(x).y", {"f", "(", "x", ")", ".", "y"}},
        {TProbeParser::Dart, "m = <int>[];", {"m", "=", "<", "int", ">", "[", "]", ";"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TProbeParser p(c.Lexer);
        // Has to be set before Parse, because Seen is filled while the text is being read.
        p.RecordTokens = true;
        p.Parse(c.Text);
        std::vector<std::string> texts;
        for (const TSeenToken& t : p.Seen) texts.push_back(t.Text);
        EXPECT_EQ(texts, c.Tokens);
    }
}

// Offsets count bytes of the original text. A lexer that folded "\r\n" into one character would
// report every later token one byte early per break, and one that counted characters would slip
// after 'é', which takes two bytes in UTF-8. Mixed "\n", "\r\n" and lone "\r" breaks are covered
// for both lexers.
TEST(HLParserTokens, TokenStartsAreByteOffsetsWhateverTheLineBreaks) {
    const char* texts[] = {
        "alpha = 1\nbeta = 2\n\ngamma(3)\n",
        "alpha = 1\r\nbeta = 2\r\n\r\ngamma(3)",
        "alpha = 1\r\nbeta = 2\ngamma(3)\rdelta = 'é'\r\nz",
        "x = 'ä'\n  y = \"ü\" + zz",
    };
    for (const char* text : texts) {
        for (auto lexer : {TProbeParser::Python, TProbeParser::Dart}) {
            SCOPED_TRACE(std::string(text) + (lexer == TProbeParser::Python ? " (python)" : " (dart)"));
            TProbeParser p(lexer);
            p.RecordTokens = true;
            p.Parse(text);
            // Without this check a lexer that recorded nothing would pass, since the loop below
            // would have no tokens to compare.
            ASSERT_FALSE(p.Seen.empty());
            const std::string s = text;
            for (const TSeenToken& t : p.Seen) {
                // A negative start would turn into a huge size_t in the cast below and make substr
                // throw, so the test stops here instead.
                ASSERT_GE(t.Start, 0);
                EXPECT_EQ(s.substr(size_t(t.Start), t.Text.size()), t.Text) << "at " << t.Start;
            }
        }
    }
}

TEST(HLParserTokens, APathWithACallReadsAsTwoSegments) {
    TProbeParser p(TProbeParser::Python);
    std::unique_ptr<TLangsPathInfo> path;
    // The path is moved into a local of the test, so it outlives both the hook and the root that
    // Parse returns and this test drops.
    p.OnFirst = [&](TProbeParser& q) { path = q.ReadPath(); };
    p.Parse("f(x).y\n");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->Text, "f(x).y");
    ASSERT_EQ(path->SegmentCount(), 2);
    std::string name, args;
    path->GetSegmentName(0, name);
    path->GetSegmentArgs(0, args);
    EXPECT_EQ(name, "f");
    EXPECT_EQ(path->GetSegmentBracket(0), '(');
    EXPECT_EQ(args, "x");
    path->GetSegmentName(1, name);
    EXPECT_EQ(name, "y");
    EXPECT_EQ(path->GetSegmentBracket(1), '\0');
    // HasBrackets describes the path as a whole: it is set by the call on segment 0 although
    // segment 1 has no bracket.
    EXPECT_TRUE(path->HasBrackets);
    std::string segText;
    int32_t start, end;
    // The assertion also guards start and end, which hold no value until GetSegmentItem succeeds.
    ASSERT_TRUE(path->GetSegmentItem(1, segText, start, end));
    // In "f(x).y" the bytes are f 0, ( 1, x 2, ) 3, . 4 and y 5, so the item covers 5 up to but
    // not including 6.
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 6);
}

// ---- values ----

struct TValueCase {
    TProbeParser::TLexer Lexer;
    const char* Text;
    uint8_t Kind;
    // Text that ReadValue hands back, which is not always the source: a bracketed group shrinks to
    // its bracket pair, so "[1, 2]" gives "[]", and "new C(1)" loses its "new".
    const char* ValueText;
    int Segments;  // of the returned path; 0 for none
};

// A plain name and a path are different kinds: "a" is hvName with no path object, while "f(1)" is
// hvPath even with a single segment. Two rows are easy to get wrong: a parenthesised group counts
// as hvBoolean and null as hvObject, so code that switches on the kind must not assume a literal
// true or a brace group.
TEST(HLParserValues, ValuesAreClassified) {
    const TValueCase cases[] = {
        {TProbeParser::Python, "-1", hvNumber, "-1", 0},
        {TProbeParser::Python, "[1, 2]", hvArray, "[]", 0},
        {TProbeParser::Python, "{'a': 1}", hvObject, "{}", 0},
        {TProbeParser::Python, "a.b", hvPath, "a.b", 2},
        {TProbeParser::Python, "a", hvName, "a", 0},
        {TProbeParser::Python, "f(1)", hvPath, "f(1)", 1},
        {TProbeParser::Python, "(1, 2)", hvBoolean, "()", 0},
        {TProbeParser::Python, "'text'", hvString, "'text'", 0},
        {TProbeParser::Python, "42", hvNumber, "42", 0},
        {TProbeParser::Dart, "true", hvBoolean, "true", 0},
        {TProbeParser::Dart, "false", hvBoolean, "false", 0},
        {TProbeParser::Dart, "null", hvObject, "null", 0},
        {TProbeParser::Dart, "new C(1)", hvPath, "C(1)", 1},
        {TProbeParser::Python, "+", hvNone, "", 0},
    };
    for (const TValueCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TProbeParser p(c.Lexer);
        std::string text;
        // Starts at a value no row expects, so a ReadValue that left the kind unwritten would fail
        // the comparison, including on "+", where it returns false but must still report hvNone.
        uint8_t kind = 99;
        std::unique_ptr<TLangsPathInfo> path;
        bool ok = false;
        p.OnFirst = [&](TProbeParser& q) { ok = q.ReadValue(text, kind, path); };
        p.Parse(c.Text);
        EXPECT_EQ(ok, c.Kind != hvNone);
        EXPECT_EQ(kind, c.Kind);
        EXPECT_EQ(text, c.ValueText);
        EXPECT_EQ(path ? path->SegmentCount() : 0, c.Segments);
    }
}

// ReadValue reports hvFunction without consuming "def". ReadFunction starts on that word, as the
// parameter tests below call it, so a caller can pass straight from one to the other.
TEST(HLParserValues, TheFunctionWordLeavesTheLexerOnIt) {
    TProbeParser p(TProbeParser::Python);
    uint8_t kind = 0;
    std::string text, after;
    std::unique_ptr<TLangsPathInfo> path;
    p.OnFirst = [&](TProbeParser& q) {
        q.ReadValue(text, kind, path);
        after = q.TokenString();
    };
    p.Parse("def f(): pass\n");
    EXPECT_EQ(kind, hvFunction);
    EXPECT_EQ(after, "def");
}

// The line break inside the parentheses does not end the call, and blanks and breaks are left out
// of the text: "f(a,\n  k=1)" becomes "f(a,k=1)". A keyword argument stays one argument, with its
// name and value together.
TEST(HLParserValues, ArgumentsOnTheNextLineInLineModeAndKeywordArguments) {
    TProbeParser p(TProbeParser::Python);
    std::unique_ptr<TLangsPathInfo> path;
    p.OnFirst = [&](TProbeParser& q) { path = q.ReadPath(); };
    p.Parse("f(a,\n  k=1)\nafter = 2\n");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->Text, "f(a,k=1)");
    EXPECT_EQ(path->GetSegmentArgCount(0), 2);
    TLangsPathArgInfo arg;
    ASSERT_TRUE(path->GetSegmentArg(0, 1, arg));
    EXPECT_EQ(arg.Text, "k=1");
}

// The ">>" that ends a nested list closes two levels, one per character. A number is not accepted
// as a type argument, so "Map<String, 5>" makes the reader return false, and the test then makes
// no demand on args or on where the lexer stands.
TEST(HLParserValues, GenericArgumentsLoseTheirBlanks) {
    struct Case {
        const char* Text;
        bool Ok;
        const char* Args;
    };
    const Case cases[] = {
        {"Map<String, int> m;", true, "String,int"},
        {"Map<String, List<int>> m;", true, "String,List<int>"},
        {"Map<String, 5> m;", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TProbeParser p(TProbeParser::Dart);
        std::string args, next;
        bool ok = false;
        p.OnFirst = [&](TProbeParser& q) {
            q.NextToken();  // onto "<"
            ok = q.ReadGenericArgs(args);
            // Only ignorable tokens are passed here, so arriving at "m" shows that ReadGenericArgs
            // itself consumed the closing ">".
            q.SkipIgnorables();
            next = q.TokenString();
        };
        p.Parse(c.Text);
        EXPECT_EQ(ok, c.Ok);
        if (c.Ok) {
            EXPECT_EQ(args, c.Args);
            EXPECT_EQ(next, "m");
        }
    }
}

// ---- parameter lists ----

std::vector<const THLAstVar*> Params(const THLAstNode* fn) {
    std::vector<const THLAstVar*> r;
    for (auto& c : fn->Children)
        if (c->Kind == nkVar) r.push_back(static_cast<const THLAstVar*>(c.get()));
    return r;
}

TEST(HLParserParams, NameFirstParameterLists) {
    TProbeParser p(TProbeParser::Python);
    THLAstFunction* fn = nullptr;
    p.OnFirst = [&](TProbeParser& q) { q.ReadFunction(fn); };
    // The root has to stay in a local: fn points into the tree it owns and would dangle if the
    // result were dropped.
    auto root = p.Parse("def f(a, b: T = 1, *args):\n    pass\n");
    ASSERT_TRUE(fn);
    EXPECT_EQ(fn->Name, "f");
    EXPECT_EQ(fn->Params, "(a, b: T = 1, *args)");
    auto params = Params(fn);
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[0]->Name, "a");
    EXPECT_EQ(params[0]->VarKind, vkParameter);
    EXPECT_EQ(params[1]->Name, "b");
    EXPECT_EQ(params[1]->TypeName, "T");
    EXPECT_EQ(params[1]->Value, "1");
    EXPECT_EQ(params[1]->ValueKind, hvNumber);
    EXPECT_EQ(params[2]->Name, "args");
    // The star goes to Prefix, so Name can be compared with uses of the parameter in the body.
    EXPECT_EQ(params[2]->Prefix, "*");
    // Each parameter node covers its name.
    EXPECT_EQ(params[1]->StartPos, 9);
    // In "def f(a, b" the b is byte 9, and EndPos is one past the name, so the annotation and
    // default lie outside the node's range.
    EXPECT_EQ(params[1]->EndPos, 10);
}

// The text in Params and the child nodes differ on purpose: self stays in the text but gets no
// node. Line breaks, tabs and runs of blanks shrink to one blank in the text. "List[int]" is kept
// whole there, while the node's TypeName is only "List", and the return type after "->" appears in
// neither.
TEST(HLParserParams, SelfMakesNoNodeAndTheLastParameterKeepsItsAnnotation) {
    struct Case {
        const char* Text;
        const char* Params;
        std::vector<std::pair<std::string, std::string>> Nodes;  // name, type
    };
    const Case cases[] = {
        {"def m(self, x):\n  pass\n", "(self, x)", {{"x", ""}}},
        {"def m(self):\n  pass\n", "(self)", {}},
        {"def f(a: int, b: str) -> int:\n  pass\n", "(a: int, b: str)", {{"a", "int"}, {"b", "str"}}},
        {"def f(a,\n      b,\n\tc):\n  pass\n", "(a, b, c)", {{"a", ""}, {"b", ""}, {"c", ""}}},
        {"def f(a: List[int], **kw):\n  pass\n", "(a: List[int], **kw)", {{"a", "List"}, {"kw", ""}}},
        {"def f():\n  pass\n", "()", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TProbeParser p(TProbeParser::Python);
        THLAstFunction* fn = nullptr;
        p.OnFirst = [&](TProbeParser& q) { q.ReadFunction(fn); };
        auto root = p.Parse(c.Text);
        ASSERT_TRUE(fn);
        EXPECT_EQ(fn->Params, c.Params);
        std::vector<std::pair<std::string, std::string>> nodes;
        for (const THLAstVar* v : Params(fn)) nodes.emplace_back(v->Name, v->TypeName);
        EXPECT_EQ(nodes, c.Nodes);
    }
}

TEST(HLParserParams, TypeFirstParameterLists) {
    TProbeParser p(TProbeParser::Dart);
    // The test owns this function and never attaches it to the tree, so ReadTypedParams has to
    // work on any node it is given, and the parameter nodes become its children.
    auto fn = std::make_unique<THLAstFunction>("f", "");
    THLAstFunction* f = fn.get();
    bool ok = false;
    std::string after;
    p.OnFirst = [&](TProbeParser& q) {
        q.NextToken();  // onto "("
        ok = q.ReadTypedParams(f, true);
        after = q.TokenString();
    };
    auto root = p.Parse("f(int a, {bool b = false, required String  c}) => a;");
    EXPECT_TRUE(ok);
    EXPECT_EQ(f->Params, "(int a, {bool b = false, required String c})");
    // The reader ends past ")" and the blank after it. The token is "=" and not "=>", because each
    // punctuation character stands alone.
    EXPECT_EQ(after, "=");
    auto params = Params(f);
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0]->Name, "a");
    EXPECT_EQ(params[0]->TypeName, "int");
    // The braced group of named parameters becomes a single node called "{}", so three declared
    // parameters give two nodes.
    EXPECT_EQ(params[1]->Name, "{}");
}

// ---- brackets and scopes ----

TEST(HLParserBrackets, PopBracketNeverUnwindsTheRoot) {
    TProbeParser p(TProbeParser::Dart);
    size_t depthAfterPop = 0, scopesAfter = 0;
    p.OnFirst = [&](TProbeParser& q) {
        q.PopBracket();
        q.PopScope();
        depthAfterPop = q.BracketDepth();
        scopesAfter = q.ScopeDepth();
    };
    size_t finalDepth = 0;
    p.OnToken = [&](TProbeParser& q) {
        q.TrackBrace();
        finalDepth = q.BracketDepth();
    };
    auto root = p.Parse("}}}\n} } }\n");
    EXPECT_EQ(depthAfterPop, 1u);
    EXPECT_EQ(scopesAfter, 1u);
    EXPECT_EQ(finalDepth, 1u);
    EXPECT_EQ(p.CurrentNode, root.get());
}

TEST(HLParserBrackets, ATextEndingInsideBracketsStillGivesTheRoot) {
    TProbeParser p(TProbeParser::Python);
    // Starts as true so that the false checked below can only come from SkipBrackets reaching the
    // end of the text.
    bool skipped = true;
    p.OnFirst = [&](TProbeParser& q) {
        q.NextToken();  // onto "("
        skipped = q.SkipBrackets('(', '\0', true, false);
    };
    auto root = p.Parse("f(a, [b,\n c\n");
    EXPECT_FALSE(skipped);
    ASSERT_TRUE(root);
}

// A brace grammar: a name followed by "(" declares a function whose body is the next brace group.
class TBraceGrammar : public TProbeParser {
public:
    TBraceGrammar() : TProbeParser(Dart) {}
    // Functions in the order they were declared. The tree owns the nodes, so these pointers are
    // valid only while the root lives.
    std::vector<THLAstFunction*> Functions;
    bool ProcessToken() override {
        if (Kind() == 16) NextToken();
        if (Kind() == 1 && PeekNextChar() == '(') {
            MarkToken();
            // The node is made while the lexer is still on the name, since TokenString supplies
            // it; after NextToken the name is gone.
            auto* fn = AddNode(NodeClasses.Function(TokenString(), ""));
            Functions.push_back(fn);
            NextToken();
            ReadTypedParams(fn, true);
            // A call such as "after();" has no brace here: it still gets a node, but no scope is
            // opened for it.
            if (IsSymbol('{')) {
                Highlighter()->Next();
                // Read after stepping over the brace, so the scope starts at the first byte of the
                // body.
                fn->ScopeStart = TokenStartPos();
                // Both pushes are needed. The bracket entry ties the closing brace to fn, so that
                // TrackBrace can end the right scope, and the scope entry makes nodes added from
                // now on children of fn.
                PushBracket('{', fn);
                PushScope(fn);
            }
            return true;
        }
        if (Kind() == 20 && TrackBrace()) return true;
        SkipStatement();
        return true;
    }
};

TEST(HLParserBrackets, BracesLeaveTheScopeOfTheFunctionWhoseBraceCloses) {
    const std::string text =
        "outer() {\n"
        "  if (x) { y(); { z; } }\n"
        "  inner(int a) { w; }\n"
        "  tail;\n"
        "}\n"
        "after();\n";
    TBraceGrammar g;
    auto root = g.Parse(text);
    // Outer, inner and after are the three; the y() inside the if body makes no function.
    ASSERT_EQ(g.Functions.size(), 3u);
    THLAstFunction* outer = g.Functions[0];
    THLAstFunction* inner = g.Functions[1];
    EXPECT_EQ(outer->Parent, root.get());
    EXPECT_EQ(inner->Parent, outer);
    EXPECT_EQ(g.Functions[2]->Name, "after");
    EXPECT_EQ(g.Functions[2]->Parent, root.get());
    // The body is the range from ScopeStart up to ScopeEnd. In "outer() {" the brace is byte 8, so
    // the scope starts at 9, and ScopeEnd is the position of the closing brace itself.
    EXPECT_EQ(outer->ScopeStart, int32_t(text.find('{') + 1));
    EXPECT_EQ(outer->ScopeEnd, int32_t(text.rfind('}')));
    EXPECT_EQ(inner->ScopeEnd, int32_t(text.find("}\n  tail")));
    EXPECT_EQ(g.CurrentNode, root.get());
    EXPECT_EQ(g.BracketDepth(), 1u);
}

// ---- the tree ----

std::atomic<int> GNodesFreed{0};
// Wraps a node class to count destructions. The inherited constructors let it stand in for the
// original in a NodeClasses factory, and the override makes the compiler insist on the virtual
// destructor that deletion through a base pointer needs.
template <class T>
class TCounted : public T {
public:
    using T::T;
    ~TCounted() override { ++GNodesFreed; }
};

std::atomic<int> GPathsFreed{0};
class TCountedPath : public TILangsPathInfo {
public:
    ~TCountedPath() override { ++GPathsFreed; }
};

TEST(HLParserTree, NewNodesAndImportNames) {
    THLAstFunction fn("f", "");
    EXPECT_EQ(fn.Params, "()");
    EXPECT_EQ(fn.ScopeIndex, -1);
    EXPECT_EQ(fn.Kind, nkFunction);
    fn.SetParams("a, b");
    // SetParams adds the parentheses itself, so callers pass the bare list; an empty list still
    // gives "()".
    EXPECT_EQ(fn.Params, "(a, b)");
    fn.SetParams("");
    EXPECT_EQ(fn.Params, "()");
    THLAstImport imp("m", "");
    imp.AddName("a", "", 3, 4);
    imp.AddName("b", "c", 6, 7);
    ASSERT_EQ(imp.Names.size(), 2u);
    // An import name without an alias gets its own name as alias, so lookups can use Alias without
    // a special case.
    EXPECT_EQ(imp.Names[0].Alias, "a");
    EXPECT_EQ(imp.Names[1].Alias, "c");
    EXPECT_EQ(THLAstEnumObject("e", "").Kind, nkEnum);
    EXPECT_EQ(THLAstClass("c", "").Kind, nkClass);
}

TEST(HLParserTree, FreeingAnAssignmentFreesBothPaths) {
    GPathsFreed = 0;
    {
        auto asg = std::make_unique<THLAstAssignment>("a.b", "");
        asg->TargetPath = std::make_unique<TLangsPathInfo>();
        asg->ValuePath = std::make_unique<TLangsPathInfo>();
        // Each path holds a counted object that goes with it.
        int s = asg->TargetPath->InsertSegment("a", "", -1, '\0');
        // TLangsPathInfo has no counter of its own, so a counted object is hung on a segment; it
        // can only be released when the path that holds it is.
        asg->TargetPath->SetSegmentItem(s, "a", 0, 1, IPtr<ILangsPathInfo>(new TCountedPath));
        s = asg->ValuePath->InsertSegment("v", "", -1, '\0');
        asg->ValuePath->SetSegmentItem(s, "v", 4, 5, IPtr<ILangsPathInfo>(new TCountedPath));
        // Zero here shows that the segments hold their own reference, as the temporary IPtr
        // objects are already gone.
        EXPECT_EQ(GPathsFreed, 0);
    }
    EXPECT_EQ(GPathsFreed, 2);
}

TEST(HLParserTree, FreeingTheRootFreesEveryNodeOnce) {
    GNodesFreed = 0;
    {
        TProbeParser p(TProbeParser::Python);
        // The factories are replaced before Parse because the root is itself made through
        // ScopeNode and is one of the nodes counted.
        p.NodeClasses.ScopeNode = [](const std::string& n, const std::string& v) {
            return std::make_unique<TCounted<THLAstScopeNode>>(n, v);
        };
        p.NodeClasses.Function = [](const std::string& n, const std::string& v) {
            return std::make_unique<TCounted<THLAstFunction>>(n, v);
        };
        p.NodeClasses.Var = [](const std::string& n, const std::string& v) {
            return std::make_unique<TCounted<THLAstVar>>(n, v);
        };
        p.NodeClasses.Docs = [](const std::string& n, const std::string& v) {
            return std::make_unique<TCounted<THLAstDocs>>(n, v);
        };
        THLAstFunction* fn = nullptr;
        p.OnFirst = [&](TProbeParser& q) { q.ReadFunction(fn); };
        auto root = p.Parse("def f(a, b):\n  pass\n");
        ASSERT_TRUE(fn);
        // Cross references: the function's docs live under the root, a variable links the function.
        auto* docs = p.AddNode(p.NodeClasses.Docs("", ""), root.get());
        // Docs and Linked are plain references. If either owned its target, docs or fn would be
        // destroyed a second time besides the deletion through its parent.
        fn->Docs = docs;
        auto* var = p.AddNode(p.NodeClasses.Var("v", ""), root.get());
        var->Linked = fn;
        root->Docs = docs;
        EXPECT_EQ(GNodesFreed, 0);
    }
    // root, f, a, b, docs, v
    EXPECT_EQ(GNodesFreed, 6);
}

// ---- bad input ----

// A grammar that tries every reader on every token.
class TGreedyGrammar : public TProbeParser {
public:
    using TProbeParser::TProbeParser;
    // The kind is read once, after the ignorables are skipped, and picks one reader. The brackets
    // that TrackBrace turns down go to SkipBrackets or ReadGenericArgs.
    bool ProcessToken() override {
        SkipIgnorables();
        const int k = Kind();
        if (k >= 1 && k <= 5) {
            ReadAssignmentOrCall();
        } else if (k == 6 && TokenView() == FunctionWord) {
            THLAstFunction* fn;
            ReadFunction(fn);
        } else if (k == 20) {
            if (!TrackBrace()) {
                char c = TokenView()[0];
                if (c == '(' || c == '[') SkipBrackets(c, '\0', false, false);
                else if (c == '<') {
                    std::string args;
                    ReadGenericArgs(args);
                }
            }
        } else if (k == 18 || (k == 17 && RunChar() == '\0')) {
            SkipRange(Highlighter()->RangeKind);
        }
        // True is returned even when no branch took the token, so the loop in Parse has to move on
        // by itself.
        return true;
    }
};

// Only survival is checked: Parse must return, with a node of kind nkRoot. The shape of the tree
// is left open, so recovery can change without touching this test.
TEST(HLParserBadInput, NoCrashNoHangAndARoot) {
    std::string binary;
    // Repeatable bytes without a random source. Because 131 is odd, each run of 256 steps yields
    // every byte value once, starting 7, 138, 13, so the 4096 bytes hold each value 16 times, NUL
    // included.
    for (int i = 0; i < 4096; ++i) binary += char((i * 131 + 7) & 0xFF);
    // Holds a lead byte followed by "(", a three-byte sequence cut short, a broken four-byte one,
    // and the bytes FF and FE, which never occur in UTF-8.
    const std::string invalidUtf8 = "x = '\xC3\x28 \xE2\x82' + f(\xF0\x90\x28\xBC)\n\xFF\xFE y = z\n";
    // About a million unclosed brackets: a reader that recursed once per bracket would run out of
    // stack.
    std::string longLine(1 << 20, '(');
    std::string longBraces;
    // Every third character closes and the other two open, starting with a stray "}", so the
    // bracket stack grows to roughly 175,000 entries.
    for (int i = 0; i < (1 << 19); ++i) longBraces += i % 3 ? "{" : "}";
    // The text with NUL bytes passes its length, 11, because a std::string built from the bare
    // literal would stop after "a".
    const std::string texts[] = {
        binary,
        invalidUtf8,
        longLine,
        longBraces,
        "def f(a, b\n  x = '''never ends\n  more\n",
        "s = \"open\nt = 'open\n/* never closed\n f(",
        "class A(B, C\n  def g(self\n",
        std::string("a\0b = c\0(\0)", 11),
        "\t  \tdef\t f(\t)\t:\n\t    \tpass\n  \tx",
    };
    for (const std::string& text : texts) {
        for (auto lexer : {TProbeParser::Python, TProbeParser::Dart}) {
            TGreedyGrammar g(lexer);
            auto root = g.Parse(text);
            ASSERT_TRUE(root);
            EXPECT_EQ(root->Kind, nkRoot);
        }
    }
}

}  // namespace
