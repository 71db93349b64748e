/*
 * Checks how a file type id and an extension lead to a highlighter class, and how that class
 * becomes a ready instance. The tests follow that path: the class and a numeric kind are looked up
 * from the id and extension, then both go into the preparation of a shared instance, which carries
 * the kind in its Tag and its colours from the ini text. Lookup by short name, the config name of
 * an instance and the filling of a highlighter list are checked beside it. The tests run on one
 * environment fixture, whose user types and ini text have to be in place before the lookups that
 * depend on them.
 */
#include <gtest/gtest.h>

#include "editor/choice/highlighter_choice.h"
#include "editor/choice/kivi_highlighter.h"
#include "editor/choice/choice_env.h"
#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/html_highlighter.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/plain_text.h"
#include "editor/highlighters/python_highlighter.h"
#include "editor/highlighters/vbscript_highlighter.h"
#include "editor/settings/highlighter_colors.h"
#include "foundation/text/strings.h"

namespace orvik {
namespace {

using HighlighterChoice = THighlighterChoiceEnv;

// One row of the class table. The id is kept as an int for easy reading and narrowed to 8 bits at
// the call, so a row's id has to stay within 0 to 255.
struct TChoiceCase {
    int FileType;
    const char* Ext;
    const char* ClassName;  // null: no class of its own (plain text)
};

// The user types are loaded first because the rows with id 69 get their class through them: that
// one id gives PHP, Perl or no class depending on the extension. For other rows the id outweighs
// the extension, as with id 39, where ".txt" still gives the shell script class. Different ids may
// also share a class, as 1 and 67 do for XML.
TEST_F(HighlighterChoice, ClassPerFile) {
    LoadUserTypes();
    const TChoiceCase cases[] = {
        {17, ".pxd", "TSynPythonPxdSyn"},
        {17, ".py", "TSynPythonSyn"},
        {17, ".pyw", "TSynPythonSyn"},
        {17, ".gyp", "TSynPythonSyn"},
        {69, ".ph1", "TSynPHPSyn"},       // hl "php"
        {69, ".ph2", "TSynPHPSyn"},       // hl "PHP"
        {69, ".ph3", "TSynPHPSyn"},       // hl "Php"
        {69, ".prq", "TSynPerlSyn"},
        {69, ".odd", nullptr},            // a name that names no class
        {69, ".jv", nullptr},             // a real class, but not one a user type may name
        {69, ".none", nullptr},           // no registry record
        {200, ".x", nullptr},             // unknown id
        {29, ".json", "TSynJScriptSyn"},
        {36, ".sh", "TSynUNIXShellScriptSyn"},
        {39, ".txt", "TSynUNIXShellScriptSyn"},
        {38, ".kv", "TSynKiviSyn"},
        {1, ".xml", "TSynXMLSyn"},
        {67, ".xml", "TSynXMLSyn"},
        {9, ".css", "TSynCssSyn"},
        {10, ".vbs", "TSynVBScriptSyn"},
        {27, ".vb", "TSynVBScriptSyn"},
        {13, ".ts", "TSynTypeScriptSyn"},
        {15, ".pl", "TSynPerlSyn"},
        {18, ".ini", "TSynIniSyn"},
        {19, ".bat", "TSynBatSyn"},
        {20, ".cpp", "TSynCppSyn"},
        {28, ".cs", "TSynCppSyn"},
        {24, ".pas", "TSynPasSyn"},
        {25, ".dfm", "TSynLFMSyn"},
        {31, ".yaml", "TSynYAMLSyn"},
        {32, ".java", "TSynJavaSyn"},
        {33, ".lua", "TSynLuaSyn"},
        {34, ".tcl", "TSynTclTkSyn"},
        {35, ".dart", "TSynDartSyn"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, for instance "17.pxd", since the rows share the same
        // check lines.
        SCOPED_TRACE(std::to_string(c.FileType) + c.Ext);
        const TSynHighlighterClass* cls = GetHighlighterClassForFile(std::uint8_t(c.FileType), c.Ext);
        if (c.ClassName) {
            // Has to be an ASSERT: the next line reads through the pointer. A null here ends the
            // whole test, so the rows behind it are not checked.
            ASSERT_NE(cls, nullptr);
            EXPECT_STREQ(cls->ClassName, c.ClassName);
        } else {
            EXPECT_EQ(cls, nullptr);
        }
    }
}

// The short name is the class name without "TSyn" in front and "Syn" behind, in any letter case:
// "cSS" finds TSynCssSyn. Names that keep one of the two parts, such as "PHPSyn" and "TSynPHP",
// are refused.
TEST_F(HighlighterChoice, FindByNameLooksOnlyAmongTheNamedClasses) {
    const TSynHighlighterClass* cls = &TSynTextSyn::StaticClass();
    EXPECT_TRUE(FindHighlighterClassByName("cSS", cls));
    EXPECT_EQ(cls, &TSynCssSyn::StaticClass());
    EXPECT_TRUE(FindHighlighterClassByName("lfm", cls));
    EXPECT_STREQ(cls->ClassName, "TSynLFMSyn");
    // At the first name cls still holds the LFM class from the lookup above, so the null check
    // proves that a failed lookup clears the variable and does not leave the old class in it.
    for (const char* name : {"Java", "Text", "", "PHPSyn", "TSynPHP"}) {
        EXPECT_FALSE(FindHighlighterClassByName(name, cls)) << name;
        EXPECT_EQ(cls, nullptr);
    }
}

TEST_F(HighlighterChoice, KiviHasItsOwnKindInstanceAndSections) {
    // Each section is named after a class, and the two colours differ (255 is 0xFF, 65280 is
    // 0xFF00), so a highlighter that read the other one's section would show. The text is written
    // before either highlighter is prepared, because the colours are expected on the instances as
    // they are returned.
    WriteHlIni(
        "[TSynKiviSyn_Comment]\nForeground=255\n"
        "[TSynPythonSyn_Comment]\nForeground=65280\n");
    EXPECT_EQ(GetHighlighterKind(38, ".kv"), 10);
    auto* kivi = PrepareSharedHighlighter(*GetHighlighterClassForFile(38, ".kv"), GetHighlighterKind(38, ".kv"));
    auto* python = PrepareSharedHighlighter(*GetHighlighterClassForFile(17, ".py"), GetHighlighterKind(17, ".py"));
    ASSERT_NE(kivi, nullptr);
    // Two separate instances are needed here; with a shared one the two Tag checks below could not
    // both hold.
    ASSERT_NE(kivi, python);
    EXPECT_EQ(kivi->Tag, 10);
    EXPECT_EQ(python->Tag, 9);
    EXPECT_EQ(static_cast<TSynKiviSyn*>(kivi)->CommentAttri->Foreground(), 255);
    EXPECT_EQ(static_cast<TSynPythonSyn*>(python)->CommentAttri->Foreground(), 65280);
}

// The instance is shared per class, not per class and kind. The second call asks for kind 22 but
// gets the object made for kind 6, and its Tag is not rewritten.
TEST_F(HighlighterChoice, PreparedOnceKeepsTheFirstKind) {
    bool created = false;
    auto* first = PrepareSharedHighlighter(TSynJScriptSyn::StaticClass(), 6, &created);
    EXPECT_TRUE(created);
    // created is still true from the first call, so the false expected next must have been written
    // by this one.
    auto* second = PrepareSharedHighlighter(TSynJScriptSyn::StaticClass(), 22, &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->Tag, 6);
}

// The config name is the short class name in lower case, so TSynPythonPxdSyn gives "pythonpxd". A
// null highlighter stands for the general settings.
TEST_F(HighlighterChoice, ConfigName) {
    EXPECT_EQ(GetHighlighterConfigName(nullptr), "General");
    auto vbs = CreateHighlighter<TSynVBScriptSyn>();
    auto html = CreateHighlighter<TSynHTMLSyn>();
    auto js = CreateHighlighter<TSynJScriptSyn>();
    auto pxd = CreateHighlighter<TSynPythonPxdSyn>();
    EXPECT_EQ(GetHighlighterConfigName(vbs.get()), "vbscript");
    EXPECT_EQ(GetHighlighterConfigName(html.get()), "html");
    EXPECT_EQ(GetHighlighterConfigName(js.get()), "jscript");
    EXPECT_EQ(GetHighlighterConfigName(pxd.get()), "pythonpxd");
}

TEST_F(HighlighterChoice, ListHighlightersSkipsListedNamesAndSorts) {
    auto css = CreateHighlighter<TSynCssSyn>();
    auto js = CreateHighlighter<TSynJScriptSyn>();
    auto js2 = CreateHighlighter<TSynJScriptSyn>();
    auto vbs = CreateHighlighter<TSynVBScriptSyn>();
    // Holds plain pointers; the smart pointers above keep the objects alive for as long as the
    // lists refer to them. JavaScript is in twice to give a repeated name.
    const std::vector<TSynCustomHighlighter*> owner{vbs.get(), js.get(), css.get(), js2.get()};

    THighlighterList list;
    // An entry from before the call, there to show that passing false empties the list first.
    list.Items.push_back({"Old", nullptr});
    ListHighlighters(&owner, &list, false);
    // From the last to the first; the second JavaScript highlighter names a listed language.
    ASSERT_EQ(list.Items.size(), 3u);
    // Walking back from the end meets js2, css, js and vbs. js has the name js2 already brought
    // in, so it is skipped and three items remain.
    EXPECT_EQ(list.Items[0].Highlighter, js2.get());
    EXPECT_EQ(list.Items[1].Highlighter, css.get());
    EXPECT_EQ(list.Items[2].Highlighter, vbs.get());

    THighlighterList sorted;
    sorted.Sorted = true;
    sorted.Items.push_back({"Zulu", nullptr});
    // With true the earlier entry is kept: "Zulu" plus three languages make four. In a sorted list
    // the new names go to their places, not to the end.
    ListHighlighters(&owner, &sorted, true);
    ASSERT_EQ(sorted.Items.size(), 4u);
    // Strictly less, so two equal names side by side would fail as well as a wrong order.
    for (std::size_t i = 1; i < sorted.Items.size(); ++i)
        EXPECT_LT(CompareTextUTF8(sorted.Items[i - 1].Name, sorted.Items[i].Name), 0);
    EXPECT_EQ(sorted.Items.back().Name, "Zulu");

    // Without an owner the list is not even emptied, although false is passed: the three items
    // from the first call remain.
    ListHighlighters(nullptr, &list, false);  // nothing happens
    EXPECT_EQ(list.Items.size(), 3u);
    // A null list is accepted as well; the check is that the call returns.
    ListHighlighters(&owner, nullptr, false);
}

}  // namespace
}  // namespace orvik
