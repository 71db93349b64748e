/*
 * Checks a snippet store from parsing through editing to saving, in its text form and its JSON
 * form. A source comes in through SetAutoCompleteList or LoadFromFile and ends up in parallel
 * lists, where one index gives the prefix, description and body of the same snippet. In the text
 * form the names equal the prefixes; in the JSON form they are the member names. Text saving
 * writes the named file and throws on failure, while JSON saving writes a ".bak" file beside it
 * and SaveJson reports failure by returning false.
 */
#include <gtest/gtest.h>

#include "editor/snippets/snippet_store.h"
#include "foundation/files/atomic_file.h"
#include "foundation/text/json.h"
#include "support/test_util.h"

#include <sys/stat.h>

using namespace orvik;

namespace {

std::string ReadAll(const std::string& name) {
    std::string bytes;
    ReadFileBytes(name, bytes);
    return bytes;
}

// One snippet in comparable form. The defaulted comparison lets a test compare whole vectors, so
// count and order are checked as well.
struct TEntry {
    std::string Prefix, Description, Body;
    bool operator==(const TEntry&) const = default;
};

// Joins the three parallel lists by index, in the member order of TEntry, so a list out of step
// with the others shows up as a wrong entry.
std::vector<TEntry> Entries(const TSnippetStore& store) {
    std::vector<TEntry> out;
    for (int i = 0; i < store.Count(); ++i)
        out.push_back({store.Completions[size_t(i)], store.CompletionComments[size_t(i)],
                       store.CompletionValues[size_t(i)]});
    return out;
}

struct TTextCase {
    const char* Name;
    const char* Source;
    std::vector<TEntry> Expected;
};

// A line starting with "=" adds to the body, one starting with "|" sets the description, and
// another non-empty line opens a new snippet. Body lines are joined with CR LF only once the body
// has text: a leading "=" leaves it empty and vanishes, while "=one", "=", "=two" give "one", an
// empty line and "two".
const TTextCase kTextCases[] = {
    {"prefix and description, body lines", "for|for loop\n=for (;;) {\n=  |\n=}\n",
     {{"for", "for loop", "for (;;) {\r\n  |\r\n}"}}},
    {"prefix alone, then a description line", "log\n|write a line\n=console.log(|);\n",
     {{"log", "write a line", "console.log(|);"}}},
    {"empty lines are skipped, CR LF source", "a|A\r\n\r\n=x\r\n\r\nb|B\r\n=y\r\n",
     {{"a", "A", "x"}, {"b", "B", "y"}}},
    {"a first \"=\" alone is lost, later ones are empty lines", "e|E\n=\n=one\n=\n=two\n",
     {{"e", "E", "one\r\n\r\ntwo"}}},
    {"a trailing \"=\" keeps a line break", "t\n=a\n=\n", {{"t", "", "a\r\n"}}},
    {"the description is the text after the first bar", "p|a|b\n=x|y\n", {{"p", "a|b", "x|y"}}},
    {"body lines before any prefix belong to no snippet", "=orphan\nq|Q\n=body\n", {{"q", "Q", "body"}}},
    {"a description line without a prefix is ignored", "|nothing\nr\n", {{"r", "", ""}}},
    {"a bracketed source gives no entries", "[for | loop]\nfor (;;)\n", {}},
    {"an empty source", "", {}},
};

TEST(SnippetStore, TextFormSources) {
    for (const TTextCase& c : kTextCases) {
        TSnippetStore store;
        store.SetAutoCompleteList(c.Source);
        // The text is parsed on this call, and the lists are read directly afterwards, so it has
        // to come before the comparisons.
        store.ParseCompletionList();
        EXPECT_EQ(Entries(store), c.Expected) << c.Name;
        EXPECT_EQ(store.Names, store.Completions) << c.Name;
    }
}

TEST(SnippetStore, TextSaveWritesNoDeletedEntryAndReadsBack) {
    TempDir dir;
    const std::string file = dir.Path() + "/js.tm";
    TSnippetStore store;
    store.SetAutoCompleteList("a|A\n=one\n=\n=two\nb|B\n=gone\nc\n=three\n");
    store.ParseCompletionList();
    // Deletion only marks index 1, the snippet "b"; saving is what leaves it out.
    store.MarkDeleted(1);
    EXPECT_TRUE(store.IsDeleted(1));
    // The arguments are name, prefix, body and description, so this is saved as "d|D" and the name
    // "new" is not written. The next call has an empty prefix, and that entry does not reach the
    // file.
    store.AddSnippet("new", "d", "x\r\ny", "D");
    store.AddSnippet("none", "", "ignored", "");
    store.SaveToFile(file);
    // Body lines are split at CR LF and written with a plain line feed, an empty one as a lone
    // "=". The bar is written even without a description, so "c" becomes "c|".
    EXPECT_EQ(ReadAll(file), "a|A\n=one\n=\n=two\nc|\n=three\nd|D\n=x\n=y\n");

    TSnippetStore again;
    again.LoadFromFile(file);
    EXPECT_EQ(Entries(again), (std::vector<TEntry>{{"a", "A", "one\r\n\r\ntwo"}, {"c", "", "three"}, {"d", "D", "x\r\ny"}}));
}

TEST(SnippetStore, TextSaveFailureRaisesAndKeepsTheFile) {
    TempDir dir;
    TSnippetStore store;
    store.AddSnippet("a", "a", "x", "");
    // The parent folder does not exist, so the write cannot succeed.
    EXPECT_THROW(store.SaveText(dir.Path() + "/missing/sub/js.tm"), ESnippetFileError);

    // a file in the bracketed snippet form is not written over
    const std::string file = dir.Path() + "/brackets.tm";
    ASSERT_TRUE(WriteFileAtomic(file, "[a | A]\nbody\n"));
    TSnippetStore loaded;
    loaded.LoadFromFile(file);
    EXPECT_EQ(loaded.Count(), 0);
    loaded.AddSnippet("b", "b", "y", "");
    // Loading gave no entries for the bracketed form, so writing the store out would lose the
    // snippets in the file. Saving throws instead and leaves every byte as it was.
    EXPECT_THROW(loaded.SaveToFile(file), ESnippetFileError);
    EXPECT_EQ(ReadAll(file), "[a | A]\nbody\n");
}

TEST(SnippetStore, MissingFileGivesAnEmptyStore) {
    TempDir dir;
    TSnippetStore store;
    // A source is set first to show that loading a missing file clears the old one instead of
    // keeping it.
    store.SetAutoCompleteList("a\n=x\n");
    store.LoadFromFile(dir.Path() + "/none.tm");
    EXPECT_TRUE(store.AutoCompleteList().empty());
    EXPECT_EQ(store.Count(), 0);
    EXPECT_TRUE(store.Parsed());
    store.JsonMode = true;
    store.LoadFromFile(dir.Path() + "/none.json");
    EXPECT_EQ(store.Count(), 0);
}

struct TJsonCase {
    const char* Name;
    const char* Source;
    std::vector<TEntry> Expected;
    std::vector<std::string> Names;
};

// A member becomes a snippet only if its "body" is an array; an empty array is enough, so "d"
// gives an entry with all three texts empty. Empty strings in a body are dropped, so three strings
// give two lines. A source of the wrong kind gives no entries and no error.
const TJsonCase kJsonCases[] = {
    {"members in order, empty body strings left out",
     R"({"For loop": {"prefix": "for", "description": "loop", "body": ["for (;;) {", "", "}"]},
         "Log": {"prefix": "log", "body": ["console.log($1);"]}})",
     {{"for", "loop", "for (;;) {\r\n}"}, {"log", "", "console.log($1);"}},
     {"For loop", "Log"}},
    {"members without a body array are skipped",
     R"({"a": {"prefix": "a", "body": "text"}, "b": 5, "c": {"prefix": "c"}, "d": {"body": []}})",
     {{"", "", ""}},
     {"d"}},
    {"a source that is not an object", R"(["a", "b"])", {}, {}},
    {"a source that is not JSON", "a|A\n=x\n", {}, {}},
};

TEST(SnippetStore, JsonFormSources) {
    for (const TJsonCase& c : kJsonCases) {
        TSnippetStore store;
        store.JsonMode = true;
        store.SetAutoCompleteList(c.Source);
        // There is no explicit parse in this form; the lists are filled by the time Entries reads
        // them.
        EXPECT_EQ(store.GetNames(), c.Names) << c.Name;
        EXPECT_EQ(Entries(store), c.Expected) << c.Name;
    }
}

TEST(SnippetStore, JsonSaveWritesTheBakFileOnly) {
    TempDir dir;
    const std::string file = dir.Path() + "/js.json";
    const std::string source =
        R"({"For": {"prefix": "for", "description": "loop", "body": ["for (;;) {", "\t$0", "}"]}, )"
        R"("Gone": {"prefix": "g", "body": ["x"]}})";
    ASSERT_TRUE(WriteFileAtomic(file, source));
    TSnippetStore store;
    store.JsonMode = true;
    store.LoadFromFile(file);
    ASSERT_EQ(store.Count(), 2);
    store.MarkDeleted(1);
    store.SaveToFile(file);
    // The source file has to stay byte for byte the same, although an entry was marked as deleted;
    // the result goes to the ".bak" file, where only "For" is left.
    EXPECT_EQ(ReadAll(file), source);

    IPtr<TJsonValue> saved;
    ASSERT_TRUE(JsonParseDocument(ReadAll(file + ".bak"), saved, nullptr));
    ASSERT_EQ(saved->Count(), 1);
    EXPECT_EQ(saved->Name(0), "For");
    TJsonValue* entry = saved->Item(0);
    EXPECT_EQ(entry->Find("prefix")->StringValue(), "for");
    EXPECT_EQ(entry->Find("description")->StringValue(), "loop");
    TJsonValue* body = entry->Find("body");
    // Asserted, not just expected, because the next line reads the item at index 1.
    ASSERT_EQ(body->Count(), 3);
    EXPECT_EQ(body->Item(1)->StringValue(), "\t$0");
    EXPECT_NE(ReadAll(file + ".bak").find("\n  \""), std::string::npos);  // indented by two

    // a failed write is no error
    EXPECT_FALSE(store.SaveJson(dir.Path() + "/missing/sub/x.json"));
}

struct TFindCase {
    const char* Token;
    bool CaseSensitive;
    int Expected;
    int Matches;
};

// An exact match returns its index with 0 matches, even if other prefixes begin with the token.
// Otherwise the matches are the prefixes that begin with it, and an index is returned only when
// there is exactly one: "fo" begins "for" and "forin", so it gives -1 and 2. With case ignored,
// "wh" equals "Wh" at index 3, so "while" is not counted.
TEST(SnippetStore, FindEntry) {
    TSnippetStore store;
    for (const char* p : {"for", "forin", "while", "Wh", "log"}) store.AddSnippet(p, p, "x", "");
    const TFindCase cases[] = {
        {"fo", false, -1, 2},   // begins two prefixes
        {"for", false, 0, 0},   // an exact match wins
        {"fori", false, 1, 1},  // the one prefix it begins
        {"l", false, 4, 1},
        {"wh", false, 3, 0},    // exact without regard to case
        {"wh", true, 2, 1},     // case counts: only "while" begins with it
        {"Wh", true, 3, 0},
        {"W", true, 3, 1},
        {"x", false, -1, 0},
    };
    for (const TFindCase& c : cases) {
        store.CaseSensitive = c.CaseSensitive;
        // Starts at a value no case expects, so a call that left it unset would fail the check.
        int matches = -1;
        EXPECT_EQ(store.FindEntry(c.Token, &matches), c.Expected) << c.Token;
        EXPECT_EQ(matches, c.Matches) << c.Token;
    }
}

}  // namespace
