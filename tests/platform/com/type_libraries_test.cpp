/*
 * Runs the type-library lookups against the registry that ComFixture provides: a ProgID is turned
 * into a record index, and that index goes into the calls that list members, build signatures and
 * describe types. The registry, the notifier and the formatter are shared by the whole process, so
 * the tests load or clear the registry themselves and take their hooks off again. Output lists are
 * appended to, which is why they are cleared between calls. Failed lookups are expected to
 * overwrite their output, so several checks start from a stale value.
 */
#include "platform/com/com_registry.h"
#include "platform/com/type_libraries.h"

#include "../../support/com_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvik {
namespace {

using test::ComFixture;

std::vector<std::string> Texts(const TComList& list) {
    std::vector<std::string> texts;
    for (const auto& e : list) texts.push_back(e.Text);
    return texts;
}

TEST(ComRegistry, EmptyAtStartEveryProgIdUnknown) {
    // Another test in this process may have left a registry loaded, so the empty state is made
    // here and not assumed.
    ClearComRegistry();
    int index = 5;
    EXPECT_FALSE(FindTypeLibInfo("Scripting.FileSystemObject", index));
    EXPECT_EQ(index, -1);
    TTypeLibInfo info;
    EXPECT_FALSE(GetTypeLibInfo(0, info));
}

TEST(ComRegistry, BadDocumentsKeepTheRegistry) {
    ComFixture fixture;
    // Each text fails in its own way: no text, a wrong root, libraries that are no array, a
    // library without a name, an unknown type kind, a ProgID entry that is no object, a WMI
    // namespace that is no array, and a document cut short.
    const char* bad[] = {"", "[1]", "{\"libraries\": 3}", "{\"libraries\": [{\"types\": []}]}",
                         "{\"libraries\": [{\"name\": \"x\", \"types\": [{\"name\": \"T\", \"kind\": \"wrong\"}]}]}",
                         "{\"progids\": {\"A\": 1}}", "{\"wmi\": {\"root\": {}}}", "{\"libraries\": [ {\"name\": "};
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(LoadComRegistry(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    int index;
    // A failed load must leave the registry as it was, so the fixture's ProgID is still found
    // after all eight attempts.
    EXPECT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", index));
    std::string error;
    EXPECT_FALSE(LoadComRegistryFile("/nonexistent/registry.json", error));
    EXPECT_NE(error.find("registry.json"), std::string::npos);
}

TEST(ComRegistry, ProgIdsOfOneFileShareOneRecordAndStayCached) {
    ComFixture fixture;
    int fso, dict, xml2, xml;
    ASSERT_TRUE(FindTypeLibInfo("scripting.filesystemobject", fso));
    ASSERT_TRUE(FindTypeLibInfo("Scripting.Dictionary", dict));
    EXPECT_EQ(fso, dict);
    ASSERT_TRUE(FindTypeLibInfo("Msxml2.DOMDocument", xml2));
    ASSERT_TRUE(FindTypeLibInfo("Msxml.DOMDocument", xml));
    EXPECT_EQ(xml, xml2);
    EXPECT_NE(xml, fso);
    TTypeLibInfo info;
    ASSERT_TRUE(GetTypeLibInfo(fso, info));
    // The record keeps the spelling of the lookup that created it, here in small letters, and the
    // later lookup of Scripting.Dictionary does not change it.
    EXPECT_EQ(info.ProgID, "scripting.filesystemobject");
    EXPECT_EQ(info.LibID, "{420B2830-E718-11CF-893D-00A0C9054228}");
    EXPECT_EQ(info.Description, "Scripting Runtime");
    EXPECT_TRUE(info.Loaded);
    ASSERT_TRUE(GetTypeLibInfo(xml, info));
    EXPECT_EQ(info.Aliases, "XmlDocument=DOMDocument");
    // the alias names the class, which stands for its first interface
    TComList list;
    ListTypeLibTypeMembers(xml, "XmlDocument", list, 0);
    EXPECT_EQ(Texts(list), std::vector<std::string>{"load"});
    int unknown;
    EXPECT_FALSE(FindTypeLibInfo("No.Such", unknown));
    EXPECT_EQ(unknown, -1);
}

TEST(ComRegistry, MembersSkipHiddenAndRepeatedNames) {
    ComFixture fixture;
    int lib;
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", lib));
    TComList list;
    ListTypeLibTypeMembers(lib, "IFolder", list, 0);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Name", "Path", "IsRootFolder", "Size", "Files", "Parent"}));
    for (const auto& e : list) EXPECT_EQ(e.Object, 1);
    list.clear();
    ListTypeLibTypeMembers(lib, "FileSystemObject", list, 0x20);  // class -> first interface; objects only
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"GetFolder (FolderPath)", "OpenTextFile (FileName, [IOMode])",
                                                     "Drives", "Anything"}));
    list.clear();
    ListTypeLibTypeMembers(lib, "Dictionary", list, 0);  // the enum it lists first is passed over
    EXPECT_EQ(Texts(list), std::vector<std::string>{"Count"});
    list.clear();
    // IOMode is an enumeration, which has no members to list; its constants are reached through
    // the details of a parameter of that type.
    ListTypeLibTypeMembers(lib, "IOMode", list, 0);
    EXPECT_TRUE(list.empty());
    list = {{"kept", 7}};
    // 1 puts the kind in front, 2 adds the parameter types and 4 the result. The result follows a
    // colon after a parameter list, but only a space when there is none, as for Drives. The row
    // already in the list stays first.
    ListTypeLibTypeMembers(lib, "IFileSystem3", list, 1 | 2 | 4);
    EXPECT_EQ(list[0].Text, "kept");
    EXPECT_EQ(list[1].Text, "method GetFolder (FolderPath: String): IFolder");
    EXPECT_EQ(list[2].Text, "method OpenTextFile (FileName: String, [IOMode: IOMode]): ITextStream");
    EXPECT_EQ(list[3].Text, "property Drives IDispatch");
}

TEST(ComRegistry, DefaultTypeOfAProgIdIsItsClassesFirstInterface) {
    ComFixture fixture;
    int lib;
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", lib));
    struct Case {
        const char* progId;
        int lib;
        const char* type;
    } cases[] = {
        {"Scripting.FileSystemObject", lib, "IFileSystem3"},
        {"scripting.dictionary", lib, "IDictionary"},  // an enumeration listed first is passed over
        {"No.Such", lib, ""},
        {"Scripting.FileSystemObject", 999, ""},
    };
    for (const Case& c : cases) {
        // Starts from a stale text, so the empty results for an unknown ProgID and for index 999
        // show that the output is cleared.
        std::string type = "stale";
        GetProgIdDefaultType(c.progId, c.lib, type);
        EXPECT_EQ(type, c.type) << c.progId;
    }
}

TEST(ComRegistry, SignaturesTypesDescriptions) {
    ComFixture fixture;
    int lib;
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", lib));
    struct Case {
        const char* type;
        const char* member;
        uint32_t flags;
        const char* text;
    } cases[] = {
        {"IFileSystem3", "OpenTextFile", 6, "(FileName: String, [IOMode: IOMode]): ITextStream"},
        {"IFileSystem3", "OpenTextFile", 0, "(FileName, [IOMode])"},
        {"IFileSystem3", "OpenTextFile", 0x44, "ITextStream"},
        {"IFileSystem3", "Drives", 6, "IDispatch"},
        {"ifilesystem3", "getfolder", 2, "(FolderPath: String)"},
        {"IFileSystem3", "Secret", 6, ""},
        {"IFileSystem3", "Missing", 6, ""},
    };
    for (const Case& c : cases) {
        std::string text;
        GetTypeLibMemberSignature(lib, c.type, c.member, c.flags, text);
        EXPECT_EQ(text, c.text) << c.member << " " << c.flags;
    }
    std::string type;
    GetTypeLibMemberType(lib, "IFolder", "Name", type);
    EXPECT_EQ(type, "BSTR");
    // The string still holds BSTR from the call before, so the empty result shows that a missing
    // member clears it; the same goes for the bad index after it.
    GetTypeLibMemberType(lib, "IFolder", "Nope", type);
    EXPECT_EQ(type, "");
    GetTypeLibMemberType(lib + 100, "IFolder", "Name", type);
    EXPECT_EQ(type, "");
    GetTypeLibTypeDescription(lib, "FileSystemObject", type);
    EXPECT_EQ(type, "The file system.");
    TComList types;
    // With these flags the text carries the kind after the name and only dispatch interfaces are
    // listed, so classes and enumerations stay out.
    ListTypeLibTypes(lib, types, 2 | 1);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types[0].Text, "IFileSystem3 - DISPATCH");
    EXPECT_EQ(types[0].Object, tkDispatch);
    for (const auto& e : types) EXPECT_EQ(e.Object, tkDispatch);
}

TEST(ComRegistry, MemberDetailsListEnumConstants) {
    ComFixture fixture;
    int lib;
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", lib));
    TComList list;
    // Parameters count from 0: index 1 is IOMode, an enumeration, and yields its constants. Index
    // 0 is the String FileName, which has none, and 2 is past the end; both return false and add
    // no rows.
    EXPECT_TRUE(ListTypeLibMemberDetails(lib, "IFileSystem3", "OpenTextFile", 1, list, 3));
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"const  ForReading  1", "const  ForWriting  2"}));
    list.clear();
    EXPECT_FALSE(ListTypeLibMemberDetails(lib, "IFileSystem3", "OpenTextFile", 2, list, 3));
    EXPECT_FALSE(ListTypeLibMemberDetails(lib, "IFileSystem3", "OpenTextFile", 0, list, 3));
    EXPECT_TRUE(list.empty());
}

TEST(ComRegistry, DescribeMemberForHint) {
    ComFixture fixture;
    int lib;
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", lib));
    // Each row gives type, member, whether it is found, item kind (9 method, 10 property), result
    // type, HasParams, hint and the member's own text. A member that is not found leaves all of
    // these empty.
    test::ExpectMemberDescriptions(
        [&](const std::string& type, const std::string& member, TComMemberDescription& d) {
            return DescribeTypeLibMember(lib, type, member, d);
        },
        {{"IFileSystem3", "GetFolder", true, 9, "IFolder", true,
          "method IFileSystem3.GetFolder: (FolderPath: String): IFolder - Scripting Runtime", "Gets a folder."},
         {"IFolder", "Size", true, 10, "Integer", false, "property IFolder.Size: Integer - Scripting Runtime", ""},
         {"IFolder", "Missing", false, 0, "", false, "", ""}});
    // "ITextStream" is looked up in the file-system library whatever index is given
    test::ExpectMemberDescriptions(
        [](const std::string& type, const std::string& member, TComMemberDescription& d) {
            // Even -1, which is what a failed lookup returns, is good enough for this type.
            return DescribeTypeLibMember(-1, type, member, d);
        },
        {{"ITextStream", "ReadLine", true, 9, "BSTR", false, "method ITextStream.ReadLine: BSTR - Scripting Runtime",
          ""}});
}

TEST(ComRegistry, ReleaseNotifiesAndReloadsOnNextUse) {
    ComFixture fixture;
    std::vector<std::pair<std::string, int>> events;
    TypeLibNotify = [&](TTypeLibInfo& info, uint8_t event) { events.emplace_back(info.FileName, event); };
    int lib;
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", lib));
    // The record and its index survive the release; only the loaded state goes. The events then
    // read load, release, load for the one file, so reading the record in between did not load it.
    ReleaseAllTypeLibs();
    TTypeLibInfo info;
    ASSERT_TRUE(GetTypeLibInfo(lib, info));
    EXPECT_FALSE(info.Loaded);
    int again;
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", again));
    EXPECT_EQ(again, lib);
    std::string type;
    GetTypeLibMemberType(lib, "IFolder", "Name", type);  // reloads
    EXPECT_EQ(type, "BSTR");
    // The notifier refers to the local events, so it has to be taken off before the test returns.
    TypeLibNotify = nullptr;
    std::vector<std::pair<std::string, int>> expected{{"scrrun.dll", 1}, {"scrrun.dll", 2}, {"scrrun.dll", 1}};
    EXPECT_EQ(events, expected);
}

TEST(ComRegistry, FormatterWrapsCompletionEntries) {
    ComFixture fixture;
    ComItemFormatter = [](const std::string& kind, const std::string& name, const std::string&, const std::string&) {
        return "<" + kind + "|" + name + ">";
    };
    int lib;
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", lib));
    TComList list;
    // 0x10 sends the name through the formatter and 1 supplies the kind. Without 4 no result type
    // follows, so the formatted part is the whole row.
    ListTypeLibTypeMembers(lib, "IFile", list, 0x10 | 1);
    ComItemFormatter = nullptr;
    EXPECT_EQ(Texts(list), std::vector<std::string>{"<property|Size>"});
}

TEST(ComRegistry, ThreadsFindOneRecord) {
    ComFixture fixture;
    std::vector<int> indexes(8, -2);
    std::vector<std::thread> threads;
    // Even positions ask for one ProgID and odd ones for the other, both from the same file. The
    // position is captured by value because the loop changes it while threads run, and each thread
    // writes only its own element.
    for (size_t i = 0; i < indexes.size(); ++i)
        threads.emplace_back([&, i] { FindTypeLibInfo(i % 2 ? "Scripting.Dictionary" : "Scripting.FileSystemObject", indexes[i]); });
    for (auto& t : threads) t.join();
    for (int index : indexes) EXPECT_EQ(index, indexes[0]);
    TTypeLibInfo info;
    // No record follows the shared one, so the eight lookups made one record and not one per
    // thread or ProgID.
    EXPECT_FALSE(GetTypeLibInfo(indexes[0] + 1, info));
}

}  // namespace
}  // namespace orvik
