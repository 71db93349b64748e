/*
 * Feeds lines to the output form and checks the joined text, the read-only editor and the handler
 * that receives a double-clicked line.
 */
#include <gtest/gtest.h>

#include "editor/gui/source_editor/source_editor.h"
#include "ui/gui/output/output_form.h"

namespace orvik::test {
namespace {

TEST(OutputFormTest, LinesCollectAndADoubleClickJumps) {
    TfrmOutput form;
    form.AddLine("first");
    form.AddLine("a.js:3 error");
    EXPECT_EQ(form.Text(), "first\na.js:3 error");
    EXPECT_TRUE(form.Editor()->isReadOnly());
    EXPECT_FALSE(form.LineDoubleClicked(1)) << "no handler";
    std::string got;
    form.SetJumpHandler([&](const std::string& line) {
        got = line;
        return true;
    });
    EXPECT_TRUE(form.LineDoubleClicked(1));
    EXPECT_EQ(got, "a.js:3 error");
    // With two lines added, valid indexes are 0 and 1, so 5 yields false although a handler is
    // set.
    EXPECT_FALSE(form.LineDoubleClicked(5));
    form.Clear();
    EXPECT_EQ(form.Text(), "");
}

}  // namespace
}  // namespace orvik::test
