/*
 * Switches the document type by number and checks which tags the current lists then treat as void
 * or as closable by omission.
 */
#include "parsers/markup/tag_lists.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

TEST(HtmlTagLists, DocTypeChoosesTheLists) {
    SetHtmlDocType(1010);
    EXPECT_TRUE(IsVoidTag("?job"));
    EXPECT_FALSE(IsVoidTag("br"));
    EXPECT_TRUE(CurrentHtmlTagLists()->OptionalCloseTags.empty());
    SetHtmlDocType(1110);
    EXPECT_TRUE(IsVoidTag("?Component"));
    EXPECT_FALSE(IsVoidTag("?job"));
    SetHtmlDocType(7);
    EXPECT_TRUE(IsVoidTag("br"));
    EXPECT_TRUE(IsVoidTag("!DOCTYPE"));
    EXPECT_FALSE(IsVoidTag("b"));
    EXPECT_TRUE(CurrentHtmlTagLists()->IsOptionalClose("LI"));
    // The choice outlasts this test, so later ones need it reset.
    SetHtmlDocType(10);
}

}  // namespace
}  // namespace orvik
