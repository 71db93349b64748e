/*
 * Checks the delimiter string for each language kind as a whole, so order and repeated characters
 * count; kind 22 differs from the full set only by the missing "-", and kinds 3 and 0 get the full
 * set.
 */
#include <gtest/gtest.h>

#include "editor/settings/word_delimiters.h"

namespace orvik {
namespace {

TEST(WordDelimiters, PerLanguageKind) {
    const std::string all = ".,;:\"`\xC2\xB0^!?&,$@\xC2\xA7%#~[](){\xC2\xB4}<>-=+*/\\|''";
    const std::string noMinus = ".,;:\"`\xC2\xB0^!?&,$@\xC2\xA7%#~[](){\xC2\xB4}<>=+*/\\|''";
    const struct {
        int kind;
        std::string expected;
    } cases[] = {
        {1, "()[],;{}<> =+*/%&#!|$"},
        {4, "#.()[],;:{}<> =+*/%&!|$"},
        {5, "()[].,;:{}<> =+-*/%&#!|$"},
        {6, "()[].,;:{}<> =+-*/%&#!|"},
        {22, noMinus},
        {3, all},
        {0, all},
    };
    for (const auto& c : cases) EXPECT_EQ(GetWordDelimiters(c.kind), c.expected) << c.kind;
}

}  // namespace
}  // namespace orvik
