// The list of the active project's files: built at a timer tick after the project opened and after
// additions, removals and renames, to five folders deep, excluded folders left out, and read whole
// while a rebuild runs.
#include <algorithm>
#include <atomic>
#include <thread>

#include "codemodel/projects/project_events.h"
#include "foundation/core/app_events.h"
#include "projects/files/project_file_list.h"
#include "tests/projects/support/project_fixture.h"

namespace orvik {
namespace {

class ProjectFileListTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        CreateProjectFiles();
    }
    void TearDown() override {
        FreeProjectFiles();
        ProjectFixture::TearDown();
    }
    // Stands in for the timer, so a test decides when a pending rebuild runs and can check the
    // state before and after it.
    static void Tick() { FireAppEvent(AppEventTimerTick, nullptr); }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        // Dir ends with a slash, so joining it with Name gives the full path. The paths are sorted
        // below because the tests search them with binary_search.
        for (const TProjectFileEntry& e : ProjectFiles()->GetFileEntries()) names.push_back(e.Dir + e.Name);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ProjectFileListTest, BuiltAtTheTickAfterOpeningToFiveFoldersDeep) {
    const std::string a = Write("a.js"), five = Write("1/2/3/4/5/five.js");
    Write("1/2/3/4/5/6/six.js");
    Write("node_modules/m/index.js");
    for (int i = 0; i < 1100; ++i) Write("many/f" + std::to_string(i) + ".txt");
    // Registered before the project opens, so the mask is in the filter before the first tick
    // walks the folders. The test object is the key by which the handler is taken out again.
    RegisterAppEvent(AppEventProjectOpening, AppEventProc(this, "masks", [](void* data, bool&, int&) {
                         static_cast<TProjectBase*>(data)->GetFilter().AddNameMask("node_modules");
                     }));
    const std::string project = Write("p.prj", R"({"showDirItems":false})");
    ASSERT_TRUE(OpenProjectFile(project));
    UnregisterAppEventObject(this);
    EXPECT_TRUE(ProjectFiles()->Active());
    EXPECT_TRUE(ProjectFiles()->Dirty());
    EXPECT_TRUE(ProjectFiles()->GetFileEntries().empty()) << "nothing before the tick";
    Tick();
    EXPECT_FALSE(ProjectFiles()->Dirty());
    const std::vector<std::string> names = Names();
    // 1100 text files, a.js, five.js and the project file itself make 1103; six.js, six folders
    // deep, and the node_modules file add nothing.
    EXPECT_EQ(names.size(), 1103u);
    for (const std::string& f : {a, five, project}) EXPECT_TRUE(std::binary_search(names.begin(), names.end(), f)) << f;
    for (const std::string& n : names) {
        EXPECT_EQ(n.find("six.js"), std::string::npos);
        EXPECT_EQ(n.find("node_modules"), std::string::npos);
    }
    const TProjectFileEntry first = ProjectFiles()->GetFileEntries().front();
    EXPECT_EQ(first.Dir.back(), '/');

    // After the project closed nothing is rebuilt.
    FreeActiveProject();
    EXPECT_FALSE(ProjectFiles()->Active());
}

TEST_F(ProjectFileListTest, ChangesOnDiskOfSomeKindsMakeItDirty) {
    ASSERT_TRUE(OpenProjectFile(Write("p.prj", R"({"showDirItems":false})")));
    Tick();
    const struct {
        uint8_t kind;
        bool dirty;
    } cases[] = {{1, true}, {2, true}, {3, false}, {4, false}, {5, true}};
    // Each round ends with a tick that clears the flag, so a kind that must not set it is tested
    // on a clean list.
    for (const auto& c : cases) {
        FilesChangedData change;
        change.Dir = Dir;
        change.Action = c.kind;
        change.RelName = change.FileName = "x.js";
        change.FullPath = Dir + "/x.js";
        FireAppEvent(AppEventProjectFilesChanged, &change);
        EXPECT_EQ(ProjectFiles()->Dirty(), c.dirty) << int(c.kind);
        Tick();
    }
    // A new file reaches the list at the next tick after its change.
    const std::string added = Write("added.js");
    FilesChangedData change;
    change.Action = 1;
    change.FullPath = added;
    FireAppEvent(AppEventProjectFilesChanged, &change);
    Tick();
    const std::vector<std::string> names = Names();
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), added));
}

TEST_F(ProjectFileListTest, AReaderDuringARebuildGetsTheWholeNewList) {
    // Sixty folders of fifty files each, to make the rebuild long enough for a reader to meet it.
    for (int i = 0; i < 3000; ++i) Write("d" + std::to_string(i % 60) + "/f" + std::to_string(i) + ".js");
    ASSERT_TRUE(OpenProjectFile(Write("p.prj", R"({"showDirItems":false})")));
    // Ends the wait below when the rebuild finishes before this thread ever sees Busy; without it
    // the loop could spin forever.
    std::atomic<bool> done{false};
    std::thread timer([&] {
        Tick();
        done = true;
    });
    while (!ProjectFiles()->Busy() && !done) std::this_thread::yield();
    // Read before the join, so it may overlap the rebuild. It must give 3000 files plus the
    // project file, never an empty or half-filled list.
    const size_t read = ProjectFiles()->GetFileEntries().size();
    timer.join();
    EXPECT_EQ(read, 3001u);
}

}  // namespace
}  // namespace orvik
