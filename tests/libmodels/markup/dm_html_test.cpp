/*
 * Tests TdmHtml, which looks up tags, attributes, CSS properties and value lists in DBF tables
 * chosen by document type and CSS level, and also the list of locale names. Each DmHtmlTest first
 * prepares a program folder with a data subfolder and only then creates a TdmHtml, because the new
 * object opens its tables at once. The tests then switch table sets on that object and compare
 * what its cursors and list calls return. The program folder, the name hooks and the help index
 * outlive a test, so TearDown resets them.
 */
#include "libmodels/markup/dm_html.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "codemodel/scriptlangs/help_index_map.h"
#include "editor/completion/completion_item_text.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/strings.h"
#include "libmodels/markup/locale_list.h"
#include "platform/dbf/dbf_table.h"
#include "support/test_util.h"

namespace orvik {
namespace {

// Value lists come back as one text with an entry on each line. Splitting them lets a test compare
// entries and their order.
std::vector<std::string> Lines(const std::string& text) {
    TStringListUTF8 l;
    l.SetTextStr(text);
    return l.ToArray();
}

// Entries of a completion list hold more than the name, such as a hint, so the name is cut out
// before comparing.
std::vector<std::string> Names(const TStringListUTF8& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(GetCompletionItemName(list[i]));
    return names;
}

// The comparison is exact, letter case included, so a test for "div" isn't met by "DIV".
bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// A program folder whose "data" is the build tree's generated data, or fixture tables made by the
// generator's writer.
class DmHtmlTest : public ::testing::Test {
protected:
    void UseGeneratedTables() {
        // A link and not a copy: whatever is written below this data folder lands in the build
        // tree, so tests have to treat these tables as read-only.
        std::filesystem::create_directory_symlink(ORVIK_BINARY_DIR "/data", Dir.Path() + "/data");
        SetProgramFolder(Dir.Path() + "/");
        ASSERT_TRUE(std::filesystem::exists(Dir.Path() + "/data/TagsHtm5.dbf")) << "generated tables missing";
    }
    void UseFixtureTables() {
        // The target folder is quoted for the shell, so a temporary path with spaces stays one
        // argument. The other paths are joined from string literals when the test is compiled.
        const std::string cmd = "node " ORVIK_SOURCE_DIR "/data/generators/write_fixture_tables.js " ORVIK_SOURCE_DIR
                                "/tests/fixtures/markup_tables/tables.json '" +
                                Dir.Path() + "/data'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "node must be installed";
        SetProgramFolder(Dir.Path() + "/");
    }
    // Runs after a failed assertion too, so the next test starts without this one's folder, hooks
    // or help entries.
    void TearDown() override {
        SetProgramFolder("");
        SetHtmlDocumentNamesHook(nullptr);
        SetCssSelectorNamesHook(nullptr);
        ClearHelpIndexMap();
    }
    TempDir Dir;
};

TEST_F(DmHtmlTest, DocumentTypesOpenTheirSets) {
    UseGeneratedTables();
    TdmHtml dm;
    // No type has been set yet: a new object starts with type 10 and the Htm5 tables, where tag
    // names are case-sensitive.
    EXPECT_EQ(dm.DocType(), 10);
    EXPECT_EQ(dm.TableSuffix(), "Htm5");
    EXPECT_TRUE(dm.LocateTag("div"));
    EXPECT_FALSE(dm.LocateTag("DIV"));
    struct Case {
        int type;
        const char* suffix;
        bool xml;
        bool caseInsensitive;
    };
    // Four of these codes end on the Empty set, yet 14 and 1010 are XML style while 13 and 3 are
    // not. The style therefore follows the code and can't be derived from the suffix.
    const Case cases[] = {{0, "St401", false, true},  {1, "Tr401", false, true},  {2, "Fr401", false, true},
                          {1000, "FrHta401", false, true}, {13, "Empty", false, false}, {14, "Empty", true, false},
                          {1220, "ReactJs", false, false}, {3, "Empty", false, false}, {1010, "Empty", true, false},
                          {10, "Htm5", false, false}};
    // One object goes through all the rows, so each switch also has to undo the flags of the row
    // before: 1000 ignores case and 13 after it must not, 1010 is XML style and 10 after it is
    // not.
    for (const Case& c : cases) {
        dm.SetDocType(c.type);
        EXPECT_EQ(dm.TableSuffix(), c.suffix) << c.type;
        EXPECT_EQ(dm.XmlStyle(), c.xml) << c.type;
        EXPECT_EQ(dm.CaseInsensitive(), c.caseInsensitive) << c.type;
    }
    dm.SetDocType(0);
    // The lookup that failed under type 10 at the start succeeds now, because type 0 ignores
    // letter case.
    EXPECT_TRUE(dm.LocateTag("DIV"));
}

TEST_F(DmHtmlTest, ReloadRulesAndFallbacks) {
    UseFixtureTables();
    TdmHtml dm;  // no Htm5 here: the Empty set
    EXPECT_EQ(dm.TableSuffix(), "Empty");
    // Opens a set by its suffix, without a document type of its own. The object then counts as
    // having code 10001, which the next steps rely on.
    dm.SetDocTypeTables("Fix");
    EXPECT_EQ(dm.TableSuffix(), "Fix");
    ASSERT_TRUE(dm.LocateTag("a"));
    // The same code does not reload; Force does, but not for the suffix already open.
    dm.cdsTags().First();
    dm.SetDocType(10001);
    EXPECT_EQ(dm.cdsTags().RecNo(), 0);
    // The suffix is compared without regard to case: "fix" names the set already open, so even a
    // forced load leaves both the set and the cursor alone.
    dm.LoadDocType(10001, true, "fix");
    EXPECT_EQ(dm.TableSuffix(), "Fix");
    EXPECT_EQ(dm.cdsTags().RecNo(), 0);
    // The script help indexed with ".1h.dbf" chooses the "h1" edition.
    SetHelpIndexEntry("script56", ".1h.dbf");
    dm.SetDocType(1010);
    EXPECT_EQ(dm.TableSuffix(), "Wsf10h1");
    // A set whose second table is missing falls back to Empty, all three tables reopened.
    dm.SetDocTypeTables("Broken");
    EXPECT_EQ(dm.TableSuffix(), "Empty");
    EXPECT_TRUE(dm.cdsParams().Active());
    EXPECT_TRUE(dm.cdsValues().Active());
}

TEST_F(DmHtmlTest, GeneratedTagTables) {
    UseGeneratedTables();
    TdmHtml dm;
    TStringListUTF8 list;
    dm.ListTags(list, false);
    auto names = Names(list);
    EXPECT_TRUE(Has(names, "div"));
    // These two are records of the tables that serve the program itself and must not be offered as
    // tags.
    EXPECT_FALSE(Has(names, "EMPTY"));
    EXPECT_FALSE(Has(names, "__custom__"));
    // Gives -1 if the list holds a bare "div" entry without a hint, and otherwise the position
    // found by name. The assertion below thus fails both for a missing div and for one that lost
    // its hint.
    const int div = list.IndexOf(FormatCompletionItem("div", "", "")) >= 0 ? -1 : [&] {
        for (int i = 0; i < list.Count(); ++i)
            if (GetCompletionItemName(list[i]) == "div") return i;
        return -1;
    }();
    ASSERT_GE(div, 0);
    EXPECT_NE(list[div].find("element"), std::string::npos) << "div has its hint";
    // The object slot carries a plain number stored as a pointer value, so it may be cast back but
    // never dereferenced.
    EXPECT_EQ(reinterpret_cast<intptr_t>(list.GetObject(div)), 3);

    list.Clear();
    dm.ListChildTags("ul", list, false);
    EXPECT_TRUE(Has(Names(list), "li"));
    list.Clear();
    // A parent that isn't in the tables gets the children of body, so completion still has
    // something to offer inside an unknown tag.
    dm.ListChildTags("no-such-parent", list, false);
    TStringListUTF8 body;
    dm.ListChildTags("body", body, false);
    EXPECT_EQ(Names(list), Names(body));
    EXPECT_TRUE(Has(Names(body), "div"));

    ASSERT_TRUE(dm.LocateTag("a"));
    // The filter works from the current tag record, which is why LocateTag comes first. FirstParam
    // and NextParam then walk only that tag's attributes, and the absence of src below shows that
    // the filter holds.
    dm.FilterParamsOfTag();
    std::vector<std::string> params;
    for (bool ok = dm.FirstParam(); ok; ok = dm.NextParam()) {
        std::string n;
        dm.cdsParams().GetString("Name", n);
        params.push_back(n);
    }
    for (const char* want : {"href", "target", "id", "class", "lang", "onclick"}) EXPECT_TRUE(Has(params, want)) << want;
    EXPECT_FALSE(Has(params, "src"));

    dm.SetDocType(0);
    list.Clear();
    dm.ListChildTags("a", list, false);
    // The child list depends on the document type's own rules: in type 0 an a element may contain
    // span but not another a.
    EXPECT_FALSE(Has(Names(list), "a"));
    EXPECT_TRUE(Has(Names(list), "span"));
    EXPECT_FALSE(dm.LocateTag("font"));
    dm.SetDocType(1);
    EXPECT_TRUE(dm.LocateTag("font"));

    // Record ids have to mean the same tag in each of these sets, 1 for a and 84 for td, so an id
    // stays valid when the document type changes.
    for (int type : {0, 1, 2, 10, 1000, 1220}) {
        dm.SetDocType(type);
        std::string name;
        ASSERT_TRUE(dm.cdsTags().LocateId(1)) << type;
        dm.cdsTags().GetString("Name", name);
        EXPECT_EQ(name, "a");
        ASSERT_TRUE(dm.cdsTags().LocateId(84)) << type;
        dm.cdsTags().GetString("Name", name);
        EXPECT_EQ(name, "td");
    }
    std::string topic;
    // A closing tag shares the topic of its opening tag: the leading slash is dropped.
    dm.GetTagHelpTopic("/div", topic);
    EXPECT_EQ(topic, "div");
    EXPECT_FALSE(dm.HasTagHelp("nosuchtag"));
}

TEST_F(DmHtmlTest, GeneratedCssTable) {
    UseGeneratedTables();
    TdmHtml dm;
    ASSERT_TRUE(dm.cdsProp().LocateId(21));
    std::string name;
    dm.cdsProp().GetString("Name", name);
    EXPECT_EQ(name, "line-height");
    std::string values, units;
    int kind = -1;
    // The two calls differ only in the fourth argument. With true, property 7 is reported as kind
    // 1 with no text; with false, as kind 0 with the placeholder <color> left in the values as
    // plain text.
    dm.GetCssPropertyValues(7, values, true, true, kind, units);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(values, "");
    dm.GetCssPropertyValues(7, values, true, false, kind, units);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(values, "<color>");
    ASSERT_TRUE(dm.cdsProp().LocateName("display"));
    int64_t display = 0;
    dm.cdsProp().GetInteger("Id", display);
    // The third argument is false here, which puts "inherit" in front of the property's own
    // values; with true it is left out.
    dm.GetCssPropertyValues(int(display), values, false, false, kind, units);
    auto lines = Lines(values);
    EXPECT_EQ(lines.front(), "inherit");
    for (const char* k : {"block", "inline", "flex", "grid", "none"}) EXPECT_TRUE(Has(lines, k)) << k;
    std::string topic;
    dm.GetCssPropertyHelp("display", -1, topic);
    std::ifstream f(ORVIK_SOURCE_DIR "/data/help_locations.json");
    const auto bases = nlohmann::json::parse(f);
    // The table holds only the tail of the help address, and the base comes from the JSON file, so
    // this checks that the two still fit together.
    EXPECT_EQ(bases["css2.1"].get<std::string>() + topic,
              "https://developer.mozilla.org/docs/Web/CSS/Reference/Properties/display");
    TStringListUTF8 props;
    dm.ListCssProperties(props);
    // A loose lower bound, so that regenerated tables may gain or lose a few properties without
    // breaking the test.
    EXPECT_GT(props.Count(), 300);
    EXPECT_TRUE(dm.IsCssMultiValue("margin"));
    EXPECT_FALSE(dm.IsCssMultiValue("color"));
}

TEST_F(DmHtmlTest, ValueListsOnFixtureTables) {
    UseFixtureTables();
    TdmHtml dm;
    dm.SetDocTypeTables("Fix");
    // Supplies the names a document would define. For "id" it gives main and nav, for other kinds
    // top, so the lists below show which kind was asked for.
    SetHtmlDocumentNamesHook([](const std::string& kind) {
        return kind == "id" ? std::vector<std::string>{"main", "nav"} : std::vector<std::string>{"top"};
    });
    SetCssSelectorNamesHook([](char prefix) {
        return prefix == '.' ? std::vector<std::string>{"big", "red"} : std::vector<std::string>{};
    });
    std::string values, units;
    int kind = -1;
    dm.GetValueList(2, values, units, kind, false);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(Lines(values), (std::vector<std::string>{"red", "blue"}));
    dm.GetValueList(3, values, units, kind, false);
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(units, "%");
    dm.GetValueList(5, values, units, kind, false);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(Lines(values), (std::vector<std::string>{"?what", "x"}));
    dm.GetValueList(6, values, units, kind, false);
    // One list mixes its sources in order: a fixed value, the ids as they are, and the names of
    // the other kind with a # in front.
    EXPECT_EQ(Lines(values), (std::vector<std::string>{"literal", "main", "nav", "#top"}));
    dm.GetValueList(1, values, units, kind, false);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(Lines(values), (std::vector<std::string>{"#top"}));
    dm.GetValueList(7, values, units, kind, false);
    EXPECT_EQ(Lines(values), (std::vector<std::string>{"big", "red"}));
    // No such list exists. The variable still holds big and red from the call before, so the empty
    // result proves that the call clears its output.
    dm.GetValueList(99, values, units, kind, false);
    EXPECT_EQ(values, "");
    EXPECT_EQ(kind, 0);

    UErrorCode status = U_ZERO_ERROR;
    // Language names follow the default ICU locale, so it is fixed here to keep the expected
    // "German" independent of the machine.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    dm.GetValueList(4, values, units, kind, true);
    // The flag is needed because the check inside the loop would pass unnoticed if no entry for de
    // came at all.
    bool found = false;
    for (const std::string& item : Lines(values))
        if (GetCompletionItemName(item) == "de") {
            found = true;
            EXPECT_NE(item.find("   German"), std::string::npos) << item;
        }
    EXPECT_TRUE(found);
}

TEST_F(DmHtmlTest, CssValuesOnFixtureTables) {
    UseFixtureTables();
    TdmHtml dm;
    std::string values, units;
    int kind = -1;
    dm.GetCssPropertyValues(1, values, true, false, kind, units);
    EXPECT_EQ(kind, 4);
    // The units come as a text of their own with one per line, apart from the values, which here
    // hold only the keyword auto.
    EXPECT_EQ(Lines(units), (std::vector<std::string>{"em", "ex", "px", "in", "cm", "mm", "pt", "pc", "deg", "grad",
                                                      "rad"}));
    EXPECT_EQ(values, "auto");
    dm.GetCssPropertyValues(10002, values, true, true, kind, units);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(values, "");
    dm.GetCssPropertyValues(3, values, false, false, kind, units);
    EXPECT_EQ(Lines(values), (std::vector<std::string>{"inherit", "inline", "contents", "none"}));
    // Same property as the call above, with only the third argument changed: the single difference
    // is the missing "inherit".
    dm.GetCssPropertyValues(3, values, true, false, kind, units);
    EXPECT_EQ(Lines(values), (std::vector<std::string>{"inline", "contents", "none"}));
    dm.SetCssLevel(0);  // no pcss1 here: nothing found, and never "inherit" at level 0
    dm.GetCssPropertyValues(3, values, false, false, kind, units);
    EXPECT_EQ(values, "");
}

// Tags, attribute lists, properties and value lists found once are kept: they must follow the
// tables when another set or CSS level opens, and a name not found must stay not found.
TEST_F(DmHtmlTest, KeptLookupsFollowTheTablesWhenTheyReload) {
    UseGeneratedTables();
    TdmHtml dm;
    // Locates the tag before reading its attributes, because CurrentTagAttributeItems works on the
    // current record. An unknown tag gives an empty list, and every call moves the tag cursor.
    const auto attributes = [&dm](const std::string& tag) {
        std::vector<std::string> names;
        if (!dm.LocateTag(tag)) return names;
        for (const std::string& item : dm.CurrentTagAttributeItems()) names.push_back(GetCompletionItemName(item));
        return names;
    };
    // Reads the name from the record under the cursor, which shows that a kept lookup really moved
    // the cursor and didn't just return true.
    const auto locatedName = [&dm] {
        std::string name;
        dm.cdsTags().GetString("Name", name);
        return name;
    };
    // The first round fills the kept lookups and the second is answered from them; both have to
    // behave alike. The miss for INPUT must not hide the input record, which differs only in case.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(dm.LocateTag("INPUT")) << round;
        EXPECT_TRUE(dm.cdsTags().Eof()) << "a name not found leaves the cursor at the end";
        ASSERT_TRUE(dm.LocateTag("input"));
        EXPECT_EQ(locatedName(), "input");
        EXPECT_TRUE(Has(attributes("input"), "placeholder"));
        EXPECT_TRUE(Has(attributes("a"), "href"));
        EXPECT_FALSE(Has(attributes("a"), "placeholder"));
    }
    // HTML 4.01: other records, names found in any case, no "placeholder".
    dm.SetDocType(0);
    // INPUT was kept as not found under type 10. The switch has to drop that answer, and the
    // switch back below has to drop the hit in turn.
    ASSERT_TRUE(dm.LocateTag("INPUT"));
    EXPECT_TRUE(SameText(locatedName(), "input")) << locatedName();
    const auto input401 = attributes("INPUT");
    EXPECT_TRUE(Has(input401, "name"));
    EXPECT_FALSE(Has(input401, "placeholder"));
    dm.SetDocType(10);
    EXPECT_FALSE(dm.LocateTag("INPUT"));
    EXPECT_TRUE(Has(attributes("input"), "placeholder"));

    // A name longer than those kept, and many different names, are still located right.
    EXPECT_FALSE(dm.LocateTag(std::string(100, 'q')));
    EXPECT_TRUE(dm.cdsTags().Eof());
    // Thousands of different misses put pressure on whatever is kept, and the known tag has to be
    // found correctly afterwards.
    for (int i = 0; i < 5000; ++i) dm.LocateTag("x" + std::to_string(i));
    ASSERT_TRUE(dm.LocateTag("input"));
    EXPECT_EQ(locatedName(), "input");

    // Properties: the CSS level changes the list, the document type the letter case.
    const auto display = dm.CssPropertyValues("display", false, false);
    EXPECT_EQ(Lines(display.Values).front(), "inherit");
    EXPECT_TRUE(Has(Lines(display.Values), "block"));
    std::string values, units;
    int kind = -1;
    ASSERT_TRUE(dm.LocateCssProperty("display"));
    int64_t id = 0;
    dm.cdsProp().GetInteger("Id", id);
    // The lookup by id and the one by name have to give the same text.
    dm.GetCssPropertyValues(int(id), values, false, false, kind, units);
    EXPECT_EQ(values, display.Values);
    EXPECT_EQ(dm.CssPropertyValues("DISPLAY", false, false).Values, "");
    EXPECT_FALSE(dm.LocateCssProperty("DISPLAY"));
    dm.SetDocType(0);
    // The upper-case name that gave nothing a moment ago now gives the full list, so its empty
    // answer must not survive the change of type.
    EXPECT_EQ(dm.CssPropertyValues("DISPLAY", false, false).Values, display.Values);
    dm.SetCssLevel(0);
    const auto level1 = Lines(dm.CssPropertyValues("display", false, false).Values);
    ASSERT_FALSE(level1.empty());
    // At level 0 "inherit" is gone while block remains, so the list kept for the higher level was
    // not reused.
    EXPECT_NE(level1.front(), "inherit");
    EXPECT_TRUE(Has(level1, "block"));
    // Asked twice on purpose: the repeated question about an unknown name has to give an empty
    // answer of kind 0 as well.
    EXPECT_EQ(dm.CssPropertyValues("no-such-property", false, false).Values, "");
    EXPECT_EQ(dm.CssPropertyValues("no-such-property", false, false).Kind, 0);
}

TEST_F(DmHtmlTest, BusyMainWindowKeepsTheType) {
    UseGeneratedTables();
    TdmHtml dm;
    SetHtmlDataBusyHook([] { return true; });
    dm.SetDocType(14);
    // The hook is removed before the expectations because TearDown doesn't reset this one. The
    // refused request isn't made up for later: the type stays 10 until SetDocType is called again.
    SetHtmlDataBusyHook(nullptr);
    EXPECT_EQ(dm.DocType(), 10);
    dm.SetDocType(14);
    EXPECT_EQ(dm.DocType(), 14);
    EXPECT_TRUE(dm.XmlStyle());
}

TEST(LocaleList, OneEntryPerLanguage) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    TStringListUTF8 list;
    // With an empty format an entry is the code, three spaces and the name. The last argument
    // chooses between languages alone (false) and languages with regions (true).
    FillLocaleList(list, "", false);
    int german = 0;
    // A test for the start of the entry. The spaces after de keep regional codes such as de-AT
    // from being counted as the language itself.
    for (int i = 0; i < list.Count(); ++i)
        if (list[i].rfind("de   ", 0) == 0) {
            ++german;
            EXPECT_EQ(list[i], "de   German");
        }
    EXPECT_EQ(german, 1);
    // The first placeholder takes the code and the second the name, giving de=German.
    FillLocaleList(list, "%s=%s", false);
    EXPECT_GE(list.IndexOf("de=German"), 0);
    FillLocaleList(list, "", true);
    EXPECT_GE(list.IndexOf("de-AT   German (Austria)"), 0);
    EXPECT_GE(list.IndexOf("de-DE   German (Germany)"), 0);
}

}  // namespace
}  // namespace orvik
