/*
 * Checks how the expression that ends at the caret is cut out of a statement, such as "a.b(1).foo"
 * for a caret on foo. A helper turns a marked statement into the fields that
 * ExtractCaretExpression reads, runs it and returns CaretExpression. The cases cover bracket
 * groups, leading keywords, carets outside the statement, and a VBScript With block, whose object
 * comes from a scope range in the store.
 */
#include "codemodel/caret/caret_expression.h"

#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_store.h"
#include "support/code_model_fixture.h"
#include "tests/codemodel/scanners/scanner_test_opts.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

TJsLikeOpts JsOpts;
TVbsLikeOpts VbsOpts;

// The expression for the statement Marked, whose word at the caret stands between two '@' ("@@"
// for an empty word at the caret).
std::string Expression(TLangsItemInfo& info, std::string marked, TCustomLangOpts& opts) {
    // "x = a.b(1).@foo@" gives open 11 and close 15, so the word is "foo" and the caret column 11,
    // the start of the word. The later marker is erased first, since erasing the earlier one would
    // shift it.
    size_t open = marked.find('@'), close = marked.find('@', open + 1);
    std::string word = marked.substr(open + 1, close - open - 1);
    marked.erase(close, 1);
    marked.erase(open, 1);
    info.LineText = marked;
    info.CaretCol = int32_t(open);
    info.CaretLineText = word;
    info.Opts = &opts;
    info.LangKind = opts.LangKind;
    ExtractCaretExpression(info);
    return info.CaretExpression;
}

struct ExprCase {
    const char* marked;
    const char* expected;
};

TEST(CaretExpressionTest, TableOfExpressions) {
    const ExprCase cases[] = {
        {"x = a.b(1).@foo@", "a.b(1).foo"},
        {"return new @Foo@", "Foo"},
        {"if (x > @y@", "y"},
        {"f(a, b).c(@x@", "x"},
        {"x = a.b(1, 2).@foo@", "a.b(1, 2).foo"},  // blanks inside a skipped group stay
        {"x = a [ 0 ].@foo@", "a [ 0 ].foo"},
        {"x = list[i + 1].@foo@", "list[i + 1].foo"},
        {"y = !a.@b@", "a.b"},
        {"y = (a).@b@", "(a).b"},
        {"s = \"abc\".@length@", "length"},  // a string literal's member keeps the word
        {"call(x)@@", "call(x)"},             // empty word after a closing bracket
        {"x = @abc@def", "abc"},              // the word does not end there: the plain word
        {"@@", ""},
    };
    // A new info for each row keeps one row's expression from passing as the result of the next.
    for (const ExprCase& c : cases) {
        SCOPED_TRACE(c.marked);
        TLangsItemInfo info;
        EXPECT_EQ(Expression(info, c.marked, JsOpts), c.expected);
    }
}

// A blank before a bracket group does not end the expression, as "other (a).b" shows. The word in
// front is therefore taken in as well and has to be dropped when it is a keyword.
TEST(CaretExpressionTest, LeadingKeywordIsDropped) {
    TLangsItemInfo info;
    EXPECT_EQ(Expression(info, "return (a).@b@", JsOpts), "(a).b") << "'return (a).b' minus the keyword";
    EXPECT_EQ(Expression(info, "x = new (a).@b@", JsOpts), "(a).b");
    EXPECT_EQ(Expression(info, "x = other (a).@b@", JsOpts), "other (a).b");
    EXPECT_EQ(Expression(info, "return\t(a).@b@", JsOpts), "(a).b") << "a tab separates the keyword too";
}

TEST(CaretExpressionTest, OutOfRangeCaretKeepsTheWord) {
    TLangsItemInfo info;
    info.LineText = "abc";
    info.CaretLineText = "abcdef";
    // The word would run from column 0 to 6, but the statement has only 3 characters. A negative
    // column and an empty statement below fall back to the word in the same way.
    info.CaretCol = 0;
    ExtractCaretExpression(info);
    EXPECT_EQ(info.CaretExpression, "abcdef");
    info.CaretCol = -1;
    ExtractCaretExpression(info);
    EXPECT_EQ(info.CaretExpression, "abcdef");
    info.LineText.clear();
    info.CaretCol = 0;
    ExtractCaretExpression(info);
    EXPECT_EQ(info.CaretExpression, "abcdef");
}

class VbsWithTest : public CodeModelTest {};

TEST_F(VbsWithTest, DotMemberInsideWithGetsTheObject) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/w.vbs", 5));
    const std::string text = "With obj\n  .x\nEnd With\n.y";
    items->SetSourceText(text);
    // The range runs from 0 to 22, just behind "End With". The x at 12 lies inside it and the y at
    // 24 outside.
    int32_t start = int32_t(text.find("With obj")), end = int32_t(text.find("End With") + 8);
    TScopeRangeRec* top = nullptr;
    int32_t scope = items->AddScopeRange(-1, -1, 6, nullptr, 0, start, end, nullptr);
    ASSERT_TRUE(items->TryGetScope(scope, top));
    // The statement passed in is only ".x", so the object's name can come only from this scope
    // record.
    top->EditRare().Text = "obj";
    TLangsItemInfo info;
    info.SetFileItems(items);
    info.MoveTo(int32_t(text.find(".x") + 1));
    EXPECT_EQ(Expression(info, ".@x@", VbsOpts), "obj.x");
    info.MoveTo(int32_t(text.find(".y") + 1));
    EXPECT_EQ(Expression(info, ".@y@", VbsOpts), ".y") << "outside the With block";
}

}  // namespace
