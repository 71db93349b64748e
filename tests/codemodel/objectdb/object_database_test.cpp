/*
 * Loads pairs of dBASE tables, one of objects and one of members, into item stores and checks what
 * ends up in them. An object row becomes a class item, and each member row is attached through its
 * object Id, or put at the root when that Id leads to no loaded object. Refused, missing, oddly
 * numbered and damaged tables follow, where the load must add nothing or only a part. The last
 * test reads help texts through the prefix and callback that a load leaves in the file. The tables
 * live in a data folder that the tests rewrite between cases, so a case must set up its own files
 * before loading.
 */
#include "codemodel/objectdb/object_database.h"

#include "codemodel/items/code_items.h"
#include "codemodel/scriptlangs/help_index_map.h"
#include "platform/dbf/dbf_table.h"
#include "support/code_model_fixture.h"
#include "tests/codemodel/objectdb/object_db_fixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <string>

using namespace orvik;
using namespace orvik::test;

namespace {

// A model that takes no class named "Refused".
class TRefusingLib : public TCustomLangLib {
public:
    // Only the class is refused. Its members are still offered to the store, which is how "Lost"
    // comes to be loaded without its object.
    bool AcceptsItem(ILangsFileItems* items, const std::string& name, uint8_t kind) override {
        return !(kind == ikClass && name == "Refused");
    }
};

// The number of table files this process has open now.
int OpenTableCount() {
    int n = 0;
    // Reads the process's own descriptors from /proc. If the directory cannot be opened the count
    // stays 0.
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            char target[4096];
            std::string link = std::string("/proc/self/fd/") + e->d_name;
            // readlink writes no terminating zero, so the string below is built from the returned
            // length. On failure the length is -1, which the test for more than 4 also rejects.
            ssize_t len = readlink(link.c_str(), target, sizeof(target) - 1);
            if (len > 4 && std::string(target, size_t(len)).ends_with(".dbf")) ++n;
        }
        closedir(d);
    }
    return n;
}

// The first row must have "v1" as its parent for the table to be accepted. The last column is the
// help Id, with 0 for none. The Ids leave gaps on purpose: 7 is unused, and 5 and 6 are the
// special and the refused object.
const std::vector<TDbObject> StandardObjects = {
    {"1", "Global", "v1", "", "0", "0"},
    {"4", "FileSystemObject", "Object", "IFileSystem", "0", "10"},
    {"5", "@Special", "", "", "0", "0"},
    {"6", "Refused", "", "", "0", "0"},
    {"8", "Folder", "", "IFolder", "2", "0"},
};
// The first column is the object's Id and the third the kind: the load test sees 9 as a method, 10
// as a property and 11 as a function. The last column is again the help Id.
const std::vector<TDbMember> StandardMembers = {
    {"1", "MsgBox", "11", "(prompt, buttons)", "2", "", "buttons=vbOK", "", "0", "20"},
    {"4", "GetFolder", "9", "(path)", "5", "Folder", "", "", "128", "0"},
    {"4", "Drives", "10", "", "5", "Drives", "", "", "0", "30"},
    {"6", "Lost", "9", "()", "0", "", "", "", "0", "0"},
    {"8", "Path", "10", "", "4", "", "", "", "0", "0"},
};

class ObjectDatabaseTest : public CodeModelTest {
protected:
    void TearDown() override {
        // The help index map outlives a single test, so an entry set by one would change the help
        // texts found by the next.
        ClearHelpIndexMap();
        CodeModelTest::TearDown();
    }
    IPtr<ILangsFileItems> NewItems(const std::string& name = "VBS Global") {
        return Items(NewFile(name, 5));
    }
    // Item indexes by name (the first of each name).
    static int32_t Find(const IPtr<ILangsFileItems>& items, const std::string& name) {
        // A plain scan in store order, so for duplicate names the lowest index wins; -1 means no
        // such item.
        for (int32_t i = 0; i < items->Count(); ++i)
            if (items->GetItem(i)->Name == name) return i;
        return -1;
    }
    TDataFolder Data;
};

TEST_F(ObjectDatabaseTest, LoadsObjectsAndMembers) {
    Data.Tables("Vbs", StandardObjects, StandardMembers);
    IPtr<ILangsFileItems> items = NewItems();
    TCustomLangLib* refusing = GetLangsLibList()->GetLib<TRefusingLib>();
    // The model has to be attached before the load, since it is asked about items as they are
    // added. It must also still be the store's model afterwards, although a load without append
    // replaces the items.
    items->AddLib(refusing, true);
    ASSERT_TRUE(LoadObjectDatabase(items, "Vbs", 5, false, 1));
    EXPECT_EQ(OpenTableCount(), 0);  // no table stays open
    EXPECT_EQ(items->GetLib(), refusing);

    int32_t fso = Find(items, "FileSystemObject");
    ASSERT_GE(fso, 0);
    const TLangsVarInfRec& cls = *items->GetItem(fso);
    EXPECT_EQ(cls.Kind, ikClass);
    EXPECT_EQ(cls.Alias().ClassName, "Object");
    // Help Id 10 is not 0, so the class gets the flag 0x100.
    EXPECT_TRUE(cls.Flags & 0x100);  // has help

    int32_t special = Find(items, "@Special");
    ASSERT_GE(special, 0);
    // The "@" row is stored with kind 255 instead of ikClass, and at the root.
    EXPECT_EQ(items->GetItem(special)->Kind, 255);
    EXPECT_LT(items->GetItem(special)->ParentIndex, 0);
    EXPECT_EQ(Find(items, "Refused"), -1);

    struct MemberCase {
        const char* Name;
        int32_t Parent;  // -1: at the root
        uint8_t Kind;
    };
    // Parent holds the index found in the store, not the table Id, because the two numberings are
    // unrelated.
    const MemberCase members[] = {
        {"MsgBox", -1, ikFunction},  // object 1 is reserved: a global function
        {"GetFolder", fso, ikMethod},
        {"Lost", -1, ikMethod},      // its object was refused
        {"Path", Find(items, "Folder"), ikProperty},
    };
    for (const MemberCase& m : members) {
        SCOPED_TRACE(m.Name);
        int32_t i = Find(items, m.Name);
        ASSERT_GE(i, 0);
        const TLangsVarInfRec& rec = *items->GetItem(i);
        EXPECT_EQ(rec.Kind, m.Kind);
        // Exactly one of the two links is in use: a member under its object has a ParentIndex and
        // an OwnerIndex of -1, while one at the root has a negative ParentIndex and some other
        // OwnerIndex.
        if (m.Parent < 0) {
            EXPECT_LT(rec.ParentIndex, 0);
            EXPECT_NE(rec.Rare().OwnerIndex, -1);
        } else {
            EXPECT_EQ(rec.ParentIndex, m.Parent);
            EXPECT_EQ(rec.Rare().OwnerIndex, -1);
        }
    }
    const TLangsVarInfRec& getFolder = *items->GetItem(Find(items, "GetFolder"));
    EXPECT_EQ(getFolder.Params, "(path)");
    EXPECT_EQ(getFolder.ValueType, vtObject);
    EXPECT_EQ(getFolder.TypeName, "Folder");
    // The 128 in the member row is 0x80 and is carried over into Flags. The row's help Id is 0, so
    // 0x100 stays clear.
    EXPECT_TRUE(getFolder.Flags & 0x80);
    EXPECT_FALSE(getFolder.Flags & 0x100);
    const TLangsVarInfRec& msgBox = *items->GetItem(Find(items, "MsgBox"));
    EXPECT_EQ(msgBox.Rare().ExtraText1, "buttons=vbOK");
    EXPECT_TRUE(msgBox.Flags & 0x100);
    int32_t found;
    // The lower case name finds "GetFolder", so the lookup by object works without regard to case
    // when false is passed.
    EXPECT_TRUE(items->FindMember("getfolder", false, &cls, found));  // filed under its object

    IPtr<ILangsFile> file = items->GetFile();
    EXPECT_EQ(file->GetHighlighterKind(), 5);
    EXPECT_TRUE(file->HasFlag(0));
    EXPECT_GT(file->GetFillTime(), 0);
    // Prefix and callback are read through the lock on the file's record; they are what a later
    // help request needs to find the tables again.
    TLockedFile locked(file);
    EXPECT_EQ(locked.Info.DatabasePrefix, "Vbs");
    EXPECT_NE(locked.Info.HelpCallback, nullptr);
}

TEST_F(ObjectDatabaseTest, RefusedOrMissingTablesLoadNothing) {
    std::vector<TDbObject> noMark = StandardObjects;
    // Everything else in the copy stays the same, so the mark in the first row is the sole reason
    // for the refusal.
    noMark[0].Parent = "v2";
    struct Case {
        const char* Name;
        bool WriteTables;
        std::vector<TDbObject> Objects;
        bool DropMemberField;
        bool Opens;    // LoadObjectDatabase's answer
    };
    // Opens says whether the pair of tables could be opened, not whether anything was loaded:
    // three of the four cases answer true and still add nothing.
    const Case cases[] = {
        {"no tables", false, StandardObjects, false, false},
        {"first record without v1", true, noMark, false, true},
        {"empty object table", true, {}, false, true},
        {"member field missing", true, StandardObjects, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(Data.Data() + "XObj.dbf");
        std::filesystem::remove(Data.Data() + "XObjPM.dbf");
        if (c.WriteTables) {
            Data.Write("XObj.dbf", ObjectTable(c.Objects));
            if (c.DropMemberField) {
                // Only three of the member fields are written, so the table is well formed but
                // lacks columns the loader needs.
                TDbfWriter w({{"Id", 'N', 11}, {"Name", 'C', 40}, {"Type", 'N', 4}});
                w.Add({"1", "MsgBox", "11"});
                Data.Write("XObjPM.dbf", w);
            } else {
                Data.Write("XObjPM.dbf", MemberTable(StandardMembers));
            }
        }
        IPtr<ILangsFileItems> items = NewItems("X Global " + std::string(c.Name));
        // The load below runs with append on, so a count of 1 proves both that nothing was added
        // and that the old item survived.
        items->AddItem("kept", -1, nullptr, ikVar);
        EXPECT_EQ(LoadObjectDatabase(items, "X", 5, true, 1), c.Opens);
        EXPECT_EQ(items->Count(), 1);
        std::unique_ptr<TDbfTable> obj, mem;
        if (c.WriteTables) {
            ASSERT_TRUE(OpenObjectTables("X", obj, mem));
            // The inner step is called directly because its answer, unlike that of
            // LoadObjectDatabase, tells a refused table from a loaded one.
            EXPECT_FALSE(LoadObjectTables(items, *obj, *mem, true, 5));
        }
    }
}

TEST_F(ObjectDatabaseTest, AppendKeepsItemsAndBothTablesAreNeeded) {
    Data.Tables("Vbs", StandardObjects, StandardMembers);
    struct Case {
        const char* Name;
        bool Append;
        bool KeepsOld;
    };
    const Case cases[] = {{"append", true, true}, {"replace", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        IPtr<ILangsFileItems> items = NewItems(std::string("A Global ") + c.Name);
        items->AddItem("Old", -1, nullptr, ikVar);
        // With append the "Old" item stays beside the loaded ones; without it the store is emptied
        // first, and the loaded items are there in both cases.
        ASSERT_TRUE(LoadObjectDatabase(items, "Vbs", 5, c.Append, 1));
        EXPECT_EQ(Find(items, "Old") >= 0, c.KeepsOld);
        EXPECT_GE(Find(items, "GetFolder"), 0);
    }

    // One table of the pair alone does not open, and the file stays as it was.
    const char* const lone[] = {"LObj.dbf", "LObjPM.dbf"};
    for (const char* present : lone) {
        SCOPED_TRACE(present);
        std::filesystem::remove(Data.Data() + "LObj.dbf");
        std::filesystem::remove(Data.Data() + "LObjPM.dbf");
        if (std::string(present) == "LObj.dbf") Data.Write(present, ObjectTable(StandardObjects));
        else Data.Write(present, MemberTable(StandardMembers));
        std::unique_ptr<TDbfTable> obj, mem;
        EXPECT_FALSE(OpenObjectTables("L", obj, mem));
        // Both pointers stay null, including the one for the table that does exist, so a caller
        // never holds half a pair.
        EXPECT_FALSE(obj);
        EXPECT_FALSE(mem);
        IPtr<ILangsFileItems> items = NewItems(std::string("L Global ") + present);
        EXPECT_FALSE(LoadObjectDatabase(items, "L", 5, false, 1));
        EXPECT_EQ(items->Count(), 0);
        TLockedFile locked(items->GetFile());
        // A failed load leaves no prefix and no callback, so the file does not later look as if it
        // had tables to take help from.
        EXPECT_EQ(locked.Info.DatabasePrefix, "");
        EXPECT_EQ(locked.Info.HelpCallback, nullptr);
    }
    EXPECT_EQ(OpenTableCount(), 0);
}

// Ids the table does not keep to: nothing is written outside the map, nothing huge is made.
TEST_F(ObjectDatabaseTest, BadIdsGiveAPartialLoadAtMost) {
    struct Case {
        const char* Name;
        std::vector<TDbObject> Objects;
        std::vector<TDbMember> Members;
        bool Loads;
        const char* Present;   // an item that must be there
        const char* AtRoot;    // a member that must be at the root
    };
    // The map from Id to item is sized by the last record's Id. In the first case that is 5, so 90
    // lies outside: "Big" finds no place in the map and its member "OfBig" goes to the root, while
    // "OfLast" can still be matched. An Id of 2^31-1 must not lead to a table of that size.
    const Case cases[] = {
        {"an Id above the last record's",
         {{"1", "G", "v1"}, {"90", "Big", ""}, {"5", "Last", ""}},
         {{"90", "OfBig", "9"}, {"5", "OfLast", "9"}}, true, "Last", "OfBig"},
        {"a negative Id",
         {{"1", "G", "v1"}, {"-40", "Neg", ""}, {"5", "Last", ""}},
         {{"-40", "OfNeg", "9"}}, true, "Last", "OfNeg"},
        {"a last Id of 2^31-1",
         {{"1", "G", "v1"}, {"4", "A", ""}, {"2147483647", "Max", ""}},
         {{"2147483647", "OfMax", "9"}, {"4", "OfA", "9"}}, true, "Max", nullptr},
        {"a member Id outside the map or in a gap",
         {{"1", "G", "v1"}, {"4", "A", ""}, {"9", "B", ""}},
         {{"7", "InGap", "9"}, {"500", "Outside", "9"}, {"-1", "Negative", "9"}}, true, "B", "InGap"},
        {"a last Id of -5",
         {{"1", "G", "v1"}, {"-5", "Neg", ""}},
         {{"1", "Glob", "11"}}, true, "Glob", "Glob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The same two table files are overwritten on every pass; the store gets a new name per
        // case.
        Data.Tables("B", c.Objects, c.Members);
        IPtr<ILangsFileItems> items = NewItems(std::string("B Global ") + c.Name);
        EXPECT_EQ(LoadObjectDatabase(items, "B", 5, false, 1), true);
        if (c.Present) {
            EXPECT_GE(Find(items, c.Present), 0);
        }
        if (c.AtRoot) {
            int32_t i = Find(items, c.AtRoot);
            ASSERT_GE(i, 0);
            EXPECT_LT(items->GetItem(i)->ParentIndex, 0);
        }
        // Whatever the Ids were, a parent index must be negative or point at an existing item,
        // since other code follows it without knowing the table.
        for (int32_t i = 0; i < items->Count(); ++i) {
            int32_t p = items->GetItem(i)->ParentIndex;
            EXPECT_TRUE(p < 0 || p < items->Count());
        }
    }
    // Members of "Max" find it through the sparse map.
    Data.Tables("S", {{"1", "G", "v1"}, {"4", "A", ""}, {"2147483647", "Max", ""}},
                {{"2147483647", "OfMax", "9"}});
    IPtr<ILangsFileItems> items = NewItems("S Global");
    ASSERT_TRUE(LoadObjectDatabase(items, "S", 5, false, 1));
    EXPECT_EQ(items->GetItem(Find(items, "OfMax"))->ParentIndex, Find(items, "Max"));
}

TEST_F(ObjectDatabaseTest, DamagedFilesNeverCrash) {
    const std::string objects = ObjectTable(StandardObjects).Bytes();
    const std::string members = MemberTable(StandardMembers).Bytes();
    std::string overCounted = members;
    // Bytes 4 to 7 of a dBASE header hold the record count, lowest byte first. FF FF FF 7F gives
    // 2147483647 records, far more than the five that follow.
    overCounted[4] = char(0xFF);
    overCounted[5] = char(0xFF);
    overCounted[6] = char(0xFF);
    overCounted[7] = char(0x7F);
    struct Case {
        const char* Name;
        std::string Objects, Members;
        bool Opens;
    };
    // A cut in the records leaves the header intact, so the table still opens and is read as far
    // as it goes. A cut at byte 40, inside the header, or a file of repeated 0x03 bytes does not
    // open at all.
    const Case cases[] = {
        {"truncated member table", objects, members.substr(0, members.size() - 100), true},
        {"member table cut in its header", objects, members.substr(0, 40), false},
        {"header counting more records than the file holds", objects, overCounted, true},
        {"truncated object table", objects.substr(0, objects.size() - 90), members, true},
        {"object table of garbage", std::string(4096, '\x03'), members, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Data.WriteBytes("DObj.dbf", c.Objects);
        Data.WriteBytes("DObjPM.dbf", c.Members);
        IPtr<ILangsFileItems> items = NewItems(std::string("D Global ") + c.Name);
        EXPECT_EQ(LoadObjectDatabase(items, "D", 5, false, 1), c.Opens);
        // Five objects and five members make ten items at most, so a bad count or a cut record
        // must not produce additional ones.
        EXPECT_LE(items->Count(), int32_t(StandardObjects.size() + StandardMembers.size()));
    }
}

TEST_F(ObjectDatabaseTest, HelpOfObjectsAndMembers) {
    Data.Tables("Vbs", StandardObjects, StandardMembers);
    Data.Write("Vbs.h.dbf", HelpTable({{"10", "About the file system."}, {"20", "Shows a message."},
                                        {"30", "The drives."}}));
    // The indexed table uses the same Id 10 with a different text, which shows which of the two
    // tables an answer came from. It plays no part until an index entry names its suffix.
    Data.Write("Vbs.1h.dbf", HelpTable({{"10", "Indexed: the file system."}}));
    IPtr<ILangsFileItems> items = NewItems();
    ASSERT_TRUE(LoadObjectDatabase(items, "Vbs", 5, false, 1));
    IPtr<ILangsFile> file = items->GetFile();
    file->SetLibName("script56");

    struct Case {
        const char* Object;
        const char* Member;
        const char* Text;
    };
    // A member's own help Id comes first, then that of its object: "Drives" uses 30, while
    // "GetFolder" has 0 and falls back to 10. An empty object name stands for the first row, where
    // "MsgBox" has 20.
    const Case cases[] = {
        {"FileSystemObject", "Drives", "The drives."},
        {"FileSystemObject", "GetFolder", "About the file system."},  // no help of its own
        {"FileSystemObject", "", "About the file system."},
        {"", "MsgBox", "Shows a message."},                           // the first object
        {"Folder", "Path", ""},                                       // neither has help
        {"Nobody", "Drives", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Object) + "." + c.Member);
        std::string text;
        GetObjectItemHelp(file, c.Object, c.Member, text);
        EXPECT_EQ(text, c.Text);
        // The wrapper answers true exactly when there is a text, so the expected answer is derived
        // from the expected text.
        EXPECT_EQ(GetFileItemHelp(file, c.Object, c.Member, text), *c.Text != '\0');
    }

    EXPECT_EQ(OpenTableCount(), 0);
    // The entry ties the library name set above to the suffix ".1h.dbf", so from here on Id 10 is
    // looked up in the indexed table.
    SetHelpIndexEntry("script56", ".1h.dbf");
    std::string text;
    GetObjectItemHelp(file, "FileSystemObject", "", text);
    EXPECT_EQ(text, "Indexed: the file system.");
    file->SetLibName("other");  // the map speaks for "script56" only
    GetObjectItemHelp(file, "FileSystemObject", "", text);
    EXPECT_EQ(text, "About the file system.");

    // With the table gone the request must clear the text; it still holds the answer of the
    // previous call.
    std::filesystem::remove(Data.Data() + "Vbs.h.dbf");
    GetObjectItemHelp(file, "FileSystemObject", "", text);
    EXPECT_EQ(text, "");
    IPtr<ILangsFileItems> plain = NewItems("plain.vbs");
    // This file was never loaded from tables, so there is nothing to ask and the answer is false.
    EXPECT_FALSE(GetFileItemHelp(plain->GetFile(), "FileSystemObject", "", text));
}

}  // namespace
