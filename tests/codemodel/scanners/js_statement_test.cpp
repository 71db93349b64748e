/*
 * Reads JavaScript statements out of source text and checks both the text found and where it
 * stands. The fixture tests put a marked text into a file's items, read the statement around the
 * caret with GetJsCaretStatement and compare the fields left in Info. The later tests call
 * GetJsStatement directly, which walks forward from a position in a record and moves that position
 * on. Most rest on one rule: a statement byte that is not a blank stands in the source at the
 * statement's start plus its own offset.
 */
#include "codemodel/scanners/js_statement.h"

#include "codemodel/lookup/item_info.h"
#include "codemodel/scanners/caret_context.h"
#include "codemodel/scanners/statement_record.h"
#include "support/code_model_fixture.h"
#include "tests/codemodel/scanners/scanner_test_opts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace orvik;
using namespace orvik::test;

namespace {

// Builds a lookup record by hand around one text and keeps it in Info after the read, so a test
// can look at the result, change the range or the caret, and read the same text again.
class JsStatementTest : public CodeModelTest {
protected:
    // Reads the statement at the '|' of Marked (which is taken out of the text).
    bool Read(const std::string& marked, bool inString = false, const std::string& preset = std::string(),
              int32_t beyondLineEnd = 0) {
        size_t bar = marked.find('|');
        Src = marked;
        // With the bar taken out, its old offset is the caret: the byte that followed the bar now
        // stands there. Only the first '|' is removed, so a '|' operator in a test text must come
        // after the mark.
        if (bar != std::string::npos) Src.erase(bar, 1);
        // The counter gives each read a file name of its own, so no read meets the text of the one
        // before.
        IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/s" + std::to_string(++FCount) + ".js"));
        items->SetSourceText(Src);
        Info = std::make_unique<TLangsItemInfo>();
        Info->SetFileItems(items);
        // Without a mark the caret stands at the end of the text.
        Info->CaretPos = int32_t(bar == std::string::npos ? Src.size() : bar);
        Info->InString = inString;
        Info->CaretLineText = preset;
        Info->BeyondLineEnd = beyondLineEnd;
        return GetJsCaretStatement(*Info);
    }
    // Every byte of the statement text that is not a blank stands at LineStart + its offset.
    void ExpectMapsToSource() {
        // Blanks are passed over because comments and line breaks are written as blanks, and a
        // blank added for a caret beyond the line end has no source byte at all.
        for (size_t k = 0; k < Info->LineText.size(); ++k)
            if (Info->LineText[k] != ' ') {
                ASSERT_LT(size_t(Info->LineStart) + k, Src.size());
                ASSERT_EQ(Src[size_t(Info->LineStart) + k], Info->LineText[k]) << "offset " << k;
            }
    }
    std::string Src;
    std::unique_ptr<TLangsItemInfo> Info;
    int FCount = 0;
};

// The reader at the caret scans the store's own text, however large, and keeps it while the
// store takes a newer text meanwhile (the idle pass and the definitions check both set it).
TEST_F(JsStatementTest, TheCaretReaderScansTheStoresTextInPlaceAndKeepsIt) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/shared.js"));
    const std::string text = "var a = 1;\nfoo.bar";
    items->SetSourceText(text);
    TLangsItemInfo info;
    info.SetFileItems(items);
    info.CaretPos = int32_t(text.size());
    TCaretSource source;
    ASSERT_TRUE(GetCaretSource(info, source));
    // Equal data pointers show that no copy was made; comparing the text alone would not tell the
    // two apart.
    EXPECT_EQ(source.Text.data(), items->GetSharedSourceText()->data());
    items->SetSourceText("x = 2;\nbaz.qux");
    // The source must hold on to the text it was given, because the store has already moved to
    // another one.
    EXPECT_EQ(source.Text, text);
    EXPECT_EQ(items->GetSourceText(), "x = 2;\nbaz.qux");
    // The next read takes the newer text (the caret past its end stands at its end).
    ASSERT_TRUE(GetJsCaretStatement(info));
    // The caret is still 18, the length of the first text, while the newer text has only 14 bytes.
    EXPECT_EQ(info.LineText, "baz.qux");
    // No text, no source.
    items->SetSourceText("");
    EXPECT_FALSE(GetCaretSource(info, source));
    EXPECT_EQ(items->GetSharedSourceText(), nullptr);
    EXPECT_STREQ(items->GetSourceChars(), "");
}

struct CaretCase {
    const char* marked;
    bool result;
    const char* lineText;  // expected when result is true
};

TEST_F(JsStatementTest, StatementAtTheCaret) {
    // For "if" the blank after the keyword decides where the statement starts: "if (a) foo."
    // leaves "foo.", while "if(a) foo." is kept whole. A line break ends a statement unless the
    // next line goes on with an operator or a bracket is still open.
    const CaretCase cases[] = {
        {"a = 1; /* foo.| */", false, ""},  // the caret stands in a block comment
        {"a = 1; /* foo */ b.|", true, "b."},
        {"if (a) foo.|", true, "foo."},     // the header ends at its ')'
        {"if(a) foo.|", true, "if(a) foo."},
        {"a = b\n+ c.|", true, "a = b + c."},  // a line starting with '+' goes on
        {"a = b\nc = d.|", true, "c = d."},
        {"x = 1; y.|", true, "y."},
        {"function f() {\n  return 1\n}\nfoo.|", true, "foo."},
        {"else {\n  bar.|", true, "else {   bar."},
        {"var o = {\n  a: 1,\n  b: x.|", true, "var o = {   a: 1,   b: x."},
        {"foo(a,\n  b.|", true, "foo(a,   b."},
        {"x = [1, 2, 3]\ny.|", true, "y."},
        {"a.b(\"x;y\").c|", true, "a.b(\"x;y\").c"},
        {"f(x); g(|", true, "g("},
        {"return {\n  a: fo|", true, "return {   a: fo"},
        {"x = 1;|", false, ""},
        {"x = \"abc\ny.|", true, "y."},  // an unterminated string ends at its line
        {"a = 1; /* abc|", false, ""},    // an unterminated block comment
    };
    for (const CaretCase& c : cases) {
        SCOPED_TRACE(c.marked);
        EXPECT_EQ(Read(c.marked), c.result);
        if (c.result) {
            EXPECT_EQ(Info->LineText, c.lineText);
            // The caret offset is the number of statement bytes before the caret.
            EXPECT_EQ(Info->LineStart + Info->CaretCol, Info->CaretPos);
            ExpectMapsToSource();
            EXPECT_EQ(Info->Flags & lifFileReference, 0u);
        }
    }
}

TEST_F(JsStatementTest, OffsetsMapToTheSourceAfterComments) {
    ASSERT_TRUE(Read("x = 1;\na = b + // more\n  c.d|"));
    // The 11 blanks stand for the blank after '+', the 7 bytes of the comment, the line break and
    // the two blanks of the indent. Dropping any of them would shift "c.d" away from its source
    // offset.
    EXPECT_EQ(Info->LineText, "a = b +" + std::string(11, ' ') + "c.d");
    ExpectMapsToSource();
    EXPECT_EQ(Src.substr(size_t(Info->LineStart), 3), "a =");

    ASSERT_TRUE(Read("/** The doc */\nfoo.ba|r"));
    // The word under the caret is read to its end, so the 'r' after the caret belongs to the text.
    EXPECT_EQ(Info->LineText, "foo.bar");
    // A comment in front of the statement is not turned into leading blanks: the start is 15, just
    // past the 14 bytes of the comment and the line break.
    EXPECT_EQ(Info->LineStart, int32_t(Src.find("foo")));
    EXPECT_EQ(Info->CaretCol, 6);
}

TEST_F(JsStatementTest, CaretInAStringStartsAtItsOpeningQuote) {
    // With the flag set, the reader goes back to the opening quote and the ';' inside the string
    // splits nothing. Without it the same caret is taken to stand in code, so that ';' ends the
    // statement before it.
    ASSERT_TRUE(Read("x; f(\"a;b|c\")", true));
    EXPECT_EQ(Info->LineText, "f(\"a;bc\")");
    ASSERT_TRUE(Read("x; f(\"a;b|c\")", false));
    EXPECT_EQ(Info->LineText, "bc\")");
}

TEST_F(JsStatementTest, PendingBlanksAndPresetText) {
    ASSERT_TRUE(Read("foo.|", false, "", 2));
    // The caret is two places beyond the line end, yet a single blank is added: four bytes become
    // five, and the caret column counts the added one.
    EXPECT_EQ(Info->LineText, "foo. ");
    EXPECT_EQ(Info->CaretCol, 5);
    // The statement must reach past the caret when a word is preset there.
    ASSERT_TRUE(Read("a|, b"));
    EXPECT_EQ(Info->LineText, "a");
    EXPECT_FALSE(Read("a|, b", false, "a"));
}

TEST_F(JsStatementTest, RequireDirectiveGivesTheNameAtTheCaret) {
    // The caret stands behind the name, in front of it, and behind it with blanks before the
    // comma. The last text also shows that the directive word is matched without regard to case.
    const char* marks[] = {"x = 1;\n//@require a, b|, c", "x = 1;\n//@require a, |b, c", "x = 1;\n//@REQUIRE a, b|  , c"};
    for (const char* marked : marks) {
        SCOPED_TRACE(marked);
        ASSERT_TRUE(Read(marked));
        EXPECT_EQ(Info->DirectiveText, "b");
        int32_t b = int32_t(Src.find('b', 10));
        EXPECT_EQ(Info->DirectiveStart, b);
        // The end is exclusive and leaves out blanks after the name, so a one-letter name ends at
        // its start plus one.
        EXPECT_EQ(Info->DirectiveEnd, b + 1);
        EXPECT_EQ(Info->DirectiveLine, 2);
        // The second line starts at offset 7 and the 'b' stands at 21, so the column, counted from
        // one, is 15.
        EXPECT_EQ(Info->DirectiveCol, b - 7 + 1);
        EXPECT_EQ(Info->Flags, uint32_t(lifFileReference));
    }
    ASSERT_TRUE(Read("//@require a, b, c|"));
    EXPECT_EQ(Info->DirectiveText, "c");
    // The last name has no comma behind it and ends with the text.
    EXPECT_EQ(Info->DirectiveStart, int32_t(Src.size()) - 1);
}

TEST_F(JsStatementTest, ReferenceComments) {
    ASSERT_TRUE(Read("/// <reference path='x.d|.ts'/>"));
    EXPECT_EQ(Info->DirectiveText, "x.d.ts");
    // The path is given without its quotes: "x.d.ts" runs from 21 up to, but not including, 27.
    EXPECT_EQ(Info->DirectiveStart, int32_t(Src.find("x.d")));
    EXPECT_EQ(Info->DirectiveEnd, int32_t(Src.find("x.d")) + 6);
    EXPECT_EQ(Info->Flags, uint32_t(lifFileReference));

    ASSERT_TRUE(Read("///<reference types=\"no|de\" />"));
    EXPECT_EQ(Info->DirectiveText, "node");
    // A types reference sets both flags, so code that asks only for a file reference sees it too.
    EXPECT_EQ(Info->Flags, uint32_t(lifFileReference | lifTypesReference));

    // The read's result is left open here; what counts is that a lib reference yields neither a
    // flag nor a name.
    Read("/// <reference lib=\"es|2015\" />");
    EXPECT_EQ(Info->Flags & lifFileReference, 0u);
    EXPECT_EQ(Info->DirectiveText, "");
}

TEST_F(JsStatementTest, ImportModuleStrings) {
    // InString stays false in these reads, so the reader has to find the module string itself,
    // also when the import spans lines or the caret stands right before the closing quote.
    const char* marks[] = {"import {a} from './mod|ule';", "import {\n  a,\n  b\n} from\n  './mod|ule';",
                           "export * from \"./mod|ule\"", "import x from './module|';"};
    for (const char* marked : marks) {
        SCOPED_TRACE(marked);
        ASSERT_TRUE(Read(marked));
        // The line text is the module path alone, in place of the whole import statement.
        EXPECT_EQ(Info->LineText, "./module");
        EXPECT_EQ(Info->DirectiveText, "./module");
        EXPECT_EQ(Info->Flags, uint32_t(lifFileReference | lifModuleString));
        EXPECT_EQ(Info->DirectiveStart, int32_t(Src.find("./module")));
        EXPECT_EQ(Info->DirectiveEnd, int32_t(Src.find("./module")) + 8);
    }
    // In the import's braces the names are read, and offsets still map to the source.
    ASSERT_TRUE(Read("import {a, b|} from 'x';"));
    EXPECT_EQ(Info->Flags & lifFileReference, 0u);
    EXPECT_NE(Info->LineText.find("a, b"), std::string::npos);
    ExpectMapsToSource();
}

// The line and column count every byte the reader read: a zero byte is no end of the text.
TEST_F(JsStatementTest, ModuleStringPositionAfterAZeroByte) {
    // A string built from a plain literal would stop at the zero byte, so the texts that hold one
    // are given their length, with the '|' counted in.
    struct Case {
        std::string marked;
        int32_t start;
        int line, col;
    } cases[] = {
        {std::string("\0export \"|2", 11), 9, 1, 10},
        {"x\nexport \"|2", 10, 2, 9},
        {std::string("a;\r\n\0;\nexport \"|2", 17), 15, 3, 9},
    };
    // In the last text the module name stands at 15 and its line starts at 7, which gives column
    // 9. CR LF counts as one line break, and so the line is 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ASSERT_TRUE(Read(c.marked, true));
        EXPECT_EQ(Info->DirectiveText, "2");
        EXPECT_EQ(Info->DirectiveStart, c.start);
        EXPECT_EQ(Info->DirectiveEnd, c.start + 1);
        EXPECT_EQ(Info->DirectiveLine, c.line);
        EXPECT_EQ(Info->DirectiveCol, c.col);
    }
}

TEST_F(JsStatementTest, LanguageRangeBoundsTheStatement) {
    const std::string page = "<script>\nfoo.ba|r\n</script>";
    ASSERT_TRUE(Read(page));
    EXPECT_EQ(Info->LineText, "<script> foo.bar </script>");  // the whole text is read as script
    // The second read reuses the record with the range set. All offsets stay relative to the whole
    // source, not to the range, so LineStart equals RangeStart and is not 0.
    Info->RangeStart = int32_t(Src.find('\n')) + 1;
    // This end is the line break behind "bar", which the range includes but the statement does not
    // show.
    Info->RangeEnd = int32_t(Src.find("\n</"));
    Info->CaretPos = int32_t(Src.find("bar")) + 2;
    ASSERT_TRUE(GetJsCaretStatement(*Info));
    EXPECT_EQ(Info->LineText, "foo.bar");
    EXPECT_EQ(Info->LineStart, Info->RangeStart);
    EXPECT_EQ(Info->CaretCol, 6);
}

// A language range's end is its last byte: the reader reads through it.
TEST_F(JsStatementTest, TheRangesLastByteIsRead) {
    ASSERT_TRUE(Read("<b>a;b</b><script>foo.bar</script>"));
    Info->RangeStart = int32_t(Src.find("foo"));
    // The last 'r' stands at 24 and the caret at 25, one past the range. Were the end taken as
    // exclusive, the text would come out as "foo.ba".
    Info->RangeEnd = int32_t(Src.find("</script>")) - 1;
    Info->CaretPos = int32_t(Src.find("</script>"));
    ASSERT_TRUE(GetJsCaretStatement(*Info));
    EXPECT_EQ(Info->LineText, "foo.bar");
    EXPECT_EQ(Info->CaretCol, 7);
}

TEST_F(JsStatementTest, StatementThenCaretContext) {
    TJsLikeOpts opts;
    ASSERT_TRUE(Read("x = 1;\nvar y = foo.bar(1,\n  a.|"));
    // The context scan works on the LineText and CaretCol that the read left in Info, so the read
    // comes first; the options and a cleared result record have to be in place before the scan.
    Info->Opts = &opts;
    ClearDefInfo(Info->DefInfo);
    ScanCaretContext(*Info);
    const TLangsDefInfoRec& d = Info->DefInfo;
    EXPECT_EQ(d.ObjectName, "a");
    EXPECT_EQ(d.CallDepth, 1);
    // Arguments count from one: the caret is behind one comma of the open call, so it stands in
    // the second argument, and "1" is what came before.
    EXPECT_EQ(d.ArgIndex, 2);
    EXPECT_EQ(d.PrevArgs, "1");
    EXPECT_EQ(d.CallStack.back().CallName, "bar");
    EXPECT_EQ(d.CallStack.back().ObjectName, "foo");
    EXPECT_TRUE(d.AfterOperator);
    EXPECT_EQ(d.AssignName, "y");
    EXPECT_EQ(d.FirstKeyword, "var");
}

TEST_F(JsStatementTest, BadInputGivesAnAnswer) {
    std::string nested = "a = f(";
    for (int i = 0; i < 10000; ++i) nested += "([{";
    // Whether such a text yields a statement is left open; only the length limit must hold for
    // 30000 open brackets.
    Read(nested);
    EXPECT_LE(Info->LineText.size(), size_t(MaxStatementTextLen));
    Read("a = " + std::string(10000, '{'));
    EXPECT_LE(Info->LineText.size(), size_t(MaxStatementTextLen));

    std::string line;
    while (line.size() < 1000000) line += ".y(1)";
    ASSERT_TRUE(Read("x" + line + ".z"));
    EXPECT_LE(Info->LineText.size(), size_t(MaxStatementTextLen));
    // The limit cuts the front of the statement and keeps the part next to the caret. LineStart
    // has to move along with the cut, or the offsets would no longer map to the source.
    EXPECT_EQ(Info->LineText.back(), 'z');
    ExpectMapsToSource();

    EXPECT_FALSE(Read(""));
    // A record without file items has no text to read, and the reader says so instead of failing.
    TLangsItemInfo noItems;
    EXPECT_FALSE(GetJsCaretStatement(noItems));
}

// Texts of the characters that steer the readers, with the caret at every position: each read
// ends, the statement's bytes stand where they stand in the source (a closed '[' group after a
// label is the one place that writes "[]"), and the context scan keeps its base call entry.
TEST_F(JsStatementTest, RandomTextsGiveAnswersThatMapToTheSource) {
    // The fixed seed gives the same texts on each run, so a failing text and caret can be
    // reproduced.
    std::mt19937 rng(12345);
    // The last two bytes form one UTF-8 character but are drawn one at a time, so the texts also
    // hold broken sequences.
    const std::string alphabet = "ab =.,;:(){}[]\"'/*\\\n\r<>?!+-@import var if case else for try return \xC3\xA9";
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/random.js"));
    TJsLikeOpts js;
    TVbsLikeOpts vbs;
    for (int n = 0; n < 1500; ++n) {
        std::string s;
        for (int k = int(rng() % 60); k > 0; --k) s += alphabet[rng() % alphabet.size()];
        items->SetSourceText(s);
        // The caret also takes the position behind the last byte, and an empty text gets one read.
        for (int32_t caret = 0; caret <= int32_t(s.size()); ++caret) {
            TLangsItemInfo info;
            info.SetFileItems(items);
            info.CaretPos = caret;
            info.InString = rng() % 4 == 0;
            if (GetJsCaretStatement(info) && info.LineText.find("[]") == std::string::npos) {
                // This bound is checked first because the loop below indexes the source with the
                // same sum.
                ASSERT_LE(size_t(info.LineStart) + info.LineText.size(), s.size()) << s << " @" << caret;
                for (size_t k = 0; k < info.LineText.size(); ++k)
                    if (info.LineText[k] != ' ') {
                        ASSERT_EQ(s[size_t(info.LineStart) + k], info.LineText[k]) << s << " @" << caret;
                    }
            }
            // Odd texts are scanned with the JavaScript-like options and even ones with the
            // VBScript-like ones. The cast gives both branches one pointer type.
            info.Opts = (n & 1) ? static_cast<TCustomLangOpts*>(&js) : &vbs;
            ClearDefInfo(info.DefInfo);
            // The scan gets the whole random text as its line, not the statement found above, so
            // it also meets text the reader would have cut off.
            info.LineText = s;
            info.CaretCol = caret;
            ScanCaretContext(info);
            ASSERT_GE(info.DefInfo.CallStack.size(), 1u);
            // The stack holds one entry more than the depth: at depth 0 the base entry is still
            // there.
            ASSERT_EQ(size_t(info.DefInfo.CallDepth) + 1, info.DefInfo.CallStack.size());
        }
    }
}

// ---- One statement at a time ----------------------------------------------------------------

TGetLangStringInfoRec ReadOne(const std::string& text, bool readThrough = false, int32_t pos = 0) {
    // Reads a single statement from pos and expects that there is one; a test for the end of the
    // text has to call GetJsStatement itself. The returned record's Pos is where the next read can
    // go on.
    TGetLangStringInfoRec rec;
    rec.Pos = pos;
    rec.Len = int32_t(text.size());
    rec.CaretPos = int32_t(text.size());
    rec.ReadThrough = readThrough;
    EXPECT_TRUE(GetJsStatement(text, rec));
    return rec;
}

TEST(JsStatementReaderTest, Statements) {
    // A comma outside brackets ends "a, b" after the "a", but a var declaration keeps its commas.
    // The ':' of a case label ends that statement and is left out of its text.
    struct Case {
        const char* text;
        bool readThrough;
        const char* expected;
    } cases[] = {
        {"x = /a;(b/; y", false, "x = /a;(b/"},  // ';' and '(' in a regular expression
        {"f(/a(/, b)\nc", false, "f(/a(/, b)"},  // the depth is back at 0 at the line end
        {"a = b / c; d", false, "a = b / c"},    // a '/' after a name divides
        {"if (a) b", false, "if (a)"},
        {"if(a) b", false, "if(a) b"},
        {"for (i = 0; i < n; i++) x", true, "for (i = 0; i < n; i++)"},
        {"case 1: x", false, "case 1"},
        {"a, b", false, "a"},
        {"var a = 1, b = 2", false, "var a = 1, b = 2"},
        {"var f = function() {}\nfoo()", true, "var f = function() {}"},
        {"x = {a: [1, 2]}", true, "x = {a: [1, 2]}"},
        {"a: [1, 2] + b", false, "a: []"},  // a group after one ':' closes before the caret
        {"// note\nx", false, ""},
        {";;; x", false, "x"},
        {"x = \"abc", false, "x = \"abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TGetLangStringInfoRec rec = ReadOne(c.text, c.readThrough);
        EXPECT_EQ(rec.Text, c.expected);
    }
}

TEST(JsStatementReaderTest, StatementKindsAndFollowingStatement) {
    TGetLangStringInfoRec rec = ReadOne("if (a) b");
    EXPECT_TRUE(rec.IsIf);
    // Without the blank after the keyword the text is read whole and is not marked as an if.
    EXPECT_FALSE(ReadOne("if(a) b").IsIf);
    EXPECT_TRUE(ReadOne("for (;;) x", true).IsFor);
    EXPECT_TRUE(ReadOne("try {", true).IsTry);
    EXPECT_TRUE(ReadOne("else x").IsElse);
    EXPECT_TRUE(ReadOne("const a = 1").IsVar);
    EXPECT_TRUE(ReadOne("case 2:").IsCase);

    std::string text = "// note\nx = 1";
    rec = ReadOne(text);
    EXPECT_EQ(rec.Text, "");
    // A comment standing alone is a read of its own with empty text, so a caller must go on from
    // Pos and not take empty text for the end.
    rec = ReadOne(text, false, rec.Pos);
    EXPECT_EQ(rec.Text, "x = 1");
    EXPECT_EQ(rec.StartPos, 8);
    // The statement starts at 8, behind the comment and its line break, and is 5 bytes long; the
    // end is exclusive.
    EXPECT_EQ(rec.EndPos, 13);
    rec.Pos = rec.EndPos;
    EXPECT_FALSE(GetJsStatement(text, rec));  // nothing left
}

TEST(JsStatementReaderTest, CommentsBecomeBlanksInPlace) {
    std::string text = "a = /* note */ b";
    TGetLangStringInfoRec rec = ReadOne(text);
    // One blank before the comment, its 10 bytes and one blank after it make 12, which leaves 'b'
    // at offset 15 as in the source.
    EXPECT_EQ(rec.Text, "a =" + std::string(12, ' ') + "b");
    for (size_t k = 0; k < rec.Text.size(); ++k)
        if (rec.Text[k] != ' ') {
            EXPECT_EQ(text[size_t(rec.StartPos) + k], rec.Text[k]);
        }
    EXPECT_EQ(rec.TextLen, int32_t(text.size()));
}

TEST(JsStatementReaderTest, DocumentationCommentBelongsToTheNextStatement) {
    std::string text = "/** @type {Foo} */\nvar x = 1 // trailing\ny";
    TGetLangStringInfoRec rec = ReadOne(text);
    EXPECT_TRUE(rec.HasDoc);
    EXPECT_EQ(rec.Doc.TypeText, "Foo");
    // The offsets cover only the inside of the comment, the same form that ParseInlineDoc takes.
    EXPECT_EQ(text.substr(size_t(rec.DocStart), size_t(rec.DocLen)), " @type {Foo} ");
    EXPECT_TRUE(rec.IsVar);
    EXPECT_EQ(rec.StartPos, int32_t(text.find("var")));
    // The next comment that closes inside the statement ends it.
    EXPECT_EQ(rec.Text.substr(0, 9), "var x = 1");
    // Reading stops at 40, on the line break after the trailing comment and not behind it.
    EXPECT_EQ(rec.Pos, int32_t(text.find("\ny")));
}

TEST(JsStatementReaderTest, TextNeverExceedsTheLimit) {
    std::string text = "a = " + std::string(25000, 'b') + "\n";
    TGetLangStringInfoRec rec = ReadOne(text);
    EXPECT_EQ(rec.Text.size(), size_t(MaxStatementTextLen));
    // The statement starts at 0, so the position stops exactly at the limit and the rest of the
    // name is left for the next read.
    EXPECT_EQ(rec.Pos, MaxStatementTextLen);
    std::string str = "\"" + std::string(25000, 's') + "\"";
    rec = ReadOne(str);
    EXPECT_EQ(rec.Text.size(), size_t(MaxStatementTextLen));
    std::string blanks = "a" + std::string(25000, ' ') + "+ b";
    rec = ReadOne(blanks);
    EXPECT_LE(rec.Text.size(), size_t(MaxStatementTextLen));
    // The position must move on even when the limit is hit, or a caller reading in a loop would
    // stay at the same place.
    EXPECT_GT(rec.Pos, 0);
}

}  // namespace
