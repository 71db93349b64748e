/*
 * Tests the reader that cuts a text into delimited parts one Next call at a time. ReadAll drains a
 * getter into a list of parts with their offsets, so one table can check splitting, quoting,
 * trimming and positions together; the other tests look at the offsets between calls and at shared
 * ownership.
 */
#include "foundation/text/delimited.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orvik;

namespace {
struct Part {
    std::string Text;
    size_t Start;
    bool operator==(const Part& o) const { return Text == o.Text && Start == o.Start; }
};
// GoogleTest finds this by its name and uses it to show a Part readably when a comparison fails.
void PrintTo(const Part& p, std::ostream* os) { *os << "'" << p.Text << "'@" << p.Start; }

std::vector<Part> ReadAll(std::string_view text, std::string_view delim, uint8_t flags,
                          std::string_view trimChars = {}) {
    auto getter = NewDelimStringGetter(text, delim, flags, trimChars);
    std::vector<Part> parts;
    // Starts with junk so that even a text without parts must clear the string on the final Next.
    std::string p = "junk";
    while (getter->Next(p)) {
        parts.push_back({p, getter->PartStart()});
        // Ends the loop should a getter never report its end, so the test fails instead of
        // hanging.
        if (parts.size() > 50) break;
    }
    EXPECT_EQ("", p) << "a false Next leaves the part empty";
    EXPECT_FALSE(getter->Next(p)) << "stays at the end";
    return parts;
}
}  // namespace

TEST(DelimitedReader, Table) {
    struct Case {
        std::string text, delim;
        uint8_t flags;
        std::string trimChars;
        // Offsets point at the first character left after trimming. For " <a> ,<b>" with "<>" as
        // trim characters, the leading blank and "<" go and the part starts at 2, but the blank
        // after ">" shields the end unless dsTrimBlanks is set too.
        std::vector<Part> expect;
    } cases[] = {
        {"a;b;c", ";", 0, "", {{"a", 0}, {"b", 2}, {"c", 4}}},
        {"a;;b", ";", 0, "", {{"a", 0}, {"", 2}, {"b", 3}}},
        {"a;;b", ";", dsSkipEmpty, "", {{"a", 0}, {"b", 3}}},
        {"a;b;", ";", 0, "", {{"a", 0}, {"b", 2}}},  // no empty part after a final delimiter
        {"a;;", ";", 0, "", {{"a", 0}, {"", 2}}},
        {";a", ";", 0, "", {{"", 0}, {"a", 1}}},
        {";;", ";", dsSkipEmpty, "", {}},
        {"x;\"a;b\";y", ";", 0, "", {{"x", 0}, {"\"a;b\"", 2}, {"y", 8}}},
        {"x;\"a;b\";y", ";", dsPlain, "", {{"x", 0}, {"\"a", 2}, {"b\"", 5}, {"y", 8}}},
        {"\"unclosed;a", ";", 0, "", {{"\"unclosed;a", 0}}},
        {" a ; b", ";", dsTrimBlanks, "", {{"a", 1}, {"b", 5}}},
        {" a ; b", ";", 0, "", {{" a ", 0}, {" b", 4}}},
        {"\t\na\t;\n b", ";", dsTrimSpaces, "", {{"\na", 1}, {"\n b", 5}}},
        {"\t\na\t;\n b", ";", dsTrimSpaces | dsTrimBlanks, "", {{"\na", 1}, {"\n b", 5}}},
        {" <a> ,<b>", ",", dsTrimChars, "<>", {{"a> ", 2}, {"b", 7}}},
        {" <a> ,<b>", ",", dsTrimChars | dsTrimBlanks, "<>", {{"a", 2}, {"b", 7}}},
        {" ; x", ";", dsTrimBlanks | dsSkipEmpty, "", {{"x", 3}}},
        {"a::b::", "::", 0, "", {{"a", 0}, {"b", 3}}},
        {"", ";", 0, "", {}},
        {"a;b", "", 0, "", {{"a;b", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "' flags " + std::to_string(c.flags));
        EXPECT_EQ(c.expect, ReadAll(c.text, c.delim, c.flags, c.trimChars));
    }
}

TEST(DelimitedReader, NextStartCountsRawParts) {
    auto g = NewDelimStringGetter(" a ; bb ;c", ";", dsTrimBlanks);
    std::string p;
    EXPECT_EQ(0u, g->NextStart());
    ASSERT_TRUE(g->Next(p));
    // Trimming does not move NextStart: the first part with its blanks and delimiter covers
    // offsets 0 to 3, so the next raw part begins at 4, although its text "bb" begins at 5.
    EXPECT_EQ(4u, g->NextStart());
    ASSERT_TRUE(g->Next(p));
    EXPECT_EQ("bb", p);
    EXPECT_EQ(5u, g->PartStart());
    EXPECT_EQ(9u, g->NextStart());
}

TEST(DelimitedReader, LivesByItsReferences) {
    IPtr<INextDelimStringGetter> a = NewDelimStringGetter("x,y", ",");
    IPtr<INextDelimStringGetter> b = a;
    // Dropping the first pointer must not end the getter, since b still counts as an owner.
    a.reset();
    std::string p;
    ASSERT_TRUE(b->Next(p));
    EXPECT_EQ("x", p);
}
