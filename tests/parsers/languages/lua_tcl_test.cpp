/*
 * Registers the Lua and Tcl languages on top of the parse fixture and checks what a file of each
 * one gets: its kind, the options and library of that kind, and the base filler. The fixture shuts
 * the code model down before its own set-up and registers the two languages after it. One loop
 * then runs the same checks for both, so a row of the table holds what differs between them.
 */
#include "parsers/languages/lua_tcl_languages.h"

#include "codemodel/fill/file_items_filler.h"
#include "codemodel/parsing/parse_fixture.h"
#include "codemodel/startup/code_model_startup.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace orvik;
using namespace orvik::test;

namespace {

class LuaTclTest : public ParseTest {
protected:
    void SetUp() override {
        CodeModelShutDown();
        ParseTest::SetUp();
        RegisterLuaLanguage();
        RegisterTclLanguage();
    }
    void TearDown() override {
        ParseTest::TearDown();
        CodeModelShutDown();
    }
};

TEST_F(LuaTclTest, LanguageKindsAndThePlainFiller) {
    struct Case {
        const char* Name;
        const char* Text;
        uint8_t Kind;
        const char* Ext;
    };
    const Case cases[] = {
        {"script.lua", "local function f(x)\n  return x\nend\n", 17, ".lua"},
        {"script.tcl", "proc f {x} {\n  return $x\n}\n", 18, ".tcl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        IPtr<ILangsFile> file = Get(Write(c.Name, c.Text));
        EXPECT_EQ(file->GetHighlighterKind(), c.Kind);
        TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(c.Kind);
        ASSERT_EQ(opts->LangKind, c.Kind);
        EXPECT_EQ(opts->DefaultExt, c.Ext);
        EXPECT_TRUE(opts->CaseSensitive);
        EXPECT_TRUE(GetLangsOptsList()->IsCaseSensitiveKind(c.Kind));
        ASSERT_TRUE(opts->Lib);
        EXPECT_EQ(opts->Lib->LangKind, c.Kind);
        TLangsFillFileItemsRec r;
        r.Items = TILangsFileItems::Create(file);
        r.Items->SetSourceText(c.Text);
        std::unique_ptr<TLangsFillFileItems> filler;
        ASSERT_TRUE(opts->CreateFileItemsFiller(r, filler));
        // typeid on the object gives its dynamic type, so a filler class derived from
        // TLangsFillFileItems would fail here as well.
        EXPECT_EQ(typeid(*filler), typeid(TLangsFillFileItems)) << "the plain filler";
        EXPECT_TRUE(filler->RunFill());
        // Both texts declare f, yet the fill must add no item of that name.
        for (int32_t i = 0; i < r.Items->Count(); ++i) EXPECT_NE(r.Items->GetItem(i)->Name, "f");
        EXPECT_EQ(r.Items->GetLib(), opts->Lib);
    }
}

}  // namespace
