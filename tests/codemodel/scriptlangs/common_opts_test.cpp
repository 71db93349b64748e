#include "codemodel/scriptlangs/common_opts.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "foundation/lists/string_lists.h"
#include "tests/codemodel/caret/caret_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvik::test {
namespace {

class CommonOptsCompletionTest : public CaretTest {};

// The completion hands the request the item the list was made from (the object whose members are
// listed); a plain name list has none.
TEST_F(CommonOptsCompletionTest, HandsBackTheCurrentItem) {
    IPtr<ILangsFile> f = NewFile("/t/current.js");
    Items(f)->SetSourceText(std::string(60, ' '));
    int32_t t = Add(f, "T", ikClass, 1);
    Add(f, "m", ikMethod, 5, t);
    int32_t o = Add(f, "o", ikVar, 10);
    Rec(f, o)->TypeName = "T";
    TCommonOpts opts;
    struct Case {
        const char* marked;
        const char* current;  // nullptr: none
    } const cases[] = {{"o.|", "T"}, {"o.m|", "T"}, {"x = o|", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        auto ii = At(f, c.marked, 40);
        TCodeCompletionRec request;
        request.CurrentItem = std::make_unique<TLangsVarInfRec>();  // a stale one from before goes
        opts.FillCompletionList(*ii, request);
        EXPECT_GT(request.List().Count(), 0);
        if (!c.current) {
            EXPECT_EQ(request.CurrentItem, nullptr);
            continue;
        }
        ASSERT_NE(request.CurrentItem, nullptr);
        EXPECT_EQ(request.CurrentItem->Name, c.current);
    }
}


// The popup gets the two column positions of the script languages before the list is filled.
TEST_F(CommonOptsCompletionTest, SetsThePopupColumns) {
    static std::vector<int32_t> columns;
    columns.clear();
    TSetCompletionColumnsHook old = SetCompletionColumnsHook;
    SetCompletionColumnsHook = [](int32_t first, int32_t second) { columns = {first, second}; };
    IPtr<ILangsFile> f = NewFile("/t/columns.js");
    Items(f)->SetSourceText(std::string(20, ' '));
    Add(f, "o", ikVar, 1);
    TCommonOpts opts;
    auto ii = At(f, "x = o|", 10);
    TCodeCompletionRec request;
    opts.FillCompletionList(*ii, request);
    SetCompletionColumnsHook = old;
    EXPECT_EQ(columns, (std::vector<int32_t>{55, 150}));
}

}  // namespace
}  // namespace orvik::test
