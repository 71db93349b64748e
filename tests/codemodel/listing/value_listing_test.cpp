// Value lists: value specs, argument and assigned values, the ActiveX list in a fresh common
// folder, and the keywords of a language.
#include "codemodel/listing/name_listing.h"
#include "codemodel/listing/value_listing.h"

#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "platform/com/type_libraries.h"
#include "support/com_fixture.h"
#include "support/user_env_fixture.h"
#include "tests/codemodel/listing/listing_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace orvik;
using namespace orvik::test;

namespace {

// Value specs are short texts that name a kind of value or spell out a list, and FillValueList
// turns one into entries and flags on the request. Other tests attach such specs to items, in
// ExtraText1 for arguments and ExtraText2 for assignments, scan a statement and let the completion
// call find the item and its spec. The ActiveX list is read from a file, so each test runs with an
// isolated user's folders.
class ValueListingTest : public ListingTest {
protected:
    // The cached folder path is reset after the isolated user is set up, so that the next lookup
    // finds that user's folder and not one remembered from before.
    void SetUp() override {
        ListingTest::SetUp();
        User = std::make_unique<TIsolatedUser>();
        ResetUserDataFolderCache();
    }
    // Goes back in reverse order. The cache is reset once the user is gone, so no later test gets
    // a path into the removed folder.
    void TearDown() override {
        User.reset();
        ResetUserDataFolderCache();
        ListingTest::TearDown();
    }
    // Returns the entries unchanged, where Names cuts them at the bars: "red|warm" stays whole
    // here, while Names would give "red".
    std::vector<std::string> Lines(TStringListUTF8& list) {
        std::vector<std::string> v;
        for (int i = 0; i < list.Count(); ++i) v.push_back(list.Get(i));
        return v;
    }
    std::unique_ptr<TIsolatedUser> User;
};

TEST_F(ValueListingTest, ValueSpecs) {
    IPtr<ILangsFile> f = NewFile("/t/values.js");
    auto ii = Info(f);
    // The part before "=" is the kind and is not listed. Commas separate the values, quotes
    // protect a comma, and "#" splits a value into name and type unless it comes first. So
    // k="left, right",up#north gives "left, right" and "up|north". Kinds "_", "." and a blank give
    // nothing.
    struct Case {
        const char* spec;
        std::vector<std::string> lines;
        bool handled, quoted;
    } cases[] = {
        {"b=", {"true", "false"}, true, false},
        {"red#warm,blue", {"red|warm", "blue"}, false, false},
        {"#top,x", {"#top", "x"}, false, false},
        {"\"a,b\",c", {"a,b", "c"}, false, false},
        {"k=\"left, right\",up#north", {"left, right", "up|north"}, true, false},
        {"size = small, large", {"small", "large"}, true, false},
        {"\"align=left,right", {"left", "right"}, true, true},
        {"\"_=left", {}, false, true},
        {"_=a,b", {}, false, false},
        {".=a", {}, false, false},
        {" =a", {}, false, false},
        {"", {}, false, false},
    };
    for (const Case& c : cases) {
        TCodeCompletionRec request;
        FillValueList(c.spec, *ii, request);
        EXPECT_EQ(Lines(request.List()), c.lines) << c.spec;
        EXPECT_EQ(request.Handled, c.handled) << c.spec;
        // An opening quote before the kind asks for quoted values, and it is read even if the kind
        // gives no list: "_=left sets the flag though nothing is handled. In "a,b",c the quotes
        // only protect the comma.
        EXPECT_EQ(request.QuotedValues, c.quoted) << c.spec;
    }
}

// Kind O takes a class name and finds the class through the linked files. An unknown class still
// counts as handled, with an empty list.
TEST_F(ValueListingTest, AClassKindListsTheNamedClassesMembers) {
    IPtr<ILangsFile> f = NewFile("/t/o.js");
    IPtr<ILangsFile> defs = NewFile("/t/defs.js");
    int32_t shape = Add(defs, "Shape", ikClass);
    Add(defs, "area", ikMethod, shape);
    Add(defs, "sides", ikProperty, shape);
    Link(f, defs);
    auto ii = Info(f);
    TCodeCompletionRec request;
    FillValueList("O=Shape", *ii, request);
    EXPECT_TRUE(request.Handled);
    EXPECT_EQ(Names(request.List()), (std::vector<std::string>{"area", "sides"}));
    TCodeCompletionRec missing;
    FillValueList("O=Nowhere", *ii, missing);
    EXPECT_TRUE(missing.Handled);
    EXPECT_EQ(missing.List().Count(), 0);
}

TEST_F(ValueListingTest, TheActiveXListIsMadeEmptyWhenMissing) {
    std::string fileName = GetActiveXListFileName();
    ASSERT_FALSE(CheckFileExists(fileName));
    TStringListUTF8 list;
    // A leftover entry, to show that loading replaces the list and does not add to it.
    list.Add("stale");
    LoadActiveXList(list, false);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(CheckFileExists(fileName)) << "created empty, without a message";
    // With true, an entry ".." with object 11 is put before the names from the file; an empty file
    // then gives that one entry.
    LoadActiveXList(list, true);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0), "..");
    EXPECT_EQ(ObjToInt(list.GetObject(0)), 11);
    TIsolatedUser::WriteFile(fileName, "Scripting.FileSystemObject\nWScript.Shell\n");
    LoadActiveXList(list, true);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"..", "Scripting.FileSystemObject", "WScript.Shell"}));
    TIsolatedUser::WriteFile(fileName, "A.B\r\nC.D\r\n");
    LoadActiveXList(list, false);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"A.B", "C.D"})) << "a list saved with CR LF";
    // Puts the two names back, so the X spec below gives three entries: ".." and the two from the
    // file.
    TIsolatedUser::WriteFile(fileName, "Scripting.FileSystemObject\nWScript.Shell\n");
    TCodeCompletionRec request;
    auto ii = Info(NewFile("/t/x.vbs", 5));
    FillValueList("X=", *ii, request);
    EXPECT_TRUE(request.QuotedValues);
    EXPECT_TRUE(request.Handled);
    EXPECT_EQ(request.List().Count(), 3);
    // A missing common folder is made, and the list in it created empty.
    std::string folder = GetVendorCommonFolder(false);
    // This must stay an assertion placed before remove_all: it ends the test if the folder does
    // not lie under the isolated user's home, and so keeps the deletion away from real folders.
    ASSERT_EQ(folder.rfind(User->Home, 0), 0u) << "only the test user's own folder is removed: " << folder;
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(std::filesystem::exists(folder));
    LoadActiveXList(list, false);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(CheckFileExists(fileName));
}

// ExtraText1 holds one spec per line, line n for argument n, and a leading "*" applies the spec to
// every argument. In "three(1, 2, " the caret is in the third argument, so the third line gives x
// and y, quoted. A fourth argument has no line and gets nothing.
TEST_F(ValueListingTest, ArgumentValuesByTheArgumentAtTheCaret) {
    IPtr<ILangsFile> f = NewFile("/t/args.js");
    TIsolatedUser::WriteFile(GetActiveXListFileName(), "A.B\n");
    Items(f)->GetItem(Add(f, "every", ikFunction))->EditRare().ExtraText1 = "*X=";
    Items(f)->GetItem(Add(f, "three", ikFunction))->EditRare().ExtraText1 = "b=\nred,green\n\"q=x,y";
    Items(f)->GetItem(Add(f, "none", ikFunction))->EditRare().ExtraText1 = "_=b=";
    int32_t obj = Add(f, "obj", ikVar);
    Items(f)->GetItem(Add(f, "method", ikMethod, obj))->EditRare().ExtraText1 = "on,off";
    struct Case {
        const char* statement;
        std::vector<std::string> names;
        bool quoted;
    } cases[] = {
        {"every(", {"..", "A.B"}, true},
        {"every(1, 2, ", {"..", "A.B"}, true},
        {"three(", {"true", "false"}, false},
        {"three(1, ", {"red", "green"}, false},
        {"three(1, 2, ", {"x", "y"}, true},
        {"three(1, 2, 3, ", {}, false},
        {"none(", {}, false},
        {"obj.method(", {"on", "off"}, false},
        {"missing(", {}, false},
    };
    for (const Case& c : cases) {
        auto ii = Info(f);
        Statement(*ii, c.statement);
        TCodeCompletionRec request;
        CompleteArgumentValue(*ii, request);
        EXPECT_EQ(Names(request.List()), c.names) << c.statement;
        EXPECT_EQ(request.QuotedValues, c.quoted) << c.statement;
    }
}

// The item's own ExtraText2 comes into play first. "paint" has none, but its TypeName is "Colour",
// and the spec of the item with that name gives red and green.
TEST_F(ValueListingTest, AssignedValuesFromTheItemOrItsTypesDefinition) {
    IPtr<ILangsFile> f = NewFile("/t/assign.js");
    Items(f)->GetItem(Add(f, "flag", ikVar))->EditRare().ExtraText2 = "b=";
    int32_t colour = Add(f, "Colour", ikVar);
    Items(f)->GetItem(colour)->EditRare().ExtraText2 = "red,green";
    Items(f)->GetItem(Add(f, "paint", ikVar))->TypeName = "Colour";
    int32_t obj = Add(f, "obj", ikVar);
    Items(f)->GetItem(Add(f, "mode", ikProperty, obj))->EditRare().ExtraText2 = "\"m=fast,slow";
    struct Case {
        const char* statement;
        std::vector<std::string> names;
    } cases[] = {
        {"flag = ", {"true", "false"}},
        {"paint = ", {"red", "green"}},
        {"obj.mode = ", {"fast", "slow"}},
        {"unknown = ", {}},
    };
    for (const Case& c : cases) {
        auto ii = Info(f);
        Statement(*ii, c.statement);
        TCodeCompletionRec request;
        CompleteAssignedValue(*ii, request);
        EXPECT_EQ(Names(request.List()), c.names) << c.statement;
    }
}

TEST_F(ValueListingTest, KeywordsByLanguage) {
    TCustomLangOpts* js = CaseOpts();
    TCustomLangOpts* vbs = NoCaseOpts();
    // The option objects are shared beyond this test, so the keywords are saved here and put back
    // right after the two calls.
    std::vector<std::string> jsKeys = js->Keywords, vbsKeys = vbs->Keywords;
    js->Keywords = {"new", "this", "var"};
    vbs->Keywords = {"dim", "set", "this"};
    auto jsInfo = Info(NewFile("/t/k.js", 6));
    auto vbsInfo = Info(NewFile("/t/k.vbs", 5));
    TCodeCompletionRec jsRequest, vbsRequest;
    CompleteKeywords(*jsInfo, jsRequest);
    CompleteKeywords(*vbsInfo, vbsRequest);
    js->Keywords = jsKeys;
    vbs->Keywords = vbsKeys;
    // "this" is left out for both languages. The VBScript words are stored in lower case but
    // listed with a capital, as "dim" becomes "Dim".
    EXPECT_EQ(Names(jsRequest.List()), (std::vector<std::string>{"new", "var"}));
    EXPECT_EQ(Names(vbsRequest.List()), (std::vector<std::string>{"Dim", "Set"}));
}

}  // namespace

namespace {

TEST_F(ValueListingTest, AnArgumentOfACOMObjectsMethodTakesTheLibrarysConstants) {
    ComFixture com;
    int lib = -1;
    // Without the library's index the item below could not be given its type, so the test ends
    // here if the lookup fails.
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", lib));
    IPtr<ILangsFile> f = NewFile("/t/com.vbs", 5);
    int32_t fso = Add(f, "fso", ikVar);
    // The variable gets its type in three parts: the interface name, the index of the type
    // library, and the value type of an object.
    Rec(f, fso)->TypeName = "IFileSystem3";
    SetItemTypeIndex(*Rec(f, fso), lib, Items(f).get());
    Rec(f, fso)->ValueType = vtObject;
    struct Case {
        const char* statement;
        bool constants;
    } cases[] = {
        {"fso.OpenTextFile(name, ", true},
        {"fso.OpenTextFile(", false},
    };
    // The second parameter of OpenTextFile is the mode, whose values are constants such as
    // ForReading and ForWriting. The first is a file name, so the constants must not be offered
    // there.
    for (const Case& c : cases) {
        auto ii = Info(f);
        Statement(*ii, c.statement);
        TCodeCompletionRec request;
        CompleteArgumentValue(*ii, request);
        std::string text = request.List().GetText();
        EXPECT_EQ(text.find("ForReading") != std::string::npos, c.constants) << c.statement << ": " << text;
        EXPECT_EQ(text.find("ForWriting") != std::string::npos, c.constants) << c.statement << ": " << text;
    }
}

}  // namespace
