#include "foundation/text/natural_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace orvik;

namespace {
int Sign(int v) { return (v > 0) - (v < 0); }
}  // namespace

TEST(NaturalCompare, FlagTable) {
    struct Case {
        const char* a;
        const char* b;
        uint8_t flags;
        int expect;
    } cases[] = {
        {"file9", "file10", 14, -1},
        {"file10", "file9", 14, 1},
        {"file010", "file10", 14, 0},
        {"a1b", "a1c", 14, -1},
        {"file1.js", "file1.ts", 14, -1},
        {"x2y", "x10y", 14, -1},
        {"a.b", "a_b", 14, -1},
        {"a-b", "ab c", 14, 1},  // "-" weighs after the letters in order 2
        {"Readme", "readme", 14, 0},
        {"file0", "file00", 14, 0},
        {"0", "00", 14, 0},
        // The walk goes to the end: a text that is the start of a longer one sorts first.
        {"abc", "abcd", 14, -1},
        {"abcd", "abc", 14, 1},
        {"file010a", "file10b", 14, -1},
        {"", "a", 14, -1},
        {"", "", 14, 0},
        // A multi-byte character sorts after every single byte.
        {"\xC3\xA9t\xC3\xA9", "zzz", 14, 1},
        {"~", "\xC3\xA0", 0, -1},
        {"\xC3\xA9", "\xC3\x89", 14, 0},   // é / É with ignore case
        {"\xC3\xA9", "\xC3\x89", 4, 1},    // bytes without it
        {"B", "a", 0, -1},                 // upper-case letters before letters
        {"B", "a", 2, 1},
        {"a", "B", 2, -1},
        {"file9", "file10", 0, 1},         // without the number flag digits are characters
        {"file9", "file10", 4, -1},
        {"a.b", "a-b", 0, -1},             // "." comes right after the space in order 1
        {"a-b", "ab", 0, -1},              // "-" before the letters in order 1
        {"a-b", "ab", 8, 1},               // ... after them in order 2
        {"a'b", "a-b", 8, -1},
        {"a b", "a.b", 0, -1},
        {"a1", "a!", 0, 1},                // digits after punctuation
        {"a/b", "a:b", 0, -1},
        {"a\x7F", "az", 0, 1},
        {"x12", "x012", 6, 0},
        {"x12", "x12a", 6, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b + " flags " + std::to_string(c.flags));
        EXPECT_EQ(c.expect, NaturalCompare(c.a, c.b, c.flags));
        EXPECT_EQ(-c.expect, NaturalCompare(c.b, c.a, c.flags));
    }
}

TEST(NaturalCompare, PartialCycleOfTheBudgetWalkIsGone) {
    // A walk that stops at a budget ordered these in a cycle with flags 14.
    std::vector<std::string> names = {"file0a", "file0-", "file00", "file0a"};
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return NaturalCompare(a, b, 14) < 0;
    });
    EXPECT_EQ((std::vector<std::string>{"file00", "file0a", "file0a", "file0-"}), names);
    EXPECT_LT(NaturalCompare("file00", "file0a", 14), 0);
    EXPECT_LT(NaturalCompare("file0a", "file0-", 14), 0);
    EXPECT_LT(NaturalCompare("file00", "file0-", 14), 0);
}

TEST(NaturalCompare, SortsFileNames) {
    std::vector<std::string> names = {"file10.js", "File2.js", "file1.js", "file1.ts", "file-1.js", "file.js",
                                      "file01.js"};
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return NaturalCompare(a, b, 14) < 0; });
    EXPECT_EQ((std::vector<std::string>{"file.js", "file1.js", "file01.js", "file1.ts", "File2.js", "file10.js",
                                        "file-1.js"}),
              names);
}

// Every flag set must give a strict weak ordering: antisymmetric, transitive, and with a
// transitive "equal". Random short names over an alphabet that mixes the interesting classes.
TEST(NaturalCompare, StrictWeakOrderingOverRandomNames) {
    const std::vector<std::string> alphabet = {"a", "A", "b", "0", "1", "9", "-", ".", "_", " ", "'", "/",
                                               "\xC3\xA9", "\xC3\x89", "\xD0\xB4", "\xE2\x82\xAC", "\xC3"};
    std::mt19937 rng(12345);
    std::vector<std::string> names;
    for (int i = 0; i < 70; ++i) {
        std::string s;
        int len = std::uniform_int_distribution<int>(0, 5)(rng);
        for (int k = 0; k < len; ++k) s += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
        names.push_back(s);
    }
    names.push_back("file0a");
    names.push_back("file0-");
    names.push_back("file00");
    for (uint8_t flags : {0, 2, 4, 6, 8, 10, 12, 14}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        const size_t n = names.size();
        std::vector<int> cmp(n * n);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) cmp[i * n + j] = Sign(NaturalCompare(names[i], names[j], flags));
        int failures = 0;
        for (size_t i = 0; i < n && failures < 5; ++i) {
            if (cmp[i * n + i] != 0) {
                ADD_FAILURE() << "not irreflexive: " << names[i];
                ++failures;
            }
            for (size_t j = 0; j < n; ++j) {
                if (cmp[i * n + j] != -cmp[j * n + i]) {
                    ADD_FAILURE() << "not antisymmetric: '" << names[i] << "' '" << names[j] << "'";
                    ++failures;
                }
                for (size_t k = 0; k < n; ++k) {
                    int ij = cmp[i * n + j], jk = cmp[j * n + k], ik = cmp[i * n + k];
                    if ((ij < 0 && jk < 0 && ik >= 0) || (ij == 0 && jk == 0 && ik != 0) ||
                        (ij == 0 && jk < 0 && ik >= 0) || (ij < 0 && jk == 0 && ik >= 0)) {
                        if (++failures <= 5)
                            ADD_FAILURE() << "cycle: '" << names[i] << "' '" << names[j] << "' '" << names[k] << "'";
                    }
                }
            }
        }
    }
}
