// Bad input for the PHP, VBScript, INI and batch highlighters: every byte, NULs, broken UTF-8,
// noise of each language's special characters, open constructs at the end, and a line too long
// for fold nodes. Tokens must tile every line, and a whole scan must equal an incremental one.
#include "editor/highlighters/ini_batch_highlighters.h"
#include "editor/highlighters/php_highlighter.h"
#include "editor/highlighters/vbscript_highlighter.h"
#include "platform/synedit/highlighter_class.h"
#include "support/highlighter_checks.h"

#include <gtest/gtest.h>

#include <random>

using namespace orvik;

namespace {

struct TLanguage {
    const char* Name;
    hltest::THighlighterFactory Make;
    const char* Specials;  // characters that start or end this language's constructs
    const char* LongChunk;  // no comment: it would take the rest of the line
};

const TLanguage kLanguages[] = {
    {"php", [] { return CreateHighlighter<TSynPHPSyn>(); }, "$\"'{}[]\\/*#@-><=|&+!%^0x.:;\n\r\t",
     "$a = \"x $b->c[0] {$d['e']} \\\" \\$f\" . 'g' /* h */ + 0x1F; "},
    {"vbscript", [] { return CreateHighlighter<TSynVBScriptSyn>(); }, "#\"'.\n\r\t1E",
     "If a Then b = \"c\" & #1/2# Else d = 1.5E3 : "},
    {"ini", [] { return CreateHighlighter<TSynIniSyn>(); }, "[];#=\"' \n\r\t1a",
     "k=v ; \"q\" [x] 12ab 1.5e3 "},
    {"batch", [] { return CreateHighlighter<TSynBatSyn>(); }, "%:rREmM \"'@.\n\r\t",
     "echo %PATH% %%i : rem \"x\" copy/b "},
};

class ScriptHighlighterInput : public testing::TestWithParam<TLanguage> {};

TEST_P(ScriptHighlighterInput, BadInputKeepsTokensAndRangesSound) {
    const TLanguage& lang = GetParam();
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += char(i);
    std::mt19937 rng(11);
    std::string alphabet = std::string(lang.Specials) + "ab \x80\xC3\xFF" + std::string(1, '\0');
    std::string noise;
    for (int i = 0; i < 4000; ++i) noise += alphabet[rng() % alphabet.size()];
    const std::string cases[] = {
        binary,
        noise,
        std::string("a\0b\0\0\"\0\n'\0\n[\0]\n%\0%\n", 18),
        "\xC3\x28 \xA0\xA1 \xE2\x82 \xF0\x28\x8C\xBC \xFF\xFE\n\xC3",
        std::string(lang.Specials),
        "",
        "\n\n\n",
    };
    for (const auto& text : cases) {
        EXPECT_EQ(hltest::CheckConsistency(lang.Make, text), "") << hltest::Escaped(text.substr(0, 80));
        EXPECT_EQ(hltest::CheckConsistency(lang.Make, text, TSynLineBreakStyle::CRLF), "")
            << hltest::Escaped(text.substr(0, 80));
    }
}

TEST_P(ScriptHighlighterInput, OneMegabyteLineHasTokensButNoFoldNodes) {
    const TLanguage& lang = GetParam();
    std::string big;
    while (big.size() < (1u << 20)) big += lang.LongChunk;
    TSynEditStringList lines(big + "\nx\n");
    auto hl = lang.Make();
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    std::string errors;
    EXPECT_GT(hltest::LineTokens(*hl, 0, &errors).size(), 1000u);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(hl->FoldNodeInfo(0)->Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, ScriptHighlighterInput, testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

TEST(ScriptHighlighterRegistration, RegisteredForTheUser) {
    RegisterPHPHighlighter();
    RegisterVBScriptHighlighter();
    RegisterIniBatchHighlighters();
    RegisterIniBatchHighlighters();  // a second registration adds nothing
    int found = 0;
    for (const char* name : {"TSynPHPSyn", "TSynVBScriptSyn", "TSynIniSyn", "TSynBatSyn"}) {
        const TSynHighlighterClass* cls = FindHighlighterClass(name);
        ASSERT_NE(cls, nullptr) << name;
        EXPECT_EQ(cls->Create()->ClassName(), name);
        for (const auto* c : GetPlaceableHighlighters())
            if (c == cls) ++found;
    }
    EXPECT_EQ(found, 4);
}
