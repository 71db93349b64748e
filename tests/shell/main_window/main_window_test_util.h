// A main window for the tests: fresh user folders, the test frame class, dialogs answered by the
// test, and the window's tabs read back.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "codemodel/registries/project_hooks.h"
#include "documents/frames/child_frame.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "shell/gui/main_window/child_tab_sheet.h"
#include "shell/gui/main_window/custom_main_form.h"
#include "support/scoped_test_user.h"
#include "support/test_frame.h"
#include "support/user_env_fixture.h"
#include "widgets/dialogs/check_list_dialog.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/tabs/page_control.h"

namespace orvik::test {

// Tests built on this fixture queue dialog answers, act on the window, and then look at what the
// hooks recorded. The hooks capture the fixture itself, so TearDown has to replace them before it
// dies, but only after the window is destroyed, because closing may still ask something. The frame
// class set in SetUp is also what the casts in Open, Active and At rely on.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        SetDefaultChildFrameClass(&TTestFrame::Class());
        TTestFrame::QueryReloadAnswer() = true;
        // The text is recorded before an answer is chosen, so unexpected prompts show up in
        // Messages too. Answers are used in order: with one mrOk queued, the first dialog gets
        // mrOk and the second mrCancel.
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Messages.push_back(r.Text);
            if (Answers.empty()) return mrCancel;
            int a = Answers.front();
            Answers.pop_front();
            return a;
        };
        // Stores a copy before the name is filled in, so SaveDialogs shows what the caller
        // proposed. An empty queue cancels the dialog, and so does a queued empty name, which lets
        // a test place a cancel between two names.
        DialogHooks().SaveFile = [this](TFileDialogParams& p) {
            SaveDialogs.push_back(p);
            if (SaveAsNames.empty()) return false;
            p.FileName = SaveAsNames.front();
            SaveAsNames.pop_front();
            return !p.FileName.empty();
        };
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        SetCheckListDialogHook([this](TCheckListRequest& r) {
            // Copied before the answer function runs, so changes it makes to the request are not
            // in the record.
            CheckLists.push_back(r);
            if (CheckListAnswer) return CheckListAnswer(r);
            return int(mrNo);
        });
        Window.reset(CreateMainWindow());
        ASSERT_TRUE(Window);
    }
    void TearDown() override {
        Window.reset();
        DialogHooks() = TDialogHooks();
        SetErrorBoxHook(nullptr);
        SetCheckListDialogHook(nullptr);
        SetDefaultChildFrameClass(nullptr);
        SetActiveProject(nullptr);
        ClearIniCache();
        // Runs after the window is gone, to finish calls its destruction may have queued while the
        // fixture's fields still exist.
        while (CheckSynchronize()) {}
        AppState.store(0);
    }

    std::string Dir() const { return User.Tmp.Path() + "/docs"; }
    std::string Write(const std::string& name, const std::string& text = std::string()) {
        std::string full = Dir() + "/" + name;
        TIsolatedUser::WriteFile(full, text);
        return full;
    }
    TTestFrame* Open(const std::string& fileName, bool activate = true) {
        return static_cast<TTestFrame*>(Window->CreateChildForFile(fileName, activate));
    }
    TTestFrame* Active() const { return static_cast<TTestFrame*>(Window->ActiveChild()); }
    TTestFrame* At(int i) const { return static_cast<TTestFrame*>(Window->ChildAt(i)); }
    // The captions of the frames in tab order.
    std::vector<std::string> Tabs() const {
        std::vector<std::string> r;
        for (int i = 0; i < Window->GetChildCount(); ++i) r.push_back(Window->ChildAt(i)->Caption());
        return r;
    }
    // Records the document events 21 to 27 as "n:caption".
    void RecordEvents() {
        // Registered under this fixture's address, the same key the destructor uses to unregister.
        RegisterAppEvents(AppEventIdProc(this, "record",
                                         [this](void* data, bool&, int&, int id) {
                                             auto* f = static_cast<TCustomChildFrame*>(data);
                                             // A frame captioned "a.js" gives "21:a.js" for event
                                             // 21; an event without a frame gives just "21:".
                                             Events.push_back(std::to_string(id) + ":" + (f ? f->Caption() : ""));
                                         }),
                          {21, 22, 25, 26, 27});
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TCustomMainForm> Window;
    std::deque<int> Answers;
    std::deque<std::string> SaveAsNames;
    std::vector<std::string> Messages, Errors, Events;
    std::vector<TFileDialogParams> SaveDialogs;
    std::vector<TCheckListRequest> CheckLists;
    std::function<int(TCheckListRequest&)> CheckListAnswer;

    // The recording handler captures this and writes to Events. The destructor's body runs before
    // the fields are destroyed, so the handler is gone before Events is.
    ~MainWindowTest() override { UnregisterAppEventObject(this); }
};

}  // namespace orvik::test
