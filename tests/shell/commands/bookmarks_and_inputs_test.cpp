/*
 * Checks the ten numbered global bookmark slots and the parsing of numbers typed for the tab width
 * and the line to go to. The bookmark test fills the slots step by step, so each expectation
 * depends on the calls before it. The slots and the change handler are global state, which the
 * fixture resets around the test. The parsers return success and pass the number out through a
 * reference.
 */
#include <gtest/gtest.h>

#include "documents/frames/child_frame.h"
#include "projects/bookmarks/global_bookmarks.h"
#include "shell/commands/command_inputs.h"

namespace orvik::test {
namespace {

class TNamedFrame : public TCustomChildFrame {
public:
    TNamedFrame() = default;
};

class GlobalBookmarksTest : public ::testing::Test {
protected:
    void SetUp() override { ClearGlobalBookmarks(false); }
    // The handler captures a local of the test that has ended by now, so it is removed before the
    // clearing can call it.
    void TearDown() override {
        SetOnGlobalBookmarkChange(nullptr);
        ClearGlobalBookmarks(false);
    }
};

TEST_F(GlobalBookmarksTest, CaptionsFreeSlotsAndTheRing) {
    int changes = 0;
    SetOnGlobalBookmarkChange([&](int) { ++changes; });
    EXPECT_EQ(GetBookmarkCaption("Bookmark", 3), "Bookmark 3");
    // The caption shows the last two arguments in reverse: 5, 12 becomes (12, 5).
    SetGlobalBookmark(3, "/d/a.js", 5, 12);
    EXPECT_EQ(GetBookmarkCaption("Bookmark", 3), "Bookmark 3: a.js (12, 5)");
    EXPECT_EQ(changes, 1);
    // The lowest free slot; none when all ten are used.
    EXPECT_EQ(FirstFreeGlobalBookmark(), 0);
    // Odd slots except 3 go to b.js and even ones to c.js; slot 3 keeps a.js.
    for (int i = 0; i < 10; ++i)
        if (i != 3) SetGlobalBookmark(i, i % 2 ? "/d/b.js" : "/d/c.js", 1, i + 1);
    EXPECT_EQ(FirstFreeGlobalBookmark(), -1);
    // Clearing one file's slots leaves the others.
    changes = 0;
    TNamedFrame* b = TCustomChildFrame::CreateChildOf<TNamedFrame>("/d/b.js");
    RemoveDocumentGlobalBookmarks(b);
    b->ReleaseSelfReference();
    EXPECT_EQ(changes, 4);  // 1, 5, 7, 9
    EXPECT_TRUE(GetGlobalBookmark(3).IsSet());
    EXPECT_FALSE(GetGlobalBookmark(5).IsSet());
    EXPECT_EQ(FirstFreeGlobalBookmark(), 1);
    // Next and previous go round the set slots: 0, 2, 3, 4, 6, 8.
    EXPECT_EQ(NextGlobalBookmark(-1, true), 0);
    EXPECT_EQ(NextGlobalBookmark(4, true), 6);
    EXPECT_EQ(NextGlobalBookmark(8, true), 0);
    EXPECT_EQ(NextGlobalBookmark(0, false), 8);
    // From -1 the search enters the ring at its end: slot 0 going forward, slot 8 going back.
    EXPECT_EQ(NextGlobalBookmark(-1, false), 8);
    ClearGlobalBookmarks(false);
    EXPECT_EQ(NextGlobalBookmark(-1, true), -1);
}

TEST(CommandInputsTest, TabWidthAndGotoLine) {
    struct TCase {
        const char* Answer;
        bool Ok;
        int Width;
    };
    // Widths from 1 to 64 pass, with blanks around the number allowed; 0 and 65 lie just outside.
    const TCase widths[] = {{"4", true, 4}, {" 8 ", true, 8}, {"x", false, 0}, {"", false, 0},
                            {"0", false, 0}, {"65", false, 0}, {"1000000000", false, 0}, {"64", true, 64}};
    for (const TCase& c : widths) {
        SCOPED_TRACE(c.Answer);
        int w = 0;
        EXPECT_EQ(ParseTabWidth(c.Answer, w), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(w, c.Width);
        }
    }
    int line = 0;
    EXPECT_TRUE(ParseGotoLine("12", 100, line));
    EXPECT_EQ(line, 12);
    // A number out of range is moved to the nearest line, 500 to 100 and -3 to 1; text that is no
    // number fails.
    EXPECT_TRUE(ParseGotoLine("500", 100, line));
    EXPECT_EQ(line, 100);
    EXPECT_TRUE(ParseGotoLine("-3", 100, line));
    EXPECT_EQ(line, 1);
    EXPECT_FALSE(ParseGotoLine("twelve", 100, line));
}

}  // namespace
}  // namespace orvik::test
