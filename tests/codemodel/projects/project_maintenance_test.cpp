// Project-driven model maintenance: excluded files, preloading a scanned project, marking the
// models of an opening project, and releasing a closed project's models fifteen minutes later.
#include "codemodel/projects/maintenance_fixture.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/store/items_observer.h"
#include "foundation/text/json.h"

#include <thread>

using namespace orvik;
using namespace orvik::test;

namespace {

using ProjectMaintenanceTest = MaintenanceTest;

// Drives the cache's project handlers with events and checks what happens to its queues and
// models. The first tests cover opening, scanning, file changes and closing; ReleaseTest then
// follows a closed project. Closing records the project with the current tick, a timer tick more
// than fifteen minutes later moves releasable models to the release queue, and an idle pass
// empties their items. Each stage waits for the one before it, so the tests must advance Now, call
// Tick and run the idle list in that order.
TEST_F(ProjectMaintenanceTest, ExcludedFiles) {
    EXPECT_FALSE(Cache->IsExcludedFile(Root + "bin/a.js", 11)) << "nothing is excluded before a project opened";
    OpenProject();
    EXPECT_EQ(Cache->GetExcludedFolders(),
              (std::vector<std::string>{"/bin/", "/dist/", "/test/", "/out/", "/node_modules/"}));
    // Folders match as whole path segments and without regard to case: "src/Bin" is caught by
    // "/bin/", while "tests" and "binary" are not caught by "/test/" and "/bin/". A doubled slash
    // does not hide a segment. For the .map ending the type decides: "app.MAP" with type 11 is
    // excluded, "app.map" with type 29 is not.
    struct Case {
        std::string name;
        uint8_t type;
        bool excluded;
    } cases[] = {
        {Root + "bin/a.js", 11, true},
        {Root + "src/Bin/a.html", 3, true},
        {Root + "dist/app.js", 11, true},
        {Root + "node_modules/x/index.js", 11, true},
        {Root + "tests/a.js", 11, false},
        {Root + "src/app.js", 11, false},
        {Root + "src/app.js.map", 11, true},
        {Root + "src/app.MAP", 11, true},
        {Root + "src/app.map", 29, false},
        {Root + "src//bin/a.js", 11, true},
        {"/elsewhere/bin/tool.js", 11, true},
        {"/elsewhere/out/x.css", 9, true},
        {"/elsewhere/lib/tool.js", 11, false},
        {"/elsewhere/binary/tool.js", 11, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Cache->IsExcludedFile(c.name, c.type), c.excluded) << c.name;
    // Relative to the root: a project that itself lies in a "test" folder is not excluded as a whole.
    Project->SetRootDir(User.Tmp.Path() + "/test/proj/");
    EXPECT_FALSE(Cache->IsExcludedFile(User.Tmp.Path() + "/test/proj/src/a.js", 11));
    // This name lies outside the root, so its full path is tested and the "/test/" segment counts.
    EXPECT_TRUE(Cache->IsExcludedFile(User.Tmp.Path() + "/test/other/a.js", 11));
}

TEST_F(ProjectMaintenanceTest, OpeningAddsNodeModulesToTheFilter) {
    OpenProject();
    EXPECT_EQ(Project->GetFilter().GetNameMasks(), (std::vector<std::string>{"_*", "node_modules"}));
    EXPECT_EQ(Project->GetFilter().GetPathMasks(), std::vector<std::string>{"*/node_modules/*"});
    EXPECT_FALSE(Project->ContainsFile(Root + "node_modules/x/a.js"));
    EXPECT_FALSE(Project->ContainsFile(Root + "src/NODE_MODULES/a.js")) << "masks ignore case";
    EXPECT_TRUE(Project->ContainsFile(Root + "src/a.js"));
    EXPECT_FALSE(Project->ContainsFile("/elsewhere/a.js"));
    OpenProject();
    EXPECT_EQ(Project->GetFilter().GetNameMasks().size(), 2u) << "added once";
}

TEST_F(ProjectMaintenanceTest, AScanQueuesAtMost1001NamesAndPreloadsTheLastFirst) {
    SetActiveProject(Project);
    for (int i = 0; i < 5000; ++i) {
        ScanStepData step{Root + "s/f" + std::to_string(i) + ".js", 0, false};
        FireAppEvent(AppEventProjectScanStep, &step);
    }
    ScanStepData folder{Root + "s", 0x10, false};
    FireAppEvent(AppEventProjectScanStep, &folder);
    ScanStepData text{Root + "readme.txt", 0, false};
    FireAppEvent(AppEventProjectScanStep, &text);
    std::vector<TPreloadEntry> queue = Cache->GetPreloadQueue();
    ASSERT_EQ(queue.size(), 1001u);
    // Names f0 to f1000 fill the 1001 places and the later ones are dropped. The queue is worked
    // off from its back, so f1000 is the first to become a model.
    EXPECT_EQ(queue.back().FileName, Root + "s/f1000.js");
    EXPECT_EQ(Cache->GetCount(), 0) << "models are made on the main thread's queue";

    // The step whose last field is true ends the scan. It only posts work to the main thread, so
    // no model exists until CheckSynchronize runs.
    ScanStepData end{"", 0, true};
    FireAppEvent(AppEventProjectScanStep, &end);
    CheckSynchronize();
    IPtr<ILangsFile> first;
    // At least one, because the test does not fix how many models a single call may load.
    ASSERT_GE(Cache->GetCount(), 1);
    EXPECT_TRUE(Cache->FindFile(Root + "s/f1000.js", first));
    // The bound turns a queue that never drains into a failed check instead of a hang. Even at one
    // model per call, 1001 names fit well within 2000 rounds.
    for (int i = 0; i < 2000 && !Cache->GetPreloadQueue().empty(); ++i) CheckSynchronize();
    EXPECT_TRUE(Cache->GetPreloadQueue().empty());
    EXPECT_EQ(Cache->GetCount(), 1001);
}

TEST_F(ProjectMaintenanceTest, ScanAddsPagesOnlyWhenTheProjectHoldsThem) {
    OpenProject();
    for (const std::string& name : {Root + "a.html", Root + "bin/b.html", std::string("/elsewhere/c.html"),
                                    Root + "d.css", Root + "e.vbs", Root + "f.py"}) {
        ScanStepData step{name, 0, false};
        FireAppEvent(AppEventProjectScanStep, &step);
    }
    std::vector<std::string> names;
    for (const TPreloadEntry& e : Cache->GetPreloadQueue()) names.push_back(e.FileName);
    // "bin/b.html" lies in an excluded folder and "/elsewhere/c.html" outside the project, so
    // neither page is queued. "f.py" is left out although it lies under the root.
    EXPECT_EQ(names, (std::vector<std::string>{Root + "a.html", Root + "d.css", Root + "e.vbs"}));
}

TEST_F(ProjectMaintenanceTest, ChangedFilesArePreloadedWithARefresh) {
    OpenProject();
    IPtr<ILangsFile> f = Filled(Root + "src/a.js");
    IPtr<IJsonObject> settings;
    f->GetSettings(settings);
    // Two events that must queue nothing come first: action 2 for a file of the project, then
    // action 1 for a file outside it. Only action 1 together with a project file, sent further
    // down, adds an entry.
    FilesChangedData ignored;
    ignored.Action = 2;
    ignored.FullPath = Root + "src/a.js";
    FireAppEvent(AppEventProjectFilesChanged, &ignored);
    FilesChangedData outside;
    outside.Action = 1;
    outside.FullPath = "/elsewhere/x.js";
    FireAppEvent(AppEventProjectFilesChanged, &outside);
    EXPECT_TRUE(Cache->GetPreloadQueue().empty());
    FilesChangedData change;
    change.Action = 1;
    change.FullPath = Root + "src/a.js";
    FireAppEvent(AppEventProjectFilesChanged, &change);
    ASSERT_EQ(Cache->GetPreloadQueue().size(), 1u);
    // The value 1 travels with the name. Once CheckSynchronize has worked the entry off, the same
    // model turns up in the recheck queue.
    EXPECT_EQ(Cache->GetPreloadQueue()[0].Value, 1);
    CheckSynchronize();
    EXPECT_TRUE(Cache->GetPreloadQueue().empty());
    IPtr<ILangsFile> recheck;
    EXPECT_TRUE(Cache->PopRecheckFile(recheck)) << "the refresh checked the file's libraries";
    EXPECT_EQ(recheck.get(), f.get());
}

TEST_F(ProjectMaintenanceTest, OpeningMarksTheProjectsModels) {
    IPtr<ILangsFile> inside = Filled(Root + "src/a.js");
    IPtr<ILangsFile> seen = Filled(Root + "src/b.js");
    // Bit 7 is the only difference between this model and the one above, so it alone explains why
    // opening marks one as changed and not the other.
    seen->SetFlag(7, true);
    IPtr<ILangsFile> excluded = Filled(Root + "node_modules/m/index.js");
    IPtr<ILangsFile> outside = Filled(User.Tmp.Path() + "/other/c.js");
    OpenProject();
    // Bit 4 means that the project contains the file, filter included; bit 5 only that the file
    // lies under the root. The changed mark goes with bit 4, which is why the node_modules model
    // gets bit 5 and stays unchanged.
    EXPECT_TRUE(inside->HasFlag(4));
    EXPECT_TRUE(inside->HasFlag(5));
    EXPECT_TRUE(inside->GetChanged()) << "a project model without bit 7 is marked changed";
    EXPECT_TRUE(seen->HasFlag(4));
    EXPECT_FALSE(seen->GetChanged());
    EXPECT_FALSE(excluded->HasFlag(4)) << "the filter leaves node_modules out";
    EXPECT_TRUE(excluded->HasFlag(5)) << "but it lies under the root";
    EXPECT_FALSE(excluded->GetChanged());
    EXPECT_FALSE(outside->HasFlag(4));
    EXPECT_FALSE(outside->HasFlag(5));
    EXPECT_FALSE(outside->GetChanged());
}

TEST_F(ProjectMaintenanceTest, ClosingQueuesTheProjectAndClearsTheQueues) {
    OpenProject();
    // The preload, recheck and release queues each get an entry before the close, so finding them
    // empty afterwards shows that closing cleared them.
    ScanStepData step{Root + "a.js", 0, false};
    FireAppEvent(AppEventProjectScanStep, &step);
    IPtr<ILangsFile> f = Filled(Root + "src/a.js");
    Cache->RecheckQueue->Add(IPtr<IInterface>(f.get()));
    Cache->ReleaseQueue->Add(IPtr<IInterface>(f.get()));
    CloseProject();
    EXPECT_TRUE(Cache->GetPreloadQueue().empty());
    EXPECT_FALSE(Cache->HasRecheckFiles());
    EXPECT_EQ(Cache->ReleaseQueue->Count(), 0);
    ASSERT_EQ(Cache->GetClosedProjects().size(), 1u);
    EXPECT_EQ(Cache->GetClosedProjects()[0].FileName, Root + "site.prj");
    EXPECT_EQ(Cache->GetClosedProjects()[0].Tick, Now);
}

// Starts every test with the project already closed at the current Now, so a test only has to
// advance the clock. Of the five models one may be released, and each of the others has its own
// reason to be kept.
class ReleaseTest : public MaintenanceTest {
protected:
    void SetUp() override {
        MaintenanceTest::SetUp();
        Plain = Filled(User.Tmp.Path() + "/other/plain.js");
        InProject = Filled(Root + "src/a.js");
        Held = Filled(User.Tmp.Path() + "/other/held.js");
        Held->SetFlag(12, true);
        Definition = Filled(User.Tmp.Path() + "/other/def.js");
        MarkDefinitionFile(Definition, 90);
        // The fixture put the program folder inside the temporary directory, and lying under that
        // folder is what makes this file count as shipped.
        Shipped = Filled(GetProgramFolder() + "data/shipped.js");
        OpenProject();
        // Opening marked this model as changed because it lacks bit 7. Clearing that puts it back
        // up to date, with bit 4 still set.
        InProject->SetChanged(false);
        CloseProject();
    }
    // Only Plain may lose its items: the project's model keeps bit 4, the others are held, a
    // definition file or shipped with the program.
    void ExpectReleased(bool plain) {
        // Checks both directions: true demands an empty store, false a count other than zero. The
        // four kept models are checked on every call, whatever the argument.
        EXPECT_EQ(ItemCount(Plain) == 0, plain);
        EXPECT_GT(ItemCount(InProject), 0);
        EXPECT_GT(ItemCount(Held), 0);
        EXPECT_GT(ItemCount(Definition), 0);
        EXPECT_GT(ItemCount(Shipped), 0);
    }
    IPtr<ILangsFile> Plain, InProject, Held, Definition, Shipped;
};

TEST_F(ReleaseTest, ReopeningWithinFifteenMinutesReleasesNothing) {
    Now += 10 * 60 * 1000;
    Tick();
    EXPECT_TRUE(Idle.empty());
    // Reopening takes the project off the closed list, so the tick an hour later finds no entry to
    // act on. Ten minutes, 600000 ms, were still below the limit of 900000.
    OpenProject();
    EXPECT_TRUE(Cache->GetClosedProjects().empty());
    Now += 60 * 60 * 1000;
    Tick();
    EXPECT_EQ(RunIdle(), 0);
    ExpectReleased(false);
}

TEST_F(ReleaseTest, AfterFifteenMinutesPlainModelsLoseTheirItems) {
    Now += 900000;
    Tick();
    EXPECT_TRUE(Idle.empty()) << "exactly 15 minutes is not more than 15 minutes";
    // The project closed at 1000000. At 1900000 the difference is exactly 900000 and nothing
    // happens; one millisecond more makes it 900001 and the entry is due.
    Now += 1;
    Tick();
    EXPECT_TRUE(Cache->GetClosedProjects().empty());
    // The tick has only queued the models. Their items stay until the idle pass below.
    ExpectReleased(false);
    EXPECT_EQ(RunIdle(), 1);
    ExpectReleased(true);
    EXPECT_TRUE(Idle.empty()) << "the handler leaves the idle list with the queue empty";
    EXPECT_TRUE(Plain->GetModified()) << "refilled on next use";
    EXPECT_TRUE(Plain->IsOutdated());
    EXPECT_EQ(Cache->ReleaseQueue->Count(), 0);
}

TEST_F(ReleaseTest, ATickOnTheTimersThreadJoinsTheIdleListOnTheMainThread) {
    Now += 900001;
    // Filling the release queue may happen on the timer's thread, but joining the idle list is
    // posted to the main thread. The join before the checks means that the two threads never touch
    // Idle or Now at the same time.
    std::thread timer([this] { Tick(); });
    timer.join();
    EXPECT_TRUE(Idle.empty()) << "not yet: the main thread's queue has not run";
    // Only Plain is queued; the four kept models are sorted out before the queue, not during the
    // idle pass.
    EXPECT_EQ(Cache->ReleaseQueue->Count(), 1);
    CheckSynchronize();
    EXPECT_EQ(RunIdle(), 1);
    ExpectReleased(true);
}

TEST_F(ReleaseTest, ABusyProjectPostponesTheRelease) {
    auto other = std::make_shared<TProjectBase>();
    other->SetFileName(User.Tmp.Path() + "/other.prj");
    other->SetBusy(true);
    // The busy project is not the closed one: whichever project is active can hold up the release.
    SetActiveProject(other);
    Now += 900001;
    Tick();
    EXPECT_EQ(Cache->GetClosedProjects().size(), 1u) << "the entry stays";
    EXPECT_EQ(RunIdle(), 0);
    other->SetBusy(false);
    // The entry kept its original tick, so the first tick after the busy state ends releases at
    // once, without another fifteen minutes.
    Tick();
    EXPECT_TRUE(Cache->GetClosedProjects().empty());
    while (RunIdle() > 0) {
    }
    ExpectReleased(true);
}

TEST_F(ReleaseTest, StateBit9KeepsModelsOutsideTheProjectFolderThatHaveBit7) {
    // Bit 4 alone keeps a model anyway; with bit 9, bit 7 keeps it too unless it lies in the
    // closed project's folder.
    struct Case {
        std::string Name;
        uint32_t Flags;
        bool Released;
    };
    const std::string other = User.Tmp.Path() + "/other/";
    const Case cases[] = {
        {other + "b9b7.js", (1u << 9) | (1u << 7), false},
        {other + "b9.js", 1u << 9, true},
        {other + "b7.js", 1u << 7, true},
        {Root + "lib/b9b7.js", (1u << 9) | (1u << 7), true},
    };
    // These models are made after the project has closed, so opening never gave them bit 4, and
    // even the one under Root can be released.
    std::vector<IPtr<ILangsFile>> files;
    for (const Case& c : cases) {
        IPtr<ILangsFile> f = Filled(c.Name);
        f->SetFlags(c.Flags);
        files.push_back(f);
    }
    Now += 900001;
    Tick();
    while (RunIdle() > 0) {
    }
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ItemCount(files[i]) == 0, cases[i].Released) << cases[i].Name;
    ExpectReleased(true);
}

TEST_F(ReleaseTest, TheCloseTickKeepsAll64Bits) {
    // A machine that has run longer than 2^32 ms: the stored tick must not lose its high half.
    Cache->ReleaseQueue->Clear();
    // Reopening removes the entry that SetUp left, so the entry at index 0 below is the one from
    // this close.
    OpenProject();
    // With only the low 32 bits kept, the stored tick would be 5000. One second later the
    // difference would then be 2^32 + 1000 ms, far over the limit, and the models would be
    // released at once.
    Now = (uint64_t(1) << 32) + 5000;
    CloseProject();
    EXPECT_EQ(Cache->GetClosedProjects()[0].Tick, Now);
    Now += 1000;
    Tick();
    EXPECT_EQ(Cache->GetClosedProjects().size(), 1u) << "one second after closing is not fifteen minutes";
    EXPECT_EQ(RunIdle(), 0);
    ExpectReleased(false);
    // Now 901000 ms have passed since the close, which is over the 900000 limit.
    Now += 900000;
    Tick();
    EXPECT_TRUE(Cache->GetClosedProjects().empty());
}

TEST_F(ReleaseTest, ItemsObserverIsToldAndShutdownClearsTheQueue) {
    struct TObserver : IItemsObserver {
        int Count = 0;
        void ItemsReleasing(const IPtr<ILangsFileItems>&) override { ++Count; }
    } observer;
    SetItemsObserver(&observer);
    Now += 900001;
    Tick();
    RunIdle();
    // One call for one released store: Plain is the only model that gives up its items.
    EXPECT_EQ(observer.Count, 1);
    // The observer is a local object, so it must be unregistered before the test returns.
    SetItemsObserver(nullptr);
    AppState.fetch_or(asTerminating);
    RunIdle();
    // AppState is shared by the process, so the bit is taken out again for later tests. The
    // complement is computed as an int, and the cast brings it back to 16 bits.
    AppState.fetch_and(uint16_t(~asTerminating));
    EXPECT_EQ(Cache->ReleaseQueue->Count(), 0);
    EXPECT_TRUE(Idle.empty());
}

}  // namespace
