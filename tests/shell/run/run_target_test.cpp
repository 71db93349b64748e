#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <thread>

#include "codemodel/files/parsed_file.h"
#include "codemodel/store/file_items_intf.h"
#include "debug/framework/debug_events.h"
#include "foundation/threads/thread.h"
#include "editor/gui/debugging/debug_support_plugin.h"
#include "foundation/files/files.h"
#include "shell/gui/main_window/main_window_hooks.h"
#include "shell/gui/run/run_target_hooks.h"
#include "shell/run/run_window.h"
#include "widgets/controls/history_combo.h"

namespace orvik::test {
namespace {

using RunTargetTest = RunWindowTest;

// One window is carried through the whole life of a target, so each block builds on the state the
// one before left: t, then b, then a as the main file, a closed and opened again, and at last no
// target.
TEST_F(RunTargetTest, TheTargetFollowsTheActiveTabUntilAMainFileIsSet) {
    TfmeChild* a = Open(Write("a.js"));
    TfmeChild* b = Open(Write("b.js"));
    TfmeChild* t = Open(Write("notes.txt"));
    ASSERT_TRUE(a && b && t);
    ASSERT_TRUE(a->CanRun() && a->CanDebug());
    // t was opened last and is therefore active. It becomes the target although it cannot be run;
    // only CanRun tells the two cases apart.
    EXPECT_EQ(Run->Info().Frame, t);
    EXPECT_FALSE(Run->Info().CanRun);
    EXPECT_EQ(TabImage(t), -1) << "a file that cannot run has no mark";
    Window->SetActiveChild(b);
    EXPECT_EQ(Run->Info().FileName, b->GetFileName());
    EXPECT_FALSE(Run->Info().IsMain);
    EXPECT_EQ(TabImage(b), imgDebug);
    // The pair holds the Debug image first and the Run image second.
    EXPECT_EQ(ActionImages(), std::make_pair(imgDebug, imgRun));
    Window->UpdateActions();
    EXPECT_TRUE(Run->actActiveDocIsMain->isChecked());
    EXPECT_TRUE(Run->actSetActiveDocAsMain->isEnabled());
    // The data module edits the target's run arguments; they stay with their frame.
    Window->SetActiveChild(a);
    // Run arguments live both in the frame and in the data module. They are set on b while a is
    // active, so activating b has to load "--one" into the module; leaving b then has to store the
    // edited "--two" back. The empty text at a shows that b's arguments do not leak into the next
    // target.
    b->RunArgs = "--one";
    Window->SetActiveChild(b);
    EXPECT_EQ(Window->Dbg->GetRunArgs(), "--one");
    Window->Dbg->SetRunArgs(std::string("--two"));
    Window->SetActiveChild(a);
    EXPECT_EQ(b->RunArgs, "--two");
    EXPECT_EQ(Window->Dbg->GetRunArgs(), "");
    EXPECT_EQ(Run->Info().Frame, a);
    EXPECT_EQ(TabImage(b), -1);

    // The main file stays through tab changes, its save and its close.
    Run->actSetActiveDocAsMain->Execute();
    EXPECT_TRUE(Run->Info().IsMain);
    // Both action images change to their main-file forms together with the tab's mark, so the user
    // can tell a fixed target from one that follows the tabs.
    EXPECT_EQ(ActionImages(), std::make_pair(imgDebugMain, imgRunMain));
    EXPECT_EQ(TabImage(a), imgDebugMain);
    Window->UpdateActions();
    EXPECT_FALSE(Run->actActiveDocIsMain->isChecked());
    // From here on the active document (b) and the target (a) differ, which the save and close
    // steps below need to tell the two apart.
    Window->SetActiveChild(b);
    EXPECT_EQ(Run->Info().Frame, a);
    EXPECT_EQ(Window->GetMainFileName(), std::string()) << "the base keeps no name of its own";
    EXPECT_EQ(Run->GetMainFileName(), a->GetFileName());
    ASSERT_TRUE(a->SaveToFile(a->GetFileName(), true));
    Run->ChildSaved(a);
    EXPECT_EQ(Run->Info().Frame, a);
    Run->ChildSaved(b);
    EXPECT_EQ(Run->Info().Frame, a) << "another frame's save leaves the main file";
    // The name is copied before the close, since the frame must not be used afterwards.
    const std::string aName = a->GetFileName();
    ASSERT_TRUE(Window->CloseChildFrame(a, false));
    EXPECT_EQ(Run->Info().FileName, aName);
    EXPECT_TRUE(Run->Info().IsMain);
    // A closed main file leaves a target with a name and its mark but no frame, so code that reads
    // Info() has to allow for a null Frame while IsMain is true.
    EXPECT_EQ(Run->Info().Frame, nullptr);
    // The new frame is matched to the target by its file name; no call sets the target again.
    TfmeChild* again = Open(aName);
    EXPECT_EQ(Run->Info().Frame, again) << "a frame that shows the main file becomes its frame";

    // The Run command runs the main file (the data module gets its name before the run).
    Window->SetActiveChild(b);
    // b is active while the closed and reopened file is the main one, so a log entry with b's name
    // would mean that the command took the active document. 2001 is the first command that the
    // fixture defines for "js".
    Window->Dbg->UpdateActions();
    Window->Dbg->actDebugRun1->Execute();
    EXPECT_EQ(Window->Dbg->MainFile, aName);
    EXPECT_EQ(*Log, (std::vector<std::string>{"nodejs_8 run " + aName + " 2001"}));

    // "Main File Is Active Document" and a closing project clear the mark.
    Run->actActiveDocIsMain->Execute();
    EXPECT_FALSE(Run->Info().IsMain);
    EXPECT_EQ(Run->Info().Frame, b);
    // b is marked again so that the closing project has a mark to remove. Afterwards even the file
    // name is empty, although b is still open and active.
    Run->actSetActiveDocAsMain->Execute();
    FireAppEvent(AppEventProjectClosing);
    EXPECT_TRUE(Run->Info().FileName.empty());
    EXPECT_FALSE(Run->Info().IsMain);
}

// Here the target is set by path instead of by frame: first a file on disk that no tab shows, then
// one that does not exist.
TEST_F(RunTargetTest, MainFilesThatAreNotOpenOrMissing) {
    TfmeChild* b = Open(Write("b.js"));
    const std::string closed = Write("c.js");
    Run->SetActiveRunFile(closed, true, true);
    EXPECT_EQ(Run->Info().FileName, closed);
    // CanRun and CanDebug hold with no frame open, so they must not depend on a document being
    // loaded.
    EXPECT_TRUE(Run->Info().IsMain && Run->Info().CanRun && Run->Info().CanDebug);
    EXPECT_EQ(Run->Info().Frame, nullptr);
    EXPECT_EQ(ActionImages(), std::make_pair(imgDebugMain, imgRunMain));
    // No tab may carry a mark here, not even that of the active b, because the main file has no
    // tab.
    for (int i = 0; i < Window->GetChildCount(); ++i) EXPECT_EQ(Run->TabImage(i), -1);

    Run->SetActiveRunFile(Dir + "/gone.js", true, true);
    EXPECT_EQ(Run->Info().Frame, b) << "a missing file falls back to the active document";
    EXPECT_FALSE(Run->Info().IsMain);

    // Nothing changes while a session runs.
    DebuggerManager().SetActiveDebugger(Node);
    // While Node is the active debugger and running, both ways of changing the target are refused:
    // by path and by a null frame. Frame stays at b, where the missing file left it.
    Node->SetRunningOnly(true);
    Run->SetActiveRunFile(closed, true, true);
    Run->SetRunTarget(nullptr, false, true);
    EXPECT_EQ(Run->Info().Frame, b);
    Node->SetRunningOnly(false);
}

// Depends on the fixture's file types: "html" has CanRunOnServer="1" and "js" does not, so moving
// the target from the page to the script must empty the server text.
TEST_F(RunTargetTest, AServedTypeChoosesTheServerPath) {
    TfmeChild* page = Open(Write("index.html", "<p>x</p>\n"));
    ASSERT_TRUE(page && page->CanRun());
    // An item with nothing after "=" serves any file of the project.
    auto project = std::make_shared<TProjectBase>();
    // The project root is the page's own folder, which puts the page inside the project.
    project->SetRootDir(GetFileDir(page->GetFileName()));
    SetActiveProject(project);
    Window->Dbg->AddServerPath("http://localhost:8000=", "none");
    Window->Dbg->SelectServerPath(std::string());
    Window->Run->RefreshRunTarget();
    EXPECT_EQ(Window->Dbg->GetServerText(), "http://localhost:8000/=");
    Open(Write("a.js"));
    EXPECT_EQ(Window->Dbg->GetServerText(), "") << "a script is not served";
    SetActiveProject(nullptr);
}

TEST_F(RunTargetTest, CaptionsUpdateOnTheMainThread) {
    Open(Write("a.js"));
    QToolButton* button = Window->Dbg->RunButton;
    // The text is trimmed because SetRunButtonCaption pads short captions to reach a minimum
    // width.
    EXPECT_TRUE(button->text().trimmed().startsWith("Node")) << button->text().toStdString();
    // "x" serves as a marker: as long as the button shows it, no caption update has run.
    button->setText("x");
    std::thread worker([this] { Run->RequestRunCaptionsUpdate(1); });
    // Joining first makes the next check meaningful: the request has been made in full, and the
    // text is still "x" because the update is queued and not because the worker is slow.
    worker.join();
    EXPECT_EQ(button->text(), "x") << "a worker's request waits for the main thread";
    // Queued calls run inside CheckSynchronize on this thread; the loop goes on until none is
    // left.
    while (CheckSynchronize()) {}
    EXPECT_TRUE(button->text().trimmed().startsWith("Node"));
    button->setText("x");
    // The argument is a bit mask. With 1 the captions were updated above; 0 has no bit set, so the
    // call leaves the marker in place.
    Run->RequestRunCaptionsUpdate(0);
    EXPECT_EQ(button->text(), "x") << "without bit 0 nothing";
}

// Two Ctrl+presses count as a double click when they are close enough in time: 1000 and 1400 (400
// ms) toggle the mark, 2000 and 2600 (600 ms) do not. The press at 2600 counts as a new first
// press, so the one at 2900, 300 ms later, toggles the mark off.
TEST_F(RunTargetTest, CtrlDoubleClickTogglesTheMainFileOnTheActiveTab) {
    TfmeChild* a = Open(Write("a.js"));
    TfmeChild* b = Open(Write("b.js"));
    const int active = TabOf(b), inactive = TabOf(a);
    auto press = [&](int tab, uint64_t at) {
        // The fixture's TickSource returns Ticks, so setting it is all it takes to let time pass;
        // nothing here waits.
        Ticks = at;
        Run->pc1MouseDown(Qt::LeftButton, Qt::ControlModifier, tab);
    };
    press(active, 1000);
    press(active, 1400);
    EXPECT_TRUE(Run->Info().IsMain);
    press(active, 2000);
    press(active, 2600);
    EXPECT_TRUE(Run->Info().IsMain) << "the second press came after 600 ms";
    press(active, 2900);
    EXPECT_FALSE(Run->Info().IsMain) << "the late press opened a new window";
    // Only 100 ms apart, so it is the inactive tab and not the timing that makes these two presses
    // count for nothing.
    press(inactive, 5000);
    press(inactive, 5100);
    EXPECT_FALSE(Run->Info().IsMain);
    EXPECT_EQ(Run->Info().Frame, b);
    // Without Ctrl, or with another button, nothing.
    Ticks = 8000;
    // Ticks stays at 8000 for these four presses, which rules out a long gap as the reason that
    // nothing toggles.
    Run->pc1MouseDown(Qt::LeftButton, Qt::NoModifier, active);
    Run->pc1MouseDown(Qt::LeftButton, Qt::NoModifier, active);
    Run->pc1MouseDown(Qt::RightButton, Qt::ControlModifier, active);
    Run->pc1MouseDown(Qt::RightButton, Qt::ControlModifier, active);
    EXPECT_FALSE(Run->Info().IsMain);
}

TEST_F(RunTargetTest, DropDownMenusFollowTheFileTypesCommands) {
    TfmeChild* a = Open(Write("a.js"));
    QMenu* popup = Window->Dbg->RunDropDownMenu;
    // The first flag picks the Run menu (true) or the Debug menu (false); the second says that the
    // menu is shown by itself and not from its button. The command whose params hold "%input%"
    // gets a "?" after its caption, and the default command is checked.
    Run->RunButtonDropDown(popup, true, false);
    EXPECT_EQ(Items(popup), (std::vector<std::string>{"[x]Node", "Node with input   ?", "-", "Set Default", "-",
                                                      "Customize"}));
    QMenu* setDefault = Item(popup, "Set Default")->menu();
    ASSERT_TRUE(setDefault);
    EXPECT_EQ(Items(setDefault), (std::vector<std::string>{"[x]Node", "Node with input   ?"}));

    // Shift+click stores the default and runs it.
    SetShiftKeyHook([] { return true; });
    static_cast<TqxMenuItem*>(Item(popup, "Node with input   ?"))->trigger();
    SetShiftKeyHook(nullptr);
    TCommandInfo def;
    // The default moves from 2001 to 2002, and the same click also runs 2002, as the log shows.
    ASSERT_TRUE(DebuggerManager().GetDefaultCommand(true, 11, def));
    EXPECT_EQ(def.Id, 2002);
    EXPECT_EQ(*Log, (std::vector<std::string>{"nodejs_8 run " + a->GetFileName() + " 2002"}));
    std::string caption;
    // "Node with input" has 15 characters, of which the first 12 remain: "Node with in". The
    // button may shorten that further to fit its width, so its text is only compared as a
    // beginning of the caption.
    DebuggerManager().GetRunCaption(true, 11, true, caption);
    EXPECT_EQ(caption, "Node with in") << "cut at 12 characters; asking for input leaves the caption";
    EXPECT_TRUE(caption.starts_with(Window->Dbg->RunButton->text().toStdString())) << "cut to the button's width";

    // Shown by itself: no command that asks, no Set Default, no Customize; the drop-down call
    // that the popup's showing makes is ignored.
    Run->RunButtonDropDown(popup, true, true);
    EXPECT_EQ(Items(popup), (std::vector<std::string>{"Node"}));
    EXPECT_FALSE(Run->RunDropDownGuard()) << "the popup's own call was taken as the one to skip";
    popup->hide();

    // The Debug menu of a type with one command: no Set Default, still Customize.
    QMenu* debugPopup = Window->Dbg->DebugDropDownMenu;
    Run->RunButtonDropDown(debugPopup, false, false);
    EXPECT_EQ(Items(debugPopup), (std::vector<std::string>{"[x]Node debug", "-", "Customize"}));
    // The file must be missing at this point, or the checks below would not show that Customize
    // creates it.
    ASSERT_FALSE(CheckFileExists(DebugCfgFileName()));
    Item(debugPopup, "Customize")->trigger();
    EXPECT_EQ(Window->ActiveChild()->GetFileName(), DebugCfgFileName()) << "a missing file is made first";
    EXPECT_EQ(TIsolatedUser::ReadFile(DebugCfgFileName()),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config>\n</Config>\n");
    // Customize made the configuration file the active document. Going back to a gives the next
    // menu a JavaScript target again.
    Window->SetActiveChild(a);
    Run->RunButtonDropDown(popup, true, false);
    Item(popup, "Customize")->trigger();
    EXPECT_EQ(Window->ActiveChild()->GetFileName(), GetFileTypesXmlPath());
}

// Node is marked as running before the menu is built. Run stays possible and its log entry gets
// "side" at the end, while Debug is both disabled and without effect.
TEST_F(RunTargetTest, ARunDuringASessionIsASideRun) {
    TfmeChild* a = Open(Write("a.js"));
    QMenu* popup = Window->Dbg->RunDropDownMenu;
    Node->SetRunningOnly(true);
    Run->RunButtonDropDown(popup, true, false);
    static_cast<TqxMenuItem*>(Item(popup, "[x]Node" == std::string() ? "" : "Node"))->trigger();
    EXPECT_EQ(*Log, (std::vector<std::string>{"nodejs_8 run " + a->GetFileName() + " 2001 side"}));
    EXPECT_FALSE(Node->IsSideRun()) << "the session's object is left alone";
    QMenu* debugPopup = Window->Dbg->DebugDropDownMenu;
    Run->RunButtonDropDown(debugPopup, false, false);
    QAction* debugItem = Item(debugPopup, "Node debug");
    ASSERT_TRUE(debugItem);
    EXPECT_FALSE(debugItem->isEnabled());
    // Qt does not trigger a disabled action, so OnClick is called directly to reach the handler's
    // own check. The log keeps the single entry of the side run.
    static_cast<TqxMenuItem*>(debugItem)->OnClick(static_cast<TqxMenuItem*>(debugItem));
    EXPECT_EQ(Log->size(), 1u) << "Debug does nothing during a session";
    Node->SetRunningOnly(false);
}

TEST_F(RunTargetTest, TheTypesOwnMenuSitsBeforeTheRunMenu) {
    auto* menu = new TqxMenuItem(Window.get());
    menu->setText("Node Tools");
    // The menu and its file type are set before the file is opened, because the change of target
    // is what puts the menu on the bar.
    Node->Menu = menu;
    Node->MenuFileType = 11;
    Open(Write("a.js"));
    QList<QAction*> bar = Window->GetMainMenu()->actions();
    ASSERT_TRUE(bar.contains(menu));
    EXPECT_EQ(bar.indexOf(menu) + 1, bar.indexOf(Window->Dbg->mnuRun));
    EXPECT_TRUE(menu->isVisible());
    Open(Write("b.html", "<p></p>"));
    EXPECT_FALSE(menu->isVisible()) << "it goes when the target's type changes";
    // Cleared while the window still exists: TearDown destroys the window before it clears the
    // debuggers, and Node would be left pointing to an item made for that window.
    Node->Menu = nullptr;
}

// The fixture does not install these hooks, so the test installs them and takes them out again
// before Run is destroyed.
TEST_F(RunTargetTest, TheWindowsHooksReachTheRunTarget) {
    InstallRunTargetHooks(*Run);
    TfmeChild* a = Open(Write("a.js"));
    TfmeChild* b = Open(Write("b.js"));
    // a becomes the main file while b is the active one, so the calls below can tell "keep the
    // main file" from "take the active document".
    Run->SetRunTarget(a, true, true);
    RunTargetHooks().SetActiveRunFile(true);
    EXPECT_EQ(Run->Info().Frame, a) << "the main file stays";
    RunTargetHooks().ClearRunTarget();
    EXPECT_TRUE(Run->Info().FileName.empty());
    RunTargetHooks().SetActiveRunFile(false);
    EXPECT_EQ(Run->Info().Frame, b) << "without a main file the active document";
    DebuggerManager().SetActiveDebugger(Node);
    Node->Interactive = true;
    Window->Dbg->MainFile = b->GetFileName();
    // The result comes from the window's handler for the event: 0 lets the start go on, 1 stops
    // it. The existing b.js passes and the missing gone.js does not.
    EXPECT_EQ(NotifyDebugEvent(deBeforeStart), 0);
    Window->Dbg->MainFile = Dir + "/gone.js";
    EXPECT_EQ(NotifyDebugEvent(deBeforeStart), 1);
    RemoveRunTargetHooks();
}

// A button whose width stops at 70 pixels.
class TCappedButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    // Caps the size hint so that padding the caption can no longer widen the button. Code that
    // adds spaces until a wider goal is reached must notice that the width has stopped growing, or
    // it would never end.
    QSize sizeHint() const override {
        QSize s = QToolButton::sizeHint();
        return QSize(std::min(s.width(), 70), s.height());
    }
};

// A caption is fitted from both sides: the long one is cut until the button is at most 90 pixels
// wide, and "R" is padded with spaces until it is at least 90.
TEST_F(RunTargetTest, RunButtonCaptionsAreKeptNearNinetyPixels) {
    QToolBar bar;
    bar.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* button = new QToolButton(&bar);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(Window->Dbg->ImageList()->Icon(imgRun));
    bar.addWidget(button);
    const std::string longCaption = "A very long caption of the default run command";
    TRunTarget::SetRunButtonCaption(button, longCaption);
    EXPECT_LT(button->text().size(), int(longCaption.size()));
    EXPECT_LE(button->sizeHint().width(), 90);
    TRunTarget::SetRunButtonCaption(button, "R");
    EXPECT_TRUE(button->text().startsWith("R "));
    EXPECT_GE(button->sizeHint().width(), 90);

    auto* capped = new TCappedButton(&bar);
    capped->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The goal of 90 pixels is out of reach at a hint of 70, so returning from this call at all is
    // part of what is tested.
    TRunTarget::SetRunButtonCaption(capped, "Go");
    EXPECT_TRUE(capped->text().startsWith("Go")) << "the loop ended at the capped width";
    EXPECT_EQ(capped->sizeHint().width(), 70);
}

// Starts each test with Node selected for the fixture's debug command 1001 and marked interactive,
// since a start that is not interactive is not checked. The layout and output hooks write into
// members of the fixture; these outlive the window, which the base TearDown destroys.
class DebugEventsTest : public RunWindowTest {
protected:
    void SetUp() override {
        RunWindowTest::SetUp();
        DebuggerManager().SelectDebugger(Node, false, 11, 1001);
        Node->Interactive = true;
        Run->Hooks.SetLayout = [this](const std::string& name) { Layouts.push_back(name); };
        Run->Hooks.ShowOutputWindow = [this] { ++OutputShown; };
    }
    std::vector<std::string> Layouts;
    int OutputShown = 0;
};

TEST_F(DebugEventsTest, BeforeStartVetoesWhatCannotRun) {
    struct Case {
        std::string File;
        bool Modified;
        intptr_t Result;
    };
    // Both files exist on disk. The one with "=" in its name is opened and edited, so it has
    // unsaved changes when the start is asked for.
    const std::string plain = Write("a.js"), unusable = Write("a=b.js");
    TfmeChild* frame = Open(unusable);
    frame->Editor()->insert("y");
    ASSERT_TRUE(frame->GetModified());
    Open(plain);
    // The expected answers are 1 for the missing file, 1 for the edited "a=b.js" and 0 for the
    // plain file that is open and unchanged.
    for (const Case& c : std::vector<Case>{{Dir + "/gone.js", false, 1}, {unusable, true, 1}, {plain, false, 0}}) {
        SCOPED_TRACE(c.File);
        Window->Dbg->MainFile = c.File;
        EXPECT_EQ(NotifyDebugEvent(deBeforeStart), c.Result);
    }
    // A file that is not open is opened.
    const std::string closed = Write("closed.js");
    Window->Dbg->MainFile = closed;
    EXPECT_EQ(NotifyDebugEvent(deBeforeStart), 0);
    EXPECT_TRUE(Window->FindChildByFileName(closed));
    // A run that is not interactive is neither checked nor vetoed; its file is not opened.
    Node->Interactive = false;
    const std::string other = Write("other.js");
    // The same missing file that gave 1 in the first case now gives 0, so the flag alone decides
    // whether the check is made.
    Window->Dbg->MainFile = Dir + "/gone.js";
    EXPECT_EQ(NotifyDebugEvent(deBeforeStart), 0);
    Window->Dbg->MainFile = other;
    EXPECT_EQ(NotifyDebugEvent(deBeforeStart), 0);
    EXPECT_FALSE(Window->FindChildByFileName(other));
}

TEST_F(DebugEventsTest, TheServerMappingGivesUrlAndRoot) {
    auto project = std::make_shared<TProjectBase>();
    project->SetRootDir(User.Tmp.Path() + "/proj/");
    SetActiveProject(project);
    Window->Dbg->MainFile = Write("a.js");
    // The text before "=" is the URL, the text after it a folder below the project root: "www"
    // under ".../proj/" gives the server root ".../proj/www/".
    Window->Dbg->ServerPathCombo->SetText("http://localhost:8080=www");
    EXPECT_EQ(NotifyDebugEvent(deBeforeStart), 0);
    EXPECT_EQ(Node->ServerUrl, "http://localhost:8080");
    EXPECT_EQ(Node->ServerRoot, User.Tmp.Path() + "/proj/www/");
    EXPECT_EQ(Node->SourcePaths, (std::vector<std::string>{"=" + User.Tmp.Path() + "/proj/"}));
    // With no "=" there is no folder part, so the root falls back to the project folder itself
    // instead of keeping "www" from the previous start.
    Window->Dbg->ServerPathCombo->SetText("http://localhost:9000");
    NotifyDebugEvent(deBeforeStart);
    EXPECT_EQ(Node->ServerUrl, "http://localhost:9000");
    EXPECT_EQ(Node->ServerRoot, User.Tmp.Path() + "/proj/") << "a bare URL serves the project folder";
}

// The file has three lines, so a pause at 2 or 3 can be shown and one at 40 lies past the end. The
// steps share one plugin, and each starts from the marks the last one left.
TEST_F(DebugEventsTest, PausesMarkTheLineOrStepAgain) {
    const std::string file = Write("a.js", "one();\ntwo();\nthree();\n");
    TfmeChild* frame = Open(file);
    ASSERT_TRUE(frame && frame->DebugPlugin());
    TDebugSupportPlugin* plugin = frame->DebugPlugin();
    Node->SetPausedAt(file, 2);

    NotifyDebugEvent(dePaused);
    ASSERT_TRUE(plugin->ExecutionMark());
    EXPECT_EQ(plugin->ExecutionMark()->Line, 2);
    // The caret moves to the paused line as well, so the user sees the place.
    EXPECT_EQ(frame->CaretPoint().Y, 2);

    // Past the end: the debugger steps again, in its step mode, and nothing is marked.
    Node->SetPausedAt(file, 40);
    // The mode is changed between the two pauses to show that the step repeats what the debugger
    // was doing: the log gets "step into" and then "step over".
    Node->StepMode = smStepInto;
    NotifyDebugEvent(dePaused);
    EXPECT_EQ(plugin->ExecutionMark(), nullptr);
    Node->SetPausedAt(file, 40);
    Node->StepMode = smStepOver;
    NotifyDebugEvent(dePaused);
    EXPECT_EQ(*Log, (std::vector<std::string>{"nodejs_8 step into", "nodejs_8 step over"}));

    // An exception past the end marks line 1 as the error line.
    Node->SetPausedAt(file, 40);
    NotifyDebugEvent(dePausedOnException);
    EXPECT_EQ(plugin->ErrorLine(), 1);

    // Resuming clears both marks.
    Node->SetPausedAt(file, 3);
    NotifyDebugEvent(dePaused);
    // Both kinds of mark exist at this point: the error line from the exception and the execution
    // mark from the pause at 3. A value of 0 means that there is no error line.
    NotifyDebugEvent(deResumed);
    EXPECT_EQ(plugin->ExecutionMark(), nullptr);
    EXPECT_EQ(plugin->ErrorLine(), 0);

    // The session's stop clears them (a side run sends no stop).
    NotifyDebugEvent(dePaused);
    EXPECT_TRUE(plugin->ExecutionMark());
    Window->Dbg->MainFile = file;
    NotifyDebugEvent(deStopped);
    EXPECT_EQ(plugin->ExecutionMark(), nullptr);
}

// A posted stop marks the line it carries: the debugger's own fields may move on before the event
// is delivered.
TEST_F(DebugEventsTest, APostedStopMarksTheLineItCarries) {
    const std::string file = Write("a.js", "one();\ntwo();\nthree();\n");
    TfmeChild* frame = Open(file);
    ASSERT_TRUE(frame && frame->DebugPlugin());
    TDebugSupportPlugin* plugin = frame->DebugPlugin();
    Node->SetPausedAt(file, 2);
    PostDebugEvent(dePaused);
    Node->SetPausedAt(file, 3);
    EXPECT_EQ(plugin->ExecutionMark(), nullptr) << "posted, not yet delivered";
    // The number of rounds is limited, so an event that never arrives fails the assertion below
    // instead of hanging the test.
    for (int i = 0; i < 100 && !plugin->ExecutionMark(); ++i) CheckSynchronize(10);
    ASSERT_TRUE(plugin->ExecutionMark());
    EXPECT_EQ(plugin->ExecutionMark()->Line, 2);
}

TEST_F(DebugEventsTest, StatesSwitchTheLayoutAndStartShowsTheOutput) {
    TfmeChild* a = Open(Write("a.js"));
    // Starting and Connected together ask for the "debug" layout just once; Stopped later asks for
    // the empty name.
    Node->PlayState(TDebuggerState::Starting, true);
    Node->PlayState(TDebuggerState::Connected, true);
    EXPECT_EQ(Layouts, (std::vector<std::string>{"debug"}));
    NotifyDebugEvent(deStarted);
    EXPECT_EQ(OutputShown, 0);
    // The same event showed nothing a moment ago. Redirect is what makes a start bring up the
    // output window.
    Node->Redirect = true;
    NotifyDebugEvent(deStarted);
    EXPECT_EQ(OutputShown, 1);
    Node->Redirect = false;
    Node->PlayState(TDebuggerState::Stopped, false);
    EXPECT_EQ(Layouts, (std::vector<std::string>{"debug", ""}));
    EXPECT_EQ(Run->Info().Frame, a);
    // A side run switches nothing.
    DebuggerManager().SetActiveDebugger(Chrome);
    Node->PlayState(TDebuggerState::Connected, true);
    Node->PlayState(TDebuggerState::Stopped, false);
    EXPECT_EQ(Layouts.size(), 2u);
}

TEST_F(DebugEventsTest, RefreshAsksEveryModelToCheckItsLinks) {
    TfmeChild* a = Open(Write("a.js"));
    TfmeChild* b = Open(Write("b.js"));
    std::vector<IPtr<ILangsFileItems>> stores;
    for (TfmeChild* f : {a, b}) {
        IPtr<ILangsFile> model;
        f->GetCodeModel(model);
        ASSERT_TRUE(model);
        IPtr<ILangsFileItems> items;
        model->GetItems(items);
        ASSERT_TRUE(items);
        // The flag is cleared first, so finding it set after the event proves that the event
        // reached this model. Two files are used to show that the event is not limited to the
        // active one.
        items->SetLinksChanged(false);
        stores.push_back(items);
    }
    NotifyDebugEvent(deRefreshEditors);
    for (auto& items : stores) EXPECT_TRUE(items->GetLinksChanged());
}

}  // namespace
}  // namespace orvik::test
