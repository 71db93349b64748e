// Dart: the grammar's tree, the filled items (with a small SDK laid out in a fresh folder and its
// program reached through a link on PATH), the library's refresh, and the options.
#include "parsers/dart/dart_language.h"
#include "parsers/dart/dart_parser.h"

#include <functional>

#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/parsing/parse_fixture.h"
#include "codemodel/startup/code_model_startup.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "parsers/languages/run_program_hook.h"

#include <gtest/gtest.h>

#include <functional>

#include <filesystem>

using namespace orvik;
using namespace orvik::test;

namespace {

// Depth-first search in document order: a child is tested before its own children, so the first
// match in the text wins. The node passed in is not tested itself and must not be null. The result
// points into the tree, so the caller has to keep the root alive while using it.
THLAstNode* FindNode(THLAstNode* node, uint16_t kind, const std::string& name) {
    for (auto& child : node->Children) {
        if (child->Kind == kind && child->Name == name) return child.get();
        if (THLAstNode* n = FindNode(child.get(), kind, name)) return n;
    }
    return nullptr;
}

// The parser is destroyed on return, while the tests go on reading the tree, so nodes must not
// depend on the parser. They hold offsets into the text; a test that slices by them has to keep
// the same string.
std::unique_ptr<THLAstScopeNode> ParseDart(const std::string& text) {
    TDartParser parser("/src/lib.dart");
    return parser.Parse(text);
}

std::string DocText(const std::string& text, const THLAstNode* node) {
    if (!node || !node->Docs) return "<none>";
    return text.substr(size_t(node->Docs->StartPos), size_t(node->Docs->EndPos - node->Docs->StartPos));
}

// ---- the grammar ----

TEST(DartParser, ImportsAndParts) {
    const std::string text =
        "import 'dart:async' as a;\n"
        "import \"package:x/y.dart\" show A, B hide C;\n"
        "import 'dart:io' deferred as io;\n"
        "part 'p.dart';\n"
        "part of 'lib.dart';\n";
    auto root = ParseDart(text);
    auto* async = FindNode(root.get(), nkImport, "dart:async");
    ASSERT_TRUE(async);
    EXPECT_EQ(async->Value, "a");
    // With an alias present the node's position is the alias and not the import keyword: the first
    // "a;" is at offset 23, right after "as ".
    EXPECT_EQ(async->StartPos, int32_t(text.find("a;")));
    auto* pkg = static_cast<THLAstImport*>(FindNode(root.get(), nkImport, "package:x/y.dart"));
    ASSERT_TRUE(pkg);
    // Without an "as" clause Value stays empty; the name of the import is the quoted path without
    // its quotes, whichever quote character was used.
    EXPECT_TRUE(pkg->Value.empty());
    EXPECT_TRUE(pkg->Names.empty()) << "show and hide lists are not recorded";
    ASSERT_TRUE(FindNode(root.get(), nkImport, "dart:io"));
    EXPECT_EQ(FindNode(root.get(), nkImport, "dart:io")->Value, "io");
    EXPECT_TRUE(FindNode(root.get(), nkPart, "p.dart"));
    EXPECT_FALSE(FindNode(root.get(), nkPart, "lib.dart")) << "a part-of directive is no part";
    int nodes = 0;
    // Counts direct children of the root: three imports and one part make 4, so a node added for
    // the part-of line or for a name in a show list would be noticed here.
    for (auto& c : root->Children) nodes += c->Kind == nkImport || c->Kind == nkPart;
    EXPECT_EQ(nodes, 4);
}

TEST(DartParser, ClassesFunctionsAndVariables) {
    const std::string text =
        "abstract class Shape extends Base with M implements I {\n"
        "  final int width;\n"
        "  static const double ratio = 1.5;\n"
        "  Shape(this.width);\n"
        "  const Shape.square(int w) : width = w;\n"
        "  factory Shape.make(int w) => Square(w);\n"
        "  double area() {\n"
        "    if (width > 0) { return width * ratio; }\n"
        "    return 0.0;\n"
        "  }\n"
        "}\n"
        "int f(int a, {bool b}) => a;\n"
        "var x = 1, y = 'a';\n"
        "final int z = 2;\n"
        "Map<String, int> m;\n"
        "String _hidden() { return ''; }\n";
    auto root = ParseDart(text);
    auto* shape = static_cast<THLAstClass*>(FindNode(root.get(), nkClass, "Shape"));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->Flags & 2, 2);
    // The extends, with and implements clauses have to be read past to reach the class body, but
    // they leave both base fields empty.
    EXPECT_TRUE(shape->BaseName.empty());
    EXPECT_TRUE(shape->BaseNames.empty());
    // A class scope starts on its opening brace, whereas a function scope, checked further down,
    // starts one character after it. Both end on the closing brace. Code that compares positions
    // with these ranges depends on that difference.
    EXPECT_EQ(shape->ScopeStart, int32_t(text.find('{')));
    EXPECT_EQ(shape->ScopeEnd, int32_t(text.find("}\nint f")));
    // An instance field marked final and a static const field are both stored as constants,
    // directly under the class.
    for (const char* member : {"width", "ratio"}) {
        auto* v = FindNode(root.get(), nkVar, member);
        ASSERT_TRUE(v) << member;
        EXPECT_EQ(v->Parent, shape) << member;
        EXPECT_EQ(static_cast<THLAstVar*>(v)->VarKind, vkConstant) << member;
    }
    EXPECT_EQ(FindNode(root.get(), nkVar, "width")->TypeName, "int");
    EXPECT_EQ(FindNode(root.get(), nkVar, "ratio")->TypeName, "double");
    // Named constructors are stored under the part after the dot, so "Shape.square" is found as
    // "square". They sit beside ordinary methods as children of the class.
    for (const char* fn : {"square", "make", "area"}) {
        auto* n = FindNode(root.get(), nkFunction, fn);
        ASSERT_TRUE(n) << fn;
        EXPECT_EQ(n->Parent, shape) << fn;
    }
    // A factory has no written return type; its type is taken from the class name before the dot.
    EXPECT_EQ(FindNode(root.get(), nkFunction, "make")->TypeName, "Shape");
    auto* area = static_cast<THLAstFunction*>(FindNode(root.get(), nkFunction, "area"));
    EXPECT_EQ(area->TypeName, "double");
    EXPECT_EQ(area->ScopeStart, int32_t(text.find("{\n    if") + 1));
    // The body holds an inner if block, so its scope must run past that block's brace to the
    // method's own. The searched text begins with the method's brace, followed by the one that
    // closes the class.
    EXPECT_EQ(area->ScopeEnd, int32_t(text.find("}\n}\nint f")));

    auto* f = static_cast<THLAstFunction*>(FindNode(root.get(), nkFunction, "f"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Parent, root.get());
    EXPECT_EQ(f->TypeName, "int");
    EXPECT_EQ(f->ScopeStart, NoScopePos) << "an arrow body has no scope";
    // The optional group counts as a single parameter named "{}", so f has two children, although
    // three names could be expected from the braces and the two declarations.
    ASSERT_EQ(f->Children.size(), 2u);
    EXPECT_EQ(f->Children[0]->Name, "a");
    EXPECT_EQ(f->Children[0]->TypeName, "int");
    EXPECT_EQ(f->Children[1]->Name, "{}");

    // One row per top-level variable: expected declared type, constant or variable, and the kind
    // of value read from the initializer.
    struct Var {
        const char* Name;
        const char* Type;
        uint8_t Kind, ValueKind;
    };
    // A single var statement yields both x and y, each with the kind of its own initializer and an
    // empty type. The type of m loses its arguments, so "Map<String, int>" is stored as "Map", and
    // having no initializer gives hvNone.
    const Var vars[] = {{"x", "", vkVariable, hvNumber}, {"y", "", vkVariable, hvString},
                        {"z", "int", vkConstant, hvNumber}, {"m", "Map", vkVariable, hvNone}};
    for (const Var& v : vars) {
        SCOPED_TRACE(v.Name);
        auto* n = static_cast<THLAstVar*>(FindNode(root.get(), nkVar, v.Name));
        ASSERT_TRUE(n);
        EXPECT_EQ(n->Parent, root.get());
        EXPECT_EQ(n->TypeName, v.Type);
        EXPECT_EQ(n->VarKind, v.Kind);
        EXPECT_EQ(n->ValueKind, v.ValueKind);
    }
    EXPECT_TRUE(FindNode(root.get(), nkFunction, "_hidden"));
}

TEST(DartParser, DocComments) {
    const std::string text =
        "/// The library.\n"
        "library lib;\n"
        "/// A function.\n"
        "void f() {}\n"
        "/**\n"
        " * A class\n"
        " */\n"
        "class C {}\n"
        "/** Not documentation. */\n"
        "int g() => 1;\n";
    auto root = ParseDart(text);
    // The comment before the library directive belongs to the root node. For a line comment the
    // range starts right after the three slashes, so the leading blank is part of the result.
    EXPECT_EQ(DocText(text, root.get()), " The library.");
    EXPECT_EQ(DocText(text, FindNode(root.get(), nkFunction, "f")), " A function.");
    // For a block comment the range leaves out the opening and closing marks but keeps everything
    // between them, including line breaks and the star on the inner line. Whoever shows the text
    // has to strip those.
    EXPECT_EQ(DocText(text, FindNode(root.get(), nkClass, "C")), "\n * A class\n ");
    EXPECT_EQ(DocText(text, FindNode(root.get(), nkFunction, "g")), "<none>");
}

TEST(DartParser, RangesNeverEndBeforeTheyStart) {
    const std::string samples[] = {
        "void f(int e {", "void f(int e {\n}", "void f(int a, {bool b) {}", "void f({int a}, int e {",
        "class C { void m(int x { } }", "int f(int a, {bool b}) => a;",
    };
    // A std::function is used because the lambda calls itself, capturing its own variable by
    // reference. It checks all descendants, but not the root it is given, for a start no later
    // than the end and an end within the text.
    std::function<void(THLAstNode*, const std::string&)> check = [&](THLAstNode* node, const std::string& text) {
        for (auto& child : node->Children) {
            EXPECT_LE(child->StartPos, child->EndPos) << child->Name << " in " << text;
            EXPECT_LE(child->EndPos, int32_t(text.size())) << child->Name << " in " << text;
            check(child.get(), text);
        }
    };
    // The temporary tree lives until the end of the full expression, so the raw pointer stays
    // valid throughout the recursive check.
    for (const std::string& text : samples) check(ParseDart(text).get(), text);
    // The parameter before an unclosed group keeps its own name's range.
    const std::string text = "void f(int e {";
    auto root = ParseDart(text);
    THLAstNode* e = FindNode(root.get(), nkVar, "e");
    ASSERT_TRUE(e);
    // Searching from offset 7 begins after "void f(" and finds the parameter at 11. Its range is
    // therefore 11 to 12, untouched by the brace that follows and is never closed.
    EXPECT_EQ(e->StartPos, int32_t(text.find('e', 7)));
    EXPECT_EQ(e->EndPos, e->StartPos + 1);
}

TEST(DartParser, BadInputParsesWithoutACrash) {
    const std::string samples[] = {
        "import 'dart:async' as a;\npart 'p.dart';\nabstract class S extends B {\n  final int w;\n"
        "  const S.sq(int w) : w = w;\n  factory S.make(int w) => S(w);\n  double area() { return 1.0; }\n}\n"
        "int f(int a, {bool b}) => a;\nvar x = 1, y = 'a';\nMap<String, int> m;\n/** doc\n */\nclass C {}\n",
        "/* never closed\n class A {",
        "var s = 'open\nclass B { void m( { [",
    };
    // Cuts each sample after 0, 10, 20 and so on bytes, so parsing stops inside strings, comments,
    // parameter lists and bodies. Even the empty text has to give a root node.
    for (const std::string& sample : samples)
        for (size_t cut = 0; cut <= sample.size(); cut += 10) ASSERT_TRUE(ParseDart(sample.substr(0, cut)));
    std::string braces;
    // Four opening braces for each closing one leave about 629,000 levels open at the end of the
    // megabyte. A parser that recursed once per brace would risk running out of stack here.
    for (int i = 0; i < (1 << 20); ++i) braces += i % 5 == 4 ? '}' : '{';
    EXPECT_TRUE(ParseDart(braces));
    // The opposite extreme: closing braces with nothing open must not take the parser above its
    // root scope.
    EXPECT_TRUE(ParseDart(std::string(1 << 20, '}')));
}

// ---- the filled items, the library and the options ----

class DartTest : public ParseTest {
protected:
    // The code model is shut down first so that nothing from an earlier test remains. The program
    // folder, the SDK and the link are laid out before RegisterDartLanguage and StartChecker, so
    // whatever those look up is already in place.
    void SetUp() override {
        CodeModelShutDown();
        ParseTest::SetUp();
        // The program's Data folder is the source tree's.
        OldProgram = GetProgramFolder();
        const std::string prog = User.Tmp.Path() + "/prog/";
        std::filesystem::create_directories(prog);
        std::filesystem::create_directory_symlink(std::string(ORVIK_SOURCE_DIR) + "/data", prog + "data");
        SetProgramFolder(prog);
        // A small SDK, its program reached through a link on PATH.
        Sdk = User.Tmp.Path() + "/sdk/";
        // A shell script stands in for the Dart program and answers just the --version argument,
        // so no installed Dart is needed. Mode 0755 matters because the script has to be
        // executable.
        TIsolatedUser::WriteFile(Sdk + "bin/dart",
                                 "#!/bin/sh\n[ \"$1\" = --version ] && echo \"Dart SDK version: 3.1.0 (stable)\"\n", 0755);
        TIsolatedUser::WriteFile(Sdk + "lib/async/async.dart", "library dart.async;\nclass Future {}\n");
        TIsolatedUser::WriteFile(Sdk + "lib/core/core.dart", "library dart.core;\n");
        // A library folder without a nofile.dart inside, used to show that a folder alone does not
        // make a module.
        std::filesystem::create_directories(Sdk + "lib/nofile");
        // The lib folder lies beside the script's real place and not beside this link, so the
        // library has to follow the link to find it.
        std::filesystem::create_symlink(Sdk + "bin/dart", User.Bin + "/dart");
        SetDefaultRunProgramLookup(nullptr);
        RegisterDartLanguage();
        StartChecker();
    }
    // The lookup hook and the program folder are process-wide. They are put back so that a later
    // test does not keep using a lambda or a folder that belonged to this one.
    void TearDown() override {
        ParseTest::TearDown();
        CodeModelShutDown();
        SetDefaultRunProgramLookup(nullptr);
        SetProgramFolder(OldProgram);
    }
    // Writes the file, then parses it through the checker. The lambda captures f by reference and
    // the items are read straight afterwards, so this relies on Run returning after the parse has
    // finished.
    IPtr<ILangsFileItems> FillDart(const std::string& name, const std::string& text) {
        IPtr<ILangsFile> f = Get(Write(name, text));
        Checker->Run([&] { ParseFileItems(f, 0, Checker.get(), nullptr); });
        return Items(f);
    }
    // Linear search giving the first index, or -1 when nothing matches. A negative kind accepts
    // any item; pass a kind where one name may stand for several things.
    static int32_t Find(const IPtr<ILangsFileItems>& items, const std::string& name, int kind = -1) {
        for (int32_t i = 0; i < items->Count(); ++i)
            if (items->GetItem(i)->Name == name && (kind < 0 || items->GetItem(i)->Kind == kind)) return i;
        return -1;
    }
    std::string OldProgram, Sdk;
};

TEST_F(DartTest, LibraryFindsTheSdkThroughTheProgramsLink) {
    TDartLib* lib = GetDartLib();
    // The reported program stays the path of the link, while the library folder is worked out from
    // the link's target. The version is the bare number cut from "Dart SDK version: 3.1.0
    // (stable)".
    EXPECT_EQ(lib->DartExe(), User.Bin + "/dart");
    EXPECT_EQ(lib->DartVersion(), "3.1.0");
    EXPECT_EQ(lib->DartLibDir(), Sdk + "lib/");

    IPtr<ILangsFile> file = TILangsFile::Create(Folder + "main.dart");
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(file);
    // The items are never filled here: the lookups below need the library and a folder, not a
    // parsed file.
    TDartLibData data(items.get());
    TCodeCompletionRec request;
    EXPECT_TRUE(data.FillModuleNames(request, Folder));
    std::vector<std::string> names;
    for (int i = 0; i < request.List().Count(); ++i) names.push_back(request.List().Get(i));
    // A module is offered when its folder holds a file of the same name, as lib/async/async.dart
    // does; nofile has none and is left out.
    EXPECT_EQ(names, (std::vector<std::string>{"dart:async", "dart:core"}));
    std::string found;
    EXPECT_TRUE(data.ResolveModuleFile("dart:async", found, Folder));
    EXPECT_EQ(found, Sdk + "lib/async/async.dart");
    EXPECT_FALSE(data.ResolveImportName("dart:nofile", found, Folder));
    EXPECT_FALSE(data.ResolveImportName("package:x/y.dart", found, Folder));
    // The folder may be given with or without a trailing slash, as this call and the next one
    // show. On failure the output is cleared, so the core path found here does not linger in it.
    EXPECT_TRUE(data.FindPackageFile(Sdk + "lib/core", found));
    EXPECT_EQ(found, Sdk + "lib/core/core.dart");
    EXPECT_FALSE(data.FindPackageFile(Sdk + "lib/nofile/", found));
    EXPECT_TRUE(found.empty());

    // Another program, then none: the fields follow and the Dart models are marked each time.
    IPtr<ILangsFile> cached = Get(Write("a.dart", "var a = 1;\n"));
    // Clears the flag so that finding it set later can be put down to the event alone.
    cached->SetModified(false);
    const std::string other = User.Tmp.Path() + "/other/bin/dart";
    TIsolatedUser::WriteFile(other, "#!/bin/sh\necho \"Dart VM version: 2.19.6\"\n", 0755);
    // The lambda refers to the local variable, so it has to be replaced before the test returns;
    // the second lookup below does so.
    SetDefaultRunProgramLookup([&](uint8_t) { return other; });
    FireRunChoiceChanged(ftDartFiles, true);
    EXPECT_EQ(lib->DartExe(), other);
    EXPECT_EQ(lib->DartVersion(), "2.19.6");
    EXPECT_TRUE(lib->DartLibDir().empty()) << "no lib folder beside it";
    EXPECT_TRUE(cached->GetModified());
    cached->SetModified(false);
    std::filesystem::remove(other);
    // The link in the user's bin folder still exists, so the empty fields show that the library
    // does not fall back to it when the lookup names a program that cannot be found.
    SetDefaultRunProgramLookup([](uint8_t) { return std::string("no-such-dart"); });
    FireRunChoiceChanged(ftDartFiles, true);
    EXPECT_TRUE(lib->DartExe().empty());
    EXPECT_TRUE(lib->DartVersion().empty());
    EXPECT_TRUE(lib->DartLibDir().empty());
    EXPECT_TRUE(cached->GetModified());
}

TEST_F(DartTest, FilledItems) {
    // Written before main.dart is parsed, because the part directive needs the file to exist when
    // the items are filled.
    Write("p.dart", "part of 'main.dart';\nint pub = 1;\nint _priv = 2;\n");
    const std::string text =
        "import 'dart:async' as a;\n"
        "part 'p.dart';\n"
        "abstract class Shape {\n"
        "  final int width;\n"
        "  double area() { return 1.0; }\n"
        "}\n"
        "class Box {\n"
        "  Box(int w);\n"
        "  factory Box.of(int w) => Box(w);\n"
        "}\n"
        "int f(int a, {bool b}) => a;\n"
        "var _x = 1;\n";
    IPtr<ILangsFileItems> items = FillDart("main.dart", text);
    // The kind is given because f also has a parameter called "a".
    int32_t a = Find(items, "a", ikAlias);
    ASSERT_GE(a, 0);
    TLangsVarInfRec* target = nullptr;
    IPtr<ILangsFileItems> targetItems;
    // Following the alias leads to the items of the SDK's own file, which shows that the import
    // was resolved through the library and not just recorded by name.
    ASSERT_TRUE(GetAliasTarget(*items->GetItem(a), target, targetItems));
    EXPECT_EQ(targetItems->GetFileName(), Sdk + "lib/async/async.dart");

    EXPECT_GE(Find(items, "pub", ikAlias), 0);
    EXPECT_EQ(Find(items, "_priv"), -1);

    std::string shape;
    // Classes are stored under an encoded name that includes their module, so the plain "Shape"
    // would not find the class item. The name has to be built from the same items it is looked up
    // in.
    EncodeModuleQualifiedName("Shape", items.get(), shape);
    int32_t cls = Find(items, shape, ikClass);
    ASSERT_GE(cls, 0);
    EXPECT_EQ(Find(items, "Shape", ikFunction), -1) << "an abstract class has no constructor item";
    int32_t area = Find(items, "area");
    ASSERT_GE(area, 0);
    // ParentIndex is an index into this same list, which is why it can be compared with what Find
    // returned.
    EXPECT_EQ(items->GetItem(area)->ParentIndex, cls);
    EXPECT_EQ(items->GetItem(area)->Kind, ikMethod);
    EXPECT_EQ(items->GetItem(Find(items, "width"))->ParentIndex, cls);
    std::string box;
    EncodeModuleQualifiedName("Box", items.get(), box);
    int32_t boxClass = Find(items, box, ikClass);
    ASSERT_GE(boxClass, 0);
    int32_t of = Find(items, "of");
    ASSERT_GE(of, 0);
    // The factory is stored under "of" alone; its link to Box is kept by the parent index.
    EXPECT_EQ(items->GetItem(of)->ParentIndex, boxClass);
    int32_t f = Find(items, "f", ikFunction);
    ASSERT_GE(f, 0);
    EXPECT_EQ(items->GetItem(f)->TypeName, "int");
    // The parameter list is kept as written, with its parentheses and the braces of the optional
    // group.
    EXPECT_EQ(items->GetItem(f)->Params, "(int a, {bool b})");
    for (int32_t i = 0; i < items->Count(); ++i) {
        EXPECT_NE(items->GetItem(i)->Name, "this") << "no receiver variables";
        EXPECT_NE(items->GetItem(i)->Name, "self");
    }
    EXPECT_TRUE(items->GetItem(Find(items, "_x"))->Flags & 0x8000);
}

TEST_F(DartTest, OptionsKeywordsAndPartLines) {
    // The number 19 is the language's id: it selects the Dart options here and is given to the
    // file created below.
    TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(19);
    ASSERT_TRUE(dynamic_cast<TDartOpts*>(opts));
    EXPECT_TRUE(opts->IsKeyword("factory"));
    EXPECT_TRUE(opts->IsKeyword("String"));
    EXPECT_FALSE(opts->IsKeyword("string")) << "case-sensitive";
    EXPECT_EQ(opts->DefaultExt, ".dart");

    IPtr<ILangsFile> file = TILangsFile::Create(Folder + "main.dart", 19);
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(file);
    TLangsItemInfo info;
    info.SetFileItems(items);
    info.LineText = "part 'x.dart';";
    // Column 8 lies inside the quoted name. The answer comes from the line's text; x.dart is never
    // created.
    info.CaretCol = 8;
    opts->FindDeclaration(info);
    // Both bits of 5 must be set, that is 1 and 4. The counterexample below checks that 4 stays
    // clear.
    EXPECT_EQ(info.Flags & 5u, 5u);
    EXPECT_EQ(info.DirectiveText, "x.dart");
    TLangsItemInfo other;
    other.SetFileItems(items);
    // The caret is again inside the quoted name, but "part" is a variable here and not the word
    // that opens the line, so no directive may be reported.
    other.LineText = "var part = 'x.dart';";
    other.CaretCol = 14;
    opts->FindDeclaration(other);
    EXPECT_EQ(other.Flags & 4u, 0u);
}

}  // namespace
