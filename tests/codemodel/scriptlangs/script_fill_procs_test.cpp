/*
 * Runs the ini, batch and shell fillers over short texts and checks the items they leave in the
 * store. The fixture's Fill writes the text to a new file, gives the same text to a fresh store
 * and runs the filler that the options object makes; Find then looks an item up by its name.
 * Expected positions are zero-based offsets into the text, written as numbers in the ini test and
 * taken with text.find in the other two.
 */
#include "codemodel/scriptlangs/script_fill_procs.h"

#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/scriptlangs/script_lang_opts.h"
#include "codemodel/store/file_items_store.h"
#include "support/code_model_fixture.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace orvik;
using namespace orvik::test;

namespace {

class ScriptFillTest : public CodeModelTest {
protected:
    // Fills a new store of a file of kind Kind with Text through Opts's filler.
    IPtr<ILangsFileItems> Fill(TCustomLangOpts& opts, const std::string& ext, const std::string& text) {
        // The counter goes up before it is used, so the first file is f1 and a second Fill in the
        // same test gets a name of its own.
        std::string name = Dir.Path() + "/f" + std::to_string(++FCount) + ext;
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before NewFile gets the name.
        std::ofstream(name) << text;
        IPtr<ILangsFile> file = NewFile(name, opts.LangKind);
        TLangsFillFileItemsRec r;
        r.Items = TILangsFileItems::Create(file);
        r.Items->SetSourceText(text);
        r.HighlighterKind = opts.LangKind;
        std::unique_ptr<TLangsFillFileItems> filler;
        EXPECT_TRUE(opts.CreateFileItemsFiller(r, filler));
        // The && keeps a null filler from being run. These are EXPECT checks because gtest's
        // ASSERT macros return without a value, which a function with a result cannot do.
        EXPECT_TRUE(filler && filler->RunFill());
        return r.Items;
    }
    // The item of that name (-1 when none) and how many items have it.
    static int32_t Find(const IPtr<ILangsFileItems>& items, const std::string& name, int* count = nullptr) {
        // Names are compared with their case, which the tests below rely on to tell COUNT from
        // count. The loop goes on after the first hit so that n sees duplicates, while found stays
        // at the first one.
        int32_t found = -1;
        int n = 0;
        for (int32_t i = 0; i < items->Count(); ++i)
            if (items->GetItem(i)->Name == name) {
                if (found < 0) found = i;
                ++n;
            }
        if (count) *count = n;
        return found;
    }
    TempDir Dir;
    int FCount = 0;
};

// A section's range is its whole line, blanks included, with the end exclusive: line two starts at
// 4 and "  [sec]  " is 9 long, so it ends at 13. "[x" shows that the closing bracket may be
// missing, and "key=[no]" that the bracket must come first on the line.
TEST_F(ScriptFillTest, IniSectionsSpanTheirLine) {
    auto ini = NewLangOpts<TIniOpts>();
    const std::string text = "; c\n  [sec]  \n[x\nkey=[no]\n[\n[other]\n";
    IPtr<ILangsFileItems> items = Fill(*ini, ".ini", text);
    struct Case {
        const char* name;
        int32_t start, end;
    } const cases[] = {{"sec", 4, 4 + 9}, {"x", 14, 14 + 2}, {"other", 28, 28 + 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t i = Find(items, c.name);
        ASSERT_GE(i, 0);
        const TLangsVarInfRec* rec = items->GetItem(i);
        EXPECT_EQ(rec->Kind, 1);
        EXPECT_EQ(rec->StartPos, c.start);
        EXPECT_EQ(rec->EndPos, c.end);
        EXPECT_LT(rec->ParentIndex, 0) << "top level";
    }
    EXPECT_LT(Find(items, "no]"), 0);
    EXPECT_LT(Find(items, ""), 0) << "a lone '[' is no section";
}

TEST_F(ScriptFillTest, BatchVariablesAndLabels) {
    auto bat = NewLangOpts<TBatOpts>();
    // Set by hand so that the test knows the keyword count; the label's parent index below depends
    // on it.
    bat->Keywords = {"call", "echo", "goto"};
    const std::string text =
        "@echo off\r\n"
        "set /a count=1\r\n"
        "set %x%=1\r\n"
        "  SET Name = value\r\n"
        ":my label\r\n"
        "set COUNT=2\r\n"
        ":end\r\n"
        "set End=1\r\n"
        ": \r\n"
        "set \"quoted=a b\"\r\n";
    IPtr<ILangsFileItems> items = Fill(*bat, ".cmd", text);
    int n = 0;
    int32_t count = Find(items, "count", &n);
    ASSERT_GE(count, 0);
    EXPECT_EQ(n, 1);
    EXPECT_LT(Find(items, "COUNT"), 0) << "a known name is not added twice";
    EXPECT_EQ(items->GetItem(count)->Kind, ikVar);
    // The name starts after the /a switch, so the switch is not part of the item.
    EXPECT_EQ(items->GetItem(count)->StartPos, int32_t(text.find("count=1")));
    EXPECT_LT(Find(items, "%x%"), 0);
    EXPECT_LT(Find(items, "x"), 0);
    EXPECT_LT(Find(items, "Name"), 0) << "the '=' stands alone in its part";
    // The label's name ends at the first blank, so ":my label" is stored as "my".
    int32_t label = Find(items, "my");
    ASSERT_GE(label, 0);
    EXPECT_EQ(items->GetItem(label)->Kind, ikLabel);
    EXPECT_EQ(items->GetItem(label)->ParentIndex, -4) << "-(keyword count + 1)";
    EXPECT_EQ(items->GetItem(label)->StartPos, int32_t(text.find(":my") + 1));
    int32_t end = Find(items, "end", &n);
    ASSERT_GE(end, 0);
    EXPECT_EQ(n, 1) << "the label is a known name too";
    EXPECT_EQ(items->GetItem(end)->Kind, ikLabel);
    EXPECT_LT(Find(items, "End"), 0);
    int32_t quoted = Find(items, "quoted");
    ASSERT_GE(quoted, 0) << "set \"name=value\" declares name, without the quote";
    EXPECT_EQ(items->GetItem(quoted)->StartPos, int32_t(text.find("quoted")));
    EXPECT_LT(Find(items, "\"quoted"), 0);
}

// Repeated lines test that the first declaration wins: the second "build() {" and "x=2" add
// nothing. The "if" and "echo" lines contain '=' and '(' without declaring a variable or a
// function.
TEST_F(ScriptFillTest, ShellFunctionsAndVariables) {
    auto sh = NewLangOpts<TUnixShellOpts>();
    const std::string text =
        "#!/bin/sh\n"
        "build() {\n"
        "  x=1\n"
        "run (a b)\n"
        "x=2\n"
        "if [ \"$a\" = b ]; then\n"
        "echo $(pwd)\n"
        "build() {\n"
        "X=3\n";
    IPtr<ILangsFileItems> items = Fill(*sh, ".sh", text);
    int n = 0;
    int32_t build = Find(items, "build", &n);
    ASSERT_GE(build, 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(items->GetItem(build)->Kind, ikFunction);
    EXPECT_EQ(items->GetItem(build)->Params, "()");
    EXPECT_EQ(items->GetItem(build)->ParentIndex, -4);
    EXPECT_EQ(items->GetItem(build)->StartPos, int32_t(text.find("build")));
    EXPECT_EQ(items->GetItem(build)->EndPos, int32_t(text.find("build") + 5));
    int32_t run = Find(items, "run");
    ASSERT_GE(run, 0);
    // Params differs by case: an empty list keeps its parentheses as "()", while "(a b)" is stored
    // without them.
    EXPECT_EQ(items->GetItem(run)->Params, "a b");
    int32_t x = Find(items, "x", &n);
    ASSERT_GE(x, 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(items->GetItem(x)->Kind, ikVar);
    EXPECT_EQ(items->GetItem(x)->ParentIndex, -3);
    EXPECT_EQ(items->GetItem(x)->StartPos, int32_t(text.find("x=1")));
    int32_t upperX = Find(items, "X");
    ASSERT_GE(upperX, 0) << "shell names keep their case: X is not x";
    EXPECT_EQ(items->GetItem(upperX)->StartPos, int32_t(text.find("X=3")));
    EXPECT_LT(Find(items, "echo $"), 0);
    EXPECT_LT(Find(items, "if [ \"$a\""), 0);
}

}  // namespace
