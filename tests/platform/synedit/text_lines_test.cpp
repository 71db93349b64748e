/*
 * Checks how a text is split into lines and joined again, and how a range list attached to those
 * lines keeps one row per line through edits. The tests change only the lines and then read the
 * rows and scan marks from the range list, which follows by notification. TRecordingList adds a
 * numbered value to each row, so a row that was shifted, dropped or created anew can be told
 * apart.
 */
#include "platform/synedit/range_list.h"
#include "platform/synedit/text_lines.h"

#include <gtest/gtest.h>

#include <memory>

using namespace orvik;

// A break of another style stays in the line as ordinary text. A final break ends the last line
// instead of starting another, so "a\rb\r\r" gives three lines, the third one empty, and an empty
// text gives none.
TEST(SynEditStringList, SplitsOnlyAtItsOwnLineBreak) {
    struct Case {
        std::string text;
        TSynLineBreakStyle style;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\nc\rd\r\n", TSynLineBreakStyle::CRLF, {"a", "b\nc\rd"}},
        {"a\r\nb\n", TSynLineBreakStyle::LF, {"a\r", "b"}},
        {"a\rb\r\r", TSynLineBreakStyle::CR, {"a", "b", ""}},
        {"x", TSynLineBreakStyle::LF, {"x"}},
        {"", TSynLineBreakStyle::LF, {}},
        {"\n\n", TSynLineBreakStyle::LF, {"", ""}},
    };
    for (const auto& c : cases) {
        TSynEditStringList list(c.text, c.style);
        ASSERT_EQ(list.Count(), int(c.lines.size())) << c.text;
        for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list[i], c.lines[std::size_t(i)]);
    }
    TSynEditStringList crlf("a\r\nb", TSynLineBreakStyle::CRLF);
    // GetText ends the last line with a break even though the source had none.
    EXPECT_EQ(crlf.GetText(), "a\r\nb\r\n");
    EXPECT_EQ(crlf.Get(5), "");
}

TEST(SynEditStringList, DetectLineBreakStyle) {
    // The first break in the text decides, whatever follows; without any break the second argument
    // is returned.
    EXPECT_EQ(DetectLineBreakStyle("a\r\nb\n"), TSynLineBreakStyle::CRLF);
    EXPECT_EQ(DetectLineBreakStyle("a\nb\r\n"), TSynLineBreakStyle::LF);
    EXPECT_EQ(DetectLineBreakStyle("a\rb"), TSynLineBreakStyle::CR);
    EXPECT_EQ(DetectLineBreakStyle("ab", TSynLineBreakStyle::CRLF), TSynLineBreakStyle::CRLF);
}

namespace {
struct TRecordingList : TSynHighlighterRangeList {
    using TSynHighlighterRangeList::TSynHighlighterRangeList;
    std::vector<int> Extra;  // one value per row, following the rows
    // Each override calls the base first, so the base rows and Extra change together. New rows
    // hold 0, which the tests never use for an original row.
    void InsertRows(int index, int count) override {
        TSynHighlighterRangeList::InsertRows(index, count);
        Extra.insert(Extra.begin() + index, std::size_t(count), 0);
    }
    void DeleteRows(int index, int count) override {
        TSynHighlighterRangeList::DeleteRows(index, count);
        Extra.erase(Extra.begin() + index, Extra.begin() + index + count);
    }
    void ClearRows() override {
        TSynHighlighterRangeList::ClearRows();
        Extra.clear();
    }
};
}  // namespace

TEST(HighlighterRangeList, FollowsEditsAndMarksLinesToScan) {
    TSynEditStringList lines("a\nb\nc\nd\n");
    TRecordingList list(&lines);
    list.Extra.assign(4, 0);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.FirstNeedsScan(), 0);
    for (int i = 0; i < 4; ++i) {
        list.Extra[std::size_t(i)] = i + 1;
        // A new list has its lines marked for scanning; clearing them lets the later marks be
        // traced to single edits.
        list.ClearNeedsScan(i);
    }
    EXPECT_EQ(list.FirstNeedsScan(), -1);
    lines.Put(2, "C");
    EXPECT_EQ(list.FirstNeedsScan(), 2);
    EXPECT_EQ(list.LastNeedsScanFrom(2), 2);
    list.ClearNeedsScan(2);
    lines.Insert(1, "new");
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Extra, (std::vector<int>{1, 0, 2, 3, 4}));
    EXPECT_TRUE(list.NeedsScan(1));
    EXPECT_TRUE(list.NeedsScan(2));  // starts from another range now
    EXPECT_FALSE(list.NeedsScan(3));
    // Removes the rows valued 2 and 3. The row valued 4 was unmarked, but it now follows a
    // different line and has to be scanned again.
    lines.DeleteLines(2, 2);
    EXPECT_EQ(list.Extra, (std::vector<int>{1, 0, 4}));
    EXPECT_TRUE(list.NeedsScan(2));
    lines.Move(0, 2);
    // A moved line does not take its row along: value 1 is dropped from the front and a fresh 0
    // appears at index 2.
    EXPECT_EQ(list.Extra, (std::vector<int>{0, 4, 0}));
    lines.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.Extra.empty());
}

TEST(HighlighterRangeList, OutlivesItsLines) {
    auto lines = std::make_unique<TSynEditStringList>("a\n");
    TSynHighlighterRangeList list(lines.get());
    bool told = false;
    list.OnLinesDestroyed = [&](TSynHighlighterRangeList*) { told = true; };
    // The list holds only a plain pointer to the lines, so their destruction has to reach it. It
    // then reports no lines and no rows instead of reading freed memory.
    lines.reset();
    EXPECT_TRUE(told);
    EXPECT_EQ(list.Lines(), nullptr);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Range(0), nullptr);
}

TEST(HighlighterRangeList, FollowsANewTextOfItsLines) {
    TSynEditStringList lines("a\nb\n");
    TRecordingList list(&lines);
    // A value other than 0 would show any row that survived the new text.
    list.Extra.assign(2, 7);
    for (int i = 0; i < 2; ++i) list.ClearNeedsScan(i);
    lines.SetText("x\ny\nz");
    ASSERT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines[2], "z");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Extra, (std::vector<int>{0, 0, 0})) << "the old rows went with the old text";
    EXPECT_EQ(list.FirstNeedsScan(), 0);
    lines.SetText("");
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_TRUE(list.Extra.empty());
}
