/*
 * Checks whether an item at the caret has help and which topic it gives, including help reached
 * through an alias, a variable's type or a type library. The fixture replaces the help hooks with
 * name tables, so a test decides by filling HelpNames, TopicNames and HelpFile what has help. Each
 * test then builds items in a store, makes a lookup context with At and asks for help or for the
 * declaration. The tables are read at the time of the call, so changing them affects the next
 * question.
 */
#include "codemodel/caret/caret_help.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/caret/caret_hooks.h"
#include "codemodel/caret/declaration_lookup.h"
#include "codemodel/items/code_items.h"
#include "foundation/core/identity.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "platform/com/com_registry.h"
#include "platform/com/type_libraries.h"
#include "support/user_env_fixture.h"
#include "tests/codemodel/caret/caret_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace orvik::test {
namespace {

// Help known for the names in a table; each gives "<name>_topic".
class CaretHelpTest : public CaretTest {
protected:
    void SetUp() override {
        CaretTest::SetUp();
        ItemHasHelpHook = [this](const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item) {
            // An empty HelpFile accepts the name in any file. A set one also ties the help to that
            // file, which tells apart two items of the same name.
            return HelpNames.count(item.Name) > 0 && (HelpFile.empty() || items->GetFileName() == HelpFile);
        };
        ItemHelpTopicHook = [this](const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item, std::string& topic) {
            if (!TopicNames.count(item.Name)) return false;
            topic = item.Name + "_topic";
            return true;
        };
    }
    // The help hooks capture this fixture and read its tables, so they must be gone before it is
    // destroyed.
    void TearDown() override {
        ItemHasHelpHook = nullptr;
        ItemHelpTopicHook = nullptr;
        TypeLibDefinitionHook = nullptr;
        CaretTest::TearDown();
    }
    std::set<std::string> HelpNames, TopicNames;
    std::string HelpFile;
};

TEST_F(CaretHelpTest, AliasIsFollowedForItsTopic) {
    IPtr<ILangsFile> f = NewFile("/t/help.js");
    Items(f)->SetSourceText(std::string(80, ' '));
    int32_t target = Add(f, "target", ikFunction, 5);
    int32_t alias = Add(f, "t", ikAlias, 20);
    // For an alias, AliasMode holds the index of the item it stands for. The alias has help but no
    // topic at first, so the topic can come only from the target.
    Rec(f, alias)->EditAlias().AliasMode = target;
    HelpNames = {"t", "target"};
    TopicNames = {"target"};
    auto ii = At(f, "t|", 60);
    std::string helpFile = "x", topic;
    GetHelpTopicAtCaret(*ii, helpFile, topic);
    EXPECT_EQ(topic, "target_topic");
    EXPECT_EQ(helpFile, "");
    EXPECT_EQ(LocatedName(*ii), "t") << "the located item stays the alias";

    TopicNames = {"t", "target"};
    // A new context is made for each question, so nothing located for the previous one can take
    // part in the answer.
    auto own = At(f, "t|", 60);
    GetHelpTopicAtCaret(*own, helpFile, topic);
    EXPECT_EQ(topic, "t_topic") << "a topic of its own comes first";

    HelpNames.clear();
    auto none = At(f, "t|", 60);
    GetHelpTopicAtCaret(*none, helpFile, topic);
    EXPECT_EQ(topic, "") << "no help, no topic";
    EXPECT_FALSE(HasHelpAtCaret(*none));
}

TEST_F(CaretHelpTest, HelpOfAVariableComesFromItsTypesDefinition) {
    IPtr<ILangsFile> f = NewFile("/t/typed.js");
    Items(f)->SetSourceText(std::string(80, ' '));
    Add(f, "Widget", ikFunction, 5);  // a constructor
    int32_t w = Add(f, "w", ikVar, 20);
    Rec(f, w)->TypeName = "Widget";
    Rec(f, w)->EditRare().OwnerIndex = 0;  // an owned value, not a top-level one
    // The variable's own name is not in the tables; help for w can be reached only through its
    // type name, Widget.
    HelpNames = {"Widget"};
    TopicNames = {"Widget"};
    auto ii = At(f, "w|", 60);
    // The context has been scanned but not looked up. The pending flag makes HasHelpAtCaret do the
    // lookup itself before it answers.
    ii->Flags |= lifDeclarationPending;
    EXPECT_TRUE(HasHelpAtCaret(*ii));
    std::string helpFile, topic;
    GetHelpTopicAtCaret(*ii, helpFile, topic);
    EXPECT_EQ(topic, "Widget_topic");
}

TEST_F(CaretHelpTest, TextStreamOfAnIndexedLibraryIsLookedUpInActX) {
    TIsolatedUser user;
    std::string oldShort = AppShortName;
    AppShortName = "orvik";
    ResetUserDataFolderCache();
    CreateLangsFilesList();
    std::string error;
    ASSERT_TRUE(LoadComRegistry(R"json({
      "progids": { "Scripting.FileSystemObject": { "library": "Scripting", "class": "FileSystemObject" } },
      "libraries": [ { "name": "Scripting", "file": "scrrun.dll", "types": [
        { "name": "FileSystemObject", "kind": "coclass", "implements": [ "ITextStream" ] },
        { "name": "ITextStream", "kind": "dispatch", "members": [ { "name": "ReadLine", "result": "BSTR" } ] } ] } ]
    })json", error)) << error;
    int lib = -1;
    ASSERT_TRUE(FindTypeLibInfo("Scripting.FileSystemObject", lib));
    {
        IPtr<ILangsFile> actx;
        GetLangsFilesList()->GetFile("ActX", 0, actx);
        ASSERT_TRUE(actx);
        IPtr<ILangsFileItems> actxItems = Items(actx);
        // The items of ActX are opened for writing so that the test can add its class and method.
        actxItems->GetObject()->ReadOnly = false;
        std::string className = "ITextStream";
        int32_t cls = actxItems->FindOrAddClass(className, OptsOf(actx), -1, 0, false);
        actxItems->AddItem("ReadLine", cls, OptsOf(actx), ikMethod);
        IPtr<ILangsFile> own = NewFile("/t/scrrun-defs.js");
        IPtr<ILangsFileItems> ownItems = Items(own);
        // The library's definition file gets the same class and method as ActX. Only the file name
        // can show which of the two was found.
        std::string otherName = "ITextStream";
        int32_t otherCls = ownItems->FindOrAddClass(otherName, OptsOf(own), -1, 0, false);
        ownItems->AddItem("ReadLine", otherCls, OptsOf(own), ikMethod);
        // The hook refers to local variables of this test, so it is cleared before the block ends.
        TypeLibDefinitionHook = [&](int32_t index, int32_t& kind, IPtr<ILangsFileItems>& items) {
            kind = index == lib ? 1 : 0;
            items = ownItems;
            return index == lib;
        };
        HelpNames = {"ReadLine"};
        TopicNames = {"ReadLine"};
        HelpFile = "ActX";

        IPtr<ILangsFile> f = NewFile("/t/stream.js");
        Items(f)->SetSourceText(std::string(80, ' '));
        int32_t ts = Add(f, "ts", ikVar, 5);
        Rec(f, ts)->TypeName = "ITextStream";
        Rec(f, ts)->SetTypeIndex(lib);
        auto ii = At(f, "ts.ReadLine|", 40);
        // The type of ts matters only if the scan split the text into the object "ts" and the word
        // "ReadLine".
        ASSERT_EQ(ii->DefInfo.ObjectName, "ts");
        EXPECT_TRUE(FindDeclarationAtCaret(*ii));
        EXPECT_TRUE(ii->Flags & lifHelpAvailable);
        ASSERT_TRUE(ii->CurLocate->Items);
        EXPECT_EQ(ii->CurLocate->Items->GetFileName(), "ActX");
        EXPECT_EQ(LocatedName(*ii), "ReadLine");
        std::string helpFile, topic;
        GetHelpTopicAtCaret(*ii, helpFile, topic);
        EXPECT_EQ(topic, "ReadLine_topic");

        // Help is now tied to the definition file. If ReadLine of ITextStream were taken there for
        // a variable of type IOther, the help flag would be set.
        HelpFile = "/t/scrrun-defs.js";  // another type of the library: its own definition file
        Rec(f, ts)->TypeName = "IOther";
        auto other = At(f, "ts.ReadLine|", 40);
        EXPECT_TRUE(FindDeclarationAtCaret(*other));
        EXPECT_FALSE(other->Flags & lifHelpAvailable) << "IOther is not in the library's file";
        TypeLibDefinitionHook = nullptr;
    }
    ClearTypeLibInfos();
    ClearComRegistry();
    FreeLangsFilesList();
    WaitForPostedEvents();
    ClearIniCache();
    ResetUserDataFolderCache();
    AppShortName = oldShort;
}

}  // namespace
}  // namespace orvik::test
