// The base of every document shown on a tab of the main window: file name and time, the modified
// and read-only flags, the frame lock, reference counting through ICustomChildForm, the list of
// frames alive, and the fixed order of operations through which the window drives a document.
//
// The frame is a plain object; a frame with widgets makes them on the main thread and hands its
// top widget out through GetWidget. The window reaches the frame through its class descriptor
// (TChildFrameClass) and these operations only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/base.h"

class QWidget;

namespace orvik {

class TCustomChildFrame;

// What other modules (and other threads) hold of a document.
class ICustomChildForm : public virtual IInterface {
public:
    // The file name, read under the frame lock; safe from any thread.
    virtual std::string GetFileName() = 0;
    virtual void SetFileName(const std::string& fileName) = 0;
    virtual TCustomChildFrame* GetChildFrame() = 0;
};
using ICustomChildFormArray = std::vector<IPtr<ICustomChildForm>>;

// What a frame asks of the window that shows it. Without a host a frame works alone (tests, a
// frame being closed): SetModified only stores, GetTabIndex answers -1.
class IChildFrameHost {
public:
    // Index of the tab holding Frame; -1 when none does.
    virtual int GetFrameTabIndex(const TCustomChildFrame* frame) = 0;
    virtual void UpdateTabCaption(int tabIndex, bool modified) = 0;

protected:
    ~IChildFrameHost() = default;
};
// The window installs itself; null clears.
void SetChildFrameHost(IChildFrameHost* host);
IChildFrameHost* GetChildFrameHost();
// Lets the user interface handle its pending events once (installed by the GUI; empty: nothing).
void SetProcessMessagesHook(std::function<void()> hook);
void ProcessMessages();

// A document's name cleaned as a location: a path loses every run of "/" to one, a URL keeps its
// "//" and gets "/" for "\".
std::string CleanDocumentName(const std::string& name);

// Close actions of DoClose: only "free" lets the window close the tab.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// A frame class: its name, the class-level QueryReload and the virtual constructor. CreateChild
// gives a frame that holds its self reference (count 1), is in the frame list and has its name.
struct TChildFrameClass {
    std::string Name;
    // Asked before a frame of this class is created for FileName, and on a frame's class before
    // the frame loads its file again; false: no frame, no reload. Data goes to LoadFromFile.
    std::function<bool(const std::string& fileName, IPtr<IInterface>& data)> QueryReload;
    std::function<TCustomChildFrame*(const std::string& fileName)> CreateChild;
    // Descriptor of the class this one derives from (null for the base).
    const TChildFrameClass* Parent = nullptr;

    // True when this class is Other or derives from it.
    bool InheritsFrom(const TChildFrameClass* other) const;
};

// The frame class files get when the window does not choose one (the text frame registers its
// own); the base class when none is registered. Null clears.
void SetDefaultChildFrameClass(const TChildFrameClass* cls);
const TChildFrameClass& DefaultChildFrameClass();

class TCustomChildFrame : public ICustomChildForm {
public:
    TCustomChildFrame(const TCustomChildFrame&) = delete;
    TCustomChildFrame& operator=(const TCustomChildFrame&) = delete;

    // The base class's descriptor: QueryReload agrees with no data, CreateChild makes a bare frame.
    static const TChildFrameClass& ChildFrameClass();
    // The descriptor of the object's own class.
    virtual const TChildFrameClass& FrameClass() const { return ChildFrameClass(); }

    // Builds a frame of class T and gives it its name (the virtual constructor's body; T's
    // constructor has run, so overrides of FileNameChanged are in force).
    template <class T, class... Args>
    static T* CreateChildOf(const std::string& fileName, Args&&... args) {
        T* frame = new T(std::forward<Args>(args)...);
        try {
            frame->SetFileName(fileName);
        } catch (...) {
            frame->ReleaseSelfReference();
            throw;
        }
        return frame;
    }

    // ---- ICustomChildForm and reference counting ----
    int AddRef() noexcept override;
    // The last release destroys the frame: at once on the main thread, else through the
    // main-thread queue (a frame may own widgets).
    int Release() noexcept override;
    int RefCount() const noexcept { return FRefCount.load(std::memory_order_acquire); }
    std::string GetFileName() override;
    void SetFileName(const std::string& fileName) override;
    TCustomChildFrame* GetChildFrame() override { return this; }

    // ---- the frame's widget (none in the base) ----
    virtual QWidget* GetWidget() { return nullptr; }

    // ---- the virtual operations, in their order ----
    virtual bool CanRedo() { return false; }
    virtual bool CanUndo() { return false; }
    virtual void SetReadOnly(bool value) { FReadOnly = value; }
    virtual bool GetModified() { return FModified; }
    // A change is stored and shown on the frame's tab.
    virtual void SetModified(bool value);
    virtual void FileNameChanged(const std::string& oldFileName) {}
    // Writes the document's text to FileName and gives the text written; the base writes nothing.
    virtual bool WriteTextToFile(const std::string& fileName, std::string& text);
    virtual bool DoSaveToFile(const std::string& fileName, bool markSaved) { return true; }
    virtual void DoLoadFromFile(const std::string& fileName, const std::string& encoding,
                                const IPtr<IInterface>& data) {}
    virtual void ShowContextHelp() {}
    virtual void Initialize() {}
    virtual void Activated() {}
    virtual void FinishInit() {}
    virtual void Deactivated() {}
    virtual void CloseQuery(bool& canClose) {}
    virtual void DoClose(TCloseAction& action);
    virtual bool IsKeywordAtCaret() { return false; }
    virtual void RefreshView() {}
    virtual void Undo() {}
    virtual void Redo() {}
    // Stores the name as given: no lock, no cleaning, no notice.
    virtual void SetFileNameNoNotify(const std::string& fileName) { FFileName = fileName; }

    // F1 on the frame: context help when there is a keyword at the caret; true when shown.
    bool ExecuteHelp();

    // ---- non-virtual operations ----
    void LoadFromFile(const std::string& fileName, const std::string& encoding, const IPtr<IInterface>& data);
    bool SaveToFile(const std::string& fileName, bool markSaved);
    bool WriteToFile(const std::string& fileName);
    int GetTabIndex() const;
    // The window's last step of closing a tab: drops the self reference.
    void ReleaseSelfReference();
    // Waits until no frame is left, up to the limit, running the main-thread queue and the user
    // interface's events. True when the list emptied.
    static bool WaitForFramesReleased();
    // Test support: the limit of WaitForFramesReleased in ms (60000 by default).
    static void SetFramesReleaseTimeout(uint32_t ms);
    // Number of frames alive; the frames in the order of creation (main thread).
    static int FrameCount();
    static std::vector<TCustomChildFrame*> Frames();

    // ---- fields the window and the descendants use ----
    std::recursive_mutex& FrameLock() { return FLock; }
    // Tab text of the document (the name as given for an untitled one, else the file's name).
    // Locked: the window reads it from workers while a rename may change it.
    std::string Caption() const {
        std::lock_guard lock(FLock);
        return FCaption;
    }
    void SetCaption(const std::string& caption) {
        std::lock_guard lock(FLock);
        FCaption = caption;
    }
    double FileTime() const { return FFileTime; }
    void SetFileTime(double t) { FFileTime = t; }
    // Lower-cased, with its dot.
    std::string FileExt() const { return FFileExt; }
    bool Untitled() const {
        std::lock_guard lock(FLock);
        return FUntitled;
    }
    bool ReadOnly() const { return FReadOnly; }
    std::string Encoding() const { return FEncoding; }
    void SetEncoding(const std::string& encoding) { FEncoding = encoding; }
    bool ChangedSinceBackup() const { return FChangedSinceBackup; }
    void SetChangedSinceBackup(bool value) { FChangedSinceBackup = value; }

protected:
    // Takes the self reference and enters the frame list.
    TCustomChildFrame();
    // Leaves the frame list.
    ~TCustomChildFrame() override;

    double FFileTime = 0;
    bool FModified = false;
    std::string FFileExt;
    bool FUntitled = false;
    std::string FFileName;
    std::string FCaption;
    std::string FEncoding;
    bool FReadOnly = false;
    bool FChangedSinceBackup = false;

private:
    std::atomic<int> FRefCount{0};
    IPtr<ICustomChildForm> FSelfRef;
    mutable std::recursive_mutex FLock;
};

}  // namespace orvik
