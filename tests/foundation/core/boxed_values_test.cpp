/*
 * Checks what each kind of boxed variant answers when it is read as an integer, float, boolean,
 * string or interface. Each reading passes a default that differs from a wanted conversion, so a
 * returned default shows that the value did not convert. An instance counter shows how long an
 * interface box keeps its object alive.
 */
#include "foundation/core/boxed_values.h"

#include <gtest/gtest.h>

using namespace orvik;

namespace {

// Counts its living instances, so a test can see when the last reference has gone. The count is
// static, so a test that reads it resets it first.
struct TCounted : TInterfacedObject {
    static inline int Live = 0;
    TCounted() { ++Live; }
    ~TCounted() override { --Live; }
};

}  // namespace

// The numeric readings accept different texts. "42 " with its trailing blank is a float but no
// integer, "$FF" is an integer but no float, and one past INT64_MAX still converts to a float. The
// string reading returns the text unchanged, blanks included.
TEST(Variant, StringBoxConversions) {
    struct Case {
        const char* text;
        int64_t asInt;  // with default -7
        double asFloat; // with default -7.5
        int asBool;     // -1: the default is returned (checked with both defaults)
    } cases[] = {
        {"42", 42, 42, 1},
        {"  -17", -17, -17, 1},
        {"0", 0, 0, 0},
        {"+5", 5, 5, 1},
        {"$FF", 255, -7.5, -1},
        {"0x10", 16, -7.5, -1},  // hexadecimal is an integer text only
        {"9223372036854775807", INT64_MAX, 9223372036854775807.0, 1},
        {"9223372036854775808", -7, 9223372036854775808.0, 1},
        {"-9223372036854775808", INT64_MIN, -9223372036854775808.0, 1},
        {"12abc", -7, -7.5, -1},
        {"word", -7, -7.5, -1},
        {"", -7, -7.5, -1},
        {"3.25", -7, 3.25, 1},
        {" 1e3 ", -7, 1000, 1},
        {"1,5", -7, -7.5, -1},
        {"nan", -7, -7.5, -1},
        {"true", -7, -7.5, 1},
        {"FALSE", -7, -7.5, 0},
        {"42 ", -7, 42, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = NewStringVariant(c.text);
        EXPECT_EQ(c.asInt, v->AsInt64(-7));
        EXPECT_EQ(c.asFloat, v->AsFloat(-7.5));
        // One call could not tell a returned default from a converted value. A real conversion
        // would give the same answer for both defaults and fail one of the two checks.
        if (c.asBool < 0) {
            EXPECT_TRUE(v->AsBoolean(true));
            EXPECT_FALSE(v->AsBoolean(false));
        } else {
            // The default is the opposite of the expected answer, so falling back to it fails the
            // check.
            EXPECT_EQ(c.asBool == 1, v->AsBoolean(c.asBool != 1));
        }
        EXPECT_EQ(c.text, v->AsString("default"));
        EXPECT_EQ(3, v->GetKind());
    }
}

TEST(Variant, EveryKindAnswersEveryType) {
    IPtr<IInterface> boxed(new TCounted);
    // A bare TIVariant holds no value: it reports kind 0 and answers with the caller's default.
    IPtr<IVariant> empty(new TIVariant);
    auto t = NewBooleanVariant(true), f = NewBooleanVariant(false), s = NewStringVariant("text"),
         i = NewInterfaceVariant(boxed);
    struct Row {
        IPtr<IVariant> v;
        int kind;
        int64_t asInt;
        double asFloat;
        const char* asString;
        bool asBool;  // with default false
        const char16_t* asWide;  // with default "dé"
    } rows[] = {
        {empty, 0, 9, 9.5, "d", false, u"d\u00e9"},
        {t, 4, 1, 1, "True", true, u"True"},
        {f, 4, 0, 0, "False", false, u"False"},
        {s, 3, 9, 9.5, "text", false, u"text"},
        {i, 5, 9, 9.5, "d", false, u"d\u00e9"},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.kind);
        EXPECT_EQ(r.kind, r.v->GetKind());
        EXPECT_EQ(r.asInt, r.v->AsInt64(9));
        EXPECT_EQ(r.asFloat, r.v->AsFloat(9.5));
        EXPECT_EQ(r.asString, r.v->AsString("d"));
        EXPECT_EQ(r.asBool, r.v->AsBoolean(false));
        EXPECT_EQ(std::u16string(r.asWide), r.v->AsWideString(u"d\u00e9"));
    }
    // Each C3 A9 pair is one character in UTF-8, so five bytes become three UTF-16 units.
    EXPECT_EQ(u"\u00e9t\u00e9", NewStringVariant("\xC3\xA9t\xC3\xA9")->AsWideString(u""));
    // An interface box hands back the same object it was given, where a string box makes a new one
    // per call.
    EXPECT_EQ(boxed, i->AsInterface());
}

TEST(Variant, AsInterfaceAndClone) {
    auto s = NewStringVariant("x");
    auto a = s->AsInterface(), b = s->AsInterface();
    ASSERT_TRUE(a);
    EXPECT_NE(a, b) << "a fresh object on each call";
    auto c = s->Clone();
    ASSERT_TRUE(c);
    EXPECT_NE(s, c);
    EXPECT_EQ("x", c->AsString(""));
    // The clone of a true box reads as 1; the default 0 would mean the value was lost.
    EXPECT_FALSE(NewBooleanVariant(true)->Clone()->AsInt64(0) == 0);
    // Clone can return null, here for a box made from null and for a bare variant, so callers have
    // to test the result.
    EXPECT_FALSE(NewInterfaceVariant(nullptr)->Clone());
    EXPECT_FALSE(IPtr<IVariant>(new TIVariant)->Clone());
    EXPECT_TRUE(NewInterfaceVariant(nullptr)->AsInterface()) << "nil is replaced by an object";
}

TEST(Variant, InterfaceBoxHoldsOneReferenceForItsLife) {
    TCounted::Live = 0;
    {
        IPtr<IVariant> v;
        {
            IPtr<IInterface> obj(new TCounted);
            // The box needs a reference of its own, because obj releases its reference at the end
            // of this inner block.
            v = NewInterfaceVariant(obj);
        }
        EXPECT_EQ(1, TCounted::Live);
    }
    EXPECT_EQ(0, TCounted::Live);
}

TEST(Variant, Readers) {
    EXPECT_EQ("abc", GetVariantString(NewStringVariant("abc")));
    EXPECT_EQ("True", GetVariantString(NewBooleanVariant(true)));
    EXPECT_TRUE(GetVariantBoolean(NewStringVariant("1")));
    EXPECT_FALSE(GetVariantBoolean(NewStringVariant("maybe")));
    // A null variant is accepted and reads as an empty string or false.
    EXPECT_EQ("", GetVariantString(nullptr));
    EXPECT_FALSE(GetVariantBoolean(nullptr));
}
