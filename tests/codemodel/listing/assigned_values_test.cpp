// Typing assigned values over the COM and WMI stand-in: object-producing calls with ProgIDs and
// monikers, WMI queries, primitives of type libraries, and alias items of expressions.
#include "codemodel/listing/assigned_values.h"
#include "codemodel/listing/value_listing.h"
#include "codemodel/listing/member_listing.h"

#include "codemodel/items/member_access_paths.h"
#include "codemodel/resolver/expression_paths.h"
#include "platform/com/com_registry.h"
#include "platform/com/type_libraries.h"
#include "platform/com/wmi_classes.h"
#include "tests/codemodel/listing/listing_fixture.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

const char* RegistryJson() {
    return R"json({
  "progids": {
    "Scripting.FileSystemObject": { "library": "Scripting", "class": "FileSystemObject" },
    "WbemScripting.SWbemLocator": { "library": "WbemScripting", "class": "SWbemLocator" },
    "LDAP": { "library": "ActiveDs", "class": "LDAPNamespace" },
    "WinNT": { "library": "ActiveDs", "class": "WinNTNamespace" }
  },
  "libraries": [
    { "name": "Scripting", "file": "scrrun.dll",
      "types": [
        { "name": "IFileSystem3", "kind": "dispatch",
          "members": [ { "name": "GetFolder", "params": [ { "name": "Path", "type": "String" } ], "result": "IFolder" } ] },
        { "name": "FileSystemObject", "kind": "coclass", "implements": [ "IFileSystem3" ] },
        { "name": "IFolder", "kind": "dispatch", "members": [ { "name": "Name", "kind": "get", "result": "String" } ] },
        { "name": "IDriveCollection", "kind": "dispatch", "members": [ { "name": "Item", "kind": "get", "result": "IDrive" } ] },
        { "name": "IDrive", "kind": "dispatch", "members": [ { "name": "Path", "kind": "get", "result": "String" } ] }
      ] },
    { "name": "WbemScripting", "file": "wbemdisp.tlb",
      "types": [
        { "name": "SWbemLocator", "kind": "coclass", "implements": [ "ISWbemLocator" ] },
        { "name": "ISWbemLocator", "kind": "dispatch",
          "members": [ { "name": "ConnectServer", "result": "ISWbemServices" } ] },
        { "name": "ISWbemServices", "kind": "dispatch",
          "members": [
            { "name": "ExecQuery", "params": [ { "name": "Query", "type": "String" } ], "result": "ISWbemObjectSet" },
            { "name": "InstancesOf", "params": [ { "name": "Class", "type": "String" } ], "result": "ISWbemObjectSet" },
            { "name": "Get", "params": [ { "name": "Path", "type": "String" } ], "result": "ISWbemObject" } ] },
        { "name": "ISWbemObjectSet", "kind": "dispatch", "members": [ { "name": "Count", "kind": "get", "result": "Integer" } ] },
        { "name": "ISWbemObject", "kind": "dispatch", "members": [ { "name": "Path_", "kind": "get", "result": "String" },
            { "name": "Instances_", "result": "ISWbemObjectSet" } ] }
      ] },
    { "name": "ActiveDs", "file": "activeds.tlb",
      "types": [
        { "name": "LDAPNamespace", "kind": "coclass", "implements": [ "IADsContainer" ] },
        { "name": "WinNTNamespace", "kind": "coclass", "implements": [ "IADsContainer" ] },
        { "name": "IADsContainer", "kind": "dispatch", "members": [ { "name": "Filter", "kind": "get", "result": "Variant" } ] }
      ] }
  ],
  "wmi": {
    "root\\CIMV2": [
      { "name": "Win32_Service",
        "properties": [ { "name": "State", "type": "String", "valueMap": [ "Running", "Stopped" ] } ],
        "methods": [ { "name": "StartService", "out": [ { "name": "ReturnValue", "type": "Integer" } ] } ] }
    ]
  }
})json";
}

// CreateObject and GetObject carry the flag 0x80, MakePlain does not. That flag decides whether a
// call's arguments are read for an object type, so the three functions together cover both sides.
class AssignedValuesTest : public ListingTest {
protected:
    void SetUp() override {
        ListingTest::SetUp();
        std::string error;
        // A failed ASSERT in SetUp keeps the test body from running, so a registry that does not
        // load is reported once, with its message, and not as a string of wrong types.
        ASSERT_TRUE(LoadComRegistry(RegistryJson(), error)) << error;
        Script = NewFile("/nowhere/script.vbs", 5);
        CreateObject = Add(Script, "CreateObject", ikFunction, -1, 0x80);
        Rec(Script, CreateObject)->EditRare().ExtraText1 = "X=";
        GetObject = Add(Script, "GetObject", ikFunction, -1, 0x80);
        Rec(Script, GetObject)->EditRare().ExtraText2 = "x=";
        int32_t id = Add(Script, "FSO_ID", ikConst);
        // The alias text is the constant's value as written in the source, quotes included. One
        // constant uses double quotes and the other single ones, so both forms are read.
        Rec(Script, id)->EditAlias().AliasText = "\"Scripting.FileSystemObject\"";
        int32_t part = Add(Script, "PART", ikConst);
        Rec(Script, part)->EditAlias().AliasText = "'FileSystemObject'";
        // Takes a ProgID argument too, but makes no objects from it.
        int32_t plain = Add(Script, "MakePlain", ikFunction);
        Rec(Script, plain)->EditRare().ExtraText1 = "X=";
    }
    // The registry is loaded outside the fixture object and would otherwise still be there for the
    // next test.
    void TearDown() override {
        ClearComRegistry();
        ListingTest::TearDown();
    }
    // A fresh item of the script's language, typed from Text.
    uint8_t Type(const std::string& text, TLangsVarInfRec& item, std::unique_ptr<TLangsItemInfo>& ii) {
        // The lookup state goes back to the caller because some tests read CurLocate after the
        // typing. The item is reset before its language is set, so a caller may pass one that was
        // used before.
        ii = Info(Script);
        item = TLangsVarInfRec();
        ClearVarInfRec(item);
        item.LangKind = 5;
        return TypeItemFromExpression(text, item, *ii, false, -1, 0);
    }
    IPtr<ILangsFile> Script;
    int32_t CreateObject = -1, GetObject = -1;
};

TEST_F(AssignedValuesTest, ProgIdFromALiteralAConstantOrAJoinedText) {
    // The index is asked for and not written as a number, so the test does not depend on the order
    // in which the libraries are loaded.
    int fsoLib = -1;
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", fsoLib));
    // All four spellings must come to Scripting.FileSystemObject. In the last one three pieces are
    // joined, with + and & mixed: "Scripting", then ".", then the value of PART.
    for (const char* text : {"CreateObject(\"Scripting.FileSystemObject\")", "CreateObject(FSO_ID)",
                             "CreateObject(\"Scripting.\" & PART)", "CreateObject( \"Scripting\" + \".\" & PART )"}) {
        TLangsVarInfRec item;
        std::unique_ptr<TLangsItemInfo> ii;
        EXPECT_EQ(Type(text, item, ii), tiTyped) << text;
        // The registry gives the ProgID the class FileSystemObject, which implements IFileSystem3.
        // The item takes the interface name, since that is where the members are.
        EXPECT_EQ(item.TypeName, "IFileSystem3") << text << ": the class's default interface";
        EXPECT_EQ(item.TypeIndex(), fsoLib) << text;
        EXPECT_EQ(item.ValueType, vtObject) << text;
    }
}

TEST_F(AssignedValuesTest, TheDefaultInterfaceListsItsMembersAfterADot) {
    int32_t fso = Add(Script, "fso", ikVar);
    {
        TLangsVarInfRec typed;
        std::unique_ptr<TLangsItemInfo> ii;
        ASSERT_EQ(Type("CreateObject(\"Scripting.FileSystemObject\")", typed, ii), tiTyped);
        // Plays the part of an assignment to fso: name, library and value type are copied from the
        // typed expression to the variable. The listing below sees just this record, not the call.
        Rec(Script, fso)->TypeName = typed.TypeName;
        SetItemTypeIndex(*Rec(Script, fso), typed.TypeIndex(), Items(Script).get());
        Rec(Script, fso)->ValueType = vtObject;
    }
    // A fresh lookup state, so that nothing from the typing above can help the listing.
    auto ii = Info(Script);
    Statement(*ii, "fso.");
    TCodeCompletionRec request;
    ListMembersAfterDot(*ii, request, 0);
    EXPECT_TRUE(Has(request.List(), "GetFolder")) << request.List().GetText();
    // Member kinds 23: the kind column and the signature come with the name.
    ASSERT_EQ(request.List().Count(), 1);
    EXPECT_EQ(request.MemberKinds, 23);
    EXPECT_EQ(request.List().Get(0).rfind("method|GetFolder|", 0), 0u) << request.List().Get(0);
    EXPECT_NE(request.List().Get(0).find("Path"), std::string::npos) << request.List().Get(0);
}

TEST_F(AssignedValuesTest, MonikersOfWmiAndAdsi) {
    int wbemLib = -1;
    ASSERT_TRUE(FindTypeLibInfo("WbemScripting.SWbemLocator", wbemLib));
    {
        TLangsVarInfRec item;
        std::unique_ptr<TLangsItemInfo> ii;
        // In upper case, while the other tests write winmgmts in lower case: this prefix is
        // matched without regard to case, unlike the ADSI ones below. After the C++ escapes the
        // text reads WINMGMTS:\\.\root\CIMV2.
        EXPECT_EQ(Type("GetObject(\"WINMGMTS:\\\\.\\root\\CIMV2\")", item, ii), tiTyped);
        EXPECT_EQ(item.TypeName, "ISWbemServices");
        EXPECT_EQ(item.TypeIndex(), wbemLib);
    }
    {
        TLangsVarInfRec item;
        std::unique_ptr<TLangsItemInfo> ii;
        EXPECT_EQ(Type("GetObject(\"ldap://server\")", item, ii), tiNotFound) << "the ADSI prefixes keep their case";
        EXPECT_TRUE(item.TypeName.empty());
    }
    {
        int ldapLib = -1;
        ASSERT_TRUE(FindTypeLibInfo("LDAP", ldapLib));
        TLangsVarInfRec item;
        std::unique_ptr<TLangsItemInfo> ii;
        EXPECT_EQ(Type("GetObject(\"LDAP://server\")", item, ii), tiTyped);
        // The library is known but not which of its types the object has, so the name stays empty,
        // the library index is set, and a chooser is asked for.
        EXPECT_EQ(item.TypeName, "");
        EXPECT_EQ(item.TypeIndex(), ldapLib);
        EXPECT_TRUE(ii->CurLocate->Chooser) << "the user chooses the ADSI object's type";
        // The chooser offers the library's object types; a stored choice gives its library.
        TCodeCompletionRec request;
        // Stored in lower case on purpose. The chooser finds the type regardless of case and
        // writes the library's own spelling back into stored.
        std::string stored = "iadscontainer";
        int32_t chosenLib = -1;
        FillTypeChooser(*ii, request, stored, true, chosenLib);
        std::vector<std::string> shown;
        for (int i = 0; i < request.TypeChooser->Count(); ++i) shown.push_back(request.TypeChooser->Get(i));
        EXPECT_EQ(shown, (std::vector<std::string>{"__NONE__", "LDAPNamespace", "WinNTNamespace", "IADsContainer"}));
        EXPECT_EQ(stored, "IADsContainer");
        // The entry __NONE__ takes position 0, so IADsContainer, the third type of the library, is
        // at 3.
        EXPECT_EQ(request.SelectedType, 3);
        EXPECT_EQ(chosenLib, ldapLib);
    }
}

TEST_F(AssignedValuesTest, AWmiQueryGivesTheSelectedClass) {
    int32_t svc = Add(Script, "svc", ikVar);
    {
        TLangsVarInfRec typed;
        std::unique_ptr<TLangsItemInfo> ii;
        ASSERT_EQ(Type("GetObject(\"winmgmts:\\\\.\\root\\cimv2\")", typed, ii), tiTyped);
        TLangsVarInfRec& rec = *Rec(Script, svc);
        rec.TypeName = typed.TypeName;
        SetItemTypeIndex(rec, typed.TypeIndex(), Items(Script).get());
        // ObjectRef carries the WMI connection of the moniker over to svc, next to the type name
        // and library that an ordinary COM object needs.
        rec.EditRare().ObjectRef = typed.Rare().ObjectRef;
        rec.ValueType = vtObject;
    }
    TLangsVarInfRec item;
    std::unique_ptr<TLangsItemInfo> ii;
    EXPECT_EQ(Type("svc.ExecQuery(\"Select * from Win32_Service where State='Running'\")", item, ii), tiTyped);
    EXPECT_EQ(item.TypeName, "ISWbemObjectSet");
    // The class taken from the query text comes out in upper case, whereas InstancesOf below keeps
    // the spelling of its argument. Code that compares class names has to allow for both.
    EXPECT_EQ(item.Alias().AliasText, "WIN32_SERVICE");

    TLangsVarInfRec byClass;
    EXPECT_EQ(Type("svc.InstancesOf(\"Win32_Service\")", byClass, ii), tiTyped);
    EXPECT_EQ(byClass.Alias().AliasText, "Win32_Service");
}

TEST_F(AssignedValuesTest, WmiCallRowsTypeTheResult) {
    int32_t svc = Add(Script, "svc", ikVar);
    int32_t locator = Add(Script, "locator", ikVar);
    int32_t obj = Add(Script, "obj", ikVar);
    // Stores a typed expression in a variable, including the WMI class and the connection. An
    // ASSERT inside a lambda leaves only the lambda, so the test checks the type names of locator
    // and obj again after the calls.
    auto typeVar = [&](int32_t index, const std::string& text) {
        TLangsVarInfRec typed;
        std::unique_ptr<TLangsItemInfo> ii;
        ASSERT_EQ(Type(text, typed, ii), tiTyped) << text;
        TLangsVarInfRec& rec = *Rec(Script, index);
        rec.TypeName = typed.TypeName;
        SetItemTypeIndex(rec, typed.TypeIndex(), Items(Script).get());
        rec.EditRare().ObjectRef = typed.Rare().ObjectRef;
        rec.EditAlias().AliasText = typed.Alias().AliasText;
        rec.ValueType = vtObject;
    };
    // The order matters: obj is typed from a call on svc, so svc must have its type and connection
    // first.
    typeVar(svc, "GetObject(\"winmgmts:\\\\.\\root\\cimv2\")");
    typeVar(locator, "CreateObject(\"WbemScripting.SWbemLocator\")");
    ASSERT_EQ(Rec(Script, locator)->TypeName, "ISWbemLocator");
    typeVar(obj, "svc.Get(\"Win32_Service.Name='Spooler'\")");
    ASSERT_EQ(Rec(Script, obj)->TypeName, "ISWbemObject");
    // Each row gives the result type, the WMI class and whether a connection is attached. From the
    // path Win32_Service.Name='Spooler' the class is the part before the dot, and obj.Instances_
    // has no argument, so its class comes from obj itself.
    struct Case {
        const char* text;
        const char* typeName;
        const char* wmiClass;
        bool connected;
    } cases[] = {
        {"svc.Get(\"Win32_Service.Name='Spooler'\")", "ISWbemObject", "Win32_Service", true},
        {"svc.InstancesOf(\"Win32_Service\")", "ISWbemObjectSet", "Win32_Service", true},
        {"obj.Instances_", "ISWbemObjectSet", "Win32_Service", true},
        {"locator.ConnectServer(\".\", \"root\\cimv2\")", "ISWbemServices", "", true},
        {"locator.ConnectServer(\".\", \"root\\nowhere\")", "ISWbemServices", "", false},
    };
    for (const Case& c : cases) {
        TLangsVarInfRec item;
        std::unique_ptr<TLangsItemInfo> ii;
        EXPECT_EQ(Type(c.text, item, ii), tiTyped) << c.text;
        EXPECT_EQ(item.TypeName, c.typeName) << c.text;
        EXPECT_EQ(item.Alias().AliasText, c.wmiClass) << c.text;
        // An ObjectRef of 0 means no connection. ConnectServer keeps its result type either way,
        // but root\nowhere is not among the registry's namespaces, so that row has no reference;
        // root\cimv2 is found although the registry writes CIMV2.
        EXPECT_EQ(item.Rare().ObjectRef != 0, c.connected) << c.text;
    }
}

TEST_F(AssignedValuesTest, AnEnumeratorItemHasTheCollectionsItemType) {
    // Language kind 6 is the JavaScript side, where 5 is used for the .vbs script, so this test
    // needs a file and an object-producing function of its own.
    IPtr<ILangsFile> js = NewFile("/nowhere/script.js", 6);
    Add(js, "item", ikFunction, -1, 0x80);
    int32_t drives = Add(js, "drives", ikVar);
    int lib = -1;
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", lib));
    // The registry gives IDriveCollection an Item member with the result IDrive. That result is
    // the type expected for the enumerator's item.
    Rec(js, drives)->TypeName = "IDriveCollection";
    SetItemTypeIndex(*Rec(js, drives), lib, Items(js).get());
    Rec(js, drives)->ValueType = vtObject;
    struct Case {
        const char* ownerType;
        const char* ownerLink;
        bool answer;
        const char* typeName;
    } cases[] = {
        {"Enumerator", "drives", true, "IDrive"},
        {"enumerator", "drives", false, ""},  // the owner's type is compared exactly
        {"Enumerator", "nowhere", false, ""},
    };
    for (const Case& c : cases) {
        auto ii = Info(js);
        ASSERT_TRUE(ResolveExpression("item()", *ii, 0, -2, -1, nullptr, 0x40010));
        // The expression item() names no owner, so the owner's type and the collection variable
        // are put into the lookup record by hand after the resolving. The row with nowhere shows
        // that the collection must lead to a known item.
        ii->CurLocate->Text1 = c.ownerType;
        ii->CurLocate->Text2 = c.ownerLink;
        EXPECT_EQ(ResolveCallResultObject(*ii, ii->Path->LastIndex()), c.answer) << c.ownerType << " " << c.ownerLink;
        if (c.answer) {
            EXPECT_EQ(ii->CurLocate->TypeName, c.typeName);
        }
    }
    // Resolved anew, as the loop's lookup states are gone. SegmentCount lies past the last
    // segment, and the call must answer false for it.
    auto ii = Info(js);
    ASSERT_TRUE(ResolveExpression("item()", *ii, 0, -2, -1, nullptr, 0x40010));
    EXPECT_FALSE(ResolveCallResultObject(*ii, ii->Path->SegmentCount())) << "no such segment";
}

TEST_F(AssignedValuesTest, AliasNamesAreQualifiedByTheirEnclosingItems) {
    // Inner lies inside Outer, and the calls pass it as the enclosing item. The variable itself
    // stands at the top level, so the prefix in Outer.Inner.local comes from the place of the
    // assignment and not from where local is declared.
    int32_t outer = Add(Script, "Outer", ikClass);
    int32_t inner = Add(Script, "Inner", ikSub, outer);
    int32_t local = Add(Script, "local", ikVar);
    Add(Script, "part", ikProperty, local);
    auto ii = Info(Script);
    TLangsVarInfRec item;
    ASSERT_TRUE(MakeAliasItemFromExpression("local", item, *ii, 0, inner));
    EXPECT_EQ(item.Name, "Outer.Inner.local");
    ii = Info(Script);
    // The same item is passed again while it still holds the name from the first call, so the
    // empty name also shows that an old one is cleared.
    ASSERT_TRUE(MakeAliasItemFromExpression("CreateObject(\"Scripting.FileSystemObject\")", item, *ii, 0, inner));
    EXPECT_EQ(item.Name, "") << "only a property or variable takes the expression as its name";
}

// MakePlain has the same extra text as CreateObject but lacks the flag 0x80. The function is
// found, hence tiLocatedOnly, and the ProgID in its argument has no effect. An empty expression
// and an unknown name end in tiNotFound instead.
TEST_F(AssignedValuesTest, WithoutTheObjectFlagTheArgumentsAreNotRead) {
    TLangsVarInfRec item;
    std::unique_ptr<TLangsItemInfo> ii;
    EXPECT_EQ(Type("MakePlain(\"Scripting.FileSystemObject\")", item, ii), tiLocatedOnly);
    EXPECT_EQ(item.TypeIndex(), -1);
    EXPECT_TRUE(item.TypeName.empty());
    EXPECT_EQ(Type("", item, ii), tiNotFound);
    EXPECT_EQ(Type("Unknown(1)", item, ii), tiNotFound);
}

TEST_F(AssignedValuesTest, PrimitivesOfATypeLibrary) {
    // For kind 6 a primitive becomes an object with a class name, so Int gives Number; for kind 5
    // it becomes a plain value type with no name. BOOLEAN shows that case is ignored, and ring,
    // the end of String, that part of a name is no match. IFolder is not a primitive and keeps its
    // name.
    struct Case {
        const char* typeName;
        uint8_t langKind;
        uint8_t valueType;
        const char* resultType;
    } cases[] = {
        {"String", 6, vtObject, "String"}, {"String", 5, vtString, ""},    {"BOOLEAN", 6, vtObject, "Boolean"},
        {"Boolean", 5, vtBoolean, ""},      {"Int", 6, vtObject, "Number"}, {"Int", 5, vtNumber, ""},
        {"ring", 5, vtNone, ""},            {"ring", 6, vtObject, ""},      {"IFolder", 5, vtObject, "IFolder"},
    };
    int lib = -1;
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", lib));
    for (const Case& c : cases) {
        auto ii = Info(Script);
        // The located type is filled in by hand. The script has no item named x, so the result
        // must come from this record; the call gets true where Type passes false.
        ii->CurLocate->TypeIndex = lib;
        ii->CurLocate->TypeName = c.typeName;
        TLangsVarInfRec item;
        ClearVarInfRec(item);
        item.LangKind = c.langKind;
        EXPECT_EQ(TypeItemFromExpression("x", item, *ii, true, -1, 0), tiTyped) << c.typeName;
        EXPECT_EQ(item.ValueType, c.valueType) << c.typeName << " in " << int(c.langKind);
        EXPECT_EQ(item.TypeName, c.resultType) << c.typeName << " in " << int(c.langKind);
    }
}

TEST_F(AssignedValuesTest, SplitCallArgumentsKeepsQuotedAndBracketedCommas) {
    // Commas inside quotes or brackets do not split, and a third argument is ignored. Each part is
    // then evaluated as text: quotes go, constants are replaced, and "a" & PART becomes
    // aFileSystemObject, while a call such as f(1, 2) or an unknown name stays as written.
    struct Case {
        const char* args;
        const char* first;
        const char* second;
    } cases[] = {
        {"", "", ""},
        {"\"a,b\", \"c\"", "a,b", "c"},
        {"f(1, 2), \"x\", \"y\"", "f(1, 2)", "x"},
        {"\"a\" & PART, FSO_ID", "aFileSystemObject", "Scripting.FileSystemObject"},
        {"'single', 2", "single", "2"},
        {"Unknown", "Unknown", ""},
    };
    auto ii = Info(Script);
    for (const Case& c : cases) {
        // Filled beforehand, so a row that expects an empty part proves that the function writes
        // both outputs even when there is no argument.
        std::string first = "stale", second = "stale";
        EXPECT_TRUE(SplitCallArguments(c.args, first, second, *ii));
        EXPECT_EQ(first, c.first) << c.args;
        EXPECT_EQ(second, c.second) << c.args;
    }
}

TEST_F(AssignedValuesTest, StringExpressionsLeaveTheLookupRecordAlone) {
    auto ii = Info(Script);
    // The record points at CreateObject before the evaluation, as it would in the middle of
    // resolving a call. Finding PART needs a lookup of its own, which must leave this one
    // untouched.
    SetItemRef(*ii->CurLocate, CreateObject, Items(Script), 0);
    std::string value;
    EvaluateStringExpression("\"Scripting.\" & PART", *ii, value);
    EXPECT_EQ(value, "Scripting.FileSystemObject");
    // Both are checked: the pointer is back at the state's own record, and that record still names
    // the same item.
    EXPECT_EQ(ii->CurLocate, &ii->Locate);
    EXPECT_EQ(ii->CurLocate->ItemIndex, CreateObject);
}

TEST_F(AssignedValuesTest, AliasItemsOfExpressions) {
    IPtr<ILangsFile> other = NewFile("/nowhere/other.vbs", 5);
    int32_t shared = Add(other, "Shared", ikVar);
    Add(other, "member", ikProperty, shared);
    // The link is what makes Shared visible from the script; no item of that name is added to the
    // script itself.
    Link(Script, other);
    // Unlike bare below, this variable gets a member, and that is enough for an alias although it
    // has no type.
    int32_t local = Add(Script, "local", ikVar);
    Add(Script, "part", ikProperty, local);
    Add(Script, "Klass", ikClass);
    Rec(Script, Add(Script, "instance", ikVar))->TypeName = "Klass";
    Add(Script, "bare", ikVar);
    int lib = -1;
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", lib));
    // The code tells where the alias points: the item's own index for one in the same file, -4 for
    // one in a linked file, -2 for the definition of the variable's type, -5 for a type library
    // and -1 for no target. So local gives its index, while Shared gives -4 and passes its name on
    // as the type name.
    struct Case {
        const char* text;
        bool answer;
        int32_t code;
        const char* typeName;
    } cases[] = {
        {"CreateObject(\"Scripting.FileSystemObject\")", true, -5, "IFileSystem3"},
        {"local", true, local, ""},
        {"Shared", true, -4, "Shared"},
        {"instance", true, -2, "Klass"},  // a variable without members: its type's definition
        {"bare", false, -1, ""},
        {"nowhere", false, 0, ""},
    };
    for (const Case& c : cases) {
        auto ii = Info(Script);
        TLangsVarInfRec item;
        EXPECT_EQ(MakeAliasItemFromExpression(c.text, item, *ii, 0, -1), c.answer) << c.text;
        // For an unknown name just the answer is checked, and the other values in its row are
        // placeholders. The row for bare also answers false, yet its item is set up as an alias
        // and goes through the checks below.
        if (std::string(c.text) == "nowhere") continue;
        EXPECT_EQ(item.Kind, ikAlias) << c.text;
        EXPECT_EQ(item.Flags, 0x18000000u) << c.text;
        EXPECT_EQ(item.Alias().AliasMode, c.code) << c.text;
        EXPECT_EQ(item.TypeName, c.typeName) << c.text;
    }
}

TEST_F(AssignedValuesTest, WmiMembersOfTheLocatedClass) {
    int conn = 0;
    ASSERT_TRUE(ConnectWbemNamespace("root\\CIMV2", conn));
    auto ii = Info(Script);
    ii->CurLocate->AliasText = "Win32_Service";
    // The reference is the connection number plus 1, which keeps 0 free to mean that there is no
    // connection.
    ii->CurLocate->ObjectRef = uint32_t(conn) + 1;
    TCodeCompletionRec request;
    ListWmiObjectMembers(*ii, request);
    ASSERT_EQ(request.List().Count(), 2) << request.List().GetText();
    // Member kinds 23: kind column, name, and the property's type.
    EXPECT_EQ(request.List().Get(0), "property|State|: String");
    EXPECT_EQ(request.List().Get(1).rfind("method|StartService|", 0), 0u) << request.List().Get(1);
    // The connection stays valid and just the class is unknown, so the empty list comes from the
    // failed class lookup. A second request is used so that the two rows listed above are not
    // counted.
    ii->CurLocate->AliasText = "NoSuchClass";
    TCodeCompletionRec none;
    ListWmiObjectMembers(*ii, none);
    EXPECT_EQ(none.List().Count(), 0);
}

}  // namespace

namespace {

TEST_F(AssignedValuesTest, AnAssignedWmiPropertyTakesItsValueMapQuoted) {
    int32_t svc = Add(Script, "svc", ikVar);
    int32_t service = Add(Script, "service", ikVar);
    TLangsVarInfRec typed;
    std::unique_ptr<TLangsItemInfo> typing;
    ASSERT_EQ(Type("GetObject(\"winmgmts:\\\\.\\root\\cimv2\")", typed, typing), tiTyped);
    // Both variables first get the type and connection of the services object. It is needed on
    // svc, which the Get call below starts from; service is then overwritten with the result of
    // that call.
    for (int32_t index : {svc, service}) {
        TLangsVarInfRec& rec = *Rec(Script, index);
        rec.TypeName = typed.TypeName;
        SetItemTypeIndex(rec, typed.TypeIndex(), Items(Script).get());
        rec.EditRare().ObjectRef = typed.Rare().ObjectRef;
        rec.ValueType = vtObject;
    }
    TLangsVarInfRec byClass;
    // The path is the bare class name with no key after it, and the class is still recognised.
    ASSERT_EQ(Type("svc.Get(\"Win32_Service\")", byClass, typing), tiTyped);
    ASSERT_EQ(byClass.Alias().AliasText, "Win32_Service");
    TLangsVarInfRec& rec = *Rec(Script, service);
    rec.TypeName = byClass.TypeName;
    SetItemTypeIndex(rec, byClass.TypeIndex(), Items(Script).get());
    rec.EditAlias().AliasText = byClass.Alias().AliasText;
    rec.EditRare().ObjectRef = byClass.Rare().ObjectRef;
    // State has a value map in the registry, and its texts are offered as quoted values because
    // the property is a string. The class has no property called Nothing, so that row gives no
    // values and leaves the quoting off.
    struct Case {
        const char* statement;
        std::vector<std::string> values;
        bool quoted;
    } cases[] = {
        {"service.State = ", {"Running", "Stopped"}, true},
        {"service.Nothing = ", {}, false},
    };
    for (const Case& c : cases) {
        // A new lookup state and a new request for each statement keep the values of the first row
        // out of the second, which expects none.
        auto ii = Info(Script);
        Statement(*ii, c.statement);
        TCodeCompletionRec request;
        CompleteAssignedValue(*ii, request);
        EXPECT_EQ(Names(request.List()), c.values) << c.statement << ": " << request.List().GetText();
        EXPECT_EQ(request.QuotedValues, c.quoted) << c.statement;
    }
}

}  // namespace
