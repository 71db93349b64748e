// Completion list filling: which listing the caret gets, in the fixed order; Python imports over
// the parsed-file cache; the decoration of an accepted name; item names of one kind.
#include "codemodel/listing/completion_filling.h"
#include "codemodel/listing/member_listing.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/completion/completion_type_data.h"
#include "codemodel/items/completion_filters.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/startup/code_model_startup.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/strings.h"
#include "support/user_env_fixture.h"
#include "tests/codemodel/listing/listing_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvik;
using namespace orvik::test;

namespace {

// The fixture swaps the keyword lists of the JavaScript and VBScript options for short known ones.
// A keyword such as "var" in a result then shows that keywords were listed, and its absence shows
// that the listing ended before them.
class CompletionFillingTest : public ListingTest {
protected:
    void SetUp() override {
        ListingTest::SetUp();
        Js = CaseOpts();
        Vbs = NoCaseOpts();
        // The lists are copied before they are overwritten, because the options are changed in
        // place through pointers. TearDown writes these copies back so that later tests see the
        // full lists.
        FJsKeys = Js->Keywords;
        FVbsKeys = Vbs->Keywords;
        Js->Keywords = {"class", "extends", "from", "import", "new", "return", "this", "var"};
        Vbs->Keywords = {"dim", "new", "set"};
    }
    // Undoes what a test may have left in shared state. The hook has to be cleared as well as the
    // keywords: the type chooser test installs a lambda that captures a local string by reference,
    // and calling it after that test would touch a dead variable.
    void TearDown() override {
        Js->Keywords = FJsKeys;
        Vbs->Keywords = FVbsKeys;
        StoredCompletionTypeHook = nullptr;
        ListingTest::TearDown();
    }
    // Runs one completion: it takes item info for the file, sets the statement before the caret,
    // fills the request and returns the listed names in order. The caller owns the request, so
    // flags such as TypeScriptMode or NoDecoration can be checked afterwards. Use a fresh request
    // for each call, as all tests here do.
    std::vector<std::string> Fill(const IPtr<ILangsFile>& f, const std::string& statement,
                                  TCodeCompletionRec& request) {
        auto ii = Info(f);
        Statement(*ii, statement);
        FillResolverCompletion(*ii, request);
        return Names(request.List());
    }
    static bool Contains(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    TCustomLangOpts* Js = nullptr;
    TCustomLangOpts* Vbs = nullptr;

private:
    std::vector<std::string> FJsKeys, FVbsKeys;
};

TEST_F(CompletionFillingTest, JavaScriptListingsInTheirOrder) {
    IPtr<ILangsFile> f = NewFile("/t/order.js");
    // The items differ in just what the filters look at: a value type of object or number, a
    // function, a class, and two variables with items below them. "ns" owns a property, "lib" owns
    // a function, a class and a property.
    Rec(f, Add(f, "objVal", ikVar))->ValueType = vtObject;
    Rec(f, Add(f, "num", ikVar))->ValueType = vtNumber;
    Add(f, "fn", ikFunction);
    Add(f, "Klass", ikClass);
    int32_t ns = Add(f, "ns", ikVar);
    Add(f, "inner", ikProperty, ns);
    int32_t lib = Add(f, "lib", ikVar);
    Add(f, "makeThing", ikFunction, lib);
    std::string thing = "Thing";
    Items(f)->FindOrAddClass(thing, OptsOf(f), lib, 0, true);
    Add(f, "setting", ikProperty, lib);
    // The present and absent names are samples, so a row does not fix the whole list. For instance
    // "class A extends " must offer Klass and also ns, a variable with a member, but not fn. After
    // "extends lib." the function and the class below lib pass while the property "setting" is
    // dropped, and this is the one row that expects TypeScriptMode.
    struct Case {
        const char* statement;
        std::vector<std::string> present, absent;
        bool typeScript;
    } cases[] = {
        {"x = new ", {"objVal"}, {"num", "fn", "new", "Klass"}, false},
        {"new ", {"objVal", "num", "fn", "new", "var"}, {"this"}, false},
        {"class A extends ", {"Klass", "ns"}, {"num", "fn", "objVal", "var"}, false},
        {"class A extends lib.", {"makeThing", "Thing"}, {"setting", "num"}, true},
        {"var o = {name: ", {"num", "fn"}, {"var", "new"}, false},
        {"num", {"num", "fn", "Klass", "var"}, {"this"}, false},
    };
    for (const Case& c : cases) {
        TCodeCompletionRec request;
        std::vector<std::string> names = Fill(f, c.statement, request);
        for (const std::string& n : c.present) EXPECT_TRUE(Contains(names, n)) << c.statement << ": " << n;
        for (const std::string& n : c.absent) EXPECT_FALSE(Contains(names, n)) << c.statement << ": " << n;
        // A name can be reached by more than one step of the filling, for example as an item of
        // the file and again in a later listing. Each name must still appear once.
        for (const std::string& n : names)
            EXPECT_EQ(std::count(names.begin(), names.end(), n), 1) << c.statement << ": " << n << " once";
        EXPECT_EQ(request.TypeScriptMode, c.typeScript) << c.statement;
        EXPECT_FALSE(request.NoDecoration) << c.statement;
    }
}

TEST_F(CompletionFillingTest, MembersAfterADotAlongTypesOfADefinitionFile) {
    IPtr<ILangsFile> f = NewFile("/t/page.js");
    IPtr<ILangsFile> dom = NewFile("/t/dom.js");
    // The types live in a second file marked as a definition file and linked to the page, so that
    // resolving has to cross from one file to the other.
    dom->SetDefinition(true);
    int32_t document = Add(dom, "Document", ikClass);
    int32_t body = Add(dom, "body", ikProperty, document);
    // The chain runs by type names, not by item indexes: "document" has the type Document, its
    // member body has the type HTMLElement, and that class names Node as its base. Completing
    // "document.body." therefore ends with tagName and nodeName.
    Rec(dom, body)->TypeName = "HTMLElement";
    Rec(dom, body)->ValueType = vtObject;
    int32_t node = Add(dom, "Node", ikClass);
    Add(dom, "nodeName", ikProperty, node);
    int32_t element = Add(dom, "HTMLElement", ikClass);
    Rec(dom, element)->SetClassName("Node");
    Add(dom, "tagName", ikProperty, element);
    int32_t doc = Add(dom, "document", ikVar);
    Rec(dom, doc)->TypeName = "Document";
    Rec(dom, doc)->ValueType = vtObject;
    Link(f, dom);
    TCodeCompletionRec request;
    std::vector<std::string> names = Fill(f, "document.body.", request);
    // The whole vector is compared, so this fixes the order, own members before inherited ones,
    // and also shows that no keywords or file items are mixed in after a dot.
    EXPECT_EQ(names, (std::vector<std::string>{"tagName", "nodeName"})) << "the class, then its base by name";
    TCodeCompletionRec first;
    EXPECT_EQ(Fill(f, "document.", first), (std::vector<std::string>{"body"}));
    // A function value gets the members of Function; an object with members of its own only those.
    int32_t function = Add(dom, "Function", ikClass);
    Add(dom, "call", ikMethod, function);
    Add(f, "fn", ikFunction);
    int32_t literal = Add(f, "literal", ikVar);
    Add(f, "own", ikProperty, literal);
    // The variable gets both a member of its own and the type name Document. The expected list
    // holds "own" alone, so the type's "body" must not be added when own members exist.
    Rec(f, literal)->TypeName = "Document";
    TCodeCompletionRec fn, obj;
    EXPECT_EQ(Fill(f, "fn.", fn), (std::vector<std::string>{"call"}));
    EXPECT_EQ(Fill(f, "literal.", obj), (std::vector<std::string>{"own"}));
}

TEST_F(CompletionFillingTest, TheScopeAtTheCaretDecidesTheListing) {
    struct Case {
        uint8_t kind;
        std::vector<std::string> present, absent;
        bool objectScope;
    } cases[] = {
        {8, {"alpha", "beta"}, {"outside", "var"}, true},
        {9, {"alpha", "beta"}, {"outside", "var"}, true},
        {10, {"outside"}, {"var"}, false},
    };
    // The counter gives each case a file of its own, so the scope range added for one kind cannot
    // affect the next.
    int n = 0;
    for (const Case& c : cases) {
        IPtr<ILangsFile> f = NewFile("/t/scope" + std::to_string(n++) + ".js");
        int32_t cfg = Add(f, "cfg", ikVar);
        Add(f, "alpha", ikProperty, cfg);
        Add(f, "beta", ikMethod, cfg);
        Add(f, "outside", ikVar);
        // The range belongs to cfg and runs from 10 to 100. The info below is taken at 50, inside
        // it, so the kind of the range is the one thing that varies between the cases.
        Items(f)->AddScopeRange(-1, cfg, c.kind, nullptr, 0, 10, 100, nullptr);
        auto ii = Info(f, 50);
        Statement(*ii, "a");
        TCodeCompletionRec request;
        FillResolverCompletion(*ii, request);
        std::vector<std::string> names = Names(request.List());
        for (const std::string& s : c.present) EXPECT_TRUE(Contains(names, s)) << int(c.kind) << ": " << s;
        for (const std::string& s : c.absent) EXPECT_FALSE(Contains(names, s)) << int(c.kind) << ": " << s;
        // Both flags go together: for kinds 8 and 9 the members of cfg are listed alone and
        // accepted names stay undecorated, while kind 10 gives the ordinary names with both flags
        // off.
        EXPECT_EQ(request.AllMembers, c.objectScope) << int(c.kind);
        EXPECT_EQ(request.NoDecoration, c.objectScope) << int(c.kind);
    }
}

TEST_F(CompletionFillingTest, ValuesBeforeNames) {
    IPtr<ILangsFile> f = NewFile("/t/values.js");
    // The variable keeps its value line in ExtraText2, the functions in ExtraText1. "b=" yields
    // true and false and ends the listing, so "plain" is missing after "flag = ". The line
    // "red,green" has no "=", and there the ordinary names follow the values.
    Rec(f, Add(f, "flag", ikVar))->EditRare().ExtraText2 = "b=";
    Rec(f, Add(f, "plain", ikVar))->ValueType = vtNumber;
    Rec(f, Add(f, "pick", ikFunction))->EditRare().ExtraText1 = "b=";
    Rec(f, Add(f, "shade", ikFunction))->EditRare().ExtraText1 = "red,green";
    Add(f, "free", ikFunction);
    struct Case {
        const char* statement;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"flag = ", {"true", "false"}, {"plain", "var"}},
        {"plain = ", {"plain", "flag", "var"}, {"true"}},  // no values: the names follow
        {"pick(", {"true", "false"}, {"plain", "var"}},
        {"shade(", {"red", "green", "plain"}, {}},  // a bare value line does not end the listing
        {"free(", {"plain", "var"}, {"red"}},
    };
    for (const Case& c : cases) {
        TCodeCompletionRec request;
        std::vector<std::string> names = Fill(f, c.statement, request);
        for (const std::string& n : c.present) EXPECT_TRUE(Contains(names, n)) << c.statement << ": " << n;
        for (const std::string& n : c.absent) EXPECT_FALSE(Contains(names, n)) << c.statement << ": " << n;
    }
}

TEST_F(CompletionFillingTest, ModuleNamesOfAnImport) {
    int tag = 0;
    // The handler stands in for whoever supplies module names: the event passes the request as
    // untyped data, and the handler adds one name to its list. The address of tag identifies the
    // registration, so it must be removed before tag goes out of scope.
    RegisterAppEvent(LangsModuleNamesEvent(), AppEventProc(&tag, "modules", [](void* data, bool&, int&) {
        static_cast<TCodeCompletionRec*>(data)->List().Add("fs");
    }));
    for (const char* name : {"/t/imp.js", "/t/imp.ts"}) {
        IPtr<ILangsFile> f = NewFile(name);
        Add(f, "local", ikVar);
        TCodeCompletionRec request;
        // The exact list shows that nothing but the event's names is offered here, not even the
        // file's own "local".
        EXPECT_EQ(Fill(f, "import { a } from ", request), (std::vector<std::string>{"fs"})) << name;
        EXPECT_EQ(request.TypeScriptMode, EndsWith(".ts", name)) << name;
        TCodeCompletionRec other;
        // The handler is still registered at this point, so a missing "fs" means the event was not
        // raised for a member that happens to be called "from".
        EXPECT_FALSE(Contains(Fill(f, "x = a.from ", other), "fs")) << "'from' outside an import";
    }
    UnregisterAppEventObject(&tag);
}

TEST_F(CompletionFillingTest, VBScriptSetActsAsNewOutsideCalls) {
    IPtr<ILangsFile> f = NewFile("/t/set.vbs", 5);
    Rec(f, Add(f, "objVal", ikVar))->ValueType = vtObject;
    Rec(f, Add(f, "num", ikVar))->ValueType = vtNumber;
    // With "Set x = " the listing keeps to object values, as after "new" in JavaScript, so objVal
    // stays and num is dropped. Inside the parentheses of "f(" an argument may be of any type, and
    // num comes back.
    TCodeCompletionRec set;
    std::vector<std::string> names = Fill(f, "Set x = ", set);
    EXPECT_TRUE(Contains(names, "objVal"));
    EXPECT_FALSE(Contains(names, "num"));
    TCodeCompletionRec call;
    names = Fill(f, "Set x = f(", call);
    EXPECT_TRUE(Contains(names, "num"));
    // The fixture stores the keyword as "dim", so the capital letter must come from the filling
    // itself.
    EXPECT_TRUE(Contains(names, "Dim")) << "VBScript keywords start upper-case";
}

TEST_F(CompletionFillingTest, TheTypeChooserForAValueOfUnknownType) {
    IPtr<ILangsFile> f = NewFile("/t/chooser.js");
    IPtr<ILangsFile> defs = NewFile("/t/dom.js");
    defs->SetDefinition(true);
    // The display name is what the chooser shows after the class, giving "Element : DOM". It is
    // kept outside the file object, by file name, and so has to be reset by the test.
    SetFileDisplayName(defs->GetFileName(), "DOM");
    int32_t element = Add(defs, "Element", ikClass);
    Add(defs, "tagName", ikProperty, element);
    Link(f, defs);
    std::string asked;
    // The hook receives the text before the dot and writes the name of a stored type. Returning
    // true tells the filling that a type was found, and its members are then listed.
    StoredCompletionTypeHook = [&asked](TLangsItemInfo&, const std::string& text, std::string& type) {
        asked = text;
        type = "Element";
        return true;
    };
    TCodeCompletionRec request;
    std::vector<std::string> names = Fill(f, "mystery.", request);
    // The reset comes before the checks because a failing ASSERT leaves the test at once and would
    // skip it.
    SetFileDisplayName(defs->GetFileName(), "");
    EXPECT_EQ(asked, "mystery");
    // This is an ASSERT because the next lines read entries by index. The list needs at least the
    // "__NONE__" entry and one class.
    ASSERT_GE(request.TypeChooser->Count(), 2);
    EXPECT_EQ(request.TypeChooser->Get(0), "__NONE__");
    EXPECT_EQ(request.TypeChooser->Get(request.SelectedType), "Element : DOM");
    EXPECT_TRUE(Contains(names, "tagName")) << "the stored type's members";
}

TEST_F(CompletionFillingTest, PythonImportListsSubmodulesAndMembersBare) {
    // This test works with real files through the global files list, so it starts from a new list
    // and frees it again at the end.
    FreeLangsFilesList();
    CreateLangsFilesList();
    TIsolatedUser user;
    std::string folder = user.Tmp.Path() + "/src/";
    TIsolatedUser::WriteFile(folder + "main.py", "from pkg import \n");
    TIsolatedUser::WriteFile(folder + "pkg.py", "def member(): pass\n");
    IPtr<ILangsFile> main, pkg;
    GetLangsFilesIntf()->GetFile(folder + "main.py", 0, main);
    GetLangsFilesIntf()->GetFile(folder + "pkg.py", 0, pkg);
    ASSERT_TRUE(main && pkg);
    TCustomLangLib* lib = GetLangsLibList()->GetLib<TCustomLangLib>();
    IPtr<ILangsFileItems> pkgItems;
    pkg->GetItems(pkgItems);
    pkgItems->GetObject()->ReadOnly = false;
    // The package's items are prepared by hand in a fixed order: add the library, initialise its
    // data, then read ExportIndex. The member is placed below that index, which has no use until
    // the initialisation has set it.
    pkgItems->AddLib(lib, true);
    {
        TLangsItemInfo prep;
        prep.SetFileItems(pkgItems);
        lib->InitFileItems(prep);
    }
    TCustomLangLibData* pkgData = pkgItems->GetLibData();
    ASSERT_TRUE(pkgData && pkgItems->IsValidIndex(pkgData->ExportIndex));
    pkgItems->AddItem("member", pkgData->ExportIndex, nullptr, ikFunction);
    IPtr<ILangsFileItems> mainItems;
    main->GetItems(mainItems);
    // The statement names the module as "pkg" while the file on disk is pkg.py. The extension set
    // here bridges the two.
    mainItems->GetLibData()->DefaultExt = ".py";
    int tag = 0;
    RegisterAppEvent(LangsModuleNamesEvent(), AppEventProc(&tag, "submodules", [](void* data, bool&, int&) {
        static_cast<TCodeCompletionRec*>(data)->List().Add("submodule");
    }));
    TLangsItemInfo ii;
    ii.SetFileItems(mainItems);
    ii.SetLanguage(9);
    // The options are built locally, with the same language number 9 that the item info gets, so
    // the shared options of the fixture are left alone.
    TCustomLangOpts python;
    python.LangKind = 9;
    python.CaseSensitive = true;
    python.Keywords = {"from", "import"};
    ii.Opts = &python;
    Statement(ii, "from pkg import ");
    TCodeCompletionRec request;
    FillResolverCompletion(ii, request);
    // The handler is removed right after the fill, before the checks, since it is tied to the
    // local tag.
    UnregisterAppEventObject(&tag);
    std::vector<std::string> names = Names(request.List());
    EXPECT_TRUE(Contains(names, "submodule"));
    EXPECT_TRUE(Contains(names, "member"));
    EXPECT_TRUE(request.NoDecoration);
    // To resolve the module, its part of the statement is put into DirectiveText for a while. The
    // caller's item info must come back with that text empty again.
    EXPECT_EQ(ii.DirectiveText, "") << "the module part is taken off again";
    // The references to files and items are dropped first, so that none outlives the list that is
    // freed next. Events posted meanwhile are waited for before the test ends.
    main = pkg = nullptr;
    mainItems = pkgItems = nullptr;
    FreeLangsFilesList();
    WaitForPostedEvents();
}

TEST_F(CompletionFillingTest, DecorateAcceptedName) {
    IPtr<ILangsFile> js = NewFile("/t/d.js");
    IPtr<ILangsFile> vbs = NewFile("/t/d.vbs", 5);
    IPtr<ILangsFile> cpp = NewFile("/t/d.cpp", 13);
    int32_t fn = Add(js, "f", ikFunction);
    int32_t jsProp = Add(js, "p", ikProperty);
    int32_t vbsProp = Add(vbs, "p", ikProperty);
    int32_t vbsSub = Add(vbs, "s", ikSub);
    int32_t vbsFn = Add(vbs, "g", ikFunction);
    // Parameters decide for VBScript: g with "(a, b)" becomes "g()", while the sub without any
    // stays bare. The JavaScript function has no parameters recorded and still gets its
    // parentheses.
    Rec(vbs, vbsFn)->Params = "(a, b)";
    int32_t cppProp = Add(cpp, "p", ikProperty);
    struct Case {
        const char* what;
        IPtr<ILangsFile> file;
        int32_t item;
        // The key is the one that accepted the name, and next is the character already standing
        // after the caret, with '\0' for none. A following "(" stops a second pair of parentheses;
        // a following blank or "]" stops the " = " of a property.
        char key, next;
        const char* firstKeyword;
        bool afterOperator;
        const char* text;
        // Counts how many characters the caret moves back from the end of the text. For f("") it
        // is 2, which puts the caret between the quotes; for "p = []" it is 1, between the
        // brackets; for f() accepted with "." it is 0, so the dot lands behind the call.
        int32_t back;
    } cases[] = {
        {"function with Enter", js, fn, '\r', '\0', "", false, "f()", 1},
        {"function with '.'", js, fn, '.', '\0', "", false, "f()", 0},
        {"function with '\"'", js, fn, '"', '\0', "", false, "f(\"\")", 2},
        {"function before '('", js, fn, '\r', '(', "", false, "f", 0},
        {"JavaScript property after an operator", js, jsProp, '\r', '\0', "", true, "p", 0},
        {"VBScript property with '['", vbs, vbsProp, '[', '\0', "", false, "p = []", 1},
        {"VBScript property after an assignment", vbs, vbsProp, '\r', '\0', "", true, "p", 0},
        {"VBScript sub without parameters", vbs, vbsSub, '\r', '\0', "", false, "s", 0},
        {"VBScript function with parameters", vbs, vbsFn, '\r', '\0', "", false, "g()", 1},
        {"VBScript function accepted with a blank", vbs, vbsFn, ' ', '\0', "", false, "g", 0},
        {"C property in a return statement", cpp, cppProp, '\r', '\0', "RETURN", false, "p", 0},
        {"C property elsewhere", cpp, cppProp, '\r', '\0', "", false, "p = ", 0},
        {"C property with '('", cpp, cppProp, '(', '\0', "", false, "p = ()", 1},
        {"property before a blank", cpp, cppProp, '\r', ' ', "", false, "p", 0},
        {"nothing located", js, -1, '\r', '\0', "", false, "name", 0},
        {"function with a single quote", js, fn, '\'', '\0', "", false, "f('')", 2},
        {"JavaScript property with '{'", js, jsProp, '{', '\0', "", false, "p = {}", 1},
        {"JavaScript property in a return statement", js, jsProp, '\r', '\0', "RETURN", false, "p", 0},
        {"JavaScript property after a lower-case return", js, jsProp, '\r', '\0', "return", false, "p = ", 0},
        {"VBScript property in a return statement", vbs, vbsProp, '\r', '\0', "RETURN", false, "p = ", 0},
        {"property accepted with '='", cpp, cppProp, '=', '\0', "", false, "p", 0},
        {"property before ']'", cpp, cppProp, '\r', ']', "", false, "p", 0},
    };
    for (const Case& c : cases) {
        auto ii = Info(c.file);
        // With item -1 nothing is located, and the plain text "name" must come back unchanged with
        // an ItemIndex of 0.
        if (c.item >= 0) SetItemRef(*ii->CurLocate, c.item, Items(c.file), 0);
        // The keyword is compared in upper case: "RETURN" suppresses the " = " for JavaScript and
        // C, while "return" does not. In VBScript it has no effect, so the property still becomes
        // "p = ".
        ii->DefInfo.FirstKeyword = c.firstKeyword;
        ii->DefInfo.AfterOperator = c.afterOperator;
        std::string text = c.item >= 0 ? Rec(c.file, c.item)->Name : "name";
        // Starting from -1 proves that the function writes the value itself, even in the rows that
        // expect 0.
        int32_t back = -1;
        DecorateAcceptedName(text, back, *ii, c.key, c.next);
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(back, c.back) << c.what;
        EXPECT_EQ(ii->CurLocate->ItemIndex, c.item >= 0 ? c.item : 0) << c.what << ": the record stays";
    }
}

TEST_F(CompletionFillingTest, DecorateAcceptedNameFollowsAliasesAndComMembers) {
    IPtr<ILangsFile> js = NewFile("/t/a.js");
    int32_t fn = Add(js, "f", ikFunction);
    int32_t alias = Add(js, "g", ikAlias);
    // AliasMode holds the index of the item the alias stands for, here the function, so "g" is
    // decorated like a function and becomes "g()". With -1 there is no target and the name stays
    // bare.
    Rec(js, alias)->EditAlias().AliasMode = fn;
    int32_t broken = Add(js, "h", ikAlias);
    Rec(js, broken)->EditAlias().AliasMode = -1;
    struct Case {
        const char* what;
        int32_t item;
        int typeIndex;
        uint8_t kind;
        const char* text;
        int32_t back;
    } cases[] = {
        {"alias of a function", alias, -1, 0, "g()", 1},
        {"alias that leads nowhere", broken, -1, 0, "h", 0},
        {"COM method", -1, 0, ikMethod, "Run()", 1},
        {"COM property", -1, 0, ikProperty, "Run = ", 0},
    };
    for (const Case& c : cases) {
        auto ii = Info(js);
        std::string text = c.item >= 0 ? Rec(js, c.item)->Name : "Run";
        if (c.item >= 0) SetItemRef(*ii->CurLocate, c.item, Items(js), 0);
        // The COM rows have no item in a file. A TypeIndex of 0 and the item kind carry the
        // information instead, and the kind alone decides between "Run()" and "Run = ", since
        // HasParams is true in each row.
        ii->CurLocate->TypeIndex = c.typeIndex;
        ii->ItemKind = c.kind;
        ii->HasParams = true;
        int32_t back = -1;
        DecorateAcceptedName(text, back, *ii, '\r', '\0');
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(back, c.back) << c.what;
    }
}

// The three filters are checked side by side because they overlap in unexpected ways. An alias of
// a class counts as function or class but not as class-like, whereas an alias of an object
// variable is both class-like and an object value. A method passes none of them.
TEST(CompletionFilters, ItemFiltersAsATable) {
    struct Case {
        const char* what;
        uint8_t kind, linkKind, valueType;
        bool withMembers;
        bool classLike, functionOrClass, objectValue;
    } cases[] = {
        {"class", ikClass, 0, vtNone, false, true, true, false},
        {"variable with members", ikVar, 0, vtNone, true, true, false, false},
        {"object variable", ikVar, 0, vtObject, false, false, false, true},
        {"linked value", ikVar, 0, vtLinked, false, false, false, true},
        {"alias of an object variable", ikAlias, ikVar, vtObject, false, true, false, true},
        {"alias of a number variable", ikAlias, ikVar, vtNumber, false, false, false, false},
        {"alias of a function", ikAlias, ikFunction, vtNone, false, false, true, false},
        {"alias of a class", ikAlias, ikClass, vtNone, false, false, true, false},
        {"function", ikFunction, 0, vtNone, false, false, true, false},
        {"method", ikMethod, 0, vtNone, false, false, false, false},
    };
    for (const Case& c : cases) {
        TLangsVarInfRec item;
        ClearVarInfRec(item);
        item.Kind = c.kind;
        // The link kind is written for each row, with 0 for items that are not aliases, so the
        // filters must look at Kind before they rely on it.
        item.EditAlias().LinkKind = c.linkKind;
        item.ValueType = c.valueType;
        // The record belongs to no file, so the 1 leads to no item. It only makes the member list
        // non-empty, which is enough to turn a plain variable into a class-like one.
        if (c.withMembers) item.Members.EditSensitive().push_back(1);
        EXPECT_EQ(IsClassLikeItem(item), c.classLike) << c.what;
        EXPECT_EQ(IsFunctionOrClassItem(item), c.functionOrClass) << c.what;
        EXPECT_EQ(IsObjectValueItem(item), c.objectValue) << c.what;
    }
}

TEST_F(CompletionFillingTest, ItemNamesOfOneKind) {
    IPtr<ILangsFile> f = NewFile("/t/page.js");
    TStringListUTF8 list;
    // With no matching item the function returns false and leaves the list empty. Null items are
    // accepted and give false as well.
    EXPECT_FALSE(ListItemNamesOfKind(Items(f).get(), list, ikId, "#"));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(ListItemNamesOfKind(nullptr, list, ikId, "#"));
    Add(f, "header", ikId);
    Add(f, "notAnId", ikVar);
    Add(f, "footer", ikId);
    EXPECT_TRUE(ListItemNamesOfKind(Items(f).get(), list, ikId, "#"));
    // The names come in the order they were added, each with the prefix in front, and the variable
    // is skipped. The exact text also shows that the two failed calls before left nothing in the
    // list.
    EXPECT_EQ(list.GetCommaText(), "#header,#footer");
}

}  // namespace
