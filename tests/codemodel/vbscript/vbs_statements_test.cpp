/*
 * Checks two ways of reading VBScript statements: forward through a text, and around a caret in a
 * file's source. The forward tests hand one request record to GetVbsStatement over and over, its
 * Pos carrying the progress from call to call, and compare the joined text with its source
 * offsets. The caret tests put a text in a file items store, set caret and language range in an
 * item info, and read LineText, LineStart and CaretCol back. In both, a joined continuation keeps
 * its length, so a column in the statement converts to a source offset by adding the statement's
 * start.
 */
#include "codemodel/vbscript/vbs_statements.h"

#include "codemodel/lookup/item_info.h"
#include "support/code_model_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvik;
using namespace orvik::test;

namespace {

// Every statement of Text, in order.
std::vector<std::string> Statements(const std::string& text, bool skipEmpty) {
    std::vector<std::string> out;
    TGetLangStringInfoRec rec;
    rec.Pos = 0;
    rec.Len = int32_t(text.size());
    rec.SkipEmpty = skipEmpty;
    int guard = 0;
    while (GetVbsStatement(text, rec)) {
        out.push_back(rec.Text);
        // A reader that stopped advancing Pos would loop here for ever; the cap ends it after 1001
        // statements, so the comparison fails instead of the test hanging.
        if (++guard > 1000) break;
    }
    return out;
}

using Strings = std::vector<std::string>;

TEST(VbsStatementTest, SplitsJoinsAndBlanks) {
    struct Case {
        const char* Name;
        std::string Text;
        bool SkipEmpty;
        Strings Expected;
    };
    // Continuations keep their length: the '_' and each line break character turn into one blank.
    // In the first case " _", CR, LF and two blanks make the six blanks between '&' and 'b'.
    // Blanks before a statement are dropped, those after it stay, hence "a = 1 " in front of a
    // colon.
    const Case cases[] = {
        {"continued over three lines", "x = a & _\r\n  b & _\r\n  c\r\ny = 1", true,
         {"x = a &      b &      c", "y = 1"}},
        {"continuation after '&' and LF", "s = a &_\nb", true, {"s = a &  b"}},
        {"colon splits", "a = 1 : b = 2", true, {"a = 1 ", "b = 2"}},
        {"colon in a string does not", "a = \"x:y\" : b", true, {"a = \"x:y\" ", "b"}},
        {"comment line is an empty statement", "' hello: world \"x\nb = 1", false, {"", "b = 1"}},
        {"comment line skipped", "' hello\n\nb = 1\n", true, {"b = 1"}},
        {"comment after code", "a = 1 ' note: x\nb", true, {"a = 1 ", "b"}},
        {"no final line break keeps the last character", "a = 1\nb = 23", true, {"a = 1", "b = 23"}},
        {"empty lines kept without SkipEmpty", "a\n\nb", false, {"a", "", "b"}},
        {"colon cancels a continuation", "a _:\nb", true, {"a _", "b"}},
        {"underscore inside a name", "my_var = 1", true, {"my_var = 1"}},
        {"tabs become blanks", "\tx\t= 1", true, {"x = 1"}},
        {"unterminated string ends at its line", "a = \"abc\nb = 2", true, {"a = \"abc", "b = 2"}},
        {"doubled quotes stay in the string", "a = \"say \"\"hi:\"\"\" : c", true, {"a = \"say \"\"hi:\"\"\" ", "c"}},
        {"LF CR is one line break", "a _\n\rb\n\rc", true, {"a    b", "c"}},
        {"CR alone", "a\rb", true, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Statements(c.Text, c.SkipEmpty), c.Expected);
    }
}

TEST(VbsStatementTest, PositionsMapToTheSource) {
    const std::string text = "  x = 1 : Foo.Bar a, _\n  b\n";
    TGetLangStringInfoRec rec;
    rec.Len = int32_t(text.size());
    rec.SkipEmpty = true;
    ASSERT_TRUE(GetVbsStatement(text, rec));
    EXPECT_EQ(rec.Text, "x = 1 ");
    EXPECT_EQ(rec.StartPos, 2);
    // EndPos leaves out the trailing blank that Text keeps: "x = 1" covers offsets 2 to 6, so the
    // end is 7 although Text has six characters.
    EXPECT_EQ(rec.EndPos, 7);  // after the '1'
    EXPECT_EQ(rec.Pos, 9);     // after the ':'
    // CaretPos goes in as a source offset and comes back as a column of Text: 14 less the
    // statement's start at 10 gives 4.
    rec.CaretPos = 14;         // after "Foo."
    ASSERT_TRUE(GetVbsStatement(text, rec));
    EXPECT_EQ(rec.Text, "Foo.Bar a,     b");
    EXPECT_EQ(rec.StartPos, 10);
    EXPECT_EQ(rec.CaretPos, 4);
    EXPECT_EQ(text.substr(size_t(rec.StartPos), 7), "Foo.Bar");
    // The search is case-sensitive and passes the 'B' of "Bar", so it finds the 'b' on the
    // continued line: EndPos counts in the source across the joined break.
    EXPECT_EQ(rec.EndPos, int32_t(text.find('b') + 1));
    EXPECT_FALSE(rec.IsDirective);
    // A require comment gives no directive.
    TGetLangStringInfoRec req;
    const std::string comment = "'@require x.vbs\n";
    req.Len = int32_t(comment.size());
    ASSERT_TRUE(GetVbsStatement(comment, req));
    EXPECT_EQ(req.Text, "");
    EXPECT_FALSE(req.IsDirective);
}

// A megabyte on one line makes repeated rescanning show up as a very long run. The unclosed string
// must still end at its line break, or "y = 1" would be swallowed.
TEST(VbsStatementTest, HugeLineAndOpenStringReadInOnePass) {
    std::string line = "x = \"" + std::string(1 << 20, 'a');  // never closed
    std::vector<std::string> got = Statements(line + "\ny = 1", true);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), line.size());
    EXPECT_EQ(got[1], "y = 1");
    std::string longCode(1 << 20, 'b');
    // With empty statements kept, a text without a final line break still gives one statement, not
    // an extra empty one at the end.
    got = Statements(longCode, false);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), longCode.size());
}

class VbsCaretTest : public CodeModelTest {
protected:
    // The statement at the '|' of Marked (taken out of the text).
    bool Read(const std::string& marked, int32_t beyondLineEnd = 0) {
        size_t bar = marked.find('|');
        Src = marked;
        if (bar != std::string::npos) Src.erase(bar, 1);
        IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/s" + std::to_string(++FCount) + ".vbs", 5));
        items->SetSourceText(Src);
        Info = std::make_unique<TLangsItemInfo>();
        Info->SetFileItems(items);
        // The marker is already out of Src, so its old index is the caret's offset between the
        // neighbouring characters. Without a marker the caret stands at the end of the text.
        Info->CaretPos = int32_t(bar == std::string::npos ? Src.size() : bar);
        Info->BeyondLineEnd = beyondLineEnd;
        return GetVbsCaretStatement(*Info);
    }
    std::string Src;
    // Kept after Read so that a test can look at the results, or change range and caret and read
    // the same text again.
    std::unique_ptr<TLangsItemInfo> Info;
    int FCount = 0;
};

TEST_F(VbsCaretTest, StatementAtTheCaret) {
    struct Case {
        const char* Marked;
        bool Result;
        const char* LineText;
        int32_t CaretCol;
    };
    // The column counts from the start of the joined statement. For CR LF it is 8 for "x = a & ",
    // 1 for '_', 2 for the break, 2 blanks and 4 for "fso.", 17 in all; a single LF gives 16.
    const Case cases[] = {
        {"Set fso = CreateObject(\"x\")\nfso.|", true, "fso.", 4},
        {"a = 1 : b.|", true, "b.", 2},
        {"x = a & _\r\n  fso.|", true, "x = a &      fso.", 17},
        {"x = a & _\n  fso.|", true, "x = a &     fso.", 16},
        {"x = a & _\r  fso.|", true, "x = a &     fso.", 16},
        {"x = a & _\n\r  fso.|", true, "x = a &      fso.", 17},
        {"x = 1\ny = |", true, "y = ", 4},   // trailing blanks still belong to the statement
        {"' a comment fso.|", false, "", 0},
        {"a = 1 ' fso.|", false, "", 0},
        {"x = 1\n|\ny = 2", false, "", 0},
        {"|", false, "", 0},
        {"Foo.Ba|r 1", true, "Foo.Bar 1", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Marked);
        EXPECT_EQ(Read(c.Marked), c.Result);
        if (!c.Result) continue;
        EXPECT_EQ(Info->LineText, c.LineText);
        EXPECT_EQ(Info->CaretCol, c.CaretCol);
        EXPECT_EQ(Info->LineStart + Info->CaretCol, Info->CaretPos);
    }
}

// Going back stops at the start of the VBScript range of a page, even after a continuation mark.
TEST_F(VbsCaretTest, StopsAtTheLanguageRange) {
    // The text before "<%" ends in a continuation mark on purpose: a reader going back past the
    // range's start would join "x = a" to the statement.
    const std::string page = "x = a _\n<%fso.GetFolder(1).%>";
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/page.asp", 5));
    items->SetSourceText(page);
    // The range's end is its last byte.
    const int32_t start = int32_t(page.find("fso")), end = int32_t(page.find("%>")) - 1;
    items->AddLangRange(5, start, end, 0);
    TLangsItemInfo info;
    info.SetFileItems(items);
    info.MoveTo(end);
    ASSERT_EQ(info.RangeStart, start);
    ASSERT_TRUE(GetVbsCaretStatement(info));
    EXPECT_EQ(info.LineText, "fso.GetFolder(1).");
    EXPECT_EQ(info.LineStart, start);
}

// A language range's end is its last byte: the reader reads through it.
TEST_F(VbsCaretTest, TheRangesLastByteIsRead) {
    // This first read only sets Info up over the whole text. The range and caret are then narrowed
    // to the script part and the statement is read again.
    ASSERT_TRUE(Read("<b>a</b><%obj.Prop%>"));
    Info->RangeStart = int32_t(Src.find("obj"));
    Info->RangeEnd = int32_t(Src.find("%>")) - 1;
    // The caret is one past the range's last byte, so the column equals the length of "obj.Prop",
    // 8.
    Info->CaretPos = int32_t(Src.find("%>"));
    ASSERT_TRUE(GetVbsCaretStatement(*Info));
    EXPECT_EQ(Info->LineText, "obj.Prop");
    EXPECT_EQ(Info->CaretCol, 8);
}

TEST_F(VbsCaretTest, PendingBlankAndHugeLine) {
    // One pending blank beyond the line's end counts as typed: twelve characters become thirteen,
    // in the text and in the column.
    ASSERT_TRUE(Read("WScript.Echo|", 1));
    EXPECT_EQ(Info->LineText, "WScript.Echo ");
    EXPECT_EQ(Info->CaretCol, 13);
    std::string big = "x = \"" + std::string(1 << 20, 'q') + "\nfso.|";
    ASSERT_TRUE(Read(big));
    EXPECT_EQ(Info->LineText, "fso.");
    std::string cont;
    for (int i = 0; i < 2000; ++i) cont += "a & _\n";
    ASSERT_TRUE(Read(cont + "b.|"));
    EXPECT_EQ(Info->LineText.substr(Info->LineText.size() - 2), "b.");
    // Start 0 shows that going back crossed all 2000 continued breaks and did not give up part of
    // the way.
    EXPECT_EQ(Info->LineStart, 0);
}

}  // namespace
