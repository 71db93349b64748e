// The Process Debug Manager utilities: here without a debug manager, and against the stand-in host.
#include "debug/activescript/ms_script_utils.h"

#include "debug/framework/debug_hooks.h"
#include "foundation/system/process.h"
#include "support/active_script_host.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace orvik;
using namespace orvik::test;

namespace {

// Checks the helpers that look for debug applications, script host programs, code lines and
// breakpoints, first with no debug manager at all and then with TActiveScriptHost in its place.
// The tests that list or search applications call host.Start() first and pass no manager, so the
// helpers have to find the host themselves. The last test hands documents and threads straight to
// the helpers and needs no started host. Failures are made with the host's log, which lets one
// named call throw.
const char* const kNoPdm =
    "Active Scripting debugging is not available on this system: the Process Debug Manager exists only on Windows.";

// Filled by position from the arguments of the dialog hook, so the order of the fields must stay
// that of the braces in MessagesRecorded.
struct ShownMessage {
    std::string Text;
    int Type;
    uint32_t Buttons;
    int HelpContext;
};

// Records what the utilities show.
class MessagesRecorded {
public:
    // The hook answers OK at once, so no dialog waits for a user. It holds a pointer to this
    // object, which therefore must not be copied or moved while it records.
    MessagesRecorded() {
        DebugHooks().ShowMessageDlg = [this](const std::string& text, int type, uint32_t buttons, int help) {
            Shown.push_back({text, type, buttons, help});
            return dbgMrOk;
        };
    }
    // Clears the hook instead of putting back an earlier one, so only one recorder may be alive at
    // a time.
    ~MessagesRecorded() { DebugHooks().ShowMessageDlg = nullptr; }
    std::vector<ShownMessage> Shown;
};

// The unnamed stream closes at the end of the statement, so the file is complete on disk when the
// function returns.
void Touch(const std::string& file) {
    std::ofstream(file) << "x";
}

}  // namespace

TEST(ProcessDebugManagerUtils, WithoutADebugManagerNothingIsFound) {
    MessagesRecorded messages;
    std::shared_ptr<IDebugProgramProvider2> provider;
    std::shared_ptr<IMachineDebugManager> mdm;
    // The last argument asks for silence: the calls fail, and no message may be recorded for them.
    EXPECT_FALSE(CreateProgramProvider(provider, true));
    EXPECT_FALSE(CreateMachineDebugManager(mdm, true));
    EXPECT_FALSE(IsProgramProviderAvailable(true));
    EXPECT_FALSE(IsMachineDebugManagerAvailable(true));
    EXPECT_TRUE(messages.Shown.empty());
    // Starts with a stale entry, so that the empty list below proves that a failed call clears it.
    TRDAInfo1Array apps1{{5, nullptr}};
    EXPECT_FALSE(EnumProcessApplications(nullptr, apps1));
    EXPECT_TRUE(apps1.empty());
    EXPECT_FALSE(EnumAllApplications(nullptr, apps1));
    EXPECT_EQ(CountApplications(nullptr), 0);
    TRDAInfoArray apps{{1, "x", nullptr}};
    ListApplications(apps);
    EXPECT_TRUE(apps.empty());
    std::shared_ptr<IRemoteDebugApplication> app;
    EXPECT_FALSE(FindNewApplication(app, "/w/a.js", {}));
    std::shared_ptr<IDebugProperty> prop;
    EXPECT_FALSE(GetFrameLocalsProperty(nullptr, prop));
    EXPECT_FALSE(IsCodeAtLine(nullptr, 0));
    // Failure is -1 because 0 is a valid line: lines are counted from 0 here.
    EXPECT_EQ(SetBreakPointAtLine(nullptr, 0, 0, BREAKPOINT_ENABLED), -1);
    EXPECT_TRUE(messages.Shown.empty());

    // Asked for not silently, each says why, once.
    for (int i = 0; i < 2; ++i) {
        // Forgets the message of the round before, so that the count of 1 belongs to this call
        // alone.
        messages.Shown.clear();
        const bool made = i == 0 ? CreateProgramProvider(provider, false) : CreateMachineDebugManager(mdm, false);
        EXPECT_FALSE(made);
        ASSERT_EQ(messages.Shown.size(), 1u);
        EXPECT_EQ(messages.Shown[0].Text, kNoPdm);
        EXPECT_EQ(messages.Shown[0].Type, dbgMtError);
        EXPECT_EQ(messages.Shown[0].Buttons, dbgMbOK | dbgMbHelp);
        EXPECT_EQ(messages.Shown[0].HelpContext, 5001);
    }
}

TEST(ProcessDebugManagerUtils, ScriptHostsAreLookedForInTheSystemFolderFirst) {
    EXPECT_EQ(GetScriptHostPath(true), "");
    EXPECT_EQ(GetScriptHostPath(false), "");
    // The "x" shows that the version is overwritten with an empty text when no host is found, not
    // left as it was.
    std::string version = "x";
    GetWSHVersion(version);
    EXPECT_EQ(version, "");

    TempDir system, windows;
    // The hooks refer to locals of this test, so they must be reset before it ends.
    ScriptHostHooks().SystemFolder = [&] { return system.Path(); };
    ScriptHostHooks().WindowsFolder = [&] { return windows.Path(); };
    std::string asked;
    ScriptHostHooks().ProgramVersion = [&](const std::string& file) {
        asked = file;
        return file.empty() ? std::string() : std::string("5.812");
    };
    Touch(windows.Path() + "/cscript.exe");
    Touch(windows.Path() + "/wscript.exe");
    // True asks for cscript.exe and false for wscript.exe. The system folder is still empty, so
    // the Windows folder answers.
    EXPECT_EQ(GetScriptHostPath(true), windows.Path() + "/cscript.exe");
    Touch(system.Path() + "/wscript.exe");
    EXPECT_EQ(GetScriptHostPath(false), system.Path() + "/wscript.exe");
    // Each program is looked for on its own: wscript.exe in the system folder does not draw the
    // search for cscript.exe there.
    EXPECT_EQ(GetScriptHostPath(true), windows.Path() + "/cscript.exe");
    GetWSHVersion(version);
    EXPECT_EQ(version, "5.812");
    // The version is read from wscript.exe, and from the copy that the search prefers.
    EXPECT_EQ(asked, system.Path() + "/wscript.exe");
    // A folder of that name is not the program.
    ::mkdir((system.Path() + "/cscript.exe").c_str(), 0755);
    EXPECT_EQ(GetScriptHostPath(true), windows.Path() + "/cscript.exe");
    ResetScriptHostHooks();
    EXPECT_EQ(GetScriptHostPath(true), "");
}

TEST(ProcessDebugManagerUtils, CountsAndListsOfTheMachinesApplications) {
    TActiveScriptHost host;
    host.Start();
    auto leaf = host.AddApplication(0, u"Leaf");
    // The second argument is the count to start from. The root itself is not counted, so a root
    // without documents gives back the 4.
    EXPECT_EQ(CountDocumentNodes(leaf->Root, 4), 4);
    auto app = host.AddApplication(0, u"Windows Script Host");
    host.AddDocument(*app, u"file:///w/a.js", u"a();");
    auto second = host.AddDocument(*app, u"file:///w/b.wsf", u"b();");
    host.AddDocument(*app, u"file:///w/c.js", u"c();", {}, second);
    // Documents at every depth count: a.js, b.wsf and c.js below b.wsf.
    EXPECT_EQ(CountDocumentNodes(app->Root, 0), 3);
    host.AddApplication(0, u"Rootless")->Root.reset();

    TRDAInfo1Array all;
    ASSERT_TRUE(EnumAllApplications(nullptr, all));
    // The plain enumeration keeps the application without a root, while the count and the list
    // below leave it out and give 2.
    ASSERT_EQ(all.size(), 3u);
    for (const auto& entry : all) EXPECT_EQ(entry.ProcessId, 0);
    EXPECT_EQ(all[2].App, host.Applications[2]);
    EXPECT_EQ(CountApplications(nullptr), 2);
    TRDAInfoArray list;
    ListApplications(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name, "Leaf");
    EXPECT_EQ(list[0].NodeCount, 0);
    EXPECT_EQ(list[1].Name, "Windows Script Host");
    EXPECT_EQ(list[1].NodeCount, 3);
    EXPECT_EQ(list[1].App, app);
}

TEST(ProcessDebugManagerUtils, FindNewApplication) {
    TActiveScriptHost host;
    host.Start();
    TempDir dir;
    const std::string file = dir.Path() + "/My Script.js";
    Touch(file);
    // Widens byte by byte, which is right only for an ASCII path. The blank stays as it is here
    // while the search below asks with "%20", so the two must be brought to one form before they
    // are compared.
    const std::u16string url = u"file://" + std::u16string(file.begin(), file.end());
    std::shared_ptr<IRemoteDebugApplication> found;

    // Empty snapshot: the first live application with a root and no documents.
    auto busy = host.AddApplication(0, u"Busy");
    host.AddDocument(*busy, u"file:///elsewhere/x.js", u"x();");
    auto dead = host.AddApplication(0, u"Dead");
    dead->Alive = false;
    auto fresh = host.AddApplication(0, u"Fresh");
    // Busy has a document of another file and Dead does not answer as alive, so the third
    // application is the first that fits.
    ASSERT_TRUE(FindNewApplication(found, file, {}));
    EXPECT_EQ(found, fresh);

    // Or the first whose tree holds a document of that file, at any depth.
    host.Applications.clear();
    auto other = host.AddApplication(0, u"Other");
    host.AddDocument(*other, u"file:///elsewhere/x.js", u"x();");
    auto shows = host.AddApplication(0, u"Shows");
    auto folder = host.AddDocument(*shows, u"file:///elsewhere/page.wsf", u"p();");
    host.AddDocument(*shows, url, u"s();", {}, folder);
    ASSERT_TRUE(FindNewApplication(found, "file://" + dir.Path() + "/My%20Script.js", {}));
    EXPECT_EQ(found, shows);
    EXPECT_FALSE(FindNewApplication(found, dir.Path() + "/other.js", {}));
    // A failed search also clears the result, which still held the application found before.
    EXPECT_EQ(found, nullptr);

    // With a snapshot: an entry that had no nodes is never taken; a changed root name at once.
    host.Applications.clear();
    auto first = host.AddApplication(0, u"First");  // its snapshot entry had no nodes
    auto renamed = host.AddApplication(0, u"Now Other");
    host.AddDocument(*renamed, u"file:///elsewhere/y.js", u"y();");
    // Entries are compared with the live applications by position: the node count, then the root's
    // name.
    TRDAInfoArray snapshot{{0, "First", nullptr}, {1, "Before", nullptr}};
    ASSERT_TRUE(FindNewApplication(found, file, snapshot));
    EXPECT_EQ(found, renamed);
    // Same name and count: only a document of the file makes it new; another count makes it new.
    snapshot[1].Name = "now other";
    EXPECT_FALSE(FindNewApplication(found, file, snapshot));
    // A smaller count is a change too: 2 in the snapshot, 1 now.
    snapshot[1].NodeCount = 2;
    ASSERT_TRUE(FindNewApplication(found, file, snapshot));
    EXPECT_EQ(found, renamed);

    // An application that throws while it is looked at is passed over.
    host.Applications.clear();
    auto failing = host.AddApplication(0, u"Failing");
    auto next = host.AddApplication(0, u"Next");
    // The throw hits the first query, which is for Failing. Otherwise that application would fit
    // as well as Next and be taken first.
    host.Log->ThrowOnce("App.QueryAlive");
    ASSERT_TRUE(FindNewApplication(found, file, {}));
    EXPECT_EQ(found, next);
}

TEST(ProcessDebugManagerUtils, ProcessApplicationsOfLiveProcessesOnly) {
    TActiveScriptHost host;
    host.Start();
    TSpawnOptions options;
    options.Program = "/bin/sleep";
    options.Args = {"30"};
    // A real child process supplies an id that is certain to be alive while the list is read.
    TProcessHandle child = SpawnProcess(options);
    ASSERT_TRUE(child) << "cannot start /bin/sleep";
    auto live = host.AddApplication(static_cast<std::uint32_t>(child->Pid()), u"Live");
    // About 1.07 billion, far above the highest process id Linux gives out (4194304), so it cannot
    // meet a real process by chance.
    host.AddApplication(0x3FFFFFF0u, u"No such process");
    host.AddApplication(0, u"Unbound");
    TRDAInfo1Array list;
    ASSERT_TRUE(EnumProcessApplications(nullptr, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ProcessId, child->Pid());
    EXPECT_EQ(list[0].App, live);
    child->Terminate(0);
    // Waits until the child is gone, for otherwise its id could still pass for a live process in
    // the next call.
    child->Wait(5000);
    EXPECT_FALSE(EnumProcessApplications(nullptr, list));
    EXPECT_TRUE(list.empty());
}

TEST(ProcessDebugManagerUtils, CodeLinesBreakpointsAndLocals) {
    TActiveScriptHost host;
    auto app = host.AddApplication(0, u"App");
    auto node = host.AddDocument(*app, u"file:///w/a.js", u"var a = 1;\n// note\nf(a);\n", {0, 2});
    // Passed on as a bare COM object, so the helpers have to ask it for the text document
    // interfaces themselves.
    std::shared_ptr<IComObject> doc = node->Document;
    EXPECT_TRUE(IsCodeAtLine(doc, 0));
    EXPECT_FALSE(IsCodeAtLine(doc, 1));
    EXPECT_TRUE(IsCodeAtLine(doc, 2));
    EXPECT_EQ(SetBreakPointAtLine(doc, 1, 0, BREAKPOINT_ENABLED), -1);
    EXPECT_EQ(SetBreakPointAtLine(doc, 9, 0, BREAKPOINT_ENABLED), -1);
    EXPECT_EQ(SetBreakPointAtLine(doc, 2, 2, BREAKPOINT_ENABLED), 2);
    EXPECT_EQ(node->Document->Breakpoints[2], BREAKPOINT_ENABLED);
    // The same call also deletes, by setting another state. The result is the line, not the
    // column: it is 2 again although the column is now 0.
    EXPECT_EQ(SetBreakPointAtLine(doc, 2, 0, BREAKPOINT_DELETED), 2);
    EXPECT_EQ(node->Document->Breakpoints[2], BREAKPOINT_DELETED);
    // Not a text document, or a call that throws: no code, no breakpoint.
    EXPECT_FALSE(IsCodeAtLine(app, 0));
    host.Log->ThrowOnce("Document.GetPositionOfLine");
    EXPECT_EQ(SetBreakPointAtLine(doc, 0, 0, BREAKPOINT_ENABLED), -1);
    host.Log->ThrowOnce("Document.GetContextOfPosition");
    EXPECT_FALSE(IsCodeAtLine(doc, 0));

    auto thread = app->AddThread();
    std::shared_ptr<IDebugProperty> prop;
    EXPECT_FALSE(GetFrameLocalsProperty(thread, prop));
    auto top = thread->AddFrame();
    thread->AddFrame();
    // Frames alone are not enough: the call fails as long as the frame has no locals to give.
    EXPECT_FALSE(GetFrameLocalsProperty(thread, prop));
    // Of the two frames, the one added first is the top of the stack, and its locals are the ones
    // returned.
    top->Locals = std::make_shared<TStandInProperty>(host.Log, u"locals", u"", u"");
    ASSERT_TRUE(GetFrameLocalsProperty(thread, prop));
    EXPECT_EQ(prop, top->Locals);
}
