// The start-up housekeeping, the samples and the output window's jump lines, over real files in a
// fresh user's folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "documents/text/file_state.h"
#include "foundation/core/helpers.h"
#include "foundation/core/identity.h"
#include "foundation/files/files.h"
#include "foundation/files/zip.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "shell/commands/output_jumps.h"
#include "shell/desktop/samples.h"
#include "shell/housekeeping/housekeeping.h"
#include "shell/shell_fixture.h"
#include "ui/help/help_locations.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh user's folders and undoes the process-wide changes afterwards: the
// hooks, the terminating flag and the INI cache.
class HousekeepingTest : public ::testing::Test {
protected:
    void TearDown() override {
        HousekeepingHooks() = THousekeepingHooks();
        // A flag left set would stop the steps early in a later test. The complement is computed
        // as int, so it is cast back to the 16-bit type.
        AppState &= static_cast<uint16_t>(~asTerminating);
        ClearIniCache();
    }
    std::string Dir() const { return S.User.Tmp.Path() + "/files/"; }
    std::string Write(const std::string& name, const std::string& text = "x") {
        TIsolatedUser::WriteFile(Dir() + name, text);
        return Dir() + name;
    }
    // Empties the cache before opening, so the checks read what reached the disk and not an object
    // still held in memory.
    static IPtr<IFPIniFileUTF8> Fresh(const std::string& file) {
        ClearIniCache();
        return NewIniFile(file);
    }

    TShellUser S;
};

TEST_F(HousekeepingTest, OutputLineJumps) {
    // Both files must exist on disk, because a line counts as a jump only when its file is found:
    // missing.js has a well-formed position and is still refused. A missing column gives 1, as in
    // ":9", and an unreadable position such as "(x,y)" gives 1,1.
    const std::string js = Write("a.js"), py = Write("a.py");
    const struct {
        std::string Line;
        bool Found;
        std::string File;
        int Row, Col;
    } cases[] = {
        {js + "(12,5): error", true, js, 12, 5},
        {"at f (" + js + ":3:7)", true, js, 3, 7},
        {js + ":9", true, js, 9, 1},
        {"File \"" + py + "\", line 7, in f", true, py, 7, 1},
        {js + "(x,y)", true, js, 1, 1},
        {Dir() + "missing.js(3,4): error", false, "", 0, 0},
        {"nothing to see here", false, "", 0, 0},
    };
    for (const auto& c : cases) {
        TOutputJump jump;
        ASSERT_EQ(ParseOutputJumpLine(c.Line, jump), c.Found) << c.Line;
        // For a refused line only the return value is checked; the contents of jump are left open.
        if (!c.Found) continue;
        EXPECT_EQ(jump.FileName, c.File) << c.Line;
        EXPECT_EQ(jump.Line, c.Row) << c.Line;
        EXPECT_EQ(jump.Column, c.Col) << c.Line;
    }
}

// An entry's limit depends on whether its file exists: 70 days, as passed in, for an existing file
// and 7 for a missing one. So 30 days is too old for gone.js but fine for new.js, 71 is too old
// for old.js, and 3 keeps goneRecent.js.
TEST_F(HousekeepingTest, PruningKeepsEachEntryToItsOwnLimitWhateverTheOrder) {
    const std::string info = GetFilesInfoFileName();
    const double now = NowAsDayCount();
    const std::string oldExisting = Write("old.js"), newExisting = Write("new.js");
    // These two are only names; no file is written for them.
    const std::string gone = Dir() + "gone.js", goneRecent = Dir() + "goneRecent.js";
    // A missing file's section comes first: it must not shorten the others' time.
    std::string text;
    // DT is a day count, so subtracting an age in days from now gives the entry's date.
    auto section = [&](const std::string& name, double age) {
        text += "[" + name + "]\nDT=" + FormatDayCount(now - age) + "\n";
    };
    section(gone, 30);
    section(newExisting, 30);
    section(oldExisting, 71);
    section(goneRecent, 3);
    TIsolatedUser::WriteFile(info, text);
    // The file was written directly, past the INI cache, so a cached copy must not be used for the
    // pruning.
    ClearIniCache();
    PruneFilesInfo(info, 70);
    IPtr<IFPIniFileUTF8> ini = Fresh(info);
    EXPECT_FALSE(ini->SectionExists(gone)) << "a missing file's entry goes after 7 days";
    EXPECT_TRUE(ini->SectionExists(newExisting)) << "30 days old, file exists: kept";
    EXPECT_FALSE(ini->SectionExists(oldExisting));
    EXPECT_TRUE(ini->SectionExists(goneRecent));
}

TEST_F(HousekeepingTest, ProfilesScriptHelpAndReferences) {
    TIsolatedUser::WriteFile(S.Prog + "data/help_locations.json",
                             TIsolatedUser::ReadFile(ORVIK_SOURCE_DIR "/data/help_locations.json"));
    // An old "profiles" folder in both places.
    const std::string own = GetRoamingAppFolder() + "profiles", vendor = GetRoamingVendorFolder() + "profiles";
    // A file in a subfolder makes sure that folders with contents are removed too.
    TIsolatedUser::WriteFile(own + "/p/a.txt", "a");
    TIsolatedUser::WriteFile(vendor + "/q/b.txt", "b");
    // An existing "script56" location, and a found file.
    const std::string common = GetVendorCommonIniFileName();
    // The location is already set, so the file found on disk may only appear under script56_a.
    TIsolatedUser::WriteFile(common, "[Help]\nScript56=/old/script56.chm\nscript56=/old/script56.chm\n");
    ClearIniCache();
    const std::string helpFolder = S.User.Tmp.Path() + "/win/Help/";
    // One level below the search folder, so the search has to go into subfolders.
    TIsolatedUser::WriteFile(helpFolder + "sub/script56.chm", "chm");
    HousekeepingHooks().ScriptHelpFolders = {helpFolder};
    int cleanups = 0;
    HousekeepingHooks().CleanupTempFiles = [&](bool) { ++cleanups; };
    TCheckHowAppEndThread thread;
    // The thread object is a local variable; freeing itself at the end would delete memory that
    // was not allocated with new.
    thread.SetFreeOnTerminate(false);
    // The steps are called directly, so their results can be checked as soon as the call returns.
    thread.RunSteps();
    EXPECT_EQ(thread.StepsRun, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(cleanups, 1);
    EXPECT_FALSE(fs::exists(own));
    EXPECT_FALSE(fs::exists(vendor));
    IPtr<IFPIniFileUTF8> ini = Fresh(common);
    EXPECT_EQ(ini->ReadString("Help", "script56", ""), "/old/script56.chm") << "an existing location stays";
    // Looks for the path inside the value, so other text around it is accepted.
    EXPECT_NE(ini->ReadString("Help", "script56_a", "").find(helpFolder + "sub/script56.chm"), std::string::npos);
    // None of these names has a location yet, so both the plain key and the "_a" key get the
    // default address.
    for (const char* name : {"htm4.01", "css2.1", "extjs", "jquery", "jqueryui"}) {
        const std::string address = DefaultHelpLocation(name);
        // An empty address would equal the "" that ReadString returns for a missing key, and the
        // checks below would pass without proof.
        ASSERT_FALSE(address.empty()) << name;
        EXPECT_EQ(ini->ReadString("Help", name, ""), address) << name;
        EXPECT_EQ(ini->ReadString("Help", std::string(name) + "_a", ""), address) << name;
    }
}

// With asTerminating set, the fifth step and the temporary file cleanup are both left out; in the
// full run above both happen.
TEST_F(HousekeepingTest, AnEndingProgramRunsOnlyTheFirstFourSteps) {
    int cleanups = 0;
    HousekeepingHooks().CleanupTempFiles = [&](bool) { ++cleanups; };
    AppState |= asTerminating;
    TCheckHowAppEndThread thread;
    thread.SetFreeOnTerminate(false);
    thread.RunSteps();
    EXPECT_EQ(thread.StepsRun, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(cleanups, 0);
}

TEST_F(HousekeepingTest, SamplesUnpackOncePerVersion) {
    const std::string src = S.User.Tmp.Path() + "/samplesrc/";
    TIsolatedUser::WriteFile(src + "Samples/js/Hello/hello.orvpr", "{}");
    TIsolatedUser::WriteFile(src + "Samples/js/Hello/hello.js", "new sample");
    TIsolatedUser::WriteFile(src + "Samples/html/Simple/Demo.hta", "new demo");
    const std::string archive = S.User.Tmp.Path() + "/Samples.zip";
    ASSERT_TRUE(ZipFolder(src, archive, src));
    const std::string projects = S.User.Tmp.Path() + "/Documents/orvik/";
    // Two files exist already and are treated differently: hello.js keeps the user's text, while
    // Demo.hta is replaced by the archive's copy. The project file hello.orvpr is absent and gets
    // added.
    TIsolatedUser::WriteFile(projects + "Samples/js/Hello/hello.js", "changed by the user");
    TIsolatedUser::WriteFile(projects + "Samples/html/Simple/Demo.hta", "old demo");

    // The first version is the one last unpacked and the second the current one; unpacking needs
    // them to differ. The result is the samples folder with its closing slash, or "" when nothing
    // was to be done.
    std::string samples = UnpackSamples("1.0.0", "2.0.0", archive, projects);
    EXPECT_EQ(samples, projects + "Samples/");
    EXPECT_EQ(TIsolatedUser::ReadFile(projects + "Samples/js/Hello/hello.js"), "changed by the user");
    EXPECT_EQ(TIsolatedUser::ReadFile(projects + "Samples/html/Simple/Demo.hta"), "new demo");
    EXPECT_TRUE(fs::exists(projects + "Samples/js/Hello/hello.orvpr"));
    EXPECT_FALSE(fs::exists(GetAppTempFolder() + "Samples"));

    std::vector<std::string> recent;
    // The list starts at 50 and two sample projects are on disk, hello.orvpr and other.orvpr, so
    // only one of them fits under the limit: 50 + 1 = 51.
    for (int i = 0; i < 50; ++i) recent.push_back("/p/" + std::to_string(i) + ".orvpr");
    TIsolatedUser::WriteFile(projects + "Samples/js/Other/other.orvpr", "{}");
    AddSampleProjects(samples, ".orvpr", recent);
    EXPECT_EQ(recent.size(), 51u) << "up to 51 entries";

    EXPECT_TRUE(UnpackSamples("2.0.0", "2.0.0", archive, projects).empty()) << "the same version unpacks nothing";

    // A damaged archive leaves the projects folder as it is.
    const std::string damaged = S.User.Tmp.Path() + "/Damaged.zip";
    TIsolatedUser::WriteFile(damaged, "not a zip");
    fs::remove_all(projects + "Samples/js/Other");
    // The versions differ, so the damaged archive really is tried; the files unpacked earlier must
    // survive that, and no temporary Samples folder may remain.
    UnpackSamples("1.0.0", "2.0.0", damaged, projects);
    EXPECT_FALSE(fs::exists(projects + "Samples/js/Other"));
    EXPECT_EQ(TIsolatedUser::ReadFile(projects + "Samples/html/Simple/Demo.hta"), "new demo");
    EXPECT_FALSE(fs::exists(GetAppTempFolder() + "Samples"));
}

TEST_F(HousekeepingTest, ProjectFoldersMigrateOnce) {
    IPtr<IFPIniFileUTF8> ini = NewIniFile(S.User.Tmp.Path() + "/settings.ini");
    std::vector<std::string> added;
    const std::vector<std::string> recent = {"/work/a/proj/a.orvpr", "/docs/orvik/default.orvpr"};
    // The parent of a project's own folder is added: /work/a/proj/a.orvpr gives /work/a. The
    // default project, passed as the third argument, adds nothing.
    MigrateProjectFolders(*ini, recent, "/docs/orvik/default.orvpr", [&](const std::string& d) { added.push_back(d); });
    EXPECT_EQ(added, std::vector<std::string>{"/work/a"});
    EXPECT_TRUE(ini->ReadBool("Common", "chkLastPrjDirs", false));
    // The flag set by the first call is found in the same INI object, so the same list adds no
    // second entry.
    MigrateProjectFolders(*ini, recent, "/docs/orvik/default.orvpr", [&](const std::string& d) { added.push_back(d); });
    EXPECT_EQ(added.size(), 1u);
}

}  // namespace
}  // namespace orvik::test
