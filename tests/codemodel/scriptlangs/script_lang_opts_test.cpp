/*
 * Checks the options classes of the script languages: their fixed fields, how their keyword files
 * are chosen and read, and what a few of their methods do. Most tests write a keyword file into a
 * temporary program folder, create an options object and look at its Keywords. The files and
 * settings have to be there before the object is created, because it loads them at that point. The
 * program folder, the help index map, the ini cache, the files list and the registered JavaScript
 * filler are shared by the process, so the tests set them up and put them back themselves.
 */
#include "codemodel/scriptlangs/script_lang_opts.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/scriptlangs/help_index_map.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/vbscript/vbs_library.h"
#include "foundation/core/identity.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

using namespace orvik;

namespace {

// gtest makes a new fixture for each test, so each one starts with its own temporary folder,
// without keyword files and with an empty help index map.
class ScriptLangOptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearHelpIndexMap();
        // The trailing slash matters: WriteData and the expected file names append "data/"
        // directly to this string.
        Prog = User.Tmp.Path() + "/prog/";
        SetProgramFolder(Prog);
    }
    // Runs before the members are destroyed, so the program folder setting stops naming the
    // temporary folder while that folder still exists.
    void TearDown() override {
        ClearHelpIndexMap();
        SetProgramFolder(std::string());
    }
    void WriteData(const std::string& name, const std::string& text) { TIsolatedUser::WriteFile(Prog + "data/" + name, text); }

    TIsolatedUser User;
    std::string Prog;
    TScopedTestUser TestUser;
};

// One row of the table test: a factory for the options object and the values its fields must have.
// The factory returns the base type, so the same checks run over all the classes.
struct OptsCase {
    const char* name;
    std::function<std::unique_ptr<TCustomLangOpts>()> make;
    uint8_t kind;
    const char* ext;
    bool caseSensitive;
    bool callsWithoutParentheses;
    const char* helpFile;
    bool jsDelimiters;
    const char* quotes;
    bool common;  // derives from the script languages' base
};

TEST_F(ScriptLangOptsTest, FieldsOfTheSixClasses) {
    const OptsCase cases[] = {
        {"js", [] { return NewLangOpts<TJsOpts>(); }, 6, ".js", true, false, "script56", true, "\"''", true},
        {"vbs", [] { return NewLangOpts<TVbsOpts>(); }, 5, ".vbs", false, true, "script56", false, "\"", true},
        {"cpp", [] { return NewLangOpts<TCppOpts>(); }, 13, ".cpp", false, false, "", false, "\"", true},
        {"ini", [] { return NewLangOpts<TIniOpts>(); }, 11, ".ini", false, false, "", false, "\"", false},
        {"bat", [] { return NewLangOpts<TBatOpts>(); }, 12, ".cmd", false, false, "", false, "\"", true},
        {"sh", [] { return NewLangOpts<TUnixShellOpts>(); }, 20, ".sh", true, false, "", false, "\"", true},
    };
    for (const OptsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TCustomLangOpts> o = c.make();
        EXPECT_EQ(o->LangKind, c.kind);
        EXPECT_EQ(o->DefaultExt, c.ext);
        EXPECT_EQ(o->CaseSensitive, c.caseSensitive);
        EXPECT_EQ(o->CallsWithoutParentheses, c.callsWithoutParentheses);
        EXPECT_EQ(o->HelpFile, c.helpFile);
        EXPECT_EQ(o->QuoteChars, c.quotes);
        // The JavaScript set is the common one less '$': 32 characters against 33. With '$' as a
        // delimiter, a name such as $x would be split.
        if (c.jsDelimiters) {
            EXPECT_EQ(o->Delimiters.size(), 32u);
            EXPECT_EQ(o->Delimiters.find('$'), std::string::npos) << "'$' is part of JavaScript names";
        } else {
            EXPECT_EQ(o->Delimiters.size(), 33u);
            EXPECT_EQ(o->Delimiters[0], '$');
        }
        // The cast yields null for a class outside the TCommonOpts branch, which among these rows
        // is the ini one only.
        EXPECT_EQ(dynamic_cast<TCommonOpts*>(o.get()) != nullptr, c.common);
        if (c.common) {
            EXPECT_TRUE(o->CharSet[size_t('.')]);
            EXPECT_EQ(std::count(o->CharSet.begin(), o->CharSet.end(), true), 1) << "only '.'";
        }
        // JavaScript and VBScript have their own library models; the others the base one
        TCustomLangLib* lib = c.kind == 6   ? GetSharedJsLib()
                              : c.kind == 5 ? GetLangsLibList()->GetLib<TVbsLib>()
                                            : GetLangsLibList()->GetLib<TCustomLangLib>();
        EXPECT_EQ(o->Lib, lib);
        std::string categories;
        o->GetItemCategories(categories);
        // Ini options offer no categories, and batch options add Label at the end of the common
        // list. The whole string is compared, so the order of the categories counts too.
        if (!c.common) EXPECT_EQ(categories, "");
        else if (c.kind == 12) EXPECT_EQ(categories, "Links,Variable,Function,Class,Const,Module,Interface,Type,Sub,Label");
        else EXPECT_EQ(categories, "Links,Variable,Function,Class,Const,Module,Interface,Type,Sub");
    }
}

// The help index entry for script56 picks the keyword file for JavaScript and VBScript alike. A
// suffix of ".1h.dbf", in either case, selects the file with 1 in its name; ".h.dbf" or no entry
// selects the plain one. Each file holds one distinct word, so Keywords tells which file was read.
TEST_F(ScriptLangOptsTest, KeywordFileFollowsTheScriptHelpIndex) {
    WriteData("JsKeys.txt", "plain\n");
    WriteData("JsKeys1.txt", "indexed\n");
    WriteData("VbsKeys.txt", "vplain\n");
    WriteData("VbsKeys1.txt", "vindexed\n");
    struct Case {
        const char* suffix;  // nullptr: no entry
        const char* js;
        const char* vbs;
    } const cases[] = {
        {nullptr, "plain", "vplain"},
        {".1h.dbf", "indexed", "vindexed"},
        {".1H.DBF", "indexed", "vindexed"},
        {".h.dbf", "plain", "vplain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix ? c.suffix : "none");
        // Without this the entry of the previous case would still be there, and it would decide
        // the file.
        ClearHelpIndexMap();
        if (c.suffix) SetHelpIndexEntry("script56", c.suffix);
        std::string name;
        TJsOpts().GetKeywordsFileName(name);
        EXPECT_EQ(name, Prog + "data/" + (c.js == std::string("plain") ? "JsKeys.txt" : "JsKeys1.txt"));
        EXPECT_EQ(NewLangOpts<TJsOpts>()->Keywords, (std::vector<std::string>{c.js}));
        EXPECT_EQ(NewLangOpts<TVbsOpts>()->Keywords, (std::vector<std::string>{c.vbs}));
    }
}

TEST_F(ScriptLangOptsTest, TheProgramsDataFolderShipsTheKeywordFiles) {
    // create_directory_symlink fails when its name is taken, so the old tree goes first. The link
    // then makes the source tree's data folder appear as the program's own.
    std::filesystem::remove_all(Prog);
    std::filesystem::create_directories(Prog);
    std::filesystem::create_directory_symlink(std::string(ORVIK_SOURCE_DIR) + "/data", Prog + "data");
    // The two suffixes lead to the plain and the indexed keyword files, so both shipped variants
    // must contain these words.
    for (const char* suffix : {"", ".1h.dbf"}) {
        SCOPED_TRACE(suffix);
        ClearHelpIndexMap();
        if (*suffix) SetHelpIndexEntry("script56", suffix);
        auto js = NewLangOpts<TJsOpts>();
        for (const char* k : {"return", "typeof", "var", "function", "instanceof"}) EXPECT_TRUE(js->IsKeyword(k)) << k;
        auto vbs = NewLangOpts<TVbsOpts>();
        for (const char* k : {"Dim", "Nothing", "Set", "ReDim"}) EXPECT_TRUE(vbs->IsKeyword(k)) << k;
    }
    EXPECT_TRUE(NewLangOpts<TUnixShellOpts>()->IsKeyword("then"));
}

// A missing file is no error and gives an empty list. The second shell object finds the file
// written in between, since each new object reads it again. The expected order is by character
// code, which puts "Then" before "fi" and "then".
TEST_F(ScriptLangOptsTest, MissingKeywordFilesLeaveNoKeywords) {
    EXPECT_TRUE(NewLangOpts<TJsOpts>()->Keywords.empty());
    EXPECT_TRUE(NewLangOpts<TUnixShellOpts>()->Keywords.empty());
    WriteData("UnixShellKey.txt", "then\nfi\nThen\n");
    EXPECT_EQ(NewLangOpts<TUnixShellOpts>()->Keywords, (std::vector<std::string>{"Then", "fi", "then"}))
        << "shell keywords keep their case";
}

// The part from '=' on is cut off, the rest is lower-cased and the list is sorted. "Dim=x" and
// "DIM" both become "dim" and both stay, so the list may hold duplicates.
TEST_F(ScriptLangOptsTest, CaseInsensitiveKeywordLinesAreLowerCased) {
    WriteData("VbsKeys.txt", "Dim=x\nDIM\nSub=topic\nEnd=\n");
    auto vbs = NewLangOpts<TVbsOpts>();
    EXPECT_EQ(vbs->Keywords, (std::vector<std::string>{"dim", "dim", "end", "sub"}));
    EXPECT_TRUE(vbs->IsKeyword("DIM"));
    EXPECT_TRUE(vbs->KeywordHasValue("Sub"));
    EXPECT_FALSE(vbs->KeywordHasValue("end")) << "a line ending with '=' is a plain keyword";
}

// The setting must be stored before the object is created, as it decides the case in which the
// file's words are kept: "Dim=x" becomes "DIM" here. Lookup still ignores case, so "dim" is found.
TEST_F(ScriptLangOptsTest, StoredUppercaseKeysApplyToTheKeywordFile) {
    WriteData("VbsKeys.txt", "Dim=x\nSub\n");
    IniWriteBool(GetUserIniFileName(), "vbs", "UppercaseKeys", true);
    ClearIniCache();
    {
        auto vbs = NewLangOpts<TVbsOpts>();
        EXPECT_EQ(vbs->Keywords, (std::vector<std::string>{"DIM", "SUB"}));
        EXPECT_TRUE(vbs->IsKeyword("dim"));
        // Changes the object only for now; leaving the block destroys it, and that is when the new
        // value reaches the settings.
        vbs->SetUppercaseKeys(false);
    }
    ClearIniCache();
    // The default passed here is true, so a result of false can only come from a stored value.
    EXPECT_FALSE(IniReadBool(GetUserIniFileName(), "vbs", "UppercaseKeys", true)) << "written back when freed";
    IniWriteBool(GetUserIniFileName(), "js", "UppercaseKeys", true);
    ClearIniCache();
    WriteData("JsKeys.txt", "while\n");
    EXPECT_EQ(NewLangOpts<TJsOpts>()->Keywords, (std::vector<std::string>{"while"})) << "case-sensitive keywords stay";
}

// The second line starts at offset 5, after "[a]" and its line break, and position 9 lies inside
// it. CaretCol and LineStart get values that do not fit that line, so the checks would notice if
// PrepareLine worked them out anew.
TEST_F(ScriptLangOptsTest, IniCaretStatementIsTheCaretLine) {
    CreateLangsFilesList();
    auto ini = NewLangOpts<TIniOpts>();
    IPtr<ILangsFile> file = TILangsFile::Create("/nowhere/a.ini", 11);
    IPtr<ILangsFileItems> items;
    file->GetItems(items);
    items->SetSourceText("[a]\r\nkey=value\r\nnext=1");
    TLangsItemInfo info;
    info.SetFileItems(items);
    info.CaretPos = 9;
    info.CaretCol = 3;
    info.LineStart = 9;
    EXPECT_TRUE(ini->PrepareLine(info));
    EXPECT_EQ(info.LineText, "key=value");
    EXPECT_EQ(info.CaretCol, 3) << "left as it was";
    EXPECT_EQ(info.LineStart, 9);
    file->GetObject()->Close();
    FreeLangsFilesList();
}

// Changing the setting renames the items of the shared batch command file as well as the object's
// own keywords. The original spelling is not kept: "Dir" becomes "DIR" and then "dir".
TEST_F(ScriptLangOptsTest, BatchUppercaseKeysRecasesTheCommandItems) {
    CreateLangsFilesList();
    IPtr<ILangsFile> file;
    GetLangsFilesList()->GetFile(BatchCommandFileName, 0, file);
    ASSERT_TRUE(file);
    IPtr<ILangsFileItems> items;
    file->GetItems(items);
    // Cleared before the test adds its own items to the shared command file.
    items->GetObject()->ReadOnly = false;
    auto bat = NewLangOpts<TBatOpts>();
    items->AddItem("echo", -1, bat.get(), ikFunction);
    items->AddItem("Dir", -1, bat.get(), ikFunction);
    bat->Keywords = {"goto", "if"};
    bat->SetUppercaseKeys(true);
    EXPECT_EQ(items->GetItem(0)->Name, "ECHO");
    EXPECT_EQ(items->GetItem(1)->Name, "DIR");
    EXPECT_EQ(bat->Keywords, (std::vector<std::string>{"GOTO", "IF"}));
    bat->SetUppercaseKeys(true);
    EXPECT_EQ(items->GetItem(0)->Name, "ECHO") << "the same setting changes nothing";
    bat->SetUppercaseKeys(false);
    EXPECT_EQ(items->GetItem(0)->Name, "echo");
    EXPECT_EQ(items->GetItem(1)->Name, "dir");
    // The options object goes while the files list still exists, and the references to the file
    // and its items are dropped before the list is freed.
    bat.reset();
    file->GetObject()->Close();
    file = nullptr;
    items = nullptr;
    FreeLangsFilesList();
}

TEST_F(ScriptLangOptsTest, JavaScriptFillerComesFromTheRegisteredClass) {
    // A type of its own, so that a dynamic_cast can tell a filler made by the registered factory
    // from the plain one.
    struct TMarkedFiller : TLangsFillFileItems {
        using TLangsFillFileItems::TLangsFillFileItems;
    };
    auto js = NewLangOpts<TJsOpts>();
    IPtr<ILangsFile> file = TILangsFile::Create("/nowhere/a.js", 6);
    TLangsFillFileItemsRec r;
    r.Items = TILangsFileItems::Create(file);
    std::unique_ptr<TLangsFillFileItems> filler;
    // The registration is shared by the process, so it is cleared here in case something
    // registered earlier, and again at the end so that later tests do not get the marked filler.
    RegisterJsFillerClass(nullptr);
    ASSERT_TRUE(js->CreateFileItemsFiller(r, filler));
    EXPECT_NE(filler, nullptr) << "a plain filler until the reader registers";
    EXPECT_EQ(dynamic_cast<TMarkedFiller*>(filler.get()), nullptr);
    RegisterJsFillerClass([](const TLangsFillFileItemsRec& req) { return std::make_unique<TMarkedFiller>(req); });
    ASSERT_TRUE(js->CreateFileItemsFiller(r, filler));
    EXPECT_NE(dynamic_cast<TMarkedFiller*>(filler.get()), nullptr);
    EXPECT_TRUE(GetJsFillerClass()) << "the class is recorded for the HTML model";
    RegisterJsFillerClass(nullptr);
    // The filler was made for this store, so it goes first, then the store, and the file is closed
    // last.
    filler.reset();
    r.Items = nullptr;
    file->GetObject()->Close();
}

}  // namespace
