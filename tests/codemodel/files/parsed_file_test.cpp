/*
 * Exercises the model of one source file through its interface: flags derived from its name, its
 * item store, source map, portable name, lookup and release. The fixture subscribes to the
 * file-state event and logs announcements with the thread they came on. Tests that look at
 * announcements clear the log with ForgetSeen, act, and then compare the states logged for one
 * object address. Posted announcements show up only after WaitForPostedEvents, while those of a
 * store swap are there as soon as the call returns. Small helper classes play the project, the
 * cache hook, the library with a source map and the worker thread.
 */
#include "codemodel/files/parsed_file.h"

#include "codemodel/files/source_map.h"
#include "codemodel/fill/items_cache_hook.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/registries/host_info.h"
#include "codemodel/registries/loading_files.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/reference_list.h"
#include "foundation/core/active_project.h"
#include "foundation/core/app_events.h"
#include "foundation/lists/containers.h"
#include "foundation/text/json.h"
#include "foundation/settings/app_folders.h"
#include "foundation/threads/thread.h"
#include "support/code_model_fixture.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <type_traits>

using namespace orvik;
using namespace orvik::test;

namespace {

// A state is named: no number stands for one.
static_assert(!std::is_convertible_v<int, TLangsFileState>);
// This check is the one that rules out a plain enum: int never converts to an enum implicitly, but
// a plain enum does convert to int.
static_assert(!std::is_convertible_v<TLangsFileState, int>);

// One announcement of the file-state event, as a handler saw it.
struct TStateSeen {
    // Address kept for comparison only, as the model may be gone when a test looks at it. Null
    // when the handler found no live model.
    const void* File;
    TLangsFileState State;
    // Lets the swap tests tell an announcement made on the worker from one made on the main
    // thread.
    TThreadID Thread;
    std::string Name;  // read from the file inside the handler
    bool Alive;        // the file was a live model when the handler ran
};

class ParsedFileTest : public CodeModelTest {
protected:
    void SetUp() override {
        WaitForPostedEvents();  // announcements of models from earlier tests are not ours
        // Registered with this object as the key, so that TearDown can take the handler out before
        // the members it captures are destroyed.
        RegisterAppEvent(LangsFileStateEvent(), AppEventProc(this, "seen", [this](void* data, bool&, int&) {
                             auto* d = static_cast<TLangsFileStateData*>(data);
                             bool alive = false;
                             // The pointer is looked up among the live models before it is used.
                             // One that is not listed is logged with a null File and an empty name
                             // and is not dereferenced.
                             for (auto& m : GetAllFileModels()) alive |= m.get() == d->File;
                             if (!alive) {
                                 std::lock_guard lock(FSeenLock);
                                 FSeen.push_back(TStateSeen{nullptr, d->State, GetCurrentThreadID(), "", false});
                                 return;
                             }
                             // Address, state and name are copied before OnState runs, because
                             // that callback may drop the last reference to the file.
                             TStateSeen seen{d->File->GetObject(), d->State, GetCurrentThreadID(),
                                             d->File->GetFileName(), true};
                             // Called without the lock: the mutex is not recursive, so an
                             // announcement raised from inside the callback on this thread would
                             // otherwise deadlock. Such a nested announcement is logged ahead of
                             // the outer one.
                             if (OnState) OnState(*d);
                             std::lock_guard lock(FSeenLock);
                             FSeen.push_back(seen);
                         }));
    }
    void TearDown() override {
        // Delivers what is still posted while the handler and the log exist.
        WaitForPostedEvents();
        UnregisterAppEventObject(this);
        // These settings are global. PortableNames and FindFileModel change them, and a later test
        // would otherwise resolve names against a folder of this one.
        SetActiveProjectDir(std::string());
        SetProgramFolder(std::string());
        GetHostInfo()->RemoveHost(4);
        CodeModelTest::TearDown();
    }
    // The states announced for File so far.
    std::vector<TStateSeen> Seen(const void* file) {
        // Returns a copy made under the lock, so the caller can walk it while other threads go on
        // logging. Nothing is flushed here: a test that expects posted announcements calls
        // WaitForPostedEvents first.
        std::lock_guard lock(FSeenLock);
        std::vector<TStateSeen> out;
        for (auto& s : FSeen)
            if (s.File == file) out.push_back(s);
        return out;
    }
    // Goes through GetObject because the handler logs that address, which need not equal the
    // interface pointer.
    std::vector<TStateSeen> Seen(const IPtr<ILangsFile>& file) { return Seen(file->GetObject()); }
    // Keeps announcements of the setup, such as FileTypeChanged of a new model, out of the next
    // check. The flush comes before the lock, since the handler takes the same mutex.
    void ForgetSeen() {
        WaitForPostedEvents();
        std::lock_guard lock(FSeenLock);
        FSeen.clear();
    }
    // Keeps the order of arrival, so one comparison checks both which states came and in what
    // sequence.
    static std::vector<TLangsFileState> States(const std::vector<TStateSeen>& seen) {
        std::vector<TLangsFileState> out;
        for (auto& s : seen) out.push_back(s.State);
        return out;
    }
    // Creates the missing folders of rel below the temporary folder and returns the full name. An
    // existing file is overwritten.
    std::string MakeFile(const std::string& rel, const std::string& text = "x") {
        std::string name = FDir.Path() + "/" + rel;
        std::filesystem::create_directories(std::filesystem::path(name).parent_path());
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the name is returned.
        std::ofstream(name) << text;
        return name;
    }

    // Optional extra step inside the handler. It runs only for live models.
    std::function<void(TLangsFileStateData&)> OnState;
    std::mutex FSeenLock;
    std::vector<TStateSeen> FSeen;
    TempDir FDir;
};

// ---- a new model ----

TEST_F(ParsedFileTest, NewModel) {
    // No such file is expected on disk, so type, extension and language have to come from the
    // name.
    IPtr<ILangsFile> f = TILangsFile::Create("/a/b.js");
    EXPECT_EQ(f->GetFileName(), "/a/b.js");
    EXPECT_EQ(f->GetFileType(), 11);
    EXPECT_EQ(f->GetFileExt(), ".js");
    EXPECT_EQ(f->GetHostKind(), 1);
    EXPECT_EQ(f->GetLanguageId(), "javascript");
    EXPECT_EQ(f->GetState(), TLangsFileState::Ready);
    EXPECT_FALSE(f->GetFileExists());
    IPtr<ILangsFileItems> items, active;
    f->GetItems(items);
    f->GetObject()->GetActiveItems(active);
    ASSERT_TRUE(items);
    // A new model starts with one store that serves as both the items and the active items.
    EXPECT_EQ(active.get(), items.get());
    EXPECT_EQ(items->GetFileName(), "/a/b.js");
    EXPECT_EQ(items->GetFile().get(), f.get());
    IPtr<IJsonObject> settings;
    f->GetSettings(settings);
    EXPECT_TRUE(settings);
    EXPECT_FALSE(f->GetId().empty());
    EXPECT_EQ(f->GetDataObject(), f->GetObject());
    WaitForPostedEvents();
    auto seen = Seen(f);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].State, TLangsFileState::FileTypeChanged);
    // The announced state travels with the event and is not stored in the file, which stays Ready.
    EXPECT_EQ(f->GetState(), TLangsFileState::Ready);
}

// The posted event has to hold a reference of its own: f leaves its scope before the delivery, yet
// the handler finds the model alive and reads its name.
TEST_F(ParsedFileTest, PostedStateOfAModelReleasedAtOnceIsDeliveredSafely) {
    const void* raw;
    {
        IPtr<ILangsFile> f = TILangsFile::Create("/a/b.js");
        raw = f->GetObject();
    }
    WaitForPostedEvents();
    std::lock_guard lock(FSeenLock);
    // The whole log is checked instead of Seen(raw), so a dead model, logged with a null File,
    // would be noticed too.
    ASSERT_EQ(FSeen.size(), 1u);
    EXPECT_TRUE(FSeen[0].Alive);
    EXPECT_EQ(FSeen[0].File, raw);
    EXPECT_EQ(FSeen[0].State, TLangsFileState::FileTypeChanged);
    EXPECT_EQ(FSeen[0].Name, "/a/b.js");
    EXPECT_FALSE(IsFileModelAlive(raw)) << "the event's reference goes after the delivery";
}

// The name has no extension, so the first line has to decide. The node line leads to type 11, the
// same as for a .js name.
TEST_F(ParsedFileTest, AFileWithoutTypeIsRecognisedByItsText) {
    std::string name = MakeFile("script", "#!/usr/bin/env node\nconsole.log(1);\n");
    IPtr<ILangsFile> f = TILangsFile::Create(name);
    EXPECT_TRUE(f->GetFileExists());
    EXPECT_EQ(f->GetFileType(), 11);
}

// ---- flags ----

class TFolderProject : public TProjectBase {
public:
    // The root has to end in a slash because names are compared by prefix: "/proj" would also
    // accept "/project2/a.js".
    explicit TFolderProject(std::string root) : FRoot(std::move(root)) {}
    // A name belongs to the project when it starts with the root and has no "/build/" in it. The
    // file proj/build/b.js passes the first test and fails the second, which makes it the excluded
    // case.
    bool ContainsFile(const std::string& fileName) override {
        return fileName.rfind(FRoot, 0) == 0 && fileName.find("/build/") == std::string::npos;
    }
    std::string GetRootDir() override { return FRoot; }
    void SetModified(bool) override {}

private:
    std::string FRoot;
};

// In these cases bits 1 and 4 follow the project's filter. Bit 5 follows the root folder, even for
// an excluded file, and bit 9 is also set by a project file further up, with or without an active
// project.
TEST_F(ParsedFileTest, ProjectFlagsFromTheName) {
    std::string root = FDir.Path() + "/proj/";
    std::string inProject = MakeFile("proj/src/a.js");
    std::string excluded = MakeFile("proj/build/b.js");
    std::string underProjectFile = MakeFile("other/sub/c.js");
    // Lies one folder above the one that holds c.js, so the search for a project file has to
    // climb.
    MakeFile("other/my.prj", "{}");
    struct Case {
        const char* what;
        bool projectActive;
        std::string file;
        // A bit in neither list is not checked, such as bit 6 in every case but the first.
        std::vector<uint8_t> set, clear;
    } cases[] = {
        {"inside the active project", true, inProject, {1, 4, 5, 9}, {6}},
        {"excluded by the project's filter", true, excluded, {5, 9}, {1, 4}},
        {"outside the project, under a project file", true, underProjectFile, {9}, {1, 4, 5}},
        {"no project, under a project file", false, underProjectFile, {9}, {1, 4, 5}},
        {"no project, nothing around", false, "/nowhere/d.js", {}, {1, 4, 5, 9}},
    };
    for (const Case& c : cases) {
        // The project is set before the model is made, so that the flags are worked out against
        // it.
        SetActiveProject(c.projectActive ? std::make_shared<TFolderProject>(root) : nullptr);
        IPtr<ILangsFile> f = NewFile(c.file);
        for (uint8_t bit : c.set) EXPECT_TRUE(f->HasFlag(bit)) << c.what << ": bit " << int(bit);
        for (uint8_t bit : c.clear) EXPECT_FALSE(f->HasFlag(bit)) << c.what << ": bit " << int(bit);
    }
    SetActiveProject(nullptr);
}

std::string ModuleOf(const IPtr<ILangsFile>&, const std::string& owner, const std::string& member) {
    return owner.empty() ? std::string() : "mod:" + owner + "." + member;
}

TEST_F(ParsedFileTest, ModuleOfAnItem) {
    IPtr<ILangsFile> f = NewFile("/a/mods.js");
    f->SetLibName("script56");
    IPtr<ILangsFileItems> items = Items(f);
    // Only the class gets the 0x100 argument. The method can reach it through its parent, while
    // the variable has no parent to lead there.
    int32_t cls = items->AddItem("Shape", -1, CaseOpts(), ikClass, 0x100);
    int32_t member = items->AddItem("area", cls, CaseOpts(), ikMethod);
    int32_t plain = items->AddItem("free", -1, CaseOpts(), ikVar);
    std::string module, lib;
    EXPECT_FALSE(f->GetItemModule(cls, module, lib)) << "no resolver";
    f->SetModuleNameResolver(&ModuleOf);
    EXPECT_TRUE(f->GetItemModule(cls, module, lib));
    EXPECT_EQ(module, "mod:Shape.");
    EXPECT_EQ(lib, "script56");
    // IsModuleItem moves its argument to the item that carries the module, so it gets a copy and
    // member stays intact.
    int32_t index = member;
    EXPECT_TRUE(f->IsModuleItem(index)) << "through its parent";
    EXPECT_EQ(index, cls);
    EXPECT_FALSE(f->GetItemModule(plain, module, lib));
    // The string still held "mod:Shape." from the call above, so this shows that a failing call
    // empties it.
    EXPECT_EQ(module, "");
}


TEST_F(ParsedFileTest, HostKindAndModifiedFlags) {
    IPtr<ILangsFile> def = TILangsFile::Create("/defs/dom.js");
    def->SetDefinition(true);
    // Read after SetDefinition, so that the comparison is about SetHostKind alone.
    uint8_t before = def->GetHostKind();
    def->SetHostKind(4);
    EXPECT_EQ(def->GetHostKind(), before) << "a definition file keeps its host kind";

    IPtr<ILangsFile> f = TILangsFile::Create("/a/plain.js");
    // Both flags are cleared first, so that finding them set afterwards is the work of SetHostKind
    // and not a value left from creation.
    f->SetModified(false);
    f->SetChanged(false);
    f->SetHostKind(4);
    EXPECT_EQ(f->GetHostKind(), 4);
    EXPECT_TRUE(f->GetModified());
    EXPECT_TRUE(f->GetChanged());

    f->SetModified(false);
    f->SetChanged(false);
    f->SetParsing(true);
    // Differs from the current kind 4, so the flags stay clear because a fill runs and not because
    // nothing changed.
    f->SetHostKind(3);
    EXPECT_EQ(f->GetHostKind(), 3);
    EXPECT_FALSE(f->GetModified()) << "a fill that runs keeps the file unmodified";
    EXPECT_FALSE(f->GetChanged());
}

// The same edit is made twice. During a fill it sets bit 15 and leaves the store's lists alone;
// outside a fill it empties the linked items and the references and leaves bit 15 clear.
TEST_F(ParsedFileTest, ModifiedDuringAndOutsideAFill) {
    IPtr<ILangsFile> f = NewFile("/a/edit.js");
    IPtr<ILangsFile> other = NewFile("/a/other.js");
    // Puts one entry into each list, so that a count of 1 means kept and 0 means emptied.
    auto fillLists = [&] {
        IPtr<ILangsFileItems> items = Items(f);
        items->GetObject()->GetLinkedItemsList()->Add(IPtr<IInterface>(Items(other).get()));
        AddUsageRec(items->GetObject()->RefItems(), nullptr, true, rkUsage);
        return items;
    };
    IPtr<ILangsFileItems> items = fillLists();
    f->SetParsing(true);
    f->SetModified(true);
    EXPECT_TRUE(f->HasFlag(15));
    EXPECT_TRUE(f->GetChanged());
    EXPECT_EQ(items->GetObject()->GetLinkedItemsList()->Count(), 1);
    EXPECT_EQ(items->GetObject()->RefItems().Count(), 1);

    f->SetParsing(false);
    // Cleared so that the next call is again a change from unmodified to modified. Bit 15, set
    // during the fill, has to be gone by the end of these calls.
    f->SetModified(false);
    f->SetModified(true);
    EXPECT_FALSE(f->HasFlag(15));
    EXPECT_EQ(items->GetObject()->GetLinkedItemsList()->Count(), 0);
    EXPECT_EQ(items->GetObject()->RefItems().Count(), 0);
}

// A cache hook that stores and loads nothing and notes which files it is told to forget. It keeps
// bare addresses, so the log holds no file alive.
class TForgetLog : public IItemsCacheHook {
public:
    bool Store(const IPtr<ILangsFileItems>&) override { return false; }
    bool Load(const IPtr<ILangsFileItems>&) override { return false; }
    void Forget(const IPtr<ILangsFile>& file) override { Forgotten.push_back(file.get()); }
    std::vector<const void*> Forgotten;
};

TEST_F(ParsedFileTest, AnEditMakesTheItemsCacheForgetTheFile) {
    TForgetLog log;
    SetItemsCacheHook(&log);
    IPtr<ILangsFile> f = NewFile("/a/cached.js");
    // Set by hand, so that the check below shows the edit clearing it.
    f->SetFlag(8, true);
    f->SetModified(true);
    // The hook points to a local object, so it is unset before log goes away. It is also unset
    // ahead of the checks, because a failing ASSERT leaves the test at once.
    SetItemsCacheHook(nullptr);
    EXPECT_FALSE(f->HasFlag(8));
    ASSERT_EQ(log.Forgotten.size(), 1u);
    EXPECT_EQ(log.Forgotten[0], f.get());
}

TEST_F(ParsedFileTest, ChangedDependsOnTheFileOnDisk) {
    IPtr<ILangsFile> editorOnly = NewFile("/nowhere/new.js");
    // The item matters: with something parsed in the store and no file on disk, SetChanged(true)
    // has no effect.
    Items(editorOnly)->AddItem("x", -1, CaseOpts(), ikVar);
    editorOnly->SetChanged(true);
    EXPECT_FALSE(editorOnly->GetChanged()) << "a file only in the editor with parsed items";

    IPtr<ILangsFile> onDisk = NewFile(MakeFile("disk.js"));
    ASSERT_TRUE(onDisk->GetFileExists());
    Items(onDisk)->AddItem("x", -1, CaseOpts(), ikVar);
    // Any value but 0 will do. It makes the reset of the fill time by SetChanged(true) visible.
    onDisk->SetFillTime(46000.5);
    onDisk->SetFlag(2, true);
    onDisk->SetChanged(true);
    EXPECT_TRUE(onDisk->GetChanged());
    EXPECT_EQ(onDisk->GetFillTime(), 0);
    onDisk->SetChanged(false);
    EXPECT_FALSE(onDisk->HasFlag(2)) << "bit 2 goes with Changed";
}

// A library definition counts as a definition too but ranks at 80 instead of 90. Withdrawing it
// leaves priority 0.
TEST_F(ParsedFileTest, DefinitionPriorities) {
    IPtr<ILangsFile> def = NewFile("/defs/a.js");
    def->SetDefinition(true);
    EXPECT_EQ(def->GetDefinitionPriority(), 90);
    IPtr<ILangsFile> lib = NewFile("/defs/b.js");
    lib->SetLibraryDefinition(true);
    EXPECT_TRUE(lib->GetDefinition());
    EXPECT_EQ(lib->GetDefinitionPriority(), 80);
    EXPECT_TRUE(lib->IsHostKindFixed());
    lib->SetLibraryDefinition(false);
    EXPECT_EQ(lib->GetDefinitionPriority(), 0);
}

TEST_F(ParsedFileTest, OutdatedWhenALinkedFileWasFilledAgain) {
    IPtr<ILangsFile> f = NewFile("/a/main.js");
    IPtr<ILangsFile> dep = NewFile("/a/dep.js");
    dep->SetFillTime(46000.25);
    IPtr<ILangsFileItems> items = Items(f);
    items->LinkFile(dep, true);
    // The stamps are taken while dep has fill time 46000.25, so f counts as current until that
    // time moves to 46001.25.
    items->GetObject()->RefreshLinkStamps();
    EXPECT_FALSE(f->IsOutdated());
    // While dep is in the loading list its new fill time is passed over. The same question gets
    // the other answer once the list is cleared, with no further change to either file.
    GetLoadingFilesList()->Add(IPtr<IInterface>(dep.get()));
    dep->SetFillTime(46001.25);
    EXPECT_FALSE(f->IsOutdated()) << "a file being loaded is not looked at";
    GetLoadingFilesList()->Clear();
    EXPECT_TRUE(f->IsOutdated());
    EXPECT_TRUE(f->GetChanged());
}

// ---- source maps ----

class TLoadCountMap : public TCustomSourceMap {
public:
    using TCustomSourceMap::TCustomSourceMap;
    // Reads no file. The counter tells a map that was kept from one that was loaded again.
    bool Load() override {
        ++Loads;
        return true;
    }
    bool OriginalPositionFor(int32_t, int32_t, std::string&, int32_t&, int32_t&) override { return false; }
    bool GeneratedPositionFor(const std::string&, int32_t, int32_t, int32_t&, int32_t&) override { return false; }
    int Loads = 0;
};

// Library data that supplies the counting map when a file is asked for its source map.
class TMapLibData : public TCustomLangLibData {
public:
    using TCustomLangLibData::TCustomLangLibData;
    bool CreateSourceMap(std::unique_ptr<TCustomSourceMap>& map) override {
        // The file is reached through the store this data was created for. SetSourceMapFile has to
        // come before this call, since the map takes its file name here.
        IPtr<ILangsFile> file = GetItems()->GetFile();
        map = std::make_unique<TLoadCountMap>(file->GetFileName(), file->GetSourceMapFile());
        return true;
    }
};

// Links the chain together: AddLibByClass installs this library in a store, CreateLibData gives it
// a TMapLibData, and that object creates the map.
class TMapLib : public TCustomLangLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override {
        return std::make_unique<TMapLibData>(items);
    }
};

TEST_F(ParsedFileTest, SourceMapLoadedOnDemandAndDroppedWithItsFile) {
    std::string js = MakeFile("out/app.js");
    std::string mapFile = MakeFile("out/app.js.map", "{}");
    IPtr<ILangsFile> f = NewFile(js);
    // The library goes in first, so that the refusal below can only come from the missing map file
    // name.
    Items(f)->GetObject()->AddLibByClass<TMapLib>(true);
    TCustomSourceMap* map = nullptr;
    EXPECT_FALSE(f->GetSourceMap(map)) << "no map file named";
    f->SetSourceMapFile(mapFile);
    ASSERT_TRUE(f->GetSourceMap(map));
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->Loaded);
    // The downcast holds because TMapLibData is the only source of maps for this file.
    EXPECT_EQ(static_cast<TLoadCountMap*>(map)->Loads, 1);
    TCustomSourceMap* again = nullptr;
    EXPECT_TRUE(f->HasSourceMap());
    ASSERT_TRUE(f->GetSourceMap(again));
    EXPECT_EQ(again, map) << "the loaded map is kept";
    EXPECT_EQ(static_cast<TLoadCountMap*>(again)->Loads, 1) << "an unchanged map file is not read again";
    std::filesystem::remove(mapFile);
    // The variable still holds the old address here, so the null checked next was written by the
    // failing call.
    EXPECT_FALSE(f->GetSourceMap(map));
    EXPECT_FALSE(map);
}

// ---- the store swap ----

TEST_F(ParsedFileTest, SwapOnTheMainThread) {
    IPtr<ILangsFile> f = NewFile("/a/swap.js");
    ForgetSeen();
    IPtr<ILangsFileItems> current = Items(f);
    // Handing back the store already in place announces NewItems but swaps nothing.
    f->SetNewItems(current, nullptr);
    EXPECT_EQ(States(Seen(f)), (std::vector{TLangsFileState::NewItems}));
    EXPECT_EQ(Items(f).get(), current.get());

    ForgetSeen();
    IPtr<ILangsFile> other = NewFile("/a/other.js");
    // The store offered here names another file. It is not taken over: f gets a new store bound to
    // itself, and its former one is marked Superseded.
    f->SetNewItems(Items(other), nullptr);
    EXPECT_EQ(States(Seen(f)), (std::vector{TLangsFileState::NewItems, TLangsFileState::ItemsSwapped}));
    IPtr<ILangsFileItems> now = Items(f);
    EXPECT_NE(now.get(), current.get());
    EXPECT_NE(now.get(), Items(other).get());
    EXPECT_EQ(now->GetFile().get(), f.get());
    // Compared with FillStartCount and not with 0, so the check also holds if a new store begins
    // with items of its own.
    EXPECT_EQ(now->Count(), now->GetObject()->FillStartCount) << "a new empty store";
    EXPECT_TRUE(current->GetObject()->Superseded);
}

// A worker that hands a store to a file, with or without its thread object.
class TSwapThread : public TThread {
public:
    TSwapThread(IPtr<ILangsFile> file, IPtr<ILangsFileItems> items, bool passSelf)
        : FFile(std::move(file)), FItems(std::move(items)), FPassSelf(passSelf) {}
    // Waits in the destructor body, before the members are destroyed, so that Execute cannot
    // outlive the file and the store it uses.
    ~TSwapThread() override { WaitForNoThrow(); }

protected:
    // With null the file gets no thread object to synchronise through, which is the difference
    // between the first and the last case of the test below.
    void Execute() override { FFile->SetNewItems(FItems, FPassSelf ? this : nullptr); }

private:
    IPtr<ILangsFile> FFile;
    IPtr<ILangsFileItems> FItems;
    bool FPassSelf;
};

// A store made on a worker is taken over when the file gets the worker's thread object or when the
// worker is registered as the definitions checker. Failing both, NewItems is still announced but
// the old store stays in place.
TEST_F(ParsedFileTest, SwapFromAWorker) {
    struct Case {
        const char* what;
        bool passSelf;
        bool asChecker;
        bool swapped;
    } cases[] = {
        {"with its thread object", true, false, true},
        {"as the definitions checker", false, true, true},
        {"without its thread object", false, false, false},
    };
    for (const Case& c : cases) {
        IPtr<ILangsFile> f = NewFile("/a/worker.js");
        IPtr<ILangsFile> dep = NewFile("/a/dep.js");
        IPtr<ILangsFileItems> old = Items(f);
        // Gives the old store a link, so that the release of its references after the swap can be
        // seen.
        old->LinkFile(dep, true);
        IPtr<ILangsFileItems> fresh = TILangsFileItems::Create(f);
        ForgetSeen();
        TSwapThread worker(f, fresh, c.passSelf);
        // Registered before Start, so that the worker already counts as the checker when it calls
        // SetNewItems.
        if (c.asChecker) SetCheckDefsThread(&worker);
        worker.Start();
        worker.WaitFor();  // runs the worker's synchronised call on this (main) thread
        // The worker is local to this round of the loop, so the global pointer to it is cleared
        // before it is destroyed.
        SetCheckDefsThread(nullptr);
        auto seen = Seen(f);
        if (!c.swapped) {
            EXPECT_EQ(States(seen), (std::vector{TLangsFileState::NewItems})) << c.what;
            EXPECT_EQ(Items(f).get(), old.get()) << c.what;
            EXPECT_FALSE(old->GetObject()->Superseded) << c.what;
            continue;
        }
        ASSERT_EQ(States(seen), (std::vector{TLangsFileState::NewItems, TLangsFileState::ItemsSwapped})) << c.what;
        // NewItems is announced by the worker itself, ItemsSwapped by the call it has run on the
        // main thread.
        EXPECT_EQ(seen[0].Thread, worker.ThreadID()) << c.what;
        EXPECT_EQ(seen[1].Thread, GetCurrentThreadID()) << c.what;
        EXPECT_EQ(Items(f).get(), fresh.get()) << c.what;
        EXPECT_TRUE(old->GetObject()->Superseded) << c.what;
        EXPECT_TRUE(old->GetLinkedFiles().empty()) << c.what << ": its references are released";
    }
}

// ---- lifetime ----

TEST_F(ParsedFileTest, ReleaseWhileACacheHoldsTheFile) {
    IPtr<ILangsFile> outside = TILangsFile::Create("/a/cached.js");
    // The posted event of the creation holds a reference too. It has to go first, or releasing
    // outside would not leave the internal reference alone.
    WaitForPostedEvents();
    IPtr<ILangsFile> cache = outside;
    // Marks the cache's reference as internal, so that the file can tell when no other kind is
    // left.
    cache->AddInternalRef();
    const void* raw = outside->GetObject();
    ForgetSeen();
    // A cache that lets go of the file on state 5, as the file cache does.
    OnState = [&](TLangsFileStateData& d) {
        if (d.State != TLangsFileState::OnlyInternalRefs) return;
        // Taking and dropping this reference leaves only internal ones a second time, which must
        // not cause a second announcement.
        IPtr<ILangsFile> probe(d.File);  // a handler's own short-lived reference
        probe = nullptr;
        // The internal mark comes off while the reference is still held. Once cache is null the
        // file may be gone, so d.File is not used after that.
        cache->ReleaseInternalRef();
        cache = nullptr;
    };
    outside = nullptr;
    // The callback captures locals of this test by reference, so it must not be left for the
    // events that TearDown delivers.
    OnState = nullptr;
    std::lock_guard lock(FSeenLock);
    ASSERT_EQ(FSeen.size(), 1u) << "announced once, also with the handler's own reference";
    EXPECT_EQ(FSeen[0].State, TLangsFileState::OnlyInternalRefs);
    EXPECT_EQ(FSeen[0].Thread, GetCurrentThreadID());
    EXPECT_FALSE(IsFileModelAlive(raw)) << "the cache dropped it";
}

TEST_F(ParsedFileTest, ReleaseOfTheLastReference) {
    IPtr<ILangsFile> f = TILangsFile::Create("/a/gone.js");
    // Delivers the creation event, whose own reference would otherwise keep the file alive after f
    // is cleared.
    WaitForPostedEvents();
    // Held past the release of the file, to show that a store does not keep its file alive.
    IPtr<ILangsFileItems> store;
    f->GetItems(store);
    const void* raw = f->GetObject();
    ForgetSeen();
    f = nullptr;
    EXPECT_FALSE(IsFileModelAlive(raw));
    for (auto& m : GetAllFileModels()) EXPECT_NE(m->GetObject(), raw);
    EXPECT_TRUE(Seen(raw).empty());
    EXPECT_FALSE(store->GetFile()) << "a store that outlives its file names no file";
}

// ---- language-server texts ----

TEST_F(ParsedFileTest, LanguageServerTexts) {
    IPtr<ILangsFile> f = NewFile("/x/a.js");
    Items(f)->SetSourceText("a\"b");
    f->SetLanguageId("javascript");
    // Set after the text, because a changed text raises the version by itself.
    f->SetVersion(3);
    std::string json;
    // The program's JSON escape writes "/" as "\/", which JSON readers take as "/".
    f->GetDocumentJson(true, json);
    // With true the object comes with its "textDocument" key in front, ready to be put inside a
    // larger object. With false, as in the next call, it stands alone.
    EXPECT_EQ(json, R"("textDocument":{"uri":"file:\/\/\/x\/a.js","languageId":"javascript","version":3,"text":"a\"b"})");
    f->GetDocumentIdJson(false, json);
    EXPECT_EQ(json, R"({"uri":"file:\/\/\/x\/a.js"})");
    f->GetPositionJson(4, 7, json, false);
    EXPECT_EQ(json, R"({"line":4,"character":7})");
    f->GetPositionJson(4, 7, json, true);
    EXPECT_EQ(json, R"("position":{"line":4,"character":7})");

    // A space and a "#" have to be percent-encoded as %20 and %23. A bare "#" would start the
    // fragment part of the URI and cut the name short.
    IPtr<ILangsFile> spaced = NewFile("/x/my file#1.js");
    spaced->GetDocumentIdJson(true, json);
    EXPECT_EQ(json, R"("textDocument":{"uri":"file:\/\/\/x\/my%20file%231.js"})");
}

// ---- portable names ----

TEST_F(ParsedFileTest, PortableNames) {
    std::string host = FDir.Path() + "/node/";
    MakeFile("node/lib/fs.js");
    GetHostInfo()->SetHostValue(4, host);
    SetProgramFolder(FDir.Path() + "/prog/");
    // Asked for after SetProgramFolder, because the data folder lies under the program folder.
    std::string data = GetDataFolder();
    std::string inData = MakeFile("prog/data/defs/dom.js");
    std::string outsideData = MakeFile("elsewhere/defs/dom2.js");
    SetActiveProjectDir("/proj/");
    // Each rule strips its own folder: flag 3 the host folder, flags 4 and 5 the project, a
    // definition the data folder. When the folder does not match, flag 3 keeps the full name,
    // while the other cases fall back to the bare file name, as "/old/src/c.js" becomes "c.js".
    struct Case {
        const char* what;
        std::string file;
        uint8_t flag;
        bool definition;
        uint8_t hostKind;
        std::string name;
    } cases[] = {
        {"in the host folder", host + "lib/fs.js", 3, false, 4, "lib/fs.js"},
        {"flag 3 outside the host folders", "/other/x.js", 3, false, 4, "/other/x.js"},
        {"inside the project", "/proj/src/a.js", 4, false, 1, "src/a.js"},
        {"inside the project root", "/proj/b.js", 5, false, 1, "b.js"},
        {"flag 4 left from another project", "/old/src/c.js", 4, false, 1, "c.js"},
        {"a definition file in the data folder", inData, 0, true, 1, "defs/dom.js"},
        {"a definition file elsewhere", outsideData, 0, true, 1, "dom2.js"},
        {"any other file", "/other/dir/d.js", 0, false, 1, "d.js"},
    };
    // Guards the setup: the data-folder case means something only if the file really lies below
    // that folder.
    ASSERT_EQ(inData.substr(0, data.size()), data);
    for (const Case& c : cases) {
        IPtr<ILangsFile> f = NewFile(c.file);
        // Flag 0 in the table means that no flag is forced.
        if (c.flag) f->SetFlag(c.flag, true);
        if (c.definition) f->SetDefinition(true);
        TLangsFileInfo& info = f->Lock();
        // Written straight into the locked record, because SetHostKind has no effect on a
        // definition file and would mark others as modified.
        info.HostKind = c.hostKind;
        f->Unlock();
        std::string name;
        GetFilePortableName(f, name);
        EXPECT_EQ(name, c.name) << c.what;
    }
}

// ---- the file lookup ----

TEST_F(ParsedFileTest, FindFileModel) {
    std::string project = FDir.Path() + "/proj/";
    std::string inProject = MakeFile("proj/lib.js");
    std::string inHost = MakeFile("host/mod.js");
    // A second lib.js in the current folder, which a lookup relative to that folder would wrongly
    // find in the case without a project.
    MakeFile("cwd/lib.js");
    // Given without a closing slash here, while PortableNames gives one. The name asked for must
    // still be joined correctly.
    GetHostInfo()->SetHostValue(4, FDir.Path() + "/host");
    std::vector<std::string> asked;
    // Answers each request with a new model, so the logged name shows which full path the lookup
    // settled on.
    FindFileHook = [&](const std::string& name, IPtr<ILangsFile>& file, uint8_t) {
        asked.push_back(name);
        file = NewFile(name);
        return true;
    };
    auto oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(FDir.Path() + "/cwd");
    // Joining "/lib.js" to the project would hit the existing proj/lib.js, so the miss expected
    // there shows that absolute names are not joined.
    struct Case {
        const char* what;
        std::string project;
        std::string name;
        bool found;
        std::string asked;
    } cases[] = {
        {"under the project", project, "lib.js", true, inProject},
        {"no project: not against the current folder", "", "lib.js", false, ""},
        {"in the host folder", project, "mod.js", true, inHost},
        {"an absolute name as it stands", "", inProject, true, inProject},
        {"an absolute name not joined to the project", project, "/lib.js", false, ""},
        {"nowhere", project, "none.js", false, ""},
    };
    for (const Case& c : cases) {
        SetActiveProjectDir(c.project);
        asked.clear();
        IPtr<ILangsFile> file;
        EXPECT_EQ(FindFileModel(c.name, file, 1, 4), c.found) << c.what;
        EXPECT_EQ(bool(file), c.found) << c.what;
        // An empty expected name means that the hook was not asked at all.
        EXPECT_EQ(asked.empty() ? std::string() : asked[0], c.asked) << c.what;
    }
    // The current folder belongs to the whole process. The loop uses EXPECT checks only, so a
    // failed one does not skip these two resets.
    std::filesystem::current_path(oldCwd);
    FindFileHook = nullptr;
}

// ---- what the stores rely on ----

TEST_F(ParsedFileTest, LiveModelsListAndStoreBelongToTheirFile) {
    IPtr<ILangsFile> f = NewFile("/nowhere/live.js");
    EXPECT_TRUE(IsFileModelAlive(f->GetObject()));
    EXPECT_FALSE(IsFileModelAlive(nullptr));
    IPtr<ILangsFile> found;
    ASSERT_TRUE(FindLiveFileById(f->GetId(), found));
    EXPECT_EQ(found.get(), f.get());
    IPtr<ILangsFileItems> items = Items(f);
    EXPECT_EQ(items->GetFile().get(), f.get());
    EXPECT_EQ(items->GetFileName(), "/nowhere/live.js");
    EXPECT_EQ(items->GetFileObject(), f->GetDataObject());
    bool listed = false;
    for (auto& m : GetAllFileModels()) listed |= m.get() == f.get();
    EXPECT_TRUE(listed);
}

// The version counts changes, not calls: the first "abc" gives 1, the same text again leaves 1,
// and "abd" gives 2.
TEST_F(ParsedFileTest, SourceTextChangeBumpsTheFileVersion) {
    IPtr<ILangsFile> f = NewFile("/nowhere/v.js");
    IPtr<ILangsFileItems> items = Items(f);
    items->SetSourceText("abc");
    EXPECT_EQ(f->GetVersion(), 1);
    items->SetSourceText("abc");
    EXPECT_EQ(f->GetVersion(), 1);
    items->SetSourceText("abd");
    EXPECT_EQ(f->GetVersion(), 2);
    EXPECT_STREQ(items->GetSourceChars(), "abd");
}

TEST_F(ParsedFileTest, OwnerIndexFromTheNearestOwningAncestor) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/o.js"));
    int32_t owner = items->AddItem("o", -1, CaseOpts(), ikVar);
    int32_t mid = items->AddItem("m", owner, CaseOpts(), ikVar);
    int32_t leaf = items->AddItem("l", mid, CaseOpts(), ikVar);
    items->GetItem(owner)->EditRare().OwnerIndex = 3;
    // An index of -1 passes the question on to the parent: leaf and mid both pass, and owner
    // answers with 3, which counts as an owner index. With 0 there the answer turns to no.
    items->GetItem(mid)->EditRare().OwnerIndex = -1;
    items->GetItem(leaf)->EditRare().OwnerIndex = -1;
    EXPECT_TRUE(ItemHasOwnerIndex(*items->GetItem(leaf), items.get()));
    items->GetItem(owner)->EditRare().OwnerIndex = 0;
    EXPECT_FALSE(ItemHasOwnerIndex(*items->GetItem(leaf), items.get()));
    // An index of -2 on the leaf makes the answer depend on the library data: no at first, and yes
    // once that data is enabled, although owner still has 0.
    items->GetItem(leaf)->EditRare().OwnerIndex = -2;
    EXPECT_FALSE(ItemHasOwnerIndex(*items->GetItem(leaf), items.get()));
    items->GetLibData()->SetEnabled(true);
    EXPECT_TRUE(ItemHasOwnerIndex(*items->GetItem(leaf), items.get()));
}

}  // namespace
