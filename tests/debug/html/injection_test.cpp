// The page script the browser back-ends inject: its unload breakpoint, stops inside it never shown,
// the first shown stop of a page injecting it once, and injection switched off.
#include <gtest/gtest.h>

#include "debug/files/debug_files.h"
#include "debug/html/html_debugger.h"
#include "debug/model/html_pages.h"
#include "debug/paths/paths_manager.h"
#include "foundation/files/files.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

class TRecordingHtmlDebugger : public THtmlDebugger {
public:
    void DoResume(bool) override { Calls.push_back("resume"); }
    void DoPause() override { Calls.push_back("pause"); }
    bool ExecuteScript(const std::string& script) override {
        Scripts.push_back(script);
        return Paused.load();
    }
    std::vector<std::string> Calls, Scripts;
};

TEST(PageInjection, StopsInTheScriptAndTheFirstStopOfAPage) {
    TIsolatedUser user;
    TScopedTestUser names;
    TRecordingHtmlDebugger d;
    d.AfterConstruction();
    const std::string inject = GetInjectScriptFile();
    ASSERT_FALSE(inject.empty());
    EXPECT_EQ(TIsolatedUser::ReadFile(inject),
              "window.addEventListener('unload', qx_injectUnload);\r\nfunction qx_injectUnload(e) {\r\n"
              "\tconsole.log('qx_injectUnload');\r\n}\r\n");
    const std::string page = user.Tmp.Path() + "/page.js";
    TIsolatedUser::WriteFile(page, "1;\n");
    d.InjectState = isNotInjected;
    const int index = d.GetDebugFileIndex(inject, true, -1);
    {
        TDebugFileLock rec = d.DebugFiles->FindByIndex(index);
        ASSERT_TRUE(rec);
        d.PrepareFileBreakpoints(index, *rec);
    }
    TDebugDocLineInfoRec entry;
    ASSERT_TRUE(d.FindLineInfo(index, 3, 0, entry));
    EXPECT_TRUE(entry.Active);

    // inside the script, not at its handler: continued, not shown
    std::string file = inject;
    int line = 2;
    EXPECT_FALSE(d.MapLocation(file, line, 0));
    EXPECT_EQ(d.Calls, std::vector<std::string>{"resume"});
    // the unload handler: the next page stops again
    d.Calls.clear();
    file = inject;
    line = 3;
    EXPECT_FALSE(d.MapLocation(file, line, 0));
    EXPECT_EQ(d.Calls, (std::vector<std::string>{"resume", "pause"}));
    EXPECT_TRUE(d.UnloadSeen);
    EXPECT_TRUE(d.Status.Has(TDebuggerStatus::PausedAfterReload));

    // the first shown stop of the page injects the script, once
    d.Status.Exclude(TDebuggerStatus::PausedAfterReload);
    file = page;
    line = 1;
    EXPECT_TRUE(d.MapLocation(file, line, 0));
    ASSERT_EQ(d.Scripts.size(), 1u);
    EXPECT_NE(d.Scripts[0].find("ga.async=false"), std::string::npos);
    EXPECT_NE(d.Scripts[0].find("ga.src='" + FileNameToBrowserUrl(inject) + "'"), std::string::npos) << d.Scripts[0];
    EXPECT_EQ(d.InjectState, isInjected);
    EXPECT_FALSE(d.Paused);
    EXPECT_TRUE(d.MapLocation(file, line, 0));
    EXPECT_EQ(d.Scripts.size(), 1u);

    // a session that ended after the unload handler (no next page): later starts run without injection
    EXPECT_FALSE(d.UnloadSeen);  // the new page's injection cleared it
    EXPECT_TRUE(d.CheckPrerequisites());
    EXPECT_EQ(d.InjectState, isNotInjected);
    file = inject;
    line = 3;
    EXPECT_FALSE(d.MapLocation(file, line, 0));
    EXPECT_TRUE(d.CheckPrerequisites());
    EXPECT_EQ(d.InjectState, isInjectionOff);
    EXPECT_TRUE(d.MapLocation(file, line, 0));
    EXPECT_EQ(d.Scripts.size(), 1u);
}

TEST(PageInjection, ARefusedInjectionLeavesTheSessionGoing) {
    TIsolatedUser user;
    TScopedTestUser names;
    struct TRefusing : TRecordingHtmlDebugger {
        bool ExecuteScript(const std::string& script) override {
            Scripts.push_back(script);
            return false;
        }
    } d;
    d.AfterConstruction();
    const std::string page = user.Tmp.Path() + "/page.js";
    TIsolatedUser::WriteFile(page, "1;\n");
    d.InjectState = isNotInjected;
    std::string file = page;
    int line = 1;
    EXPECT_TRUE(d.MapLocation(file, line, 0)) << "the stop is still shown";
    EXPECT_EQ(d.Scripts.size(), 1u);
    EXPECT_EQ(d.InjectState, isInjecting);
    EXPECT_TRUE(d.Calls.empty()) << "nothing resumed or paused";
}

}  // namespace
}  // namespace orvik::test
