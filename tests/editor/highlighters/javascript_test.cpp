// The C-family base and the JavaScript and TypeScript highlighters: tokens, regular expressions,
// member names, type guesses, folds, word lists and rescans.
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/keyword_list.h"
#include "support/highlighter_checks.h"

#include <gtest/gtest.h>

using namespace orvik;

namespace {

template <class T>
using TScanned = hltest::TScannedText<T>;

// The first fold opened on a line: its type and end line; {-1, -1} when none.
std::pair<int, int> FirstFold(TSynCommonFoldHighlighter& hl, int line) {
    auto nodes = hl.FoldNodeInfo(line);
    // Asks for both flags: one keeps out nodes that only close a block, the other keeps out blocks
    // that cannot be folded. The first match returns at once, which is why the end line is asked
    // for with fold index 0.
    for (const auto& n : nodes->Nodes())
        if ((n.FoldAction & sfaOpen) && (n.FoldAction & sfaFold)) return {n.FoldType, hl.FoldEndLine(line, 0)};
    return {-1, -1};
}

struct TTokenCase {
    const char* Text;
    // Counted from zero; a later line is chosen where the result depends on how an earlier line
    // ended.
    int Line;
    const char* Expected;
};

}  // namespace

TEST(JScriptHighlighter, Tokens) {
    // A slash after an operand divides, and after an operator, an opening bracket, a comma or
    // "return" it starts a regular expression. The previous token counts across line ends: "/c/i"
    // divides below "a = b" but is an expression two lines below "f(a,". "b /.c/" is an expression
    // although an operand precedes it, because a point follows the slash. Inside "[...]" a slash
    // does not end the expression.
    const TTokenCase cases[] = {
        // Member names: a keyword after '.' is an identifier, also across spaces and a line end.
        {"a.if", 0, "1:a 20:. 1:if"},
        {"a. return;", 0, "1:a 20:. 1:return 20:;"},
        {"a.\n  delete(x)", 1, "1:delete 20:( 1:x 20:)"},
        {"a.b if", 0, "1:a 20:. 1:b 6:if"},
        // Numbers.
        {"x = 0x1F;", 0, "1:x 20:= 12:0x1F 20:;"},
        {"0xg", 0, "12:0 1:xg"},
        {"1..2", 0, "12:1 20:. 20:. 12:2"},
        {"1e5 1.5", 0, "12:1 1:e5 12:1.5"},
        {"12x 0x", 0, "12:12 1:x 12:0 1:x"},
        // Division and regular expressions.
        {"a / b / c", 0, "1:a 20:/ 1:b 20:/ 1:c"},
        {"x = /ab+c/gi;", 0, "1:x 20:= 17:/ab+c/gi 20:;"},
        {"f(/a/)", 0, "1:f 20:( 17:/a/ 20:)"},
        {"return /x/g.test(s)", 0, "6:return 17:/x/g 20:. 1:test 20:( 1:s 20:)"},
        {"x = /[/]x/;", 0, "1:x 20:= 17:/[/]x/ 20:;"},
        {"x = /[\\]/]/;", 0, "1:x 20:= 17:/[\\]/]/ 20:;"},
        {"x = /[/", 0, "1:x 20:= 17:/[/"},
        {"x = /a\\/b/;", 0, "1:x 20:= 17:/a\\/b/ 20:;"},
        {"x /= 2", 0, "1:x 20:/= 12:2"},
        {"n = a /b/ c", 0, "1:n 20:= 1:a 20:/ 1:b 20:/ 1:c"},
        {"a = b\n/c/i", 1, "20:/ 1:c 20:/ 1:i"},
        {"f(a,\n\n  /c/i)", 2, "17:/c/i 20:)"},
        {"a = b / c.d", 0, "1:a 20:= 1:b 20:/ 1:c 20:. 1:d"},
        {"a = b /.c/", 0, "1:a 20:= 1:b 17:/.c/"},
        {"x = a ? /y/ : /z/", 0, "1:x 20:= 1:a 20:? 17:/y/ 20:: 17:/z/"},
        // Symbols.
        {"a <= b << c", 0, "1:a 20:< 20:= 1:b 20:< 20:< 1:c"},
        {"a&&b||c&=d|=e%=f*=g", 0, "1:a 20:&& 1:b 20:|| 1:c 20:&= 1:d 20:|= 1:e 20:%= 1:f 20:*= 1:g"},
        {"f(...a); b=-1", 0, "1:f 20:( 20:... 1:a 20:) 20:; 1:b 20:=- 12:1"},
        // Words.
        {"string number", 0, "1:string 1:number"},
        {"Array Math undefined parseInt", 0, "2:Array 2:Math 2:undefined 2:parseInt"},
        {"let x = new Foo bar", 0, "6:let 1:x 20:= 6:new 1:Foo 1:bar"},
        // Strings and comments.
        {"s = 'a\\'b' + \"c\"", 0, "1:s 20:= 17:'a\\'b' 20:+ 17:\"c\""},
        {"x // c", 0, "1:x 0:// c"},
        {"x /* c */ y", 0, "1:x 0:/* c */ 1:y"},
    };
    for (const auto& c : cases) {
        // Scans each case into its own object, so an unfinished expression such as "/[/" stays
        // within its case.
        TScanned<TSynJScriptSyn> s(c.Text);
        EXPECT_EQ(s.Tokens(c.Line), c.Expected) << c.Text;
    }
}

TEST(JScriptHighlighter, TypeScriptWords) {
    TScanned<TSynTypeScriptSyn> ts("string number as constructor declare type Array");
    // "string", "number" and "type" are keywords here, while the JavaScript cases expect "string
    // number" as two identifiers.
    EXPECT_EQ(ts.Tokens(0), "6:string 6:number 6:as 6:constructor 6:declare 6:type 2:Array");
    // Repeats of JavaScript words keep their first kind and only add list entries.
    auto js = CreateHighlighter<TSynJScriptSyn>();
    auto tsHl = CreateHighlighter<TSynTypeScriptSyn>();
    // The 19 extra entries include words JavaScript lists already, such as "as" and "delete", so
    // this is a count of entries and not of different words.
    EXPECT_EQ(tsHl->Keywords().Count(), js->Keywords().Count() + 19);
    EXPECT_TRUE(tsHl->IsKeyword("string"));
    // The added words must stay out of the plain JavaScript highlighter.
    EXPECT_FALSE(js->IsKeyword("string"));
    EXPECT_EQ(js->GetLanguageName(), "Javascript");
    EXPECT_EQ(tsHl->GetLanguageName(), "TypeScript");
    EXPECT_EQ(js->DefaultFilter, "Javascript Files (*.js)|*.js");
    EXPECT_EQ(tsHl->DefaultFilter, "TypeScript Files (*.ts)|*.ts");
    EXPECT_FALSE(tsHl->IsFilterStored());
    tsHl->DefaultFilter = "TS (*.ts)|*.ts";
    // The filter counts as stored only after it was set to something other than its initial value.
    EXPECT_TRUE(tsHl->IsFilterStored());
}

TEST(JScriptHighlighter, EveryListedWordHasItsKind) {
    struct TWordKind {
        const char* Words;
        int Kind;
    };
    const TWordKind js[] = {
        {"arguments as await break case catch class constructor continue debugger default delete do else enum "
         "extends false finally for from function if implements in instanceof interface new null package private "
         "protected public return static super switch this throw true try typeof void while with yield",
         6},
        {"Array ArrayBuffer AsyncFunction Atomics Boolean DataView Date decodeURI decodeURIComponent encodeURI "
         "encodeURIComponent Error EvalError escape eval Float32Array Float64Array Function Infinity InternalError "
         "Int8Array Int16Array Int32Array Intl isFinite isNaN JSON Generator GeneratorFunction Map Math NaN Number "
         "Object parseFloat parseInt Promise Proxy RangeError Reflect ReferenceError RegExp Set SharedArrayBuffer "
         "SIMD String Symbol SyntaxError TypeError unescape uneval undefined Uint8Array Uint8ClampedArray "
         "Uint16Array Uint32Array URIError WebAssembly WeakMap WeakSet",
         2},
        {"const export import let var", 6},
    };
    const TWordKind ts[] = {
        {"any as boolean constructor declare delete enum from interface get module number namespace of require "
         "set string symbol type",
         6},
    };
    auto check = [](const auto& hl, const TWordKind* rows, std::size_t n, int* count) {
        for (std::size_t r = 0; r < n; ++r) {
            // Only the type of the passed highlighter is used: the pointer is dereferenced inside
            // decltype, and every row is scanned by a new object of that class.
            TScanned<std::remove_reference_t<decltype(*hl)>> s(rows[r].Words);
            for (const auto& t : hltest::LineTokens(*s.Hl, 0)) {
                if (t.Kind == tkSpace) continue;
                EXPECT_EQ(t.Kind, rows[r].Kind) << t.Text;
                // Counts across rows through a pointer, so that the totals below can show that no
                // word was skipped or split.
                ++*count;
            }
        }
    };
    int jsCount = 0, tsCount = 0;
    check(CreateHighlighter<TSynJScriptSyn>(), js, 3, &jsCount);
    check(CreateHighlighter<TSynTypeScriptSyn>(), ts, 1, &tsCount);
    // One term for each row of the table: 45 keywords, 60 built-in names and 5 declaration words.
    EXPECT_EQ(jsCount, 45 + 60 + 5);
    EXPECT_EQ(tsCount, 19);
}

TEST(JScriptHighlighter, DeclarationWordsKeepTheirListKind) {
    TScanned<TSynJScriptSyn> s("const a = 1;");
    s.Hl->StartAtLineIndex(0);
    EXPECT_EQ(s.Hl->GetTokenKind(), 6);
    // By kind, "const" looks like any other keyword; the sub-kind is what sets declaration words
    // apart.
    EXPECT_EQ(s.Hl->TokenSubKind, TSynJScriptSyn::kwDeclaration);
}

TEST(JScriptHighlighter, Folds) {
    struct TFoldCase {
        const char* Text;
        int Line;
        int Type;
        int EndLine;
    };
    const TFoldCase cases[] = {
        {"/* a\nb\nc\nd */\nx", 0, ftBlockComment, 3},
        {"x; /* a\nb */\ny", 0, ftInlineComment6, 1},
        {"import a from 'a';\nimport b from 'b';\nimport c from 'c';\nfoo();", 0, ftLineRun, 2},
        {"var a = 1;\nlet c;\nf();", 0, ftLineRun, 1},
        {"f(\n1,\n[\n2\n]\n)", 0, ftBracket, 5},
        {"f(\n1,\n[\n2\n]\n)", 2, ftBracket, 4},
        {"if (a) {\n  b();\n}", 0, ftBracket, 2},
        {"s = `a\nb\n\nc`;\nx", 0, ftMultiLineString, 3},
        {"// a\n// b\nx", 0, ftCommentRun, 1},
    };
    for (const auto& c : cases) {
        TScanned<TSynJScriptSyn> s(c.Text);
        EXPECT_EQ(FirstFold(*s.Hl, c.Line), std::make_pair(c.Type, c.EndLine)) << c.Text;
    }
}

TEST(JScriptHighlighter, OneLineBlockCommentIsNoFold) {
    TScanned<TSynJScriptSyn> s("/* a */ x\ny");
    auto nodes = s.Hl->FoldNodeInfo(0);
    // The comment opens and closes on the same line, which gives two nodes. The check is fatal, so
    // Item(0) is not read from an empty list.
    ASSERT_EQ(nodes->Count(), 2);
    EXPECT_EQ(nodes->Item(0).FoldType, ftBlockComment);
    EXPECT_TRUE(nodes->Item(0).FoldAction & sfaOneLineOpen);
    EXPECT_FALSE(nodes->Item(0).FoldAction & sfaFoldFold);  // can be hidden, not folded
    // With the block closed again on its own line, the next line starts without an open fold.
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(0), 0);
}

TEST(JScriptHighlighter, CommentSubKindIsTheCharacterAfterTheOpener) {
    TScanned<TSynJScriptSyn> s("/** doc */\n//! x\n/*");
    s.Hl->StartAtLineIndex(0);
    EXPECT_EQ(s.Hl->TokenSubKind, '*');
    s.Hl->StartAtLineIndex(1);
    EXPECT_EQ(s.Hl->TokenSubKind, '!');
    s.Hl->StartAtLineIndex(2);
    // The opener is the last thing in the text, so no character follows it and the sub-kind is 0.
    EXPECT_EQ(s.Hl->TokenSubKind, 0);
}

TEST(JScriptHighlighter, EditOfALineEndRescansTheNextNonBlankLine) {
    TSynEditStringList lines("x = a\n\n  /b/g;\n");
    auto hl = CreateHighlighter<TSynJScriptSyn>();
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    EXPECT_EQ(hltest::JoinedTokens(*hl, 2, " "), "20:/ 1:b 20:/ 1:g 20:;");
    lines.Put(0, "x = (");
    hl->ScanRanges();
    EXPECT_EQ(hltest::JoinedTokens(*hl, 2, " "), "17:/b/g 20:;");
    // The line above keeps its range; the regular expression below it may hide a bracket.
    lines.SetText("f(x,\n\n/a)/\n");
    hl->ScanRanges();
    EXPECT_EQ(hltest::JoinedTokens(*hl, 2, " "), "17:/a)/");
    EXPECT_EQ(hl->FoldBlockEndLevel(2), 1);
    // Ending the line in the operand "y" makes the slashes divide again. The ")" becomes a symbol
    // and closes the bracket, so the fold level changes along with the tokens.
    lines.Put(0, "f(x,y");
    hl->ScanRanges();
    EXPECT_EQ(hltest::JoinedTokens(*hl, 2, " "), "20:/ 1:a 20:) 20:/");
    EXPECT_EQ(hl->FoldBlockEndLevel(2), 0);
    EXPECT_EQ(hltest::CheckConsistency([] { return CreateHighlighter<TSynJScriptSyn>(); }, "x = a\n/[(]/\ny\n"), "");
}

TEST(CFamilyHighlighter, TypeGuessAndFlags) {
    // An identifier is taken for a type when another follows on the same line. "Foo" with "bar" on
    // the next line stays kind 1, and the JavaScript cases expect no guess at all for "Foo bar".
    TScanned<TSynCBaseSyn> s("Foo x;\nFoo x, y;\nreturn a;\nFoo\n  bar;");
    EXPECT_EQ(s.Tokens(0), "3:Foo 1:x 20:;");
    EXPECT_EQ(s.Tokens(1), "3:Foo 1:x 20:, 1:y 20:;");
    EXPECT_EQ(s.Tokens(3), "1:Foo");
    EXPECT_EQ(s.Hl->IdentTypeAttri->Caption(), "Identifier Type");
    s.Hl->StartAtLineIndex(0);
    EXPECT_EQ(s.Hl->GetTokenAttribute(), s.Hl->IdentTypeAttri);
    // The member-name mark is kept in the range across a line end.
    TScanned<TSynCBaseSyn> m("a.\n");
    // The stored range is reached through a base type, and static_cast does not check it, so this
    // is valid only while the highlighter stores TSynCommonFoldRange objects.
    auto* r = static_cast<const TSynCommonFoldRange*>(m.Hl->CurrentRanges()->Range(0));
    // A mark of this sort is what lets a word be read as a member name when the point ended the
    // line before, as in the JavaScript case "a.\n  delete(x)".
    EXPECT_TRUE(r->RangeFlags & rfAfterPoint);
}

TEST(JScriptHighlighter, ConsistencyAndBadInput) {
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += char(i);
    // Besides ordinary code, the list has invalid UTF-8, zero bytes kept by an explicit length,
    // and comments, strings and expressions that are never closed.
    const std::string cases[] = {
        "import a from 'a';\nimport b from 'b';\n\nfunction f(x) {\n  /* c\n\n  */ return /[/]+/g.test(x) ? `t\n${x}\n` "
        ": x / 2;\n}\n// a\n// b\nconst q = 0x1F + 1..toString();\n",
        binary,
        std::string("a\0b\0/\0{\n}\0/*\0", 14),
        "\xC3\x28 \xA0\xA1 /\xE2\x82/ \xF0\x28\x8C\xBC \xFF\xFE\n\xC3",
        "/* open\n\nx",
        "`open\n\n",
        "x = /[abc\ny",
    };
    // The base class is run on its own as well as the two languages, so a failure there can be
    // told from one in the JavaScript rules.
    for (const auto& make : std::initializer_list<hltest::THighlighterFactory>{
             [] { return CreateHighlighter<TSynCBaseSyn>(); }, [] { return CreateHighlighter<TSynJScriptSyn>(); },
             [] { return CreateHighlighter<TSynTypeScriptSyn>(); }}) {
        for (const auto& text : cases) {
            EXPECT_EQ(hltest::CheckConsistency(make, text), "") << hltest::Escaped(text.substr(0, 60));
            // Repeats each text with the other line-break style, because the results must not
            // depend on how lines end.
            EXPECT_EQ(hltest::CheckConsistency(make, text, TSynLineBreakStyle::CRLF), "");
        }
    }
}

TEST(JScriptHighlighter, Registration) {
    RegisterJScriptHighlighters();
    // Compares addresses, so the registry has to return the class object itself and not a copy.
    EXPECT_EQ(FindHighlighterClass("TSynJScriptSyn"), &TSynJScriptSyn::StaticClass());
    EXPECT_EQ(FindHighlighterClass("TSynTypeScriptSyn"), &TSynTypeScriptSyn::StaticClass());
}
