// The cache of parsed definition files: its folder, which files it keeps, entries read back only
// for the same bytes, program version, parser and format; damaged, truncated, zeroed and foreign
// entries logged, removed and written again; concurrent writers each leaving a whole entry.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#include "codemodel/cache/definition_cache.h"
#include "foundation/core/helpers.h"
#include "foundation/core/identity.h"
#include "foundation/settings/app_folders.h"
#include "support/test_util.h"
#include "support/user_env_fixture.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

// Each test works under a temporary directory of its own: home, cache root and program folder all
// lie in it, so no entry is shared between tests or with the user's real cache. The program
// folder, version text, counts and log hook are process-wide, which is why SetUp sets every one of
// them.
class DefinitionCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        Env.Set("HOME", Tmp.Path() + "/home");
        Env.Set("XDG_CACHE_HOME", Tmp.Path() + "/cache");
        SetProgramFolder(Tmp.Path() + "/prog");
        fs::create_directories(GetDataFolder());
        FSavedVersion = AppVersionText;
        AppVersionText = "1.2.3";
        ResetDefinitionCacheCounts();
        // The hook captures this fixture, so TearDown has to take it off before the fixture is
        // destroyed; a later log call would otherwise write into a dead vector.
        SetErrorLogHook([this](const std::string& text) { Logged.push_back(text); });
        // Only a name: the file is never created. The tests hand the source text to the cache
        // themselves, so a "changed file" is just another string.
        File = GetDataFolder() + "DOM.js";
    }
    void TearDown() override {
        SetErrorLogHook(nullptr);
        AppVersionText = FSavedVersion;
        SetProgramFolder("");
    }
    std::string Entry() const { return DefinitionCacheEntryFile("jstree", File); }
    static std::string Bytes(const std::string& name) {
        std::ifstream f(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // The stream is a temporary that dies at the end of the statement, so the bytes are flushed
    // and the file closed before the caller's next step reads it.
    static void Put(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
    }
    size_t EntryCount() const {
        size_t n = 0;
        // Adds the comparison as 0 or 1. The iterator throws when the folder does not exist, so
        // this is for use after a successful write.
        for (const auto& e : fs::directory_iterator(Tmp.Path() + "/cache/orvik")) n += e.path().extension() == ".entry";
        return n;
    }

    TempDir Tmp;
    TEnvScope Env;
    std::string FSavedVersion, File;
    std::vector<std::string> Logged;
};

TEST_F(DefinitionCacheTest, FolderFollowsXdgCacheHomeElseHome) {
    EXPECT_EQ(DefinitionCacheFolder(), Tmp.Path() + "/cache/orvik/");
    // A relative XDG_CACHE_HOME counts as unset: the folder falls back to ".cache" under HOME, the
    // same result as after the Unset below.
    Env.Set("XDG_CACHE_HOME", "relative/not/used");
    EXPECT_EQ(DefinitionCacheFolder(), Tmp.Path() + "/home/.cache/orvik/");
    Env.Unset("XDG_CACHE_HOME");
    EXPECT_EQ(DefinitionCacheFolder(), Tmp.Path() + "/home/.cache/orvik/");
}

TEST_F(DefinitionCacheTest, OnlyFilesBesideTheProgramAreKept) {
    EXPECT_TRUE(IsCachedDefinitionFile(GetDataFolder() + "DOM.js"));
    EXPECT_TRUE(IsCachedDefinitionFile(GetDataFolder() + "d.ts/node/fs.d.ts"));
    EXPECT_TRUE(IsCachedDefinitionFile(GetProgramFolder() + "EcmaScript.js"));
    EXPECT_FALSE(IsCachedDefinitionFile(Tmp.Path() + "/project/app.js"));
    // A bare name is refused although DOM.js is accepted with its folder: the decision needs the
    // full path.
    EXPECT_FALSE(IsCachedDefinitionFile("DOM.js"));
    EXPECT_FALSE(IsCachedDefinitionFile(""));
}

TEST_F(DefinitionCacheTest, AnEntryIsReadBackForTheSameBytesProgramAndParserOnly) {
    std::string payload;
    EXPECT_FALSE(ReadDefinitionCache("jstree", File, "var a;", "tool1", payload)) << "no entry yet";
    ASSERT_TRUE(WriteDefinitionCache("jstree", File, "var a;", "tool1", "{\"tree\":1}"));
    ASSERT_TRUE(ReadDefinitionCache("jstree", File, "var a;", "tool1", payload));
    EXPECT_EQ(payload, "{\"tree\":1}");
    // The first read, made before there was an entry, did not count; only the successful one is a
    // hit.
    EXPECT_EQ(DefinitionCacheCounts().Hits, 1);

    // One byte changed: stale, not damaged (nothing logged, the entry stays until replaced).
    EXPECT_FALSE(ReadDefinitionCache("jstree", File, "var b;", "tool1", payload));
    // The payload still held the tree of the earlier read, so this shows that a failed read
    // empties its output.
    EXPECT_TRUE(payload.empty());
    EXPECT_EQ(DefinitionCacheCounts().Stale, 1);
    EXPECT_TRUE(Logged.empty());
    EXPECT_TRUE(fs::exists(Entry()));
    // Another file of the same bytes has an entry of its own.
    EXPECT_NE(DefinitionCacheEntryFile("jstree", GetDataFolder() + "HTML.js"), Entry());
    EXPECT_FALSE(ReadDefinitionCache("jstree", GetDataFolder() + "HTML.js", "var a;", "tool1", payload));

    // Another parser, another program version: foreign entries, logged and removed.
    EXPECT_FALSE(ReadDefinitionCache("jstree", File, "var a;", "tool2", payload));
    // The source bytes were right and only the tool differed, yet this is handled more strictly
    // than changed bytes: one message, and the entry is gone.
    EXPECT_EQ(Logged.size(), 1u);
    EXPECT_FALSE(fs::exists(Entry()));
    // Needed because the read above removed the entry; without it the version check would meet no
    // entry at all and log nothing.
    ASSERT_TRUE(WriteDefinitionCache("jstree", File, "var a;", "tool1", "{}"));
    AppVersionText = "1.2.4";
    EXPECT_FALSE(ReadDefinitionCache("jstree", File, "var a;", "tool1", payload));
    ASSERT_EQ(Logged.size(), 2u);
    EXPECT_NE(Logged[1].find("another program version"), std::string::npos) << Logged[1];
    EXPECT_NE(Logged[1].find(File), std::string::npos) << Logged[1];
}

TEST_F(DefinitionCacheTest, DamagedEntriesAreLoggedRemovedAndWrittenAgain) {
    // Long enough that the cut of 10 bytes and the flip 500 bytes from the end fall in the payload
    // and leave the header whole.
    const std::string payload(100000, 'x');
    struct {
        const char* Name;
        std::function<std::string(const std::string&)> Damage;
        // A part of the single log message the case expects. An entry longer than written is also
        // reported as "truncated", so that word stands for a wrong length in either direction.
        const char* Logged;
    } const cases[] = {
        {"truncated in the payload", [](const std::string& b) { return b.substr(0, b.size() - 10); }, "truncated"},
        {"truncated in the header", [](const std::string& b) { return b.substr(0, 20); }, "truncated"},
        {"empty", [](const std::string&) { return std::string(); }, "truncated"},
        {"zeroed", [](const std::string& b) { return std::string(b.size(), '\0'); }, "damaged"},
        {"a payload byte flipped",
         [](const std::string& b) {
             std::string d = b;
             // Changes one bit and keeps the length, so the length check passes and the checksum
             // has to catch it.
             d[d.size() - 500] ^= 0x20;
             return d;
         },
         "checksum"},
        {"longer than written", [](const std::string& b) { return b + "tail"; }, "truncated"},
        {"another format",
         [](const std::string& b) {
             std::string d = b;
             // The byte at offset 8 carries the format number. Raising it by one must be reported
             // like an entry of another program version, not as damage.
             d[8] = char(DefinitionCacheFormat + 1);
             return d;
         },
         "another program version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The log belongs to the fixture and lasts over the whole loop; the check for exactly one
        // message needs it empty for each case.
        Logged.clear();
        ASSERT_TRUE(WriteDefinitionCache("jstree", File, "source", "tool", payload));
        Put(Entry(), c.Damage(Bytes(Entry())));
        std::string read = "left over";
        EXPECT_FALSE(ReadDefinitionCache("jstree", File, "source", "tool", read));
        EXPECT_TRUE(read.empty());
        ASSERT_EQ(Logged.size(), 1u);
        EXPECT_NE(Logged[0].find(c.Logged), std::string::npos) << Logged[0];
        EXPECT_FALSE(fs::exists(Entry())) << "never trusted again";
        // The next parse writes it anew, and it is read back whole.
        ASSERT_TRUE(WriteDefinitionCache("jstree", File, "source", "tool", payload));
        ASSERT_TRUE(ReadDefinitionCache("jstree", File, "source", "tool", read));
        EXPECT_EQ(read, payload);
    }
    // Counts are reset only in SetUp, so this is the sum over the loop: 7 for the 7 cases,
    // although there were 14 writes and 14 reads. Overwriting a good entry and reading one back
    // add nothing.
    EXPECT_EQ(DefinitionCacheCounts().Rebuilt, int(std::size(cases)));
}

TEST_F(DefinitionCacheTest, AnUnwritableFolderLeavesNothingAndReadsAsNoEntry) {
    // A plain file at the cache root makes it impossible to create the folder below it, whatever
    // rights the test runs with.
    Put(Tmp.Path() + "/cache", "a file where the folder would be");
    EXPECT_FALSE(WriteDefinitionCache("jstree", File, "source", "tool", "{}"));
    std::string read;
    EXPECT_FALSE(ReadDefinitionCache("jstree", File, "source", "tool", read));
    EXPECT_TRUE(Logged.empty());
}

TEST_F(DefinitionCacheTest, WritersAtOnceEachLeaveAWholeEntry) {
    // Writers of the same entry over and over while they read it too: every read is either no
    // entry or a whole one, and one entry file is left.
    const std::string a(300000, 'a'), b(200000, 'b');
    // The workers only count failures; the expectations are checked on the main thread after the
    // joins.
    std::atomic<int> bad{0};
    std::vector<std::thread> writers;
    for (int k = 0; k < 4; ++k)
        writers.emplace_back([&, k] {
            for (int i = 0; i < 40; ++i) {
                // Neighbouring writers use different payloads in the same round: at i = 0, writer
                // 0 writes b and writer 1 writes a. The two differ in length and content, so a
                // mixture of them equals neither.
                if (!WriteDefinitionCache("jstree", File, "source", "tool", (k + i) % 2 ? a : b)) ++bad;
                std::string read;
                if (ReadDefinitionCache("jstree", File, "source", "tool", read) && read != a && read != b) ++bad;
            }
        });
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(bad.load(), 0);
    // Covers the reads that returned false: a half-written entry would have been logged as
    // damaged, so an empty log means they simply found no entry.
    EXPECT_TRUE(Logged.empty());
    EXPECT_EQ(EntryCount(), 1u);
    size_t others = 0;
    for (const auto& e : fs::directory_iterator(Tmp.Path() + "/cache/orvik")) others += e.path().extension() != ".entry";
    EXPECT_EQ(others, 0u) << "no half-written file is left behind";
    std::string read;
    ASSERT_TRUE(ReadDefinitionCache("jstree", File, "source", "tool", read));
    // Which payload is left depends on the writer that finished last, so either is accepted.
    EXPECT_TRUE(read == a || read == b);
}

}  // namespace
}  // namespace orvik
