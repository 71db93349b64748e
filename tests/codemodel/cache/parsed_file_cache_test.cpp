// The parsed-file cache: lookups by name, get-or-create with the flag merge and the refresh step,
// the explorer layout in "FilesInfo.ini", destruction, and invalidation of many models.
#include "codemodel/registries/file_helpers.h"
#include "codemodel/store/items_observer.h"
#include "foundation/files/files.h"
#include "foundation/text/json.h"
#include "foundation/threads/waits.h"
#include "codemodel/cache/cache_fixture.h"

#include <algorithm>
#include <random>

using namespace orvik;
using namespace orvik::test;

namespace {

// The output variable holds a model before the first lookup, which shows that a failed lookup
// clears it instead of leaving the old one.
TEST_F(CacheTest, EmptyNameFindsNothing) {
    Get(Write("a.js", "var a;"));
    IPtr<ILangsFile> f = Get(Folder + "b.js");
    EXPECT_FALSE(Cache->FindFile("", f));
    EXPECT_FALSE(f);
    EXPECT_FALSE(Cache->TryFindFile("", f));
    EXPECT_FALSE(Cache->FileHasFlag("", 0));
    Cache->GetFile("", 0, f);
    EXPECT_FALSE(f) << "no model for an empty name";
    // "b.js" was never written to disk, yet it counts: a model is made for any non-empty name,
    // whether or not the file exists.
    EXPECT_EQ(Cache->GetCount(), 2);
}

TEST_F(CacheTest, FilesStaySortedAfterRandomInserts) {
    std::vector<std::string> names;
    // 7 and 40 share no factor, so i * 7 % 40 takes each number from 0 to 39 once and the names
    // are distinct. Every third one gets the upper-case extension: i = 6 gives "f2.JS", i = 7
    // gives "f9.js".
    for (int i = 0; i < 40; ++i) names.push_back(Folder + "f" + std::to_string(i * 7 % 40) + (i % 3 ? ".js" : ".JS"));
    names.push_back(Folder + "Z.js");
    names.push_back(Folder + "a.js");
    // The fixed seed repeats the same insertion order from run to run, so a failure can be
    // reproduced.
    std::mt19937 rng(35);
    std::shuffle(names.begin(), names.end(), rng);
    for (const std::string& n : names) Get(n);
    for (const std::string& n : names) Get(n);  // found again, not added
    TLangsFileArray all = Cache->GetAllFiles();
    ASSERT_EQ(all.size(), names.size());
    // Strictly less, so the loop proves the order and also that no name is in the list twice.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(CompareFileNames(all[i - 1]->GetFileName(), all[i]->GetFileName()), 0) << i;
    for (int i = 0; i < Cache->GetCount(); ++i) {
        IPtr<ILangsFile> f;
        // Access by index must follow the same order as GetAllFiles, and an index equal to the
        // count gives no model, as checked at the end.
        Cache->GetFileByIndex(i, f);
        EXPECT_EQ(f.get(), all[size_t(i)].get());
    }
    for (const std::string& n : names) {
        IPtr<ILangsFile> f;
        ASSERT_TRUE(Cache->FindFile(n, f)) << n;
        EXPECT_EQ(f->GetFileName(), n);
    }
    IPtr<ILangsFile> none;
    Cache->GetFileByIndex(int(all.size()), none);
    EXPECT_FALSE(none);
}

TEST_F(CacheTest, NamesInAnotherLetterCaseAreTwoModels) {
    IPtr<ILangsFile> lower = Get(Write("a.js", "1"));
    IPtr<ILangsFile> upper = Get(Write("A.js", "2"));
    EXPECT_NE(lower.get(), upper.get());
    EXPECT_EQ(Cache->GetCount(), 2);
    IPtr<ILangsFile> f;
    ASSERT_TRUE(Cache->FindFile(Folder + "A.js", f));
    EXPECT_EQ(f.get(), upper.get());
}

// Runs of slashes are reduced both when a model is asked for and when it is looked up, and
// wherever they stand in the path; otherwise one file could have two models with separate states.
TEST_F(CacheTest, DoubledSlashesFindTheSameModel) {
    IPtr<ILangsFile> f = Get(Write("a.js", "1"));
    IPtr<ILangsFile> again = Get(User.Tmp.Path() + "/src//a.js");
    EXPECT_EQ(f.get(), again.get());
    IPtr<ILangsFile> found;
    EXPECT_TRUE(Cache->FindFile(User.Tmp.Path() + "//src/a.js", found));
    EXPECT_EQ(found.get(), f.get());
    EXPECT_EQ(Cache->GetCount(), 1);
}

TEST_F(CacheTest, ActiveFileIsACachedModelOrNone) {
    IPtr<ILangsFile> a = Get(Write("a.js", "1"));
    Cache->SetActiveFile(a->GetFileName());
    IPtr<ILangsFile> active;
    std::string name;
    ASSERT_TRUE(Cache->GetActiveFile(active));
    EXPECT_EQ(active.get(), a.get());
    Cache->GetActiveFileName(name);
    EXPECT_EQ(name, a->GetFileName());
    IPtr<ILangsFileItems> items;
    EXPECT_TRUE(Cache->GetActiveFileItems(items));
    EXPECT_EQ(items.get(), Items(a).get());

    // The active file is kept by name but answered through the cache: a name without a model reads
    // as no active file, an empty name and no items, and setting it creates nothing.
    Cache->SetActiveFile(Folder + "never-cached.js");
    EXPECT_FALSE(Cache->GetActiveFile(active));
    EXPECT_FALSE(active);
    Cache->GetActiveFileName(name);
    EXPECT_EQ(name, "");
    EXPECT_FALSE(Cache->GetActiveFileItems(items));
    EXPECT_FALSE(Cache->FileHasFlag(Folder + "never-cached.js", 0)) << "and it was not made";
    EXPECT_EQ(Cache->GetCount(), 1);
}

TEST_F(CacheTest, LiveFilesAreTheModelsThatExist) {
    IPtr<ILangsFile> cached = Get(Write("a.js", "1"));
    // Made directly, not through the cache, to show that liveness covers every existing model and
    // not just the cached ones.
    IPtr<ILangsFile> loose = TILangsFile::Create(Folder + "loose.js");
    // The address serves as an identity only. After the release below it is compared, never
    // dereferenced.
    const void* looseObj = loose->GetObject();
    IPtr<ILangsFile> f;
    EXPECT_TRUE(Cache->TryGetLiveFile(cached->GetObject(), f));
    EXPECT_EQ(f.get(), cached.get());
    EXPECT_TRUE(Cache->IsLiveFile(looseObj));
    EXPECT_TRUE(Cache->IsLiveFileIntf(loose));
    loose.reset();
    // A posted event may still hold the last reference to the model; without the wait the next
    // check could find it alive.
    WaitForPostedEvents();
    EXPECT_FALSE(Cache->IsLiveFile(looseObj));
    // f still points to the cached model here, so the following check shows that a failed query
    // clears it.
    EXPECT_FALSE(Cache->TryGetLiveFile(looseObj, f));
    EXPECT_FALSE(f);
    EXPECT_FALSE(Cache->TryGetLiveFile(nullptr, f));
}

TEST_F(CacheTest, NewModelGoesThroughTheRefreshStepOnce) {
    std::string name = Write("a.js", "var a;");
    // 0x10 is 1 << 4, the flag that HasFlag(4) asks for below: GetFile takes a mask, HasFlag a bit
    // number.
    IPtr<ILangsFile> f = Get(name, 0x10);
    EXPECT_EQ(Cache->Checks.load(), 1);
    EXPECT_TRUE(f->HasFlag(4)) << "flags of a new model are merged in";
    // Lock gives access to the model's info and must be paired with Unlock. EXPECT does not leave
    // the test on failure, so the Unlock is reached either way.
    EXPECT_TRUE(f->Lock().Loaded);
    f->Unlock();

    IPtr<IJsonObject> settings;
    f->GetSettings(settings);
    // A marker for the refresh: the plain Get below must leave it in place, the forced one must
    // remove it.
    settings->SetMemberString("kept", "1");
    Get(name);
    EXPECT_EQ(Cache->Checks.load(), 1) << "a cached model is not refreshed";
    EXPECT_TRUE(settings->Exists("kept"));

    IPtr<ILangsFile> again;
    // The last argument forces the refresh step on a model that is already cached; the model
    // object stays the same.
    Cache->GetFile(name, 0, again, true);
    EXPECT_EQ(again.get(), f.get());
    EXPECT_EQ(Cache->Checks.load(), 2);
    // Fetched again so that the check holds whether the refresh empties the settings object or
    // puts a new one in its place.
    f->GetSettings(settings);
    EXPECT_FALSE(settings->Exists("kept")) << "the refresh empties the model's settings";
}

TEST_F(CacheTest, TheFileModelHookFindsOrMakesThroughTheCache) {
    std::string name = Write("hooked.js", "1");
    IPtr<ILangsFile> f;
    // The hook is there because the fixture installed the cache; once the cache is freed it is
    // empty again, as the destruction test checks.
    ASSERT_TRUE(FindFileHook);
    EXPECT_FALSE(FindFileHook(name, f, 0)) << "without the flag nothing is made";
    EXPECT_TRUE(FindFileHook(name, f, 1));
    IPtr<ILangsFile> found;
    EXPECT_TRUE(Cache->FindFile(name, found));
    EXPECT_EQ(found.get(), f.get());
    EXPECT_EQ(GetLangsFilesIntf(), Cache);
    ASSERT_TRUE(CheckFileLibrariesHook);
    CheckFileLibrariesHook(f, false);
    // One check came from making the model and one from the call through the hook, so the hook
    // reaches the installed cache's own override.
    EXPECT_EQ(Cache->Checks.load(), 2);
}

TEST_F(CacheTest, GlobalFillProcedureMarksANewModelAsALibraryFile) {
    std::string name = Write("virtual.js", "1");
    // Registered before the model is asked for, since the library mark is set when the model is
    // made.
    GetLangsGlobalProcs()->SetFileProc(name, [](const IPtr<ILangsFileItems>&) {});
    IPtr<ILangsFile> f = Get(name);
    // The registry outlives the test, so the procedure is taken out again at once; the mark on the
    // model stays.
    GetLangsGlobalProcs()->SetFileProc(name, nullptr);
    EXPECT_TRUE(f->GetLibraryDefinition());
    EXPECT_FALSE(Get(Write("plain.js", "1"))->GetLibraryDefinition());
}

TEST_F(CacheTest, EditorFlagStoresTheDiskTextOnce) {
    std::string name = Write("a.js", "first text");
    IPtr<ILangsFile> f = Get(name);
    EXPECT_EQ(Items(f)->GetSourceText(), "");
    // 0x1000 is 1 << 12, the flag HasFlag(12) reads. Adding it to a model that exists already is
    // what loads the text; the Get without it left the source empty.
    Get(name, 0x1000);
    EXPECT_TRUE(f->HasFlag(12));
    EXPECT_EQ(Items(f)->GetSourceText(), "first text");
    Write("a.js", "second text");
    Get(name, 0x1000);
    EXPECT_EQ(Items(f)->GetSourceText(), "first text") << "the file is not read again while an editor holds it";

    // Marking the file as changed drops both the flag and the stored text. Only then does the next
    // Get with 0x1000 count as new and read "second text".
    Cache->MarkFileChangedByName(name, true);
    EXPECT_FALSE(f->HasFlag(12));
    EXPECT_EQ(Items(f)->GetSourceText(), "");
    Get(name, 0x1000);
    EXPECT_EQ(Items(f)->GetSourceText(), "second text");
}

// The counterpart of the test above: when the flag comes with the very call that makes the model,
// it is set but the disk text is not stored.
TEST_F(CacheTest, NewModelWithTheEditorFlagKeepsItsItemsEmpty) {
    IPtr<ILangsFile> f = Get(Write("a.js", "text"), 0x1000);
    EXPECT_TRUE(f->HasFlag(12));
    EXPECT_EQ(Items(f)->GetSourceText(), "");
}

TEST_F(CacheTest, TextProviderSuppliesEditorHeldTextOnTheMainThread) {
    std::string name = Write("a.js", "disk");
    IPtr<ILangsFile> f = Get(name);
    std::string text;
    Cache->GetFileText(f, nullptr, text);
    EXPECT_EQ(text, "disk");
    int calls = 0;
    Cache->SetTextProvider([&](const IPtr<ILangsFile>& file, TThread*, std::string& t) {
        // Proves the thread for a call with a null thread only, which is how all calls in this
        // test are made.
        EXPECT_TRUE(IsMainThread());
        ++calls;
        t = "editor";
        return true;
    });
    Cache->GetFileText(f, nullptr, text);
    EXPECT_EQ(text, "disk") << "only a model an editor holds asks the provider";
    // The provider was installed before this and not asked; setting flag 12 is the only change
    // that makes it answer instead of the disk.
    f->SetFlag(12, true);
    Cache->GetFileText(f, nullptr, text);
    EXPECT_EQ(text, "editor");
    EXPECT_EQ(calls, 1);
    IPtr<ILangsFile> missing = Get(Folder + "missing.js");
    Cache->GetFileText(missing, nullptr, text);
    EXPECT_EQ(text, "") << "a missing file reads as empty";
}

// ---- the explorer layout ----

struct TLoadCase {
    // The raw value put under the layout key before the model is made; the two fields below are
    // what the model must hold after loading it.
    const char* Stored;  // nullptr: no key
    const char* Text;
    int Number;
};

// The text is what stands before the first colon, the number what follows it, with -1 for a
// missing or unreadable number. "t:-2" gives "t" and -2; "a:b:3" gives "a" and -1, because the
// rest, "b:3", is no number.
TEST_F(CacheTest, LayoutValueIsSplitAtItsFirstColon) {
    const TLoadCase cases[] = {{"x", "x", -1},  {"x:5", "x", 5},    {nullptr, "", -1}, {":7", "", 7},
                               {"x:", "x", -1}, {"a:b:3", "a", -1}, {"t:-2", "t", -2}};
    int i = 0;
    for (const TLoadCase& c : cases) {
        std::string name = Write("load" + std::to_string(i++) + ".js", "1");
        // Written before the Get, because the layout is read while the model is made. Each case
        // has a file of its own, so none meets a model cached by an earlier one.
        if (c.Stored) IniWriteString(GetFilesInfoIniName(), name, Cache->LayoutKey, c.Stored);
        IPtr<ILangsFile> f = Get(name);
        TLangsFileInfo& info = f->Lock();
        EXPECT_EQ(info.LayoutText, c.Text) << (c.Stored ? c.Stored : "(none)");
        EXPECT_EQ(info.LayoutNumber, c.Number) << (c.Stored ? c.Stored : "(none)");
        f->Unlock();
    }
}

struct TSaveCase {
    const char* Text;
    int Number;
    const char* Written;  // nullptr: the key is deleted
};

TEST_F(CacheTest, SavingWritesTheLayoutOrDeletesTheKey) {
    // An empty text and the number -1 both mean "nothing to store". Only when both hold is the key
    // deleted; with one of them set, just that part is written, so 5 alone becomes ":5" and "tree"
    // alone has no colon.
    const TSaveCase cases[] = {{"", -1, nullptr}, {"", 5, ":5"}, {"tree", -1, "tree"}, {"tree", 7, "tree:7"}};
    std::string ini = GetFilesInfoIniName();
    int i = 0;
    for (const TSaveCase& c : cases) {
        std::string name = Write("save" + std::to_string(i++) + ".js", "1");
        // An old value is planted first, so a key that should go is really removed and not merely
        // never written.
        IniWriteString(ini, name, Cache->LayoutKey, "old:1");
        IPtr<ILangsFile> f = Get(name);
        TLangsFileInfo& info = f->Lock();
        info.LayoutText = c.Text;
        info.LayoutNumber = c.Number;
        f->Unlock();
        Cache->SaveFileState(f, -1);
        // The default differs from every value a save can write here, which tells a deleted key
        // from an empty one.
        EXPECT_EQ(IniReadString(ini, name, Cache->LayoutKey, "(deleted)"), c.Written ? c.Written : "(deleted)")
            << c.Text << " " << c.Number;
    }
}

// Counts the stores it is told about and checks that they still hold their items then.
class TCountingObserver : public IItemsObserver {
public:
    int Told = 0, WithItems = 0;
    void ItemsReleasing(const IPtr<ILangsFileItems>& items) override {
        ++Told;
        // Counted at the moment of the call, as the store is cleared soon after; looking at it
        // later would always find it empty.
        if (items->Count() > 0) ++WithItems;
    }
};

TEST_F(CacheTest, DestroyingTheCacheWritesLayoutsAndFreesTheModels) {
    std::string name = Write("a.js", "1");
    std::string ini = GetFilesInfoIniName();
    TCountingObserver observer;
    SetItemsObserver(&observer);
    {
        // f and g are kept over the destruction, so the models and their items outlive the cache
        // and can still be examined.
        IPtr<ILangsFile> f = Get(name);
        IPtr<ILangsFile> g = Get(Write("b.js", "2"));
        Cache->SetActiveFile(name);
        TLangsFileInfo& info = f->Lock();
        info.LayoutText = "open";
        info.LayoutNumber = 3;
        f->Unlock();
        IPtr<ILangsFileItems> items = Items(f);
        // The store takes new items only while it is not read-only, so the mark is lifted for this
        // one addition and then put back.
        items->GetObject()->ReadOnly = false;
        items->AddItem("x", -1, CaseOpts(), 14);
        items->GetObject()->ReadOnly = true;
        ASSERT_EQ(items->Count(), 1);
        FreeLangsFilesList();
        // The object is gone, so the pointer must not be used again. TearDown calls
        // FreeLangsFilesList once more, which has to work with no cache installed.
        Cache = nullptr;
        // The observer lives on this test's stack and has to be unhooked before it goes out of
        // scope.
        SetItemsObserver(nullptr);
        EXPECT_EQ(observer.Told, 2) << "the observer heard of every model's items";
        // Only "a.js" was given an item, so 1 of 2 is right; had the items been cleared before the
        // observer was told, this would be 0.
        EXPECT_EQ(observer.WithItems, 1) << "before they were cleared";
        EXPECT_EQ(items->Count(), 0) << "the model's items were cleared";
        EXPECT_FALSE(items->GetFile()) << "and forgot their model";
    }
    // The block has released the test's own references; posted events may hold the last ones, so
    // the list of models is checked after their delivery.
    WaitForPostedEvents();
    EXPECT_TRUE(GetAllFileModels().empty());
    EXPECT_EQ(IniReadString(ini, name, "CodeExploreLayout", ""), "open:3");
    // The ini file is cached in memory: the read above may be answered from there, so it is
    // written out before the raw file is searched.
    GetCachedIniFile(ini)->UpdateFile();
    EXPECT_NE(TIsolatedUser::ReadFile(ini).find("CodeExploreLayout=open:3"), std::string::npos);
    EXPECT_EQ(GetLangsFilesIntf(), nullptr);
    EXPECT_FALSE(FindFileHook);
}

// ---- invalidation ----

class InvalidateTest : public CacheTest {
protected:
    IPtr<ILangsFile> Model(const std::string& name, uint8_t hostKind, bool inProject = false) {
        IPtr<ILangsFile> f = Get(Write(name, "1"));
        f->SetHostKind(hostKind);
        f->SetFlag(4, inProject);
        // Done last, so that no mark left by making the model or by the setters is taken for the
        // work of the invalidation under test.
        Reset(f);
        return f;
    }
    static void Reset(const IPtr<ILangsFile>& f) {
        f->SetModified(false);
        f->SetChanged(false);
    }
    void ResetAll() {
        for (const IPtr<ILangsFile>& f : Cache->GetAllFiles()) Reset(f);
    }
};

// A model of host kind 0 answers to every kind asked for, while the kind asked for never widens:
// kind 3 marks only "any.js". The project filter applies on top, so {1, true} leaves just
// "project.js", the one with flag 4, and drops "any.js" although its kind matches.
TEST_F(InvalidateTest, FilesOfTypeMatchHostKindZeroForAnyKind) {
    IPtr<ILangsFile> any = Model("any.js", 0);
    IPtr<ILangsFile> html = Model("html.js", 1);
    IPtr<ILangsFile> asp = Model("asp.js", 2);
    IPtr<ILangsFile> project = Model("project.js", 1, true);
    IPtr<ILangsFile> style = Model("style.css", 0);
    uint8_t js = any->GetFileType();
    ASSERT_NE(js, style->GetFileType());
    ASSERT_EQ(any->GetHostKind(), 0);
    ASSERT_EQ(asp->GetHostKind(), 2);

    struct TCase {
        uint8_t Host;
        bool OnlyInProject;
        std::vector<ILangsFile*> Marked;
    };
    const TCase cases[] = {
        {1, false, {any.get(), html.get(), project.get()}},
        {2, false, {any.get(), asp.get()}},
        {3, false, {any.get()}},
        {1, true, {project.get()}},
    };
    for (const TCase& c : cases) {
        // Marks stay until they are cleared, so without this a case would pass on what the
        // previous one left.
        ResetAll();
        Cache->InvalidateFilesOfType(js, c.Host, false, c.OnlyInProject);
        // Goes through all models, not only the expected ones, so a mark too many fails as well.
        // "style.css" is in no list: its host kind is 0, but its file type differs.
        for (const IPtr<ILangsFile>& f : Cache->GetAllFiles()) {
            bool expected = std::find(c.Marked.begin(), c.Marked.end(), f.get()) != c.Marked.end();
            EXPECT_EQ(f->GetChanged(), expected) << f->GetFileName() << " host " << int(c.Host);
            EXPECT_FALSE(f->GetModified()) << "only the change mark";
        }
    }
    ResetAll();
    Cache->InvalidateFilesOfType(js, 2, true, false);
    EXPECT_TRUE(asp->GetModified()) << "Full sets the full mark";
    EXPECT_TRUE(asp->GetChanged());
    EXPECT_FALSE(html->GetModified());
}

TEST_F(InvalidateTest, FilesLinkingToNeedALinkAndAMatchingMask) {
    IPtr<ILangsFile> target = Model("lib.js", 1);
    IPtr<ILangsFile> linking = Model("app.js", 1);
    IPtr<ILangsFile> linkingTs = Model("app.ts", 1);
    IPtr<ILangsFile> other = Model("other.js", 1);
    // Both conditions are needed: a link to the target and a name that fits the masks. "other.js"
    // fits "*.js" but has no link, and the target does not count as linking to itself.
    Items(linking)->LinkFile(target, true);
    Items(linkingTs)->LinkFile(target, true);

    struct TCase {
        const char* Masks;
        bool Js, Ts;
    };
    // Masks are separated by commas, blanks around them do not matter and neither does letter
    // case: "*.JS" takes in "app.js". An empty list matches nothing, not everything.
    const TCase cases[] = {{"*.js", true, false}, {"*.ts, *.JS", true, true}, {"", false, false},
                           {"*.css", false, false}, {"*", true, true}};
    for (const TCase& c : cases) {
        ResetAll();
        Cache->InvalidateFilesLinkingTo(target, c.Masks, false);
        EXPECT_EQ(linking->GetChanged(), c.Js) << c.Masks;
        EXPECT_EQ(linkingTs->GetChanged(), c.Ts) << c.Masks;
        EXPECT_FALSE(other->GetChanged()) << c.Masks << ": no link";
        EXPECT_FALSE(target->GetChanged()) << c.Masks;
        EXPECT_FALSE(linking->GetModified());
    }
    ResetAll();
    Cache->InvalidateFilesLinkingTo(target, "*.js", true);
    EXPECT_TRUE(linking->GetModified());
    ResetAll();
    // No filter by type, host kind or link here. The loop also shows that no full mark is set, so
    // the one found after the second call must come from that call.
    Cache->InvalidateAllFiles(false);
    for (const IPtr<ILangsFile>& f : Cache->GetAllFiles()) {
        EXPECT_TRUE(f->GetChanged());
        EXPECT_FALSE(f->GetModified());
    }
    Cache->InvalidateAllFiles(true);
    for (const IPtr<ILangsFile>& f : Cache->GetAllFiles()) EXPECT_TRUE(f->GetModified());
}

}  // namespace
