/*
 * Checks the language options for Python and Kivy: keywords, the choice of filler, the language
 * server's command line, the hint for an import line and the outline of a .kv file. The tests
 * build their item stores by hand and pass them to the options, so no checker thread is involved
 * in the calls under test. A temporary program folder, linked to the source tree's data, has to be
 * in place before the base fixture registers the language.
 */
#include "parsers/python/python_options.h"

#include "codemodel/lookup/item_info.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "parsers/lsp/lsp_options.h"
#include "parsers/python/python_filler.h"
#include "tests/parsers/python/python_fixture.h"

#include <filesystem>

using namespace orvik;
using namespace orvik::test;

namespace {

class PythonOptionsTest : public PythonTest {
protected:
    void SetUp() override {
        // The program's Data folder is the source tree's (PythonKeys.txt), before the options load it.
        OldProgram = GetProgramFolder();
        const std::string prog = User.Tmp.Path() + "/prog/";
        std::filesystem::create_directories(prog);
        std::filesystem::create_directory_symlink(std::string(ORVIK_SOURCE_DIR) + "/data", prog + "data");
        SetProgramFolder(prog);
        PythonTest::SetUp();
    }
    // The code model is shut down first, so the program folder does not change under options that
    // are still alive.
    void TearDown() override {
        PythonTest::TearDown();
        SetProgramFolder(OldProgram);
    }
    // The program folder is shared by the whole process, so the earlier value is kept here and put
    // back for the tests that follow.
    std::string OldProgram;
};

TEST_F(PythonOptionsTest, KeywordsFillersAndTheServerCommandLine) {
    TPythonOpts* opts = GetPythonOpts();
    ASSERT_TRUE(opts);
    EXPECT_EQ(opts->LangKind, 9);
    EXPECT_TRUE(opts->IsKeyword("cimport"));
    EXPECT_TRUE(opts->IsKeyword("lambda"));
    EXPECT_TRUE(opts->IsKeyword("import"));
    // Keywords are matched with their case: lambda is one, Lambda is not.
    EXPECT_FALSE(opts->IsKeyword("Lambda"));

    IPtr<ILangsFile> file = Get(Write("f.py", "x = 1\n"));
    TLangsFillFileItemsRec r;
    r.Items = TILangsFileItems::Create(file);
    std::unique_ptr<TLangsFillFileItems> filler;
    ASSERT_TRUE(opts->CreateFileItemsFiller(r, filler));
    EXPECT_TRUE(dynamic_cast<TPythonFillFileItems*>(filler.get()));
    // The switch is read when a filler is created, so the same options and the same record now
    // give the server's filler.
    opts->UseServer = true;
    ASSERT_TRUE(opts->CreateFileItemsFiller(r, filler));
    EXPECT_TRUE(dynamic_cast<TLangServerFillFileItems*>(filler.get()));
    opts->UseServer = false;
    filler.reset();

    std::string exe, params, host = "127.0.0.1";
    uint16_t port = 2087;
    // With only the test's bin folder on PATH no server is found, and exe must stay empty. The
    // later call needs a pylsp in one of the restored folders.
    User.Env.Set("PATH", User.Bin);
    EXPECT_FALSE(opts->GetServerCommandLine(exe, params, host, port)) << "neither pylsp nor pyls";
    EXPECT_TRUE(exe.empty());
    User.Env.Set("PATH", User.Bin + ":/usr/bin:/bin");
    ASSERT_TRUE(opts->GetServerCommandLine(exe, params, host, port));
    EXPECT_EQ(GetFileName(exe), "pylsp");
    // The host and port passed in are written into the parameters unchanged.
    EXPECT_EQ(params, "--tcp --host 127.0.0.1 --port 2087");
    EXPECT_EQ(opts->ServerMode, 1);
    EXPECT_FALSE(opts->UseServer) << "the server's mode does not turn the server on";
}

TEST_F(PythonOptionsTest, ImportLinesDescribeTheirModule) {
    // A store of the file with the Python library's data (no fill: that would parse the imports).
    IPtr<ILangsFile> file = Get(Write("imp.py", "import os.path\nx = 1\n"));
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(file);
    items->AddLib(GetPythonLib(), true);
    ASSERT_TRUE(dynamic_cast<TPythonLibData*>(items->GetLibData()));
    TPythonOpts* opts = GetPythonOpts();
    TLangsItemInfo info;
    info.SetFileItems(items);
    info.LineText = "import os.path";
    // Column 12 lies inside "path", yet the whole dotted name os.path is expected as the directive
    // text.
    info.CaretCol = 12;
    opts->FindDeclaration(info);
    // Both bits of the mask must be set, so comparing with 5 is stricter than testing for
    // non-zero. The plain line below has to leave bit 4 clear.
    EXPECT_EQ(info.Flags & 5u, 5u);
    EXPECT_EQ(info.DirectiveText, "os.path");
    EXPECT_EQ(info.HintDescription, "module os.path:  " + GetPythonLib()->PythonLibDir() + "posixpath.py");
    TLangsItemInfo plain;
    plain.SetFileItems(items);
    plain.LineText = "x = 1";
    plain.CaretCol = 0;
    opts->FindDeclaration(plain);
    EXPECT_EQ(plain.Flags & 4u, 0u);
    EXPECT_TRUE(plain.HintDescription.empty());
}

TEST_F(PythonOptionsTest, KivyOutline) {
    const std::string text =
        "BoxLayout:\n"
        "    Button:\n"
        "        text: 'x'\n"
        "\n"
        "    # a comment\n"
        "    Label:\n"
        "Widget with no colon\n";
    IPtr<ILangsFile> file = Get(Write("app.kv", text));
    TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(10);
    ASSERT_TRUE(dynamic_cast<TKiviOpts*>(opts));
    TLangsFillFileItemsRec r;
    r.Items = TILangsFileItems::Create(file);
    // The filler is run directly here, so the test gives the store its text itself.
    r.Items->SetSourceText(text);
    std::unique_ptr<TLangsFillFileItems> filler;
    ASSERT_TRUE(opts->CreateFileItemsFiller(r, filler));
    ASSERT_TRUE(filler->RunFill());
    IPtr<ILangsFileItems> items = r.Items;
    struct Case {
        const char* Name;
        const char* Parent;  // "" for the top
    };
    // Nesting follows the indentation: Label returns to four spaces and so belongs to BoxLayout,
    // in spite of the blank line and comment before it. A property's name ends before its colon,
    // while a line without a colon is taken whole.
    const Case cases[] = {{"BoxLayout", ""}, {"Button", "BoxLayout"}, {"text", "Button"}, {"Label", "BoxLayout"},
                          {"Widget with no colon", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int32_t i = Find(items, c.Name);
        ASSERT_GE(i, 0);
        const TLangsVarInfRec* rec = items->GetItem(i);
        // This works because the first place where each name occurs in the text is its own item.
        EXPECT_EQ(rec->StartPos, int32_t(text.find(c.Name)));
        EXPECT_EQ(rec->EndPos, int32_t(text.find(c.Name) + std::string(c.Name).size()));
        if (*c.Parent) EXPECT_EQ(rec->ParentIndex, Find(items, c.Parent));
        else EXPECT_LT(rec->ParentIndex, 0);
    }
    EXPECT_EQ(Find(items, "# a comment"), -1);
}

}  // namespace
