// The Ext JS model: the version of a file, the class system on a small fixture, xtypes, configs
// and their lists, help topics, the definition file "Ext.js" and bad input.
#include "libmodels/jslibs/extjs_model.h"

#include <gtest/gtest.h>

#include "codemodel/parsing/parse_requests.h"
#include "codemodel/startup/shared_paths.h"
#include "tests/libmodels/jslibs/jslib_fixture.h"

namespace orvik {
namespace {

class ExtJsModelTest : public test::JsLibTest {
protected:
    void SetUp() override {
        JsLibTest::SetUp();
        // The installation's xtype file names no classes; this one does.
        test::WriteText(GetDataFolder() + "ExtJsXTypes.txt", "panel=panel.Panel\nbutton=button.Button\n");
    }
    TExtJsLib* Lib() { return GetLangsLibList()->GetLib<TExtJsLib>(); }
    // Returns the first class of that name, or -1. The kind is compared too, because an item of
    // another kind may carry the same name. Callers check for a negative result before they use it
    // as an index.
    static int32_t ClassIndex(const IPtr<ILangsFileItems>& items, const std::string& name) {
        for (int32_t i = 0; i < items->Count(); ++i)
            if (items->GetItem(i)->Kind == ikClass && items->GetItem(i)->Name == name) return i;
        return -1;
    }
    IPtr<ILangsFileItems> FillFixture() {
        std::string text = test::ReadText(test::FixtureDir("jslibs") + "ext-all.js");
        return FillText("ext-all.js", text);
    }
};

TEST_F(ExtJsModelTest, VersionOfAMinifiedHeader) {
    // The version is taken from the variable in the file's opening function, in single or double
    // quotes. A header that does not fit gives an empty string rather than an error, and so does
    // empty text.
    struct {
        const char* Text;
        const char* Version;
    } cases[] = {
        {"(function(){var v = \"4.2.1\", w;Ext.Version=v;})();", "4.2.1"},
        {"x;(function(){ var a='3.4.0',b;Ext.Version=a})", "3.4.0"},
        // No "," within 50 characters of the "=".
        {"(function(){var v=\"4.2.1\"                                                            ;Ext.Version=v", ""},
        {"(function(){var v=1;", ""},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(TExtJsLib::FindVersion(c.Text), c.Version) << c.Text;
    TExtJsLibData data(nullptr);
    // The major version is the number before the first dot: "4.2.1" gives 4, and "x.1" gives 0
    // because no number starts it.
    data.SetVersion("4.2.1");
    EXPECT_EQ(data.MajorVersion, 4);
    EXPECT_EQ(data.Version, "4.2.1");
    data.SetVersion("x.1");
    EXPECT_EQ(data.MajorVersion, 0);
}

TEST_F(ExtJsModelTest, ClassSystemOfAVersion4File) {
    IPtr<ILangsFileItems> items = FillFixture();
    // The cast doubles as a check that the file was recognised as Ext JS; with another library's
    // data it would be null.
    auto* data = dynamic_cast<TExtJsLibData*>(items->GetLibData());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->MajorVersion, 4);
    // Ext.define: the class, its base, statics on the class, no requires or mixins members.
    int32_t main = ClassIndex(items, "App_view_Main");
    ASSERT_GE(main, 0);
    // The base class is kept in the class's alias record, in the underscored form.
    EXPECT_EQ(items->GetItem(main)->Alias().ClassName, "Ext_panel_Panel");
    // Statics are looked up directly under the class, next to its ordinary members. A negative
    // index means that no such member exists, which is what is wanted for the two keys that only
    // instruct the class system.
    EXPECT_GE(Child(items, "s", main), 0);
    EXPECT_GE(Child(items, "title", main), 0);
    EXPECT_LT(Child(items, "requires", main), 0);
    EXPECT_LT(Child(items, "mixins", main), 0);
    // Ext.ns declares the namespace path.
    int32_t app = Child(items, "App", -1);
    // The name is tried at the top level first, then searched for by name alone, so the test does
    // not depend on where the namespace object was placed.
    if (app < 0) app = test::JsFillTest::Find(items, "App");
    ASSERT_GE(app, 0);
    EXPECT_GE(Child(items, "model", app), 0);
    // "Ext" with its members, and the namespace chain of a definition class.
    int32_t ext = Lib()->ExtIndex();
    // The index comes from the library object but refers to the items of the file filled above, so
    // it is read after the fill.
    ASSERT_GE(ext, 0);
    EXPECT_EQ(items->GetItem(ext)->Name, "Ext");
    EXPECT_GE(Child(items, "define", ext), 0);
    // The dotted name is a chain of objects: "Ext" holds "button", which holds "Button", whose
    // type is the class "Ext_button_Button". Completion can therefore follow Ext.button.Button one
    // member at a time.
    int32_t button = Child(items, "button", ext);
    ASSERT_GE(button, 0);
    int32_t buttonObject = Child(items, "Button", button);
    ASSERT_GE(buttonObject, 0);
    EXPECT_EQ(items->GetItem(buttonObject)->TypeName, "Ext_button_Button");
}

TEST_F(ExtJsModelTest, XTypesAndConfigCompletion) {
    std::string text = test::ReadText(test::FixtureDir("jslibs") + "ext-all.js");
    IPtr<ILangsFileItems> items = FillText("ext-all.js", text);
    const int32_t end = int32_t(text.size());
    // Both statements stop right after an opening quote, one at an xtype value and one at the
    // argument of Ext.widget, and both must offer the same xtypes.
    for (const char* statement : {"Ext.create(\"Ext.panel.Panel\", {xtype: \"", "Ext.widget(\""}) {
        std::vector<std::string> names = Complete(items, end, statement);
        EXPECT_TRUE(Has(names, "button")) << statement << testing::PrintToString(names);
        EXPECT_TRUE(Has(names, "panel")) << statement;
    }
    // Accepts a "widget." alias as well as a dotted class name. The alias goes through the xtype
    // list written in SetUp: "button=button.Button" leads to "Ext_button_Button". An unknown name
    // gives an empty string.
    EXPECT_EQ(Lib()->ClassNameOf("widget.button"), "Ext_button_Button");
    EXPECT_EQ(Lib()->ClassNameOf("Ext.panel.Panel"), "Ext_panel_Panel");
    EXPECT_EQ(Lib()->ClassNameOf("nosuchxtype"), "");
    // Ext.create("widget.button", {...}): the literal completes the button's configs.
    size_t literal = text.find("{text: \"x\"}") + 1;
    std::vector<std::string> configs = Complete(items, int32_t(literal), "Ext.create(\"widget.button\", {");
    EXPECT_TRUE(Has(configs, "allowDepress")) << testing::PrintToString(configs);
}

// Config literals inside a component's configs: "defaults" configures the component's own kind, an
// unnamed literal of "items" is a component.
TEST_F(ExtJsModelTest, DefaultsAndItemsLiterals) {
    // The call is appended to the fixture so that both nested literals have real positions in the
    // parsed text. Their contents differ, which lets find tell them apart.
    std::string text = test::ReadText(test::FixtureDir("jslibs") + "ext-all.js") +
                       "Ext.create(\"widget.panel\", {title: \"t\", defaults: {margin: 1}, items: [{html: \"a\"}]});\n";
    IPtr<ILangsFileItems> items = FillText("ext-all.js", text);
    // The same outer statement serves both requests; the position alone says which nested literal
    // is being completed.
    const std::string statement = "Ext.create(\"widget.panel\", {";
    std::vector<std::string> defaults = Complete(items, int32_t(text.find("{margin: 1}") + 1), statement);
    EXPECT_TRUE(Has(defaults, "title")) << "a panel's configs" << testing::PrintToString(defaults);
    EXPECT_TRUE(Has(defaults, "html"));
    std::vector<std::string> component = Complete(items, int32_t(text.find("{html: \"a\"}") + 1), statement);
    EXPECT_TRUE(Has(component, "html")) << testing::PrintToString(component);
    EXPECT_TRUE(Has(component, "renderTo"));
    // "html" is in both lists and cannot tell the two kinds apart; "title" belongs to the panel
    // and does.
    EXPECT_FALSE(Has(component, "title")) << "a component, not a panel";
}

TEST_F(ExtJsModelTest, OtherVersionsTakeNoSharedDefinitions) {
    IPtr<ILangsFileItems> items = FillText("ext-3.js", "(function(){var v = \"3.4.0\", w;Ext.Version=v;})();\n");
    auto* data = dynamic_cast<TExtJsLibData*>(items->GetLibData());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->MajorVersion, 3);
    uint8_t kind;
    std::string name;
    // The refusal is what counts here: kind and name have no initial value and are not read
    // afterwards.
    EXPECT_FALSE(Lib()->GetSharedDefinitions(items.get(), kind, name));
    EXPECT_LT(ClassIndex(items, "Ext_button_Button"), 0);
    EXPECT_EQ(Lib()->GetCachedItemCount(items.get()), 0);
}

// "Ext.js" takes the set "ExtJs": "Ext", and the configs (kind 230) of every class, also of the
// classes that come after the first config item.
TEST_F(ExtJsModelTest, DefinitionFileAndConfigLists) {
    IPtr<ILangsFile> file;
    GetLangsFilesList()->GetFile(GetDataFolder() + "Ext.js", 0, file);
    ASSERT_TRUE(file);
    // This test does not go through FillText, so the file is added to the fixture's list by hand.
    Files.push_back(file);
    EXPECT_TRUE(file->GetDefinition());
    // The items are fetched after the parse, which is what fills them.
    ASSERT_TRUE(ParseFileItems(file, prPriorityEditor, nullptr, nullptr));
    IPtr<ILangsFileItems> items;
    file->GetItems(items);
    ASSERT_TRUE(dynamic_cast<TExtJsLib*>(items->GetLib()));
    EXPECT_GE(Child(items, "Ext", -1), 0);
    int32_t button = ClassIndex(items, "Ext_button_Button");
    ASSERT_GE(button, 0);
    // The list holds indexes into the file's items, so each entry can be passed to GetItem.
    TIntArray configs = Lib()->ConfigList(button);
    ASSERT_FALSE(configs.empty());
    for (int32_t c : configs) EXPECT_EQ(items->GetItem(c)->Kind, ikConfig);
    // Help topics of a config in both layouts.
    int32_t allowDepress = Child(items, "allowDepress", button);
    ASSERT_GE(allowDepress, 0);
    // The last argument picks the layout: a page for each class with "#config-", or one page with
    // "-cfg-" in its fragment. In the second layout the argument before it puts "index.html" in
    // front. The class name is turned back from underscores to dots.
    EXPECT_EQ(TExtJsLib::HelpTopic(items.get(), allowDepress, true, true),
              "api/Ext.button.Button.html#config-allowDepress");
    EXPECT_EQ(TExtJsLib::HelpTopic(items.get(), allowDepress, false, false), "#/api/Ext.button.Button-cfg-allowDepress");
    EXPECT_EQ(TExtJsLib::HelpTopic(items.get(), allowDepress, true, false),
              "index.html#/api/Ext.button.Button-cfg-allowDepress");
    EXPECT_EQ(TExtJsLib::HelpTopic(items.get(), button, true, true), "api/Ext.button.Button.html");
    std::string module, topic;
    EXPECT_TRUE(Lib()->GetItemModuleName(items.get(), allowDepress, module, topic));
    EXPECT_EQ(module, "extjs");
    // The "api" folder exists before the setting points at its parent, and the topic then comes
    // out in the layout with a page for each class.
    std::filesystem::create_directories(Tmp.Path() + "/extdocs/api");
    WriteHelpSetting("extjs", Tmp.Path() + "/extdocs");
    EXPECT_TRUE(Lib()->GetItemModuleName(items.get(), allowDepress, module, topic));
    EXPECT_EQ(topic, "api/Ext.button.Button.html#config-allowDepress");
    WriteHelpSetting("extjs", "http://127.0.0.1:8080/docs");
    EXPECT_TRUE(IsLocalDocumentation("http://127.0.0.1:8080/docs"));
    EXPECT_TRUE(IsLocalDocumentation("http://localhost/docs"));
    // The whole host name has to match: "localhost" at the start of a longer name does not count,
    // while a port after the host makes no difference.
    EXPECT_FALSE(IsLocalDocumentation("http://localhost.example.com/docs"));
    EXPECT_FALSE(IsLocalDocumentation("https://docs.sencha.com/extjs/4.2.1/"));
}

// The config lists grow as classes arrive: a class added after the first config keeps its configs.
TEST_F(ExtJsModelTest, ConfigListsOfClassesAddedLater) {
    IPtr<ILangsFile> file = TILangsFile::Create(Tmp.Path() + "/defs.js");
    Files.push_back(file);
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(file);
    // The items are built by hand without a parser, so they must be made writable before anything
    // is added.
    items->GetObject()->ReadOnly = false;
    TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(6);
    // Adds one item and reports it to the library at once, because the config lists are built from
    // these ItemAdded calls. Items other than classes start with flag 0x10000000 set, which the
    // check on "zeta" below expects to be gone afterwards.
    auto add = [&](const std::string& name, int32_t parent, uint8_t kind) {
        std::string n = name;
        int32_t index = kind == ikClass ? items->FindOrAddClass(n, opts, -1, 0, false)
                                        : items->AddItem(name, parent, opts, kind, 0x10000000);
        Lib()->ItemAdded(items.get(), index);
        return index;
    };
    int32_t first = add("Ext_First", -1, ikClass);
    int32_t a = add("alpha", first, ikConfig);
    // Fifty unrelated items separate the two classes, so the second class has an index well beyond
    // the first config and the lists have to grow to reach it.
    for (int i = 0; i < 50; ++i) add("filler" + std::to_string(i), -1, ikVar);
    int32_t later = add("Ext_Later", -1, ikClass);
    int32_t z = add("zeta", later, ikConfig);
    int32_t b = add("beta", later, ikConfig);
    EXPECT_EQ(Lib()->ConfigList(first), TIntArray({a}));
    // "beta" was added after "zeta" but comes first, so the list follows the names and not the
    // indexes.
    EXPECT_EQ(Lib()->ConfigList(later), TIntArray({b, z})) << "sorted by name";
    EXPECT_FALSE(items->GetItem(z)->Flags & 0x10000000);
    add("beta", later, ikConfig);
    EXPECT_EQ(Lib()->ConfigList(later).size(), 2u) << "a name is listed once";
}

TEST_F(ExtJsModelTest, BadInputFillsWithoutACrash) {
    // Calls without arguments and an alias with nothing after "widget." must leave the file filled
    // and recognised.
    IPtr<ILangsFileItems> items = FillText("ext-bad.js", "(function(){var v = \"4.2.1\", w;Ext.Version=v;})();\nExt.define();\nExt.ns();\nExt.create(\"widget.\", {});\n");
    EXPECT_TRUE(dynamic_cast<TExtJsLibData*>(items->GetLibData()));
    // A 1 MB minified file.
    std::string big = "(function(){var v = \"4.2.1\", w;Ext.Version=v;})();";
    while (big.size() < (1u << 20)) big += "Ext.define(\"A.B" + std::to_string(big.size()) + "\",{x:1});";
    items = FillText("ext-big.js", big);
    EXPECT_TRUE(dynamic_cast<TExtJsLibData*>(items->GetLibData()));
}

}  // namespace
}  // namespace orvik
