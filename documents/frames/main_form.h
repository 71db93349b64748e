// The main window's service interface, as every module below the shell reaches the window. The
// window publishes one process-wide reference when it is made and clears it when it goes; the
// reference is read under a lock, so a caller gets the window or none, never a dying one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "documents/frames/child_frame.h"
#include "documents/frames/main_form_messages.h"

class QMenuBar;

namespace orvik {

class ILangsFile;
class TActionList;
class TImageList;

class IMainForm {
public:
    // 1. The active document; none without one.
    virtual IPtr<ICustomChildForm> GetActiveDocument() = 0;
    // 2.
    virtual std::string GetMainFileName() = 0;
    // 3. On the main thread only: makes the document's frame the active tab.
    virtual void SetActiveDocument(const IPtr<ICustomChildForm>& doc) = 0;
    // 4.
    virtual void SetMainFileName(const std::string& fileName) = 0;
    // 5.
    virtual int GetChildCount() = 0;
    // 6. Masks: ";"-separated file masks, empty for all. True when any was found.
    virtual bool GetChildInterfaces(ICustomChildFormArray& docs, bool includeUntitled,
                                    const std::string& masks) = 0;
    // 7.
    virtual void SelectChildByIndex(int index) = 0;
    // 8. From another thread it waits for the main thread's answer.
    virtual bool SaveAllChildren(bool skipUntitledPrompt) = 0;
    // 9.
    virtual void SaveDesktopNow() = 0;
    // 10. Off the main thread (or with ForceDeferred) the open is posted and Doc is none.
    virtual bool OpenDocument(const std::string& fileName, bool activate, IPtr<ICustomChildForm>& doc,
                              bool forceDeferred) = 0;
    // 11. On the main thread only; false elsewhere.
    virtual bool BackupAllDocuments() = 0;
    // 12. Runs the window's message handler and gives its result.
    virtual intptr_t SendMessage(uint32_t msg, intptr_t wParam, TMsgParam lParam) = 0;
    // 13. On the main thread only.
    virtual void SetStatusText(const std::string& text) = 0;
    // 14.
    virtual void ShowTrayNotice(const std::string& text, int kind) = 0;
    // 15.
    virtual void ShowPopupNotice(const std::string& text, const std::string& title, int timeoutMs, int y,
                                 int x) = 0;
    // 16. The action lists whose shortcuts the user may change.
    virtual std::vector<TActionList*>* GetActionLists() = 0;
    // 17.
    virtual TImageList* GetImageList() = 0;
    // 18.
    virtual QMenuBar* GetMainMenu() = 0;
    // 19. and 20. Index of the new image in List (none: the window's list); -1 on failure.
    virtual int AddBitmapResource(const std::string& name, TImageList* list) = 0;
    virtual int AddIconResource(const std::string& name, TImageList* list) = 0;

    // The busy counter is up (the documents skip their automatic work then).
    virtual bool IsBusy() { return false; }
    // The window's hint with Text at a screen point for TimeoutMs (a failed search's notice);
    // the base shows nothing.
    virtual void ShowHintAt(const std::string& text, int x, int y, int timeoutMs) {}
    // Commands a document's status bar offers: the encoding command, the options dialog at a page,
    // and the JavaScript beautifier over a whole document with the given indentation (false when
    // the beautifier is not available). The window overrides them; by default nothing happens.
    virtual void ExecuteEncodingCommand() {}
    virtual void ShowOptionsPage(const std::string& page) {}
    virtual bool IsBeautifierEnabled() { return false; }
    virtual bool BeautifyDocument(TCustomChildFrame* frame, bool useTabs, int indentSize) { return false; }
    // What the definitions check asks of the window on the main thread: check the open files for
    // changes on disk, refresh the active view, run a file's automatic code checks, and close the
    // window (the close deferred while a check ran). By default nothing happens.
    virtual void CheckFilesChangedOnDisk() {}
    virtual void RefreshActiveView() {}
    virtual void RunCodeChecks(const IPtr<ILangsFile>& model) {}
    virtual void CloseMainWindow() {}
    // The run and debug captions follow the run target again (at the next idle moment).
    virtual void RequestRunCaptionsUpdate() {}
    // Writes of the program's own to an open file: its disk changes are not reported meanwhile;
    // at the end UpdateFileTime records the file's time in its frame. By default nothing happens.
    virtual void BeginIgnoreFileChange(const std::string& fileName) {}
    virtual void EndIgnoreFileChange(const std::string& fileName, bool updateFileTime) {}
    // Closes the document's frame without asking (main thread); false when it stays.
    virtual bool CloseDocument(const IPtr<ICustomChildForm>& doc) { return false; }
    // What the project model asks: may a project open now; save (or leave) the modified documents
    // before the project changes (false: the user cancelled); the busy counter with the hourglass;
    // a new document from the template chooser (true when one was made). By default: yes, yes,
    // nothing, none.
    virtual bool CanOpenProject() { return true; }
    virtual bool SaveModifiedDocumentsQuery() { return true; }
    virtual void BeginBusy() {}
    virtual void EndBusy() {}
    virtual bool NewFileFromTemplate() { return false; }

protected:
    ~IMainForm() = default;
};

// Holds the lock for as long as it lives, so the window cannot go while it is used; Get is none
// when there is no window. Keep it short (the window's destruction waits for it).
class TMainFormRef {
public:
    TMainFormRef();
    ~TMainFormRef();
    TMainFormRef(const TMainFormRef&) = delete;
    TMainFormRef& operator=(const TMainFormRef&) = delete;

    IMainForm* Get() const { return FForm; }
    IMainForm* operator->() const { return FForm; }
    explicit operator bool() const { return FForm != nullptr; }

private:
    IMainForm* FForm;
};

// Set by the window when it is made, cleared (null) when it goes.
void SetMainForm(IMainForm* form);
// Without a lock: for code on the main thread, where the window cannot go meanwhile.
IMainForm* MainForm();

}  // namespace orvik
