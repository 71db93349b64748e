/*
 * Checks when a source map is read again and what survives when it cannot be. A counting reader
 * takes the place of a real one, and the tests shift file times or delete files before they call
 * Refresh. Refresh loads only when the map file's time differs from the one noted in MapTime,
 * where 0 stands for none noted yet. It needs the generated file as well as the map, so the
 * fixture writes both.
 */
#include "codemodel/files/source_map.h"

#include "support/test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

using namespace orvik;

namespace {

namespace fs = std::filesystem;

// A map reader that counts its loads and lists one source.
class TCountingMap : public TCustomSourceMap {
public:
    using TCustomSourceMap::TCustomSourceMap;
    int Loads = 0;
    bool Answer = true;
    bool Load() override {
        ++Loads;
        // The number tells which load added the entry, so leftovers of an earlier load would show
        // in the list.
        Sources.push_back("src" + std::to_string(Loads) + ".ts");
        return Answer;
    }
    bool OriginalPositionFor(int32_t, int32_t, std::string&, int32_t&, int32_t&) override { return false; }
    bool GeneratedPositionFor(const std::string&, int32_t, int32_t, int32_t&, int32_t&) override { return false; }
};

class SourceMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        Generated = Dir.Path() + "/out.js";
        Map = Dir.Path() + "/out.js.map";
        Write(Generated);
        Write(Map);
    }
    static void Write(const std::string& name) { std::ofstream(name) << "{}"; }
    // Moves the time from its present value, so the tests need no waiting between writes.
    static void Shift(const std::string& name, std::chrono::milliseconds by) {
        fs::last_write_time(name, fs::last_write_time(name) + by);
    }
    TempDir Dir;
    std::string Generated, Map;
};

TEST_F(SourceMapTest, RefreshLoadsOnlyWhenTheMapFileTimeMoves) {
    TCountingMap map(Generated, Map);
    EXPECT_FALSE(map.Loaded);
    EXPECT_EQ(map.MapTime, 0);
    EXPECT_TRUE(map.Refresh());
    EXPECT_TRUE(map.Refresh());
    EXPECT_EQ(map.Loads, 1);
    EXPECT_NE(map.MapTime, 0);
    Shift(Map, std::chrono::milliseconds(5));
    EXPECT_TRUE(map.Refresh());
    EXPECT_EQ(map.Loads, 2);
    // The sources are emptied before every reload.
    EXPECT_EQ(map.Sources, (std::vector<std::string>{"src2.ts"}));
}

// A shift of 300 microseconds must not count as a new map, unlike the 5 milliseconds above.
TEST_F(SourceMapTest, SubMillisecondChangeDoesNotReload) {
    TCountingMap map(Generated, Map);
    map.Refresh();
    fs::last_write_time(Map, fs::last_write_time(Map) + std::chrono::microseconds(300));
    map.Refresh();
    EXPECT_EQ(map.Loads, 1);
}

// A failed load still notes the map's time, so the second Refresh repeats the answer without
// another load.
TEST_F(SourceMapTest, FailedLoadAnswersFalseAndIsNotRetriedUntilTheMapChanges) {
    TCountingMap map(Generated, Map);
    map.Answer = false;
    EXPECT_FALSE(map.Refresh());
    EXPECT_FALSE(map.Refresh());
    EXPECT_EQ(map.Loads, 1);
}

TEST_F(SourceMapTest, MissingFilesAnswerFalseWithoutLoadingOrForgetting) {
    struct Case {
        const char* what;
        bool removeGenerated;
    } cases[] = {{"generated file deleted", true}, {"map file deleted", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes both files again, since the case before deleted one of them.
        SetUp();
        TCountingMap map(Generated, Map);
        ASSERT_TRUE(map.Refresh());
        double time = map.MapTime;
        fs::remove(c.removeGenerated ? Generated : Map);
        EXPECT_FALSE(map.Refresh());
        EXPECT_FALSE(map.Loaded);
        EXPECT_EQ(map.Loads, 1);
        EXPECT_EQ(map.MapTime, time);
        EXPECT_EQ(map.Sources, (std::vector<std::string>{"src1.ts"}));
    }
}

TEST_F(SourceMapTest, SetMapFileForcesAReloadOnlyForAnotherName) {
    TCountingMap map(Generated, Map);
    map.Refresh();
    double time = map.MapTime;
    map.SetMapFile(Map);
    EXPECT_EQ(map.MapTime, time);
    map.Refresh();
    EXPECT_EQ(map.Loads, 1);
    // File names are case-sensitive here: another letter case names another file.
    std::string upper = Dir.Path() + "/OUT.js.map";
    Write(upper);
    // Gives the new file the time of the old one, so that only the changed name can cause the
    // reload.
    fs::last_write_time(upper, fs::last_write_time(Map));
    map.SetMapFile(upper);
    EXPECT_EQ(map.MapTime, 0);
    EXPECT_EQ(map.MapFile, upper);
    map.Refresh();
    EXPECT_EQ(map.Loads, 2);
}

// Load is left to the base class here. It answers false, and the time is noted all the same.
TEST_F(SourceMapTest, BaseLoadReadsNothing) {
    class TBareMap : public TCustomSourceMap {
    public:
        using TCustomSourceMap::TCustomSourceMap;
        bool OriginalPositionFor(int32_t, int32_t, std::string&, int32_t&, int32_t&) override { return false; }
        bool GeneratedPositionFor(const std::string&, int32_t, int32_t, int32_t&, int32_t&) override { return false; }
    } map(Generated, Map);
    EXPECT_FALSE(map.Refresh());
    EXPECT_NE(map.MapTime, 0);
}

}  // namespace
