/*
 * Checks the language options: how keywords are read from a text file, sorted, looked up and
 * switched to upper case, and how the registry hands out one options object per language. Later
 * tests follow the options into their work on file items, from joining continued lines and
 * scanning the caret context to parsing a file and filling completion lists. Keyword tests create
 * their own options under an isolated user folder, because the upper-case setting is written to
 * the user's ini file. Other tests use the options objects held by the registry, so what they
 * change there outlives the call and has to be put back.
 */
#include "codemodel/languages/lang_options.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/scanners/caret_context.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/store/reference_list.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "support/code_model_fixture.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

// Options of a language whose keywords come from a file; kind 7 ("yaml") has a settings section.
class TKeywordOpts : public TCustomLangOpts {
public:
    // The file name is stored by the initialiser, before anything can ask for it. A base
    // constructor could not reach the override below, so the tests create these options through
    // NewLangOpts, after which the keywords are loaded.
    TKeywordOpts(std::string fileName, bool caseSensitive) : FFile(std::move(fileName)) {
        LangKind = 7;
        CaseSensitive = caseSensitive;
        HelpFile = "script56";
    }
    void GetKeywordsFileName(std::string& fileName) override { fileName = FFile; }

private:
    std::string FFile;
};

class LangOptionsTest : public ::testing::Test {
protected:
    // User is a member and so already exists here; resetting the cached folder makes the next
    // lookup find the isolated one instead of a folder remembered from an earlier test.
    void SetUp() override { ResetUserDataFolderCache(); }
    // Both caches must go, or the next test could read settings that belong to this test's folder.
    // User itself is destroyed only after this method.
    void TearDown() override {
        ClearIniCache();
        ResetUserDataFolderCache();
    }
    // The file name is fixed, so a second call in one test overwrites the first file.
    std::string KeywordFile(const std::string& text) {
        std::string name = User.Tmp.Path() + "/keywords.txt";
        TIsolatedUser::WriteFile(name, text);
        return name;
    }
    TIsolatedUser User;
};

// Names are lowered and trimmed, and the value loses the spaces around "=" and the carriage
// return. One keyword of three has a value, so the shorter list is that of the valued ones: index
// 1 for "beta".
TEST_F(LangOptionsTest, OnlyTheValuedKeywordHasAValueAndAHelpTopic) {
    auto opts = NewLangOpts<TKeywordOpts>(KeywordFile("Alpha\nbeta = topic_b\r\ngamma\n"), false);
    EXPECT_EQ(opts->Keywords, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_TRUE(opts->IndexesAreValued);
    EXPECT_EQ(opts->ValueIndexes, (TIntArray{1}));
    EXPECT_TRUE(opts->KeywordHasValue("beta"));
    EXPECT_FALSE(opts->KeywordHasValue("alpha"));
    EXPECT_FALSE(opts->KeywordHasValue("gamma"));
    EXPECT_FALSE(opts->KeywordHasValue("delta"));
    std::string topic, helpFile;
    EXPECT_TRUE(opts->GetKeywordHelp("BETA", topic, helpFile));
    EXPECT_EQ(topic, "topic_b");
    EXPECT_EQ(helpFile, "script56");
    // The output strings still hold the answer for "BETA", so the checks that follow prove that a
    // failed lookup empties them.
    EXPECT_FALSE(opts->GetKeywordHelp("alpha", topic, helpFile));
    EXPECT_TRUE(topic.empty());
    EXPECT_TRUE(helpFile.empty());
}

// The index list holds the smaller group. With two valued keywords and one plain, it lists the
// plain one, index 2, and IndexesAreValued turns false, so KeywordHasValue has to read a hit as
// "no value". The blank line adds no keyword.
TEST_F(LangOptionsTest, MoreValuedThanPlainKeywordsListsThePlainOnes) {
    auto opts = NewLangOpts<TKeywordOpts>(KeywordFile("a=1\nb=2\nc\n=orphan\n  \n"), false);
    EXPECT_EQ(opts->Keywords, (std::vector<std::string>{"a", "b", "c"})) << "a line starting with = is dropped";
    EXPECT_FALSE(opts->IndexesAreValued);
    EXPECT_EQ(opts->ValueIndexes, (TIntArray{2}));
    EXPECT_TRUE(opts->KeywordHasValue("a"));
    EXPECT_TRUE(opts->KeywordHasValue("b"));
    EXPECT_FALSE(opts->KeywordHasValue("c"));
}

// Changing the letters of a case-sensitive language would change its keywords, so the request for
// upper case is ignored and the flag stays false. The list is sorted although the file is not.
TEST_F(LangOptionsTest, CaseSensitiveKeywordsIgnoreUppercaseKeys) {
    auto opts = NewLangOpts<TKeywordOpts>(KeywordFile("while\nif\n"), true);
    opts->SetUppercaseKeys(true);
    EXPECT_FALSE(opts->UppercaseKeys);
    EXPECT_EQ(opts->Keywords, (std::vector<std::string>{"if", "while"}));
    EXPECT_TRUE(opts->IsKeyword("while"));
    EXPECT_FALSE(opts->IsKeyword("While"));
}

TEST_F(LangOptionsTest, UppercaseKeysStillFindsKeywordsAroundTheUnderscore) {
    // "a_b" sorts before "aab" in lower case, but "A_B" after "AAB" in upper case.
    auto opts = NewLangOpts<TKeywordOpts>(KeywordFile("aab\na_b=t\nzed\n"), false);
    // The underscore is 0x5F, above "A" (0x41) but below "a" (0x61), so this order holds only in
    // lower case.
    ASSERT_EQ(opts->Keywords, (std::vector<std::string>{"a_b", "aab", "zed"}));
    // The list is converted but not sorted again, because the value indexes refer to positions. A
    // search that compared upper-case text would assume the wrong order around "A_B" and could
    // miss it.
    opts->SetUppercaseKeys(true);
    EXPECT_EQ(opts->Keywords, (std::vector<std::string>{"A_B", "AAB", "ZED"})) << "converted in place";
    for (const char* name : {"a_b", "A_B", "aab", "AAB", "Zed"}) EXPECT_TRUE(opts->IsKeyword(name)) << name;
    int32_t index;
    ASSERT_TRUE(opts->FindKeyword("A_b", index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(opts->KeywordHasValue("a_b")) << "positions stay as they were";
    EXPECT_FALSE(opts->KeywordHasValue("aab"));
    opts->SetUppercaseKeys(false);
    EXPECT_EQ(opts->Keywords, (std::vector<std::string>{"a_b", "aab", "zed"}));
    EXPECT_TRUE(opts->IsKeyword("A_B"));
}

// The first object is gone before the second is created, so the flag can only reach the second one
// through the settings file.
TEST_F(LangOptionsTest, UppercaseKeysIsKeptPerLanguageInTheUserSettings) {
    std::string file = KeywordFile("k\n");
    {
        auto opts = NewLangOpts<TKeywordOpts>(file, false);
        EXPECT_FALSE(opts->UppercaseKeys);
        opts->SetUppercaseKeys(true);
    }
    // The fallback is false, so true must have been stored. The section is "yaml", the one for
    // kind 7.
    EXPECT_TRUE(IniReadBool(GetUserIniFileName(), "yaml", "UppercaseKeys", false));
    auto again = NewLangOpts<TKeywordOpts>(file, false);
    EXPECT_TRUE(again->UppercaseKeys);
    // The stored flag is applied to the keywords on loading too, without a call to
    // SetUppercaseKeys.
    EXPECT_EQ(again->Keywords, (std::vector<std::string>{"K"}));
}

TEST_F(LangOptionsTest, RegistryGivesTheDefaultForKindZeroAndUnknownKinds) {
    TLangsOptsList* list = GetLangsOptsList();
    ASSERT_NE(list->Default, nullptr);
    EXPECT_EQ(list->Default->LangKind, 24);
    EXPECT_TRUE(list->Default->CaseSensitive);
    EXPECT_EQ(list->GetOpts(0), list->Default);
    EXPECT_EQ(list->GetOpts(23), list->Default);
    TCustomLangOpts* first = NoCaseOpts();
    EXPECT_EQ(list->GetOpts(5), first);
    // The registry keeps one object per class and returns the one it already has. A caller must go
    // on with the returned pointer, not with the object it passed in.
    EXPECT_EQ(list->Add(std::make_unique<TNoCaseOpts>()), first) << "a second object of a registered class";
    EXPECT_FALSE(list->IsCaseSensitiveKind(5));
    EXPECT_TRUE(list->IsCaseSensitiveKind(24));
    EXPECT_EQ(list->GetLibOfKind(5), first->Lib);
}

// Start positions count items, not characters: from 10, "a" gets 10 and "b" gets 11, though "b"
// stands two characters further on in the text. Quotes keep "c d" together, and a second call
// appends to the array.
TEST(LangOptionsItemsTest, LinesBecomeItemsNumberedFromTheStart) {
    TLangsVarInfArray items;
    TCustomLangOpts::AddLinesAsItems("a,b", items, 10, -1);
    ASSERT_EQ(items.size(), size_t(2));
    EXPECT_EQ(items[0].Name, "a");
    EXPECT_EQ(items[0].StartPos, 10);
    EXPECT_EQ(items[1].Name, "b");
    EXPECT_EQ(items[1].StartPos, 11);
    EXPECT_EQ(items[0].EndPos, -100);
    EXPECT_EQ(items[1].EndPos, -100);
    TCustomLangOpts::AddLinesAsItems("\"c d\" e", items, 0, 3);
    ASSERT_EQ(items.size(), size_t(4));
    EXPECT_EQ(items[2].Name, "c d");
    EXPECT_EQ(items[3].ParentIndex, 3);
}

// Apart from name comparison and word checks, this joins a statement continued with a backslash
// into one line while keeping offsets intact.
TEST(LangOptionsItemsTest, NamesWordsAndTheJoinedLine) {
    TCustomLangOpts* opts = NoCaseOpts();
    EXPECT_TRUE(opts->SameName("Abc", "aBC"));
    EXPECT_FALSE(CaseOpts()->SameName("Abc", "aBC"));
    EXPECT_TRUE(opts->IsWordText("abc_1"));
    EXPECT_FALSE(opts->IsWordText("a.b"));
    EXPECT_FALSE(opts->IsWordText(""));
    EXPECT_EQ(opts->Delimiters.size(), size_t(33));

    IPtr<ILangsFile> f = TILangsFile::Create("/nowhere/j.py", 9);
    IPtr<ILangsFileItems> items;
    f->GetItems(items);
    items->SetSourceText("x = 1\nfoo(a, \\\n    b)\ny");
    TLangsItemInfo info;
    info.SetFileItems(items);
    int32_t caret = int32_t(std::string("x = 1\nfoo(a, \\\n    ").size());
    info.MoveTo(caret);
    ASSERT_TRUE(opts->GetJoinedLineText(info, '\\'));
    // The backslash and the line break each turn into one space, so the length is unchanged. With
    // the space before them and the four of the indent that makes seven, and "b" stands at column
    // 13 in both texts: caret 19 less line start 6.
    EXPECT_EQ(info.LineText, "foo(a,       b)");
    EXPECT_EQ(info.LineStart, 6);
    EXPECT_EQ(info.CaretCol, caret - 6);
    EXPECT_EQ(info.LineText[size_t(info.CaretCol)], 'b') << "the caret's offset in the joined line";
    f->GetObject()->Close();
}

// The joined line's caret column is what the caret-context scanner reads up to: with the caret
// before "(c)" the innermost call is still foo, and the word is b.
TEST(LangOptionsItemsTest, JoinedLineCaretColumnIsWhatTheScannerReads) {
    TCustomLangOpts* opts = NoCaseOpts();
    IPtr<ILangsFile> f = TILangsFile::Create("/nowhere/k.py", 9);
    IPtr<ILangsFileItems> items;
    f->GetItems(items);
    // Uses a two-character line break, so a join that shrank it to one space would put the caret
    // column one short. The head is 15 characters long and starts at 0, so the column must be 15.
    const std::string head = "foo(a, \\\r\n    b";
    items->SetSourceText(head + "(c)\r\n");
    TLangsItemInfo info;
    info.SetFileItems(items);
    info.MoveTo(int32_t(head.size()));
    ASSERT_TRUE(opts->GetJoinedLineText(info, '\\'));
    EXPECT_EQ(info.LineStart + info.CaretCol, int32_t(head.size()));
    // The scan reads the options and DefInfo from info, so both are prepared before it runs.
    info.Opts = opts;
    ClearDefInfo(info.DefInfo);
    ASSERT_TRUE(ScanCaretContext(info));
    EXPECT_EQ(info.DefInfo.Word, "b");
    EXPECT_EQ(info.DefInfo.CallDepth, 1);
    // The stack holds one entry more than the call depth, so a depth of 1 goes with two entries
    // and the innermost call is at the back.
    ASSERT_EQ(info.DefInfo.CallStack.size(), 2u);
    EXPECT_EQ(info.DefInfo.CallStack.back().CallName, "foo");
    f->GetObject()->Close();
}

// Options whose filler marks the file modified in the middle of its fill, as an edit would.
class TEditDuringFillOpts : public TCustomLangOpts {
public:
    TEditDuringFillOpts() { LangKind = 20; }
    // Hands back a filler whose work is done by the callback, so the parse runs its normal course
    // around an edit that happens at a known moment.
    bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                               std::unique_ptr<TLangsFillFileItems>& filler) override {
        filler = std::make_unique<TLangsFillFileItems>(request);
        filler->OnFill = [](TLangsFillFileItemsRec& r, TLangsFillFileItems* self) {
            int32_t i = r.Items->AddItem("v", -1, self->Options, ikVar);
            // Records one usage so that the reference list is not empty during the fill; the test
            // can then tell a list that was cleared from one never filled.
            AddUsageRec(*self->RefItems, r.Items->GetItem(i), false, rkUsage);
            self->File->SetModified(true);
            return true;
        };
        return true;
    }
};

// An edit during the fill makes the result outdated. The parse still succeeds and the file gets
// its items, but it stays modified and changed and its references are dropped, so that it is not
// taken as up to date.
TEST_F(CodeModelTest, ParseFileMarksAFileEditedDuringTheFillForANewParse) {
    IPtr<ILangsFile> f = NewFile("/nowhere/s.sh", 20);
    TCustomLangOpts* opts = GetLangsOptsList()->Add(std::make_unique<TEditDuringFillOpts>());
    TLangsFillFileItemsRec request;
    // The store is created apart from the file's current items and filled there; ParseFile is what
    // attaches it to the file.
    request.Items = TILangsFileItems::Create(f);
    request.Items->SetSourceText("echo 1");
    request.HighlighterKind = 20;
    ASSERT_TRUE(opts->ParseFile(request));
    EXPECT_EQ(Items(f), request.Items) << "the store was handed to the file";
    EXPECT_FALSE(f->GetParsing());
    EXPECT_FALSE(f->HasFlag(15));
    EXPECT_TRUE(f->GetModified());
    EXPECT_TRUE(f->GetChanged());
    EXPECT_EQ(request.Items->GetObject()->RefItems().Count(), 0) << "the next fill parses again";
    IPtr<ILangsFileItems> active;
    f->GetObject()->GetActiveItems(active);
    EXPECT_EQ(active, request.Items) << "lookups use the file's own store again";
}

TEST_F(CodeModelTest, CompletionListsKeywordsThenTheItemsOfTheLinkedFiles) {
    IPtr<ILangsFile> f = NewFile("/nowhere/c.vbs", 5);
    TCustomLangOpts* opts = NoCaseOpts();
    // These options are shared through the registry, so the keyword set here is cleared again at
    // the end of the test.
    opts->Keywords = {"dim"};
    IPtr<ILangsFileItems> items = Items(f);
    int32_t i = items->AddItem("counter", -1, opts, ikVar);
    items->GetItem(i)->EditAlias().AliasText = "Number";
    TLangsItemInfo info;
    info.SetFileItems(items);
    ASSERT_EQ(info.Opts, opts);
    TCodeCompletionRec request;
    // A leftover entry shows that FillCompletion starts with an empty list: two entries remain,
    // the keyword and the variable.
    request.ItemList = {"stale"};
    opts->FillCompletion(info, request);
    EXPECT_EQ(request.Mode, 3);
    ASSERT_EQ(request.ItemList.size(), size_t(2));
    EXPECT_EQ(request.ItemList[0].substr(0, 7), "keyword");
    // The alias text "Number" follows the name as the shown type. The literal is split before "B",
    // "b" and "C" because these would be read as hex digits of the escapes before them.
    EXPECT_EQ(request.ItemList[1], "\x04i\x03" "Bcounter \x04i\x03" "b\x04" "CNumber");
    request.ItemList.clear();
    // In mode 2 the same item comes out in columns, with the kind at 0 and the name at 20, instead
    // of with markup characters.
    request.Mode = 2;
    opts->FillCompletionList(info, request);
    ASSERT_EQ(request.ItemList.size(), size_t(2));
    EXPECT_EQ(request.ItemList[1].substr(0, 3), "var");
    EXPECT_EQ(request.ItemList[1].substr(20, 7), "counter");
    request.ItemList.clear();
    GetLangsOptsList()->Default->FillCompletionList(info, request);
    EXPECT_TRUE(request.ItemList.empty()) << "the default options list nothing";
    opts->Keywords.clear();
}

}  // namespace
