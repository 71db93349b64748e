#include "foundation/core/active_project.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace orvik;

TEST(ActiveProjectDir, SetAndClear) {
    SetActiveProjectDir("");
    EXPECT_EQ(ActiveProjectDir(), "");
    SetActiveProjectDir("/home/user/projects/site/");
    EXPECT_EQ(ActiveProjectDir(), "/home/user/projects/site/");
    std::string copy = ActiveProjectDir();
    SetActiveProjectDir("");
    EXPECT_EQ(copy, "/home/user/projects/site/");  // a copy, not a view of the shared value
    EXPECT_EQ(ActiveProjectDir(), "");
}

// One thread opens and closes projects while others read the folder: every read is one whole
// value that was set, never a mix of two (the values are too long for the short-string buffer, so
// a torn read would show as a foreign length or content).
TEST(ActiveProjectDir, ReadersSeeOnlyWholeValues) {
    const std::vector<std::string> values = {
        "",
        "/home/user/" + std::string(120, 'a') + "/",
        "/srv/" + std::string(300, 'b') + "/",
        "/tmp/p/",
    };
    SetActiveProjectDir("");
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::string seen = ActiveProjectDir();
                bool known = false;
                for (const std::string& v : values) known = known || seen == v;
                if (!known) ++torn;
                ++reads;
            }
        });
    }
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) SetActiveProjectDir(values[size_t(i) % values.size()]);
    });
    writer.join();
    // Let the readers overlap a last write before they stop.
    while (reads.load() < 1000) std::this_thread::yield();
    SetActiveProjectDir("");
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(ActiveProjectDir(), "");
}
