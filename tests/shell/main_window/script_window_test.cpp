// The program's main window: frame classes by file type, ".mxl" archives, the patched-version
// re-read, window commands, the active document's references, the code model's text provider,
// file types, status text, closing, the self-test report, application events and the hot key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTimer>

#include <Qsci/qsciscintillabase.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <thread>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_type_tables.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/parsing/parse_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "debug/framework/debugger.h"
#include "debug/gui/dm_dbg.h"
#include "documents/frames/document_temp_files.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/services/services_state.h"
#include "documents/navigation/navigation_history.h"
#include "editor/gui/idle/idle_handlers.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/source_editor/source_editor.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/core/identity.h"
#include "foundation/files/files.h"
#include "foundation/files/zip.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/config_files.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/json.h"
#include "foundation/threads/thread.h"
#include "foundation/settings/json_settings.h"
#include "projects/model/orvik_project.h"
#include "projects/model/project_services.h"
#include "shell/gui/main_window/foreground_windows.h"
#include "shell/gui/main_window/main_window_hooks.h"
#include "shell/gui/main_window/popup_notifier.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/uiconfig/ui_config.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "ui/gui/tool_windows/object_inspector.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik::test {
namespace {

// A back-end with no process behind it: Disconnect answers at once, so a test sets the running
// state itself through SetRunning and can close the window without a real debuggee.
class TStandInDebugger : public TCustomDebugger {
public:
    TStandInDebugger() { Name = "standin"; }
    bool RefuseStop = false;
    bool Disconnect() override { return !RefuseStop; }
};

// Gives each test a fresh window over an isolated user folder. Much of what the window works with
// is process-wide (application state, hooks, the file list, the debugger manager), so SetUp puts
// it into a known state and TearDown resets it; a new global touched by a test needs its reset
// there too.
class ScriptWindowTest : public ::testing::Test {
protected:
    // The file list, the default frame class and the dialog hooks are in place before the window
    // is built, so a question or error raised during its construction is already recorded here.
    // AppState starts at 0, which means a test runs "before the start" until it sets asStarted.
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        // Answers are used up from the front, one per question. With Answers = {mrNo} the first
        // dialog gets mrNo and a second one gets mrCancel, so an unexpected question shows up in
        // Messages instead of blocking the run.
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Messages.push_back(r.Text);
            if (Answers.empty()) return mrCancel;
            int a = Answers.front();
            Answers.pop_front();
            return a;
        };
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        // The window's calls into its run target, recorded.
        RunTargetHooks().SetActiveRunFile = [this](bool force) { RunTargetRefreshes.push_back(force); };
    }
    // The window goes first, while the file list, file types and hooks it may still use during
    // destruction exist. The hooks are then replaced because their lambdas hold this fixture's
    // address, which is invalid once the test object is gone.
    void TearDown() override {
        Window.reset();
        FreeLangsFilesList();
        FreeFileTypes();
        RunTargetHooks() = TRunTargetHooks();
        SelfTestHooks() = TSelfTestHooks();
        DebuggerManager().Clear();
        DialogHooks() = TDialogHooks();
        SetErrorBoxHook(nullptr);
        SetForegroundWindows(nullptr);
        SetDefaultChildFrameClass(nullptr);
        SetActiveProject(nullptr);
        ClearNavigationHistory();
        SetCmdLineParams(0, nullptr);
        SetTextProviderTimeout(3000);
        MainFormClosing = false;
        SelfTestMode = false;
        ReloadDebugConfigHook = nullptr;
        ClearIniCache();
        // Runs what is still queued for the main thread now, so that a call left over from this
        // test does not execute inside the next one.
        while (CheckSynchronize()) {}
        AppState.store(0);
    }

    std::string Dir() const { return User.Tmp.Path() + "/docs"; }
    std::string Write(const std::string& name, const std::string& text = std::string()) {
        std::string full = Dir() + "/" + name;
        TIsolatedUser::WriteFile(full, text);
        return full;
    }
    // Gives null when nothing opened or when the frame is not a text frame, hence the ASSERT_TRUE
    // after most calls. The pointer is plain and holds no reference: after CloseChildFrame it may
    // be used as an address to compare, not to reach the frame.
    TfmeChild* Open(const std::string& fileName) {
        return dynamic_cast<TfmeChild*>(Window->OpenFile(fileName, true, false, true, "", true, true));
    }
    // Puts a program name in front, as in a real argv: {"-winMin"} becomes two entries with the
    // switch at index 1. The strings are static so that the character pointers passed on stay
    // valid after the return; the next call replaces them.
    static void SetParams(std::vector<std::string> params) {
        static std::vector<std::string> keep;
        keep = std::move(params);
        keep.insert(keep.begin(), "orvik");
        std::vector<const char*> argv;
        for (auto& p : keep) argv.push_back(p.c_str());
        SetCmdLineParams(int(argv.size()), argv.data());
    }
    // Sends synchronously through the main form's message entry, so the effects of the command can
    // be checked on the next line and the handler's result comes back. Tests that need the queued
    // path call PostMainFormMessage themselves.
    intptr_t Command(intptr_t command, intptr_t arg = 0) {
        return SendMainFormMessage(WM_USER, command, TMsgParam(arg));
    }
    // The result stays null when the frame supplies no model, so callers assert it before use. The
    // returned IPtr keeps the model alive independently of the frame.
    static IPtr<ILangsFile> ModelOf(TfmeChild* f) {
        IPtr<ILangsFile> model;
        f->GetCodeModel(model);
        return model;
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    // Tests may reset this themselves, to choose the moment of destruction or to put another
    // window class in place; TearDown's reset is then harmless.
    std::unique_ptr<TfrmMain> Window;
    std::deque<int> Answers;
    std::vector<std::string> Messages, Errors;
    // One entry per refresh request, holding its force argument, so comparing with {true} checks
    // both the number of calls and the flag.
    std::vector<bool> RunTargetRefreshes;
};

// ---- frame classes and archives ----

TEST_F(ScriptWindowTest, FrameClassesFollowTheFileType) {
    // The configuration files are the start-up's registrations.
    InitUICfg();
    // None of these paths is written to disk, so the class has to follow from the name. Three .xml
    // names stand for configuration files that InitUICfg must have registered first.
    const struct {
        const char* File;
        const char* Class;
    } cases[] = {
        {"/w/a.html", "TfmeHtmChild"}, {"/w/a.asp", "TfmeHtmChild"}, {"/w/a.php", "TfmeHtmChild"},
        {"/w/a.hta", "TfmeHtmChild"},  {"/w/a.css", "TfmeCssChild"}, {"/w/FileTypes.xml", "TfmeConfigXmlChild"},
        {"/w/ui.xml", "TfmeConfigXmlChild"}, {"/w/debug.xml", "TfmeConfigXmlChild"}, {"/w/a.js", "TfmeChild"},
        {"/w/a.txt", "TfmeChild"},
    };
    for (const auto& c : cases) {
        const TChildFrameClass& cls = Window->GetChildFrameClass(c.File);
        EXPECT_EQ(cls.Name, c.Class) << c.File;
        EXPECT_TRUE(cls.InheritsFrom(&TfmeChild::TextFrameClass())) << c.File << ": text frames until their own land";
    }
    // An HTML document opens (in the text frame's stand-in class).
    EXPECT_TRUE(Open(Write("page.html", "<p>x</p>")));
    DoneUICfg();
}

TEST_F(ScriptWindowTest, MxlArchivesOpenTheirXmlAsATemporaryFile) {
    const std::string src = User.Tmp.Path() + "/zipsrc";
    TIsolatedUser::WriteFile(src + "/a.xml", "<a>1</a>");
    TIsolatedUser::WriteFile(src + "/b.txt", "text");
    const std::string archive = Dir() + "/x.mxl";
    // Nothing has gone through Write yet, so the target folder has to be made before the archive
    // can be created in it.
    std::filesystem::create_directories(Dir());
    ASSERT_TRUE(ZipFolder(src, archive, src));
    const std::string temp = GetAppTempFolder(true);
    // Counts directories whose name starts with "mxl" but not with "mxlfile": "mxl12" counts,
    // "mxlfile3" does not. The error_code form makes a missing temp folder count as 0 instead of
    // throwing.
    auto mxlFolders = [&] {
        int n = 0;
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(temp, ec))
            n += e.is_directory() && e.path().filename().string().rfind("mxl", 0) == 0 &&
                 e.path().filename().string().rfind("mxlfile", 0) != 0;
        return n;
    };

    // PrepareFileToOpen takes the name by reference and rewrites it, so a copy is passed and the
    // archive path stays available for the later checks.
    std::string name = archive;
    ASSERT_TRUE(Window->PrepareFileToOpen(name));
    // The temporary file takes its base name from the archive, x.mxl, and not from the entry a.xml
    // inside it; the content check below shows that the entry's text was used.
    EXPECT_EQ(GetFileName(name), "x.xml");
    EXPECT_EQ(TIsolatedUser::ReadFile(name), "<a>1</a>");
    EXPECT_EQ(mxlFolders(), 0) << "the unzip folder is gone";

    // Without an XML file, and damaged: the base gets the name unchanged.
    std::filesystem::remove(src + "/a.xml");
    // With a.xml removed the second archive holds just b.txt, so it unzips properly but offers no
    // document to open. The damaged one further down fails a step earlier, at the unzipping.
    const std::string noXml = Dir() + "/y.mxl";
    ASSERT_TRUE(ZipFolder(src, noXml, src));
    name = noXml;
    Window->PrepareFileToOpen(name);
    EXPECT_EQ(name, noXml);
    const std::string damaged = Write("z.mxl", "not a zip archive");
    name = damaged;
    Window->PrepareFileToOpen(name);
    EXPECT_EQ(name, damaged);
    EXPECT_EQ(mxlFolders(), 0);
}

// ---- patched version ----

TEST_F(ScriptWindowTest, PatchedVersionReReadsOnceAfterAnUpdate) {
    // The version text is a global, so the guard object below puts it back on leaving the test,
    // also when the test ends early through an exception.
    const std::string version = AppVersionText;
    AppVersionText = "2.5.0";
    struct TRestore {
        std::string V;
        ~TRestore() { AppVersionText = V; }
    } restore{version};
    // Each re-read adds the session flag as it stood at that moment. The length therefore counts
    // the re-reads and the values show whether the flag was set during them.
    std::vector<bool> flagDuringReload;
    ReloadDebugConfigHook = [&] { flagDuringReload.push_back(SessionSettings().ReadBoolean("PatchedVer", false)); };
    const std::string ini = GetUserIniFileName();
    // The cache is dropped first so that the value comes from the file and not from a copy kept in
    // memory.
    auto stored = [&] {
        ClearIniCache();
        return NewIniFile(ini)->ReadString("Common", "PatchedVer", "");
    };
    // Stored equal to the program's: nothing read.
    IniWriteString(ini, "Common", "PatchedVer", AppVersionText);
    ClearIniCache();
    EXPECT_FALSE(UpdatePatchedVersion());
    EXPECT_TRUE(flagDuringReload.empty());
    // Older and none: one re-read each, the version stored, the flag only during the re-read.
    for (const char* old : {"0.0.1", ""}) {
        flagDuringReload.clear();
        IniWriteString(ini, "Common", "PatchedVer", old);
        ClearIniCache();
        EXPECT_TRUE(UpdatePatchedVersion()) << old;
        // Equal to a single true means exactly one re-read, made with the flag set. The session
        // check below then shows that the flag was taken away again.
        EXPECT_EQ(flagDuringReload, std::vector<bool>{true}) << old;
        EXPECT_EQ(stored(), AppVersionText);
        EXPECT_FALSE(SessionSettings().ReadBoolean("PatchedVer", false));
        // The first call stored the current version, so the second finds the two equal and does
        // nothing.
        EXPECT_FALSE(UpdatePatchedVersion()) << "once";
    }
    // A failing re-read still removes the flag.
    IniWriteString(ini, "Common", "PatchedVer", "0.0.1");
    ClearIniCache();
    // The exception must stay inside UpdatePatchedVersion, which still reports that an update took
    // place. A flag left behind would make later configuration reads in this session behave as if
    // the version had just changed.
    ReloadDebugConfigHook = [] { throw std::runtime_error("broken debug.xml"); };
    EXPECT_TRUE(UpdatePatchedVersion());
    EXPECT_FALSE(SessionSettings().ReadBoolean("PatchedVer", false));
}

// ---- window commands ----

TEST_F(ScriptWindowTest, WindowCommands) {
    QComboBox* host = Window->HostBox();
    // Five entries give valid indexes 0 to 4. Index 3 is taken as it is, while 5, the first one
    // out of range, and 9 both fall back to 0.
    ASSERT_EQ(host->count(), 5);
    Command(1060, 3);
    EXPECT_EQ(host->currentIndex(), 3);
    EXPECT_TRUE(host->isEnabled());
    Command(1060, 5);
    EXPECT_EQ(host->currentIndex(), 0) << "at the number of entries";
    Command(1060, 9);
    EXPECT_EQ(host->currentIndex(), 0);

    TfmeChild* a = Open(Write("a.js", "var a;"));
    ASSERT_TRUE(a);
    // Opening a.js may already have asked for refreshes; clearing the record leaves the one caused
    // by command 1025.
    RunTargetRefreshes.clear();
    Command(1025);
    EXPECT_EQ(RunTargetRefreshes, std::vector<bool>{true});

    EXPECT_NO_THROW(Command(1071));
    // 3001 and 3000 fire the one typed debug event: the window's part first, then the listeners.
    std::vector<int> codes, listened;
    SubscribeDebugEvents(this, "window-part", [&](const TDebugEventData& data, int& result) {
        codes.push_back(data.Code);
        // The window's part supplies the message result: 7 set here is what Command(3000, 43)
        // returns below, while the listener leaves the result untouched.
        result = 7;
    }, true);
    SubscribeDebugEvents(this, "listened", [&](const TDebugEventData& data, int&) { listened.push_back(data.Code); });
    Command(3001, 42);
    EXPECT_EQ(codes, std::vector<int>{42});
    EXPECT_EQ(listened, std::vector<int>{42});
    EXPECT_EQ(Command(3000, 43), 7);
    EXPECT_EQ(listened, (std::vector<int>{42, 43}));
    // Both handlers refer to vectors local to this test, so they must be gone before it returns.
    UnsubscribeDebugEvents(this, "window-part");
    UnsubscribeDebugEvents(this, "listened");
    // 100 and 1050 do nothing; others reach the base (14 selects a tab).
    EXPECT_EQ(Command(100), 0);
    EXPECT_EQ(Command(1050), 0);
    TfmeChild* b = Open(Write("b.js", "var b;"));
    ASSERT_EQ(Window->ActiveChild(), b);
    // Tabs count from 0 in opening order, so index 0 is a.js although b.js was opened last and is
    // active.
    Command(14, 0);
    EXPECT_EQ(Window->ActiveChild(), a);
}

// Message 101 carries a bare frame address, and the frame can be closed between posting and
// handling. The handler therefore has to find out whether the frame is still open before it
// reaches through the pointer.
TEST_F(ScriptWindowTest, APostedReloadOfAClosedFrameIsDropped) {
    const std::string file = Write("a.js", "one");
    TfmeChild* a = Open(file);
    ASSERT_TRUE(a);
    std::vector<void*> reloaded;
    RegisterAppEvent(AppEventChildReloaded, AppEventProc(this, "r", [&](void* d, bool&, int&) { reloaded.push_back(d); }));
    TIsolatedUser::WriteFile(file, "two");
    // The cast to TCustomChildFrame comes before the conversion to an integer because a base part
    // can lie at another address than the whole object; the number has to be the address the
    // receiver turns back into that base.
    PostMainFormMessage(WM_USER, 101, TMsgParam(reinterpret_cast<intptr_t>(static_cast<TCustomChildFrame*>(a))));
    while (CheckSynchronize()) {}
    EXPECT_EQ(reloaded.size(), 1u);
    PostMainFormMessage(WM_USER, 101, TMsgParam(reinterpret_cast<intptr_t>(static_cast<TCustomChildFrame*>(a))));
    // The second reload is already queued here and the queue runs after the close, which is the
    // order under test. The count staying at 1 shows the message was dropped.
    ASSERT_TRUE(Window->CloseChildFrame(a, false));
    EXPECT_NO_FATAL_FAILURE({ while (CheckSynchronize()) {} });
    EXPECT_EQ(reloaded.size(), 1u) << "a closed frame is not reloaded";
    UnregisterAppEventObject(this);
}

// ---- the active document ----

TEST_F(ScriptWindowTest, ActivationRecordsTheJumpAndKeepsTheInspectorStatePerDocument) {
    TfmeChild* a = Open(Write("a.js", "line1\nline2\nline3\n"));
    ASSERT_TRUE(a);
    // The two lines with their breaks are 12 characters, so the caret stands at offset 12, where
    // the third line begins.
    a->Editor()->SetCaretPos(int(std::string("line1\nline2\n").size()));
    TfrmObjInsp* insp = Window->ObjectInspector();
    ASSERT_TRUE(insp);
    insp->SetExpandedIds("1,4");
    // Cleared after A's own activation, so the two entries expected below are the place left in A
    // and the place reached in B.
    ClearNavigationHistory();
    TfmeChild* b = Open(Write("b.js", "other\n"));
    ASSERT_TRUE(b);
    ASSERT_EQ(Window->ActiveChild(), b);
    const auto& entries = NavigationHistory().Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].FileName, a->GetFileName());
    EXPECT_EQ(entries[0].Offset, int(std::string("line1\nline2\n").size())) << "the start of A's line 3";
    EXPECT_EQ(entries[1].FileName, b->GetFileName());
    EXPECT_EQ(entries[1].Offset, b->Editor()->CaretPos());
    // Switching tabs saves the inspector's expanded entries into the frame being left and loads
    // those of the new one. B has none yet, so the inspector turns empty, and "1,4" returns when A
    // is activated again.
    EXPECT_EQ(a->ObjInspLayout, "1,4");
    EXPECT_EQ(insp->GetExpandedIds(), "");
    // The code model's active file follows the tab.
    std::string active;
    GetLangsFilesList()->GetActiveFileName(active);
    EXPECT_EQ(active, CacheFileName(b->GetFileName()));
    Window->SetActiveChild(a);
    EXPECT_EQ(insp->GetExpandedIds(), "1,4") << "A's entries come back with A";
    GetLangsFilesList()->GetActiveFileName(active);
    EXPECT_EQ(active, CacheFileName(a->GetFileName()));
    // Closing the active tab clears the references.
    EXPECT_EQ(Window->ActiveFrameRef(), a);
    ASSERT_TRUE(Window->CloseChildFrame(a, false));
    // Just the addresses are compared; the closed frame may already be destroyed.
    EXPECT_NE(Window->ActiveFrameRef(), static_cast<TCustomChildFrame*>(a));
}

// ---- the code model's text ----

TEST_F(ScriptWindowTest, TextProviderServesWorkersOnTheMainThread) {
    TfmeChild* a = Open(Write("a.js", "var disk;"));
    ASSERT_TRUE(a);
    // The editor's text now differs from the file's, so the answer shows which of the two was
    // served.
    a->Editor()->SetText("var edited;");
    IPtr<ILangsFile> model = ModelOf(a);
    ASSERT_TRUE(model);
    model->SetFlag(12, true);

    // The worker's question is answered on the main thread, so this thread has to keep running
    // CheckSynchronize until the result changes from -1. A plain join would leave both waiting
    // until the provider's timeout.
    auto askFromWorker = [&](const IPtr<ILangsFile>& m, std::string& text) {
        std::atomic<int> result{-1};
        std::thread worker([&] { result = GetLangsFilesList()->GetFileText(m, nullptr, text) ? 1 : 0; });
        while (result.load() < 0) CheckSynchronize(10);
        worker.join();
        return result.load() == 1;
    };
    std::string text;
    EXPECT_TRUE(askFromWorker(model, text));
    EXPECT_EQ(text, "var edited;");

    // A main thread that does not answer in time: false, nothing read.
    SetTextProviderTimeout(100);
    std::atomic<int> result{-1};
    std::thread worker([&] {
        std::string t;
        result = GetLangsFilesList()->GetFileText(model, nullptr, t) ? 1 : 0;
    });
    worker.join();
    EXPECT_EQ(result.load(), 0);
    // The worker's unanswered question may still be queued; it is run here, while the objects it
    // concerns exist.
    while (CheckSynchronize()) {}

    // Without a frame: the file, decoded (UTF-16 with its mark gives UTF-8).
    const std::string utf16 = Write("u.js", std::string("\xFF\xFE" "a\0=\0\xE9\0", 8));
    IPtr<ILangsFile> loose;
    GetLangsFilesList()->GetFile(utf16, 0, loose);
    ASSERT_TRUE(loose);
    EXPECT_TRUE(Window->GetCodeModelText(loose, nullptr, text));
    EXPECT_EQ(text, "a=\xC3\xA9");
}

// A worker asks for a document's text while the window is destroyed. Its frame is still held, so
// the base window's destructor waits for it and runs the queued question meanwhile, when the
// script window's own part has ended: the question gets no text instead of reaching that part.
TEST_F(ScriptWindowTest, AWorkersTextAskedWhileTheWindowGoesGetsNothing) {
    TfmeChild* a = Open(Write("a.js", "var disk;"));
    ASSERT_TRUE(a);
    IPtr<ILangsFile> model = ModelOf(a);
    ASSERT_TRUE(model);
    // Long enough that the empty answer comes from the window's destruction and not from an
    // expired wait.
    SetTextProviderTimeout(30000);
    // Taken before the reset because unique_ptr clears its own pointer before it deletes the
    // window, while the worker still needs the address during the destruction.
    TfrmMain* window = Window.get();
    std::atomic<bool> asking{false};
    std::atomic<int> result{-1};
    // Filled in advance so that an empty string afterwards proves the text was cleared and not
    // merely left alone.
    std::string text = "old";
    // The captured reference is taken before the thread starts, so the frame is held when the
    // destruction begins. The lambda is mutable because it has to drop that reference itself,
    // after its call has returned; without this the destructor would keep waiting.
    std::thread worker([&, held = IPtr<ICustomChildForm>(a)]() mutable {
        asking = true;
        result = window->GetCodeModelText(model, nullptr, text) ? 1 : 0;
        held = nullptr;  // lets the window's destructor end
    });
    while (!asking.load()) std::this_thread::yield();
    Window.reset();
    worker.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(text, "");
}

TEST_F(ScriptWindowTest, AFrameFoundByItsModelLivesUntilReleased) {
    TfmeChild* a = Open(Write("a.js", "var a;"));
    ASSERT_TRUE(a);
    IPtr<ILangsFile> model = ModelOf(a);
    TCustomChildFrame* found = nullptr;
    // The last argument asks for a reference on the frame that is found, which the caller must
    // give back with Release. The later call passes false and takes none.
    ASSERT_TRUE(Window->FindChildByCodeModel(model, found, true));
    EXPECT_EQ(found, a);
    const int before = TfmeChild::LivingFrames();
    ASSERT_TRUE(Window->CloseChildFrame(a, false));
    EXPECT_EQ(TfmeChild::LivingFrames(), before) << "the reference keeps it";
    // The frame still exists at this point, but the window no longer finds it by its model once it
    // is closed. Release then ends the frame, and the count drops by one.
    EXPECT_FALSE(Window->FindChildByCodeModel(model, found, false));
    a->Release();
    EXPECT_EQ(TfmeChild::LivingFrames(), before - 1);
}

// ---- file types and status text ----

TEST_F(ScriptWindowTest, FilterOfTheFileTypes) {
    TFileTypeInfo js;
    js.Name = "JavaScript";
    js.Caption = "JavaScript";
    js.Extensions = ".js;.jsx";
    TFileTypeInfo bare;
    bare.Name = "bare";
    bare.Extensions = ".b";
    // The type without a caption is left out although it has an extension. For the other,
    // ".js;.jsx" appears twice: with commas in the visible text and with semicolons in the
    // pattern, each extension prefixed by a star.
    EXPECT_EQ(BuildFileTypesFilter({js, bare}), "All files (*.*)|*.*|JavaScript(*.js, *.jsx)|*.js;*.jsx");
}

TEST_F(ScriptWindowTest, FileTypesChangedRetypesModelsAndReinstallsHighlighters) {
    TfmeChild* a = Open(Write("a.js", "var a;"));
    ASSERT_TRUE(a);
    IPtr<ILangsFile> model = ModelOf(a);
    ASSERT_TRUE(model);
    const int applied = a->FileTypeApplications;
    IPtr<ILangsFile> other;
    GetLangsFilesList()->GetFile(Write("b.js", "var b;"), 0, other);
    ASSERT_TRUE(other);
    // A wrong type for a .js file, set on a model that has no frame, so the correction has to
    // reach models beyond the open documents. The document a.js keeps its type and covers the
    // other case.
    other->SetFileType(ftTs);
    bool stop = false;
    int result = 0;
    Window->FileTypesChanged(nullptr, stop, result);
    EXPECT_EQ(other->GetFileType(), ftJs) << "the sniffed type replaces one that differs";
    EXPECT_GT(a->FileTypeApplications, applied) << "a type that holds gets its highlighter again";
    EXPECT_EQ(Window->OpenDialog->Filter.rfind("All files (*.*)|*.*|", 0), 0u);
}

TEST_F(ScriptWindowTest, StatusTextShowsFiveHundredCharactersAndKeepsAll) {
    std::string text;
    // Each character is two bytes in UTF-8 but one unit in a QString: 600 characters are 1200
    // bytes. A cut at 500 bytes would leave 250 characters and fail the label check, so the limit
    // has to count characters.
    for (int i = 0; i < 600; ++i) text += "\xC3\xA9";
    Window->SetStatusText(text);
    EXPECT_EQ(Window->StatusText(), text);
    EXPECT_EQ(Window->StatusLabel->text().size(), 500);
    EXPECT_EQ(Window->StatusLabel->toolTip().size(), 600);
}

// ---- closing ----

TEST_F(ScriptWindowTest, ClosingAsksToStopADebugSession) {
    auto* debugger = static_cast<TStandInDebugger*>(DebuggerManager().RegisterDebugger(std::make_unique<TStandInDebugger>()));
    DebuggerManager().SetActiveDebugger(debugger);
    debugger->SetRunning(true);
    // A running back-end has its run's session, which the window asks.
    DebuggerManager().NoteDebuggerState(*debugger, TDebuggerState::Starting);
    // Refusing leaves the session running and the window open. canClose starts as true here and as
    // false in the second round, so in both cases the value checked was set by FormCloseQuery.
    Answers = {mrNo};
    bool canClose = true;
    Window->FormCloseQuery(canClose);
    EXPECT_FALSE(canClose);
    EXPECT_TRUE(debugger->Running);
    EXPECT_EQ(Messages, std::vector<std::string>{"Stop Debugging?"});
    Answers = {mrYes};
    canClose = false;
    Window->FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_FALSE(debugger->Running);
    EXPECT_TRUE(MainFormClosing.load());
    // No registration of the window is left.
    int stateCalls = 0;
    // Installed after the close was accepted. The event fired below would reach this hook through
    // the window's registration, so a count of 0 shows that registration has been removed.
    RunTargetHooks().DebuggerStateChanged = [&](TDebuggerStateData&) { ++stateCalls; };
    TDebuggerStateData data{debugger, TDebuggerState::Starting};
    FireAppEvent(DebuggerStateEvent(), &data);
    EXPECT_EQ(stateCalls, 0);
}

class TRefusingWindow : public TfrmMain {
public:
    bool PrepareForClose() override { return false; }
};

TEST_F(ScriptWindowTest, AFailingPrepareForCloseKeepsTheWindow) {
    // Reset separately because the argument of the next reset is evaluated first: without this
    // line the second main window would be built while the first still exists.
    Window.reset();
    Window.reset(static_cast<TfrmMain*>(CreateMainWindow([] { return new TRefusingWindow(); })));
    ASSERT_TRUE(Window);
    bool canClose = true;
    Window->FormCloseQuery(canClose);
    EXPECT_FALSE(canClose);
}

TEST_F(ScriptWindowTest, SelfTestReport) {
    const std::string log = Write("selftest.log");
    SelfTestHooks().LogFileName = log;
    std::vector<bool> outcomes;
    SelfTestHooks().Outcome = [&](bool failed) { outcomes.push_back(failed); };
    // Three lines count as a failed run and two lines, further down, as a passed one; the file's
    // text alone decides the outcome passed to the hook.
    TIsolatedUser::WriteFile(log, "a\nb\nc\n");
    Window->ReportSelfTestResult();
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    ASSERT_TRUE(Window->ActiveChild());
    EXPECT_EQ(Window->ActiveChild()->GetFileName(), log) << "the log opens";
    Window->CloseChildren(false, nullptr, true, false);

    TIsolatedUser::WriteFile(log, "a\nb\n");
    // The number of notices is compared with this starting value, because the count belongs to the
    // class and may include earlier notices.
    const int notices = TCustomMainForm::PopupNoticeCount();
    Window->ReportSelfTestResult();
    EXPECT_EQ(outcomes, (std::vector<bool>{true, false}));
    EXPECT_EQ(TCustomMainForm::PopupNoticeCount(), notices + 1) << "\"No Errors\"";
    bool noErrors = false;
    // The list is a copy, so deleting notifiers inside the loop does not disturb the iteration.
    // They are removed here because they are top-level widgets that would otherwise outlive the
    // test.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* n = qobject_cast<TqxPopupNotifier*>(w)) {
            noErrors = noErrors || (n->Text() == "No Errors" && n->Title() == "TestAll");
            delete n;
        }
    EXPECT_TRUE(noErrors);

    std::filesystem::remove(log);
    Window->ReportSelfTestResult();
    EXPECT_EQ(outcomes, (std::vector<bool>{true, false, true})) << "a missing log is a failed run";
}

// ---- application events ----

TEST_F(ScriptWindowTest, FirstIdleWithWinMinMinimises) {
    // The switch has to be in place before the first-idle event, whose handling reads it. The
    // window is shown first so that there is a normal state to minimise from.
    SetParams({"-winMin"});
    Window->show();
    QApplication::processEvents();
    FireAppEvent(AppEventFirstIdle, qApp);
    QApplication::processEvents();
    EXPECT_TRUE(Window->isMinimized());
}

TEST_F(ScriptWindowTest, FirstIdleChecksTheDefinitionsAtOnceAndStartsTheTimer) {
    Window->show();
    QApplication::processEvents();
    ASSERT_TRUE(frmCommonChild && frmCommonChild->CheckTimer);
    QTimer* timer = frmCommonChild->CheckTimer;
    ASSERT_FALSE(timer->isActive());
    // The start's document, opened before the start has finished: nothing checks it before then.
    ASSERT_TRUE(Open(Write("start.js", "var started = 1;\n")));
    // Remembered so that the unit is shut down at the end just when this test was the one to start
    // it.
    const bool unitStarted = EditorServicesUnitStarted();
    InitEditorServicesUnit();  // the started check's event
    // The address serves as the owner key, so that UnregisterAppEventObject can remove this
    // handler without touching others; the handler refers to the local counter and must not
    // outlive it.
    static const int owner = 0;
    std::atomic<int> checks{0};
    RegisterAppEvent(CheckStartedEventId(), AppEventProc(&owner, "test", [&](void*, bool&, int&) { ++checks; }));
    AppState.fetch_or(asStarted);
    FireAppEvent(AppEventFirstIdle, qApp);
    EXPECT_TRUE(timer->isActive());
    // A period no test waits for: only the first check that comes at once can run.
    timer->setInterval(600000);
    EXPECT_EQ(RunningDefinitionsCheck(), nullptr) << "the check comes after the other first-idle handlers";
    QApplication::processEvents();
    EXPECT_TRUE(WaitForDefinitionsCheck(10000));
    EXPECT_EQ(checks.load(), 1);
    UnregisterAppEventObject(&owner);
    if (!unitStarted) DoneEditorServicesUnit();
    // The shared timer gets its 500 interval back and is stopped, so that it cannot start a check
    // during a later test.
    timer->setInterval(500);
    timer->stop();
}

TEST_F(ScriptWindowTest, ProjectOpenedClearsHistoryAndOutputAfterTheStart) {
    int cleared = 0;
    DebuggerManager().OnClearOutput = [&](TCustomDebugger*) { ++cleared; };
    const std::string folder = User.Tmp.Path() + "/proj";
    TIsolatedUser::WriteFile(folder + "/package.json", "{}");
    TIsolatedUser::WriteFile(folder + "/p.orvpr", "{}");
    NavigationHistory().Record({"/x/a.js", 1}, {"/x/b.js", 2});

    // Before the start only the base runs, but package.json still opens.
    ASSERT_TRUE(OpenProjectFile(folder + "/p.orvpr"));
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(NavigationHistory().Entries().size(), 2u);
    ASSERT_EQ(Window->GetChildCount(), 1);
    EXPECT_EQ(GetFileName(Window->ChildAt(0)->GetFileName()), "package.json");

    // Without this the count of 1 checked below could come from the package.json that was already
    // open, and would not prove that it opens again.
    Window->CloseChildren(false, nullptr, true, false);
    AppState.fetch_or(asStarted);
    auto project = std::make_shared<TOrvikProject>(folder + "/p.orvpr");
    SetActiveProject(project);
    // The event data travels as an untyped pointer, so it has to be converted to the base class
    // explicitly; passing the derived pointer could give the receiver a different address.
    FireAppEvent(AppEventProjectOpened, static_cast<TProjectBase*>(project.get()));
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(NavigationHistory().Entries().empty());
    EXPECT_EQ(Window->GetChildCount(), 1) << "package.json opens again";
    project->Flags |= ifNoHint;
    FireAppEvent(AppEventProjectOpened, static_cast<TProjectBase*>(project.get()));
    EXPECT_EQ(cleared, 1) << "the item flag of ordinal 4 keeps the output";
}

TEST_F(ScriptWindowTest, FileStateFourOfTheMainFileQueuesARunTargetRefresh) {
    TfmeChild* a = Open(Write("a.js", "var a;"));
    ASSERT_TRUE(a);
    Window->SetMainFileName(a->GetFileName());
    IPtr<ILangsFile> model = ModelOf(a);
    // The code model's own state events of the new document settle first.
    for (int i = 0; i < 10; ++i) CheckSynchronize(20);
    RunTargetRefreshes.clear();
    TLangsFileStateData data{model.get(), TLangsFileState::FileTypeChanged};
    FireAppEvent(LangsFileStateEvent(), &data);
    EXPECT_TRUE(RunTargetRefreshes.empty()) << "queued, not at once";
    while (CheckSynchronize()) {}
    // Checked for being non-empty and not for an exact count, since the code model may add
    // refreshes of its own.
    ASSERT_FALSE(RunTargetRefreshes.empty());
    for (bool force : RunTargetRefreshes) EXPECT_TRUE(force);
    // While the window is busy the event is left alone (other work of the code model may queue
    // refreshes of its own, so the busy window is what makes this check exact).
    Window->BeginBusy();
    RunTargetRefreshes.clear();
    FireAppEvent(LangsFileStateEvent(), &data);
    data.State = TLangsFileState::NewItems;
    FireAppEvent(LangsFileStateEvent(), &data);
    // The queue is emptied before EndBusy, so that refreshes queued by the two events would run,
    // and be recorded, while the window is still busy.
    while (CheckSynchronize()) {}
    Window->EndBusy();
    EXPECT_TRUE(RunTargetRefreshes.empty());
}

TEST_F(ScriptWindowTest, SyncDesktopToFileWaitsForTheStartAndBacksUpDuringADebugSession) {
    TfmeChild* a = Open(Write("a.js", "var a;"));
    ASSERT_TRUE(a);
    // Inserts the text through the editor's own replace command, as an edit made by the user
    // would, so that the document counts as modified and has something to back up.
    a->Editor()->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "var typed;");
    ASSERT_TRUE(a->GetModified());
    auto* debugger = static_cast<TStandInDebugger*>(DebuggerManager().RegisterDebugger(std::make_unique<TStandInDebugger>()));
    DebuggerManager().SetActiveDebugger(debugger);
    debugger->SetRunning(true);
    Window->SyncDesktopToFile();
    EXPECT_FALSE(HasChildBackup(a->GetFileName())) << "nothing before the start";
    AppState.fetch_or(asStarted);
    // The same call as before the start, with the same document and debugger; asStarted is the one
    // condition that changed, so it alone explains the backup.
    Window->SyncDesktopToFile();
    EXPECT_TRUE(HasChildBackup(a->GetFileName()));
    debugger->SetRunning(false);
}

// Keeps the foreground window as a plain pointer, so the hot key can be tested without depending
// on the desktop or on real window activation.
class TPlayedWindows : public IForegroundWindows {
public:
    QWidget* Foreground() override { return Front; }
    void SetForeground(QWidget* w) override { Front = w; }
    QWidget* Front = nullptr;
};

TEST_F(ScriptWindowTest, HotKeySwitchesToTheWindowAndBack) {
    TPlayedWindows windows;
    QWidget foreign;
    windows.Front = &foreign;
    SetForegroundWindows(&windows);
    // The first press brings the main window forward and has to remember the window that was in
    // front; the second press, with the main window already there, gives the place back to that
    // one.
    SendMainFormMessage(WM_HOTKEY, 1);
    EXPECT_EQ(windows.Front, Window.get());
    SendMainFormMessage(WM_HOTKEY, 1);
    EXPECT_EQ(windows.Front, &foreign);
    EXPECT_EQ(SendMainFormMessage(WM_HELP, 0), 0);
}

}  // namespace
}  // namespace orvik::test
