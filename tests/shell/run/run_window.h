// A main window for the run-target tests: the debugger data module and the run target wired the
// way the program's own window wires them, text frames as documents, and stand-in back-ends
// ("nodejs_8" runs and debugs JavaScript, "chrome" HTML) whose commands the test defines.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>

#include <memory>
#include <string>
#include <vector>

#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_events.h"
#include "debug/gui/dbg_module.h"
#include "documents/frames/main_form_messages.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/hooks/text_frame_hooks.h"
#include "documents/navigation/navigation_history.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "shell/gui/main_window/custom_main_form.h"
#include "shell/gui/main_window/keyboard_state.h"
#include "shell/gui/run/run_target.h"
#include "shell/gui/uiconfig/ui_menus.h"
#include "shell/run/stand_in_debugger.h"
#include "shell/uiconfig/debug_config.h"
#include "shell/uiconfig/ui_config.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "widgets/actions/action_list.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/tabs/page_control.h"

namespace orvik::test {

// Passes the window's frame, command and debug events on to the run target. Run exists only
// between Setup and the destructor, so each handler tests it for null before use.
class TRunWindow : public TCustomMainForm {
public:
    // The subscription ends first, so no debug event can reach a deleted target. Run is deleted
    // here by hand because it holds a reference to *Dbg, which is destroyed only after this body,
    // with the members.
    ~TRunWindow() override {
        UnsubscribeDebugEvents(this, "run-target");
        delete Run;
        Run = nullptr;
    }
    // Kept apart from construction, and the order matters: the module gets its toolbars and menu
    // first, then the target is built on it, and the event subscription comes last, when there is
    // a target to answer.
    void Setup() {
        Dbg = std::make_unique<TdmDbg>();
        Dbg->CreateToolbars(this, this);
        SetDbgModule(Dbg.get());
        Dbg->BuildRunMenu(GetMainMenu(), -1, nullptr);
        Run = new TRunTarget(*this, *Dbg);
        // the window's part of the debug events, as the program's window has it
        SubscribeDebugEvents(this, "run-target", [this](const TDebugEventData& data, int& result) {
            if (!Run) return;
            const intptr_t answer = Run->HandleDebugEvent(data);
            // Only the start question has an answer that counts; for other events result stays as
            // it was.
            if (data.Code == deBeforeStart) result = int(answer);
        }, true);
    }
    // The base class handles the activation before the target looks at the window's new state.
    // ChildDeactivated runs the other way round, so the target can still deal with the frame
    // before the base lets go of it.
    void ChildActivated(TCustomChildFrame* frame) override {
        TCustomMainForm::ChildActivated(frame);
        if (Run) Run->ChildActivated(frame);
    }
    void ChildDeactivated(TCustomChildFrame* frame) override {
        if (Run) Run->ChildDeactivated(frame);
        TCustomMainForm::ChildDeactivated(frame);
    }
    void ChildCreated(TCustomChildFrame* frame) override {
        if (Run) Run->ChildCreated(frame);
    }
    void ChildDestroying(TCustomChildFrame* frame) override {
        if (Run) Run->ChildDestroying(frame);
    }
    intptr_t WMUserCommand(intptr_t command, TMsgParam& arg) override {
        // This command is counted and answered here and does not go on to the base class; the
        // others do.
        if (command == 1025) {
            ++Refreshes;
            if (Run) Run->RefreshRunTarget();
            return 0;
        }
        return TCustomMainForm::WMUserCommand(command, arg);
    }

    std::unique_ptr<TdmDbg> Dbg;
    TRunTarget* Run = nullptr;
    int Refreshes = 0;
};

// Sets up much process-wide state (debuggers, file types, dialog hooks, clock) before each test
// and puts it back afterwards, so tests do not see each other's changes. Names and images are read
// through small helpers to keep the expectations short.
class RunWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        ResolverStartUp();
        DebuggerManager().Clear();
        InitUICfg();
        ResetDebugConfig();
        InstallUICfgWindowHooks();
        Log = std::make_shared<std::vector<std::string>>();
        Node = TStandInDebugger::Register("nodejs_8", Log);
        Chrome = TStandInDebugger::Register("chrome", Log);
        DefaultCommandOwner = Node;
        // Error boxes and message dialogs are collected in Errors, and dialogs are answered with
        // Cancel, so that no test waits for a user.
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Errors.push_back(r.Text);
            return mrCancel;
        };
        Dir = User.Tmp.Path() + "/docs";
        // The commands' programs are there (a missing one is marked on its button).
        for (const char* program : {"node", "srv"}) TIsolatedUser::WriteFile(User.Bin + "/" + program, "#!/bin/sh\n", 0755);
        // Gives "js" two run commands, one of which asks for input, and "html" one command plus
        // the server flag. The debug commands are not in this text; they are built in code below.
        WriteFileTypes(
            "<Config>\n"
            " <type name=\"js\">\n"
            "  <command id=\"2001\" caption=\"Node\" shortCaption=\"Node\" exe=\"node\"/>\n"
            "  <command id=\"2002\" caption=\"Node with input\" exe=\"node\" params=\"%input%\"/>\n"
            " </type>\n"
            " <type name=\"html\" CanRunOnServer=\"1\">\n"
            "  <command id=\"2003\" caption=\"Serve\" exe=\"srv\"/>\n"
            " </type>\n"
            "</Config>\n");
        // The pointer c is used again for the second command, so the first one's owner and
        // debugger name are filled in before the array grows.
        TCommandInfoArray debug;
        TCommandInfo* c = AddCommandInfo(debug, 11, "Node debug", 1001, "");
        c->Owner = Node;
        c->DebuggerName = "nodejs_8";
        c = AddCommandInfo(debug, 3, "Chromium", 1002, "");
        c->Owner = Chrome;
        c->DebuggerName = "chrome";
        DebuggerManager().SetCommands(false, debug);
        // Replaces the clock with a member that changes only when a test sets it, which makes
        // click timing exact.
        TRunTarget::TickSource() = [this] { return Ticks; };
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        // Comes after the file types, the commands and the frame class, because opening documents
        // and building menus in the window use them. The static cast is sound since the factory
        // passed in creates a TRunWindow.
        Window.reset(static_cast<TRunWindow*>(CreateMainWindow([] { return new TRunWindow(); })));
        ASSERT_TRUE(Window);
        Window->Setup();
        Run = Window->Run;
    }
    // The window goes first, while the hooks, debuggers and file types that it uses are still
    // there. Calls still queued are then run, and only after that is the shared state taken down.
    void TearDown() override {
        Window.reset();
        while (CheckSynchronize()) {}
        // The clock set in SetUp captures this fixture, so it must not stay in place after the
        // test.
        TRunTarget::TickSource() = [] { return GetTickCount64Safe(); };
        SetShiftKeyHook(nullptr);
        RemoveUICfgWindowHooks();
        DialogHooks() = TDialogHooks();
        SetErrorBoxHook(nullptr);
        SetDefaultChildFrameClass(nullptr);
        SetActiveProject(nullptr);
        NavigationSite() = TNavigationSite();
        DefaultCommandOwner = nullptr;
        DoneUICfg();
        DebuggerManager().Clear();
        FreeFileTypes();
        TextFrameHooks() = TTextFrameHooks();
        ResolverShutDown();
        ClearIniCache();
        AppState.store(0);
    }

    // Writing alone is not enough: the types are reloaded so that the new text takes effect.
    void WriteFileTypes(const std::string& text) {
        TIsolatedUser::WriteFile(GetFileTypesXmlPath(), text);
        ReloadFileTypes();
    }
    std::string Write(const std::string& name, const std::string& text = "x = 1;\n") {
        const std::string path = Dir + "/" + name;
        TIsolatedUser::WriteFile(path, text);
        return path;
    }
    // Gives null when the result is not a TfmeChild, which is why tests assert on the pointer
    // before relying on it. With activate left at true, the opened file also becomes the active
    // document.
    TfmeChild* Open(const std::string& path, bool activate = true) {
        return dynamic_cast<TfmeChild*>(Window->OpenFile(path, true, false, activate));
    }
    int TabOf(TCustomChildFrame* f) const { return Window->GetFrameTabIndex(f); }
    int TabImage(TCustomChildFrame* f) const { return Run->TabImage(TabOf(f)); }
    // Images of the Debug and Run actions.
    std::pair<int, int> ActionImages() const { return {Window->Dbg->actDebugRun->ImageIndex, Window->Dbg->actDebugRun1->ImageIndex}; }
    // The captions of Menu's items ("-" for a separator, "[x]" for a checked one).
    static std::vector<std::string> Items(QWidget* menu) {
        std::vector<std::string> r;
        for (QAction* a : menu->actions())
            r.push_back(a->isSeparator() ? "-" : (a->isChecked() ? "[x]" : "") + a->text().toStdString());
        return r;
    }
    // Compares the plain text without the "[x]" that Items puts in front, so a checked entry
    // listed as "[x]Node" is found as "Node". Gives null when no entry matches.
    static QAction* Item(QWidget* menu, const std::string& text) {
        for (QAction* a : menu->actions())
            if (a->text().toStdString() == text) return a;
        return nullptr;
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TRunWindow> Window;
    // Borrowed from Window, which deletes it; not to be used once Window has been reset.
    TRunTarget* Run = nullptr;
    TStandInDebugger::TLog Log;
    TStandInDebugger* Node = nullptr;
    TStandInDebugger* Chrome = nullptr;
    std::vector<std::string> Errors;
    std::string Dir;
    uint64_t Ticks = 10000;
};

}  // namespace orvik::test
