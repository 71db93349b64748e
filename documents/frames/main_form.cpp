// The published main window and the routing of its messages.
#include "documents/frames/main_form.h"

#include <mutex>
#include <thread>

#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"

namespace orvik {

namespace {

std::recursive_mutex& FormLock() {
    static std::recursive_mutex m;
    return m;
}
IMainForm* mainForm = nullptr;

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
    FormLock().lock();
    FForm = mainForm;
}

TMainFormRef::~TMainFormRef() { FormLock().unlock(); }

void SetMainForm(IMainForm* form) {
    // A worker holding the reference may be waiting for the main thread: keep serving it.
    std::unique_lock lock(FormLock(), std::defer_lock);
    while (!lock.try_lock()) {
        if (!IsMainThread() || !CheckSynchronize(1)) std::this_thread::yield();
    }
    mainForm = form;
}

IMainForm* MainForm() { return mainForm; }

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
