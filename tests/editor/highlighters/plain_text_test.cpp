// The indentation-folding base and the plain-text highlighter: indentation blocks, comment runs,
// links and e-mail addresses, and rescans after edits.
#include "editor/highlighters/plain_text.h"
#include "support/highlighter_checks.h"

#include <gtest/gtest.h>

using namespace orvik;

namespace {

using TText = hltest::TScannedText<TSynTextSyn>;

// Returns a factory rather than a highlighter, as CheckConsistency takes the means to create its
// own instances.
hltest::THighlighterFactory MakeText() {
    return [] { return CreateHighlighter<TSynTextSyn>(); };
}

}  // namespace

TEST(PlainTextHighlighter, IndentationFolds) {
    struct TCase {
        const char* Text;
        const char* Folds;
    };
    const TCase cases[] = {
        // A heading folds down to its last indented line, across blank and '#' lines.
        {"Head\n    a\n\n    b\n# note\n    c\nTail\n", "0:0-5"},
        // A line indented less closes every deeper block.
        {"A\n    b\n        c\n            d\nE\n", "0:0-3 1:0-3 2:0-3"},
        {"A\n    b\n        c\n    d\nE\n", "0:0-3 1:0-2"},
        // One tab counts 4 columns, 2 columns count 4.
        {"A\n\tb\n    c\n  d\nE\n", "0:0-3"},
        {"A\n  b\n\t\tc\nE\n", "0:0-2 1:0-2"},
        // Blocks still open at the end close on the last line.
        {"A\n    b\n\n", "0:0-1"},
        // Comment runs of '#' or ';' lines.
        {"# a\n# b\n; c\nx\n", "0:1-2"},
        {"x\n# a\n\n# b\n# c\ny\n", "3:1-4"},
        // A comment line in the indented part neither ends nor starts a block.
        {"Head\n    a\n    ; note\n    b\nTail\n", "0:0-3"},
        {"Head\n    ; note\nTail\n    x\n", "2:0-3"},
    };
    for (const auto& c : cases) {
        TText t(c.Text);
        EXPECT_EQ(hltest::MultiLineFolds(*t.Hl), c.Folds) << c.Text;
        EXPECT_EQ(hltest::CheckConsistency(MakeText(), c.Text), "") << c.Text;
    }
}

TEST(PlainTextHighlighter, IndentationDeeperThanTheTrackedLevels) {
    const std::string deep(44, ' ');
    const std::string deeper(48, ' ');
    const std::string text = "A\n" + std::string(40, ' ') + "b\n" + deep + "c\n" + deeper + "d\n" + deep + "e\nF\n    g\nH\n";
    TText t(text);
    // Levels above 40 columns open no block: nothing stays open past its dedent.
    EXPECT_EQ(hltest::MultiLineFolds(*t.Hl), "0:0-4 1:0-4 5:0-6");
    EXPECT_EQ(t.Hl->FoldBlockEndLevel(4), 0);
    EXPECT_EQ(hltest::CheckConsistency(MakeText(), text), "");
}

TEST(PlainTextHighlighter, Tokens) {
    struct TCase {
        const char* Text;
        const char* Tokens;
    };
    // A URL needs its "://", so "http" alone and "mailto:" stay ordinary tokens. It runs on
    // through a comma but stops before ')' and ']'. '#' and ';' start a comment only as the first
    // non-blank character of a line; elsewhere they are symbols. Double quotes make a string
    // token, single quotes do not.
    const TCase cases[] = {
        {"see http://example.org/a?b=c, then", "1:see 6:http://example.org/a?b=c, 1:then"},
        {"(https://x.org/p) [ftp://f.net]", "20:( 6:https://x.org/p 20:) 20:[ 6:ftp://f.net 20:]"},
        {"http and ftp mailto:me@x.org", "1:http 1:and 1:ftp 1:mailto 20:: 2:me@x.org"},
        {"write to john_doe@mail.example.com{x}", "1:write 1:to 2:john_doe@mail.example.com 20:{ 1:x 20:}"},
        {"# comment http://x", "0:# comment http://x"},
        {"  ; comment", "0:; comment"},
        {"a # b ; c", "1:a 20:# 1:b 20:; 1:c"},
        {"it's \"quoted\" 12.5", "1:it 49:' 1:s 17:\"quoted\" 12:12.5"},
        {"''x", "49:'' 1:x"},
    };
    for (const auto& c : cases) {
        TText t(c.Text);
        EXPECT_EQ(t.Tokens(0), c.Tokens) << c.Text;
    }
}

TEST(PlainTextHighlighter, LinkAttributes) {
    TText t("http://x.org a@b.c word");
    auto hl = t.Hl.get();
    hl->StartAtLineIndex(0);
    EXPECT_TRUE(IsLinkAttribute(hl, hl->GetTokenAttribute()));
    // Two steps, because the blank between the link and the address is a token of its own,
    // although the strings in the Tokens test leave blanks out.
    hl->Next();
    hl->Next();
    EXPECT_EQ(hl->GetToken(), "a@b.c");
    EXPECT_TRUE(IsLinkAttribute(hl, hl->GetTokenAttribute()));
    hl->Next();
    hl->Next();
    EXPECT_FALSE(IsLinkAttribute(hl, hl->GetTokenAttribute()));
    EXPECT_EQ(hl->UrlAttri->StoredName(), "Url");
    EXPECT_EQ(hl->EmailAttri->Caption(), "EMail");
    EXPECT_EQ(hl->UrlAttri->Foreground(), clNavy);
    EXPECT_EQ(hl->EmailAttri->Style(), fsUnderline);
    EXPECT_EQ(hl->AttributeByStoredName("Url"), hl->KeyAttri);
    EXPECT_FALSE(IsLinkAttribute(hl, hl->CommentAttri));
    auto other = CreateHighlighter<TSynFoldIdentHighlighter>();
    // The answer depends on the highlighter passed as well as on the attribute: UrlAttri is no
    // link for a highlighter of the base class.
    EXPECT_FALSE(IsLinkAttribute(other.get(), hl->UrlAttri));
    EXPECT_EQ(hl->GetLanguageName(), "Text");
    EXPECT_FALSE(hl->GetSampleSource().empty());
}

TEST(PlainTextHighlighter, EditBelowCommentLinesRescansTheLineAboveThem) {
    TSynEditStringList lines("Head\n# one\n# two\nTail\n");
    auto hl = CreateHighlighter<TSynTextSyn>();
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    EXPECT_EQ(hltest::MultiLineFolds(*hl), "1:1-2");
    lines.Put(3, "    Tail");
    hl->ScanRanges();
    EXPECT_EQ(hltest::MultiLineFolds(*hl), "0:0-3 1:1-2");
    lines.Put(3, "Tail");
    hl->ScanRanges();
    EXPECT_EQ(hltest::MultiLineFolds(*hl), "1:1-2");
    lines.Insert(4, "    more");
    hl->ScanRanges();
    EXPECT_EQ(hltest::MultiLineFolds(*hl), "1:1-2 3:0-4");
}

TEST(PlainTextHighlighter, ConsistencyAndBadInput) {
    std::string binary;
    // Covers every byte value, including NUL and the line-break characters, so this text is split
    // into several lines.
    for (int i = 0; i < 256; ++i) binary += char(i);
    const std::string cases[] = {
        "Title\n    http://x.org\n\n    # c\n\tmail a@b.c\n; x\n        deep\nEnd\n",
        binary,
        std::string("a\0b\n\0 # x\n  \0\n", 14),
        "\xC3\x28 \xA0\xA1 \n    \xF0\x28\x8C\xBC\n\xFF\xFE\n\xC3",
        "\"open\n    'x\n",
        "\n\n   \n\t\n",
    };
    // Runs each text through the plain-text highlighter and its indentation-folding base. The
    // lambda is wrapped explicitly because a braced list in a range-based for needs elements of a
    // single type.
    for (const auto& make : {MakeText(), hltest::THighlighterFactory([] {
                                 return CreateHighlighter<TSynFoldIdentHighlighter>();
                             })}) {
        for (const auto& text : cases) {
            EXPECT_EQ(hltest::CheckConsistency(make, text), "") << hltest::Escaped(text.substr(0, 60));
            EXPECT_EQ(hltest::CheckConsistency(make, text, TSynLineBreakStyle::CRLF), "");
        }
    }
}
