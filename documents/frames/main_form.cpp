// The published main window and the routing of its messages.
#include "documents/frames/main_form.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"

namespace orvik {

namespace {

// References in use keep the window from going; the lock is held only to take or drop one, so a
// holder may call into the window while the window's own locks are taken elsewhere.
std::mutex formLock;
std::condition_variable formReleased;
std::atomic<IMainForm*> mainForm{nullptr};
int refsInUse = 0;
thread_local int ownRefs = 0;

// The current handler; a posted message holds it weakly, so one posted to a window that is gone
// meets none and is dropped.
std::mutex handlerLock;
std::shared_ptr<TMainFormMessageHandler> currentHandler;

std::shared_ptr<TMainFormMessageHandler> CurrentHandler() {
    std::lock_guard lock(handlerLock);
    return currentHandler;
}

}  // namespace

TMainFormRef::TMainFormRef() {
    std::lock_guard lock(formLock);
    FForm = mainForm;
    if (FForm) {
        ++refsInUse;
        ++ownRefs;
    }
}

TMainFormRef::~TMainFormRef() {
    if (!FForm) return;
    std::lock_guard lock(formLock);
    --refsInUse;
    --ownRefs;
    formReleased.notify_all();
}

void SetMainForm(IMainForm* form) {
    std::unique_lock lock(formLock);
    IMainForm* old = mainForm.exchange(form);
    if (!old || form == old) return;
    // Holders on other threads finish first; one waiting for the main thread is served meanwhile.
    while (refsInUse - ownRefs > 0) {
        if (IsMainThread()) {
            lock.unlock();
            CheckSynchronize(1);
            lock.lock();
        } else {
            formReleased.wait_for(lock, std::chrono::milliseconds(1));
        }
    }
}

IMainForm* MainForm() { return mainForm.load(); }

void SetMainFormMessageHandler(TMainFormMessageHandler handler) {
    std::lock_guard lock(handlerLock);
    currentHandler = handler ? std::make_shared<TMainFormMessageHandler>(std::move(handler)) : nullptr;
}

bool HasMainFormMessageHandler() { return CurrentHandler() != nullptr; }

bool PostMainFormMessage(uint32_t msg, intptr_t wParam, TMsgParam lParam) {
    std::weak_ptr<TMainFormMessageHandler> target = CurrentHandler();
    if (target.expired()) return false;
    auto param = std::make_shared<TMsgParam>(std::move(lParam));
    TThread::ForceQueue(nullptr, [target, msg, wParam, param] {
        if (auto handler = target.lock()) (*handler)(msg, wParam, *param);
    });
    return true;
}

intptr_t SendMainFormMessage(uint32_t msg, intptr_t wParam, TMsgParam lParam) {
    intptr_t result = 0;
    auto run = [&] {
        if (auto handler = CurrentHandler()) result = (*handler)(msg, wParam, lParam);
    };
    if (IsMainThread()) run();
    else TThread::Synchronize(nullptr, run);
    return result;
}

}  // namespace orvik
