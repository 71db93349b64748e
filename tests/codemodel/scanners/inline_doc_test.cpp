/*
 * Runs ParseInlineDoc over comment bodies and checks the record it fills. The table test reuses
 * one path for each row: a record holding stale values goes in with the body, and the row's own
 * check looks at the fields it cares about. A second test uses the overload that takes a statement
 * record, where the body is cut from the source by the record's own offsets.
 */
#include "codemodel/scanners/inline_doc.h"

#include "codemodel/scanners/statement_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace orvik;

namespace {

struct DocCase {
    const char* body;
    std::function<void(const TInlineDoc&)> check;
};

TEST(InlineDocTest, Table) {
    const DocCase cases[] = {
        {"\n * First line\n * second line\n ", [](const TInlineDoc& d) {
             // The leading star and the blank after it are dropped on each line, and the lines are
             // joined by CR LF even though the body has bare line feeds.
             EXPECT_EQ(d.Description, "First line\r\nsecond line");
         }},
        {"\r\n * a\r\n *\r\n * b\r\n", [](const TInlineDoc& d) { EXPECT_EQ(d.Description, "a\r\nb"); }},
        {"\n * Old text\n * @type {String} The name\n", [](const TInlineDoc& d) {
             EXPECT_EQ(d.TypeText, "String");
             // The text after the tag replaces what stood before it, so "Old text" is gone.
             EXPECT_EQ(d.Description, "The name");
         }},
        {" @returns {number} ", [](const TInlineDoc& d) { EXPECT_EQ(d.TypeText, "number"); }},
        {" @return $Obj_1 x", [](const TInlineDoc& d) { EXPECT_EQ(d.TypeText, "$Obj_1"); }},
        {" @type {Array<String>} list", [](const TInlineDoc& d) {
             // A type that is more than one plain name is left empty, but the text after its
             // closing brace is still read.
             EXPECT_EQ(d.TypeText, "");
             EXPECT_EQ(d.Description, "list");
         }},
        {" @type {string|number}", [](const TInlineDoc& d) { EXPECT_EQ(d.TypeText, ""); }},
        {"\n * @const\n * @readOnly\n * @interface\n", [](const TInlineDoc& d) {
             EXPECT_TRUE(d.IsConst);
             EXPECT_TRUE(d.IsReadOnly);
             EXPECT_TRUE(d.IsInterface);
             EXPECT_FALSE(d.IsOverload);
         }},
        {"\n * @overload\n * @constructor\n * @defaultProps\n * @implements IThing, IOther\n",
         [](const TInlineDoc& d) {
             EXPECT_TRUE(d.IsOverload);
             EXPECT_TRUE(d.IsConstructor);
             EXPECT_TRUE(d.HasDefaultProps);
             EXPECT_EQ(d.Implements, "IThing, IOther");
             EXPECT_FALSE(d.IsConst);
         }},
        {" @Const\n @ReadOnly", [](const TInlineDoc& d) {
             EXPECT_FALSE(d.IsConst);  // tag words compare case-sensitively
             EXPECT_FALSE(d.IsReadOnly);
         }},
        {"\n * Before\n * @const\n * after the tag\n", [](const TInlineDoc& d) {
             EXPECT_EQ(d.Description, "Before");
             EXPECT_TRUE(d.IsConst);
         }},
        {"", [](const TInlineDoc& d) {
             EXPECT_EQ(d.Description, "");
             EXPECT_FALSE(d.IsSet);
         }},
    };
    for (const DocCase& c : cases) {
        SCOPED_TRACE(c.body);
        TInlineDoc doc;
        doc.IsOverload = true;  // stale content goes
        doc.Description = "stale";
        ParseInlineDoc(c.body, doc);
        c.check(doc);
    }
}

TEST(InlineDocTest, RecordTakesTheBodyAtItsOffsets) {
    std::string text = "/** @type {Foo} */ x";
    TGetLangStringInfoRec rec;
    rec.DocStart = 3;
    rec.DocLen = 13;
    ParseInlineDoc(text, rec);
    EXPECT_EQ(rec.Doc.TypeText, "Foo");
    rec.DocStart = 100;  // out of range: an empty comment
    ParseInlineDoc(text, rec);
    EXPECT_EQ(rec.Doc.TypeText, "");
}

}  // namespace
