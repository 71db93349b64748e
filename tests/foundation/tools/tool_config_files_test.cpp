/*
 * Runs TCustomConfigFile on real files under a temporary user folder: which file and text apply to
 * an edited path, and how later changes on disk reach its listeners. The lookup tests write files
 * and query. The watching tests first make a file known, by a query or by opening a project, then
 * change the disk and call Tick, which fires the timer event from a second thread. The listeners
 * record into a THeard, which the tests compare once Tick has returned.
 */
#include "foundation/tools/tool_config_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "foundation/core/active_project.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "support/user_env_fixture.h"

using namespace orvik;
namespace fs = std::filesystem;

namespace {

const char* kRc = ".orvikToolrc";

// Fires the application timer's tick on a thread of its own, as the timer does; the main thread
// serves the synchronised calls meanwhile.
class TTickThread : public TThread {
protected:
    void Execute() override { FireAppEvent(AppEventTimerTick, this); }
};

// Returns only after Execute has ended, so a test can compare what was heard on the very next
// line. Call it from the main thread, whose wait is what lets the main listener run.
void Tick() {
    TTickThread t;
    t.Start();
    t.WaitFor();
}

// What the listeners heard: the changed file, and whether they ran on the main thread.
struct THeard {
    std::mutex M;
    // One entry per call, in order, so a repeated report shows as a second entry.
    std::vector<std::string> Main, Thread;
    // One call on the wrong thread turns its flag false for good. With no call at all both stay
    // true, so they mean something only beside a check that the lists are filled.
    bool MainOnMain = true, ThreadOffMain = true;
};

class ToolConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        Root = User.Tmp.Path() + "/w";
        fs::create_directories(Root + "/a/b/c");
        // The active project is global state, so it is cleared on both sides of each test.
        SetActiveProjectDir("");
    }
    void TearDown() override {
        SetActiveProjectDir("");
        AppState &= uint16_t(~asTerminating);
    }
    static void Write(const std::string& name, const std::string& text) { TIsolatedUser::WriteFile(name, text); }
    // Rewrites a file and moves its time on, so that the change shows whatever the clock's grain.
    static void Edit(const std::string& name, const std::string& text) {
        // The new time counts from the old one, not from now: a file stamped T is stamped T + 2 s,
        // even when both writes fall within one grain of the clock. A missing file counts from
        // now.
        auto before = fs::exists(name) ? fs::last_write_time(name) : fs::file_time_type::clock::now();
        Write(name, text);
        fs::last_write_time(name, before + std::chrono::seconds(2));
    }
    // Both listeners keep references to config and heard, so no tick may run after either is gone.
    void Listen(TCustomConfigFile& config, THeard& heard) {
        config.AddListener(AppEventProc(&heard, "main", [&heard, &config](void* data, bool&, int&) {
            std::lock_guard g(heard.M);
            EXPECT_EQ(data, &config);
            // ChangedFile has to be read inside the call; after the tick it is empty again.
            heard.Main.push_back(config.ChangedFile());
            heard.MainOnMain = heard.MainOnMain && IsMainThread();
        }));
        config.AddThreadListener(AppEventProc(&heard, "thread", [&heard, &config](void* data, bool&, int&) {
            std::lock_guard g(heard.M);
            EXPECT_EQ(data, &config);
            heard.Thread.push_back(config.ChangedFile());
            heard.ThreadOffMain = heard.ThreadOffMain && !IsMainThread();
        }));
    }

    TIsolatedUser User;
    std::string Root;
};

}  // namespace

TEST_F(ToolConfigFileTest, ThePackageMemberWinsOverADedicatedFileFurtherDown) {
    // This file lies one folder further from f.js than the dedicated one, so a search by distance
    // alone would choose /a/b.
    Write(Root + "/a/package.json", R"({"name":"p","orvikTool":{"indent":4,"rules":["x"]}})");
    Write(Root + "/a/b/" + kRc, "dedicated");
    TCustomConfigFile config("tool", kRc);
    config.SetPackageKey("orvikTool");
    const std::string edited = Root + "/a/b/c/f.js";
    EXPECT_EQ(config.GetConfigFileFor(edited), Root + "/a/package.json");
    std::string text = config.GetConfigTextFor(edited);
    EXPECT_NE(text.find("\"indent\""), std::string::npos) << text;
    // The text is the member's value alone; "name" stands beside the member and must not come
    // through.
    EXPECT_EQ(text.find("\"name\""), std::string::npos) << text;
    // Without the member the dedicated file applies.
    TCustomConfigFile other("tool", kRc);
    other.SetPackageKey("otherTool");
    EXPECT_EQ(other.GetConfigFileFor(edited), Root + "/a/b/" + kRc);
    EXPECT_EQ(other.GetConfigTextFor(edited), "dedicated");
}

TEST_F(ToolConfigFileTest, AnInvalidPackageFileIsPassedOver) {
    // The broken file is the nearest to f.js, so the search has to carry on to the parent folder
    // instead of ending here.
    Write(Root + "/a/b/c/package.json", "{ not json");
    Write(Root + "/a/b/" + kRc, "dedicated\r\nkept as is\n");
    TCustomConfigFile config("tool", kRc);
    config.SetPackageKey("orvikTool");
    EXPECT_EQ(config.GetConfigFileFor(Root + "/a/b/c/f.js"), Root + "/a/b/" + kRc);
    // The mixed CRLF and LF endings come back unchanged.
    EXPECT_EQ(config.GetConfigTextFor(Root + "/a/b/c/f.js"), "dedicated\r\nkept as is\n");
}

TEST_F(ToolConfigFileTest, WithNothingFoundTheUserFileApplies) {
    TCustomConfigFile config("tool", kRc);
    EXPECT_EQ(config.UserFile(), User.Home + "/" + kRc);
    EXPECT_FALSE(fs::exists(config.UserFile()));
    EXPECT_EQ(config.GetConfigFileFor(Root + "/a/b/c/f.js"), config.UserFile());
    EXPECT_EQ(config.GetConfigTextFor(Root + "/a/b/c/f.js"), "");
    // Once it exists its text is read.
    Write(config.UserFile(), "user level");
    // The same object answers, so the empty text of the earlier query must not stick.
    EXPECT_EQ(config.GetConfigTextFor(Root + "/a/b/c/g.js"), "user level");
}

TEST_F(ToolConfigFileTest, HasProjectConfigUnderADedicatedFileOnly) {
    Write(Root + "/a/" + kRc, "x");
    fs::create_directories(Root + "/z/y");
    TCustomConfigFile config("tool", kRc);
    EXPECT_TRUE(config.HasProjectConfig(Root + "/a/b/c"));
    EXPECT_TRUE(config.HasProjectConfig(Root + "/a"));
    // The file in /a is in a sibling branch, and only the folder itself and its parents count.
    EXPECT_FALSE(config.HasProjectConfig(Root + "/z/y"));
}

// With no match the wildcards are dropped from the name, so ".orvikMaskrc*?" gives ".orvikMaskrc".
// With a match the name of the file found is used. The .json file of the last case does not fit
// ".orvikMaskrc*", so it cannot disturb the menu texts checked afterwards.
TEST_F(ToolConfigFileTest, AMaskWithoutAMatchGivesTheUserFileWithoutTheMask) {
    struct TCase {
        std::string FileName, Existing, Expect;
    } cases[] = {
        {".orvikMaskrc*", "", ".orvikMaskrc"},
        {".orvikMaskrc*?", "", ".orvikMaskrc"},
        {".orvikMask*", ".orvikMask.json", ".orvikMask.json"},
    };
    for (const TCase& c : cases) {
        if (!c.Existing.empty()) Write(User.Home + "/" + c.Existing, "{}");
        TCustomConfigFile config("tool", c.FileName);
        EXPECT_EQ(config.UserFile(), User.Home + "/" + c.Expect) << c.FileName;
    }
    TCustomConfigFile config("tool", ".orvikMaskrc*");
    EXPECT_EQ(config.ProjectMenuText(), "Create project .orvikMaskrc");
    EXPECT_EQ(config.UserEditText(), "Edit user .orvikMaskrc");
}

TEST_F(ToolConfigFileTest, EditingTheCachedFileIsReportedOnceToBothListeners) {
    const std::string rc = Root + "/a/" + kRc;
    Write(rc, "one");
    TCustomConfigFile config("tool", kRc);
    THeard heard;
    Listen(config, heard);
    // This query is what makes rc a watched file; the tick after it finds no change and stays
    // silent.
    EXPECT_EQ(config.GetConfigTextFor(Root + "/a/b/f.js"), "one");
    Tick();
    EXPECT_TRUE(heard.Main.empty());
    // "one" and "two" are equally long, so the size stays the same and the time has to differ.
    Edit(rc, "two");
    Tick();
    // The first tick has taken note of the new state, so this one must add nothing.
    Tick();
    EXPECT_EQ(heard.Main, std::vector<std::string>{rc});
    EXPECT_EQ(heard.Thread, std::vector<std::string>{rc});
    EXPECT_TRUE(heard.MainOnMain);
    EXPECT_TRUE(heard.ThreadOffMain);
    EXPECT_EQ(config.ChangedFile(), "");
    EXPECT_EQ(config.GetConfigTextFor(Root + "/a/b/f.js"), "two");
}

TEST_F(ToolConfigFileTest, AFileCreatedInTheActiveProjectIsReportedAtTheNextTick) {
    const std::string project = Root + "/proj/";
    fs::create_directories(project);
    SetActiveProjectDir(project);
    TCustomConfigFile config("tool", kRc);
    THeard heard;
    Listen(config, heard);
    // The folder is set before the event, since the handler looks in whatever project is active at
    // that moment.
    FireAppEvent(AppEventProjectOpened);
    EXPECT_EQ(config.ProjectFile(), "");
    EXPECT_EQ(config.ProjectMenuText(), std::string("Create project ") + kRc);
    Tick();
    EXPECT_TRUE(heard.Main.empty());
    Write(project + kRc, "p");
    Tick();
    EXPECT_EQ(heard.Main, std::vector<std::string>{project + kRc});
    EXPECT_EQ(heard.Thread, std::vector<std::string>{project + kRc});
    EXPECT_EQ(config.ProjectFile(), project + kRc);
    EXPECT_EQ(config.ProjectMenuText(), std::string("Edit project ") + kRc);
    // Gone again: forgotten without a report.
    fs::remove(project + kRc);
    Tick();
    EXPECT_EQ(config.ProjectFile(), "");
    // Still the one report of the creation.
    EXPECT_EQ(heard.Main.size(), 1u);
}

TEST_F(ToolConfigFileTest, TheProjectFileIsFoundWhenAProjectOpens) {
    const std::string project = Root + "/proj/";
    Write(project + kRc, "p");
    TCustomConfigFile config("tool", kRc);
    FireAppEvent(AppEventProjectOpened);
    EXPECT_EQ(config.ProjectFile(), "") << "no project is open yet";
    SetActiveProjectDir(project);
    FireAppEvent(AppEventProjectOpened);
    EXPECT_EQ(config.ProjectFile(), project + kRc);
    auto watched = config.WatchedFiles();
    EXPECT_NE(std::find(watched.begin(), watched.end(), project + kRc), watched.end());
}

TEST_F(ToolConfigFileTest, ADeletedFileIsReportedOnceAndAgainWhenItReappears) {
    const std::string rc = Root + "/a/" + kRc;
    Write(rc, "one");
    TCustomConfigFile config("tool", kRc);
    THeard heard;
    Listen(config, heard);
    EXPECT_EQ(config.GetConfigFileFor(Root + "/a/f.js"), rc);
    // Unlike the project file above, a file found by a query is reported when it goes, once, and
    // stays watched for its return.
    fs::remove(rc);
    Tick();
    Tick();
    EXPECT_EQ(heard.Main, std::vector<std::string>{rc});
    Write(rc, "back");
    Tick();
    EXPECT_EQ(heard.Main, (std::vector<std::string>{rc, rc}));
    EXPECT_EQ(heard.Thread, (std::vector<std::string>{rc, rc}));
}

TEST_F(ToolConfigFileTest, NothingIsCheckedWhileTheProgramEnds) {
    const std::string rc = Root + "/a/" + kRc;
    Write(rc, "one");
    TCustomConfigFile config("tool", kRc);
    THeard heard;
    Listen(config, heard);
    // The result is dropped; the call is made so that rc is watched.
    config.GetConfigFileFor(Root + "/a/f.js");
    Edit(rc, "two");
    AppState |= asTerminating;
    Tick();
    AppState &= uint16_t(~asTerminating);
    EXPECT_TRUE(heard.Main.empty());
    EXPECT_TRUE(heard.Thread.empty());
    // The skipped tick left the change pending, so the first tick after the flag is cleared
    // reports it.
    Tick();
    EXPECT_EQ(heard.Main, std::vector<std::string>{rc});
}

TEST_F(ToolConfigFileTest, AStoppedWatchReportsNothing) {
    const std::string rc = Root + "/a/" + kRc;
    Write(rc, "one");
    TCustomConfigFile config("tool", kRc);
    THeard heard;
    Listen(config, heard);
    config.GetConfigFileFor(Root + "/a/f.js");
    config.SetWatching(false);
    Edit(rc, "two");
    Tick();
    EXPECT_TRUE(heard.Main.empty());
    config.SetWatching(true);
    // A change made while the watch was stopped is reported late, not lost.
    Tick();
    EXPECT_EQ(heard.Main, std::vector<std::string>{rc});
}
