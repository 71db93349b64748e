// The scanner over a real folder, the project monitor's start and stop, and the children update
// that brings the tree in step on the main thread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <tuple>
#include <mutex>
#include <thread>

#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "codemodel/projects/project_events.h"
#include "foundation/core/app_events.h"
#include "foundation/files/files.h"
#include "projects/scanning/project_scanning.h"
#include "tests/projects/support/project_fixture.h"

namespace orvik {
namespace {

// Runs the scan, the folder watch and the children update against real files in a temporary
// folder. The tests hook application events with handlers that collect what they receive into
// locals, open a project file, then pump CheckSynchronize until the background work has reached
// the expected state. Handlers, the start hook and the pause are process-wide, so the tests that
// register handlers remove them at their end, before the captured locals go. TearDown lets the
// workers finish before the base fixture frees the project and the registries.
class ProjectScanningTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        // TearDown puts this back to 100; the short pause keeps an update well inside WaitUntil's
        // limit of rounds.
        ChildrenUpdatePauseMs() = 1;
    }
    void TearDown() override {
        StopProjectMonitor();
        // The workers may need the main thread to finish, so the loop pumps instead of sleeping;
        // 500 rounds is the cap if one of them hangs.
        for (int i = 0; i < 500 && (ChildrenUpdateRunning() || ProjectScanRunning()); ++i) CheckSynchronize(10);
        // Calls queued by a worker just before it ended still have to run while the project and
        // the form exist.
        while (CheckSynchronize()) {
        }
        ChildrenUpdatePauseMs() = 100;
        ProjectFixture::TearDown();
    }
    template <class F>
    bool WaitUntil(F done) {
        // The condition is tested before each pump, because results queued for the main thread
        // arrive only inside CheckSynchronize. The test after the loop counts what the last pump
        // delivered.
        for (int i = 0; i < 1000; ++i) {
            if (done()) return true;
            CheckSynchronize(5);
        }
        return done();
    }
};

TEST_F(ProjectScanningTest, TheScanSkipsExcludedFoldersAndEndsWithAnEmptyStep) {
    Write("a.js");
    Write("sub/b.js");
    Write("node_modules/m/index.js");
    Write("_private.js");
    std::mutex lock;
    std::vector<std::string> seen;
    bool finishedLast = false;
    RegisterAppEvent(AppEventProjectScanStep, AppEventProc(this, "scan", [&](void* data, bool&, int&) {
                         auto* step = static_cast<ScanStepData*>(data);
                         // The lock keeps the list whole if a step is fired on another thread
                         // while the test reads it.
                         std::lock_guard g(lock);
                         seen.push_back(step->Name);
                         // Each step overwrites the flag, so it ends up true only if the very last
                         // step was the finished one with an empty name.
                         finishedLast = step->Finished && step->Name.empty();
                     }));
    // The code model's masks arrive at event 18.
    RegisterAppEvent(AppEventProjectOpening, AppEventProc(this, "masks", [](void* data, bool&, int&) {
                         auto* p = static_cast<TProjectBase*>(data);
                         // The name mask covers the folder itself and the path mask what lies
                         // below it, such as node_modules/m/index.js. No mask is given for
                         // _private.js, which must stay out all the same.
                         p->GetFilter().AddNameMask("node_modules");
                         p->GetFilter().AddPathMask("*/node_modules/*");
                     }));
    StartProjectMonitor();
    ASSERT_TRUE(OpenProjectFile(Write("p.prj", R"({"showDirItems":false})")));
    ASSERT_TRUE(WaitUntil([&] { return ProjectFolderWatched(); }));
    UnregisterAppEventObject(this);
    std::lock_guard g(lock);
    // Files may be found in any order, so they are sorted. The last entry stays where it is:
    // sorting it too would move the empty name to the front and lose the proof that it came last.
    std::sort(seen.begin(), seen.end() - 1);
    // Steps carry bare names: sub/b.js arrives as b.js. The project file itself is reported too.
    EXPECT_EQ(seen, (std::vector<std::string>{"a.js", "b.js", "p.prj", ""}));
    EXPECT_TRUE(finishedLast);
}

TEST_F(ProjectScanningTest, ClosingDuringTheScanStartsNoWatch) {
    // The remainder spreads 300 files over 30 folders, ten in each (d0 gets f0, f30 up to f270),
    // so that the close below likely falls within the scan.
    for (int i = 0; i < 300; ++i) Write("d" + std::to_string(i % 30) + "/f" + std::to_string(i) + ".js");
    StartProjectMonitor();
    ASSERT_TRUE(OpenProjectFile(Write("p.prj", R"({"showDirItems":false})")));
    FreeActiveProject();
    // A watch started late would come through the main thread; without these rounds the next check
    // could pass before it had its chance.
    for (int i = 0; i < 50; ++i) CheckSynchronize(5);
    EXPECT_FALSE(ProjectFolderWatched());
    EXPECT_TRUE(WaitUntil([] { return !ProjectScanRunning(); }));
}

TEST_F(ProjectScanningTest, ABurstStartsOneUpdateWhoseItemsArriveOnTheMainThread) {
    Write("a.js");
    ASSERT_TRUE(OpenProjectFile(Write("p.prj", "{}")));
    auto p = Active();
    ASSERT_EQ(p->ChildCount(), 1);
    std::vector<std::string> added;
    bool onMain = true;
    RegisterAppEvent(AppEventProjectItemAdded, AppEventProc(this, "added", [&](void* data, bool&, int&) {
                         // Once false the flag stays false, so a single call off the main thread
                         // fails the test.
                         onMain = onMain && IsMainThread();
                         added.push_back(static_cast<TCustomProjectItem*>(data)->Name);
                     }));
    // The monitor is not started in this test: the changes are fired by hand, and the hook leads
    // them to the update.
    ChildrenUpdateStartHook() = &StartChildrenUpdate;
    Write("b.js");
    Write("c.js");
    FilesChangedData change;
    change.Action = 1;
    for (int i = 0; i < 5; ++i) FireAppEvent(AppEventProjectFilesChanged, &change);
    // Nothing has been pumped since the five events, so their items cannot have arrived yet.
    EXPECT_TRUE(ChildrenUpdateRunning());
    ASSERT_TRUE(WaitUntil([&] { return !ChildrenUpdateRunning(); }));
    // The update can end while its last additions are still queued; draining them completes the
    // list.
    while (CheckSynchronize()) {
    }
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<std::string>{"b.js", "c.js"})) << "one pass, each entry once";
    EXPECT_TRUE(onMain);
    EXPECT_EQ(p->ChildCount(), 3);
    EXPECT_FALSE(p->Modified) << "automatic items mark nothing";

    // A tree lock abandons a pass.
    Write("d.js");
    ASSERT_TRUE(p->BeginLockTree());
    FireAppEvent(AppEventProjectFilesChanged, &change);
    EXPECT_FALSE(ChildrenUpdateRunning()) << "none starts under a lock";
    p->EndLockTree();
    // The hook outlives the test, so leaving it set would start updates in later ones.
    ChildrenUpdateStartHook() = nullptr;
    UnregisterAppEventObject(this);
}

TEST_F(ProjectScanningTest, ChangesOnDiskArriveAsEvent31WithTheirNames) {
    Write("sub/old.js");
    StartProjectMonitor();
    ASSERT_TRUE(OpenProjectFile(Write("p.prj", R"({"showDirItems":false})")));
    ASSERT_TRUE(WaitUntil([&] { return ProjectFolderWatched(); }));
    // The monitor's thread sets its watches up after it started.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::mutex lock;
    std::vector<std::tuple<int, std::string, std::string>> seen;
    RegisterAppEvent(AppEventProjectFilesChanged, AppEventProc(this, "changed", [&](void* data, bool&, int&) {
                         auto* c = static_cast<FilesChangedData*>(data);
                         std::lock_guard g(lock);
                         seen.emplace_back(c->Action, c->RelName, c->FullPath);
                     }));
    const std::string root = ExcludeTrailingPathDelimiter(Active()->WorkingDir);
    Write("sub/new.js");
    // One rename gives two events: kind 4 with the old name and kind 5 with the new one.
    std::rename((root + "/sub/old.js").c_str(), (root + "/sub/renamed.js").c_str());
    // Kind, relative name and full path must match in the same event. The root has lost its
    // trailing delimiter, so root + "/" + rel holds a single slash there.
    auto has = [&](int kind, const std::string& rel) {
        std::lock_guard g(lock);
        return std::find(seen.begin(), seen.end(), std::make_tuple(kind, rel, root + "/" + rel)) != seen.end();
    };
    EXPECT_TRUE(WaitUntil([&] { return has(1, "sub/new.js") && has(4, "sub/old.js") && has(5, "sub/renamed.js"); }));
    UnregisterAppEventObject(this);
    FreeActiveProject();
    for (int i = 0; i < 20; ++i) CheckSynchronize(5);
    EXPECT_FALSE(ProjectFolderWatched()) << "closing the project stops the watch";
}

}  // namespace
}  // namespace orvik
