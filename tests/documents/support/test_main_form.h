// A main window for the document tests: frames in the tabs of a tab widget, the active one among
// them, the busy flag, the messages the frames post (recorded), and the tab captions the frames
// ask for. Frames are opened, activated and closed in the window's order of steps.
#pragma once

#include <QApplication>
#include <QTabWidget>

#include <algorithm>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "codemodel/files/parsed_file.h"
#include "documents/frames/main_form.h"
#include "documents/gui/frames/text_frame.h"
#include "editor/gui/idle/idle_handlers.h"
#include "foundation/files/files.h"
#include "foundation/threads/thread.h"

namespace orvik::test {

// Entry i of FFrames is the frame on tab i of Tabs: Place appends to both and Close removes from
// both, under FLock, so one index serves for either. FFrames holds plain pointers; the window lets
// go of a frame through ReleaseSelfReference in Close.
class TTestMainForm : public IMainForm, public IChildFrameHost {
public:
    struct TMessage {
        uint32_t Msg;
        intptr_t WParam;
        intptr_t LParam;
    };

    TTestMainForm() {
        Tabs.resize(900, 700);
        Tabs.show();
        SetMainForm(this);
        SetChildFrameHost(this);
        // The handler captures this, so it has to be unset before the window goes. It answers 0 to
        // whatever is posted and keeps the last parameter as an integer.
        SetMainFormMessageHandler([this](uint32_t msg, intptr_t w, TMsgParam& l) -> intptr_t {
            Messages.push_back({msg, w, l.AsInt()});
            return 0;
        });
    }
    // The frames close while the three registrations still point to this window, so a call they
    // make on the way out meets a live object. Unregistering first would leave them without a main
    // form during their own closing.
    ~TTestMainForm() {
        CloseAll();
        SetMainFormMessageHandler(nullptr);
        SetChildFrameHost(nullptr);
        SetMainForm(nullptr);
        // Calls still queued for frames run now, while the frames can be freed.
        CheckSynchronize();
    }

    // Opens FileName in a new text frame on a new tab and makes it the active one.
    TfmeChild* Open(const std::string& fileName, const std::string& encoding = std::string(),
                    bool activate = true) {
        IPtr<IInterface> data;
        const TChildFrameClass& cls = TfmeChild::TextFrameClass();
        // A refusal ends here with nullptr, before a frame or a tab exists.
        if (!cls.QueryReload(fileName, data)) return nullptr;
        return Place(static_cast<TfmeChild*>(cls.CreateChild(fileName)), encoding, activate);
    }
    // The same with a frame of class T (a test's own descendant).
    template <class T>
    T* OpenAs(const std::string& fileName, bool activate = true) {
        // Place returns the pointer it was given, which was made as a T, so the cast back is
        // valid. QueryReload is not asked on this path.
        return static_cast<T*>(Place(TCustomChildFrame::CreateChildOf<T>(fileName), std::string(), activate));
    }

    // The tab comes first so that the frame already has an index when Initialize or LoadFromFile
    // asks for one or changes the caption. Activation lies between the load and FinishInit, so
    // FinishInit runs on a loaded and, if asked for, active frame.
    TfmeChild* Place(TfmeChild* frame, const std::string& encoding, bool activate) {
        IPtr<IInterface> data;
        {
            std::lock_guard lock(FLock);
            FFrames.push_back(frame);
            Tabs.addTab(frame->GetWidget(), QString::fromStdString(frame->Caption()));
        }
        frame->Initialize();
        frame->LoadFromFile(frame->GetFileName(), encoding, data);
        if (activate) Activate(frame);
        frame->FinishInit();
        return frame;
    }

    // Deactivated runs while FActive is still the old frame, and Activated once it is the new one.
    // Both are called outside the lock. A null frame leaves no frame active: IndexOf gives -1 and
    // the current tab stays as it is.
    void Activate(TCustomChildFrame* frame) {
        if (frame == FActive) return;
        if (FActive) FActive->Deactivated();
        {
            std::lock_guard lock(FLock);
            FActive = frame;
            const int i = IndexOf(frame);
            if (i >= 0) Tabs.setCurrentIndex(i);
        }
        if (frame) frame->Activated();
    }

    // The frame goes whatever CloseQuery and DoClose put into their arguments. CloseAll depends on
    // that, because its loop ends when FFrames is empty.
    void Close(TCustomChildFrame* frame) {
        bool canClose = true;
        frame->CloseQuery(canClose);
        TCloseAction action = TCloseAction::caFree;
        frame->DoClose(action);
        {
            std::lock_guard lock(FLock);
            const int i = IndexOf(frame);
            if (i >= 0) {
                Tabs.removeTab(i);
                FFrames.erase(FFrames.begin() + i);
            }
            // QTabWidget::removeTab does not delete the page or detach it from the tab widget.
            // Without a parent the page is no longer deleted along with Tabs, and its life is left
            // to the frame.
            if (QWidget* w = frame->GetWidget()) w->setParent(nullptr);
            // No other frame takes over: FActive stays null until the next Activate, even if the
            // tab widget shows another tab.
            if (FActive == frame) FActive = nullptr;
        }
        // This comes last and outside the lock, since the frame may be freed by it.
        frame->ReleaseSelfReference();
    }

    void CloseAll() {
        while (!FFrames.empty()) Close(FFrames.back());
    }

    // One turn of the event loop as the application runs it: queued calls, events, the idle list.
    static void Idle() {
        CheckSynchronize();
        QApplication::processEvents();
        RunIdleHandlers();
    }

    // The editor text of the frame whose code model is File: a text provider for the code model.
    bool TextOfModel(const IPtr<ILangsFile>& file, std::string& text) {
        for (TCustomChildFrame* frame : Frames()) {
            auto* t = dynamic_cast<TfmeChild*>(frame);
            IPtr<ILangsFile> model;
            if (t) t->GetCodeModel(model);
            if (t && model.get() == file.get()) {
                t->GetEditorText(text);
                return true;
            }
        }
        return false;
    }

    TCustomChildFrame* Active() const { return FActive; }
    const std::vector<TCustomChildFrame*>& Frames() const { return FFrames; }
    int MessageCount(uint32_t msg, intptr_t wParam) const {
        return int(std::count_if(Messages.begin(), Messages.end(),
                                 [&](const TMessage& m) { return m.Msg == msg && m.WParam == wParam; }));
    }
    // Searches from the back, so the newest match wins. The pointer leads into Messages and is
    // valid until the next message is recorded, as push_back may move the elements.
    const TMessage* LastMessage(uint32_t msg, intptr_t wParam) const {
        for (auto it = Messages.rbegin(); it != Messages.rend(); ++it)
            if (it->Msg == msg && it->WParam == wParam) return &*it;
        return nullptr;
    }

    bool Busy = false;
    QTabWidget Tabs;
    std::vector<TMessage> Messages;
    std::vector<std::pair<int, bool>> CaptionUpdates;

    // ---- IMainForm ----
    IPtr<ICustomChildForm> GetActiveDocument() override {
        std::lock_guard lock(FLock);
        return IPtr<ICustomChildForm>(FActive);
    }
    std::string GetMainFileName() override { return std::string(); }
    void SetActiveDocument(const IPtr<ICustomChildForm>& doc) override {
        // A null document deactivates the current frame.
        Activate(doc ? doc->GetChildFrame() : nullptr);
    }
    void SetMainFileName(const std::string&) override {}
    int GetChildCount() override {
        std::lock_guard lock(FLock);
        return int(FFrames.size());
    }
    // The list is cleared first, so old entries do not survive. With includeUntitled false the
    // result can be false though frames are open, namely when they are all untitled.
    bool GetChildInterfaces(ICustomChildFormArray& docs, bool includeUntitled, const std::string&) override {
        std::lock_guard lock(FLock);
        docs.clear();
        for (TCustomChildFrame* f : FFrames)
            if (includeUntitled || !f->Untitled()) docs.push_back(IPtr<ICustomChildForm>(f));
        return !docs.empty();
    }
    void SelectChildByIndex(int index) override {
        if (index >= 0 && index < int(FFrames.size())) Activate(FFrames[size_t(index)]);
    }
    bool SaveAllChildren(bool) override { return true; }
    void SaveDesktopNow() override {}
    bool OpenDocument(const std::string& fileName, bool activate, IPtr<ICustomChildForm>& doc, bool) override {
        // When Open refuses the file, doc becomes null and the result is false.
        doc = IPtr<ICustomChildForm>(Open(fileName, std::string(), activate));
        return doc != nullptr;
    }
    bool BackupAllDocuments() override { return false; }
    // Messages sent this way are not recorded; Messages holds what arrives through the handler set
    // in the constructor.
    intptr_t SendMessage(uint32_t, intptr_t, TMsgParam) override { return 0; }
    void SetStatusText(const std::string&) override {}
    void ShowTrayNotice(const std::string&, int) override {}
    void ShowPopupNotice(const std::string&, const std::string&, int, int, int) override {}
    std::vector<TActionList*>* GetActionLists() override { return nullptr; }
    TImageList* GetImageList() override { return nullptr; }
    QMenuBar* GetMainMenu() override { return nullptr; }
    int AddBitmapResource(const std::string&, TImageList*) override { return -1; }
    int AddIconResource(const std::string&, TImageList*) override { return -1; }
    bool IsBusy() override { return Busy; }
    // What the definitions check asked of the window (main thread).
    int DiskChecks = 0, ViewRefreshes = 0, Closes = 0;
    std::vector<std::string> CodeChecks;
    void CheckFilesChangedOnDisk() override { ++DiskChecks; }
    void RefreshActiveView() override { ++ViewRefreshes; }
    void RunCodeChecks(const IPtr<ILangsFile>& model) override;
    void CloseMainWindow() override { ++Closes; }
    void ExecuteEncodingCommand() override { ++EncodingCommands; }
    void ShowOptionsPage(const std::string& page) override { OptionsPages.push_back(page); }

    int EncodingCommands = 0;
    std::vector<std::string> OptionsPages;

    // ---- IChildFrameHost ----
    int GetFrameTabIndex(const TCustomChildFrame* frame) override {
        std::lock_guard lock(FLock);
        return IndexOf(frame);
    }
    void UpdateTabCaption(int tabIndex, bool modified) override {
        // Recorded before the range check, so a request with index -1, from a frame that has no
        // tab, can still be seen by a test.
        CaptionUpdates.emplace_back(tabIndex, modified);
        if (tabIndex < 0 || tabIndex >= int(FFrames.size())) return;
        const std::string caption = (modified ? "* " : "") + FFrames[size_t(tabIndex)]->Caption();
        Tabs.setTabText(tabIndex, QString::fromStdString(caption));
    }

private:
    // Takes no lock itself; Activate, Close and GetFrameTabIndex hold FLock around it. A frame
    // that is not in the list gives -1.
    int IndexOf(const TCustomChildFrame* frame) const {
        for (size_t i = 0; i < FFrames.size(); ++i)
            if (FFrames[i] == frame) return int(i);
        return -1;
    }

    // Recursive, so that a call made under the lock, such as addTab in Place, may come back into
    // GetFrameTabIndex or GetActiveDocument on the same thread without a deadlock.
    std::recursive_mutex FLock;
    std::vector<TCustomChildFrame*> FFrames;
    TCustomChildFrame* FActive = nullptr;
};

// Adds one entry per call, an empty name for a null model, so the size of CodeChecks is the number
// of requests.
inline void TTestMainForm::RunCodeChecks(const IPtr<ILangsFile>& model) {
    CodeChecks.push_back(model ? model->GetFileName() : std::string());
    if (model) model->SetFlag(1, false);
}

}  // namespace orvik::test
