// The Java and Dart highlighters: tokens, comments, numbers, folds, word lists, and the token
// kinds and sub-kinds the Dart parser reads.
#include "editor/highlighters/java_dart.h"
#include "editor/highlighters/keyword_list.h"
#include "support/highlighter_checks.h"

#include <gtest/gtest.h>

using namespace orvik;

namespace {

template <class T>
using TScanned = hltest::TScannedText<T>;

struct TTokenCase {
    // May hold several lines; the whole text is scanned, so a line can be checked with a comment
    // or string carried in from above.
    const char* Text;
    int Line;
    const char* Expected;
};

// Kind, sub-kind and text of every token of a line but spaces.
std::string KindsAndSubKinds(TSynCommonFoldHighlighter& hl, int line) {
    std::string out;
    hl.StartAtLineIndex(line);
    for (; !hl.GetEol(); hl.Next()) {
        if (hl.GetTokenKind() == tkSpace) continue;
        // Written as text=kind/sub-kind, so the token "=" itself prints as "==20/0". The sub-kind
        // belongs to the current token and has to be read before Next moves on.
        out += (out.empty() ? "" : " ") + hl.GetToken() + "=" + std::to_string(hl.GetTokenKind()) + "/" +
               std::to_string(hl.TokenSubKind);
    }
    return out;
}

}  // namespace

TEST(JavaHighlighter, Tokens) {
    const TTokenCase cases[] = {
        {"a >>>= b >>> c >>= d >> e >= f > g", 0, "1:a 20:>>>= 1:b 20:>>> 1:c 20:>>= 1:d 20:>> 1:e 20:>= 1:f 20:> 1:g"},
        {"a <<= b << c <= d < e", 0, "1:a 20:<<= 1:b 20:<< 1:c 20:<= 1:d 20:< 1:e"},
        {"i++ + --j != k == l && m || n ^= o", 0,
         "1:i 20:++ 20:+ 20:-- 1:j 20:!= 1:k 20:== 1:l 20:&& 1:m 20:|| 1:n 20:^= 1:o"},
        {"x = 0x1FL + 1.5e-3 + 10L + .5 + 2E+7", 0, "1:x 20:= 12:0x1FL 20:+ 12:1.5e-3 20:+ 12:10L 20:+ 12:.5 20:+ 12:2E+7"},
        {"1..2", 0, "12:1 20:. 12:.2"},
        {"@Override # $x", 0, "53:@Override 52:# 1:$x"},
        {"a.class; a[0](b), c:d?e~f;", 0, "1:a 20:. 1:class 20:; 1:a 20:[ 12:0 20:] 20:( 1:b 20:) 20:, 1:c 20:: 1:d 20:? 1:e 20:~ 1:f 20:;"},
        {"s = \"a\\\"b\" + 'c'", 0, "1:s 20:= 17:\"a\\\"b\" 20:+ 17:'c'"},
        {"x /= 2 / y // c", 0, "1:x 20:/= 12:2 20:/ 1:y 0:// c"},
        {"int \xC3\xA9t\xC3\xA9 = 1;", 0, "6:int 1:\xC3\xA9t\xC3\xA9 20:= 12:1 20:;"},
        {"/**/ x", 0, "0:/**/ 1:x"},
        {"/** a */ x /* b */", 0, "51:/** a */ 1:x 0:/* b */"},
        {"/**\n * a\n */ x", 1, "51: * a"},
        {"/**\n * a\n */ x", 2, "51: */ 1:x"},
        {"Foo x;", 0, "3:Foo 1:x 20:;"},
        {"final Foo x;", 0, "6:final 3:Foo 1:x 20:;"},
    };
    for (const auto& c : cases) {
        TScanned<TSynJavaSyn> s(c.Text);
        EXPECT_EQ(s.Tokens(c.Line), c.Expected) << c.Text;
    }
}

TEST(JavaHighlighter, Attributes) {
    TScanned<TSynJavaSyn> s("@Override # \x7F /** d */ Foo x;");
    auto& hl = *s.Hl;
    std::vector<TSynHighlighterAttributes*> attrs;
    // Collects the attributes in token order without the spaces, giving seven entries for
    // "@Override", "#", the control byte, the comment, "Foo", "x" and ";".
    for (hl.StartAtLineIndex(0); !hl.GetEol(); hl.Next())
        if (hl.GetTokenKind() != tkSpace) attrs.push_back(hl.GetTokenAttribute());
    const std::vector<TSynHighlighterAttributes*> expected = {hl.AnnotationAttri, hl.InvalidAttri, hl.InvalidAttri,
                                                              hl.DocumentAttri,   hl.IdentTypeAttri, hl.IdentifierAttri,
                                                              hl.SymbolAttri};
    // The vectors hold pointers, so each token must use that very attribute object and not one
    // that merely looks the same.
    EXPECT_EQ(attrs, expected);
    EXPECT_EQ(hl.DocumentAttri->Style(), fsItalic);
    EXPECT_EQ(hl.InvalidAttri->StoredName(), "Invalid symbol");
    EXPECT_EQ(hl.GetLanguageName(), "Java");
    EXPECT_EQ(hl.DefaultFilter, "Java Files (*.java)|*.java");
}

TEST(JavaHighlighter, Folds) {
    struct TCase {
        const char* Text;
        const char* Folds;
    };
    const TCase cases[] = {
        // Only braces fold.
        {"f(\na,\nb[\n1\n]);\nclass A {\n}\n", "5:0-6"},
        // A documentation comment over three lines: kind 51 and one fold.
        {"/**\n * doc\n */\nclass A {}\n", "0:51-2"},
        // Block comments fold with the type of comment runs.
        {"/* a\n b */\nx;\n", "0:1-1"},
        {"import a.B;\nimport a.C;\nimport a.D;\nclass X {}\n", "0:3-2"},
        // An empty line inside a block comment leaves its fold and the enclosing brace alone.
        {"class A {\n  /* a\n\n  b */\n  int x;\n}\n", "0:0-5 1:1-3"},
        {"class A {\n  /* a\n  b */\n  int x;\n}\n", "0:0-4 1:1-2"},
        {"class A {\n  /**\n\n   */\n  int x;\n}\n", "0:0-5 1:51-3"},
        // "/**/" is an empty comment: the class after it folds on its own.
        {"/**/\nclass A {\n  int x;\n}\n", "1:0-3"},
    };
    for (const auto& c : cases) {
        TScanned<TSynJavaSyn> s(c.Text);
        EXPECT_EQ(hltest::MultiLineFolds(*s.Hl), c.Folds) << c.Text;
        EXPECT_EQ(hltest::CheckConsistency([] { return CreateHighlighter<TSynJavaSyn>(); }, c.Text), "") << c.Text;
    }
    TScanned<TSynJavaSyn> doc("/**\n * doc\n */\n");
    // Each line of the comment has to begin with a token of kind 51, which shows that the
    // documentation state is carried over both line ends.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(doc.Tokens(i).substr(0, 3), "51:") << i;
}

TEST(JavaHighlighter, BacktickStringDoesNotLeaveABlockOpen) {
    TScanned<TSynJavaSyn> s("class A {\n  x = `a\n  b`;\n}\nclass B {\n}\n");
    EXPECT_EQ(hltest::MultiLineFolds(*s.Hl), "0:0-3 1:4-2 4:0-5");
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(3), 0);
}

TEST(JavaHighlighter, EveryListedWordHasItsKind) {
    // "const" and "import" stand on a second line because their sub-kind is checked there as well.
    TScanned<TSynJavaSyn> s(
        "abstract assert boolean break byte case catch char class continue default do double else extends false "
        "final finally float for goto if implements instanceof int interface long native new null package private "
        "protected public return short static strictfp super switch synchronized this throw throws transient true "
        "try void volatile while\n"
        "const import");
    int count = 0;
    for (const auto& t : hltest::LineTokens(*s.Hl, 0))
        if (t.Kind != tkSpace) {
            EXPECT_EQ(t.Kind, 6) << t.Text;
            ++count;
        }
    // The loop would also pass on an empty line, so the count proves that all 50 words were seen
    // as separate tokens.
    EXPECT_EQ(count, 50);
    EXPECT_EQ(s.Tokens(1), "6:const 6:import");
    s.Hl->StartAtLineIndex(1);
    EXPECT_EQ(s.Hl->TokenSubKind, TSynJavaSyn::kwLineRun);
    // 50 words on the first line and 2 on the second account for the whole list; a word added to
    // the highlighter must be added to the text too.
    EXPECT_EQ(s.Hl->Keywords().Count(), 52);
}

TEST(JavaHighlighter, Registration) {
    RegisterJavaHighlighters();
    EXPECT_EQ(FindHighlighterClass("TSynJavaSyn"), &TSynJavaSyn::StaticClass());
    // An unregistered name gives a null pointer. The lookup takes no registry object, so this line
    // holds only while nothing run earlier in the same process has registered the Dart class.
    EXPECT_EQ(FindHighlighterClass("TSynDartSyn"), nullptr);
}

TEST(DartHighlighter, Tokens) {
    // In a raw string the backslash is an ordinary character, so r"x\" ends at the quote after it,
    // while 'c\'d' runs on. Lines that continue a triple-quoted string have kind 18. "show" and
    // "hide" are keywords within an import, and "of" after "part"; past the semicolon they are
    // identifiers again.
    const TTokenCase cases[] = {
        {"s = r'a\\nb' + 'c\\'d';", 0, "1:s 20:= 17:r'a\\nb' 20:+ 17:'c\\'d' 20:;"},
        {"s = r\"x\\\" + rest", 0, "1:s 20:= 17:r\"x\\\" 20:+ 1:rest"},
        {"s = '''a\nb\nc''' + x;", 1, "18:b"},
        {"s = '''a\nb\nc''' + x;", 2, "18:c''' 20:+ 1:x 20:;"},
        {"s = r'''a\\\nb'''", 1, "18:b'''"},
        {"String s; int i; List l; void f() { print(x); }", 0,
         "3:String 1:s 20:; 3:int 1:i 20:; 3:List 1:l 20:; 4:void 1:f 20:( 20:) 20:{ 2:print 20:( 1:x 20:) 20:; 20:}"},
        {"import 'a.dart' show A hide B;", 0, "6:import 17:'a.dart' 6:show 3:A 6:hide 1:B 20:;"},
        {"x.show(); show;", 0, "1:x 20:. 1:show 20:( 20:) 20:; 1:show 20:;"},
        {"part of lib; of", 0, "6:part 6:of 1:lib 20:; 1:of"},
        {"class A extends B implements C {", 0, "6:class 3:A 6:extends 3:B 6:implements 3:C 20:{"},
        {"factory A() => null; @deprecated `x`", 0, "6:factory 1:A 20:( 20:) 20:=> 6:null 20:; 51:@deprecated 20:` 1:x 20:`"},
        {"var a b; final c = rar;", 0, "6:var 1:a 1:b 20:; 6:final 1:c 20:= 1:rar 20:;"},
        {"if (true) for (;;) Function", 0, "6:if 20:( 6:true 20:) 6:for 20:( 20:; 20:; 20:) 6:Function"},
    };
    for (const auto& c : cases) {
        TScanned<TSynDartSyn> s(c.Text);
        EXPECT_EQ(s.Tokens(c.Line), c.Expected) << c.Text;
    }
}

TEST(DartHighlighter, KindsAndSubKindsTheParserReads) {
    // One text serves all the checks, one statement group per line, so inserting a line shifts the
    // indexes used below.
    TScanned<TSynDartSyn> s(
        "class A extends B {}\n"
        "import 'x' show y;\n"
        "part 'p';\n"
        "const a = 1; var b; final c; dynamic d; export 'e';\n"
        "abstract static factory null for true\n"
        "// c\n"
        "/* d */ /** e */\n"
        "void print");
    // Words that are not keywords repeat their kind as the sub-kind, as in "A=3/3", and symbols
    // have 0. Keywords share kind 6 and can be told apart only by the sub-kind, so renumbering one
    // changes what the parser sees.
    EXPECT_EQ(KindsAndSubKinds(*s.Hl, 0), "class=6/2000 A=3/3 extends=6/2001 B=3/3 {=20/0 }=20/0");
    EXPECT_EQ(KindsAndSubKinds(*s.Hl, 1), "import=6/2302 'x'=17/0 show=6/2303 y=1/1 ;=20/0");
    EXPECT_EQ(KindsAndSubKinds(*s.Hl, 2), "part=6/2304 'p'=17/0 ;=20/0");
    // These five words share sub-kind 2301, whereas "import" and "part" above have numbers of
    // their own.
    EXPECT_EQ(KindsAndSubKinds(*s.Hl, 3),
              "const=6/2301 a=1/1 ==20/0 1=12/0 ;=20/0 var=6/2301 b=1/1 ;=20/0 final=6/2301 c=1/1 ;=20/0 "
              "dynamic=6/2301 d=1/1 ;=20/0 export=6/2301 'e'=17/0 ;=20/0");
    EXPECT_EQ(KindsAndSubKinds(*s.Hl, 4), "abstract=6/2007 static=6/2008 factory=6/2306 null=6/2014 for=6/2015 true=6/2012");
    EXPECT_EQ(KindsAndSubKinds(*s.Hl, 5), "// c=0/32");
    EXPECT_EQ(KindsAndSubKinds(*s.Hl, 6), "/* d */=0/32 /** e */=0/42");
    EXPECT_EQ(KindsAndSubKinds(*s.Hl, 7), "void=4/4 print=2/2");
    s.Hl->StartAtLineIndex(7);
    // "void" has its own kind, 4, but is drawn with the keyword attribute.
    EXPECT_EQ(s.Hl->GetTokenAttribute(), s.Hl->KeyAttri);
}

TEST(DartHighlighter, EveryListedWordHasItsKind) {
    struct TRow {
        const char* Words;
        const char* Kinds;  // one kind per word: 6, 2, 3, 4 or i (identifier outside its statement)
    };
    TScanned<TSynDartSyn> s(
        "as assert async await break case catch continue covariant default deferred do else enum external finally "
        "Function if in is get library mixin new operator rethrow return set switch sync this throw try while with "
        "yield\n"
        "false true print stderr stdin stdout typedef\n"
        "bool double File Future int List Map String Stream Symbol\n"
        "hide show of void class extends implements interface abstract static super null for factory\n"
        "const dynamic export final var import part");
    // Gives the kinds of a line in word order, each followed by a blank, so the expected strings
    // end with a blank too.
    auto kinds = [&](int line) {
        std::string out;
        for (const auto& t : hltest::LineTokens(*s.Hl, line))
            if (t.Kind != tkSpace) out += std::to_string(t.Kind) + " ";
        return out;
    };
    std::string reserved;
    for (int i = 0; i < 36; ++i) reserved += "6 ";
    EXPECT_EQ(kinds(0), reserved);
    EXPECT_EQ(kinds(1), "6 6 2 2 2 2 2 ");
    EXPECT_EQ(kinds(2), "3 3 3 3 3 3 3 3 3 3 ");
    // "hide", "show" and "of" stand outside their statements here and come out as identifiers,
    // followed by "void" with kind 4 and ten keywords.
    EXPECT_EQ(kinds(3), "1 1 1 4 6 6 6 6 6 6 6 6 6 6 ");
    EXPECT_EQ(kinds(4), "6 6 6 6 6 6 6 ");
}

TEST(DartHighlighter, ImportRunsFold) {
    struct TCase {
        const char* Text;
        const char* Folds;
    };
    const TCase cases[] = {
        {"import 'a';\nimport 'b';\nimport 'c';\nvoid main() {\n}\n", "0:3-2 3:0-4"},
        {"import 'a' show x,\n    y;\nimport 'c';\nvoid main() {}\n", "0:3-2"},
        {"part 'a';\npart 'b';\nmain() {}\n", "0:3-1"},
        {"s = '''a\nb''';\n", "0:4-1"},
        {"f(\n1);\n/* a\n*/\nx;\n", "0:0-1 2:2-3"},
    };
    for (const auto& c : cases) {
        TScanned<TSynDartSyn> s(c.Text);
        EXPECT_EQ(hltest::MultiLineFolds(*s.Hl), c.Folds) << c.Text;
        EXPECT_EQ(hltest::CheckConsistency([] { return CreateHighlighter<TSynDartSyn>(); }, c.Text), "") << c.Text;
    }
    auto dart = CreateHighlighter<TSynDartSyn>();
    EXPECT_EQ(dart->GetLanguageName(), "Dart");
    EXPECT_FALSE(dart->IsFilterStored());
    EXPECT_EQ(dart->AnnotationAttri->Foreground(), clPurple);
}

TEST(JavaDartHighlighter, ConsistencyAndBadInput) {
    std::string binary;
    // Holds each byte value once, including zero, both quote characters and the line-break
    // characters.
    for (int i = 0; i < 256; ++i) binary += char(i);
    // The text with zero bytes is built with an explicit length, because a std::string made from a
    // plain pointer would stop at the first zero and leave just "a".
    const std::string cases[] = {
        "/**\n * doc\n\n */\nimport a.B;\nimport a.C;\n@Override\nclass A {\n  /* c\n\n  */ int x = 0x1FL >>> 2;\n}\n",
        "import 'a' show b,\n  c;\nclass A extends B {\n  var s = r'''x\\\n''' + \"y\\\n\n\";\n}\n",
        binary,
        std::string("a\0b\0/\0{\n}\0/**\0", 15),
        "\xC3\x28 \xA0\xA1 /\xE2\x82/ \xF0\x28\x8C\xBC \xFF\xFE\n\xC3",
        "/* open\n\nx",
        "import 'open\n",
        "`x\n\n",
    };
    // The two lambdas have different types, so the list names THighlighterFactory as its element
    // type to let one loop run both.
    for (const auto& make : std::initializer_list<hltest::THighlighterFactory>{
             [] { return CreateHighlighter<TSynJavaSyn>(); }, [] { return CreateHighlighter<TSynDartSyn>(); }}) {
        for (const auto& text : cases) {
            // On a failure the first 60 bytes identify the text; they are escaped because several
            // cases hold bytes that cannot be printed.
            EXPECT_EQ(hltest::CheckConsistency(make, text), "") << hltest::Escaped(text.substr(0, 60));
            EXPECT_EQ(hltest::CheckConsistency(make, text, TSynLineBreakStyle::CRLF), "");
        }
    }
}
