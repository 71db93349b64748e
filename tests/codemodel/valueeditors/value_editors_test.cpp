/*
 * Drives the value editors by kind number and checks the text they return, with recording hooks in
 * place of real dialogs. Edit passes a value, hint and extra text to EditValueByKind; the hook it
 * reaches stores its starting arguments in the fixture and answers from Accept and Chosen or
 * ChosenColor. The hooks are global and capture the fixture, so they are installed in SetUp and
 * dropped in TearDown. The plain tests at the end cover the conversions for style literals and
 * colour names, which need no dialog.
 */
#include "codemodel/valueeditors/color_names.h"
#include "codemodel/valueeditors/style_literals.h"
#include "codemodel/valueeditors/value_dialogs.h"
#include "codemodel/valueeditors/value_editors.h"

#include "../cache/cache_fixture.h"
#include "foundation/files/files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvik;
using namespace orvik::test;

namespace {

// The start colour the dialog gets when neither a hint nor a value can be read as a colour.
constexpr int32_t kNoColor = 0x20000000;

// Recording dialogs: each remembers what it was started on and answers what the test set up.
class ValueEditorsTest : public CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        TValueDialogHooks& h = ValueDialogHooks();
        h.ExecColorDialog = [this](int32_t& color) {
            // The start value is recorded before Accept is looked at, so cancelled runs can be
            // checked for it as well.
            StartColor = color;
            ++Calls;
            if (!Accept) return false;
            color = ChosenColor;
            return true;
        };
        h.ExecOpenFileDialog = [this](std::string& fileName, const std::string& filter, const std::string& dir) {
            StartFile = fileName;
            Filter = filter;
            InitialDir = dir;
            ++Calls;
            if (!Accept) return false;
            fileName = Chosen;
            return true;
        };
        h.ExecOpenPictureDialog = [this](std::string& fileName, const std::string& dir) {
            StartFile = fileName;
            InitialDir = dir;
            ++Calls;
            if (!Accept) return false;
            fileName = Chosen;
            return true;
        };
        h.SelectDirectory = [this](std::string& folder) {
            StartFile = folder;
            if (!Accept) return false;
            folder = Chosen;
            return true;
        };
        h.EditTextFileDialog = [this](const std::string& fileName, const std::string& caption) {
            StartFile = fileName;
            Caption = caption;
            return Accept;
        };
        h.ChooseStyleDialog = [this](std::string& value, const std::string& hint, const std::string&, bool objectMode) {
            StartFile = value;
            ObjectMode = objectMode;
            if (!Accept) return false;
            value = Chosen;
            return true;
        };
        h.EditValueWithTwoLists = [this](std::string& value, const std::string& hint, const std::string& before,
                                         const std::string& after) {
            Lists = {value, hint, before, after};
            // Unlike the other hooks, this one writes the value even when Accept is false.
            value = Chosen;
            return Accept;
        };
    }
    void TearDown() override {
        // The lambdas hold this; left installed, they would point to a destroyed fixture once the
        // test ends.
        ValueDialogHooks() = TValueDialogHooks();
        CacheTest::TearDown();
    }
    // Makes an existing file of the source folder the cache's active file.
    IPtr<ILangsFile> Activate(const std::string& name, uint8_t hostKind) {
        // An empty file is enough, since the tests here use only its name, its folder and its host
        // kind.
        IPtr<ILangsFile> f = Get(Write(name, ""));
        f->SetHostKind(hostKind);
        Cache->SetActiveFile(f->GetFileName());
        return f;
    }
    // value is taken by copy, so the returned text is what the editor left in it, also after a
    // cancel.
    std::string Edit(int kind, std::string value, const std::string& hint = "", const std::string& extra = "",
                     bool* result = nullptr) {
        bool r = EditValueByKind(kind, value, hint, extra);
        if (result) *result = r;
        return value;
    }

    bool Accept = true;
    int32_t ChosenColor = 0, StartColor = -1;
    // StartFile is shared by several hooks and holds the start text of the latest one, be it a
    // file, a folder or a style. Check it straight after the Edit call it belongs to.
    std::string Chosen, StartFile, Filter, InitialDir, Caption;
    std::vector<std::string> Lists;
    bool ObjectMode = false;
    int Calls = 0;
};

TEST_F(ValueEditorsTest, ColourKindsStartOnTheNamedColour) {
    // Colours keep red in the lowest byte, so "#FF0000" starts the dialog on 0x0000FF. For kind 1
    // a hint that is not empty wins over the value even when it is unreadable: "#00FF00" with the
    // hint "bad" starts on kNoColor. Kind 6 reads identifiers such as "clRed" in any case, but not
    // the bare "red".
    struct Case {
        int kind;
        const char* value;
        const char* hint;
        int32_t start;
    } cases[] = {
        {1, "", "#00FF00", 0x00FF00},   {1, "", "#FF0000", 0x0000FF},   {1, "", "red", 0x0000FF},
        {1, "", "#f00", 0x0000FF},      {1, "", "rgb(0, 0, 255)", 0xFF0000}, {1, "#0000FF", "", 0xFF0000},
        {1, "", "no colour", kNoColor}, {1, "#00FF00", "bad", kNoColor}, {6, "clRed", "", 0x0000FF},
        {6, "clwhite", "", 0xFFFFFF},   {6, "red", "", kNoColor},       {6, "clNone", "", kNoColor},
    };
    // Red 0x11 in the low byte, then green 0x22 and blue 0x33, which is "#112233" as HTML text.
    ChosenColor = 0x332211;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.value + " " + c.hint);
        bool r = false;
        EXPECT_EQ(Edit(c.kind, c.value, c.hint, "", &r), "#112233");
        EXPECT_TRUE(r);
        EXPECT_EQ(StartColor, c.start);
    }
    Accept = false;
    bool r = true;
    // Cancelling does not hand back the old value; the result is empty.
    EXPECT_EQ(Edit(1, "#00FF00", "", "", &r), "");
    EXPECT_FALSE(r);
}

TEST_F(ValueEditorsTest, FileKinds) {
    Activate("site/page.html", 1);
    std::string folder = Folder + "site/";
    // The backslash checks that the path is turned into web form, as the active file is an HTML
    // page. The two dots check that kind 15 cuts just the last extension: "logo.min.png" becomes
    // "logo.min".
    Chosen = folder + "img\\logo.min.png";
    struct Case {
        int kind;
        const char* expected;  // after the folder
    } cases[] = {{2, "img/logo.min.png"},       {5, "url(%img/logo.min.png)"}, {8, "img/logo.min.png"},
                 {10, "url(%img/logo.min.png)"}, {12, "img/logo.min.png"},      {15, "img/logo.min"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string expected = c.expected;
        // A "%" marks where the folder belongs inside a url() wrapper; without one the folder goes
        // in front.
        size_t mark = expected.find('%');
        if (mark != std::string::npos) expected.replace(mark, 1, folder);
        else expected = folder + expected;
        EXPECT_EQ(Edit(c.kind, "img/old.png"), expected);
        // The relative value is completed with the active file's folder before the dialog sees it.
        EXPECT_EQ(StartFile, folder + "img/old.png");
        EXPECT_EQ(InitialDir, folder);
    }
    // cancelled: empty, never an empty url() wrapper
    Accept = false;
    for (int kind : {2, 5, 8, 10, 12, 15}) {
        bool r = true;
        EXPECT_EQ(Edit(kind, "img/old.png", "", "", &r), "") << kind;
        EXPECT_FALSE(r);
    }
}

TEST_F(ValueEditorsTest, WebFormOnlyForWebFiles) {
    Chosen = "/x/sub\\file.txt";
    // Kind 15 drops the extension in all rows; only the slash differs. The .py and .vbs files keep
    // "sub\file", the others get "sub/file".
    struct Case {
        const char* file;
        uint8_t host;
        const char* expected;
    } cases[] = {{"a.css", 0, "/x/sub/file"},  {"a.js", 1, "/x/sub/file"},   {"a.asp", 2, "/x/sub/file"},
                 {"b.js", 4, "/x/sub/file"},   {"a.py", 5, "/x/sub\\file"}, {"c.vbs", 3, "/x/sub\\file"}};
    for (const Case& c : cases) {
        Activate(c.file, c.host);
        EXPECT_EQ(Edit(15, ""), c.expected) << c.file;
    }
    // without an active file paths stay as given
    Cache->SetActiveFile("");
    EXPECT_EQ(Edit(2, "rel/name.txt"), "/x/sub\\file.txt");
    EXPECT_EQ(StartFile, "rel/name.txt");
    EXPECT_EQ(InitialDir, "");
}

TEST_F(ValueEditorsTest, EditorsThatDecideThemselves) {
    // 11: the ProgID list is edited, the value stays
    bool r = false;
    // The result is true because the text file dialog was accepted, not because the value changed.
    EXPECT_EQ(Edit(11, "keep", "", "", &r), "keep");
    EXPECT_TRUE(r);
    EXPECT_EQ(GetFileName(StartFile), "ActiveX.txt");
    EXPECT_EQ(StartFile, IncludeTrailingPathDelimiter(GetVendorCommonFolder()) + "ActiveX.txt");
    EXPECT_EQ(Caption, "Program ID");

    // 14: the hint goes in as CSS text, the choice comes back as an object literal
    Chosen = "color: blue; margin: 2px";
    // The dialog starts from the hint, converted from "{'color': 'red'}" to "color: red", since
    // the value is empty.
    EXPECT_EQ(Edit(14, "", "{'color': 'red'}"), "{'color': 'blue', 'margin': '2px'}");
    EXPECT_EQ(StartFile, "color: red");
    EXPECT_TRUE(ObjectMode);
    Accept = false;
    // Here a cancel keeps the value, while the colour, file and folder kinds come back empty.
    EXPECT_EQ(Edit(14, "{'a': '1'}", "{'color': 'red'}"), "{'a': '1'}");

    // 9: CSS mode, as chosen
    Accept = true;
    Chosen = "color: green";
    EXPECT_EQ(Edit(9, "color: red"), "color: green");
    EXPECT_FALSE(ObjectMode);

    // 4: Extra splits at its first "="
    Chosen = "10px";
    EXPECT_EQ(Edit(4, "5px", "hint", "a=b=c"), "10px");
    EXPECT_EQ(Lists, (std::vector<std::string>{"5px", "hint", "a", "b=c"}));

    // 17: a folder; cancelled gives empty
    Chosen = "/some/dir";
    EXPECT_EQ(Edit(17, "/start"), "/some/dir");
    EXPECT_EQ(StartFile, "/start");
    Accept = false;
    EXPECT_EQ(Edit(17, "/start"), "");

    // unknown kinds
    for (int kind : {0, 3, 13, 18, -1}) {
        bool r2 = true;
        EXPECT_EQ(Edit(kind, "value", "hint", "extra", &r2), "") << kind;
        EXPECT_FALSE(r2);
    }
}

TEST_F(ValueEditorsTest, WithoutDialogsNothingIsChosen) {
    // Default hooks replace the recorders from SetUp, so no dialog can answer.
    ValueDialogHooks() = TValueDialogHooks();
    for (int kind : {1, 2, 5, 6, 8, 10, 12, 15, 16, 17}) EXPECT_EQ(Edit(kind, "v", "#fff"), "") << kind;
    // Kind 7 returns its value unchanged even with no dialog installed.
    EXPECT_EQ(Edit(7, "text"), "text");
}

TEST_F(ValueEditorsTest, ChooseExecutableLooksOnPathOnly) {
    std::string tool = User.Bin + "/mytool";
    // Mode 0755 makes the file executable, as a program found through PATH has to be.
    TIsolatedUser::WriteFile(tool, "#!/bin/sh\n", 0755);
    Chosen = tool;
    std::string result;
    ChooseExecutable("mytool", result);
    EXPECT_EQ(StartFile, tool);
    EXPECT_EQ(Filter, "Executable Files|*");
    EXPECT_EQ(InitialDir, "");
    EXPECT_EQ(result, tool);
    // Kind 16 takes its value as the program name and gives the same choice as the direct call.
    EXPECT_EQ(Edit(16, "mytool"), tool);

    // not on PATH: the dialog starts on the name as it is
    ChooseExecutable("elsewhere", result);
    // Chosen still names the tool, so only the recorded start shows that the lookup found nothing.
    EXPECT_EQ(StartFile, "elsewhere");
}

TEST_F(ValueEditorsTest, ActiveFileFolder) {
    std::string folder;
    // No file is active yet, which must give an empty folder.
    GetActiveFileFolder(folder);
    EXPECT_EQ(folder, "");
    Activate("deep/er/file.js", 0);
    GetActiveFileFolder(folder);
    EXPECT_EQ(folder, Folder + "deep/er/");
}

TEST(StyleLiterals, CssTextToObjectLiteral) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{color: red; margin: 0}", "{'color': 'red', 'margin': '0'}"},
        {"  color: red;; margin : 0 ; ", "{'color': 'red', 'margin': '0'}"},
        {"{'color': 'red'}", "{'color': 'red'}"},
        {"font-family: \"a;b\"", "{'font-family': '\"a;b\"'}"},
        {"background: url(http://x/y.png)", "{'background': 'url(http://x/y.png)'}"},
        {"{}", ""},
        {"", ""},
        {"color red", ""},
        {"color: red; margin", ""},
        {": red", ""},
        {"color:", ""},
    };
    for (const Case& c : cases) {
        std::string result = "old";
        CssTextToObjectLiteral(c.text, result);
        EXPECT_EQ(result, c.expected) << c.text;
    }
}

TEST(StyleLiterals, ObjectLiteralToCssText) {
    // Quoted and bare names are both accepted, and a comma inside quotes does not split: "x, y"
    // stays one value. A member with no value, or an empty one, adds nothing.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{'a': '1', 'b': '2'}", "a: 1; b: 2"},
        {"{\"color\": \"red\"}", "color: red"},
        {"{ a : 1 ,, b: 2 }", "a: 1; b: 2"},
        {"{'font': \"x, y\"}", "font: x, y"},
        {"{'a': ''}", ""},
        {"{'a'}", ""},
        {"{}", ""},
    };
    for (const Case& c : cases) {
        // The old text must be gone even when the literal yields nothing.
        std::string result = "old";
        ObjectLiteralToCssText(c.text, result);
        EXPECT_EQ(result, c.expected) << c.text;
    }
    // and back to the same literal
    std::string css, literal;
    ObjectLiteralToCssText("{'a': '1', 'b': '2'}", css);
    CssTextToObjectLiteral(css, literal);
    EXPECT_EQ(literal, "{'a': '1', 'b': '2'}");
}

TEST(ColorNames, Texts) {
    int32_t c = 0;
    EXPECT_TRUE(CssTextToColor("ReBeccaPurple", c));
    EXPECT_EQ(ColorToHtml(c), "#663399");
    EXPECT_TRUE(CssTextToColor("#abcdef", c));
    EXPECT_EQ(ColorToHtml(c), "#ABCDEF");
    // 100% scales to FF, and the alpha part is read but has no place in the result.
    EXPECT_TRUE(CssTextToColor("rgba(100%, 0, 0, 0.5)", c));
    EXPECT_EQ(ColorToHtml(c), "#FF0000");
    for (const char* bad : {"", "#12", "#ggg", "rgb(1,2)", "redd", "hsl(0,0,0)"}) EXPECT_FALSE(CssTextToColor(bad, c)) << bad;
    const char* basic[] = {"clBlack", "clMaroon", "clGreen", "clOlive", "clNavy", "clPurple", "clTeal", "clGray",
                           "clSilver", "clRed", "clLime", "clYellow", "clBlue", "clFuchsia", "clAqua", "clWhite"};
    for (const char* name : basic) {
        EXPECT_TRUE(ColorIdentToColor(name, c)) << name;
        int32_t css = 0;
        // Cutting off "cl" leaves the CSS name, "clRed" to "Red", and both lookups have to agree
        // on the colour.
        EXPECT_TRUE(CssTextToColor(std::string(name).substr(2), css)) << name;
        EXPECT_EQ(c, css) << name;
    }
    EXPECT_FALSE(ColorIdentToColor("clMoneyGreen", c));
}

}  // namespace
