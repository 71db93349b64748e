// The React model over JSX files filled through the real parser tool (the built program): the
// component classes listed, the props of a class through its base, a prop's value, aliases, and
// the completion hook answering for the request's document.
#include "projects/react/react_model.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "libmodels/markup/dm_html.h"
#include "libmodels/markup/markup_opts.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/support/js_fill_fixture.h"
#include "parsers/support/tool_process_fixture.h"
#include "projects/gui/react_completion.h"
#include "documents/gui/services/common_child.h"
#include "editor/completion/completion_item_text.h"
#include "codemodel/items/item_links.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/lookup/locate_record.h"
#include "codemodel/parsing/parse_requests.h"

namespace orvik {
namespace {

const char* const kComponents = R"(import React from 'react';
class Base extends React.Component {
  title = "x";
  size = 3;
  render() { return <div/>; }
}
class Comp extends Base {
  color = "red";
  title = "y";
}
class Plain { width = 1; }
var Mod = { Inner: class extends React.Component { inner = 1; },
            Deep: { Lower: class extends React.Component { lower = 1; } } };
const Alias = Comp;
const Broken = Missing;
function f() { return <Comp color="a" />; }
)";

class ReactModelTest : public test::JsFillTest {
protected:
    void SetUp() override {
        JsFillTest::SetUp();
        SetJsTreeParser(nullptr);
        IpcToolHooks().Program = test::ToolProgram();
    }
    void TearDown() override {
        RemoveReactCompletion();
        CompletionItemInfo().FileItems = IPtr<ILangsFileItems>();
        ResetIpcTool(1);
        IpcToolHooks() = TIpcToolHooks();
        JsFillTest::TearDown();
    }
    static std::vector<std::string> Lines(const TStringListUTF8& list) {
        std::vector<std::string> r;
        for (int i = 0; i < list.Count(); ++i) r.push_back(list[i]);
        return r;
    }
    static std::vector<std::string> Names(const TStringListUTF8& list) {
        std::vector<std::string> r;
        for (int i = 0; i < list.Count(); ++i) r.push_back(GetCompletionItemName(list[i]));
        return r;
    }
};

TEST_F(ReactModelTest, ComponentsPropsAndValues) {
    IPtr<ILangsFileItems> items = FillFile(NewFile("app.jsx"), kComponents);
    ASSERT_TRUE(items);

    TStringListUTF8 list;
    ListReactComponents(items.get(), list, false);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Base", "Mod.Inner"}))
        << "a class two levels deep and one not deriving from React.Component are left out";
    list.Clear();
    ListReactComponents(items.get(), list, true);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Base", "Mod.Inner"}));

    const struct {
        const char* tag;
        std::vector<std::string> props;
    } cases[] = {
        {"Base", {"size", "title"}},
        {"Comp", {"color", "title", "size"}},  // its own first, the base's "title" not again
        {"Alias", {"color", "title", "size"}},
        {"Mod.Inner", {"inner"}},
        {"Broken", {}},
        {"Nothing", {}},
        {"Plain", {"width"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        list.Clear();
        GetReactComponentProps(c.tag, items.get(), list);
        std::vector<std::string> names = Names(list);
        std::vector<std::string> want = c.props;
        std::sort(names.begin(), names.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names, want);
    }

    // A prop's value: the text after the first "=", leading blank kept; the derived class's own.
    list.Clear();
    GetReactComponentProps("Comp", items.get(), list, "title");
    EXPECT_EQ(Lines(list), std::vector<std::string>{" \"y\""});
    list.Clear();
    GetReactComponentProps("Comp", items.get(), list, "size");
    EXPECT_EQ(Lines(list), std::vector<std::string>{" 3"});

    TLangsItemInfo info;
    info.FileItems = items;
    ASSERT_TRUE(FindReactComponent("Alias", info));
    ASSERT_TRUE(info.CurLocate->Items);
    EXPECT_EQ(info.CurLocate->Items->GetItem(info.CurLocate->ItemIndex)->Name, "Comp");
    EXPECT_FALSE(FindReactComponent("Nothing", info));
}

TEST_F(ReactModelTest, TheCompletionHookAnswersForTheRequestsDocument) {
    IPtr<ILangsFileItems> items = FillFile(NewFile("view.jsx"), kComponents);
    InstallReactCompletion();
    CompletionItemInfo().FileItems = items;
    const TReactCompletionHook hook = GetReactCompletionHook();
    ASSERT_TRUE(hook.AddComponentClasses && hook.AddComponentProps && hook.AddPropValues && hook.LocateComponent);
    TStringListUTF8 list;
    hook.AddComponentClasses(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Base", "Mod.Inner"}));
    list.Clear();
    hook.AddComponentProps("Base", list);
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    hook.AddPropValues("Base", "title", list);
    EXPECT_EQ(Lines(list), std::vector<std::string>{" \"x\""});
    RemoveReactCompletion();
    EXPECT_FALSE(GetReactCompletionHook().AddComponentClasses);
}

// A component whose base class lives in a file the document links: the base's props are
// offered after the class's own, each once, and a prop's value comes from the linked file.
TEST_F(ReactModelTest, PropsOfABaseClassInALinkedFile) {
    std::filesystem::create_directories(Tmp.Path() + "/src");
    test::WriteText(Tmp.Path() + "/src/base.jsx",
              "class Base extends React.Component {\n  title = \"x\";\n  size = 3;\n}\n");
    const std::string view = "/// <reference path=\"base.jsx\" />\n"
                             "class Comp extends Base {\n  color = \"red\";\n  size = 4;\n}\n";
    test::WriteText(Tmp.Path() + "/src/view.jsx", view);
    IPtr<ILangsFile> file;
    GetLangsFilesList()->GetFile(Tmp.Path() + "/src/view.jsx", 0, file);
    ASSERT_TRUE(file);
    Files.push_back(file);
    ASSERT_TRUE(ParseFileItems(file, prPriorityEditor, nullptr, nullptr));
    IPtr<ILangsFileItems> items;
    file->GetItems(items);
    ASSERT_TRUE(items);

    TStringListUTF8 list;
    GetReactComponentProps("Comp", items.get(), list);
    std::vector<std::string> names = Names(list);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"color", "size", "title"}));
    list.Clear();
    GetReactComponentProps("Comp", items.get(), list, "title");
    EXPECT_EQ(Lines(list), std::vector<std::string>{" \"x\""});
    list.Clear();
    GetReactComponentProps("Comp", items.get(), list, "size");
    EXPECT_EQ(Lines(list), std::vector<std::string>{" 4"}) << "the class's own declaration";
}

// The markup lookup at the caret in a JSX document: a component's tag locates its class with the
// tag and file as hint when it has no description; an attribute locates the prop, its own or the
// linked base class's, with its hint; an unknown prop locates nothing.
TEST_F(ReactModelTest, TheCaretLookupOfATagLocatesTheComponentAndItsProps) {
    std::filesystem::create_directories(Tmp.Path() + "/src");
    const std::string base = "class Base extends React.Component {\n  title = \"x\";\n}\n";
    test::WriteText(Tmp.Path() + "/src/base.jsx", base);
    const std::string view = "/// <reference path=\"base.jsx\" />\n"
                             "class Comp extends Base {\n  color = \"red\";\n}\n"
                             "function f() { return (<Comp color=\"a\" title=\"b\" nope=\"c\" />); }\n";
    test::WriteText(Tmp.Path() + "/src/view.jsx", view);
    IPtr<ILangsFile> file;
    GetLangsFilesList()->GetFile(Tmp.Path() + "/src/view.jsx", 0, file);
    ASSERT_TRUE(file);
    Files.push_back(file);
    ASSERT_TRUE(ParseFileItems(file, prPriorityEditor, nullptr, nullptr));
    IPtr<ILangsFileItems> items;
    file->GetItems(items);
    ASSERT_TRUE(items);
    items->SetSourceText(view);  // as the editor's document gives it
    InstallReactCompletion();

    const struct {
        const char* at;        // the caret stands after this text of the tag
        const char* located;   // the located item's name; empty: none
        const char* file;      // the file of the definition
        const char* declared;  // the definition's text at the located position
    } cases[] = {
        {"(<Co", "Comp", "view.jsx", "Comp extends"},
        {"<Comp col", "color", "view.jsx", "color ="},
        {"\"a\" tit", "title", "base.jsx", "title ="},
        {"\"b\" no", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        TLangsItemInfo info;
        info.SetFileItems(items);
        info.CaretPos = int32_t(view.find(c.at) + std::string(c.at).size());
        ASSERT_TRUE(HtmlCaretLookup(info));
        if (!*c.located) {
            EXPECT_TRUE(info.HintSignature.empty()) << info.HintSignature;
            continue;
        }
        ASSERT_TRUE(info.CurLocate->Rec);
        EXPECT_EQ(info.CurLocate->Rec->Name, c.located);
        EXPECT_EQ(GetFileName(info.DeclFile), c.file);
        const std::string& text = GetFileName(info.DeclFile) == "view.jsx" ? view : base;
        ASSERT_GE(info.DeclPos, 0);
        EXPECT_EQ(text.substr(size_t(info.DeclPos), std::string(c.declared).size()), c.declared);
        EXPECT_NE(info.HintSignature.find(c.located), std::string::npos) << info.HintSignature;
    }
    TLangsItemInfo tag;
    tag.SetFileItems(items);
    tag.CaretPos = int32_t(view.find("(<Co") + 4);
    ASSERT_TRUE(HtmlCaretLookup(tag));
    EXPECT_EQ(tag.HintDescription, "Comp  " + Tmp.Path() + "/src/view.jsx") << "no description: the tag and its file";
    EXPECT_EQ(tag.DeclCaretLine, 2);
}

// The items linked to a class (its base references) give their props too, in order, up to the
// first link that cannot be reached; a prop of a link is located as the class's own are.
TEST_F(ReactModelTest, PropsOfTheItemsLinkedToAClass) {
    const std::string text = "class Base extends React.Component { title = 1; }\n"
                             "class Comp extends Base { color = 2; }\n"
                             "class First { extra = 3; }\n"
                             "class Second { more = 4; }\n";
    IPtr<ILangsFileItems> items = FillFile(NewFile("links.jsx"), text);
    ASSERT_TRUE(items);
    const auto classNamed = [&](const std::string& name) {
        for (int32_t i = 0; i < items->Count(); ++i)
            if (items->GetItem(i)->Name == name && items->GetItem(i)->Kind == ikClass) return i;
        return int32_t(-1);
    };
    const int32_t comp = classNamed("Comp"), first = classNamed("First"), second = classNamed("Second");
    ASSERT_GE(comp, 0);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    TLangsVarInfRec& rec = *items->GetItem(comp);
    const auto props = [&] {
        TStringListUTF8 list;
        GetReactComponentProps("Comp", items.get(), list);
        std::vector<std::string> names = Names(list);
        std::sort(names.begin(), names.end());
        return names;
    };
    AddItemBaseRef(rec, items.get(), items, first);
    EXPECT_EQ(props(), (std::vector<std::string>{"color", "extra", "title"}));
    TLangsItemInfo info;
    info.SetFileItems(items);
    ASSERT_TRUE(FindReactProp("Comp", "extra", info));
    EXPECT_EQ(info.CurLocate->Rec->Name, "extra");
    EXPECT_FALSE(FindReactProp("Comp", "more", info));

    // A link that cannot be reached ends the search: the one after it is not asked.
    AddItemBaseRef(rec, items.get(), items, items->Count() + 10);
    AddItemBaseRef(rec, items.get(), items, second);
    EXPECT_EQ(props(), (std::vector<std::string>{"color", "extra", "title"}));
    EXPECT_FALSE(FindReactProp("Comp", "more", info));
}

}  // namespace
}  // namespace orvik
