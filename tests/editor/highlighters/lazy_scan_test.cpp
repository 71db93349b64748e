#include <gtest/gtest.h>

#include <vector>

#include "editor/highlighters/cpp_highlighter.h"
#include "platform/synedit/range_list.h"
#include "support/highlighter_checks.h"

namespace orvik {
namespace {

// A range scan that stops at a line leaves the lines after it to a later scan, which goes on
// from there; a line hook reads the tokens in place of the scan.
TEST(LazyRangeScan, StopsAtTheStopLineAndGoesOnLater) {
    auto hl = CreateHighlighter<TSynCppSyn>();
    TSynEditStringList lines("a;\nb;\nc;\nd;\ne;\n");
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    std::vector<int> hooked;
    std::vector<int> kinds;
    hl->LineTokensHook = [&](int line) {
        hooked.push_back(line);
        while (!hl->GetEol()) {
            kinds.push_back(hl->GetTokenKind());
            hl->Next();
        }
    };
    hl->ScanStopLine = 1;
    lines.Put(0, "/* a;");
    EXPECT_EQ(hl->PerformScan(0, 0), 1);
    EXPECT_EQ(hooked, (std::vector<int>{0, 1}));
    EXPECT_EQ(kinds, (std::vector<int>{tkComment, tkComment}));
    EXPECT_TRUE(hl->CurrentRanges()->NeedsScan(2));
    EXPECT_FALSE(hl->CurrentRanges()->NeedsScan(1));

    hl->ScanStopLine = 0x7FFFFFFF;
    hl->LineTokensHook = nullptr;
    EXPECT_EQ(hl->ScanRanges(), 3);
    EXPECT_EQ(hltest::LineTokens(*hl, 4)[0].Kind, tkComment);
    // An unchanged range at the stop line leaves nothing to do.
    hl->ScanStopLine = 2;
    lines.Put(2, "c d;");
    EXPECT_EQ(hl->ScanRanges(), 1);
    EXPECT_EQ(hl->CurrentRanges()->FirstNeedsScan(0), -1);
}

}  // namespace
}  // namespace orvik
