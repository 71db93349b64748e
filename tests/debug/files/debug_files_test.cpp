// The debugged-file list: stable indexes in a sorted list, case-distinct names, line lookups,
// zeroed copies, the stop location's frames, and lookups from a worker while files are added.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "debug/files/debug_files.h"
#include "../framework/scripted_debugger.h"

namespace orvik::test {
namespace {

class DebugFilesTest : public TFrameworkFixture {};

TEST_F(DebugFilesTest, IndexesNamesAndLookups) {
    TCustomDebugger* d = Debugger;
    d->DebugFiles->Clear();
    const int c = d->GetDebugFileIndex("/p/c.js", true);
    const int a = d->GetDebugFileIndex("/p/a.js", true);
    const int upper = d->GetDebugFileIndex("/p/A.js", true);
    EXPECT_EQ(std::vector<int>({c, a, upper}), std::vector<int>({0, 1, 2})) << "the order of addition";
    EXPECT_EQ(d->GetDebugFileIndex("/p/a.js", true), a) << "a listed file keeps its Index";
    EXPECT_EQ(d->GetDebugFileNames(false), (std::vector<std::string>{"/p/A.js", "/p/a.js", "/p/c.js"}))
        << "sorted, and names differing in case are two files";

    // Line lookups: the line alone, or line and column for generated code with a source map.
    ASSERT_TRUE(d->AddLineInfo(a, 3, 4));
    TDebugDocLineInfoRec e;
    EXPECT_TRUE(d->FindLineInfo(a, 3, 0, e));
    EXPECT_EQ(e.Column, 4);
    if (TDebugFileLock rec = d->DebugFiles->FindByIndex(a)) rec->HasSourceMap = true;
    EXPECT_FALSE(d->FindLineInfo(a, 3, 0, e));
    EXPECT_EQ(e.FileIndex, -1);
    EXPECT_TRUE(d->FindLineInfo(a, 3, 4, e));

    // Unknown things give empty answers.
    TDebugFileRec rec;
    rec.FileName = "x";
    d->GetDebugFileRec(99, rec);
    EXPECT_EQ(rec.FileName, "");
    EXPECT_EQ(rec.Index, 0);
    if (TDebugFileLock r = d->DebugFiles->FindByIndex(c)) r->RemoteName = "";
    EXPECT_FALSE(d->FindDebugFileByRemoteName("", rec)) << "an empty remote name finds nothing";

    TBreakPoint bp;
    bp.AddFrame("f1", "main", a, 3);
    std::string id = "x";
    bp.GetFrameId(0, id);
    EXPECT_EQ(id, "f1");
    bp.GetFrameId(5, id);
    EXPECT_EQ(id, "") << "a frame index out of range";
    bp.GetFrameId(-1, id);
    EXPECT_EQ(id, "");
    bp.ThreadId = "abc";
    EXPECT_EQ(bp.ThreadIdAsInteger(), 1);
    bp.ThreadId = "7";
    EXPECT_EQ(bp.ThreadIdAsInteger(), 7);
}

TEST_F(DebugFilesTest, WorkerLookupsWhileTheMainThreadAdds) {
    TCustomDebugger* d = Debugger;
    d->DebugFiles->Clear();
    const int count = 400;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread worker([&] {
        while (!done.load()) {
            for (const int i : d->GetDebugFileIndexes()) {
                std::string name;
                d->GetDebugFileName(i, name);
                // Each name carries the Index it was given.
                if (name.empty() || std::stoi(name.substr(name.rfind('/') + 2)) != i) ++wrong;
            }
        }
    });
    // "/q/f10" sorts before "/q/f2": additions land between the earlier names.
    for (int i = 0; i < count; ++i) EXPECT_EQ(d->GetDebugFileIndex("/q/f" + std::to_string(i), true), i);
    done.store(true);
    worker.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(d->DebugFiles->Count(), count);
}

}  // namespace
}  // namespace orvik::test
