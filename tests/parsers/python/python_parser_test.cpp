/*
 * Feeds short Python and Cython texts to the parser and checks the syntax tree that comes back:
 * kinds of nodes, names, parents, scopes and documentation. Small helpers search or count nodes in
 * the tree, so most tests need not know where a node sits. Positions are byte offsets into the
 * parsed text, which is why expected values are worked out with find on the same string. The last
 * test looks only for survival on damaged or extreme input.
 */
#include "parsers/python/python_parser.h"

#include "codemodel/items/member_access_paths.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvik;

namespace {

// The file is not read; its name matters because the ending decides whether Cython declarations
// are recognised.
std::unique_ptr<THLAstScopeNode> ParsePython(const std::string& text, const std::string& fileName = "/src/m.py") {
    TPythonParser parser(fileName);
    return parser.Parse(text);
}

// The first node of that kind and name anywhere in the tree, depth first.
THLAstNode* Find(THLAstNode* node, uint16_t kind, const std::string& name) {
    // A child is compared before its own subtree, and the start node itself is not compared at
    // all. The node must not be null, so tests assert a found node before they search below it.
    for (auto& child : node->Children) {
        if (child->Kind == kind && child->Name == name) return child.get();
        if (THLAstNode* n = Find(child.get(), kind, name)) return n;
    }
    return nullptr;
}

// Counts at every depth below the node, but not the node itself.
int CountKind(THLAstNode* node, uint16_t kind) {
    int n = 0;
    for (auto& child : node->Children) n += (child->Kind == kind) + CountKind(child.get(), kind);
    return n;
}

std::string DocText(const std::string& text, const THLAstNode* node) {
    // The marker matches no expected text, so missing documentation shows up as a failed
    // comparison and not as a null access.
    if (!node || !node->Docs) return "<none>";
    return text.substr(size_t(node->Docs->StartPos), size_t(node->Docs->EndPos - node->Docs->StartPos));
}

TEST(PythonParser, DocumentationStrings) {
    struct Case {
        const char* Text;
        const char* Target;  // "" for the module, else the function's name; null: no docs at all
        const char* Doc;
    };
    // A comment ahead of the string does not stop it from documenting the module. A string after
    // other statements documents nothing, and the tree must then hold no documentation node at
    // all.
    const Case cases[] = {
        {"\"\"\"The module.\"\"\"\nx = 1\n", "", "The module."},
        {"# a comment first\n'''Still the module\nover two lines.'''\n", "", "Still the module\nover two lines."},
        {"def f(a):\n    \"\"\"Does f.\"\"\"\n    return a\n", "f", "Does f."},
        {"import os\nx.run()\n\"\"\"Nobody's.\"\"\"\n", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        auto root = ParsePython(c.Text);
        if (!c.Target) {
            EXPECT_FALSE(root->Docs);
            EXPECT_EQ(CountKind(root.get(), nkDocs), 0);
            continue;
        }
        THLAstNode* target = *c.Target ? Find(root.get(), nkFunction, c.Target) : root.get();
        ASSERT_TRUE(target);
        EXPECT_EQ(DocText(c.Text, target), c.Doc);
    }
}

TEST(PythonParser, Imports) {
    const std::string text = "import os.path as p, sys\nfrom . import x\nfrom .. import y\nfrom .m import (a,\n b as c)\n";
    auto root = ParsePython(text);
    std::vector<THLAstImport*> imports;
    for (auto& child : root->Children)
        if (child->Kind == nkImport) imports.push_back(static_cast<THLAstImport*>(child.get()));
    ASSERT_EQ(imports.size(), 3u) << "module names made only of dots make nothing";
    EXPECT_EQ(imports[0]->Name, "os.path");
    // Value is the name the import binds: the alias p here, and for sys, which has no alias, the
    // module name again.
    EXPECT_EQ(imports[0]->Value, "p");
    EXPECT_EQ(imports[1]->Name, "sys");
    EXPECT_EQ(imports[1]->Value, "sys");
    THLAstImport* from = imports[2];
    EXPECT_EQ(from->Name, ".m");
    // In the from form the bound names are in Names, each with its alias, and Value stays empty.
    EXPECT_TRUE(from->Value.empty());
    ASSERT_EQ(from->Names.size(), 2u);
    EXPECT_EQ(from->Names[0].Name, "a");
    EXPECT_EQ(from->Names[0].Alias, "a");
    EXPECT_EQ(from->Names[1].Name, "b");
    EXPECT_EQ(from->Names[1].Alias, "c");
    // An aliased name is positioned at its alias, the c of "b as c", not at b.
    EXPECT_EQ(from->Names[1].StartPos, int32_t(text.find("c)")));
    // The scope reaches from the word import to just past the closing parenthesis.
    EXPECT_EQ(from->ScopeStart, int32_t(text.find("import (")));
    EXPECT_EQ(from->ScopeEnd, int32_t(text.find(')') + 1));
    // Without parentheses there is no scope.
    auto plain = ParsePython("from m import a, b\n");
    ASSERT_EQ(plain->Children.size(), 1u);
    auto* imp = static_cast<THLAstImport*>(plain->Children[0].get());
    EXPECT_EQ(imp->Names.size(), 2u);
    EXPECT_EQ(imp->ScopeStart, NoScopePos);
}

TEST(PythonParser, CythonDeclarationsOnlyInPxdFiles) {
    const std::string text = "cdef int x\ncdef double area(double r)\ncdef enum Color:\n    red\n    green\ny = 2\n";
    auto py = ParsePython(text, "/src/m.py");
    EXPECT_FALSE(Find(py.get(), nkVar, "x"));
    // The upper-case ending shows that the file type is recognised without regard to case.
    auto pxd = ParsePython(text, "/src/m.PXD");
    auto* x = Find(pxd.get(), nkVar, "x");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->TypeName, "int");
    auto* area = static_cast<THLAstFunction*>(Find(pxd.get(), nkFunction, "area"));
    ASSERT_TRUE(area);
    EXPECT_EQ(area->TypeName, "double");
    EXPECT_EQ(area->Params, "(double r)");
    auto* color = Find(pxd.get(), nkEnum, "Color");
    ASSERT_TRUE(color);
    ASSERT_EQ(color->Children.size(), 2u);
    EXPECT_EQ(color->Children[1]->Name, "green");
    EXPECT_TRUE(Find(pxd.get(), nkVar, "y")) << "the line after the enumeration is read";
    // Being a child of the root proves that the enumeration's block was closed before y was read.
    EXPECT_EQ(Find(pxd.get(), nkVar, "y")->Parent, pxd.get());
}

TEST(PythonParser, ScopesFollowTheIndentationBlocks) {
    const std::string text =
        "class A(Base, other.Mixin):\n"
        "    def m(self, v):\n"
        "        x = v\n"
        "        self.y = x\n"
        "\n"
        "    class B:\n"
        "        pass\n"
        "def g():\n"
        "    return A()\n"
        "z = 1\n";
    auto root = ParsePython(text);
    auto* a = static_cast<THLAstClass*>(Find(root.get(), nkClass, "A"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Parent, root.get());
    // The first base has a field of its own; the others follow in BaseNames with their dots kept.
    EXPECT_EQ(a->BaseName, "Base");
    EXPECT_EQ(a->BaseNames, std::vector<std::string>{"other.Mixin"});
    auto* m = static_cast<THLAstFunction*>(Find(root.get(), nkFunction, "m"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Parent, a);
    EXPECT_EQ(m->Params, "(self, v)");
    ASSERT_TRUE(Find(m, nkVar, "x"));
    EXPECT_EQ(Find(m, nkVar, "x")->Parent, m);
    // Assigning to a member makes an assignment node named with its self. prefix, not a variable.
    // Its position is that of y, after the prefix.
    auto* y = Find(m, nkAssignment, "self.y");
    ASSERT_TRUE(y);
    EXPECT_EQ(y->StartPos, int32_t(text.find("y = x")));
    auto* b = Find(root.get(), nkClass, "B");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Parent, a);
    auto* g = static_cast<THLAstFunction*>(Find(root.get(), nkFunction, "g"));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Parent, root.get());
    // The returned expression is kept as a path, from which the function's result can be worked
    // out.
    EXPECT_EQ(g->ValueKind, hvPath);
    ASSERT_TRUE(g->ResultPath);
    EXPECT_EQ(g->ResultPath->Text, "A()");
    EXPECT_EQ(Find(root.get(), nkVar, "z")->Parent, root.get());
    // A class body runs from the end of its line to the end of its last line; a function's from
    // after its name.
    EXPECT_EQ(a->ScopeStart, int32_t(text.find('\n')));
    EXPECT_EQ(a->ScopeEnd, int32_t(text.find("\ndef g")));
    EXPECT_EQ(m->ScopeStart, int32_t(text.find("m(self") + 1));
    // The blank line after the method is not part of its scope, which ends with its last line of
    // code.
    EXPECT_EQ(m->ScopeEnd, int32_t(text.find("\n\n    class B")));
}

TEST(PythonParser, ContinuationsDocCommentsAndTags) {
    // The value of x runs over a backslash and then over an open parenthesis. The #: comment below
    // it documents the variable above, not the function that follows.
    const std::string text =
        "#@varType Foo=x\n"
        "x = \\\n"
        "    make(1,\n"
        "         2)\n"
        "#: the doc of x\n"
        "def f():\n"
        "    #@helpBase inner tags are not read\n"
        "    pass\n";
    auto root = ParsePython(text);
    auto* x = static_cast<THLAstVar*>(Find(root.get(), nkVar, "x"));
    ASSERT_TRUE(x);
    EXPECT_EQ(x->ValueKind, hvPath);
    // The line break and the indentation between the arguments are dropped when the lines are
    // joined.
    EXPECT_EQ(x->Value, "make(1,2)");
    // The text starts right after the colon, so the space is part of it.
    EXPECT_EQ(DocText(text, x), " the doc of x");
    // Only the tag at the top counts; the one inside the function's body makes no node.
    ASSERT_EQ(CountKind(root.get(), nkTagComment), 1);
    EXPECT_TRUE(Find(root.get(), nkTagComment, "@varType Foo=x"));
    EXPECT_TRUE(Find(root.get(), nkFunction, "f"));
}

TEST(PythonParser, ConstructorParametersGoToTheClass) {
    struct Case {
        const char* Params;
        const char* ClassParams;
    };
    // The first parameter is removed together with its comma and the blanks around it, so "self,a"
    // and "  self ,  a=1" give "(a)" and "(a=1)". It has to be the whole word: selfish stays in
    // the list.
    const Case cases[] = {
        {"self, a, b", "(a, b)"},
        {"self", "()"},
        {"self,a", "(a)"},
        {"  self ,  a=1", "(a=1)"},
        {"selfish, a", "(selfish, a)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Params);
        const std::string text = std::string("class C:\n    def __init__(") + c.Params + "):\n        pass\n";
        auto root = ParsePython(text);
        auto* cls = static_cast<THLAstClass*>(Find(root.get(), nkClass, "C"));
        ASSERT_TRUE(cls);
        EXPECT_EQ(cls->Params, c.ClassParams);
    }
}

// Names of the top-level variables, in order.
std::vector<std::string> TopVars(THLAstNode* root) {
    std::vector<std::string> names;
    for (auto& child : root->Children)
        if (child->Kind == nkVar) names.push_back(child->Name);
    return names;
}

TEST(PythonParser, NamesInsideBracketsAreNoVariablesOfTheScope) {
    struct Case {
        const char* Text;
        std::vector<std::string> Vars;
    };
    // Keyword arguments, comprehension variables and lambda defaults must not become variables.
    // LIMIT ends each text to show that the bracket depth is back at zero there. In the last case
    // the parentheses in 'a)' and in the comment close nothing, so z=2 is still an argument of f.
    const Case cases[] = {
        {"_enc = dict(skipkeys=False, allow_nan=True)\nLIMIT = 5\n", {"_enc", "LIMIT"}},
        {"_enc = dict(\n    skipkeys=False,\n    allow_nan=True,\n)\nLIMIT = 5\n", {"_enc", "LIMIT"}},
        {"_enc = dict(skipkeys=False,\n             allow_nan=True)\nLIMIT = 5\n", {"_enc", "LIMIT"}},
        {"run(\n    a=1,\n    b=outer(\n        c=2,\n        d=[e for e in x],\n    ),\n)\nLIMIT = 5\n", {"LIMIT"}},
        {"table = {\n    'k': 1,\n}\nitems = [\n    x,\n]\ns = {\n  y,\n}\nLIMIT = 5\n", {"table", "items", "s", "LIMIT"}},
        {"sorted(xs,\n       key=lambda v=1: v)\nLIMIT = 5\n", {"LIMIT"}},
        {"x = f(\n  'a)',  # q=1 )\n  z=2)\nLIMIT = 5\n", {"x", "LIMIT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        auto root = ParsePython(c.Text);
        EXPECT_EQ(TopVars(root.get()), c.Vars);
    }
}

TEST(PythonParser, ParameterListsThatStartOnTheNextLine) {
    const std::string text =
        "class C:\n"
        "    def __init__(\n"
        "            self,\n"
        "            a,\n"
        "            b=2):\n"
        "        self.a = a\n"
        "    def m(\n"
        "    ):\n"
        "        pass\n";
    auto root = ParsePython(text);
    auto* cls = static_cast<THLAstClass*>(Find(root.get(), nkClass, "C"));
    ASSERT_TRUE(cls);
    // The list is put back on one line: line breaks and indentation between parameters shrink to a
    // single space.
    EXPECT_EQ(cls->Params, "(a, b=2)");
    auto* init = Find(root.get(), nkFunction, "__init__");
    ASSERT_TRUE(init);
    // Parameters are variables of the function itself, without self. The loop below checks that
    // none of them ended up in the class.
    EXPECT_TRUE(Find(init, nkVar, "a"));
    EXPECT_TRUE(Find(init, nkVar, "b"));
    EXPECT_FALSE(Find(init, nkVar, "self"));
    for (auto& child : cls->Children) EXPECT_NE(child->Kind, nkVar) << child->Name;
    // An empty list split over two lines must not hide the function.
    EXPECT_TRUE(Find(root.get(), nkFunction, "m"));
}

TEST(PythonParser, NamesWithLettersBeyondAscii) {
    const std::string text = "grüße = 1\ndef naïve(a):\n    pass\nclass Ünit:\n    pass\nπ2 = 3\n";
    auto root = ParsePython(text);
    EXPECT_TRUE(Find(root.get(), nkVar, "grüße"));
    EXPECT_TRUE(Find(root.get(), nkFunction, "naïve"));
    // Catches a scan that stops at the first byte outside ASCII and cuts naïve down to na.
    EXPECT_FALSE(Find(root.get(), nkFunction, "na"));
    EXPECT_TRUE(Find(root.get(), nkClass, "Ünit"));
    EXPECT_TRUE(Find(root.get(), nkVar, "π2"));
    // A sign that is no letter is still no name.
    auto other = ParsePython("x = a → b\ny = 2\n");
    EXPECT_TRUE(Find(other.get(), nkVar, "y"));
}

TEST(PythonParser, DocumentationStringOnTheDefLine) {
    struct Case {
        const char* Text;
        const char* Doc;
    };
    // The string opens on the def line and may close on a later one. Its text is kept exactly, so
    // the second case begins with the line break.
    const Case cases[] = {
        {"def f(): '''abc\ndef'''\n", "abc\ndef"},
        {"def f(): '''\nx'''\n", "\nx"},
        {"def f(): '''one line'''\n", "one line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::string text = c.Text;
        auto root = ParsePython(text);
        THLAstNode* f = Find(root.get(), nkFunction, "f");
        ASSERT_TRUE(f);
        EXPECT_EQ(DocText(text, f), c.Doc);
        // A std::function is needed because the lambda calls itself. It checks that each node's
        // range runs forwards and ends within the text, whatever its depth.
        std::function<void(THLAstNode*)> check = [&](THLAstNode* n) {
            for (auto& child : n->Children) {
                EXPECT_LE(child->StartPos, child->EndPos);
                EXPECT_LE(child->EndPos, int32_t(text.size()));
                check(child.get());
            }
        };
        check(root.get());
    }
}

TEST(PythonParser, BadInputParsesWithoutACrash) {
    std::string binary;
    // The step 37 is odd, so each run of 256 bytes holds every byte value once, with zero bytes
    // and line ends among them.
    for (int i = 0; i < 5000; ++i) binary += char((i * 37 + 11) & 0xFF);
    // Besides the binary data these are mixed tabs and spaces, an unclosed string, statements cut
    // off after their keyword and an enumeration without a body. The 200000 open parentheses would
    // exhaust the stack of a parser that recursed once for each of them.
    const std::string texts[] = {
        binary,
        "def f(a,\n\t  b):\n \t  x = 1\n\t\ty = '''never\nends\n",
        "class\nclass A(\ndef\nimport\nfrom\nfrom . import\nreturn\n\"\"\"\n",
        "\tif x:\n  \t  def g(): pass\n        \treturn 5\n",
        std::string(200000, '(') + "\n" + std::string(200000, ' ') + "x = 1\n",
        "cdef enum E:\n",
    };
    for (const std::string& text : texts) {
        // Each text goes through all three endings, since the Cython branch is reached only with
        // .pxd.
        for (const char* name : {"/src/a.py", "/src/a.pxd", "/src/a.d.py"}) {
            auto root = ParsePython(text, name);
            // No shape is expected of the tree; the parser just has to come back with a root.
            ASSERT_TRUE(root);
        }
    }
}

}  // namespace
