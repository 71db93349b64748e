/*
 * Checks TLangsPathInfo, a member access path kept as a row of segments, where a segment has a
 * name, an argument text, a bracket and, once set, an item record and argument records. The tests
 * build a path by inserting segments or from comma text, then read it back by segment index.
 * Inserting, assigning and clearing must keep names and records in step.
 */
#include "codemodel/items/member_access_paths.h"

#include <gtest/gtest.h>

using namespace orvik;

namespace {

std::string Joined(const TLangsPathInfo& p) {
    std::string out;
    for (int i = 0; i < p.SegmentCount(); ++i) {
        std::string n;
        p.GetSegmentName(i, n);
        out += (i ? "." : "") + n;
    }
    return out;
}

TEST(MemberAccessPaths, FreshPathIsEmpty) {
    TLangsPathInfo p;
    EXPECT_EQ(p.SegmentCount(), 0);
    EXPECT_EQ(p.LastIndex(), -1);
    EXPECT_FALSE(p.LastSegmentHasBracket());
    // There is no last segment to take the bracket, so nothing is added.
    p.SetLastBracket('(');
    EXPECT_EQ(p.SegmentCount(), 0);
    TILangsPathInfo wrapped;
    EXPECT_EQ(wrapped.GetPathInfo()->SegmentCount(), 0);
}

TEST(MemberAccessPaths, InsertedSegmentLeavesRecordsWithTheirSegments) {
    TLangsPathInfo p;
    p.InsertSegment("a", "", -1, 0);
    // -1 appends, and so does 5, which is past the end: c lands at index 1.
    p.InsertSegment("c", "", 5, 0);
    p.SetSegmentItem(1, "c-text", 10, 11, nullptr);
    EXPECT_FALSE(p.HasBrackets);
    // Taking index 1 moves c to 2 along with its item record, and leaves b without one.
    EXPECT_EQ(p.InsertSegment("b", "x", 1, '('), 1);
    EXPECT_EQ(Joined(p), "a.b.c");
    EXPECT_TRUE(p.HasBrackets);
    std::string text;
    int32_t start = -1, end = -1;
    ASSERT_TRUE(p.GetSegmentItem(2, text, start, end));
    EXPECT_EQ(text, "c-text");
    EXPECT_EQ(start, 10);
    EXPECT_FALSE(p.GetSegmentItem(1, text, start, end));
    EXPECT_EQ(p.GetSegmentBracket(1), '(');
    std::string args;
    p.GetSegmentArgs(1, args);
    EXPECT_EQ(args, "x");
}

TEST(MemberAccessPaths, SetSegmentArgGrowsWithZeroedEntries) {
    TLangsPathInfo p;
    p.InsertSegment("f", "a, b", -1, '(');
    EXPECT_EQ(p.GetSegmentArgCount(0), 0);  // argument text alone makes no record
    // Writing argument 3 makes four records; 0 to 2 get default values, with ItemIndex 0 rather
    // than -1.
    p.SetSegmentArg(0, 3, "z", 5, 6, 7, nullptr, 8);
    ASSERT_EQ(p.GetSegmentArgCount(0), 4);
    for (int i = 0; i < 3; ++i) {
        TLangsPathArgInfo arg;
        ASSERT_TRUE(p.GetSegmentArg(0, i, arg));
        EXPECT_TRUE(arg.Text.empty());
        EXPECT_EQ(arg.Start, 0);
        EXPECT_EQ(arg.Kind, 0);
        EXPECT_EQ(arg.ItemIndex, 0);
    }
    TLangsPathArgInfo arg;
    ASSERT_TRUE(p.GetSegmentArg(0, 3, arg));
    EXPECT_EQ(arg.Text, "z");
    EXPECT_EQ(arg.ItemIndex, 8);
    EXPECT_FALSE(p.GetSegmentArg(0, 4, arg));
    EXPECT_EQ(p.GetSegmentArgLastIndex(0), 3);
}

TEST(MemberAccessPaths, SetLastBracketLeavesHasBrackets) {
    TLangsPathInfo p;
    p.AssignCommaText("a,\"b,c\",d");
    ASSERT_EQ(p.SegmentCount(), 3);
    std::string mid;
    p.GetSegmentName(1, mid);
    EXPECT_EQ(mid, "b,c");
    p.SetLastBracket('[');
    EXPECT_TRUE(p.LastSegmentHasBracket());
    // Inserting a segment with a bracket sets HasBrackets; SetLastBracket does not, so the two
    // questions can differ.
    EXPECT_FALSE(p.HasBrackets);
}

TEST(MemberAccessPaths, AssignedPathsChangeIndependently) {
    TLangsPathInfo a;
    a.InsertSegment("x", "1", -1, '(');
    a.SetSegmentArg(0, 0, "1", 0, 1, 2, nullptr, 0);
    a.Flags = 5;
    a.Text = "x(1)";
    TLangsPathInfo b;
    b.Assign(a);
    // Changes name, argument text and argument record in the copy, each of which must stay the
    // same in a.
    b.SetSegmentName(0, "y");
    b.SetSegmentArgs(0, "2");
    b.SetSegmentArg(0, 0, "2", 0, 1, 2, nullptr, 0);
    std::string s;
    a.GetSegmentName(0, s);
    EXPECT_EQ(s, "x");
    a.GetSegmentArgs(0, s);
    EXPECT_EQ(s, "1");
    TLangsPathArgInfo arg;
    a.GetSegmentArg(0, 0, arg);
    EXPECT_EQ(arg.Text, "1");
    EXPECT_EQ(b.Flags, 5u);
    EXPECT_EQ(b.Text, "x(1)");
    EXPECT_EQ(b.GetSegmentBracket(0), '(');
}

TEST(MemberAccessPaths, ClearSegmentsResetsIndex) {
    TLangsPathInfo p;
    p.InsertSegment("a", "", -1, '(');
    p.Flags = 3;
    // false resets Flags but keeps the segments; true also drops them and resets Index and
    // HasBrackets.
    p.Clear(false);
    EXPECT_EQ(p.Flags, 0u);
    EXPECT_EQ(p.SegmentCount(), 1);
    p.Clear(true);
    EXPECT_EQ(p.SegmentCount(), 0);
    EXPECT_EQ(p.Index, -1);
    EXPECT_FALSE(p.HasBrackets);
    EXPECT_TRUE(p.SetResolverMode(true).ResolverMode);
}

}  // namespace
