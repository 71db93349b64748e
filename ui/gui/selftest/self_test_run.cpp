/*
 * Connects the self-test runner to the running program and silences dialogs while tests run.
 * InstallSelfTestHost fills the shared host with callbacks that look up the main window and the
 * project model at each call, so they cope with either being absent. Batch mode swaps the dialog
 * hooks for ones that log and answer at once, and puts the saved hooks back when the last user
 * switches it off. The command functions check the file name and the test folder before starting a
 * run.
 */
#include "ui/gui/selftest/self_test_run.h"

#include <QApplication>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/store/file_items_intf.h"
#include "documents/frames/child_frame.h"
#include "documents/frames/main_form.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/text/text_child_form.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/thread.h"
#include "projects/model/custom_project.h"
#include "projects/scanning/project_scanning.h"
#include "ui/selftest/self_test.h"
#include "widgets/dialogs/check_list_dialog.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/file_dialogs.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik {

namespace {

// Number of open SetDialogBatchMode(true) calls; GSavedDialogs holds the replaced hooks while it
// is above 0.
int GBatchDepth = 0;
TDialogHooks GSavedDialogs;

// The button a dialog takes when the user just presses Enter.
int DefaultAnswer(TMsgDlgButtons buttons) {
    // The order is the preference: Yes, No and Cancel together give Yes, while No and Cancel give
    // No. A request with none of these buttons gets mrOk.
    for (TMsgDlgBtn b : {mbOK, mbYes, mbYesToAll, mbRetry, mbIgnore, mbAll, mbClose, mbNo, mbCancel, mbAbort})
        if (buttons & MsgDlgBtn(b)) return ModalResultOf(b);
    return mrOk;
}

void LogDialog(const std::string& kind, const std::string& text) { LogError("batch mode, " + kind + ": " + text); }

// Position in the order GetChildInterfaces fills the array; -1 without a main window, without an
// active document, or when it is not in that list.
int ActiveDocumentIndex() {
    IMainForm* form = MainForm();
    if (!form) return -1;
    IPtr<ICustomChildForm> active = form->GetActiveDocument();
    if (!active) return -1;
    ICustomChildFormArray docs;
    form->GetChildInterfaces(docs, true, "");
    for (size_t i = 0; i < docs.size(); ++i)
        if (docs[i].get() == active.get()) return int(i);
    return -1;
}

}  // namespace

std::function<void(bool on)>& SelfTestBatchModeHook() {
    // Created on first use, so it can be assigned at any point of program start.
    static std::function<void(bool on)> hook;
    return hook;
}

void SetDialogBatchMode(bool on) {
    if (on) {
        // Only the first call saves and replaces the hooks. A nested one would otherwise save the
        // silent hooks as the originals.
        if (GBatchDepth++ > 0) return;
        GSavedDialogs = DialogHooks();
        TDialogHooks& h = DialogHooks();
        h.MessageDlg = [](const TMsgDlgRequest& r) {
            LogDialog("message", r.Text);
            return DefaultAnswer(r.Buttons);
        };
        // One lambda serves three hooks, since they take the same parameters. It answers false and
        // leaves the parameters untouched.
        auto file = [](TFileDialogParams& p) {
            LogDialog("file dialog", p.Title);
            return false;
        };
        h.OpenFile = file;
        h.SaveFile = file;
        h.PictureFile = file;
        h.SelectDirectory = [](std::string& folder) {
            LogDialog("folder dialog", folder);
            return false;
        };
        SetCheckListDialogHook([](TCheckListRequest& r) {
            LogDialog("check list", r.Prompt);
            return DefaultAnswer(r.Buttons);
        });
    } else {
        // An "off" without an "on" is ignored. After two "on" calls the first "off" takes the
        // depth from 2 to 1 and returns; the second restores.
        if (GBatchDepth == 0 || --GBatchDepth > 0) return;
        DialogHooks() = GSavedDialogs;
        GSavedDialogs = TDialogHooks();
        // The check-list hook is not part of TDialogHooks, so it is cleared by its own call.
        SetCheckListDialogHook(nullptr);
    }
}

bool DialogBatchMode() { return GBatchDepth > 0; }

void InstallSelfTestHost() {
    TSelfTestHost& h = SelfTestHost();
    h.ProcessMessages = [] {
        CheckSynchronize(0);
        QApplication::processEvents();
    };
    h.SetBatchMode = [](bool on) {
        // The hook is read at each call, so the window may install it after the host.
        if (SelfTestBatchModeHook()) SelfTestBatchModeHook()(on);
        else SetDialogBatchMode(on);
    };
    h.BeginIgnoreFileChange = [](const std::string& f) {
        if (IMainForm* form = MainForm()) form->BeginIgnoreFileChange(f);
    };
    h.EndIgnoreFileChange = [](const std::string& f) {
        if (IMainForm* form = MainForm()) form->EndIgnoreFileChange(f, true);
    };
    h.ActiveIndex = &ActiveDocumentIndex;
    h.ActivateIndex = [](int index) {
        if (IMainForm* form = MainForm()) form->SelectChildByIndex(index);
    };
    h.ActiveFileName = [] {
        IMainForm* form = MainForm();
        IPtr<ICustomChildForm> doc = form ? form->GetActiveDocument() : nullptr;
        return doc ? doc->GetFileName() : std::string();
    };
    h.OpenProject = [](const std::string& file) { return OpenProjectFile(file); };
    h.ScanRunning = [] { return ProjectScanRunning(); };
    h.WorkPending = [] {
        // Work is pending while a definitions check runs or while files wait for a recheck.
        if (RunningDefinitionsCheck()) return true;
        TLangsFilesList* list = GetLangsFilesList();
        return list && list->HasRecheckFiles();
    };
    h.OpenFile = [](const std::string& file, IPtr<ILangsFile>& model) {
        // Cleared first, so a failed open cannot leave the caller with an earlier model.
        model = nullptr;
        IMainForm* form = MainForm();
        IPtr<ICustomChildForm> doc;
        if (!form || !form->OpenDocument(file, true, doc, false) || !doc) return false;
        if (IPtr<ITextChildForm> text = QueryIntf<ITextChildForm>(doc)) text->GetCodeModel(model);
        // A document that is no text form, or has no model yet, falls back to the model the files
        // list keeps for this name.
        if (!model)
            if (TLangsFilesList* list = GetLangsFilesList()) list->GetFile(file, 0, model);
        return model != nullptr;
    };
    // The parse runs at once; the parser's own bound (the tool process's answer) limits it.
    h.RequestParse = [](const IPtr<ILangsFile>& model) { ParseFileItems(model, prPriorityEditor, nullptr, nullptr); };
    h.ParseDone = [](const IPtr<ILangsFile>& model) { return !model->GetParsing(); };
    h.ChooseFolder = [](std::string& folder) { return SelectDirectoryDialog(folder, "Choose test directory"); };
    // Either state bit is enough.
    h.ShuttingDown = [] { return (AppState.load() & (asTerminating | asClosingForGood)) != 0; };
}

// A fresh host drops all the callbacks together.
void RemoveSelfTestHost() { SelfTestHost() = TSelfTestHost(); }

bool CanRunSelfTestForFile(const std::string& activeFile) { return !activeFile.empty() && InitTestDir(true); }

bool RunSelfTestForFile(const std::string& activeFile) {
    // Repeats the check of CanRunSelfTestForFile, so the call also holds when the command's
    // enabled state is out of date.
    if (activeFile.empty() || !InitTestDir(true)) return false;
    return RunTests(activeFile);
}

}  // namespace orvik
