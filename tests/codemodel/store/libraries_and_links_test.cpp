/*
 * Exercises how a file's item store binds language libraries, links to other files, lists the
 * stores visible from it, and moves its references when a linked file gets a new store. Files come
 * from the fixture's NewFile and their stores from Items; links are made on one store and name
 * another file. The library tests share a live-data counter and a call log, so they compare
 * against a starting count or clear the log before the calls they check. Releasing a link and
 * removing its entry are separate steps: an unlink marks the entry released, and PackLinkedFiles
 * takes it out. The last test runs linking and chain release on two threads over two stores linked
 * to each other.
 */
#include "codemodel/store/file_items_store.h"

#include "codemodel/items/item_aliases.h"
#include "codemodel/items/item_links.h"
#include "codemodel/libraries/lang_library.h"
#include "support/code_model_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace orvik;
using namespace orvik::test;

namespace {

class LibrariesTest : public CodeModelTest {};

// Compared with a count taken at the start of a test, not with zero, so data still held by other
// stores does not disturb the check.
int g_dataAlive = 0;

// Counts itself in and out, so a test can tell whether a store kept, created or destroyed library
// data. The override on the destructor compiles only while the base destructor is virtual, which
// is what brings the count down when the data is deleted through a base pointer.
class TCountedData : public TCustomLangLibData {
public:
    explicit TCountedData(ILangsFileItems* items) : TCustomLangLibData(items) { ++g_dataAlive; }
    ~TCountedData() override { --g_dataAlive; }
};

// Libraries of distinct classes; each logs what the store asks of it.
struct TLibLog {
    // Entries stand in call order and outlive a test, so a test that compares the whole vector
    // must clear it first.
    std::vector<std::string> Calls;
};
TLibLog g_libLog;

// Each N gives a class of its own, so lookups by typeid can tell the libraries apart although
// their code is the same.
template <int N>
class TTestLib : public TCustomLangLib {
public:
    TTestLib() {
        // Gives kinds 41, 42 and 43 for N = 1, 2 and 3; the tests look libraries up by these
        // numbers.
        LangKind = uint8_t(40 + N);
        // TLib3 sets no text, so a test that has it as the primary library expects only the texts
        // of the other two.
        if (N != 3) Text1 = "text " + std::to_string(N);
    }
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override {
        return std::make_unique<TCountedData>(items);
    }
    // A null file is logged with an empty name instead of being dereferenced.
    void LinkedFileAdded(ILangsFileItems*, TCustomLangLib* otherLib, const IPtr<ILangsFile>& otherFile) override {
        g_libLog.Calls.push_back("lib" + std::to_string(N) + " linked " + (otherFile ? otherFile->GetFileName() : ""));
    }
    // The text is both input and output: it arrives with a proposed name and is logged before it
    // is changed. Only TLib2 accepts, so a test can see that a refusal by one library passes the
    // question on to the next.
    bool ResolveModuleName(const std::string& name, std::string& text, const IPtr<ILangsFile>&) override {
        g_libLog.Calls.push_back("lib" + std::to_string(N) + " resolve " + name + " as " + text);
        if (N != 2) return false;
        text = "resolved:" + text;
        return true;
    }
};
using TLib1 = TTestLib<1>;
using TLib2 = TTestLib<2>;
using TLib3 = TTestLib<3>;

// The tests compare these pointers directly, so they rely on the list handing out the same
// instance of a class each time.
template <class T>
T* Lib() {
    return GetLangsLibList()->GetLib<T>();
}

// Follows one store through added, repeated and replaced libraries. The data pointer shows whether
// an entry's data was kept, and the counter shows how many data objects exist beside it.
TEST_F(LibrariesTest, AddLibKeepsOrReplacesLibraryData) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/l.js"));
    int before = g_dataAlive;
    items->AddLib(Lib<TLib1>(), false);
    // Kept as an identity to compare with later; it stays meaningful because the first entry keeps
    // its data while a second library is primary.
    TCustomLangLibData* first = items->GetLibData();
    EXPECT_EQ(items->GetLib(), Lib<TLib1>());
    EXPECT_EQ(g_dataAlive, before + 1);
    items->AddLib(Lib<TLib1>(), false);  // already primary: same data
    EXPECT_EQ(items->GetLibData(), first);
    items->AddLib(Lib<TLib2>(), false);  // a second entry, made primary
    EXPECT_EQ(items->GetLib(), Lib<TLib2>());
    EXPECT_EQ(g_dataAlive, before + 2);
    items->AddLib(Lib<TLib1>(), false);  // back to the first entry, whose data stayed
    EXPECT_EQ(items->GetLibData(), first);
    items->AddLib(Lib<TLib2>(), true);  // replace: the other entries' data go, new data for entry 0
    EXPECT_EQ(items->GetLib(), Lib<TLib2>());
    EXPECT_NE(items->GetLibData(), nullptr);
    // The count falls from before + 2 to before + 1: the data of both entries are gone and one new
    // object stands in their place.
    EXPECT_EQ(g_dataAlive, before + 1);
    TCustomLangLibData* data = items->GetLibData();
    items->GetObject()->AddLibByClass<TLib2>(true);  // replace with the same library keeps its data
    EXPECT_EQ(items->GetLibData(), data);
    EXPECT_EQ(g_dataAlive, before + 1);
    // Kind 42 is 40 + 2, the kind TLib2 gave itself.
    EXPECT_EQ(items->GetLibForLanguage(42), Lib<TLib2>());
}

// Four files bring three library classes. Files a and b share TLib1, which must be taken in once,
// and d brings the primary library's own class, which must not become a secondary one.
TEST_F(LibrariesTest, LinkedStoreLibraryIsAddedOncePerClassWithItsText) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/main.js"));
    items->AddLib(Lib<TLib3>(), true);
    IPtr<ILangsFile> a = NewFile("/nowhere/a.js");
    IPtr<ILangsFile> b = NewFile("/nowhere/b.js");
    IPtr<ILangsFile> c = NewFile("/nowhere/c.js");
    IPtr<ILangsFile> d = NewFile("/nowhere/d.js");
    Items(a)->AddLib(Lib<TLib1>(), true);
    Items(b)->AddLib(Lib<TLib1>(), true);
    Items(c)->AddLib(Lib<TLib2>(), true);
    Items(d)->AddLib(Lib<TLib3>(), true);  // the class of the primary library
    // Drops whatever was logged while the libraries were bound, so that the comparison below sees
    // only the calls made by linking.
    g_libLog.Calls.clear();
    for (auto& f : {a, b, c, d}) items->LinkFile(f, false);
    EXPECT_EQ(items->GetObject()->GetSecondaryLibs(), (std::vector<TCustomLangLib*>{Lib<TLib1>(), Lib<TLib2>()}));
    std::vector<std::string> texts;
    EXPECT_TRUE(items->GetLibTexts(texts));
    EXPECT_EQ(texts, (std::vector<std::string>{"text 1", "text 2"}));
    // The primary library hears of every linked store.
    EXPECT_EQ(g_libLog.Calls, (std::vector<std::string>{"lib3 linked /nowhere/a.js", "lib3 linked /nowhere/b.js",
                                                        "lib3 linked /nowhere/c.js", "lib3 linked /nowhere/d.js"}));
    // Linking again a file already linked does not take its library in again.
    items->LinkFile(a, true);
    // The list still has its two entries, TLib1 and TLib2, although a's library was offered a
    // second time.
    EXPECT_EQ(items->GetObject()->GetSecondaryLibs().size(), 2u);
    TCustomLangLib* found;
    EXPECT_TRUE(items->GetObject()->FindLibByClass(typeid(TLib2), found));
    EXPECT_EQ(found, Lib<TLib2>());
    EXPECT_TRUE(items->GetObject()->HasLibClass(typeid(TLib3)));
    // The lookup goes by exact class: the common base class is not found even though the bound
    // libraries derive from it.
    EXPECT_FALSE(items->GetObject()->HasLibClass(typeid(TCustomLangLib)));
    // Only libraries bound with their data answer for a language; else the options registry does.
    EXPECT_EQ(items->GetLibForLanguage(43), Lib<TLib3>());
    EXPECT_EQ(items->GetLibForLanguage(41), GetLangsOptsList()->GetLibOfKind(41));
}

// Starts without secondary libraries and then adds two, so both the default name and the order of
// asking can be seen.
TEST_F(LibrariesTest, ModuleNamesAreAskedOfSecondaryLibrariesInOrder) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/main.js"));
    std::string text;
    g_libLog.Calls.clear();
    // With no library to accept the name the answer is false, yet the text is still filled in,
    // with each dot turned into an underscore: a.b.c becomes a_b_c.
    EXPECT_FALSE(items->ResolveModuleName("a.b.c", text));
    EXPECT_EQ(text, "a_b_c");
    IPtr<ILangsFile> one = NewFile("/nowhere/one.js");
    IPtr<ILangsFile> two = NewFile("/nowhere/two.js");
    Items(one)->AddLib(Lib<TLib1>(), true);
    Items(two)->AddLib(Lib<TLib2>(), true);
    items->LinkFile(one, false);
    items->LinkFile(two, false);
    // TLib1 is asked first and refuses, then TLib2 accepts. Both receive the default text x_y, and
    // the accepting library's change of it is what the caller gets.
    EXPECT_TRUE(items->ResolveModuleName("x.y", text));
    EXPECT_EQ(text, "resolved:x_y");
    EXPECT_EQ(g_libLog.Calls,
              (std::vector<std::string>{"lib1 resolve x.y as x_y", "lib2 resolve x.y as x_y"}));
}

class LinkedFilesTest : public CodeModelTest {};

// Two explicit links need two explicit unlinks. After the first the count is 1 and the file still
// counts as linked; after the second it is 0 and the entry is released.
TEST_F(LinkedFilesTest, ExplicitLinksCountUntilTheLastUnlinkThenPackRemoves) {
    IPtr<ILangsFile> f = NewFile("/nowhere/own.js");
    IPtr<ILangsFile> other = NewFile("/nowhere/other.js");
    IPtr<ILangsFileItems> items = Items(f);
    TILangsFileItems* store = items->GetObject();
    items->LinkFile(other, true);
    items->LinkFile(other, true);
    EXPECT_TRUE(items->UnlinkFile(other, true));
    EXPECT_TRUE(items->IsFileLinked(other));
    // Clears the flag left by the earlier calls, so the check below shows that the last unlink
    // itself sets it.
    items->SetLinksChanged(false);
    EXPECT_TRUE(items->UnlinkFile(other, true));
    EXPECT_FALSE(items->IsFileLinked(other));
    EXPECT_TRUE(items->GetLinksChanged());
    TLangsLinkedFileRec rec;
    // A released file no longer counts as linked, but its record can be read until the list is
    // packed.
    ASSERT_TRUE(items->GetLinkedFileRec(other, rec));
    EXPECT_EQ(rec.State, TLinkedFileState::Released);
    EXPECT_EQ(rec.ExplicitCount, 0);
    EXPECT_TRUE(store->PackLinkedFiles());
    EXPECT_EQ(items->IndexOfLinkedFile(other), -1);
    EXPECT_TRUE(items->GetLinkedFiles().empty());
    // A second pack has nothing left to remove and says so by answering false.
    EXPECT_FALSE(store->PackLinkedFiles());
    // Invalid indexes and files answer false.
    EXPECT_FALSE(items->UnlinkFileAt(0, true));
    EXPECT_FALSE(items->UnlinkFile(other, false));
}

TEST_F(LinkedFilesTest, ImplicitLinkGoesWithTheFirstUnlink) {
    IPtr<ILangsFile> f = NewFile("/nowhere/own.js");
    IPtr<ILangsFile> other = NewFile("/nowhere/other.js");
    IPtr<ILangsFileItems> items = Items(f);
    items->LinkFile(other, false);
    // Index 0 belongs to the single entry just made. An implicit link holds no count, so one
    // implicit unlink is enough to release it.
    EXPECT_TRUE(items->UnlinkFileAt(0, false));
    EXPECT_FALSE(items->IsFileLinked(other));
    // Linked again: State 1 with a new order number.
    EXPECT_EQ(items->LinkFile(other, false), 0);
    EXPECT_TRUE(items->IsFileLinked(other));
}

// The own file is recognised by its name and not by its model object, so a second model of the
// same name is refused with -1. The comparison is case-sensitive: Own.js and own.js are two files.
TEST_F(LinkedFilesTest, OwnFileIsNeverLinkedButANameInAnotherCaseIsAnotherFile) {
    IPtr<ILangsFile> f = NewFile("/nowhere/Own.js");
    IPtr<ILangsFile> same = NewFile("/nowhere/Own.js");  // another model of the same name
    IPtr<ILangsFile> cased = NewFile("/nowhere/own.js");
    IPtr<ILangsFileItems> items = Items(f);
    EXPECT_EQ(items->LinkFile(f, true), -1);
    EXPECT_EQ(items->LinkFile(same, true), -1);
    EXPECT_EQ(items->LinkFile(cased, true), 0);
    EXPECT_EQ(items->GetLinkedFiles().size(), 1u);
}

// Links five files and checks the sorted order. Lower definition priorities come first, so 0, 0,
// 80, 90, and the released file stands last whatever its priority.
TEST_F(LinkedFilesTest, LinkedFilesSortByDefinitionPriorityThenOrder) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/own.js"));
    IPtr<ILangsFile> p90 = NewFile("/nowhere/p90.js");
    IPtr<ILangsFile> p0 = NewFile("/nowhere/p0.js");
    IPtr<ILangsFile> p80 = NewFile("/nowhere/p80.js");
    IPtr<ILangsFile> gone = NewFile("/nowhere/gone.js");
    IPtr<ILangsFile> later = NewFile("/nowhere/later.js");
    p90->SetDefinition(true);
    p80->SetLibraryDefinition(true);
    // The expected order rests on these two numbers, so a change in them stops the test here and
    // not at a puzzling list of names.
    ASSERT_EQ(p90->GetDefinitionPriority(), 90);
    ASSERT_EQ(p80->GetDefinitionPriority(), 80);
    for (auto& f : {gone, p90, p0, p80, later}) items->LinkFile(f, false);
    items->UnlinkFile(gone, false);
    items->GetObject()->SortLinkedFiles();
    // Sorting leaves the changed flag false although links were just added and released.
    EXPECT_FALSE(items->GetLinksChanged());
    std::vector<std::string> names;
    for (auto& e : items->GetLinkedFiles()) names.push_back(e.File->GetFileName());
    // Equal priorities: the base library puts larger order numbers first.
    EXPECT_EQ(names, (std::vector<std::string>{"/nowhere/later.js", "/nowhere/p0.js", "/nowhere/p80.js",
                                               "/nowhere/p90.js", "/nowhere/gone.js"}));
    // Only the released entry goes, which takes the list from five entries to four.
    EXPECT_TRUE(items->GetObject()->PackLinkedFiles());
    EXPECT_EQ(items->GetLinkedFiles().size(), 4u);
}

// Definition files are filtered by language while plain files are not: plain.vbs of kind 5 is
// listed for language 6, but the definition file def.vbs of kind 5 is left out.
TEST_F(LinkedFilesTest, LinkedStoresSkipDefinitionFilesOfOtherLanguages) {
    IPtr<ILangsFile> own = NewFile("/nowhere/own.js", 6);
    IPtr<ILangsFile> plain = NewFile("/nowhere/plain.vbs", 5);
    IPtr<ILangsFile> defOther = NewFile("/nowhere/def.vbs", 5);
    IPtr<ILangsFile> defAll = NewFile("/nowhere/all.vbs", 5);
    IPtr<ILangsFile> defSame = NewFile("/nowhere/same.js", 6);
    IPtr<ILangsFile> def24 = NewFile("/nowhere/k24.d", 24);
    defOther->SetDefinition(true);
    defAll->SetDefinition(true);
    // Flag 11 lets this definition file through for a language other than its own kind.
    defAll->SetFlag(11, true);
    defSame->SetDefinition(true);
    def24->SetDefinition(true);
    IPtr<ILangsFileItems> items = Items(own);
    for (auto& f : {plain, defOther, defAll, defSame, def24}) items->LinkFile(f, false);
    TLangsFileItemsArray stores;
    EXPECT_TRUE(items->GetLinkedStores(6, stores));
    ASSERT_FALSE(stores.empty());
    // The asking store comes first, so the loops over linked stores start at index 1.
    EXPECT_EQ(stores[0].get(), items.get());
    std::vector<std::string> names;
    for (size_t i = 1; i < stores.size(); ++i) names.push_back(stores[i]->GetFileName());
    // The order after the first store is not under test, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"/nowhere/all.vbs", "/nowhere/k24.d", "/nowhere/plain.vbs",
                                               "/nowhere/same.js"}));
    // At a position in a range of language 5 the definition files of that language take part.
    items->AddLangRange(5, 10, 20, 0);
    // Refills the shared stores array on each call, so what it held before is lost. The own store
    // at index 0 is skipped and the rest is sorted for comparison.
    auto visible = [&](int32_t pos) {
        std::vector<std::string> out;
        EXPECT_TRUE(items->GetVisibleStores(pos, stores));
        for (size_t i = 1; i < stores.size(); ++i) out.push_back(stores[i]->GetFileName());
        std::sort(out.begin(), out.end());
        return out;
    };
    // Position 15 lies in the range 10 to 20 of language 5. There def.vbs comes in and same.js, a
    // definition file of kind 6, drops out, while the files with flag 11 and kind 24 stay in both
    // lists.
    EXPECT_EQ(visible(15), (std::vector<std::string>{"/nowhere/all.vbs", "/nowhere/def.vbs", "/nowhere/k24.d",
                                                     "/nowhere/plain.vbs"}));
    // Position 30 is outside the range, so the file's own kind 6 decides and the result equals the
    // earlier list for language 6.
    EXPECT_EQ(visible(30), names);
}

// None of the files is linked to own.js: the stores are chosen by the kind, host, definition marks
// and flags of the files. The asking file has kind 6 and host 2, which the rows of the table vary
// against.
TEST_F(LinkedFilesTest, LanguageStoresFollowDefinitionHostAndFolderRules) {
    IPtr<ILangsFile> own = NewFile("/nowhere/own.js", 6);
    own->SetHostKind(2);
    // In these rows a definition file needs the same kind and a host of 0 or 2. A library
    // definition with host 2 is taken even with kind 5. A file with flag 3 or 4 is taken with the
    // same kind although its host differs, while the row with flag 5 and another kind is refused.
    struct Case {
        const char* name;
        uint8_t kind, host;
        bool definition, libraryDefinition;
        uint8_t flag;  // 0: none
        bool taken;
    } cases[] = {
        {"/nowhere/plain.js", 6, 2, false, false, 0, false},
        {"/nowhere/def-any-host.js", 6, 0, true, false, 0, true},
        {"/nowhere/def-own-host.js", 6, 2, true, false, 0, true},
        {"/nowhere/def-other-host.js", 6, 3, true, false, 0, false},
        {"/nowhere/def-other-kind.vbs", 5, 0, true, false, 0, false},
        {"/nowhere/libdef-own-host.vbs", 5, 2, false, true, 0, true},
        {"/nowhere/libdef-other-host.vbs", 5, 3, false, true, 0, false},
        {"/nowhere/project.js", 6, 3, false, false, 4, true},
        {"/nowhere/host-folder.js", 6, 0, false, false, 3, true},
        {"/nowhere/project-other-kind.vbs", 5, 0, false, false, 5, false},
    };
    for (const Case& c : cases) {
        // The local pointer ends with each turn, so the files must be held elsewhere for the
        // lookup after the loop to find them.
        IPtr<ILangsFile> f = NewFile(c.name, c.kind);
        f->SetHostKind(c.host);
        if (c.definition) f->SetDefinition(true);
        if (c.libraryDefinition) f->SetLibraryDefinition(true);
        if (c.flag) f->SetFlag(c.flag, true);
    }
    TLangsFileItemsArray stores;
    EXPECT_TRUE(Items(own)->GetLanguageStores(6, stores));
    std::vector<std::string> names;
    for (auto& s : stores) names.push_back(s->GetFileName());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting instead of searching also catches a store that is listed twice.
        EXPECT_EQ(std::count(names.begin(), names.end(), c.name), c.taken ? 1 : 0);
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "/nowhere/own.js"), 1);
}

// The chain is a, b, c. Each file in it loses one explicit link to each file before it: b to a
// falls from 1 to 0, c to a from 2 to 1, and c to b from 1 to 0. The store that owns the chain
// also releases its own implicit links to the chain's files but keeps the explicit ones.
TEST_F(LinkedFilesTest, ReleasingChainLinksDropsOneExplicitLinkPerEarlierFile) {
    IPtr<ILangsFile> own = NewFile("/nowhere/own.js");
    IPtr<ILangsFile> a = NewFile("/nowhere/a.js");
    IPtr<ILangsFile> b = NewFile("/nowhere/b.js");
    IPtr<ILangsFile> c = NewFile("/nowhere/c.js");
    IPtr<ILangsFileItems> items = Items(own);
    Items(b)->LinkFile(a, true);  // b was linked to a by the chain
    Items(c)->LinkFile(a, true);
    Items(c)->LinkFile(a, true);  // and c twice, once by the chain and once by itself
    Items(c)->LinkFile(b, true);
    items->LinkFile(a, true);     // explicit: goes only by the chain's own release
    items->LinkFile(b, false);    // implicit: released
    TLangsLinkedFileRec rec;
    ASSERT_TRUE(items->GetLinkedFileRec(b, rec));
    // The record is a copy, so the mark takes effect only when it is written back. It is set here
    // to show that the release clears it.
    rec.Parsing = true;
    items->SetLinkedFileRec(rec);
    IPtr<IFPInterfaceList> chain = items->GetChainFiles();
    // The order of adding is the order of the chain and decides which files count as earlier.
    for (auto& f : {a, b, c}) chain->Add(IPtr<IInterface>(f.get()));
    items->ReleaseChainLinks();
    // The list fetched before the release is emptied in place, so a holder of it sees the change.
    EXPECT_EQ(chain->GetCount(), 0);
    EXPECT_FALSE(Items(b)->IsFileLinked(a));
    ASSERT_TRUE(Items(c)->GetLinkedFileRec(a, rec));
    // One of c's two explicit links to a was its own and must outlive the release, which is why a
    // remains linked there.
    EXPECT_EQ(rec.ExplicitCount, 1);
    EXPECT_TRUE(Items(c)->IsFileLinked(a));
    EXPECT_FALSE(Items(c)->IsFileLinked(b));
    EXPECT_TRUE(items->IsFileLinked(a));
    ASSERT_TRUE(items->GetLinkedFileRec(b, rec));
    EXPECT_EQ(rec.State, TLinkedFileState::Released);
    EXPECT_FALSE(rec.Parsing);
}

TEST_F(LinkedFilesTest, ReadOnlyStoreKeepsItsChain) {
    IPtr<ILangsFile> own = NewFile("/nowhere/own.js");
    IPtr<ILangsFile> a = NewFile("/nowhere/a.js");
    IPtr<ILangsFileItems> items = Items(own);
    items->LinkFile(a, false);
    items->GetChainFiles()->Add(IPtr<IInterface>(a.get()));
    // Set only after the link and the chain are in place, so the release is the one call under
    // test that meets a read-only store.
    items->GetObject()->ReadOnly = true;
    items->ReleaseChainLinks();
    EXPECT_EQ(items->GetChainFiles()->GetCount(), 1);
    EXPECT_TRUE(items->IsFileLinked(a));
}

// The own items 3 and 1 come first and then those of the linked file, where 1 is already present
// and only 5 is added. The 9 belongs to a file that is not linked and stays out.
TEST_F(LinkedFilesTest, TypedItemsOfVisibleStoresAreMergedOnce) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/own.js"));
    IPtr<ILangsFile> a = NewFile("/nowhere/a.js");
    IPtr<ILangsFile> unlinked = NewFile("/nowhere/b.js");
    items->GetObject()->AddTypedItem(3);
    items->GetObject()->AddTypedItem(1);
    Items(a)->GetObject()->AddTypedItem(1);
    Items(a)->GetObject()->AddTypedItem(5);
    Items(unlinked)->GetObject()->AddTypedItem(9);
    items->LinkFile(a, false);
    TIntArray typed;
    EXPECT_TRUE(items->GetAllTypedItems(typed));
    EXPECT_EQ(typed, (TIntArray{3, 1, 5}));
}

// The stamp is a copy taken when the link is made; after the file's fill time changes,
// RefreshLinkStamps copies it again. Both times are exact in binary, so comparing them for
// equality is sound.
TEST_F(LinkedFilesTest, LinkStampsTakeTheFillTimeOfLinkedFiles) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/own.js"));
    IPtr<ILangsFile> a = NewFile("/nowhere/a.js");
    a->SetFillTime(100.5);
    items->LinkFile(a, false);
    TLangsLinkedFileRec rec;
    ASSERT_TRUE(items->GetLinkedFileRec(a, rec));
    EXPECT_EQ(rec.Stamp, 100.5);
    a->SetFillTime(200.25);
    items->GetObject()->RefreshLinkStamps();
    ASSERT_TRUE(items->GetLinkedFileRec(a, rec));
    EXPECT_EQ(rec.Stamp, 200.25);
}

// A file whose store is replaced by a new fill: links into the old store move where the target
// still stands at its index under its name.
class RelinkTest : public CodeModelTest {
protected:
    // Builds a second store for the same file, with the given names at indexes 0, 1 and so on,
    // marks the old store superseded and installs the new one. Links made earlier still point to
    // the old store until RelinkSuperseded is called on the store that holds them.
    IPtr<ILangsFileItems> Refill(const IPtr<ILangsFile>& f, const std::vector<std::string>& names) {
        IPtr<ILangsFileItems> old = Items(f);
        IPtr<ILangsFileItems> next = TILangsFileItems::Create(f);
        next->GetObject()->ReadOnly = false;
        for (const std::string& n : names) next->AddItem(n, -1, CaseOpts(), ikVar);
        old->GetObject()->Superseded = true;
        f->GetObject()->SetItemsDirect(next);
        return next;
    }
};

// Each case makes an alias and a base reference to the first item of a library file, refills that
// file and relinks. Both references must move to the new store only if the item at the same index
// still has the name target.
TEST_F(RelinkTest, AliasAndBaseReferenceMoveOnlyToATargetOfTheSameName) {
    struct Case {
        const char* what;
        std::vector<std::string> refilled;
        bool moved;
    } cases[] = {
        {"same name at the index", {"target"}, true},
        {"another name at the index", {"renamed"}, false},
        {"no item at the index", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case text is part of both file names, so no case meets the files of another.
        IPtr<ILangsFile> lib = NewFile(std::string("/nowhere/lib-") + c.what + ".js");
        IPtr<ILangsFileItems> old = Items(lib);
        int32_t target = old->AddItem("target", -1, CaseOpts(), ikVar);
        IPtr<ILangsFileItems> items = Items(NewFile(std::string("/nowhere/use-") + c.what + ".js"));
        int32_t alias = items->AddAliasItem("a", -1, CaseOpts(), target, old);
        ASSERT_EQ(items->GetItem(alias)->Alias().AliasMode, amLinked);
        int32_t derived = items->AddItem("d", -1, CaseOpts(), ikClass);
        AddItemBaseRef(*items->GetItem(derived), items.get(), old, target);
        // Taken before relinking, so the last check can show that a moved reference is written to
        // a new array and not into this one.
        TLangsRefrenceArray before = GetItemBaseRefs(*items->GetItem(derived));
        IPtr<ILangsFileItems> next = Refill(lib, c.refilled);
        items->GetObject()->RelinkSuperseded();
        IPtr<ILangsFileItems> linked;
        GetItemLinkedItems(*items->GetItem(alias), linked);
        EXPECT_EQ(linked.get(), c.moved ? next.get() : old.get());
        TLangsRefrence ref;
        ASSERT_TRUE(GetItemBaseRef(*items->GetItem(derived), ref, 0));
        EXPECT_EQ(ref.Items.get(), c.moved ? next.get() : old.get());
        // The index is the same whether or not the reference moved; only the store it belongs to
        // may change.
        EXPECT_EQ(ref.Index, target);
        // A base-reference array once handed out never changes.
        EXPECT_EQ((*before)[0].Items.get(), old.get());
    }
}

// The refilled library has the same name at the same index, so the alias would move if its own
// store were current. Marking that store superseded is the one thing that holds it back.
TEST_F(RelinkTest, SupersededStoreDoesNotRelink) {
    IPtr<ILangsFile> lib = NewFile("/nowhere/lib.js");
    IPtr<ILangsFileItems> old = Items(lib);
    int32_t target = old->AddItem("target", -1, CaseOpts(), ikVar);
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/use.js"));
    int32_t alias = items->AddAliasItem("a", -1, CaseOpts(), target, old);
    Refill(lib, {"target"});
    items->GetObject()->Superseded = true;
    items->GetObject()->RelinkSuperseded();
    IPtr<ILangsFileItems> linked;
    GetItemLinkedItems(*items->GetItem(alias), linked);
    EXPECT_EQ(linked.get(), old.get());
}

TEST_F(RelinkTest, FindLinkToLooksThroughTheLinkItems) {
    IPtr<ILangsFileItems> other = Items(NewFile("/nowhere/other.js"));
    int32_t t0 = other->AddItem("t0", -1, CaseOpts(), ikVar);
    int32_t t1 = other->AddItem("t1", -1, CaseOpts(), ikVar);
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/use.js"));
    items->AddItem("pad", -1, CaseOpts(), ikVar);
    int32_t link = items->AddItem("l", -1, CaseOpts(), ikLink);
    SetItemLink(*items->GetItem(link), items.get(), other, t1);
    // The search goes through the registered link items, so the item has to be entered there as
    // well as given its target.
    items->AddLinkItem(link);
    // A value that neither outcome produces, so the checks show that the index is written on
    // success and set to -1 on failure.
    int32_t found = -5;
    EXPECT_TRUE(items->FindLinkTo(t1, other, found));
    EXPECT_EQ(found, link);
    EXPECT_FALSE(items->FindLinkTo(t0, other, found));
    EXPECT_EQ(found, -1);
    // A target in the asking store itself needs no link: the index comes back unchanged, even
    // though 7 is beyond the two items this store has.
    EXPECT_TRUE(items->FindLinkTo(7, items, found));
    EXPECT_EQ(found, 7);
}

}  // namespace

#include "foundation/lists/containers.h"

#include <atomic>
#include <memory>

namespace {

// Two stores linked to each other: one thread links, sorts and lists the first store's linked
// files while another releases chain links that reach into it.
TEST_F(LinkedFilesTest, ChainReleaseAndLinkingOnTwoThreadsKeepCountsSound) {
    IPtr<ILangsFile> fx = NewFile("/nowhere/x.js");
    IPtr<ILangsFile> fy = NewFile("/nowhere/y.js");
    IPtr<ILangsFileItems> x = Items(fx), y = Items(fy);
    // Made before the thread starts, so both stores are linked to each other from the first
    // release on.
    y->LinkFile(fx, false);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    // The lambda uses the local variables by reference, so the thread must be finished before they
    // go out of scope.
    auto linker = std::make_unique<TAnonymousThread>(nullptr, nullptr, false, false, [&](TAnonymousThread*, void*) {
        for (int i = 0; i < 1500; ++i) {
            x->LinkFile(fy, true);
            TLangsFileItemsArray stores;
            x->GetLinkedStores(6, stores);
            // The thread only counts a wrong result; the check on the count is made on the main
            // thread after the thread object is gone.
            if (stores.empty() || stores[0].get() != x.get()) ++bad;
            x->UnlinkFile(fy, true);
            x->GetObject()->PackLinkedFiles();
        }
        done = true;
    });
    int rounds = 0;
    // The test on rounds makes sure that at least one release runs, even if the other thread
    // finishes before this loop begins.
    while (!done.load() || rounds == 0) {
        IPtr<IFPInterfaceList> chain = y->GetChainFiles();
        // With y's file ahead of x's in the chain, the release drops an explicit link from x to y,
        // the very link that the other thread adds and removes.
        chain->Add(IPtr<IInterface>(fy.get()));
        chain->Add(IPtr<IInterface>(fx.get()));
        y->ReleaseChainLinks();
        // The release takes away y's implicit link to x, so it is made again for the next round.
        y->LinkFile(fx, false);
        ++rounds;
    }
    linker.reset();
    EXPECT_EQ(bad.load(), 0);
    for (const TLangsLinkedFileRec& e : x->GetLinkedFiles()) {
        // The thread holds at most one explicit link at a time, so a higher count would mean that
        // an unlink was lost.
        EXPECT_LE(e.ExplicitCount, 1);
    }
    x->GetObject()->PackLinkedFiles();
    EXPECT_FALSE(x->IsFileLinked(fy));
}

}  // namespace
