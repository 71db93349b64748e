// The jQuery model on the real jQuery 1.12.4 and on small fixtures: key items, generated members,
// extend calls, "Event" and "$_" types, Deferred, string-argument groups, help topics, the
// definition file "jQuery.js" and bad input.
#include "libmodels/jslibs/jquery_model.h"

#include <gtest/gtest.h>

#include "codemodel/items/item_aliases.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/resolver/name_lookup.h"
#include "codemodel/startup/shared_paths.h"
#include "tests/libmodels/jslibs/jslib_fixture.h"

namespace orvik {
namespace {

class JQueryModelTest : public test::JsLibTest {
protected:
    // Gives the jQuery data of a file, or null when the file belongs to another library. The tests
    // use the result directly for its indexes, so the file has to be recognised as jQuery first.
    static TJQueryLibData* D(const IPtr<ILangsFileItems>& items) {
        return dynamic_cast<TJQueryLibData*>(items->GetLibData());
    }
};

TEST_F(JQueryModelTest, RealJQueryKeyItemsAndGeneratedMembers) {
    IPtr<ILangsFileItems> items =
        FillText("jquery-1.12.4.js", test::ReadText(test::NpmFixture("jquery/dist/jquery.js")));
    ASSERT_TRUE(dynamic_cast<TJQueryLib*>(items->GetLib()));
    // The library data stores indexes, not pointers, so the key items are reached through the same
    // file's item list.
    const TLangsVarInfRec* window = items->GetItem(D(items)->WindowIndex());
    EXPECT_EQ(window->Name, "window");
    const TLangsVarInfRec* jq = items->GetItem(D(items)->JQueryIndex());
    EXPECT_EQ(jq->Name, "jQuery");
    EXPECT_EQ(jq->Kind, ikFunction);
    EXPECT_EQ(jq->Params, "(selector, contex)");
    // The function is typed as its own result, which lets completion go on after a call such as
    // $("p").
    EXPECT_EQ(jq->TypeName, "jQuery");
    // "$" is a top-level alias, not a second function with members of its own.
    int32_t dollar = Child(items, "$", -1);
    ASSERT_GE(dollar, 0);
    EXPECT_EQ(items->GetItem(dollar)->Kind, ikAlias);
    EXPECT_EQ(items->GetItem(D(items)->FnObjectIndex())->ParentIndex, D(items)->JQueryIndex());
    EXPECT_GE(Child(items, "fn", D(items)->JQueryIndex()), 0);
    // jQuery creates these methods in a loop over a list of names, so the source has no separate
    // declaration for them. The model has to generate them, and the type "jQuery" keeps call
    // chains going.
    for (const char* name : {"blur", "focus", "click", "keyup", "error"}) {
        SCOPED_TRACE(name);
        int32_t m = Child(items, name, D(items)->FnObjectIndex());
        ASSERT_GE(m, 0);
        EXPECT_EQ(items->GetItem(m)->TypeName, "jQuery");
        EXPECT_EQ(items->GetItem(m)->Params, "(data, fn)");
    }
    // These two are also made in a loop, but on jQuery itself rather than on the fn object. They
    // do not return a jQuery object, so their type stays empty.
    for (const char* name : {"get", "post"}) {
        int32_t m = Child(items, name, D(items)->JQueryIndex());
        ASSERT_GE(m, 0) << name;
        EXPECT_EQ(items->GetItem(m)->Params, "(url, data, callback, type)");
        EXPECT_EQ(items->GetItem(m)->TypeName, "");
    }
    // As getters these return a number and as setters the jQuery object, so no single type would
    // fit.
    for (const char* name : {"height", "width"}) {
        int32_t m = Child(items, name, D(items)->FnObjectIndex());
        ASSERT_GE(m, 0) << name;
        EXPECT_EQ(items->GetItem(m)->TypeName, "") << name;
    }
}

// A small jQuery core file: extend calls, an "Event" class, Deferred and the "jQuery.each(" table.
TEST_F(JQueryModelTest, ExtendEventDeferredAndEachTable) {
    IPtr<ILangsFileItems> items =
        FillText("jquery-9.0.0.js", test::ReadText(test::FixtureDir("jslibs") + "jquery-9.0.0.js"));
    auto* data = dynamic_cast<TJQueryLibData*>(items->GetLibData());
    ASSERT_TRUE(data);
    // $.extend(true, o, {a: 1}) adds a to o; jQuery.fn.extend({b}) adds b to the jQuery.fn object.
    int32_t o = test::JsFillTest::Find(items, "o");
    ASSERT_GE(o, 0);
    EXPECT_GE(Child(items, "a", o), 0) << "the literal's members went to o";
    EXPECT_GE(Child(items, "b", D(items)->FnObjectIndex()), 0);
    // jQuery.Deferred is typed "Deferred".
    int32_t deferred = Child(items, "Deferred", D(items)->JQueryIndex());
    ASSERT_GE(deferred, 0);
    EXPECT_EQ(items->GetItem(deferred)->TypeName, "Deferred");
    // A row of the table takes the statement (the loop body is not read); a list that matches no
    // row goes to the reader.
    EXPECT_GE(Child(items, "get", D(items)->JQueryIndex()), 0);
    // The two names stand in the bodies of two loops. The first loop matches a row of the table
    // and its body is skipped; the second matches none, so its body is read and its variable is
    // found. No method "foo" is generated for the unmatched list.
    EXPECT_LT(test::JsFillTest::Find(items, "handledInside"), 0);
    EXPECT_GE(test::JsFillTest::Find(items, "walkedInside"), 0);
    EXPECT_LT(Child(items, "foo", D(items)->FnObjectIndex()), 0);
    // A class "Event" is listed as "jQuery_Event"; a type written "$_Event" names it.
    bool plainEvent = false;
    // The whole list is scanned for the plain name, since a lookup of "jQuery_Event" alone would
    // not show that "Event" is gone.
    for (int32_t i = 0; i < items->Count(); ++i)
        if (items->GetItem(i)->Kind == ikClass && items->GetItem(i)->Name == "Event") plainEvent = true;
    EXPECT_FALSE(plainEvent);
    std::string resolved;
    auto* lib = GetLangsLibList()->GetLib<TJQueryLib>();
    // The prefix "$_" is what selects jQuery's class. A plain "Event" is refused, so the library
    // does not claim that name for itself.
    EXPECT_TRUE(lib->ResolveModuleName("$_Event", resolved, nullptr));
    EXPECT_EQ(resolved, "jQuery_Event");
    EXPECT_FALSE(lib->ResolveModuleName("Event", resolved, nullptr));
    TLangsItemInfo ii;
    ii.SetFileItems(items);
    // The lookup starts from this file's items and must find the class under its new name.
    EXPECT_TRUE(FindDefinitionInFiles("jQuery_Event", ii, 0, -1, -1, nullptr, true));
}

TEST_F(JQueryModelTest, SelectorAndCssGroupsInStrings) {
    std::string text = test::ReadText(test::FixtureDir("jslibs") + "jquery-9.0.0.js") + "\n";
    IPtr<ILangsFileItems> items = FillText("jquery-9.0.0.js", text);
    // Completes the statement at the end of the file and joins the entries with line breaks, so
    // that a group can be found by a plain substring search. The joined text also serves as the
    // failure message.
    auto listed = [&](const std::string& statement) {
        TCodeCompletionRec request;
        Complete(items, int32_t(text.size()), statement, &request);
        std::string all;
        for (int i = 0; i < request.List().Count(); ++i) all += request.List().Get(i) + "\n";
        return all;
    };
    // The statement ends inside the open string, where the groups for selectors are expected.
    // Their labels carry leading spaces and a trailing ">>", which are part of the compared text.
    std::string selectors = listed("$(\"");
    for (const char* group : {"   HTML Tags >>", "   HTML IDs >>", "   CSS Classes >>"})
        EXPECT_NE(selectors.find(group), std::string::npos) << group << "\n" << selectors;
    std::string first = listed("$(\"p\").css(\"");
    EXPECT_NE(first.find("css_Props"), std::string::npos) << first;
    EXPECT_NE(first.find("css_Json"), std::string::npos) << first;
    // The group for the second argument depends on the first: after "color" it is named
    // "css_PropVal_color".
    std::string second = listed("$(\"p\").css(\"color\", \"");
    EXPECT_NE(second.find("css_PropVal_color"), std::string::npos) << second;
}

TEST_F(JQueryModelTest, HelpTopics) {
    IPtr<ILangsFileItems> items =
        FillText("jquery-9.0.0.js", test::ReadText(test::FixtureDir("jslibs") + "jquery-9.0.0.js"));
    auto* lib = GetLangsLibList()->GetLib<TJQueryLib>();
    // The two items cover both kinds of topic: "get" sits on jQuery itself and keeps the "jQuery."
    // prefix, while "b" was added through jQuery.fn.extend and is named without it.
    int32_t get = Child(items, "get", D(items)->JQueryIndex());
    int32_t b = Child(items, "b", D(items)->FnObjectIndex());
    ASSERT_GE(get, 0);
    ASSERT_GE(b, 0);
    std::string module, topic;
    // Without the setting: the module alone.
    EXPECT_TRUE(lib->GetItemModuleName(items.get(), get, module, topic));
    EXPECT_EQ(module, "jquery");
    EXPECT_EQ(topic, "");
    // Just the setting is written; no such help file is created. With a .chm path the topics take
    // the form "api/" plus the name plus ".html".
    WriteHelpSetting("jquery", Tmp.Path() + "/jquery.chm");
    EXPECT_TRUE(lib->GetItemModuleName(items.get(), get, module, topic));
    EXPECT_EQ(topic, "api/jQuery.get.html");
    EXPECT_TRUE(lib->GetItemModuleName(items.get(), b, module, topic));
    EXPECT_EQ(topic, "api/b.html");
    // A variable of the file's own is no part of the jQuery documentation, so the call returns
    // false.
    EXPECT_FALSE(lib->GetItemModuleName(items.get(), test::JsFillTest::Find(items, "o"), module, topic));
    // For a web address the topic is the bare name, without folder or extension.
    WriteHelpSetting("jquery", "https://api.jquery.com/");
    EXPECT_TRUE(lib->GetItemModuleName(items.get(), get, module, topic));
    EXPECT_EQ(topic, "jQuery.get");
}

// "jQuery.js" of the data folder takes its items from the set "Jq".
TEST_F(JQueryModelTest, DefinitionFileFromTheSharedSet) {
    IPtr<ILangsFile> file;
    GetLangsFilesList()->GetFile(GetDataFolder() + "jQuery.js", 0, file);
    ASSERT_TRUE(file);
    Files.push_back(file);
    EXPECT_TRUE(file->GetDefinition());
    EXPECT_EQ(file->GetDefinitionPriority(), 50);
    // The set supplies the items during this parse, so they are requested afterwards.
    ASSERT_TRUE(ParseFileItems(file, prPriorityEditor, nullptr, nullptr));
    IPtr<ILangsFileItems> items;
    file->GetItems(items);
    ASSERT_TRUE(dynamic_cast<TJQueryLib*>(items->GetLib()));
    std::string text = items->GetSourceText();
    // The length of the definition file serves as the completion position, which places both
    // requests behind all of its text.
    int32_t end = int32_t(test::ReadText(GetDataFolder() + "jQuery.js").size());
    // "$." must list the members of the function itself, and $("p"). further down those of the
    // object it returns, so the two requests check separate lists.
    std::vector<std::string> statics = Complete(items, end, "$.");
    EXPECT_TRUE(Has(statics, "ajax")) << testing::PrintToString(statics);
    EXPECT_TRUE(Has(statics, "each"));
    std::vector<std::string> methods = Complete(items, end, "$(\"p\").");
    EXPECT_TRUE(Has(methods, "addClass")) << testing::PrintToString(methods);
    int32_t cls = -1;
    // The class is told from other items called "jQuery" by its kind; if several matched, the last
    // would be kept.
    for (int32_t i = 0; i < items->Count(); ++i)
        if (items->GetItem(i)->Kind == ikClass && items->GetItem(i)->Name == "jQuery") cls = i;
    ASSERT_GE(cls, 0);
    // A method typed with its own class lets a chain such as addClass().addClass() keep
    // completing.
    EXPECT_EQ(items->GetItem(Child(items, "addClass", cls))->TypeName, "jQuery");
}

TEST_F(JQueryModelTest, BadInputFillsWithoutACrash) {
    // The calls break off at the bracket or inside a string, with and without a jQuery variable
    // before them. Even the empty text must get jQuery data, so here the file name is enough for
    // recognition.
    for (const char* text : {"jQuery.each(", "var jQuery = 1;\njQuery.each(", "jQuery.each(\"ajaxStart", ""}) {
        SCOPED_TRACE(text);
        IPtr<ILangsFileItems> items = FillText("jquery-9.0.1.js", text);
        EXPECT_TRUE(dynamic_cast<TJQueryLibData*>(items->GetLibData()));
    }
}

}  // namespace
}  // namespace orvik
