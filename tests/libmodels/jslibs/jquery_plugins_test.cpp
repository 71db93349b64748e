// The jQuery UI model's help topics (widget list, local help folder, options time stamp) and the
// plug-in model's member filter in first arguments.
#include "libmodels/jslibs/jquery_plugins.h"

#include <gtest/gtest.h>

#include "codemodel/items/item_aliases.h"
#include "codemodel/startup/shared_paths.h"
#include "foundation/settings/options_stamp.h"
#include "tests/libmodels/jslibs/jslib_fixture.h"

namespace orvik {
namespace {

// Checks what the jQuery UI and plug-in models answer, first on item stores built by hand and then
// on real fills through ParseText and Complete. WidgetStore leaves the indexes of the items it
// made in the members, and Topic asks the jQuery UI model about one of them, so a test calls
// WidgetStore first and then hands a member index to Topic. The members describe the store made
// last: a second WidgetStore call overwrites them, and they must not be used with the earlier
// store unless its layout is known to be the same.
class JQueryPluginsTest : public test::JsLibTest {
protected:
    // A store with a widget class, its options class with an option, and a method.
    IPtr<ILangsFileItems> WidgetStore(const std::string& widget) {
        IPtr<ILangsFile> file = TILangsFile::Create(Tmp.Path() + "/jquery-ui.js");
        Files.push_back(file);
        IPtr<ILangsFileItems> items = TILangsFileItems::Create(file);
        // Cleared before the first item goes in, because this store is filled by hand and not by a
        // reader.
        items->GetObject()->ReadOnly = false;
        TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(6);
        // For "dialog" the two classes are "jQuery_ui_dialog" and "jQuery_ui_dialog_options".
        std::string name = "jQuery_ui_" + widget, optionsName = name + "_options";
        Class = items->FindOrAddClass(name, opts, -1, 0, false);
        Options = items->FindOrAddClass(optionsName, opts, -1, 0, false);
        Option = items->AddItem("width", Options, opts, ikProperty);
        Method = items->AddItem("open", Class, opts, ikMethod);
        // Gets neither DefRef nor DefText below, which makes it the counter-example that must have
        // no topic.
        Plain = items->AddItem("plain", -1, opts, ikVar);
        // DefText carries the bare widget name on all four documented items, while DefRef tells
        // widget, option and method apart. An expected topic joins these with the item's name:
        // "width" with dkOption and "dialog" gives "dialog/#option-width".
        for (int32_t i : {Class, Options}) {
            items->GetItem(i)->EditRare().DefRef = dkWidget;
            items->GetItem(i)->EditRare().DefText = widget;
        }
        items->GetItem(Option)->EditRare().DefRef = dkOption;
        items->GetItem(Option)->EditRare().DefText = widget;
        items->GetItem(Method)->EditRare().DefRef = dkMethod;
        items->GetItem(Method)->EditRare().DefText = widget;
        return items;
    }
    std::string Topic(const IPtr<ILangsFileItems>& items, int32_t index, bool* result = nullptr) {
        std::string module, topic;
        bool ok = GetLangsLibList()->GetLib<TJQueryUIPluginLib>()->GetItemModuleName(items.get(), index, module, topic);
        if (result) *result = ok;
        if (ok) {
            EXPECT_EQ(module, "jqueryui");
        }
        return ok ? topic : "<none>";
    }
    // -1 stands for "no item made yet"; AddItem above takes the same value as the parent of a
    // top-level item.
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
    // From here Option is the index in this second store, because WidgetStore has overwritten the
    // members.
    IPtr<ILangsFileItems> other = WidgetStore("fancybox");
    EXPECT_EQ(Topic(other, Option), "<none>") << "a widget not in the list has no topic";
}

// The order of the steps is the test. The folder setting is taken over only when the options time
// stamp moves, but the help files are looked up at each call: the pages written at the end are
// found without another TouchOptionsTimeStamp.
TEST_F(JQueryPluginsTest, LocalHelpFolderAndOptionsTimeStamp) {
    IPtr<ILangsFileItems> items = WidgetStore("dialog");
    const std::string folder = Tmp.Path() + "/uidocs";
    // The folder "dialog" exists but stays empty for now, so the refusal further down is due to
    // the missing page and not to a missing folder.
    std::filesystem::create_directories(folder + "/dialog");
    EXPECT_EQ(Topic(items, Option), "dialog/#option-width") << "no setting yet";
    WriteHelpSetting("jqueryui", folder);
    EXPECT_EQ(Topic(items, Option), "dialog/#option-width") << "the setting is read again only after new options";
    TouchOptionsTimeStamp();
    // With a local folder set, an item whose page can't be found gets no topic at all; it does not
    // fall back to the form used without a folder.
    EXPECT_EQ(Topic(items, Option), "<none>") << "neither dialog.html nor dialog/index.html";
    test::WriteText(folder + "/dialog/index.html", "x");
    EXPECT_EQ(Topic(items, Class), "dialog/index.html");
    // Both forms of the page exist from here on, and the flat "dialog.html" wins over
    // "dialog/index.html".
    test::WriteText(folder + "/dialog.html", "x");
    EXPECT_EQ(Topic(items, Class), "dialog.html");
    // Only the part before the anchor changes with a local page: "dialog/#method-open" becomes
    // "dialog.html/#method-open".
    EXPECT_EQ(Topic(items, Method), "dialog.html/#method-open");
}

// The filter belongs to a string that is itself the first argument. A string in the second
// argument, or one that is a property value inside an object literal, must leave the request
// without it.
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
        // The caret stands behind the last character, which is the opening quote, so each line
        // ends inside a string that is still open.
        ii.CaretCol = int32_t(ii.LineText.size());
        ClearDefInfo(ii.DefInfo);
        ScanCaretContext(ii);
        TCodeCompletionRec request;
        EXPECT_EQ(lib->SetupCompletionFilter(ii, request), c.Filtered);
        if (!c.Filtered) continue;
        // Stops the test here if no filter was set, before the calls below would use an empty one.
        ASSERT_TRUE(request.ItemFilter);
        // The three records differ only in Kind, so the different answers can come from nothing
        // else.
        TLangsVarInfRec method, function, property;
        method.Kind = ikMethod;
        function.Kind = ikFunction;
        property.Kind = ikProperty;
        EXPECT_TRUE(request.ItemFilter(method));
        EXPECT_TRUE(request.ItemFilter(function));
        EXPECT_FALSE(request.ItemFilter(property));
    }
}



// A plug-in in its usual wrapper: "$" is the jQuery function given to it, "$.fn" the jQuery class.
constexpr const char* PluginText =
    "//@require jquery-1.12.4.js\n"
    "(function($){\n"
    "  function local(){ return this; }\n"
    "  $.fn.foo = function(opts){ return this.each(function(){}); };\n"
    "  $.fn.loc = local;\n"
    "  $.fn.num = parseInt;\n"
    "})(jQuery);\n";

// A member of the jQuery class and the type name expected for it; an empty Type means that the
// member must stay untyped.
struct TPluginCase {
    const char* Member;
    const char* Type;
};

TEST_F(JQueryPluginsTest, PluginFunctionsChainOnTheRealJQuery) {
    // Written before the parse, because the first line of PluginText requires the library under
    // exactly this file name.
    test::WriteText(Tmp.Path() + "/src/jquery-1.12.4.js", test::ReadText(test::NpmFixture("jquery/dist/jquery.js")));
    const std::string text = PluginText;
    IPtr<ILangsFileItems> items = ParseText("jquery.foo.js", text);
    ASSERT_TRUE(dynamic_cast<TJQueryPluginLibData*>(items->GetLibData())) << "the wrapper keeps the plug-in model";
    const int32_t cls = dynamic_cast<TJQueryPluginLibData*>(items->GetLibData())->JQueryClassIndex;
    ASSERT_GE(cls, 0) << "$.fn names the jQuery class, declared in the plug-in for its members";
    EXPECT_EQ(items->GetItem(cls)->Name, "jQuery");
    const TPluginCase cases[] = {
        {"foo", "jQuery"},  // a function of the plug-in chains
        {"num", ""},  // an alias of a function of another file stays untyped
    };
    for (const TPluginCase& c : cases) {
        SCOPED_TRACE(c.Member);
        int32_t m = Child(items, c.Member, cls);
        ASSERT_GE(m, 0);
        const TLangsVarInfRec* rec = items->GetItem(m);
        TLangsVarInfRec* target = nullptr;
        IPtr<ILangsFileItems> targetItems;
        // For an alias into another file the type is read from the target's own record. "num"
        // leads to parseInt there, and chaining must not write "jQuery" into a function that the
        // plug-in doesn't own. In the other cases the member's own record holds the answer.
        if (rec->Kind == ikAlias && GetAliasTarget(*rec, target, targetItems) && target && targetItems != items)
            EXPECT_EQ(target->TypeName, c.Type);
        else
            EXPECT_EQ(rec->TypeName, c.Type);
    }
    // An alias of a function of the plug-in: the function returns jQuery, and so does the alias.
    int32_t loc = Child(items, "loc", cls);
    ASSERT_GE(loc, 0);
    EXPECT_EQ(items->GetItem(loc)->TypeName, "jQuery");
    // The function behind the alias is typed as well, not only the member "loc" that refers to it.
    int32_t local = Find(items, "local");
    ASSERT_GE(local, 0);
    EXPECT_EQ(items->GetItem(local)->TypeName, "jQuery");

    const int32_t end = int32_t(text.size());
    // The second statement calls foo on the result of foo. It shows that the chained type still
    // has the plug-in's own members as well as those of the library.
    for (const char* statement : {"$(\"x\").foo().", "$(\"x\").foo().foo()."}) {
        SCOPED_TRACE(statement);
        std::vector<std::string> list = Complete(items, end, statement);
        EXPECT_TRUE(Has(list, "addClass")) << testing::PrintToString(list);
        EXPECT_TRUE(Has(list, "foo"));
    }
    // The counterpart of the loop: "num" is untyped, so nothing of jQuery may be listed after its
    // call.
    EXPECT_FALSE(Has(Complete(items, end, "$(\"x\").num()."), "addClass"));
}

// A string value of an object-literal property given to a function of a plug-in that returns an
// object: the selector groups first (without the class count); other strings get none.
TEST_F(JQueryPluginsTest, SelectorGroupsInLiteralStrings) {
    IPtr<ILangsFile> file = TILangsFile::Create(Tmp.Path() + "/jquery.sel.js");
    Files.push_back(file);
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(file);
    items->GetObject()->ReadOnly = false;
    auto* lib = GetLangsLibList()->GetLib<TJQueryPluginLib>();
    // No parse runs in this test, so the model is attached to the store by hand.
    items->AddLib(lib, true);
    TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(6);
    const int32_t typed = items->AddItem("foo", -1, opts, ikFunction);
    // The type name "jQuery" is what sets "foo" apart from "bar", and the rows below expect the
    // selector groups for "foo" alone.
    SetItemObjectType(*items->GetItem(typed), "jQuery");
    const int32_t untyped = items->AddItem("bar", -1, opts, ikFunction);
    struct {
        const char* Line;
        int32_t Item;
        bool Groups;
    } cases[] = {
        {"foo({target: \"", typed, true},
        {"foo(\"", typed, false},  // no property value
        {"bar({target: \"", untyped, false},  // no type
        {"foo({target: 1, a", typed, false},  // no string
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Line);
        TLangsItemInfo ii;
        ii.SetFileItems(items);
        ii.LineText = c.Line;
        ii.CaretCol = int32_t(ii.LineText.size());
        ClearDefInfo(ii.DefInfo);
        ScanCaretContext(ii);
        // Puts the called function in place directly instead of resolving it from the line, so the
        // store needs no source text that matches the line.
        SetItemRef(*ii.CurLocate, c.Item, items, -1);
        TCodeCompletionRec request;
        lib->FillSpecialCompletion(ii, request);
        std::vector<std::string> all;
        for (int i = 0; i < request.List().Count(); ++i) all.push_back(request.List().Get(i));
        if (!c.Groups) {
            // The list need not be empty in these cases; it only must not hold the selector
            // groups, and the first group is looked for to tell.
            for (const std::string& entry : all) EXPECT_EQ(entry.find("   HTML Tags >>"), std::string::npos);
            continue;
        }
        // Guards the fixed indexes 0 to 2 used below, which also check that the groups come first
        // and in this order.
        ASSERT_GE(all.size(), 3u) << testing::PrintToString(all);
        EXPECT_NE(all[0].find("   HTML Tags >>"), std::string::npos) << testing::PrintToString(all);
        EXPECT_NE(all[1].find("   HTML IDs >>"), std::string::npos);
        EXPECT_NE(all[2].find("   CSS Classes >>"), std::string::npos);
        EXPECT_NE(all[2].find("css_Classes=0"), std::string::npos) << "without the class count";
    }
}

// The chaining rule item by item, as the reader completes them during a fill.
TEST_F(JQueryPluginsTest, ChainingRuleByItem) {
    TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(6);
    // Makes an empty, writable store with the plug-in model attached. The file is also put into
    // Files, which keeps a reference after the lambda's own one is gone.
    auto store = [&](const std::string& name) {
        IPtr<ILangsFile> file = TILangsFile::Create(Tmp.Path() + "/" + name);
        Files.push_back(file);
        IPtr<ILangsFileItems> items = TILangsFileItems::Create(file);
        items->GetObject()->ReadOnly = false;
        items->AddLib(GetLangsLibList()->GetLib<TJQueryPluginLib>(), true);
        return items;
    };
    IPtr<ILangsFileItems> other = store("other.js");
    const int32_t foreign = other->AddItem("foreign", -1, opts, ikFunction);
    IPtr<ILangsFileItems> items = store("jquery.rule.js");
    auto* data = dynamic_cast<TJQueryPluginLibData*>(items->GetLibData());
    ASSERT_TRUE(data);
    // The test plays the reader's part: BeginFill first, then ItemAdded for the class, then
    // ItemCompleted for each member once its kind, flags and type are set.
    data->BeginFill();
    std::string name = "jQuery";
    const int32_t cls = items->FindOrAddClass(name, opts, -1, 0, false);
    // This call is how the model learns which class is jQuery's. The cases below depend on it,
    // since a member chains only if its parent is the class at JQueryClassIndex.
    data->ItemAdded(cls, *items->GetItem(cls));
    ASSERT_EQ(data->JQueryClassIndex, cls);
    std::string other2 = "Other";
    // A second class, so that the row "elsewhere" has a method whose parent is not the jQuery
    // class.
    const int32_t otherCls = items->FindOrAddClass(other2, opts, -1, 0, false);
    const int32_t local = items->AddItem("local", -1, opts, ikFunction);
    // Only the address matters here: a filler that is not null marks the store as being filled,
    // until SetFiller(nullptr) further down ends that state.
    int filler = 0;  // a fill is running
    items->SetFiller(&filler);
    struct {
        const char* Name;
        uint8_t Kind;
        bool InClass;
        uint32_t Flags;
        const char* Type;
        const char* Expected;
    } cases[] = {
        {"method", ikMethod, true, 0, "", "jQuery"},
        {"function", ikFunction, true, 0, "", "jQuery"},
        {"sub", ikSub, true, 0, "", "jQuery"},
        {"typed", ikMethod, true, 1, "Number", "Number"},
        {"property", ikProperty, true, 0, "", ""},
        {"elsewhere", ikMethod, false, 0, "", ""},
    };
    // Flags and type are set before ItemCompleted, as the rule looks at the finished item. The row
    // "typed" therefore arrives with "Number" and must keep it, while "method" arrives without a
    // type and becomes "jQuery".
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        int32_t i = items->AddItem(c.Name, c.InClass ? cls : otherCls, opts, c.Kind);
        TLangsVarInfRec* rec = items->GetItem(i);
        rec->Flags |= c.Flags;
        if (*c.Type) SetItemObjectType(*rec, c.Type);
        data->ItemCompleted(i, *rec, true);
        EXPECT_EQ(items->GetItem(i)->TypeName, c.Expected);
    }
    // An alias of a function of this file: the function and the alias; of another file: neither.
    int32_t alias = items->AddItem("loc", cls, opts, ikProperty);
    // The item is an ikProperty, and the row "property" shows that a property on its own stays
    // untyped. The type expected here thus comes from the function it stands for.
    MakeItemAliasByIndex(items.get(), *items->GetItem(alias), local, items);
    data->ItemCompleted(alias, *items->GetItem(alias), true);
    EXPECT_EQ(items->GetItem(local)->TypeName, "jQuery");
    EXPECT_EQ(items->GetItem(alias)->TypeName, "jQuery");
    int32_t far = items->AddItem("far", cls, opts, ikProperty);
    MakeItemAliasByIndex(items.get(), *items->GetItem(far), foreign, other);
    data->ItemCompleted(far, *items->GetItem(far), true);
    EXPECT_EQ(other->GetItem(foreign)->TypeName, "");
    // Without a running fill nothing is typed.
    items->SetFiller(nullptr);
    // The same kind and parent as the row "method", which became "jQuery"; the missing filler is
    // the only thing that differs.
    int32_t late = items->AddItem("late", cls, opts, ikMethod);
    data->ItemCompleted(late, *items->GetItem(late), true);
    EXPECT_EQ(items->GetItem(late)->TypeName, "");
}

// Without a page's jQuery the plug-in takes the generated "jQuery.js".
TEST_F(JQueryPluginsTest, PluginFunctionsChainOnTheDefinitionFile) {
    std::string text = PluginText;
    // Cuts off everything up to and including the first line break, which is the "//@require"
    // line. The text then starts with "(function($){" and names no jQuery file of its own.
    text.erase(0, text.find('\n') + 1);
    IPtr<ILangsFileItems> items = ParseText("jquery.foo.js", text);
    EXPECT_EQ(LinkItems(items, "jQuery.js").size(), 1u);
    std::vector<std::string> list = Complete(items, int32_t(text.size()), "$(\"x\").foo().");
    EXPECT_TRUE(Has(list, "addClass")) << testing::PrintToString(list);
    EXPECT_TRUE(Has(list, "foo"));
    // Inside the wrapper "$" is the jQuery function: its statics and "fn".
    std::vector<std::string> statics = Complete(items, int32_t(text.find("$.fn.loc")), "$.");
    // The position used is the start of "$.fn.loc" within the wrapper's body, where "$" is the
    // function's parameter. At the end of the text, outside the wrapper, it would not be.
    EXPECT_TRUE(Has(statics, "ajax")) << testing::PrintToString(statics);
    EXPECT_TRUE(Has(statics, "fn"));
}

}  // namespace
}  // namespace orvik
namespace orvik {
namespace {

// The real jQuery UI: the widget factory and the dialog widget joined into one file (each in its
// module wrapper, whose "$" is jQuery), then a widget on the dialog and a use of it.
class JQueryUIRealTest : public JQueryPluginsTest {
protected:
    // The base class is set up first, since ParseText works on what it prepares. A failed ASSERT
    // in SetUp keeps the test body from running, so the tests use Items and Data without checking
    // them again.
    void SetUp() override {
        JQueryPluginsTest::SetUp();
        Text = test::ReadText(test::NpmFixture("jquery-ui/ui/widget.js")) + "\n" +
               test::ReadText(test::NpmFixture("jquery-ui/ui/widgets/dialog.js")) + "\n" +
               "$.widget(\"ui.fancy\", $.ui.dialog, {options: {glow: 1}});\n"
               "$(\"#d\").dialog({autoOpen: false});\n";
        Items = ParseText("jquery-ui.js", Text);
        ASSERT_TRUE(Items);
        Data = dynamic_cast<TJQueryUIPluginLibData*>(Items->GetLibData());
        ASSERT_TRUE(Data) << "a jQuery UI file";
    }
    // Finds a class by its whole dotted name, such as "jQuery.ui.dialog", which is a single item
    // name here and not a path through parents. Items of other kinds with that name are passed
    // over; -1 means there is none.
    int32_t ClassNamed(const std::string& name) {
        for (int32_t i = 0; i < Items->Count(); ++i)
            if (Items->GetItem(i)->Kind == ikClass && Items->GetItem(i)->Name == name) return i;
        return -1;
    }
    std::string Text;
    IPtr<ILangsFileItems> Items;
    // Points to the library data of Items and doesn't own it, so it is valid only as long as Items
    // holds the same store.
    TJQueryUIPluginLibData* Data = nullptr;
};

TEST_F(JQueryUIRealTest, WidgetsBecomeClassesAndMethodsWithTypedOptions) {
    const TLangsVarInfRec* factory = Items->GetItem(Data->WidgetIndex);
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->Kind, ikMethod);
    EXPECT_EQ(factory->Params, "(options, element)");

    const int32_t dialog = ClassNamed("jQuery.ui.dialog");
    ASSERT_GE(dialog, 0);
    EXPECT_EQ(Items->GetItem(dialog)->Alias().ClassName, "jQuery_Widget") << "no base argument";
    EXPECT_EQ(Items->GetItem(dialog)->Rare().DefRef, dkWidget);
    const int32_t fancy = ClassNamed("jQuery.ui.fancy");
    ASSERT_GE(fancy, 0);
    EXPECT_EQ(Items->GetItem(fancy)->Alias().ClassName, "jQuery.ui.dialog") << "the base argument";

    // The method of the widget's name on the jQuery class.
    ASSERT_GE(Data->JQueryClassIndex, 0);
    // The widget "ui.dialog" becomes a method named by its last part, "dialog", and its parent is
    // the jQuery class and not the widget's own class.
    const int32_t method = Child(Items, "dialog", Data->JQueryClassIndex);
    ASSERT_GE(method, 0);
    const TLangsVarInfRec* m = Items->GetItem(method);
    EXPECT_EQ(m->Kind, ikMethod);
    EXPECT_EQ(m->Params, "(options)");
    EXPECT_EQ(m->TypeName, "jQuery");
    // The alias text is the name of the options class that is looked up next; it ties the method's
    // argument to that class.
    EXPECT_EQ(m->Alias().AliasText, "jQuery.ui.dialog_options");
    EXPECT_TRUE(m->Flags & 0x10000);

    // The options of the prototype form the options class; its members are options of "dialog".
    const int32_t options = ClassNamed("jQuery.ui.dialog_options");
    ASSERT_GE(options, 0);
    for (const char* name : {"autoOpen", "width", "buttons", "closeOnEscape"}) {
        SCOPED_TRACE(name);
        int32_t o = Child(Items, name, options);
        ASSERT_GE(o, 0);
        EXPECT_EQ(Items->GetItem(o)->Rare().DefRef, dkOption);
        EXPECT_EQ(Items->GetItem(o)->Rare().DefText, "dialog");
    }
    const int32_t open = Child(Items, "open", dialog);
    ASSERT_GE(open, 0);
    EXPECT_EQ(Items->GetItem(open)->Rare().DefRef, dkMethod);
    // A real fill must give the same topics as the store that WidgetStore builds by hand, although
    // the class names differ: "jQuery.ui.dialog" here, "jQuery_ui_dialog" there.
    EXPECT_EQ(Topic(Items, Child(Items, "width", options)), "dialog/#option-width");
    EXPECT_EQ(Topic(Items, open), "dialog/#method-open");
    EXPECT_EQ(Topic(Items, dialog), "dialog");
}

TEST_F(JQueryUIRealTest, CompletionOfWidgetMethodsAndTheirOptions) {
    const int32_t end = int32_t(Text.size());
    std::vector<std::string> methods = Complete(Items, end, "$(\"#d\").");
    EXPECT_TRUE(Has(methods, "dialog")) << testing::PrintToString(methods);
    EXPECT_TRUE(Has(methods, "addClass"));
    // Inside the literal given to the widget method: the widget's options.
    const int32_t literal = int32_t(Text.rfind("autoOpen: false"));
    // rfind takes the last match, which is the call that SetUp appended and not anything inside
    // the library text. The position is right behind "dialog({", inside the literal.
    std::vector<std::string> keys = Complete(Items, literal, "$(\"#d\").dialog({");
    EXPECT_TRUE(Has(keys, "width")) << testing::PrintToString(keys);
    EXPECT_TRUE(Has(keys, "closeOnEscape"));
}

// Widget calls without a usable name or prototype declare nothing and fill without a crash.
TEST_F(JQueryPluginsTest, BadWidgetCalls) {
    // The real factory comes first, so the calls after it go to a known "$.widget". They cover an
    // empty name, no arguments, no prototype, a number where the base or prototype belongs, a
    // widget based on itself, and a method that no widget declares.
    const std::string text = test::ReadText(test::NpmFixture("jquery-ui/ui/widget.js")) +
                             "\n$.widget(\"\");\n$.widget();\n$.widget(\"ui.a\");\n$.widget(\"ui.b\", 1, 2);\n"
                             "$.widget(\"ui.c\", $.ui.c, {});\n$(\"p\").nothing({});\n";
    IPtr<ILangsFileItems> items = ParseText("jquery.ui.bad.js", text);
    ASSERT_TRUE(dynamic_cast<TJQueryUIPluginLibData*>(items->GetLibData()));
    for (int32_t i = 0; i < items->Count(); ++i) {
        const TLangsVarInfRec* r = items->GetItem(i);
        if (r->Kind != ikClass) continue;
        EXPECT_NE(r->Name, "jQuery.") << "an empty name";
        EXPECT_NE(r->Name, "jQuery.ui.a") << "no prototype";
        EXPECT_NE(r->Name, "jQuery.ui.b") << "no prototype literal";
        // The class may exist or not, but if it does, its base must be something else: a class
        // that is its own base would have a chain of bases without an end.
        if (r->Name == "jQuery.ui.c") EXPECT_NE(r->Alias().ClassName, "jQuery.ui.c") << "a widget is not its own base";
    }
}

}  // namespace
}  // namespace orvik
