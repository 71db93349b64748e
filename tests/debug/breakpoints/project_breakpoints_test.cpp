// Breakpoints kept with a project: "debug/breakPoints" in the project file and the persistent
// store, through the project events the manager handles.
#include <gtest/gtest.h>

#include "debug/breakpoints/breakpoint_projects.h"
#include "debug/breakpoints/breakpoint_store.h"
#include "debug/framework/debug_hooks.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/settings/ini_files.h"
#include "foundation/settings/json_settings.h"
#include "../framework/scripted_debugger.h"

namespace orvik::test {
namespace {

// Tests seed the session store, where a section is a script's full path and a key is a line
// number, then save to or load from a TJSONConfig and compare the result with both stores. Saving
// copies the session's breakpoints into the project and the persistent store; loading refills the
// session from the project, or from the persistent store when the project has no breakpoint key.
// SetUp empties both stores because they are cached ini files that can outlive a test. The
// source-map test at the end stands apart: it uses no store and only maps source names to local
// paths.
class ProjectBreakpointsTest : public TFrameworkFixture {
protected:
    void SetUp() override {
        TFrameworkFixture::SetUp();
        Folder = User.Tmp.Path() + "/d1/d2/proj/";
        Session = GetCachedIniFile(SessionBreakpointStoreName());
        Persistent = GetCachedIniFile(PersistentBreakpointStoreName());
        // The loop counts upward while it erases, so it relies on the section list staying as it
        // was read. A null list ends the loop at once.
        for (auto* ini : {Session.get(), Persistent.get()}) {
            IPtr<IFPStringListUTF8> sections = ini->ReadSections();
            for (int i = 0; sections && i < sections->GetCount(); ++i) ini->EraseSection(sections->Get(i));
        }
    }
    void TearDown() override {
        Session = nullptr;
        Persistent = nullptr;
        TFrameworkFixture::TearDown();
    }
    // The files have to exist on disk because loading skips names without a file. The returned
    // full path doubles as the section name in the stores.
    std::string File(const std::string& rel) {
        const std::string path = User.Tmp.Path() + "/" + rel;
        TIsolatedUser::WriteFile(path, "a();\nb();\nc();\n");
        return path;
    }
    // Ends in a slash, so names are appended to it directly.
    std::string Folder;
    IPtr<IFPThreadIniFileUTF8> Session;
    IPtr<IFPThreadIniFileUTF8> Persistent;
};

TEST_F(ProjectBreakpointsTest, SavedRelativeAndLoadedBack) {
    const std::string inside = File("d1/d2/proj/src/a.js");
    const std::string sibling = File("d1/d2/lib/a.js");
    const std::string far = File("x/far.js");
    Session->WriteString(inside, "2", "1");
    // The empty quoted field holds the place of the pass count, and the condition is quoted
    // because it contains a comma.
    Session->WriteString(inside, "3", "1,\"\",\"f(a, b) > 1\"");
    Session->WriteString(sibling, "1", "1,4");
    Session->WriteString(far, "1", "1");
    Persistent->WriteString(Folder + "gone.js", "1", "1");  // a file whose breakpoints were removed
    Persistent->WriteString("/elsewhere/b.js", "7", "1");  // another project's
    TJSONConfig project;
    SaveProjectBreakpoints(project, Folder);
    EXPECT_EQ(project.ReadString("debug/breakPoints/1", "none"), "none") << "file names are not split";
    ASSERT_TRUE(project.TryOpenKey("/debug/breakPoints", false));
    std::vector<std::string> names;
    project.ReadSubKeyNames(names);
    // Sorting makes the comparison independent of key order. The full path comes second because
    // "." sorts before "/" and "/" before "s".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"../lib/a.js", far, "src/a.js"})) << "a far file keeps its full name";
    // OpenMember takes the name whole; in the path given to TryOpenKey a slash separates levels.
    ASSERT_TRUE(project.OpenMember("src/a.js", false));
    EXPECT_EQ(project.ReadMemberValues(), (std::vector<std::pair<std::string, std::string>>{
                                              {"2", "1"}, {"3", "1,\"\",\"f(a, b) > 1\""}}));
    project.CloseKey();
    // Saving also updates the persistent store, even for a file outside the project folder.
    EXPECT_EQ(Persistent->ReadString(sibling, "1", ""), "1,4");
    EXPECT_EQ(Persistent->ReadString(inside, "3", ""), "1,\"\",\"f(a, b) > 1\"");
    EXPECT_FALSE(Persistent->SectionExists(Folder + "gone.js")) << "the project's removed file goes";
    EXPECT_TRUE(Persistent->SectionExists("/elsewhere/b.js"));

    // Round trip through the file: loading empties the session store first.
    const std::string projectFile = Folder + "p.orvpr";
    {
        // The inner scope ends this object before another one opens the same file, so the saved
        // content must be on disk by then.
        TJSONConfig onDisk;
        onDisk.SetFilename(projectFile);
        SaveProjectBreakpoints(onDisk, Folder);
    }
    Session->WriteString("/tmp/stray.js", "1", "1");
    // Deleted only after the save, so the project file still names it and the load has to notice
    // that it is gone.
    std::remove(far.c_str());
    TJSONConfig loaded;
    loaded.SetFilename(projectFile);
    LoadProjectBreakpoints(loaded, Folder);
    EXPECT_FALSE(Session->SectionExists("/tmp/stray.js"));
    EXPECT_EQ(Session->ReadString(inside, "3", ""), "1,\"\",\"f(a, b) > 1\"");
    EXPECT_EQ(Session->ReadString(sibling, "1", ""), "1,4");
    EXPECT_FALSE(Session->SectionExists(far)) << "a file that no longer exists is skipped";
}

TEST_F(ProjectBreakpointsTest, WindowsNamesAndTheKeyMissing) {
    const std::string a = File("d1/d2/proj/src/a.js");
    const std::string lib = File("d1/d2/lib/b.js");
    TJSONConfig project;
    project.OpenKey("/debug/breakPoints", true);
    project.OpenMember("src\\a.js", true);
    project.WriteString("2", "1");
    // Opening the key by its full path again puts the second file beside the first instead of
    // inside it.
    project.OpenKey("/debug/breakPoints", true);
    project.OpenMember("..\\lib\\b.js", true);
    project.WriteString("1", "1,3");
    project.CloseKey();
    LoadProjectBreakpoints(project, Folder);
    // The backslash name must end up in the section spelled with forward slashes, or the
    // breakpoint would not be found for the open file.
    EXPECT_EQ(Session->ReadString(a, "2", ""), "1");
    EXPECT_EQ(Session->ReadString(lib, "1", ""), "1,3");

    // Without the key: the persistent sections under the project folder.
    Persistent->WriteString(a, "3", "1");
    Persistent->WriteString(lib, "1", "1");
    TJSONConfig bare;
    LoadProjectBreakpoints(bare, Folder);
    // Key 3 was never in the project, so it can only come from the persistent store.
    EXPECT_EQ(Session->ReadString(a, "3", ""), "1");
    // The first load had created this section, so its absence also shows that the fallback empties
    // the session store first.
    EXPECT_FALSE(Session->SectionExists(lib)) << "not under the project folder";
}

TEST_F(ProjectBreakpointsTest, RemovedBreakpointsStayRemoved) {
    const std::string a = File("d1/d2/proj/a.js");
    Session->WriteString(a, "2", "1");
    TJSONConfig project;
    SaveProjectBreakpoints(project, Folder);
    Session->EraseSection(a);
    SaveProjectBreakpoints(project, Folder);
    EXPECT_FALSE(project.TryOpenKey("/debug/breakPoints", false));
    // This matters as much as the missing key: a load without the key falls back to the persistent
    // store, and a section left there would bring the breakpoint back.
    EXPECT_FALSE(Persistent->SectionExists(a));
    LoadProjectBreakpoints(project, Folder);
    EXPECT_FALSE(Session->SectionExists(a)) << "the old breakpoint does not come back";
}

TEST_F(ProjectBreakpointsTest, TheManagerSavesAndLoadsThemWithTheProjectEvents) {
    const std::string a = File("d1/d2/proj/a.js");
    // The event passes its data as an untyped pointer, so the cast is valid only while the events
    // are fired with the address of a TJSONConfig.
    DebugHooks().ProjectConfigOf = [](void* data) { return static_cast<TJSONConfig*>(data); };
    Manager().InstallHandlers();
    InstallProjectBreakpoints();
    const std::string projectFile = Folder + "p.orvpr";
    Session->WriteString(a, "3", "1");
    {
        TJSONConfig project;
        project.SetFilename(projectFile);
        FireAppEvent(AppEventProjectSaving, &project);
        ASSERT_TRUE(project.TryOpenKey("/debug/breakPoints", false));
        EXPECT_TRUE(project.OpenMember("a.js", false)) << "named relative to the project file's folder";
    }
    // With the session section gone, the value checked below can only come from the load.
    Session->EraseSection(a);
    TJSONConfig project;
    project.SetFilename(projectFile);
    FireAppEvent(AppEventProjectSettingsLoaded, &project);
    EXPECT_EQ(Session->ReadString(a, "3", ""), "1");
    Manager().RemoveHandlers();
}

}  // namespace
}  // namespace orvik::test

namespace orvik::test {
namespace {

TEST(SourceMapLocalFiles, WebpackNamesClimbToThePackageAndOthersResolve) {
    TIsolatedUser user;
    const std::string root = user.Tmp.Path() + "/proj";
    TIsolatedUser::WriteFile(root + "/package.json", "{}");
    // The package file nearest to the bundle decides. From app/dist/js the climb reaches app
    // before the outer folder, so "./src/a.ts" becomes app/src/a.ts and not src/a.ts under the
    // root.
    TIsolatedUser::WriteFile(root + "/app/package.json", "{}");
    const std::string bundle = root + "/app/dist/js/bundle.js";
    // An empty projectRoot sets no limit to the climb. With app/dist/ as the limit, the search
    // ends before it reaches the package file in app, and the name resolves under dist.
    struct Case {
        std::string source, projectRoot, expected;
    } cases[] = {
        {"webpack:///./src/a.ts", "", root + "/app/src/a.ts"},
        {"webpack:///~/lib/x.js", "", root + "/app/node_modules/lib/x.js"},
        {"webpack:///src/a.ts", root + "/app/dist/", root + "/app/dist/src/a.ts"},  // never above the project root
        {"../../src/b.ts", "", root + "/app/src/b.ts"},                             // against the map's folder
        {"file://" + root + "/c%20d.ts", "", root + "/c d.ts"},
        {"/abs/e.ts", "", "/abs/e.ts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // None of the expected source files is created, so the result must not depend on their
        // existence.
        EXPECT_EQ(SourceMapLocalFile(c.source, bundle, bundle + ".map", c.projectRoot), c.expected);
    }
}

}  // namespace
}  // namespace orvik::test
