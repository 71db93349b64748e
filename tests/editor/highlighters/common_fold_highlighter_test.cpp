#include "editor/highlighters/common_fold_highlighter.h"

#include <gtest/gtest.h>

using namespace orvik;

TEST(CommonFoldHighlighter, Constructs) {
    auto hl = CreateHighlighter<TSynCommonFoldHighlighter>();
    EXPECT_EQ(hl->ClassName(), "TSynCommonFoldHighlighter");
}

#include "platform/synedit/text_lines.h"
TEST(CommonFoldHighlighter, Smoke) {
    auto hl = CreateHighlighter<TSynCommonFoldHighlighter>();
    TSynEditStringList lines("// a\n// b\nx = \"s\" 12 + y\n");
    hl->SetCurrentLines(&lines);
    EXPECT_EQ(hl->ScanRanges(), 3);
    EXPECT_EQ(hl->FoldEndLine(0, 0), -1);  // the base has no line comments
    hl->StartAtLineIndex(2);
    std::string all;
    while (!hl->GetEol()) { all += std::to_string(hl->GetTokenKind()) + ":" + hl->GetToken() + "|"; hl->Next(); }
    EXPECT_EQ(all, "1:x|16: |20:=|16: |17:\"s\"|16: |12:12|16: |20:+|16: |1:y|");
}

#include "support/highlighter_checks.h"
TEST(CommonFoldHighlighter, ConsistencySmoke) {
    EXPECT_EQ(hltest::CheckConsistency([] { return CreateHighlighter<TSynCommonFoldHighlighter>(); },
                                        "a \"b\nc 'x' 1.2\n\"\"\"q\nw\"\"\" e\n"),
              "");
}
