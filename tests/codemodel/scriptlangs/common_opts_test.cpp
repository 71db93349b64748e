#include "codemodel/scriptlangs/common_opts.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "foundation/lists/string_lists.h"
#include "tests/codemodel/caret/caret_fixture.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvik::test
