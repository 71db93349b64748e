/*
 * Runs the INI and batch highlighters over short texts and compares their tokens, folds,
 * attributes and keyword lists with results written out by hand. Rows of the two case tables
 * become parameterized tests: a row's text is scanned as a whole, then the tokens of one line are
 * written as kind:text pairs joined by spaces. Folds are written as type:first-last with lines
 * counted from zero, so 1:2-3 is a comment run over the third and fourth lines. The last test
 * passes ordinary and malformed text to a shared checker whose expected answer is an empty string.
 */
#include "editor/highlighters/ini_batch_highlighters.h"

#include "editor/highlighters/keyword_list.h"
#include "tests/editor/highlighters/scanned_text.h"

#include <gtest/gtest.h>

using namespace orvik;
using IniText = hltest::TScannedText<TSynIniSyn>;
using BatText = hltest::TScannedText<TSynBatSyn>;

namespace {

struct TTokenCase {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique within its
    // table and made of letters, digits and underscores.
    const char* Name;
    const char* Text;
    int Line;
    const char* Tokens;
};

// INI values are rows of one-character text tokens (kind 51); spaces after column 0 are text too,
// so these cases list every token.
const TTokenCase kIniCases[] = {
    {"Section", "[Main]", 0, "52:[Main]"},
    {"SectionOpenAtLineEnd", "[Main", 0, "52:[Main"},
    {"KeyNumber", "Key=123", 0, "6:Key 20:= 12:123"},
    {"KeyNumberThenLetters", "Key=12ab", 0, "6:Key 20:= 51:12a 51:b"},
    {"FloatNumber", "k=1.5e3", 0, "6:k 20:= 12:1.5e3"},
    {"SemicolonAfterValueIsText", "k=a ;c", 0, "6:k 20:= 51:a 51:  51:; 51:c"},
    {"LeadingSpaceIsKey", "  k = v", 0, "6:  k  20:= 51:  51:v"},
    {"KeyWithoutValue", "loose words", 0, "6:loose words"},
    {"DigitStartsKey", "1k=2", 0, "6:1k 20:= 12:2"},
    {"QuotedValue", "k=\"a;b\"", 0, "6:k 20:= 17:\"a;b\""},
    {"Comment", "; note [x]", 0, "0:; note [x]"},
    {"HashComment", "# note", 0, "0:# note"},
    {"MisplacedSectionIsText", "k=[x]", 0, "6:k 20:= 51:[ 51:x 51:]"},
    {"Utf8StaysWhole", "k=\xC3\xA9\xE2\x82\xAC", 0, "6:k 20:= 51:\xC3\xA9 51:\xE2\x82\xAC"},
    {"EqualAtStart", "=v", 0, "20:= 51:v"},
};

class IniTokens : public testing::TestWithParam<TTokenCase> {};

TEST_P(IniTokens, Tokens) {
    IniText s(GetParam().Text);
    std::string all;
    // Joins the tokens here so that spaces stay visible: for "k=a ;c" the space after the first
    // value character is printed as kind 51 with a blank as its text, which puts two blanks in a
    // row into the expected string.
    for (const auto& t : hltest::LineTokens(*s.Hl, GetParam().Line))
        all += (all.empty() ? "" : " ") + std::to_string(t.Kind) + ":" + t.Text;
    EXPECT_EQ(all, GetParam().Tokens);
}

INSTANTIATE_TEST_SUITE_P(Ini, IniTokens, testing::ValuesIn(kIniCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// These rows leave out plain spaces, and the first colon of a pair is the separator: "0::: note"
// is kind 0 with the text ":: note". A "rem" starts a comment when only spaces precede it; after
// "echo" or "@" it is an ordinary word. A command word followed directly by "." or "/" turns into
// an identifier, as in "echo." and "copy/b".
const TTokenCase kBatCases[] = {
    {"RemUpper", "REM note", 0, "0:REM note"},
    {"RemMixed", "Rem note", 0, "0:Rem note"},
    {"RemAfterSpaces", "   rem note", 0, "0:rem note"},
    {"RemAlone", "rem", 0, "0:rem"},
    {"RemarkIsWord", "remark x", 0, "1:remark 1:x"},
    {"RemAfterTokenIsWord", "echo rem x", 0, "6:echo 1:rem 1:x"},
    {"RemAfterAtIsWord", "@rem x", 0, "49:@ 1:rem 1:x"},
    {"DoubleColonComment", ":: note", 0, "0::: note"},
    {"Label", ":end", 0, "1:: 1:end"},
    {"EchoKeyword", "ECHO on", 0, "6:ECHO 6:on"},
    {"EchoDotIsIdentifier", "echo.", 0, "1:echo 20:."},
    {"CopySlashIsIdentifier", "copy/b a b", 0, "1:copy 20:/ 1:b 1:a 1:b"},
    {"Variables", "echo %PATH% %1", 0, "6:echo 51:%PATH% 51:%1"},
    {"DoubledPercent", "for %%i in (*) do echo %%i", 0,
     "6:for 51:%% 1:i 6:in 20:(*) 6:do 6:echo 51:%% 1:i"},
    {"Utf8Word", "echo caf\xC3\xA9", 0, "6:echo 1:caf\xC3\xA9"},
    {"String", "echo \"a b\"", 0, "6:echo 17:\"a b\""},
    {"Number", "exit 12", 0, "6:exit 12:12"},
};

// GoogleTest ties parameters to the fixture class, so the second table needs its own fixture
// although the row type is the same.
class BatTokens : public testing::TestWithParam<TTokenCase> {};

TEST_P(BatTokens, Tokens) {
    BatText s(GetParam().Text);
    EXPECT_EQ(s.Tokens(GetParam().Line), GetParam().Tokens);
}

INSTANTIATE_TEST_SUITE_P(Bat, BatTokens, testing::ValuesIn(kBatCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

TEST(IniHighlighter, SectionsFoldToTheLineBeforeTheNextHeader) {
    IniText s("[Main]\na=1\nb=2\n[Second]\nc=3\n\nd=4");
    EXPECT_EQ(s.Folds(), "0:0-2 0:3-6");  // the last section stays open to the end
}

TEST(IniHighlighter, CommentRunThenHeaderClosesBoth) {
    IniText s("[Main]\na=1\n; one\n; two\n[Second]\nc=3");
    EXPECT_EQ(s.Folds(), "0:0-3 1:2-3 0:4-5");
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(3), 0);
}

TEST(IniHighlighter, CommentRunAtTheStartThenHeader) {
    // No section is open when the header arrives, so it has just the comment run to close.
    IniText s("; one\n; two\n[Main]\na=1");
    EXPECT_EQ(s.Folds(), "1:0-1 0:2-3");
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(1), 0);
}

TEST(IniHighlighter, Attributes) {
    auto hl = CreateHighlighter<TSynIniSyn>();
    EXPECT_EQ(hl->ClassName(), "TSynIniSyn");
    EXPECT_EQ(hl->GetLanguageName(), "INI file");
    EXPECT_EQ(hl->DefaultFilter, "INI Files (*.ini)|*.ini");
    // Compares pointers: both names lead to one attribute object, so a change through either shows
    // in the other.
    EXPECT_EQ(hl->TextAttri, hl->IdentifierAttri);
    EXPECT_EQ(hl->TextAttri->StoredName(), "Text");
    EXPECT_EQ(hl->SectionAttri, hl->NonReservedKeyAttri);
    EXPECT_EQ(hl->SectionAttri->StoredName(), "Section");
    EXPECT_EQ(hl->SectionAttri->Style(), fsBold);
    EXPECT_EQ(hl->CommentAttri->Foreground(), clGreen);
    EXPECT_EQ(hl->CommentAttri->Style(), fsItalic);
    EXPECT_EQ(hl->KeyAttri->Foreground(), clBlue);
    TSynEditStringList lines("[S]\nk=v");
    hl->SetCurrentLines(&lines);
    // The ranges are scanned over all lines before a line is entered. StartAtLineIndex then leaves
    // the line's first token current, so its attribute can be read without a call to Next.
    hl->ScanRanges();
    hl->StartAtLineIndex(0);
    EXPECT_EQ(hl->GetTokenAttribute(), hl->SectionAttri);
    hl->StartAtLineIndex(1);
    EXPECT_EQ(hl->GetTokenAttribute(), hl->KeyAttri);
    // Two steps go from the key "k" over "=" to the value.
    hl->Next();
    hl->Next();
    EXPECT_EQ(hl->GetTokenAttribute(), hl->TextAttri);
}

TEST(BatHighlighter, RemLinesFoldAsARun) {
    BatText s("rem one\n  REM two\n:: three\nrem four\necho x\nrem five\nrem six\necho rem y\n");
    EXPECT_EQ(s.Folds(), "1:0-3 1:5-6");
    // "::" lines are comments but open no run of their own.
    BatText t(":: one\n:: two\necho x");
    EXPECT_EQ(t.Folds(), "");
}

TEST(BatHighlighter, EveryKeyword) {
    // Kept in the order of the highlighter's own list, because the loop below uses one index for
    // the list entry, this array and the line of the text.
    const char* words[] = {
        "assoc", "at", "attrib", "break", "cacls", "call", "cd", "chcp", "chdir", "chkdsk", "chkntfs", "cls", "cmd",
        "color", "comp", "compact", "convert", "copy", "date", "del", "dir", "diskcomp", "diskcopy", "do", "doskey",
        "echo", "endlocal", "erase", "errorlevel", "exist", "exit", "fc", "find", "findstr", "for", "format",
        "ftype", "goto", "graftabl", "help", "if", "in", "label", "md", "mkdir", "mode", "more", "move", "off", "on",
        "path", "pause", "popd", "print", "prompt", "pushd", "rd", "recover", "ren", "rename", "replace", "rmdir",
        "set", "setlocal", "shift", "sort", "start", "subst", "time", "title", "tree", "type", "ver", "verify",
        "vol", "xcopy"};
    auto hl = CreateHighlighter<TSynBatSyn>();
    // Fatal on a mismatch, so the loop over 76 entries does not index a list of another length.
    ASSERT_EQ(hl->Keywords().Count(), 76);
    std::string text;
    for (const char* w : words) {
        std::string upper = w;
        // The cast keeps std::toupper within its allowed range where char is signed.
        for (auto& c : upper) c = char(std::toupper((unsigned char)c));
        text += upper + " x\n";
    }
    BatText s(text);
    for (int i = 0; i < 76; ++i) {
        EXPECT_EQ(hl->Keywords()[i], words[i]);
        std::string upper = words[i];
        for (auto& c : upper) c = char(std::toupper((unsigned char)c));
        // The listed words are in lower case and the text is in upper case, so this shows that
        // matching ignores case while the token keeps its spelling.
        EXPECT_EQ(s.Tokens(i), "6:" + upper + " 1:x");
    }
}

TEST(BatHighlighter, Attributes) {
    auto hl = CreateHighlighter<TSynBatSyn>();
    EXPECT_EQ(hl->ClassName(), "TSynBatSyn");
    EXPECT_EQ(hl->GetLanguageName(), "MS-DOS batch language");
    EXPECT_EQ(hl->DefaultFilter, "MS-DOS Batch Files (*.bat;*.cmd)|*.bat;*.cmd");
    EXPECT_EQ(hl->CommentAttri->Style(), fsBold);
    EXPECT_EQ(hl->CommentAttri->Foreground(), clGreen);
    EXPECT_EQ(hl->NumberAttri->Foreground(), hl->IdentifierAttri->Foreground());
    EXPECT_EQ(hl->SymbolAttri->Foreground(), hl->IdentifierAttri->Foreground());
    EXPECT_EQ(hl->VariableAttri, hl->NonReservedKeyAttri);
    EXPECT_EQ(hl->VariableAttri->StoredName(), "Variable");
    EXPECT_EQ(hl->VariableAttri->Foreground(), clBlue);
    EXPECT_EQ(hl->VariableAttri->Style(), fsBold);
    EXPECT_TRUE(hl->IsKeyword("ECHO"));
    EXPECT_FALSE(hl->IsKeyword("remark"));
    TSynEditStringList lines("%x%");
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    hl->StartAtLineIndex(0);
    EXPECT_EQ(hl->GetTokenAttribute(), hl->VariableAttri);
}

TEST(IniBatHighlighters, ConsistentOverEditsAndBadInput) {
    // Puts unfinished pieces on lines of their own: a UTF-8 lead byte with no continuation, single
    // brackets and quotes, and "rem" built up letter by letter.
    const std::string bad = "\x01\x02\x7F\xFF\xC3\n[\n]\n=\n\"\n'\n;\n%\n%%\n:\n::\nr\nre\nrem\n\t rem\x01\n\n";
    const std::string ini[] = {"; a\n; b\n[S]\nk=1\n  x = 2ab\n[T]\n# c\n", bad,
                               CreateHighlighter<TSynIniSyn>()->GetSampleSource()};
    for (const auto& t : ini)
        EXPECT_EQ(hltest::CheckConsistency([] { return CreateHighlighter<TSynIniSyn>(); }, t), "") << t;
    const std::string bat[] = {"rem a\nREM b\n@echo off\n:: c\n:lbl\nset X=%1\n", bad,
                               CreateHighlighter<TSynBatSyn>()->GetSampleSource()};
    for (const auto& t : bat)
        EXPECT_EQ(hltest::CheckConsistency([] { return CreateHighlighter<TSynBatSyn>(); }, t), "") << t;
    EXPECT_EQ(hltest::CheckConsistency([] { return CreateHighlighter<TSynIniSyn>(); }, "[a]\r\nk=v\r\n[b]\r\n",
                                       TSynLineBreakStyle::CRLF),
              "");
}
