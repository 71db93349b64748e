// The document frame base: names, flags, reference counting and the frame list.
#include "documents/frames/child_frame.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "documents/frames/document_temp_files.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/core/types.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {


std::atomic<IChildFrameHost*> frameHost{nullptr};
std::atomic<uint32_t> releaseTimeoutMs{60000};

// Frames alive, in the order of creation. Frames come and go on the main thread; the lock lets
// the count be read elsewhere.
std::mutex& FrameListLock() {
    static std::mutex m;
    return m;
}
// Signalled whenever a frame leaves the list.
std::condition_variable& FrameReleased() {
    static std::condition_variable released;
    return released;
}

std::vector<TCustomChildFrame*>& FrameList() {
    static std::vector<TCustomChildFrame*> list;
    return list;
}

// A name without a folder part (and not a URL) is a new document that was never saved.
bool IsUntitledName(const std::string& name) {
    // "a.html" counts as untitled, "dir/a.html" does not: one slash anywhere is enough to make it
    // a real location.
    return name.find("://") == std::string::npos && name.find('/') == std::string::npos;
}

std::function<void()>& ProcessMessagesHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

std::string CleanDocumentName(const std::string& name) {
    std::string r = CleanPathOrUrl(name);
    if (r.find("://") != std::string::npos) return r;
    // One pass may leave something that the next would still change, so it repeats until a pass
    // returns its input unchanged. A URL gets a single pass.
    for (std::string next = CleanPathOrUrl(r); next != r; next = CleanPathOrUrl(r)) r = next;
    return r;
}

void SetChildFrameHost(IChildFrameHost* host) { frameHost.store(host); }
void SetProcessMessagesHook(std::function<void()> hook) { ProcessMessagesHook() = std::move(hook); }
void ProcessMessages() {
    if (auto& hook = ProcessMessagesHook()) hook();
}

IChildFrameHost* GetChildFrameHost() { return frameHost.load(); }

// Descriptors are compared by address along the Parent chain, so a class needs one long-lived
// descriptor; a copy with the same Name does not match. A null Other gives false.
bool TChildFrameClass::InheritsFrom(const TChildFrameClass* other) const {
    for (const TChildFrameClass* c = this; c; c = c->Parent)
        if (c == other) return true;
    return false;
}

const TChildFrameClass& TCustomChildFrame::ChildFrameClass() {
    static const TChildFrameClass cls{
        "TCustomChildFrame",
        [](const std::string&, IPtr<IInterface>& data) {
            data = nullptr;
            return true;
        },
        [](const std::string& fileName) -> TCustomChildFrame* {
            struct TBareFrame : TCustomChildFrame {};
            return CreateChildOf<TBareFrame>(fileName);
        },
        nullptr};
    return cls;
}

namespace {
std::atomic<const TChildFrameClass*> defaultFrameClass{nullptr};
}  // namespace

void SetDefaultChildFrameClass(const TChildFrameClass* cls) { defaultFrameClass.store(cls); }
const TChildFrameClass& DefaultChildFrameClass() {
    const TChildFrameClass* cls = defaultFrameClass.load();
    return cls ? *cls : TCustomChildFrame::ChildFrameClass();
}

TCustomChildFrame::TCustomChildFrame() {
    {
        std::lock_guard lock(FrameListLock());
        FrameList().push_back(this);
    }
    // Raises the count from 0 to 1. Without it, the first reference that someone took and dropped
    // would destroy the frame while its tab still uses it.
    FSelfRef = IPtr<ICustomChildForm>(this);
}

// After a normal close FSelfRef is already empty. If it were still set and not detached, its own
// release would bring the count to 0 and delete the object a second time.
TCustomChildFrame::~TCustomChildFrame() {
    // Only set when a derived constructor failed: the reference dies with the object.
    FSelfRef.detach();
    // Waits for a thread still inside a section under this lock. The order is FLock first, then
    // the list lock; code that takes both the other way round could deadlock with this.
    std::lock_guard frameLock(FLock);
    std::lock_guard lock(FrameListLock());
    auto& list = FrameList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    FrameReleased().notify_all();
}

int TCustomChildFrame::AddRef() noexcept { return FRefCount.fetch_add(1, std::memory_order_acq_rel) + 1; }

int TCustomChildFrame::Release() noexcept {
    // fetch_sub gives the old count, so an old value of 1 means this was the last reference. The
    // acquire-release order lets the deleting thread see what other holders wrote before they let
    // go.
    int n = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n != 0) return n;
    if (IsMainThread()) {
        delete this;
    } else {
        // A frame may own widgets: it goes on the main thread.
        TCustomChildFrame* self = this;
        // Until the main thread runs its queue the frame stays in the frame list with a count of
        // 0, so no new reference may be taken to it.
        TThread::Queue(nullptr, [self] { delete self; });
    }
    return 0;
}

std::string TCustomChildFrame::GetFileName() {
    std::lock_guard lock(FLock);
    return FFileName;
}

void TCustomChildFrame::SetFileName(const std::string& fileName) {
    if (fileName.empty()) return;
    std::string oldFileName;
    {
        std::lock_guard lock(FLock);
        std::string name = CleanDocumentName(fileName);
        if (IsSameFileName(name, FFileName)) return;
        FFileExt = LowerCaseUTF8(GetFileExt(name));
        oldFileName = FFileName;
        FUntitled = IsUntitledName(name);
        if (FUntitled) {
            FCaption = name;
            std::string temp;
            CreateNewFileTemp(name, temp);
            // The frame's file name becomes the scratch file while the caption keeps the name as
            // given. When no scratch file can be made, the file name is empty and the file time
            // below becomes 0.
            FFileName = temp;
        } else {
            FFileName = name;
            FCaption = orvik::GetFileName(name);
        }
        FFileTime = FFileName.empty() ? 0 : GetFileDateTime(FFileName);
    }
    // Called after the block above has let go of FLock, so an override that works for long does
    // not hold up readers of the name. On a new frame the old name is empty.
    FileNameChanged(oldFileName);
}

void TCustomChildFrame::SetModified(bool value) {
    if (value == FModified) return;
    FModified = value;
    // The host is read once into a local, so the null test and the calls use the same pointer even
    // if the host is cleared meanwhile.
    if (IChildFrameHost* host = GetChildFrameHost()) {
        int index = host->GetFrameTabIndex(this);
        if (index >= 0) host->UpdateTabCaption(index, value);
    }
}

// True here does not mean that a file was written: the base has no text to give.
bool TCustomChildFrame::WriteTextToFile(const std::string& fileName, std::string& text) {
    text.clear();
    return true;
}

void TCustomChildFrame::DoClose(TCloseAction& action) {
    // Puts the last saved content back over anything auto-saved since. After a successful
    // SaveToFile the backup is gone, so the saved file stays as it is.
    RestoreChildBackup(GetFileName());
    // The scratch file was recorded under the caption that SetFileName stored, so FCaption must
    // still hold that name here.
    if (FUntitled) DeleteNewFileTemp(FCaption);
    action = TCloseAction::caFree;
}

bool TCustomChildFrame::ExecuteHelp() {
    if (!IsKeywordAtCaret()) return false;
    ShowContextHelp();
    return true;
}

void TCustomChildFrame::LoadFromFile(const std::string& fileName, const std::string& encoding,
                                     const IPtr<IInterface>& data) {
    // Must come before the load, or the frame would read auto-saved text instead of what the user
    // last saved.
    RestoreChildBackup(fileName);
    DoLoadFromFile(fileName, encoding, data);
    // Loading the content of another file leaves the time and the modified flag alone, since the
    // frame's own file does not hold that content.
    if (IsSameFileName(fileName, GetFileName())) {
        FFileTime = GetFileDateTime(fileName);
        SetModified(false);
        FChangedSinceBackup = false;
    }
}

bool TCustomChildFrame::SaveToFile(const std::string& fileName, bool markSaved) {
    std::string dir = GetFileDir(fileName);
    if (!dir.empty()) {
        if (!CheckDirExists(dir) && !ForceDirs(dir)) {
            ShowErrorBoxFmt(rs_errcreatedir, {dir});
            return false;
        }
        if (!TestFolderWriteAccess(dir, false, false)) {
            ShowErrorBoxFmt(rs_errfilewrite, {dir});
            return false;
        }
    }
    // Starts after the early returns above, so each begin has its end; the guard also ends the
    // suspension when saving throws.
    BeginIgnoreDiskChanges();
    TScopeGuard watchDisk([this] { EndIgnoreDiskChanges(); });
    bool result = false;
    {
        // Writing to another name is a copy: it fires no events, and the frame stays modified if
        // it was.
        bool ownFile = IsSameFileName(fileName, GetFileName());
        if (ownFile) FireAppEvent(AppEventBeforeSave, this);
        result = DoSaveToFile(fileName, markSaved);
        if (result && ownFile) {
            SetModified(false);
            // Only after a successful save, as the backup is the way back to the earlier content.
            // If it stayed, DoClose would copy that older content over the file just saved.
            DiscardChildBackup(fileName);
            FChangedSinceBackup = false;
            FireAppEvent(AppEventAfterSave, this);
            // Read after the event, so the stored time also covers a handler that touches the
            // file.
            FFileTime = GetFileDateTime(fileName);
        }
    }
    return result;
}

bool TCustomChildFrame::WriteToFile(const std::string& fileName) {
    std::string text;
    return WriteTextToFile(fileName, text);
}

int TCustomChildFrame::GetTabIndex() const {
    IChildFrameHost* host = GetChildFrameHost();
    return host ? host->GetFrameTabIndex(this) : -1;
}

void TCustomChildFrame::ReleaseSelfReference() {
    // Moved into a local first, so the member is already empty if the reset destroys the frame.
    // The frame may be gone when this returns, so callers must not use it afterwards.
    IPtr<ICustomChildForm> self = std::move(FSelfRef);
    self.reset();
}

bool TCustomChildFrame::WaitForFramesReleased() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(releaseTimeoutMs.load());
    const bool onMain = IsMainThread();
    std::unique_lock lock(FrameListLock());
    while (!FrameList().empty() && std::chrono::steady_clock::now() < deadline) {
        if (onMain) {
            // The holders may need the main thread to let go: its queue and events run between waits.
            lock.unlock();
            CheckSynchronize();
            ProcessMessages();
            lock.lock();
            // The last frame may have left while the lock was open, and its signal would have been
            // missed. The wait is kept to 10 ms so that the queue is served again soon.
            if (FrameList().empty()) break;
            FrameReleased().wait_for(lock, std::chrono::milliseconds(10));
        } else {
            FrameReleased().wait_until(lock, deadline);
        }
    }
    // Judged by the list and not by the clock, so a list that empties right at the deadline still
    // counts as success.
    return FrameList().empty();
}

void TCustomChildFrame::SetFramesReleaseTimeout(uint32_t ms) { releaseTimeoutMs.store(ms); }

int TCustomChildFrame::FrameCount() {
    std::lock_guard lock(FrameListLock());
    return int(FrameList().size());
}

std::vector<TCustomChildFrame*> TCustomChildFrame::Frames() {
    std::lock_guard lock(FrameListLock());
    // A copy of plain pointers that hold no reference: a frame released after the call leaves its
    // pointer dangling.
    return FrameList();
}

}  // namespace orvik
