/*
 * Stores descriptions, parameter docs and doc type texts on items and reads them back, checking
 * each answer against the entry list behind the store. A description needs both a flag on the item
 * and an entry in that list, and an item may use another item's entry instead of its own.
 * Parameter docs are set as raw doc lines and turned into one text per parameter at the first
 * read. Tests start with three functions that have no parent and no description.
 */
#include "codemodel/store/descriptions.h"

#include "codemodel/libraries/lang_library.h"
#include "codemodel/store/file_items_store.h"
#include "support/code_model_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvik;
using namespace orvik::test;

namespace {

class DescriptionsTest : public CodeModelTest {
protected:
    void SetUp() override {
        Store = Items(NewFile("/nowhere/d.js"));
        A = Store->AddItem("a", -1, CaseOpts(), ikFunction);
        B = Store->AddItem("b", -1, CaseOpts(), ikFunction);
        C = Store->AddItem("c", -1, CaseOpts(), ikFunction);
    }
    // Gives the stored record itself and not a copy, so flag changes made through it alter the
    // item that the store reads later.
    TLangsVarInfRec& Rec(int32_t i) { return *Store->GetItem(i); }
    IPtr<ILangsFileItems> Store;
    int32_t A = -1, B = -1, C = -1;
};

TEST_F(DescriptionsTest, TagsAreStrippedFromStoredDescriptions) {
    struct Case {
        const char* text;
        const char* stored;
    } cases[] = {
        {"The <b>first</b> one", "The first one"},
        {"a < b", "a "},
        {"no tags", "no tags"},
        {"<br>", ""},
        {"x <i>y</i> <unclosed", "x y "},
        {"a > b", "a > b"},
    };
    // A "<" opens a tag that runs to the next ">". In "a < b" none follows, so the rest is dropped
    // and "a " keeps its trailing blank; a lone ">" is plain text and stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StripDescriptionTags(c.text), c.stored);
    }
    Store->SetItemDescription("The <b>first</b> one", Rec(A));
    EXPECT_TRUE(Rec(A).Flags & ifDescription);
    std::string text;
    EXPECT_TRUE(Store->GetItemDescription(Rec(A), text));
    EXPECT_EQ(text, "The first one");
    Store->SetItemDescription("a < b", Rec(A));  // the same entry takes the new text
    EXPECT_TRUE(Store->GetItemDescription(Rec(A), text));
    EXPECT_EQ(text, "a ");
    EXPECT_EQ(Store->GetObject()->Descriptions().Count(), 1);
}

TEST_F(DescriptionsTest, EmptyTextOrMissingItemChangesNothing) {
    Store->SetItemDescription("", Rec(A));
    EXPECT_FALSE(Rec(A).Flags & ifDescription);
    // There is no item 99: the call must neither fail nor leave an entry behind.
    Store->SetItemDescriptionByIndex(99, "x");
    Store->SetItemDescriptionByIndex(B, "");
    EXPECT_EQ(Store->GetObject()->Descriptions().Count(), 0);
    Store->SetItemDescriptionByIndex(B, "by index");
    std::string text;
    EXPECT_TRUE(Store->GetItemDescription(Rec(B), text));
    EXPECT_EQ(text, "by index");
    // Without the flag there is no description, even with an entry.
    Rec(B).Flags &= ~ifDescription;
    // The text still holds "by index" from the read before, so the empty result shows that a
    // failed read clears it.
    EXPECT_FALSE(Store->GetItemDescription(Rec(B), text));
    EXPECT_EQ(text, "");
}

TEST_F(DescriptionsTest, SharedDescriptionAnswersWithTheSourceText) {
    Store->SetItemDescription("from a", Rec(A));
    // The item that receives the description comes first, the source second.
    Store->ShareItemDescription(Rec(B), Rec(A));
    std::string text;
    EXPECT_TRUE(Store->GetItemDescription(Rec(B), text));
    EXPECT_EQ(text, "from a");
    // The source changes later: the sharer follows.
    Store->SetItemDescription("changed", Rec(A));
    EXPECT_TRUE(Store->GetItemDescription(Rec(B), text));
    EXPECT_EQ(text, "changed");
    // Sharing from an item without an entry marks the item but gives no description.
    int32_t bare = Store->AddItem("bare", -1, CaseOpts(), ikFunction);
    Store->ShareItemDescription(Rec(C), Rec(bare));
    EXPECT_TRUE(Rec(C).Flags & ifDescription);
    EXPECT_FALSE(Store->GetItemDescription(Rec(C), text));
}

TEST_F(DescriptionsTest, SharingFollowsOneStepOnly) {
    Store->SetItemDescription("text of a", Rec(A));
    Store->SetItemDescription("text of b", Rec(B));
    Store->ShareItemDescription(Rec(B), Rec(A));  // b uses a
    Store->ShareItemDescription(Rec(C), Rec(B));  // c uses b's entry, which itself points to a
    std::string text;
    // The read goes from c to b's entry and stops there. It gives the text b had before it began
    // to share, which its entry still holds.
    EXPECT_TRUE(Store->GetItemDescription(Rec(C), text));
    EXPECT_EQ(text, "text of b");
}

TEST_F(DescriptionsTest, AliasAnswersWithItsTargetsDescription) {
    IPtr<ILangsFileItems> other = Items(NewFile("/nowhere/other.js"));
    int32_t target = other->AddItem("t", -1, CaseOpts(), ikFunction);
    other->SetItemDescription("target text", *other->GetItem(target));
    int32_t alias = Store->AddAliasItem("al", -1, CaseOpts(), target, other);
    // No description is set on the alias itself. The flag alone makes the read go on to the
    // target, which lives in another store.
    Rec(alias).Flags |= ifDescription;
    std::string text;
    EXPECT_TRUE(Store->GetItemDescription(Rec(alias), text));
    EXPECT_EQ(text, "target text");
}

TEST_F(DescriptionsTest, FileDescriptionIsThatOfTheModuleItem) {
    std::string text;
    // Without a module index there is no item to take the file's description from.
    EXPECT_FALSE(Store->GetFileDescription(text));
    Store->GetLibData()->ModuleIndex = C;
    Store->SetItemDescription("the file", Rec(C));
    EXPECT_TRUE(Store->GetFileDescription(text));
    EXPECT_EQ(text, "the file");
}

TEST_F(DescriptionsTest, ParameterDocsAreParsedOnceFromDocLines) {
    Store->SetItemParamList(A, "(name, opts: Object)",
                            {"@{String} name The name.", "continued", "@[opts.flag] Flag."});
    std::vector<std::string> docs;
    ASSERT_TRUE(Store->GetParamDocs(A, docs));
    // The type in braces is dropped and the name put in brackets. A line without a tag joins the
    // text before it after a line break. "opts.flag" belongs to the parameter "opts", so it lands
    // at position 1.
    EXPECT_EQ(docs, (std::vector<std::string>{"[name] The name.\r\ncontinued", "[opts.flag] Flag."}));
    std::string doc;
    EXPECT_TRUE(Store->GetParamDoc(A, 1, doc));
    EXPECT_EQ(doc, "[opts.flag] Flag.");
    EXPECT_FALSE(Store->GetParamDoc(A, 2, doc));
    EXPECT_FALSE(Store->GetParamDoc(A, -1, doc));
    // Parsed once: the pending lines are gone, the texts stay.
    TLangsDescInfoRec rec;
    TLangsDescInfoList& list = Store->GetObject()->Descriptions();
    // With false, EntryOf only looks: an item without an entry gives -1 and none is made.
    ASSERT_TRUE(list.GetRecord(list.EntryOf(A, false), rec));
    EXPECT_TRUE(rec.Params().DocLines.empty());
    EXPECT_EQ(rec.Params().ParamsText, "name, opts: Object");
    std::vector<std::string> again;
    EXPECT_TRUE(Store->GetParamDocs(A, again));
    EXPECT_EQ(again, docs);
}

TEST_F(DescriptionsTest, DocLineRules) {
    struct Case {
        const char* what;
        const char* params;
        std::vector<std::string> lines;
        std::vector<std::string> docs;
    } cases[] = {
        {"unknown name ends the current parameter", "a", {"@param a First", "@x nothing", "lost"},
         {}},
        {"tag word then parameter", "a", {"@param a First", "more"}, {}},
        {"name without text", "a, b", {"@b", "lost", "@a Text"}, {"[a] Text"}},
        {"case-insensitive name, later entry joined", "Alpha, beta", {"@alpha One", "@BETA two", "@alpha Three"},
         {"[alpha] One\r\n[alpha] Three", "[BETA] two"}},
        {"lines before the first tag are ignored", "a", {"intro", "@a x"}, {"[a] x"}},
        {"gap: the array grows", "a, b, c", {"@c Last"}, {"", "", "[c] Last"}},
    };
    // A tag that names no parameter closes the current one, so "lost" after "@x" goes nowhere;
    // "@param" is such a tag too, as the parameter is called "a". The array reaches only to the
    // last documented parameter: "@c" with "a, b, c" gives three texts, the first two empty, while
    // "@a" with "a, b" gives one. Names keep the spelling of the doc line, hence "[BETA]" for
    // "beta".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLangsDescInfoRec rec;
        rec.EditParams().ParamsText = c.params;
        rec.EditParams().DocLines = c.lines;
        ParseParamDocLines(rec);
        EXPECT_EQ(rec.Params().ParamDocs, c.docs);
        EXPECT_TRUE(rec.Params().DocLines.empty());
    }
}

TEST_F(DescriptionsTest, SharedEntryGivesItsParameterDocs) {
    Store->SetItemParamList(A, "x", {"@x The x."});
    // Setting the description after the parameter list must leave the docs in the entry.
    Store->SetItemDescription("a", Rec(A));
    Store->ShareItemDescription(Rec(B), Rec(A));
    std::vector<std::string> docs;
    EXPECT_TRUE(Store->GetParamDocs(B, docs));
    EXPECT_EQ(docs, (std::vector<std::string>{"[x] The x."}));
    EXPECT_FALSE(Store->GetParamDocs(C, docs));
    Store->SetItemParamList(C, "x", {});  // no lines: no entry
    EXPECT_EQ(Store->GetObject()->Descriptions().EntryOf(C, false), -1);
}

// An entry gets its parameter documentation record only when a parameter list is set on it; a
// copy of the entry has its own.
TEST_F(DescriptionsTest, ParameterDocsAreASideRecordMadeOnlyWhenSet) {
    Store->SetItemDescription("plain", Rec(A));
    Store->SetItemParamList(B, "(x)", {"@x The x."});
    TLangsDescInfoList& list = Store->GetObject()->Descriptions();
    TLangsDescInfoRec* plain = list.EntryAt(list.EntryOf(A, false), false);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->HasParams());
    std::vector<std::string> docs;
    EXPECT_FALSE(Store->GetParamDocs(A, docs));
    // Parsing a record without parameter docs must do nothing, and above all not create them.
    ParseParamDocLines(*plain);
    EXPECT_FALSE(plain->HasParams());
    TLangsDescInfoRec* withParams = list.EntryAt(list.EntryOf(B, false), false);
    ASSERT_TRUE(withParams && withParams->HasParams());
    TLangsDescInfoRec copy = *withParams;
    EXPECT_NE(&copy.Params(), &withParams->Params());
    EXPECT_EQ(copy.Params().ParamsText, "x");
    // This read parses the stored entry. The copy was taken before it and must still hold its
    // unparsed line, which a shared side record would have lost.
    EXPECT_TRUE(Store->GetParamDocs(B, docs));
    EXPECT_EQ(docs, (std::vector<std::string>{"[x] The x."}));
    EXPECT_EQ(copy.Params().DocLines, (std::vector<std::string>{"@x The x."}));
}

TEST_F(DescriptionsTest, DocTypeTextsCarryThePrefix) {
    std::string text;
    EXPECT_FALSE(Store->GetDocTypeText(A, text));
    Store->SetItemDocTypeText("", Rec(A));
    EXPECT_FALSE(Rec(A).Flags & ifDocType);
    Store->SetItemDocTypeText("Array", Rec(A));
    EXPECT_TRUE(Rec(A).Flags & ifDocType);
    EXPECT_TRUE(Store->GetDocTypeText(A, text));
    EXPECT_EQ(text, "Array");
    Store->SetItemDocTypeText("Object", Rec(A));
    // The prefix is set after the text and still shows in the next read, so a stored text does not
    // fix the prefix it is answered with.
    Store->GetObject()->SetDocTypePrefix("doc:");
    EXPECT_TRUE(Store->GetDocTypeText(A, text));
    EXPECT_EQ(text, "doc:Object");
}

TEST_F(DescriptionsTest, ClearEmptiesDescriptions) {
    Store->SetItemDescription("x", Rec(A));
    Store->Clear();
    EXPECT_EQ(Store->GetObject()->Descriptions().Count(), 0);
}

}  // namespace
