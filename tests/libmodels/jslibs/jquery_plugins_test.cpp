// The jQuery UI model's help topics (widget list, local help folder, options time stamp) and the
// plug-in model's member filter in first arguments.
#include "libmodels/jslibs/jquery_plugins.h"

#include <gtest/gtest.h>

#include "codemodel/startup/shared_paths.h"
#include "foundation/settings/options_stamp.h"
#include "tests/libmodels/jslibs/jslib_fixture.h"

namespace orvik {
namespace {

class JQueryPluginsTest : public test::JsLibTest {
protected:
    // A store with a widget class, its options class with an option, and a method.
    IPtr<ILangsFileItems> WidgetStore(const std::string& widget) {
        IPtr<ILangsFile> file = TILangsFile::Create(Tmp.Path() + "/jquery-ui.js");
        Files.push_back(file);
        IPtr<ILangsFileItems> items = TILangsFileItems::Create(file);
        items->GetObject()->ReadOnly = false;
        TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(6);
        std::string name = "jQuery_ui_" + widget, optionsName = name + "_options";
        Class = items->FindOrAddClass(name, opts, -1, 0, false);
        Options = items->FindOrAddClass(optionsName, opts, -1, 0, false);
        Option = items->AddItem("width", Options, opts, ikProperty);
        Method = items->AddItem("open", Class, opts, ikMethod);
        Plain = items->AddItem("plain", -1, opts, ikVar);
        for (int32_t i : {Class, Options}) {
            items->GetItem(i)->DefRef = dkWidget;
            items->GetItem(i)->DefText = widget;
        }
        items->GetItem(Option)->DefRef = dkOption;
        items->GetItem(Option)->DefText = widget;
        items->GetItem(Method)->DefRef = dkMethod;
        items->GetItem(Method)->DefText = widget;
        return items;
    }
    std::string Topic(const IPtr<ILangsFileItems>& items, int32_t index, bool* result = nullptr) {
        std::string module, topic;
        bool ok = GetLangsLibList()->GetLib<TJQueryUIPluginLib>()->GetItemModuleName(items.get(), index, module, topic);
        if (result) *result = ok;
        if (ok) EXPECT_EQ(module, "jqueryui");
        return ok ? topic : "<none>";
    }
    int32_t Class = -1, Options = -1, Option = -1, Method = -1, Plain = -1;
};

TEST_F(JQueryPluginsTest, HelpTopicsWithoutALocalFolder) {
    IPtr<ILangsFileItems> items = WidgetStore("dialog");
    EXPECT_EQ(Topic(items, Class), "dialog");
    EXPECT_EQ(Topic(items, Option), "dialog/#option-width");
    EXPECT_EQ(Topic(items, Method), "dialog/#method-open");
    EXPECT_EQ(Topic(items, Plain), "<none>") << "an item without a documentation kind";
    auto* lib = GetLangsLibList()->GetLib<TJQueryUIPluginLib>();
    EXPECT_TRUE(lib->IsLibModuleItem(items.get(), Option));
    EXPECT_FALSE(lib->IsLibModuleItem(items.get(), Plain));
    IPtr<ILangsFileItems> other = WidgetStore("fancybox");
    EXPECT_EQ(Topic(other, Option), "<none>") << "a widget not in the list has no topic";
}

TEST_F(JQueryPluginsTest, LocalHelpFolderAndOptionsTimeStamp) {
    IPtr<ILangsFileItems> items = WidgetStore("dialog");
    const std::string folder = Tmp.Path() + "/uidocs";
    std::filesystem::create_directories(folder + "/dialog");
    EXPECT_EQ(Topic(items, Option), "dialog/#option-width") << "no setting yet";
    WriteHelpSetting("jqueryui", folder);
    EXPECT_EQ(Topic(items, Option), "dialog/#option-width") << "the setting is read again only after new options";
    TouchOptionsTimeStamp();
    EXPECT_EQ(Topic(items, Option), "<none>") << "neither dialog.html nor dialog/index.html";
    test::WriteText(folder + "/dialog/index.html", "x");
    EXPECT_EQ(Topic(items, Class), "dialog/index.html");
    test::WriteText(folder + "/dialog.html", "x");
    EXPECT_EQ(Topic(items, Class), "dialog.html");
    EXPECT_EQ(Topic(items, Method), "dialog.html/#method-open");
}

TEST_F(JQueryPluginsTest, FirstArgumentFilterKeepsMethodsAndFunctions) {
    auto* lib = GetLangsLibList()->GetLib<TJQueryPluginLib>();
    struct {
        const char* Line;
        bool Filtered;
    } cases[] = {{"$(\"p\").foo(\"", true}, {"$(\"p\").foo(1, \"", false}, {"$(\"p\").foo({a: \"", false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.Line);
        TLangsItemInfo ii;
        ii.LineText = c.Line;
        ii.CaretCol = int32_t(ii.LineText.size());
        ClearDefInfo(ii.DefInfo);
        ScanCaretContext(ii);
        TCodeCompletionRec request;
        EXPECT_EQ(lib->SetupCompletionFilter(ii, request), c.Filtered);
        if (!c.Filtered) continue;
        ASSERT_TRUE(request.ItemFilter);
        TLangsVarInfRec method, function, property;
        method.Kind = ikMethod;
        function.Kind = ikFunction;
        property.Kind = ikProperty;
        EXPECT_TRUE(request.ItemFilter(method));
        EXPECT_TRUE(request.ItemFilter(function));
        EXPECT_FALSE(request.ItemFilter(property));
    }
}

}  // namespace
}  // namespace orvik
