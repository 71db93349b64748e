/*
 * Decides when a definitions check may start, picks its file on the main thread, then parses on a
 * thread of its own. StartCheck applies the start rules, makes the thread object and lets
 * AfterConstruction choose File and Flags before Start. On the thread, Execute first drains the
 * queued parse requests and then runs Check on File, using Synchronize for steps that need the
 * main thread. ThreadTerminated clears the shared run flags, so a new check can start. Explorer
 * refreshes go through one-shot idle handlers.
 */
#include "documents/gui/services/definitions_check.h"
#include "foundation/core/caught.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/parsing/parse_hooks.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/store/file_items_intf.h"
#include "documents/frames/main_form.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/frames/text_frame_registration.h"
#include "documents/gui/services/common_child.h"
#include "documents/hooks/code_explorer.h"
#include "documents/services/definitions_check_rules.h"
#include "documents/services/services_state.h"
#include "documents/text/text_child_form.h"
#include "editor/gui/completion/code_completion.h"
#include "editor/gui/completion/completion_form.h"
#include "editor/gui/hints/param_hint_window.h"
#include "editor/gui/idle/idle_handlers.h"
#include "foundation/core/app_event_counts.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "platform/com/wmi_classes.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {

// Written on the main thread only (the start and the termination step).
std::atomic<TThread*> gRunning{nullptr};
int gAfterStartIdle = 0;
int gRefreshIdle = 0;

// With this switch AfterConstruction leaves cdfCodeChecks unset, so a check parses but runs no
// code checks.
bool SelfTestMode() { return HasCmdLineSwitch("-testAll"); }

// One-shot: the handler takes itself off before doing anything, so every early return leaves
// AddRefreshExplorer free to register it again. It refreshes when the explorer shows another model
// than the active frame's, or when the frame carries tfsExplorerRefresh because the same model was
// parsed again.
void RefreshExplorerIdle() {
    RemoveIdleHandler(gRefreshIdle);
    gRefreshIdle = 0;
    TfmeChild* frame = ActiveTextFrame();
    if (!frame) return;
    IPtr<ILangsFile> model;
    frame->GetCodeModel(model);
    ICodeExplorer* explorer = CodeExplorer();
    const bool otherModel = explorer && explorer->ShownModel().get() != model.get();
    if (!otherModel && !(frame->GetStateFlags() & tfsExplorerRefresh)) return;
    frame->SetStateFlag(tfsExplorerRefresh, false);
    RefreshCodeExplorer(model);
}

void AddRefreshExplorer() {
    if (!gRefreshIdle) gRefreshIdle = AddIdleHandler(&RefreshExplorerIdle);
}

// One-shot work on the next idle after a check was let through: the window looks for files changed
// on disk, then the explorer may be moved to the active model. The program may have lost the focus
// since, so that is tested again.
void AfterCheckStartIdle() {
    RemoveIdleHandler(gAfterStartIdle);
    gAfterStartIdle = 0;
    TfmeChild* frame = ActiveTextFrame();
    if (!IsApplicationActive() || !frame) return;
    if (IMainForm* form = MainForm()) {
        form->CheckFilesChangedOnDisk();
        form->RefreshActiveView();
    }
    // The frame may be gone after the window's checks.
    frame = ActiveTextFrame();
    if (!frame) return;
    IPtr<ILangsFile> model;
    frame->GetCodeModel(model);
    IPtr<ILangsFileItems> items;
    if (model) model->GetItems(items);
    ICodeExplorer* explorer = CodeExplorer();
    if (model && !items && explorer && explorer->ShownModel().get() != model.get() && !frame->NeedParse())
        AddRefreshExplorer();
}

class TCheckDefsThread : public TThread {
public:
    TCheckDefsThread() : TThread(kCheckDefsStackSize) {}

    IPtr<ILangsFile> File;
    uint8_t Flags = 0;
    // Set from StartCheck while the thread reads it in Drain, hence atomic.
    std::atomic<bool> StopDraining{false};
    // False when the check was made during a priority parse: then it does nothing at all.
    bool Prepared = false;

    // Whether the prepared check has anything to do on its thread: a file to parse or to check, a
    // queued parse request, or a start event someone asked for.
    bool HasWork() const {
        if (!Prepared) return false;
        if (Flags & (cdfParse | cdfCodeChecks)) return true;
        if (!GetCheckDefsQueue()->IsEmpty()) return true;
        return TakeDefinitionsCheckStartWanted();
    }

    // Runs on the main thread before the thread starts.
    void AfterConstruction() {
        // The thread frees itself after it ran, so gRunning must be cleared in the termination
        // step; an object never started is deleted by StartCheck.
        SetFreeOnTerminate(true);
        OnTerminate = [](TThread*) { ThreadTerminated(); };
        try {
            // Leaves Prepared false: HasWork then says no, and Execute returns at once if the
            // thread is started anyway.
            if (IsPriorityParseActive()) return;
            Prepared = true;
            CheckRunning = true;
            const bool selfTest = SelfTestMode();
            TfmeChild* frame = ActiveTextFrame();
            if (frame) {
                frame->GetCodeModel(File);
                if (File && File->GetChanged()) frame->SetNeedParse(true);
            }
            // First case: the active text is not parsed in this round. Its code checks come first,
            // if its flag 1 asks for them; otherwise the next file of the recheck list replaces
            // File. So an active file with flag 1 and no need to parse gives Flags =
            // cdfCodeChecks, and the recheck list is not touched.
            if (!frame || !frame->NeedParse() || (frame->GetStateFlags() & tfsNoCheckParse)) {
                if (frame && File && File->HasFlag(1) && !selfTest) {
                    Flags |= cdfCodeChecks;
                } else if (ILangsFilesList* files = GetLangsFilesIntf()) {
                    IPtr<ILangsFile> next;
                    if (files->PopRecheckFile(next)) {
                        File = next;
                        if (next->HasFlag(2)) Flags |= cdfParse;
                        if (next->HasFlag(1) && !selfTest) Flags |= cdfCodeChecks;
                    }
                }
            } else {
                // Cleared before the parse, so a need noted while the thread is parsing stays for
                // the next check.
                frame->SetNeedParse(false);
                frame->SetParsingIndicator(true);
                ParseInProgress = true;
                Flags |= cdfParse;
                if (File && File->HasFlag(1) && !selfTest) Flags |= cdfCodeChecks;
            }
        } catch (const std::exception& e) {
            LogError(e.what());
        }
    }

protected:
    void Execute() override {
        if (!Prepared || IsPriorityParseActive() || CheckStopRequested) return;
        SetCheckDefsThread(this);
        try {
            FireAppEvent(CheckStartedEventId(), this);
            Drain();
            if (!CheckStopRequested && File) Check();
        } catch (const std::exception& e) {
            // A check that failed is logged: it must not look like a file without findings.
            LogError(e.what());
        }
        // Stands outside the try so that a logged failure is cleaned up too; Drain may have been
        // left with CheckerBusy at 1.
        CheckerBusy = 0;
        UnregisterAppEventObject(this);
        SetCheckDefsThread(nullptr);
        ReleaseWbemConnection(std::this_thread::get_id());
    }

private:
    void Drain() {
        TCheckDefsQueueList* queue = GetCheckDefsQueue();
        while (!StopDraining && !CheckStopRequested) {
            TLangsFillFileItemsRec request;
            // Set before Pop, so the checker does not read as idle while it holds a request just
            // taken off the queue.
            CheckerBusy = 1;
            if (!queue->Pop(request)) break;
            IPtr<ILangsFile> file = request.Items ? request.Items->GetFile() : IPtr<ILangsFile>();
            // The check's own File is left to Check, which follows; requests whose file is gone
            // are dropped.
            if (!file || file.get() == File.get()) continue;
            if (file->GetChanged()) RunParseRequest(request);
        }
        CheckerBusy = 0;
    }

    void Check() {
        if (Flags & cdfParse) {
            IPtr<ITextChildForm> active;
            {
                TMainFormRef form;
                if (form)
                    if (IPtr<ICustomChildForm> doc = form->GetActiveDocument()) active = QueryIntf<ITextChildForm>(doc);
            }
            IPtr<ILangsFile> activeModel;
            if (active) active->GetCodeModel(activeModel);
            if (active && activeModel.get() == File.get()) {
                if (active->GetViewMode() == 1 || (active->GetStateFlags() & tfsParseInThread)) {
                    Parse();
                } else {
                    // A design view rebuilds its items from the view, on the main thread.
                    IPtr<ILangsFile> file = File;
                    // By the time the main thread runs this, another document may be active; then
                    // nothing is rebuilt. The lambda holds its own reference to the model.
                    Synchronize([file] {
                        TfmeChild* frame = ActiveTextFrame();
                        IPtr<ILangsFile> model;
                        if (frame) frame->GetCodeModel(model);
                        if (frame && model.get() == file.get()) frame->RefreshViewItems(true);
                    });
                }
                ParseInProgress = false;
                // The explorer may already show this model, and comparing models would then cause
                // no refresh; the flag does.
                active->SetStateFlag(tfsExplorerRefresh, true);
            } else {
                Parse();
                ParseInProgress = false;
            }
        }
        // Also reached with Flags 0, so a started check without work for File still has the
        // explorer looked at.
        Synchronize([] { AddRefreshExplorer(); });
        if (!CheckStopRequested && (Flags & cdfCodeChecks)) {
            IPtr<ILangsFile> file = File;
            Synchronize([file] {
                if (IMainForm* form = MainForm()) form->RunCodeChecks(file);
            });
        }
        // What the parse or the checks changed shows where the windows follow the program's state
        // (the actions); a check with nothing to do, as at most ticks, changed nothing.
        if (Flags & (cdfParse | cdfCodeChecks)) NoteAppStateChanged();
    }

    void Parse() {
        CheckerBusy = 1;
        TScopeGuard idle([] { CheckerBusy = 0; });
        ParseFileItems(File, 0, this, nullptr);
    }

    // Resets the shared flags first, so the window sees no running check when a close put off
    // until now is carried out. Otherwise the parsing indicator goes off on whichever frame is
    // active.
    static void ThreadTerminated() {
        gRunning = nullptr;
        CheckRunning = false;
        ParseInProgress = false;
        CheckStopRequested = false;
        if (CloseDeferred) {
            CloseDeferred = false;
            if (IMainForm* form = MainForm()) form->CloseMainWindow();
        } else if (TfmeChild* frame = ActiveTextFrame()) {
            frame->SetParsingIndicator(false);
        }
    }
};

}  // namespace

void CheckDefinitions(bool force) {
    if (DefinitionsCheckStartedUp(AppState)) StartDefinitionsCheck(force);
}

namespace {

// Makes a thread only if the start rules allow it and none runs. A forced start does not look at
// the busy window, the popup or the hint, so their fields keep their defaults.
void StartCheck(bool force, bool onlyWithWork) {
    TCheckStartState state;
    state.AppState = AppState;
    state.CloseDeferred = CloseDeferred;
    state.StopRequested = CheckStopRequested;
    state.Force = force;
    if (!force) {
        IMainForm* form = MainForm();
        state.MainFormBusy = form && form->IsBusy();
        if (frmCommonChild) {
            state.PopupVisible = frmCommonChild->Popup().Form().isVisible();
            state.HintVisible = frmCommonChild->scpParams && frmCommonChild->scpParams->isVisible();
        }
    }
    if (!DefinitionsCheckMayStart(state)) return;
    if (IsApplicationActive() && !gAfterStartIdle) gAfterStartIdle = AddIdleHandler(&AfterCheckStartIdle);
    auto* running = static_cast<TCheckDefsThread*>(gRunning.load());
    if (!running) {
        // A thread that cannot be made is let go; the next tick tries again.
        TCheckDefsThread* thread = nullptr;
        try {
            thread = new TCheckDefsThread();
            thread->AfterConstruction();
            if (onlyWithWork && !thread->HasWork()) {
                // What a check without work does on the main thread, without a thread.
                const bool refresh = thread->Prepared && thread->File;
                // Never started, so ThreadTerminated does not run and CheckRunning is reset by
                // hand. ParseInProgress needs no reset: it is set together with cdfParse, and that
                // flag counts as work.
                delete thread;
                CheckRunning = false;
                if (refresh) AddRefreshExplorer();
                return;
            }
            // Set before Start, so a handler of the start event already finds the thread through
            // RunningDefinitionsCheck.
            gRunning = thread;
            thread->Start();
            running = thread;
        } catch (...) {
            LogCaught("Starting the definitions check");
            if (thread && !thread->Started()) delete thread;
            gRunning = nullptr;
            CheckRunning = false;
            ParseInProgress = false;
            return;
        }
    }
    // Applies to a thread already running and to one just made: Drain ends after the request in
    // hand, and Check gets to File sooner.
    if (force && running) running->StopDraining = true;
}

}  // namespace

void StartDefinitionsCheck(bool force) { StartCheck(force, false); }

void CheckDefinitionsOnTick() {
    if (DefinitionsCheckStartedUp(AppState)) StartCheck(false, true);
}

bool HandleServicesCommand(uint32_t command, intptr_t param) {
    if (command != ServicesCmdCheckDefinitions) return false;
    CheckDefinitions(param == 1);
    return true;
}

std::string DefinitionsCheckFileName(TThread* check) {
    auto* thread = dynamic_cast<TCheckDefsThread*>(check);
    return thread && thread->File ? thread->File->GetFileName() : std::string();
}

TThread* RunningDefinitionsCheck() { return gRunning.load(); }

bool DefinitionsCheckStopsDraining() {
    auto* running = static_cast<TCheckDefsThread*>(gRunning.load());
    return running && running->StopDraining;
}

bool WaitForDefinitionsCheck(uint32_t timeoutMs) {
    // The wall clock: tests move the program's tick count by hand.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The limit is read before the queue is served, so a time-out of 0 returns false at once while
    // a check runs.
    while (gRunning.load()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        CheckSynchronize(10);
    }
    return true;
}

void RefreshCodeExplorer(const IPtr<ILangsFile>& model) {
    ICodeExplorer* explorer = CodeExplorer();
    TfmeChild* frame = ActiveTextFrame();
    if (!explorer || !frame || !model) return;
    IPtr<ILangsFile> active;
    frame->GetCodeModel(active);
    if (active.get() != model.get() || (frame->GetStateFlags() & tfsNoExplorerRefresh)) return;
    explorer->Refresh(model);
}

}  // namespace orvik
