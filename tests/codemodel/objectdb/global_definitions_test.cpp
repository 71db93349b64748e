/*
 * Fills the built-in symbol stores of several script languages and checks the items and file
 * properties that result. The VBScript, JScript and WSH stores are filled from small object and
 * member tables written into a data folder, while the batch commands are parsed from the text of a
 * replaceable help source. Each fill answers true when it loaded something and false when its
 * input is absent, in which case the store stays empty. The help source is shared by the whole
 * program, so a test that sets one relies on the fixture to take it away again.
 */
#include "codemodel/objectdb/global_definitions.h"

#include "codemodel/scriptlangs/command_help.h"
#include "codemodel/scriptlangs/script_lang_opts.h"
#include "tests/codemodel/objectdb/object_db_fixture.h"
#include "tests/codemodel/vbscript/vbs_fill_fixture.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

// Answers every command with the same fixed text and records the last command asked, so a test can
// check the question as well as the result.
class TFakeHelpSource : public TInterfacedObject, public virtual ICommandHelpSource {
public:
    explicit TFakeHelpSource(std::string text) : FText(std::move(text)) {}
    bool GetCommandHelp(const std::string& command, std::string& text) override {
        Asked = command;
        text = FText;
        // An empty text counts as "no help", which the caller sees as false.
        return !text.empty();
    }
    std::string Asked;

private:
    std::string FText;
};

class GlobalDefinitionsTest : public ScanStartupTest {
protected:
    void TearDown() override {
        // The source is removed before the base class tears down, so the fake does not carry over
        // into the next test.
        SetCommandHelpSource(nullptr);
        ScanStartupTest::TearDown();
    }
    // The file is kept in FFiles besides being used by the store, and ReadOnly is switched off
    // before the store is handed to a fill.
    IPtr<ILangsFileItems> NewGlobal(const std::string& name) {
        IPtr<ILangsFile> file = TILangsFile::Create(name);
        FFiles.push_back(file);
        IPtr<ILangsFileItems> items = TILangsFileItems::Create(file);
        items->GetObject()->ReadOnly = false;
        return items;
    }
    TDataFolder Data;
};

TEST_F(GlobalDefinitionsTest, VbsAndJScriptGlobalsFillFromTheirTables) {
    // The first column of a member row is the Id of its object: "Number" carries 4 and therefore
    // lands under "Err". Id 1 stands for the global level, and its "v1" marks the table as usable.
    Data.Tables("Vbs", {{"1", "Global", "v1"}, {"4", "Err", "", "", "0", "5"}},
                {{"1", "MsgBox", "11", "(prompt)"}, {"4", "Number", "10", "", "2"}});
    Data.Tables("Js", {{"1", "Global", "v1"}, {"4", "Object", ""}, {"5", "Array", "Object"}},
                {{"4", "toString", "9", "()", "4"}, {"4", "hasOwnProperty", "9"}, {"5", "push", "9"},
                 {"1", "parseInt", "11"}});

    IPtr<ILangsFileItems> vbs = NewGlobal(VbsGlobalFile);
    EXPECT_TRUE(FillVbsGlobal(vbs));
    EXPECT_GE(Find(vbs, "MsgBox"), 0);
    EXPECT_EQ(vbs->GetItem(Find(vbs, "Number"))->ParentIndex, Find(vbs, "Err"));
    IPtr<ILangsFile> vbsFile = vbs->GetFile();
    EXPECT_EQ(vbsFile->GetLibName(), "script56");
    EXPECT_EQ(vbsFile->GetHighlighterKind(), 5);

    IPtr<ILangsFileItems> js = NewGlobal(JScriptGlobalFile);
    EXPECT_TRUE(FillJScriptGlobal(js));
    IPtr<ILangsFile> jsFile = js->GetFile();
    EXPECT_EQ(jsFile->GetHostKind(), 3);
    EXPECT_EQ(jsFile->GetDefinitionPriority(), 90);
    EXPECT_EQ(jsFile->GetHighlighterKind(), 6);
    EXPECT_EQ(jsFile->GetLibName(), "script56");
    // The flag 0x10000000 goes to the members of "Object" (Id 4). "push" belongs to "Array" and
    // "parseInt" is global, so neither has it.
    for (const char* name : {"toString", "hasOwnProperty"})
        EXPECT_TRUE(js->GetItem(Find(js, name))->Flags & 0x10000000) << name;
    EXPECT_FALSE(js->GetItem(Find(js, "push"))->Flags & 0x10000000);
    EXPECT_FALSE(js->GetItem(Find(js, "parseInt"))->Flags & 0x10000000);

    // Without tables the files stay empty.
    IPtr<ILangsFileItems> none = NewGlobal("WSH");
    EXPECT_FALSE(FillWshGlobal(none));
    EXPECT_EQ(none->Count(), 0);
    // Removing the object table alone is enough to make the next fill fail, although the member
    // table is still there.
    std::filesystem::remove(Data.Data() + "VbsObj.dbf");
    IPtr<ILangsFileItems> empty = NewGlobal("VBS Global 2");
    EXPECT_FALSE(FillVbsGlobal(empty));
    EXPECT_EQ(empty->Count(), 0);
}

TEST_F(GlobalDefinitionsTest, WshGlobalAddsThis) {
    Data.Tables("WS", {{"1", "Global", "v1"}, {"4", "WScript", ""}}, {{"4", "Echo", "9", "(text)"}});
    IPtr<ILangsFileItems> items = NewGlobal(WshGlobalFile);
    EXPECT_TRUE(FillWshGlobal(items));
    EXPECT_GE(Find(items, "Echo"), 0);
    // No table row names "this": the fill adds it itself, as a variable at the root next to the
    // loaded items.
    int32_t self = Find(items, "this");
    ASSERT_GE(self, 0);
    const TLangsVarInfRec& rec = *items->GetItem(self);
    EXPECT_EQ(rec.Kind, ikVar);
    EXPECT_LT(rec.ParentIndex, 0);
    EXPECT_TRUE(rec.Flags & 0x200000);
    EXPECT_EQ(rec.ValueType, vtObject);
    EXPECT_EQ(rec.LangKind, 6);
    IPtr<ILangsFile> file = items->GetFile();
    EXPECT_EQ(file->GetHostKind(), 3);
    EXPECT_TRUE(file->GetDefinition());
    EXPECT_EQ(file->GetLibName(), "script56");
}

TEST_F(GlobalDefinitionsTest, BatchCommandsComeFromTheHelpSource) {
    // The list covers the parser's cases: the introduction, ATTRIB and ZZZ give no item, an
    // indented line continues the command above it, and a blank line ends that continuation, so
    // "Not about ASSOC." is dropped.
    const std::string help =
        "For more information on a specific command, type HELP command-name\r\n"
        "ATTRIB   Displays or changes file attributes.\r\n"
        "ASSOC    Displays or modifies file extension\r\n"
        "         associations.\r\n"
        "\r\n"
        "         Not about ASSOC.\r\n"
        "CALL     Calls one batch program from another.\r\n"
        "XCOPY    Copies files and directory trees.\r\n"
        "         More about copying.\r\n"
        "ZZZ      After the list.\r\n";
    // The raw pointer is kept to read Asked later; it stays valid while the source is registered,
    // which lasts until the null call near the end.
    auto* source = new TFakeHelpSource(help);
    SetCommandHelpSource(IPtr<ICommandHelpSource>(source));
    auto* bat = static_cast<TBatOpts*>(GetLangsOptsList()->GetOpts(12));
    for (bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "upper case" : "lower case");
        // Set before the fill, because the case of the names is decided while the items are made.
        bat->UppercaseKeys = upper;
        IPtr<ILangsFileItems> items = NewGlobal(bat->CommandFileName);
        EXPECT_TRUE(FillBatchCommands(items));
        EXPECT_EQ(source->Asked, "help");
        std::vector<std::string> names;
        for (int32_t i = 0; i < items->Count(); ++i) names.push_back(items->GetItem(i)->Name);
        if (upper) EXPECT_EQ(names, (std::vector<std::string>{"ASSOC", "CALL", "XCOPY"}));
        else EXPECT_EQ(names, (std::vector<std::string>{"assoc", "call", "xcopy"}));
        const TLangsVarInfRec& assoc = *items->GetItem(0);
        EXPECT_EQ(assoc.Kind, ikSub);
        EXPECT_LT(assoc.ParentIndex, 0);
        EXPECT_TRUE(assoc.Flags & 0x100);
        EXPECT_EQ(assoc.LangKind, 12);
        // Params holds the first line alone, while DefText also has the continuation, joined with
        // one space. Both start with five spaces, although the help line has four after the name.
        EXPECT_EQ(assoc.Params, "     Displays or modifies file extension");
        EXPECT_EQ(assoc.Rare().DefText, "     Displays or modifies file extension associations.");
        // Reading stops at XCOPY: its own continuation line is not read.
        EXPECT_EQ(items->GetItem(2)->Rare().DefText, "     Copies files and directory trees.");
        EXPECT_EQ(items->GetFile()->GetHighlighterKind(), 12);
    }
    // The default source knows nothing: the file stays empty.
    SetCommandHelpSource(nullptr);
    IPtr<ILangsFileItems> items = NewGlobal("cmds 2");
    EXPECT_FALSE(FillBatchCommands(items));
    EXPECT_EQ(items->Count(), 0);
}

TEST(JsBuiltInClassTest, Names) {
    struct Case {
        const char* Name;
        bool NotObject;
        bool Result;
    };
    // The whole name must match, case included: "regexp", a comma-joined pair and a name with a
    // trailing comma all fail. NotObject rules out "Object" and leaves "RegExp" accepted.
    const Case cases[] = {
        {"Object", false, true}, {"Object", true, false},        {"RegExp", false, true},
        {"RegExp", true, true},  {"regexp", false, false},       {"Array,Boolean", false, false},
        {"Array", false, true},  {"Enumerator", false, true},    {"", false, false},
        {",", false, false},     {"Map", false, false},          {"Date,", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsJsBuiltInClass(c.Name, c.NotObject), c.Result);
    }
}

}  // namespace
