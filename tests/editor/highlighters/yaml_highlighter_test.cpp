/*
 * Scans YAML texts line by line and compares the tokens with expected strings, where a line's
 * tokens are joined by "|" and the lines by " / ". AllTokens does the scan for the tables and for
 * the locale test, and the parameterised test also runs the consistency check on its text. The
 * locale test switches the decimal point of the whole process for a moment and then puts the old
 * setting back. Other tests read the stored line ranges directly, where the scanner state fills
 * the low 16 bits and the indentation the high 16.
 */
#include "editor/highlighters/yaml_highlighter.h"

#include "support/highlighter_token_text.h"

#include <gtest/gtest.h>

#include "support/test_util.h"

#include <clocale>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. It is passed on below so that the child process
// gets the same environment, including the search path.
extern char** environ;

using namespace orvik;
using namespace orvik::hltest;

namespace {

// Every line's tokens, spaces left out, lines joined by " / ".
std::string AllTokens(const std::string& text) {
    // Declared before the highlighter, so it is destroyed after it.
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynYAMLSyn>(lines, text);
    std::string out;
    // The brackets matter, as "+" binds more tightly than "?:". An empty line adds nothing between
    // its separators, which then stand next to each other.
    for (int i = 0; i < lines.Count(); ++i) out += (i ? " / " : "") + TokenText(*hl, i);
    return out;
}

struct TYamlCase {
    const char* Name;
    const char* Text;
    const char* Tokens;
};
// Failure output shows the case's name, as the texts hold line breaks.
void PrintTo(const TYamlCase& c, std::ostream* os) { *os << c.Name; }

class YamlTokens : public testing::TestWithParam<TYamlCase> {};

TEST_P(YamlTokens, Lines) {
    EXPECT_EQ(AllTokens(GetParam().Text), GetParam().Tokens) << GetParam().Name;
    EXPECT_EQ(CheckConsistency([] { return CreateHighlighter<TSynYAMLSyn>(); }, GetParam().Text), "")
        << GetParam().Name;
}

// A key token includes its colon and the space after it, and a number includes the space before a
// comment, as in 53:12 . Block text keeps its indentation in the token, which shows whether a line
// still belongs to the block: in "empty line ends an indented block", one appears with its two
// leading spaces, while two after the blank line appears without them, as an ordinary value.
INSTANTIATE_TEST_SUITE_P(
    Cases, YamlTokens,
    testing::Values(
        TYamlCase{"key and value", "key: value", "6:key: |55:value"},
        TYamlCase{"numbers", "a: 4\nb: 1.47\nc: -2.5e3\nd: .5", "6:a: |53:4 / 6:b: |53:1.47 / 6:c: |53:-2.5e3 / 6:d: |53:.5"},
        TYamlCase{"not numbers", "a: inf\nb: nan\nc: 0x1F\nd: 1,5\ne: 1e\nf: 1.2.3",
                  "6:a: |55:inf / 6:b: |55:nan / 6:c: |55:0x1F / 6:d: |55:1,5 / 6:e: |55:1e / 6:f: |55:1.2.3"},
        TYamlCase{"number before a comment", "a: 12 # c", "6:a: |53:12 |0:# c"},
        TYamlCase{"sequence entry is key position", "- 5", "20:-|55:5"},
        TYamlCase{"sequence of keys", "- a: 1\n  b: x", "20:-|6:a: |53:1 / 6:b: |55:x"},
        TYamlCase{"key at the line end", "key:\n  sub: 1", "6:key: / 6:sub: |53:1"},
        TYamlCase{"document markers", "---\na: 1\n...\nb", "56:--- / 6:a: |53:1 / 56:... / 55:b"},
        TYamlCase{"marker with more text", "--- !tag x", "56:--- !tag x"},
        TYamlCase{"directive", "%YAML 1.2\n---\nx", "52:%YAML 1.2 / 56:--- / 55:x"},
        TYamlCase{"directive inside a block scalar", "a: |\n  text\n%TAG x\n  more",
                  "6:a: |20:| / 55:  text / 52:%TAG x / 55:more"},
        TYamlCase{"literal block", "a: |\n  one\n    two\n  three\nb: 2",
                  "6:a: |20:| / 55:  one / 55:    two / 55:  three / 6:b: |53:2"},
        TYamlCase{"folded block", "a: >\n  one\n  two\nb: 2", "6:a: |20:> / 55:  one / 55:  two / 6:b: |53:2"},
        TYamlCase{"empty line ends an indented block", "a: |\n  one\n\n  two",
                  "6:a: |20:| / 55:  one /  / 55:two"},
        TYamlCase{"less indented line ends the block", "a: |\n    one\n  b: 1",
                  "6:a: |20:| / 55:    one / 6:b: |53:1"},
        TYamlCase{"block header indicators", "a: |+\nb: |2\n  x", "6:a: |20:|+ / 6:b: |20:|2 / 55:  x"},
        TYamlCase{"dash after the header is an error", "a: |-\n  x", "6:a: |20:||49:- / 55:  x"},
        TYamlCase{"text after the header is an error", "a: | x", "6:a: |20:||49: |49:x"},
        TYamlCase{"comment after the header", "a: |  # c\n  x", "6:a: |20:||49: |49: |0:# c / 55:  x"},
        TYamlCase{"comment inside block text", "a: |\n  x # c", "6:a: |20:| / 55:  x |0:# c"},
        TYamlCase{"double-quoted value over lines", "a: \"one\ntwo\" # c\nb: 1",
                  "6:a: |17:\"one / 17:two\"|0:# c / 6:b: |53:1"},
        TYamlCase{"double-quoted value over a line in column 0", "a: \"one\nkey: x\n  end\"",
                  "6:a: |17:\"one / 17:key: x / 17:  end\""},
        TYamlCase{"escaped double quote", "a: \"x\\\"y\" z", "6:a: |17:\"x\\\"y\"|55:z"},
        TYamlCase{"single quotes doubled", "a: 'it''s' b\nc: 'open\nstill''s' d",
                  "6:a: |17:'it''s'|55:b / 6:c: |17:'open / 17:still''s'|55:d"},
        TYamlCase{"hash in key position is text", "key # x", "55:key # x"},
        TYamlCase{"hash in a value is a comment", "a: b # c", "6:a: |55:b |0:# c"},
        TYamlCase{"comment line", "# c\na: 1", "0:# c / 6:a: |53:1"},
        TYamlCase{"tag in key position", "- !item\n  sku: 3", "20:-|54:!item / 6:sku: |53:3"},
        TYamlCase{"tag in a value is text", "a: !str x", "6:a: |55:!str x"},
        TYamlCase{"anchor and alias", "a: &x 1\nb: *x", "6:a: |51:&x|53:1 / 6:b: |51:*x"},
        TYamlCase{"negative number joins its dash", "a: -5", "6:a: |53:-5"},
        TYamlCase{"dash joined to a key", "-name: x", "6:-name: |55:x"},
        TYamlCase{"dashes joined to a value", "a: --x", "6:a: |55:--x"},
        TYamlCase{"quoted key", "\"k\": v", "17:\"k\"|6:: |55:v"},
        TYamlCase{"non-ASCII key", "cl\xC3\xA9: 1", "6:cl\xC3\xA9: |53:1"}));

// Mended: a block's indentation comes from its first text line, which must be deeper than the
// header's line.
INSTANTIATE_TEST_SUITE_P(
    BlockStart, YamlTokens,
    testing::Values(TYamlCase{"blank line before the first text line", "a: |\n\n  one\n  two\nb: 1",
                              "6:a: |20:| /  / 55:  one / 55:  two / 6:b: |53:1"},
                    TYamlCase{"line not deeper than the header ends an empty block", "a: |\nb: 1\nc: 2",
                              "6:a: |20:| / 6:b: |53:1 / 6:c: |53:2"},
                    TYamlCase{"nested header", "a:\n  b: |\n    x\n  c: 1",
                              "6:a: / 6:b: |20:| / 55:    x / 6:c: |53:1"}));

// A comma-decimal locale for LC_NUMERIC: an installed one, else one built with localedef into a
// temporary folder. Empty when none can be had.
std::string SwitchToCommaDecimalLocale(const TempDir& dir) {
    // The first setlocale that succeeds has already switched the process, so the caller has to
    // restore the old locale.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) return name;
    // The folder is named after the locale because it is looked up by that name under LOCPATH. A
    // name with a slash makes localedef write to that path rather than to the system's archive.
    const std::string target = dir.Path() + "/de_DE.UTF-8";
    std::vector<std::string> args = {"localedef", "-i", "de_DE", "-f", "UTF-8", target};
    std::vector<char*> argv;
    // The pointers refer to the strings in args, so args must not change until the process has
    // been started. The list must end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, argv.data(), environ) != 0) return "";
    int status = 0;
    // Waits for the build to finish, as the locale is loaded from its output right afterwards.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return "";  // 1: warnings only
    // Set just around the setlocale call, so that later lookups use the system's own locales
    // again.
    setenv("LOCPATH", dir.Path().c_str(), 1);
    const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    unsetenv("LOCPATH");
    return set ? "de_DE.UTF-8" : "";
}

TEST(YamlHighlighter, NumbersUnderACommaDecimalLocale) {
    TempDir dir;
    // Copied into a string, since a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string name = SwitchToCommaDecimalLocale(dir);
    // Leaving early is harmless to later tests: an empty name means that no setlocale call
    // succeeded, so the locale is unchanged.
    ASSERT_FALSE(name.empty()) << "no comma-decimal locale installed and localedef could not build one";
    // The comma check and the scan both run while the locale is active. Their results are compared
    // after it has been restored.
    const bool comma = std::localeconv()->decimal_point[0] == ',';
    const std::string tokens = AllTokens("a: 4\nb: 1.47\nc: 1,47");
    std::setlocale(LC_NUMERIC, old.c_str());
    // Confirms that the locale really uses a comma, without which the token check would prove
    // nothing.
    EXPECT_TRUE(comma) << name;
    // A parser that follows the locale, such as strtod, would stop at the point in 1.47 and accept
    // 1,47, the reverse of what is expected here.
    EXPECT_EQ(tokens, "6:a: |53:4 / 6:b: |53:1.47 / 6:c: |55:1,47");
}

TEST(YamlHighlighter, MarkerLineEndAttributeAndNextLineState) {
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynYAMLSyn>(lines, "---\nkey: 1\n");
    hl->StartAtLineIndex(0);
    // The attribute for the line end is read after moving there. The marker colours the rest of
    // its own line, while the line after it is back to the space attribute.
    hl->NextToEol();
    EXPECT_EQ(hl->GetEndOfLineAttribute(), hl->DocDelimiterAttri);
    hl->StartAtLineIndex(1);
    EXPECT_EQ(hl->GetTokenKind(), TSynYAMLSyn::ykKey);
    hl->NextToEol();
    EXPECT_EQ(hl->GetEndOfLineAttribute(), hl->SpaceAttri);
    auto* r = static_cast<const TSynCommonFoldRange*>(hl->CurrentRanges()->Range(0));
    EXPECT_EQ(r->RangeType & 0xFFFF, TSynYAMLSyn::ysDocMarker);
}

TEST(YamlHighlighter, IndentationSaturatesIntoItsHalf) {
    TSynEditStringList lines;
    // 70000 does not fit into 16 bits. The indentation is capped at 65535, where plain truncation
    // would keep 70000 - 65536 = 4464.
    const std::string deep(70000, ' ');
    auto hl = ScannedHighlighter<TSynYAMLSyn>(lines, "a: |\n" + deep + "x\n" + deep + "y\n");
    auto* r = static_cast<const TSynCommonFoldRange*>(hl->CurrentRanges()->Range(1));
    EXPECT_EQ(r->RangeType & 0xFFFF, TSynYAMLSyn::ysBlockText);
    EXPECT_EQ(r->RangeType >> 16, 0xFFFFu);
    // An equally deep next line still counts as block text, shown by the spaces kept in its token.
    EXPECT_EQ(TokenText(*hl, 2), "55:" + deep + "y");
    // A deep line outside a block keeps the state half intact too.
    auto hl2 = ScannedHighlighter<TSynYAMLSyn>(lines, deep + "a: \"x\n");
    auto* r2 = static_cast<const TSynCommonFoldRange*>(hl2->CurrentRanges()->Range(0));
    EXPECT_EQ(r2->RangeType & 0xFFFF, TSynYAMLSyn::ysDoubleQuoted);
}

TEST(YamlHighlighter, AttributesAndNoFolds) {
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynYAMLSyn>(lines, "# a\n# b\nk: [1, {x: 2}]\n");
    // Neither the two comment lines nor the nested brackets produce a fold node.
    for (int i = 0; i < lines.Count(); ++i) EXPECT_EQ(hl->FoldNodeInfo(i)->Count(), 0) << i;
    EXPECT_EQ(hl->GetLanguageName(), "YAML");
    // The filter counts as stored once it has been changed from the one the highlighter starts
    // with.
    EXPECT_FALSE(hl->IsFilterStored());
    hl->DefaultFilter = "YAML (*.yml)|*.yml";
    EXPECT_TRUE(hl->IsFilterStored());
    EXPECT_EQ(hl->DocDelimiterAttri->Background(), clPurple);
    EXPECT_EQ(hl->KeyAttri->Foreground(), clTeal);
    EXPECT_EQ(hl->GetDefaultAttribute(SYN_ATTR_KEYWORD), nullptr);
    EXPECT_EQ(hl->GetDefaultAttribute(SYN_ATTR_COMMENT), hl->CommentAttri);
    hl->StartAtLineIndex(2);
    while (!hl->GetEol()) hl->Next();
    EXPECT_EQ(hl->GetTokenAttribute(), nullptr);  // the end of line has none
    EXPECT_EQ(hl->AttributeByStoredName("SyntaxError"), hl->ErrorAttri);
}

TEST(YamlHighlighter, SampleIsConsistent) {
    auto hl = CreateHighlighter<TSynYAMLSyn>();
    EXPECT_EQ(CheckConsistency([] { return CreateHighlighter<TSynYAMLSyn>(); }, hl->GetSampleSource()), "");
}

}  // namespace
