// The parse callbacks and the quoted-value rules of the shared editor services.
#include <gtest/gtest.h>

#include "codemodel/files/parsed_file.h"
#include "codemodel/parsing/parse_hooks.h"
#include "documents/services/services_state.h"
#include "foundation/core/helpers.h"

using namespace orvik;

TEST(EditorServicesState, ParseCallbacksStopForEachReason) {
    InstallParseCallbacks();
    struct TCase {
        const char* Name;
        uint16_t State;
        bool Deferred, Stop, Expected;
    } cases[] = {
        {"nothing", 0, false, false, false},
        {"terminating", asTerminating, false, false, true},
        {"project opening", asProjectOpening, false, false, true},
        {"close deferred", 0, true, false, true},
        {"stop requested", 0, false, true, true},
    };
    const uint16_t saved = AppState.load();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        AppState = c.State;
        CloseDeferred = c.Deferred;
        CheckStopRequested = c.Stop;
        EXPECT_EQ(ParseMustStop(), c.Expected);
        EXPECT_EQ(ParseMayContinue(), !c.Expected);
        EXPECT_EQ(ParseAllowed(nullptr), !c.Expected);
    }
    AppState = saved;
    CloseDeferred = false;
    CheckStopRequested = false;
    RemoveParseCallbacks();
}

TEST(EditorServicesState, QuotedValueRules) {
    // <a href="|">: the caret right after the opening quote stays; words end at quotes.
    {
        const std::string t = "<a href=\"\">";
        const TQuotedValueRule r = PrepareQuotedValueRule(t, 8, 10, 10, true, false);
        EXPECT_EQ(r.CaretMove, -1);
        EXPECT_TRUE(r.QuoteDelimiters);
        EXPECT_TRUE(r.SetWord);
        EXPECT_EQ(r.Word, "");
    }
    // The caret on the opening quote moves into the value with an empty word.
    {
        const std::string t = "<a href=\"x\">";
        const TQuotedValueRule r = PrepareQuotedValueRule(t, 8, 11, 8, false, false);
        EXPECT_EQ(r.CaretMove, 1);
        EXPECT_TRUE(r.SetWord);
        EXPECT_EQ(r.Word, "");
        EXPECT_TRUE(r.QuoteDelimiters);
    }
    // Inside the value the word runs back to a space, "=" or a quote.
    {
        const std::string t = "<a class=\"one tw\">";
        const TQuotedValueRule r = PrepareQuotedValueRule(t, 9, 16, 16, true, false);
        EXPECT_EQ(r.CaretMove, 0);
        EXPECT_EQ(r.Word, "tw");
    }
    EXPECT_TRUE(PrepareQuotedValueRule("ab", 5, 6, 5, false, true).Stop);
    const TQuotedValueRule plain = PrepareQuotedValueRule("abc", 0, 3, 3, false, true);
    EXPECT_FALSE(plain.QuoteDelimiters);
    EXPECT_FALSE(plain.SetWord);
}
