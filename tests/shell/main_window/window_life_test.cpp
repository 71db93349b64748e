/*
 * Drives a real main window through its life: start, desktop load, sharing of the settings file,
 * commands from other threads, closing and shutdown. The tests find a window already in Window;
 * many prepare the settings file, the command line or a hook and then show it, while others
 * destroy it and call CreateMainWindow to play a second start. Showing the window and pumping
 * events loads the stored desktop, and RunIdleHandlers stands for the first idle moment, before
 * which the window does not yet save. Application events, counted or collected by handlers, show
 * the order in which things happen. Much of the state touched is process-wide, such as AppState,
 * the hooks, the parameters and the active project, so tests put it back themselves or leave that
 * to the fixture.
 */
#include <chrono>
#include <future>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "documents/frames/document_temp_files.h"
#include "editor/gui/idle/idle_handlers.h"
#include "editor/gui/lexer/lexer_adapter.h"
#include "editor/gui/source_editor/source_editor.h"
#include "foundation/core/identity.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/json.h"
#include "main_window_test_util.h"
#include "foundation/settings/json_settings.h"
#include "projects/model/orvik_project.h"
#include "projects/model/project_services.h"
#include "shell/gui/app/window_shutdown.h"
#include "shell/gui/main_window/foreground_windows.h"
#include "shell/gui/main_window/instance_link.h"
#include "shell/gui/main_window/keyboard_state.h"
#include "shell/gui/main_window/popup_notifier.h"
#include "widgets/controlbar/control_bar.h"

namespace orvik::test {
namespace {

class WindowLifeTest : public MainWindowTest {
protected:
    void TearDown() override {
        // These four settings outlive a window. Some tests install a pointer to a fake on their
        // own stack, which must not be reachable once the next test starts.
        SetCmdLineParams(0, nullptr);
        SetInstanceLinkFactory(nullptr);
        SetForegroundWindows(nullptr);
        SetShiftKeyHook(nullptr);
        MainWindowTest::TearDown();
    }
    // Asks on each call instead of keeping the name, so every test reads and writes the very file
    // that the window uses.
    std::string Ini() const { return TCustomMainForm::MainIniFileName(); }
    void WriteIni(const std::string& text) {
        // The cache goes first, so that a copy held from earlier reads cannot answer in place of
        // the text written here.
        ClearIniCache();
        TIsolatedUser::WriteFile(Ini(), text);
    }
    // The program's parameters, as main() hands them over (the program name first).
    static void SetParams(std::vector<std::string> params) {
        // argv holds bare pointers into these strings, so they are static and live on until the
        // next call replaces them. The pointers are collected only after the insert at the front,
        // because that moves the strings.
        static std::vector<std::string> keep;
        keep = std::move(params);
        keep.insert(keep.begin(), "orvik");
        std::vector<const char*> argv;
        for (auto& p : keep) argv.push_back(p.c_str());
        SetCmdLineParams(int(argv.size()), argv.data());
    }
    // The desktop is loaded from here and not at construction: LoadDesktop writes its settings
    // file and registers its handlers while Window already exists, and still sees both take
    // effect.
    void ShowWindow() {
        Window->show();
        QApplication::processEvents();
    }
};

TEST_F(WindowLifeTest, PlacementComesBackMaximizedWithItsNormalBounds) {
    ShowWindow();
    // The normal bounds are set before maximizing, so a save that took the size on screen would
    // not give 600 by 400.
    Window->setGeometry(40, 50, 600, 400);
    Window->showMaximized();
    QApplication::processEvents();
    Window->SaveDesktopNow();
    // 2 is what a maximized window stores; Width and Height beside it keep the normal size.
    EXPECT_EQ(IniReadInteger(Ini(), "frmMain", "WindowState", -1), 2);
    EXPECT_EQ(IniReadInteger(Ini(), "frmMain", "Width", -1), 600);
    EXPECT_EQ(IniReadInteger(Ini(), "frmMain", "Height", -1), 400);
    Window.reset();
    Window.reset(CreateMainWindow());
    ShowWindow();
    EXPECT_TRUE(Window->isMaximized());
    EXPECT_EQ(Window->normalGeometry().width(), 600);
    // Event 11 applies the placement again, unless maximized.
    Window->showNormal();
    IniWriteInteger(Ini(), "frmMain", "WindowState", 1);
    IniWriteInteger(Ini(), "frmMain", "Width", 50);
    // A width of 700 differs from both the stored 50 and the expected 200, so the result can only
    // come from applying the file again.
    Window->resize(700, 500);
    RunIdleHandlers();
    EXPECT_TRUE(AppState.load() & asIdleReached);
    // The stored width of 50 is not taken as it is: the window comes out at 200.
    EXPECT_EQ(Window->width(), 200);
}

TEST_F(WindowLifeTest, LoadDesktop) {
    std::string project = Write("p/p.orvpr", "{}");
    std::vector<std::string> recent;
    // The files are really created, because entries whose file is missing are dropped on loading.
    // Entries 0 to 24 exist and 25 names gone.js, so 25 remain, and the document from the command
    // line makes 26.
    for (int i = 0; i < 25; ++i) recent.push_back(Write("r" + std::to_string(i) + ".js"));
    std::string ini = "[Common]\nActiveProject=" + project + "\nNewOnStart=1\n[frmMain]\nStatusBar=0\n"
                      "[ToolBarEdit]\nVisible=0\n[OpenFiles]\n";
    for (int i = 0; i < 25; ++i) ini += std::to_string(i) + "=" + recent[size_t(i)] + "\n";
    ini += "25=" + Dir() + "/gone.js\n";
    WriteIni(ini);
    std::string doc = Write("doc.js", "D");
    SetParams({doc});
    std::vector<std::string> order;
    void* loadingIni = nullptr;
    // Event 10 has to come before any project or document event, and it brings a data pointer, so
    // a handler can work with the settings before anything opens.
    RegisterAppEvents(AppEventIdProc(this, "order",
                                     [&](void* data, bool&, int&, int id) {
                                         order.push_back(std::to_string(id));
                                         if (id == 10) loadingIni = data;
                                     }),
                      {10, 19, 20, 21});
    ShowWindow();
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "10");
    EXPECT_NE(loadingIni, nullptr);
    // A document argument: the default project; the document after the lists, at 20.
    ASSERT_TRUE(GetActiveProject());
    // The stored p.orvpr exists and is still passed over: a document on the command line selects
    // the default project.
    EXPECT_EQ(GetActiveProject()->GetFileName(), GetProjectClass().GetDefaultProjectFileName());
    EXPECT_EQ(Window->FRecent.Files.size(), 26u) << "the missing entry dropped, the document added";
    EXPECT_EQ(Window->FRecent.Files[20], doc);
    EXPECT_EQ(Active()->GetFileName(), doc);
    EXPECT_EQ(Window->GetChildCount(), 1) << "NewOnStart only without a tab";
    EXPECT_FALSE(Window->StatusBar->isVisible());
    EXPECT_FALSE(Window->ToolBar("ToolBarEdit")->isVisible());
    EXPECT_TRUE(Window->ToolBar("ToolBarFile")->isVisible());
    EXPECT_TRUE(AppState.load() & asWindowUp);
    EXPECT_FALSE(AppState.load() & asIdleReached);
    int firstIdle = 0;
    RegisterAppEvent(11, AppEventProc(this, "idle", [&](void* data, bool&, int&) {
                         ++firstIdle;
                         EXPECT_EQ(data, qApp);
                     }));
    // The second pass shows that event 11 belongs to the first idle moment alone; the counter
    // stays at 1.
    RunIdleHandlers();
    RunIdleHandlers();
    EXPECT_EQ(firstIdle, 1);
    EXPECT_TRUE(AppState.load() & asIdleReached);
}

TEST_F(WindowLifeTest, LoadDesktopWithMissingFilesAndFolders) {
    // A missing argument is ignored; a missing stored project is reported, the empty one follows.
    std::string gone = Dir() + "/gone.orvpr";
    WriteIni("[Common]\nActiveProject=" + gone + "\nNewOnStart=1\n");
    SetParams({Dir() + "/missing.js"});
    ShowWindow();
    // Exactly one error, so the missing argument adds none of its own.
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find(gone), std::string::npos);
    ASSERT_TRUE(GetActiveProject());
    EXPECT_EQ(GetActiveProject()->GetFileName(), GetProjectClass().GetDefaultProjectFileName());
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"Untitle1"}));

    // A missing argument with a stored project that exists: that project.
    Window.reset();
    // The parameters still name missing.js from the first part, so this start has a useless
    // argument beside a good stored project.
    std::string stored = Write("s/s.orvpr", "{}");
    WriteIni("[Common]\nActiveProject=" + stored + "\n");
    Window.reset(CreateMainWindow());
    ShowWindow();
    EXPECT_EQ(GetActiveProject()->GetFileName(), stored);

    // A folder argument goes to the folder's project.
    Window.reset();
    std::string project = Write("f/q.orvpr", "{}");
    // The settings file was last written with s.orvpr as the active project, so this also shows
    // that a folder argument wins over the stored one.
    SetParams({Dir() + "/f"});
    Window.reset(CreateMainWindow());
    ShowWindow();
    EXPECT_EQ(GetActiveProject()->GetFileName(), project);
}

TEST_F(WindowLifeTest, TheSettingsFileIsFreeWhileTheDesktopOpensItsProjectAndDocuments) {
    // Frames use the settings file under the frames lock (a style sheet's designer), so the desktop
    // load must not hold the file while it opens things: each opening lets another thread take it.
    std::string project = Write("p/p.orvpr", "{}");
    WriteIni("[Common]\nActiveProject=" + project + "\nNewOnStart=1\n");
    // The two rounds reach the document by different ways: from the command line, and through
    // NewOnStart when no tab is there.
    for (bool withDocument : {true, false}) {
        SCOPED_TRACE(withDocument ? "a document on the command line" : "a new document at start");
        Window.reset();
        // Flags and active project survive the window, so they are cleared to make the next
        // creation count as a first start.
        AppState.store(0);
        SetActiveProject(nullptr);
        if (withDocument) SetParams({Write("doc.js", "D")});
        else SetParams({});
        // The futures live outside the handler on purpose. The destructor of a future from
        // std::async waits for its task, so a local one would block the loading thread inside the
        // handler, and a lock held by that thread would never be released.
        std::vector<std::future<void>> others;
        std::vector<std::string> reached;
        RegisterAppEvents(AppEventIdProc(this, "opened",
                                         [&](void*, bool&, int&, int id) {
                                             others.push_back(std::async(std::launch::async, [this] {
                                                 IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(Ini(), 300);
                                                 ini->LockIni();
                                                 ini->UnlockIni();
                                             }));
                                             // The limit turns a held file into the word "held" in
                                             // the result, where an endless wait would hang the
                                             // test.
                                             const bool free = others.back().wait_for(std::chrono::seconds(10)) ==
                                                               std::future_status::ready;
                                             reached.push_back(std::to_string(id) + (free ? " free" : " held"));
                                         }),
                          {AppEventProjectOpened, AppEventChildOpened});
        Window.reset(CreateMainWindow());
        ShowWindow();
        // A thread left waiting takes the file once the load is over.
        for (auto& other : others) other.wait();
        // The handler refers to others and reached, which end with this round, so it must be gone
        // before they are.
        UnregisterAppEventObject(this);
        // One project and one document event in each round, in this order: 20 is the project, 21
        // the document.
        EXPECT_EQ(reached, (std::vector<std::string>{"20 free", "21 free"}));
        EXPECT_EQ(Window->GetChildCount(), 1);
        Window.reset();
    }
}

TEST_F(WindowLifeTest, ToolBarBandsComeBack) {
    // Wide enough for both bands whether the buttons show images or, without an icon theme, captions.
    WriteIni("[ToolBarFile]\nVisible=1\nLeft=400\nTop=0\n");
    Window->resize(1200, 600);
    ShowWindow();
    QToolBar* file = Window->ToolBar("ToolBarFile");
    QToolBar* edit = Window->ToolBar("ToolBarEdit");
    EXPECT_GT(file->x(), edit->x()) << "the file toolbar's band moved behind the edit toolbar";
    Window->SaveDesktopNow();
    // The stored value is 11 less than the widget's own x; a toolbar at x 411 would be saved as
    // Left=400.
    EXPECT_EQ(IniReadInteger(Ini(), "ToolBarFile", "Left", -1), file->x() - 11);
}

TEST_F(WindowLifeTest, SharingWithOtherWindows) {
    std::string a = Write("a.js");
    ShowWindow();
    // Before the first idle moment nothing happens.
    Window->UpdateRecentList(a, false, false, false);
    // The file must not even be created here, although the recent list has just changed.
    Window->SyncDesktopToFile();
    EXPECT_FALSE(CheckFileExists(Ini()));
    RunIdleHandlers();
    Window->SaveDesktopNow();
    // Another window adds a key; this one's changed lists go into a fresh copy.
    std::string text = TIsolatedUser::ReadFile(Ini());
    // Written straight to the disk, behind the window's back. If the window later saved from what
    // it had read before, Key=kept would be lost.
    TIsolatedUser::WriteFile(Ini(), text + "\n[Other]\nKey=kept\n");
    std::string b = Write("b.js");
    Window->UpdateRecentList(b, false, false, false);
    EXPECT_TRUE(Window->FRecent.Changed);
    Window->SyncDesktopToFile();
    EXPECT_FALSE(Window->FRecent.Changed);
    text = TIsolatedUser::ReadFile(Ini());
    EXPECT_NE(text.find("Key=kept"), std::string::npos);
    // The newest file stands at index 0 of the list.
    EXPECT_NE(text.find("0=" + b), std::string::npos);
    // An unchanged file is not read again.
    Window->FRecent.Files = {"/in/memory.js"};
    Window->SyncDesktopFromFile();
    EXPECT_EQ(Window->FRecent.Files, (TStrArray{"/in/memory.js"}));
    // Another writer: its lists come in on activation.
    std::string c = Write("c.js");
    SetFileDateTime(Ini(), Window->SettingsFileAge() + 1);
    TIsolatedUser::WriteFile(Ini(), "[OpenFiles]\n0=" + c + "\n");
    Window->SyncDesktopFromFile();
    EXPECT_EQ(Window->FRecent.Files, (TStrArray{c}));
    Window->RebuildRecentPopup();
    EXPECT_EQ(Window->RecentPopup()->actions().back()->text().toStdString(), c);

    // 13 comes after the lists; nothing while a close-all runs.
    bool listsThere = false;
    int saved = 0;
    // The data of event 13 is the settings file being saved. Looking for the section from inside
    // the handler proves the order, which a look after the save could not.
    RegisterAppEvent(13, AppEventProc(this, "saved", [&](void* data, bool&, int&) {
                         ++saved;
                         listsThere = static_cast<IFPIniFileUTF8*>(data)->SectionExists("OpenFiles");
                     }));
    Window->SaveDesktopNow();
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(listsThere);
    Window->FClosingAll = true;
    Window->SaveDesktopNow();
    Window->FClosingAll = false;
    // Still 1 from the first save: the attempt during FClosingAll ended before it got to event 13.
    EXPECT_EQ(saved, 1);
}

class TCountingWindow : public TCustomMainForm {
public:
    int BusyChanges = 0;
    // Only counts the calls, which separates real changes of state from nested BeginBusy and
    // EndBusy pairs.
    void BusyStateChanged() override { ++BusyChanges; }
};

TEST_F(WindowLifeTest, BusyStateAndPrompts) {
    Window.reset();
    // Window owns the object; this pointer only gives access to the counter and is good for as
    // long as Window holds it.
    auto* counting = new TCountingWindow;
    Window.reset(CreateMainWindow([counting] { return counting; }));
    Window->BeginBusy();
    Window->BeginBusy();
    Window->EndBusy();
    // Two begins and one end make a single change, from 0 to 1. The inner pair moves the count
    // from 1 to 2 and back without a call.
    EXPECT_EQ(counting->BusyChanges, 1);
    Window->EndBusy();
    EXPECT_EQ(counting->BusyChanges, 2);
    // One end too many: the count stays at 0 and does not go negative, yet the change is reported
    // once more, which makes 3.
    Window->EndBusy();
    EXPECT_EQ(Window->BusyCount(), 0);
    EXPECT_EQ(counting->BusyChanges, 3);

    // While busy: a new tab goes last and is not activated.
    TTestFrame* a = Open(Write("a.js"));
    Open(Write("b.js"));
    Window->SetActiveChild(a);
    Window->BeginBusy();
    // Tab a is active and b follows it, so a place next to the active tab would show in the order;
    // c has to come after b.
    TTestFrame* c = Open(Write("c.js"));
    Window->EndBusy();
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"a.js", "b.js", "c.js"}));
    EXPECT_EQ(Active(), a);
    EXPECT_EQ(c->Count("Activated"), 0);

    // A modal dialog: the disk-change check is suspended and the cursor comes back after it.
    ShowWindow();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int during = -1;
    Qt::CursorShape shapeDuring = Qt::WaitCursor;
    QDialog dlg(Window.get());
    // exec() does not return while the dialog is up, so the look at the state is queued and runs
    // in the dialog's own event loop, which it then ends.
    QTimer::singleShot(0, &dlg, [&] {
        during = IgnoreDiskChangesCount();
        shapeDuring = QApplication::overrideCursor()->shape();
        dlg.accept();
    });
    dlg.exec();
    QApplication::processEvents();
    EXPECT_EQ(during, 1);
    EXPECT_EQ(shapeDuring, Qt::ArrowCursor);
    EXPECT_EQ(IgnoreDiskChangesCount(), 0);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Takes away the test's own wait cursor, so that later tests start without an override.
    QApplication::restoreOverrideCursor();
}

class TPoster : public TThread {
public:
    std::function<void()> Body;

protected:
    // Body runs on the new thread and must be set before Start. The tests join the thread before
    // the locals that Body refers to go away.
    void Execute() override { Body(); }
};

TEST_F(WindowLifeTest, WindowCommandsFromAWorker) {
    std::string a = Write("a.js", "A");
    std::string tmpl = Write("tmpl/Page.html", "<p>");
    auto post = [](intptr_t cmd, TMsgParam arg) {
        TPoster worker;
        worker.Body = [cmd, arg] { PostMainFormMessage(WM_USER, cmd, arg); };
        worker.Start();
        worker.WaitFor();
        // A posted command only waits in a queue when the worker ends. The main thread runs the
        // queue here until it is empty, so the effects can be checked right after post returns.
        while (CheckSynchronize()) {}
    };
    auto send = [](intptr_t cmd, TMsgParam arg) {
        intptr_t result = 0;
        TPoster worker;
        worker.Body = [&] { result = SendMainFormMessage(WM_USER, cmd, arg); };
        worker.Start();
        // Unlike post, nothing is pumped afterwards: the sending worker can finish only once its
        // command has run, so the main thread has to serve it during this wait. Only then is
        // result read.
        worker.WaitFor();
        return result;
    };
    post(1, {});
    EXPECT_TRUE(Window->isVisible());
    post(8, intptr_t(1));
    EXPECT_TRUE(Window->FContextHelpAvailable);
    intptr_t doc = send(10, TMsgParam::Text(a));
    TCustomChildFrame* fa = Window->FindChildByFileName(a);
    ASSERT_TRUE(fa);
    // The number is the address of the ICustomChildForm part, which can differ from the frame's
    // own address; hence the static_cast before the comparison.
    EXPECT_EQ(doc, reinterpret_cast<intptr_t>(static_cast<ICustomChildForm*>(fa)));
    EXPECT_EQ(Window->FRecent.Files.size(), 1u);
    EXPECT_EQ(send(10, TMsgParam::Text(a)), doc) << "an open file: its frame";
    std::string b = Write("b.js");
    send(11, TMsgParam::Text(b));
    EXPECT_TRUE(Window->FindChildByFileName(b));
    EXPECT_EQ(Window->FRecent.Files.size(), 1u) << "11 records nothing";
    // 12 takes the file as a template: the new document gets its text and its extension but not
    // its name, so Page.html leads to Untitle1.html.
    post(12, TMsgParam::Text(tmpl));
    EXPECT_EQ(Active()->Caption(), "Untitle1.html");
    EXPECT_EQ(Active()->Text, "<p>");
    // 14 activates a tab by index; 0 is a.js, which was opened first.
    post(14, intptr_t(0));
    EXPECT_EQ(Active(), fa);
    // The typed change gives 17 something to back up. The backup is then found in the temporary
    // ini under the full name of the document.
    static_cast<TTestFrame*>(fa)->Type("+");
    post(17, TMsgParam::Text(a));
    EXPECT_FALSE(IniReadString(TempIniFileName(), "TempBackup", a, "").empty());
    post(40, TMsgParam::Text("information"));
    EXPECT_EQ(Messages.back(), "information");
    int notices = TCustomMainForm::PopupNoticeCount();
    post(42, TMsgParam::Text("notice"));
    EXPECT_EQ(TCustomMainForm::PopupNoticeCount(), notices + 1);
    size_t before = Messages.size();
    // An unknown command number is ignored, even with a text as its argument.
    post(77, TMsgParam::Text("x"));
    EXPECT_EQ(Messages.size(), before);
    // a.js is still modified, so closing through 99 asks about it; the answer No drops the change
    // and lets the window go.
    CheckListAnswer = [](TCheckListRequest&) { return int(mrNo); };
    post(99, {});
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(Window->GetChildCount(), 0);
}

class TFakeForeground : public IForegroundWindows {
public:
    // Stands for the system's window in front, so the test can follow the switch without a real
    // desktop.
    QWidget* Front = nullptr;
    QWidget* Foreground() override { return Front; }
    void SetForeground(QWidget* w) override { Front = w; }
};

TEST_F(WindowLifeTest, HotKeyGoesBackToTheWindowInFront) {
    TFakeForeground fg;
    QWidget other;
    fg.Front = &other;
    SetForegroundWindows(&fg);
    Window->WMHotKey(2);
    EXPECT_EQ(fg.Front, &other) << "only id 1 counts";
    Window->WMHotKey(1);
    EXPECT_EQ(fg.Front, Window.get());
    // The first press remembered the window that was in front; a press while the main window is in
    // front hands the place back to it.
    Window->WMHotKey(1);
    EXPECT_EQ(fg.Front, &other);
}

TEST_F(WindowLifeTest, ProjectEvents) {
    std::string root = Dir() + "/proj";
    ForceDirs(root + "/src");
    std::string project = Write("proj/p.orvpr", "{}");
    ASSERT_TRUE(OpenProjectFile(project));
    // 20: recorded at 5 and in the caption.
    EXPECT_EQ(Window->FRecent.Projects.front(), project);
    EXPECT_EQ(Window->windowTitle().toStdString(), "p: " + AppTitle);
    // 16: the dialog's folder relative to the project, only for a folder inside it.
    TJSONConfig settings;
    // The folder of the file name is made relative to the project's: /src/a.js below the root is
    // stored as "src".
    Window->OpenDialog->FileName = root + "/src/a.js";
    Window->OpenDialog->FilterIndex = 2;
    FireAppEvent(16, &settings);
    EXPECT_EQ(settings.ReadString("/OpenDlgInitDir", ""), "src");
    EXPECT_EQ(settings.ReadInteger("/OpenDlgFilter", 0), 2);
    TJSONConfig other;
    Window->OpenDialog->FileName = "/elsewhere/a.js";
    Window->OpenDialog->FilterIndex = 0;
    FireAppEvent(16, &other);
    // The default "-" comes back, so for a folder outside the project the key is not written at
    // all.
    EXPECT_EQ(other.ReadString("/OpenDlgInitDir", "-"), "-");
    // A value of 3 left from before must vanish when the dialog's filter index is 0, as it is now;
    // the -1 below shows that the key was removed and not set to 0.
    settings.WriteInteger("/OpenDlgFilter", 3);
    FireAppEvent(16, &settings);
    EXPECT_EQ(settings.ReadInteger("/OpenDlgFilter", -1), -1);
    // 19: both back, the file name cleared.
    settings.WriteInteger("/OpenDlgFilter", 2);
    Window->OpenDialog->FileName = "/x/y.js";
    FireAppEvent(19, &settings);
    // The way back from event 16: the stored "src" is joined to the project's folder again.
    EXPECT_EQ(Window->OpenDialog->InitialDir, root + "/src");
    EXPECT_EQ(Window->OpenDialog->FilterIndex, 2);
    EXPECT_EQ(Window->OpenDialog->FileName, "");
    // 17: desktop saved, project at the top, documents closed without a question.
    TTestFrame* a = Open(Write("a.js"));
    // The change would normally raise a question on closing; the empty Messages and CheckLists
    // below show that none came.
    a->Type("x");
    // Pushes the project off the top, so its return to the front can only come from the close.
    Window->FRecent.Projects.insert(Window->FRecent.Projects.begin(), "/other.orvpr");
    FreeActiveProject();
    EXPECT_EQ(Window->FRecent.Projects.front(), project);
    EXPECT_EQ(Window->GetChildCount(), 0);
    EXPECT_TRUE(Messages.empty());
    EXPECT_TRUE(CheckLists.empty());
    EXPECT_TRUE(CheckFileExists(Ini()));
}

TEST_F(WindowLifeTest, OtherInstance) {
    std::string a = Write("a.js");
    // Another start hands over its arguments as they were typed. The switch "-x" opens no tab, as
    // the count of 1 further down confirms.
    Window->HandleOtherInstance({a, "-x"});
    EXPECT_TRUE(Window->FindChildByFileName(a));
    EXPECT_TRUE(Window->isVisible());
    Window->HandleOtherInstance({Dir() + "/missing.js"});
    EXPECT_EQ(Window->GetChildCount(), 1);
    // A project file is not opened straight away but leads to a question, which this answer turns
    // down.
    Answers = {mrCancel};
    Window->HandleOtherInstance({Write("p.orvpr", "{}")});
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("Open as project?"), std::string::npos);
}

class TFakeLink : public IInstanceLink {
public:
    // What Start reports, fixed in advance, so a test can play each kind of start without a second
    // process.
    TInstanceStart Answer;
    bool Other;
    TFakeLink(TInstanceStart answer, bool other) : Answer(answer), Other(other) {}
    TInstanceStart Start(bool) override { return Answer; }
    bool OtherInstanceRunning() override { return Other; }
};

TEST_F(WindowLifeTest, Closing) {
    ShowWindow();
    TTestFrame* a = Open(Write("a.js"));
    a->Type("x");
    // Cancel keeps the window.
    CheckListAnswer = [](TCheckListRequest&) { return int(mrCancel); };
    Window->close();
    EXPECT_TRUE(Window->isVisible());
    // A refused close must take its flags back, or the window would go on as if it were ending.
    EXPECT_EQ(AppState.load() & (asCloseQuery | asTerminating), 0);
    std::vector<std::string> seen;
    RegisterAppEvents(AppEventIdProc(this, "close",
                                     [&](void*, bool&, int&, int id) {
                                         // (less the flag that a project was ever opened)
                                         seen.push_back(std::to_string(id) + ":" +
                                                        std::to_string(AppState.load() & ~asProjectOpen));
                                     }),
                      {4, 6});
    CheckListAnswer = [](TCheckListRequest&) { return int(mrNo); };
    // Set beforehand, so the check after closing shows whether the close cleared it.
    DeleteTempFilesAtExit.store(true);
    EXPECT_TRUE(Window->close());
    ASSERT_EQ(seen.size(), 2u);
    // At event 4 the close is still only being asked about. By event 6 the program counts as
    // terminating and the window as freed.
    EXPECT_EQ(seen[0], "4:" + std::to_string(asWindowUp | asCloseQuery));
    EXPECT_EQ(seen[1], "6:" + std::to_string(asWindowUp | asCloseQuery | asTerminating | asWindowFreed));
    EXPECT_TRUE(DeleteTempFilesAtExit.load()) << "alone and not a new window";
    EXPECT_EQ(IniReadInteger(Ini(), "frmMain", "Width", -1), Window->width());
    EXPECT_EQ(Window->GetChildCount(), 0);

    // Another live instance keeps the shared temporary folder.
    Window.reset();
    // The first close left its terminating flags in AppState, and the next window must not start
    // under them.
    AppState.store(0);
    SetInstanceLinkFactory([](TOtherInstanceHandler) {
        return std::make_unique<TFakeLink>(TInstanceStart::ExtraWindow, true);
    });
    Window.reset(CreateMainWindow());
    Window->close();
    EXPECT_FALSE(DeleteTempFilesAtExit.load());
    // The second close cleared this process-wide flag; it is set again so that the change does not
    // reach other tests.
    DeleteTempFilesAtExit.store(true);
}

TEST_F(WindowLifeTest, AHandedOverStartLeavesTheRunningWindowsFilesAlone) {
    std::string a = Write("a.js", "auto");
    std::string backup = Write("a-backup.js", "saved");
    // The file and its backup differ in text: if a start put the backup back, a.js would read
    // "saved" instead of "auto".
    IniWriteString(TempIniFileName(), "TempBackup", a, backup);
    std::string scratch = Write("scratch.js", "");
    IniWriteString(TempIniFileName(), "NewFiles", "Untitle1.js", scratch);
    Window.reset();
    SetInstanceLinkFactory([](TOtherInstanceHandler) {
        return std::make_unique<TFakeLink>(TInstanceStart::HandedOver, true);
    });
    // After a handover no window is made, so a caller has to expect null from CreateMainWindow.
    EXPECT_EQ(CreateMainWindow(), nullptr);
    // An extra window beside a running one: the same.
    SetInstanceLinkFactory([](TOtherInstanceHandler) {
        return std::make_unique<TFakeLink>(TInstanceStart::ExtraWindow, true);
    });
    Window.reset(CreateMainWindow());
    ASSERT_TRUE(Window);
    EXPECT_EQ(TIsolatedUser::ReadFile(a), "auto");
    EXPECT_TRUE(CheckFileExists(backup));
    EXPECT_TRUE(CheckFileExists(scratch));
}

TEST_F(WindowLifeTest, Notices) {
    int before = TCustomMainForm::PopupNoticeCount();
    Window->ShowTrayNotice("", 1);
    EXPECT_EQ(TCustomMainForm::PopupNoticeCount(), before);
    Window->ShowTrayNotice("Hello", 1);
    ASSERT_EQ(TCustomMainForm::PopupNoticeCount(), before + 1);
    // Looks among the visible top-level widgets only, so a notice that was hidden but not yet
    // freed is not found.
    auto find = [](const char* text) {
        TqxPopupNotifier* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TqxPopupNotifier*>(w); p && p->isVisible() && p->Text() == text) found = p;
        return found;
    };
    TqxPopupNotifier* n = find("Hello");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->Title().toStdString(), AppTitle);
    EXPECT_EQ(n->Text().toStdString(), "Hello");
    ASSERT_TRUE(n->Timer());
    EXPECT_EQ(n->Timer()->interval(), 10000);
    // Its timer hides it; the next idle pass frees it.
    QMetaObject::invokeMethod(n->Timer(), "timeout");
    EXPECT_FALSE(n->isVisible());
    // Hidden notices still count. The object therefore outlives the signal of its own timer and is
    // destroyed only in the idle pass that follows.
    EXPECT_EQ(TCustomMainForm::PopupNoticeCount(), before + 1);
    RunIdleHandlers();
    EXPECT_EQ(TCustomMainForm::PopupNoticeCount(), before);
    // A click hides one too.
    Window->ShowPopupNotice("Click", "Title", 0, 10, 10);
    n = find("Click");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->Title().toStdString(), "Title");
    // A time of 0 means no timer, so this notice stays until it is clicked.
    EXPECT_FALSE(n->Timer());
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(n, &click);
    // This pass frees the notice, so n points to nothing valid from here on.
    RunIdleHandlers();
    EXPECT_EQ(TCustomMainForm::PopupNoticeCount(), before);
    // From a worker: nothing.
    TPoster worker;
    worker.Body = [this] { Window->ShowPopupNotice("worker", "", 0, 0, 0); };
    worker.Start();
    worker.WaitFor();
    EXPECT_EQ(TCustomMainForm::PopupNoticeCount(), before);
}

TEST_F(WindowLifeTest, ShiftOnACloseButtonForgetsTheFile) {
    std::string a = Write("a.js");
    TTestFrame* f = Open(a);
    // The same path stands in both lists, so the test can tell whether each is cleaned; /x.js has
    // to stay.
    Window->FRecent.Files = {a, "/x.js"};
    Window->FRecent.Projects = {a};
    SetShiftKeyHook([] { return true; });
    Window->pc1CloseTabClicked(Window->SheetOf(f));
    EXPECT_EQ(Window->GetChildCount(), 0);
    EXPECT_EQ(Window->FRecent.Files, (TStrArray{"/x.js"}));
    EXPECT_TRUE(Window->FRecent.Projects.empty());
}

TEST_F(WindowLifeTest, ErrorsOfHandlersAreShownOnceAtATime) {
    std::vector<std::string> logged;
    // The hook refers to the local vector and the fixture's TearDown does not remove it, so the
    // last line of this test has to.
    SetErrorLogHook([&](const std::string& t) { logged.push_back(t); });
    Window->HandleAppException(Exception("broken"));
    EXPECT_EQ(Messages, (std::vector<std::string>{"broken"}));
    EXPECT_EQ(logged, (std::vector<std::string>{"broken"}));
    // While the program is ending, an error is still logged but no longer shown: the log grows to
    // 2 and Messages stays at 1.
    AppState.fetch_or(asTerminating);
    Window->HandleAppException(Exception("late"));
    EXPECT_EQ(Messages.size(), 1u);
    EXPECT_EQ(logged.size(), 2u);
    AppState.store(0);
    SetErrorLogHook(nullptr);
}

// A frame whose widget is an editor with a lexer adapter, as the text frame has.
class TEditorFrame : public TTestFrame {
public:
    // The pointer to the adapter is not kept here: it goes away together with the editor, which
    // the live count at the end of the test confirms.
    TEditorFrame() : FEditor(new TSourceEditor) { new TSynLexerAdapter(*FEditor, nullptr); }
    ~TEditorFrame() override { delete FEditor; }
    QWidget* GetWidget() override { return FEditor; }

private:
    TSourceEditor* FEditor;
};

TEST_F(WindowLifeTest, HighlightersStayWhileAnEditorLives) {
    int adapters = TSynLexerAdapter::LiveCount();
    TCustomChildFrame* f = TCustomChildFrame::CreateChildOf<TEditorFrame>(Write("a.js"));
    IPtr<ICustomChildForm> held(f);
    // Gives up the reference the frame has held on itself since its creation, which leaves held as
    // the one that keeps it alive.
    f->ReleaseSelfReference();
    EXPECT_EQ(TSynLexerAdapter::LiveCount(), adapters + 1);
    // The frame is held on purpose, so the wait for its release must run out; 20 ms keeps that
    // short. The long limit is set again before the second shutdown.
    TCustomChildFrame::SetFramesReleaseTimeout(20);
    // release() gives the window away to the shutdown, so Window is empty afterwards. False
    // reports that a frame was still alive.
    EXPECT_FALSE(ShutDownMainWindow(Window.release()));
    TCustomChildFrame::SetFramesReleaseTimeout(60000);
    // Dropping the last reference destroys the frame, with it the editor, and with that the
    // adapter, so the count falls back to where it began.
    held = nullptr;
    EXPECT_EQ(TSynLexerAdapter::LiveCount(), adapters);
    Window.reset(CreateMainWindow());
    // With no frame held any more, the same call succeeds.
    EXPECT_TRUE(ShutDownMainWindow(Window.release()));
}

}  // namespace
}  // namespace orvik::test
