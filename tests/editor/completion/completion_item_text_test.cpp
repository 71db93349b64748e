// Completion item texts: builders, readers and the smart-key check.
#include "editor/completion/completion_item_text.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

// Kept as std::string so that the expected texts can be put together with +.
const std::string kStart(CompletionNameStart), kEnd(CompletionNameEnd), kCol(CompletionColumnMark);

// The \x05 separator is written only in front of a description that is not empty. The longer
// builder puts the kind text and the column mark before the same text the short one makes.
// Literals are split after \x05 where the next letter is a hex digit, as in "does it", because the
// escape would otherwise swallow it.
TEST(CompletionItemText, Builders) {
    struct Case {
        std::string Got, Want;
    } cases[] = {
        {FormatCompletionItem("alpha", "Number", ""), kStart + "alpha" + kEnd + "Number"},
        {FormatCompletionItem("alpha", "Number", "the first"), kStart + "alpha" + kEnd + "Number\x05the first"},
        {FormatCompletionItem("", "", ""), kStart + kEnd},
        {FormatCompletionItemEx("var", "alpha", "Number", ""), "var" + kCol + kStart + "alpha" + kEnd + "Number"},
        {FormatCompletionItemEx("function", "beta", "()", "does it"),
         "function" + kCol + kStart + "beta" + kEnd + "()\x05" "does it"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.Got, c.Want);
    EXPECT_EQ(FormatCompletionItem("a", "b", "").find('\x05'), std::string::npos);
    // Pins the exact bytes of the marks. The end mark begins with a space, which therefore belongs
    // to the item text but not to the name that is read back.
    EXPECT_EQ(kStart, std::string("\x04I\x03" "B"));
    EXPECT_EQ(kEnd, std::string(" \x04i\x03" "b"));
    EXPECT_EQ(DefaultCompletionColumns(), (std::vector<int>{55, 150}));
}

// The name runs from the first start mark to the first end mark behind it. Without a start mark
// the whole text is the name; without an end mark behind the start it runs to the end of the text.
TEST(CompletionItemText, NameOfItem) {
    struct Case {
        std::string Item, Name;
    } cases[] = {
        {"plain text", "plain text"},
        {"", ""},
        {FormatCompletionItem("alpha", "Number", "desc"), "alpha"},
        {FormatCompletionItemEx("var", "żółw", "String", ""), "żółw"},
        {"kind" + kStart + "noend here", "noend here"},  // no name end behind the start
        {"a" + kEnd + "b" + kStart + "c", "c"},           // an end before the start does not count
        {kStart + "x" + kEnd + kStart + "y" + kEnd, "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetCompletionItemName(c.Item), c.Name) << c.Item;
}

// The text between the first two separators moves to the description and the tail closes up to the
// head. Further separators are left alone: "head", "d", "t1", "t2" joined by \x05 give the item
// "headt1\x05t2" and the description "d".
TEST(CompletionItemText, SplitDescription) {
    struct Case {
        std::string Item, WantItem, WantDescription;
    } cases[] = {
        {"no separator", "no separator", ""},
        {"head\x05" "description", "head", "description"},
        {"head\x05" "description\x05tail", "headtail", "description"},
        {"head\x05" "d\x05t1\x05t2", "headt1\x05t2", "d"},
        {"\x05", "", ""},
        {"x\x05\x05", "x", ""},
    };
    for (const auto& c : cases) {
        // The stale text shows that an item without a separator clears the description and does
        // not leave it untouched.
        std::string item = c.Item, description = "stale";
        SplitCompletionItemDescription(item, description);
        EXPECT_EQ(item, c.WantItem) << c.Item;
        EXPECT_EQ(description, c.WantDescription) << c.Item;
    }
}

// Values 0 to 3 are kept, anything else gives the second argument.
TEST(CompletionItemText, SmartKeyMode) {
    struct Case {
        int Value, Want;
    } cases[] = {{-1, 2}, {0, 0}, {3, 3}, {4, 2}, {1, 1}, {1000, 2}};
    for (const auto& c : cases) EXPECT_EQ(CheckSmartKeyMode(c.Value, 2), c.Want) << c.Value;
    // The fallback is not checked against the range itself: 7 is out of range and -5 comes back as
    // it is.
    EXPECT_EQ(CheckSmartKeyMode(7, -5), -5);
}

// A match means that the typed text is a prefix of the item's name, ignoring the case of ASCII
// letters; the empty text matches.
TEST(CompletionItemText, MatchingAndKindText) {
    const std::string item = FormatCompletionItemEx("var", "Alpha", "Number", "");
    EXPECT_TRUE(CompletionItemMatches("", item));
    EXPECT_TRUE(CompletionItemMatches("al", item));
    EXPECT_TRUE(CompletionItemMatches("ALP", item));
    EXPECT_FALSE(CompletionItemMatches("var", item));  // the kind text is not the name
    EXPECT_FALSE(CompletionItemMatches("alphabet and more than the item holds", item));
    EXPECT_TRUE(CompletionItemMatches("pla", "plain"));
    // Only ASCII letters fold.
    EXPECT_FALSE(CompletionItemMatches("Ż", FormatCompletionItem("żółw", "", "")));
    EXPECT_TRUE(CompletionItemHasKindText(item));
    // Even an item with marks has no kind text unless something was put in front through the
    // column mark.
    EXPECT_FALSE(CompletionItemHasKindText(FormatCompletionItem("a", "", "")));
    EXPECT_FALSE(CompletionItemHasKindText("plain"));
}

}  // namespace
}  // namespace orvik
