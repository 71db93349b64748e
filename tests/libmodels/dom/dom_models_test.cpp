/*
 * Checks the DOM and ECMAScript models directly, on small definition stores built item by item,
 * with no caret scan and no parser. The file helper and the library data are attached to a store,
 * LocateSpecialItems finds the methods that need special treatment, and the tests then ask for the
 * context or the completion of a call described by hand. Ids come from a list the fixture owns and
 * installs as the shared one, so it must be taken out again before the fixture goes. The first
 * test needs no store, as it classifies calls by their path text alone.
 */
#include "libmodels/dom/dom_models.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "editor/completion/completion_item_text.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/dom/element_ids.h"
#include "libmodels/markup/dm_html.h"
#include "support/code_model_fixture.h"
#include "support/test_util.h"

namespace orvik {
namespace {

// Tells the property-defining calls of Object apart by receiver, method and the place of the
// object literal among the arguments.
TEST(EcmaScriptLib, ClassifiesObjectCalls) {
    struct Case {
        const char* Object;
        const char* Method;
        const char* Args;
        bool Found;
        uint8_t Kind;
    };
    // In the accepted rows the literal is the third argument of defineProperty and the second of
    // create and defineProperties. The refused rows lack it, have it one place too early, or use a
    // receiver other than Object.
    const Case cases[] = {
        {"Object", "defineProperty", "o, 'a', {get: f}", true, 2}, {"Object", "create", "proto, {a: {}}", true, 3},
        {"Object", "defineProperties", "o, {a: {}}", true, 1},     {"Object", "create", "proto", false, 0},
        {"Object", "defineProperty", "o, {a: 1}", false, 0},       {"Thing", "create", "a, b", false, 0},
    };
    TEcmaScriptLib lib;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Method) + "(" + c.Args + ")");
        // The path has two segments, the receiver and then the call, whose arguments are kept as
        // raw text and which is marked by the opening parenthesis.
        TStatementInfo statement;
        statement.Path->InsertSegment(c.Object, "", -1, 0);
        statement.Path->InsertSegment(c.Method, c.Args, -1, '(');
        // A refused call must end with kind 0 as well as a false result, and both are compared.
        uint8_t kind = 0;
        EXPECT_EQ(lib.ClassifyPathCall(nullptr, &statement, kind), c.Found);
        EXPECT_EQ(kind, c.Kind);
    }
}

// Definition stores built by hand, bound to the DOM models as their helpers bind them.
class DomModelsTest : public test::CodeModelTest {
protected:
    void SetUp() override {
        // The build's data folder is linked under the temporary program folder, so paths below
        // that folder reach the generated data without copying it.
        std::filesystem::create_directory_symlink(ORVIK_BINARY_DIR "/data", Dir.Path() + "/data");
        SetProgramFolder(Dir.Path() + "/");
        RegisterDomModels();
        SetElementByIdList(&Ids);
    }
    void TearDown() override {
        // The shared pointer refers to the Ids member, which is destroyed with the fixture, so it
        // is cleared first.
        SetElementByIdList(nullptr);
        test::CodeModelTest::TearDown();
        FreeDmHtml();
        SetProgramFolder("");
    }
    // The options index is the same 6 that the script files here are created with; a parent of -1
    // puts the item at the top level.
    int32_t Add(const IPtr<ILangsFileItems>& items, const std::string& name, int32_t parent, uint8_t kind) {
        return items->AddItem(name, parent, GetLangsOptsList()->GetOpts(6), kind);
    }
    // HTML.js's store: HTMLDocument with its two methods and a few element classes.
    IPtr<ILangsFileItems> HtmlDefinitions() {
        IPtr<ILangsFile> f = NewFile(Dir.Path() + "/data/HTML.js", 6);
        IPtr<ILangsFileItems> items = Items(f);
        THtmlFileHelper helper(f);
        // The helper prepares the store before any item is added, as it would ahead of a real
        // fill.
        helper.BeforeFill(items);
        Doc = Add(items, "HTMLDocument", -1, ikClass);
        ById = Add(items, "getElementById", Doc, ikMethod);
        Create = Add(items, "createElement", Doc, ikMethod);
        for (const char* cls : {"HTMLTdElement", "HTMLHeadingElement", "HTMLDivElement"})
            Classes[cls] = Add(items, cls, -1, ikClass);
        Window = Add(items, "window", -1, ikVar);
        // The special methods can be located only once they are in the store, so this comes after
        // the last item.
        items->GetLibData()->LocateSpecialItems();
        return items;
    }
    // Describes a call such as document.createElement("td") as if a scan had found it: the current
    // item is the method, and the path holds the receiver and the call. The arguments keep their
    // quotes. Segments are cleared first, so one item info can serve several calls.
    void Call(TLangsItemInfo& info, const IPtr<ILangsFileItems>& items, int32_t method, const std::string& args) {
        info.LinkedFiles = {items};
        info.CurLocate->Items = items;
        info.CurLocate->ItemIndex = method;
        info.Path->ClearSegments();
        info.Path->InsertSegment("document", "", -1, 0);
        info.Path->InsertSegment(method == Create ? "createElement" : "getElementById", args, -1, '(');
    }
    TempDir Dir;
    TElementByIdList Ids;
    // These stay -1 until HtmlDefinitions has run, so a test must build the store before using
    // them.
    int32_t Doc = -1, ById = -1, Create = -1, Window = -1;
    // Reading a class that HtmlDefinitions did not add would insert 0 instead of failing, so names
    // used in the tests must match its list.
    std::map<std::string, int32_t> Classes;
};

// Resolving a call moves the current item from the method to the class of the element it returns,
// which is why the tests compare ItemIndex with the class items.
TEST_F(DomModelsTest, ElementTypesOfCalls) {
    IPtr<ILangsFileItems> items = HtmlDefinitions();
    auto* data = dynamic_cast<THtmlDomLibData*>(items->GetLibData());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->DocumentTypeName, "HTMLDocument");
    EXPECT_EQ(data->GetElementByIdItem, ById);
    EXPECT_EQ(data->CreateElementItem, Create);
    const std::pair<const char*, const char*> tags[] = {{"\"td\"", "HTMLTdElement"}, {"'h3'", "HTMLHeadingElement"}};
    for (const auto& [arg, type] : tags) {
        TLangsItemInfo info;
        Call(info, items, Create, arg);
        uint8_t kind = 0;
        ASSERT_TRUE(data->GetSpecialContext(info, 1, kind)) << arg;
        EXPECT_EQ(info.CurLocate->ItemIndex, Classes[type]) << arg;
    }
    // The id comes from a file that is not among the linked files of the call, so its type can be
    // found only in the id list.
    IPtr<ILangsFile> page = NewFile(Dir.Path() + "/other.html", 1);
    Ids.AddId(page, "x", "HTMLDivElement");
    TLangsItemInfo info;
    Call(info, items, ById, "\"x\"");
    uint8_t kind = 0;
    ASSERT_TRUE(data->GetSpecialContext(info, 1, kind));
    EXPECT_EQ(info.CurLocate->ItemIndex, Classes["HTMLDivElement"]);
    // Either of the two bits in 0x300 is enough: flags of 0x100 alone would pass.
    EXPECT_TRUE(info.Path->Flags & 0x300);
}

TEST_F(DomModelsTest, IdsAndTagsOfferedInsideTheCalls) {
    IPtr<ILangsFileItems> items = HtmlDefinitions();
    auto* data = dynamic_cast<THtmlDomLibData*>(items->GetLibData());
    IPtr<ILangsFile> page = NewFile(Dir.Path() + "/page.html", 1);
    Ids.AddId(page, "main", "HTMLDivElement");
    Ids.AddId(page, "nav", "HTMLElement");
    TLangsItemInfo info;
    // A lone opening quote stands for a caret inside an unfinished argument.
    Call(info, items, ById, "\"");
    TCodeCompletionRec request;
    ASSERT_TRUE(data->FillSpecialCompletion(info, request));
    EXPECT_TRUE(request.Handled);
    // The id entries are compared as they stand, in order, whereas the tag entries below need
    // their name extracted.
    EXPECT_EQ(request.List().ToArray(), (std::vector<std::string>{"main", "nav"}));
    Call(info, items, Create, "\"");
    // A new request keeps the ids just offered out of the tag list.
    TCodeCompletionRec tags;
    ASSERT_TRUE(data->FillSpecialCompletion(info, tags));
    bool td = false;
    for (int i = 0; i < tags.List().Count(); ++i) td = td || GetCompletionItemName(tags.List()[i]) == "td";
    EXPECT_TRUE(td);
}

TEST_F(DomModelsTest, ThisIsTheWindowAndObjectMethods) {
    IPtr<ILangsFileItems> items = HtmlDefinitions();
    THtmlFileHelper helper(nullptr);
    // HtmlDefinitions adds no item called this, so the alias found below must come from AfterFill.
    helper.AfterFill(items);
    TLangsVarInfArray all;
    items->GetItems(all);
    bool found = false;
    for (const TLangsVarInfRec& r : all)
        if (r.Name == "this") {
            found = true;
            EXPECT_EQ(r.Kind, ikAlias);
            EXPECT_TRUE(r.Flags & 0x8000000);
        }
    EXPECT_TRUE(found);

    IPtr<ILangsFile> f = NewFile(Dir.Path() + "/EcmaScript.js", 6);
    IPtr<ILangsFileItems> ecma = Items(f);
    // No file helper takes part here, so the library is bound to the store by hand before its data
    // can be asked for.
    ecma->AddLib(GetLangsLibList()->GetLib<TEcmaScriptLib>(), true);
    const int32_t object = Add(ecma, "Object", -1, ikClass);
    const int32_t define = Add(ecma, "defineProperty", object, ikMethod);
    const int32_t create = Add(ecma, "create", object, ikMethod);
    auto* data = dynamic_cast<TEcmaScriptLibData*>(ecma->GetLibData());
    ASSERT_TRUE(data);
    data->LocateSpecialItems();
    TLangsItemInfo info;
    // Only the presence of a filler counts on this path, so the address of a plain int is enough
    // to act as a running fill.
    int filler = 0;
    info.Filler = &filler;
    info.CurLocate->Items = ecma;
    // The kinds agree with the table of the first test: 2 for defineProperty and 3 for create.
    for (auto [item, expected] : {std::pair{define, 2}, std::pair{create, 3}}) {
        info.CurLocate->ItemIndex = item;
        uint8_t kind = 0;
        EXPECT_TRUE(data->GetSpecialContext(info, 1, kind));
        EXPECT_EQ(kind, expected);
    }
    info.Filler = nullptr;  // outside a fill the calls are ordinary
    uint8_t kind = 0;
    // The return value is left unchecked on purpose; what matters is that the kind stays 0.
    data->GetSpecialContext(info, 1, kind);
    EXPECT_EQ(kind, 0);
}

}  // namespace
}  // namespace orvik
