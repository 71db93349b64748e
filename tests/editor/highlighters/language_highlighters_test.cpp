// Every language highlighter of the plain-text, C-family, JavaScript, TypeScript, Java and Dart
// group on a line of one megabyte (the tokens tile the line, nothing hangs, no fold nodes), and
// after random edits (the rescanned ranges match a fresh scan, also where a line depends on the
// lines around it).
#include "editor/highlighters/java_dart.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/plain_text.h"
#include "support/highlighter_checks.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

using namespace orvik;

TEST(LanguageHighlighters, OneMegabyteLine) {
    const std::string chunk =
        "a = {\"x\\\" y\", 'z', `t`, /* c */ /re[/]x/g 0x1FL 12.5e3 } @An #x http:h.org a@b.c r'q\\z' \xC3\xA9\t";
    std::string big;
    // Whole chunks are appended, so the line reaches 1 << 20 = 1,048,576 bytes and passes it by
    // less than one chunk.
    big.reserve(1 << 20);
    while (big.size() < (1u << 20)) big += chunk;
    const hltest::THighlighterFactory makers[] = {
        [] { return CreateHighlighter<TSynFoldIdentHighlighter>(); }, [] { return CreateHighlighter<TSynTextSyn>(); },
        [] { return CreateHighlighter<TSynCBaseSyn>(); },             [] { return CreateHighlighter<TSynJScriptSyn>(); },
        [] { return CreateHighlighter<TSynTypeScriptSyn>(); },        [] { return CreateHighlighter<TSynJavaSyn>(); },
        [] { return CreateHighlighter<TSynDartSyn>(); },
    };
    for (const auto& make : makers) {
        auto hl = make();
        TSynEditStringList lines(big + "\nnext {\n}\n");
        hl->SetCurrentLines(&lines);
        EXPECT_EQ(hl->ScanRanges(), 3) << hl->ClassName();
        std::string errors;
        auto tokens = hltest::LineTokens(*hl, 0, &errors);
        EXPECT_EQ(errors, "") << hl->ClassName();
        // A single token over the whole line would also tile it without errors, so the count shows
        // that the line was really split.
        EXPECT_GT(tokens.size(), 1000u) << hl->ClassName();
        EXPECT_EQ(hl->FoldNodeInfo(0)->Count(), 0) << hl->ClassName();
    }
}

TEST(LanguageHighlighters, RandomEditsMatchAFreshScan) {
    struct TLanguage {
        hltest::THighlighterFactory Make;
        std::vector<std::string> Pieces;
    };
    const TLanguage languages[] = {
        {[] { return CreateHighlighter<TSynTextSyn>(); },
         {"Head", "    a", "        b", "\tc", "# n", "; m", "", "  ", "  d", "\"s\\", "x http://a.b"}},
        {[] { return CreateHighlighter<TSynJScriptSyn>(); },
         {"x = (", "x = a", "/[(]/", "/a)/ + 1", "import a;", "let b;", "{", "}", "`t", "t`", "/* c", "*/", "",
          "// d", "return", "a.", "if"}},
        {[] { return CreateHighlighter<TSynJavaSyn>(); },
         {"class A {", "}", "/*", "/**", "*/", "", "import a.B;", "Foo x;", "`t", "// c", "@A"}},
        {[] { return CreateHighlighter<TSynDartSyn>(); },
         {"import 'a' show b,", "  c;", "part 'p';", "of x;", "'''", "r'''", "class A {", "}", "", "/* c", "*/",
          "var a;", "\"s\\"}},
    };
    // The assertion leaves the test at the first language that fails; the ones after it are not
    // run.
    for (const auto& lang : languages)
        ASSERT_EQ(hltest::RandomEditsMatchFreshScan(lang.Make, lang.Pieces, 17, 25, 200), "");
}
