/*
 * Scans one line of text up to a caret and compares the resulting definition record with expected
 * values. Each test goes through Scan, which cuts the caret marker out of the text, fills a
 * TLangsItemInfo, clears its record and runs ScanCaretContext. The table pairs a text and a
 * language option set with a lambda that checks the record, while the later tests cover empty
 * text, string state, closed calls and malformed or very long input. The option objects are shared
 * by the tests, and some tests scan repeatedly with one info object.
 */
#include "codemodel/scanners/caret_context.h"

#include "codemodel/lookup/item_info.h"
#include "tests/codemodel/scanners/scanner_test_opts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace orvik;
using namespace orvik::test;

namespace {

// These live at file scope because the table rows and the scanned info objects keep plain pointers
// to them.
TJsLikeOpts JsOpts;
TVbsLikeOpts VbsOpts;
TNoCaseKeysOpts NoCaseOpts;

// Scans Text with the caret at the '|' in it (at the end without one).
void Scan(TLangsItemInfo& info, std::string text, TCustomLangOpts& opts, bool inString = false) {
    // The marker's offset is also the caret column, since erasing it moves just the text behind
    // it: "fo|o.bar" becomes "foo.bar" with the caret at 2. The first '|' is always taken as the
    // marker, so a text with a '|' operator needs a marker in front of it.
    size_t bar = text.find('|');
    if (bar != std::string::npos) text.erase(bar, 1);
    info.LineText = text;
    info.CaretCol = int32_t(bar == std::string::npos ? text.size() : bar);
    info.InString = inString;
    info.Opts = &opts;
    // Some tests scan several times with one info, so what the previous scan left must go first.
    ClearDefInfo(info.DefInfo);
    EXPECT_TRUE(ScanCaretContext(info));
}

std::vector<std::string> Names(const TStringList& list) {
    std::vector<std::string> v;
    for (int i = 0; i < list.Count(); ++i) v.push_back(list.Get(i));
    return v;
}
// The list's object slot carries a character stored as an integer: the bracket that followed the
// segment, or '\0' if none did.
char ObjectChar(const TStringList& list, int i) { return char(ObjToInt(list.GetObject(i))); }

struct ContextCase {
    const char* text;
    TCustomLangOpts* opts;
    // An ASSERT that fails in here returns from the lambda alone, so the remaining rows still run.
    std::function<void(const TLangsDefInfoRec&)> check;
};

TEST(CaretContextTest, TableOfContexts) {
    const ContextCase cases[] = {
        {"a.b(x).c.", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             // The name before the last dot is kept apart in ObjectName, so "c" is not among the
             // segments.
             EXPECT_EQ(Names(d.Segments), (std::vector<std::string>{"a", "b"}));
             EXPECT_EQ(ObjectChar(d.Segments, 0), '\0');
             EXPECT_EQ(ObjectChar(d.Segments, 1), '(');
             // 'a' has no bracket; 'b' records where its argument text begins (after its '(').
             EXPECT_EQ(d.DotPositions, (TIntArray{-1, 4}));
             EXPECT_EQ(d.ObjectName, "c");
             EXPECT_EQ(d.Word, "");
             EXPECT_EQ(d.CallDepth, 0);
         }},
        {"foo(1, bar", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             EXPECT_EQ(d.CallDepth, 1);
             // Arguments count from 1, so the one comma passed gives 2.
             EXPECT_EQ(d.ArgIndex, 2);
             EXPECT_EQ(d.PrevArgs, "1");
             // The stack holds a bottom entry for the text outside any call, hence one entry more
             // than CallDepth.
             ASSERT_EQ(d.CallStack.size(), 2u);
             EXPECT_EQ(d.CallStack.back().CallName, "foo");
             EXPECT_FALSE(d.CallStack.back().ImplicitCall);
             EXPECT_EQ(d.Word, "bar");
             EXPECT_EQ(d.WordStart, 7);
             // The end is exclusive: "bar" covers offsets 7 to 9.
             EXPECT_EQ(d.WordEnd, 10);
         }},
        {"foo(a, , c", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             // The blank argument between the commas counts too, and leaves an empty piece after
             // the comma in PrevArgs.
             EXPECT_EQ(d.ArgIndex, 3);
             EXPECT_EQ(d.PrevArgs, "a,");
         }},
        {"x.y = ", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             EXPECT_TRUE(d.AfterOperator);
             EXPECT_EQ(d.AssignName, "y");
             EXPECT_EQ(d.AssignObject, "x");
             // The path in front of the '=' has moved to the Assign fields, leaving no segments
             // for the expression that follows.
             EXPECT_EQ(d.Segments.Count(), 0);
         }},
        {"a.b.c = ", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             EXPECT_EQ(d.AssignName, "c");
             EXPECT_EQ(d.AssignObject, "b");
             EXPECT_EQ(Names(d.AssignSegments), (std::vector<std::string>{"a"}));
         }},
        {"f(a[1", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             EXPECT_TRUE(d.InIndexArg);
             EXPECT_EQ(d.CallDepth, 1);
             EXPECT_EQ(d.ArgIndex, 1);
         }},
        {"f(a[1, ", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             EXPECT_TRUE(d.InIndexArg);
             EXPECT_EQ(d.ArgIndex, 1);  // a comma inside the index is no argument separator
         }},
        {"f(a[1], ", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             EXPECT_FALSE(d.InIndexArg);
             EXPECT_EQ(d.ArgIndex, 2);
             // A closed index is reduced to its bracket pair; neither the name "a" nor the "1"
             // remains.
             EXPECT_EQ(d.PrevArgs, "[]");
         }},
        {"var o = {a: {b: ", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             EXPECT_EQ(d.ObjectDepth, 2);
             // The path names the properties whose braces enclose the current one; "b" itself is
             // in PropertyName.
             EXPECT_EQ(d.PropertyPath, "a");
             EXPECT_EQ(d.PropertyName, "b");
             EXPECT_EQ(d.Keyword, "var");
         }},
        {"var o={a:{b: ", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             // Without blanks before the braces the brace stays in front of the names.
             EXPECT_EQ(d.ObjectDepth, 2);
             EXPECT_EQ(d.PropertyPath, "{a");
             EXPECT_EQ(d.PropertyName, "{b");
         }},
        {"var o = {a: {b: 1}, c: ", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             // Closing the inner brace drops "a" from the path and goes back to depth 1.
             EXPECT_EQ(d.ObjectDepth, 1);
             EXPECT_EQ(d.PropertyPath, "");
             EXPECT_EQ(d.PropertyName, "c");
         }},
        {"x = /a.b/g.", &JsOpts, [](const TLangsDefInfoRec& d) { EXPECT_EQ(d.ObjectName, "/a.b/"); }},
        {"a / b.", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             EXPECT_EQ(d.ObjectName, "b");
             // The division ends the path, so "a" is no segment of "b".
             EXPECT_EQ(d.Segments.Count(), 0);
         }},
        {"x = \"s\".", &JsOpts, [](const TLangsDefInfoRec& d) { EXPECT_EQ(d.ObjectName, "\"s\""); }},
        {"x = 's'.", &JsOpts, [](const TLangsDefInfoRec& d) { EXPECT_EQ(d.ObjectName, "\"s\""); }},
        {"return new Fo", &NoCaseOpts,
         [](const TLangsDefInfoRec& d) {
             // With these options keywords come back in upper case, whereas the word at the caret
             // keeps its spelling.
             EXPECT_EQ(d.Keyword, "NEW");
             EXPECT_EQ(d.FirstKeyword, "RETURN");
             EXPECT_EQ(d.Word, "Fo");
         }},
        {"return new Fo", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             EXPECT_EQ(d.Keyword, "new");
             EXPECT_EQ(d.FirstKeyword, "return");
         }},
        {"return x; new Fo", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             EXPECT_EQ(d.Keyword, "new");
             EXPECT_EQ(d.FirstKeyword, "new");  // the first keyword after the ';'
             EXPECT_FALSE(d.IsKeyword);
         }},
        {"WScript.Echo x, ", &VbsOpts,
         [](const TLangsDefInfoRec& d) {
             EXPECT_EQ(d.CallDepth, 1);
             EXPECT_EQ(d.ArgIndex, 2);
             ASSERT_EQ(d.CallStack.size(), 2u);
             // Entry 0 is the bottom one, so the call opened without a parenthesis is entry 1.
             EXPECT_TRUE(d.CallStack[1].ImplicitCall);
             EXPECT_EQ(d.CallStack[1].ObjectName, "WScript");
             EXPECT_EQ(d.CallStack[1].CallName, "Echo");
         }},
        {"WScript.Echo x, ", &JsOpts, [](const TLangsDefInfoRec& d) { EXPECT_EQ(d.CallDepth, 0); }},
        {"obj?:", &JsOpts, [](const TLangsDefInfoRec& d) { EXPECT_EQ(d.PropertyName, "obj"); }},
        {"foo|(x)", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             EXPECT_EQ(d.Word, "foo");
             EXPECT_EQ(d.Bracket, '(');
             // The '(' at offset 3 lies behind the caret; it is reported with the offset after it,
             // but opens no call.
             EXPECT_EQ(d.BracketPos, 4);
             EXPECT_EQ(d.CallDepth, 0);
         }},
        {"fo|o.bar", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             EXPECT_EQ(d.Word, "foo");  // the whole word at the caret
             EXPECT_EQ(d.ObjectName, "");
         }},
        {"a(b(c)).", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             EXPECT_EQ(d.ObjectName, "a");
             EXPECT_EQ(d.PrevBracket, '(');
             EXPECT_EQ(d.PrevBracketPos, 2);  // after a's own '(', not after the inner one
         }},
        {"x[1].", &JsOpts,
         [](const TLangsDefInfoRec& d) {
             EXPECT_EQ(d.ObjectName, "x");
             EXPECT_EQ(d.PrevBracket, '[');
         }},
        {"[1].", &JsOpts, [](const TLangsDefInfoRec& d) { EXPECT_EQ(d.ObjectName, "[]"); }},
        {"(a).", &JsOpts, [](const TLangsDefInfoRec& d) { EXPECT_TRUE(d.EmptyDotSegment); }},
        {"if (a < b", &JsOpts, [](const TLangsDefInfoRec& d) { EXPECT_FALSE(d.AfterOperator); }},
    };
    for (const ContextCase& c : cases) {
        SCOPED_TRACE(c.text);
        // A new info for each row keeps one row's result out of the next.
        TLangsItemInfo info;
        Scan(info, c.text, *c.opts);
        c.check(info.DefInfo);
    }
}

TEST(CaretContextTest, EmptyTextLeavesTheClearedRecord) {
    TLangsItemInfo info;
    Scan(info, "", JsOpts);
    const TLangsDefInfoRec& d = info.DefInfo;
    EXPECT_EQ(d.PresetTypeLib, -1);
    // Stops the test before the index below if the stack is empty.
    ASSERT_EQ(d.CallStack.size(), 1u);
    EXPECT_EQ(d.CallStack[0].CallName, "");
    EXPECT_EQ(d.CallDepth, 0);
    EXPECT_EQ(d.WordStart, -1);
    EXPECT_EQ(d.BracketPos, -1);
    EXPECT_EQ(d.Word, "");
    EXPECT_EQ(d.Segments.Count(), 0);
    EXPECT_TRUE(d.DotPositions.empty());
}

TEST(CaretContextTest, CaretInsideAStringReadsItsCharactersAsCode) {
    TLangsItemInfo info;
    Scan(info, "f(\"a.b.", JsOpts, true);
    EXPECT_EQ(info.DefInfo.ObjectName, "b");
    EXPECT_EQ(info.DefInfo.CallDepth, 1);
    Scan(info, "f(\"a.b.", JsOpts, false);
    EXPECT_EQ(info.DefInfo.ObjectName, "");
    // Compares the first four characters and leaves open whether anything follows them in Word.
    EXPECT_EQ(info.DefInfo.Word.substr(0, 4), "a.b.");  // all of it is string text
}

TEST(CaretContextTest, ClosedCallRestoresTheEnclosingPath) {
    TLangsItemInfo info;
    Scan(info, "a.b(c.d(x), ", JsOpts);
    const TLangsDefInfoRec& d = info.DefInfo;
    // The inner call to "d" has come and gone, so the call to "b" is current again and the comma
    // after it starts argument 2.
    EXPECT_EQ(d.CallDepth, 1);
    EXPECT_EQ(d.ArgIndex, 2);
    EXPECT_EQ(d.CallStack.back().CallName, "b");
    EXPECT_EQ(d.CallStack.back().ObjectName, "a");
    Scan(info, "a.b(x).c(y).d.", JsOpts);
    EXPECT_EQ(Names(info.DefInfo.Segments), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ObjectChar(info.DefInfo.Segments, 1), '(');
    EXPECT_EQ(ObjectChar(info.DefInfo.Segments, 2), '(');
    EXPECT_EQ(info.DefInfo.ObjectName, "d");
}

TEST(CaretContextTest, BadInputGivesAnAnswer) {
    TLangsItemInfo info;
    Scan(info, "foo(\"abc", JsOpts);
    EXPECT_EQ(info.DefInfo.CallDepth, 1);
    Scan(info, "x = /abc", JsOpts);
    EXPECT_TRUE(info.DefInfo.AfterOperator);

    std::string nested = "f(";
    for (int i = 0; i < 10000; ++i) nested += "([{";
    Scan(info, nested, JsOpts);
    // The '(' of "f" and the 10000 repeated ones alone make 10001.
    EXPECT_GT(info.DefInfo.CallDepth, 10000);
    EXPECT_EQ(size_t(info.DefInfo.CallDepth) + 1, info.DefInfo.CallStack.size());
    std::string closers;
    // Mirrors the order of the openers, so each closer meets its own kind; the extra ')' in the
    // scan below closes "f(".
    for (int i = 0; i < 10000; ++i) closers += "}])";
    Scan(info, nested + closers + ").x.", JsOpts);
    EXPECT_EQ(info.DefInfo.CallDepth, 0);
    EXPECT_EQ(info.DefInfo.ObjectDepth, 0);
    EXPECT_EQ(info.DefInfo.ObjectName, "x");
    // Closers with nothing open must not upset the scan: the name after them is still found.
    Scan(info, std::string(20000, ')') + std::string(20000, '}') + " a.", JsOpts);
    EXPECT_EQ(info.DefInfo.ObjectName, "a");

    // Each round adds 17 characters, so 58824 rounds give 1000008. No time limit is checked; a
    // scan whose cost grew with the square of the length would show up as a very slow run.
    std::string line;
    while (line.size() < 1000000) line += "a.b(c, d).e = f; ";
    Scan(info, line + "g.", JsOpts);
    EXPECT_EQ(info.DefInfo.ObjectName, "g");
}

}  // namespace
