// Back-end message windows, the calls queued for the main thread and session start-up threads.
#include "debug/framework/message_window.h"

#include "foundation/core/helpers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

#include "debug/framework/custom_debugger.h"
#include "debug/model/debug_types.h"
#include "foundation/core/app_events.h"
#include "foundation/core/caught.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"

namespace orvik {

// Brings messages and calls from other threads to the main thread and runs session start-ups on
// threads of their own. Each window shares a small state with the calls queued for it, and a
// process-wide map finds that state by handle without keeping it alive. A posted message asks the
// state for its window only when its turn comes, so closing the window drops what is still queued.
// A start-up works alike: its thread sends steps to the main thread through Main, and Cancel ends
// the waits and skips steps not yet run.
struct TDebuggerMessageWindow::TState {
    std::mutex Lock;
    TDebuggerMessageWindow* Window = nullptr;  // null once closed
};

namespace {

std::mutex gWindowsLock;
std::map<intptr_t, std::weak_ptr<TDebuggerMessageWindow::TState>>& Windows() {
    // Not destroyed at exit: a back-end's window may close later than static objects go.
    static auto* windows = new std::map<intptr_t, std::weak_ptr<TDebuggerMessageWindow::TState>>();
    return *windows;
}
// Incremented before use: the first window gets 0x4001, the next 0x4002.
std::atomic<intptr_t> gNextHandle{0x4000};

bool PostToState(const std::shared_ptr<TDebuggerMessageWindow::TState>& state, intptr_t wParam, TMsgParam lParam) {
    {
        std::lock_guard lock(state->Lock);
        if (!state->Window) return false;
    }
    // A std::function must be copyable, so the message sits behind a shared pointer and can still
    // be moved out on delivery.
    auto param = std::make_shared<TMsgParam>(std::move(lParam));
    std::weak_ptr<TDebuggerMessageWindow::TState> weak = state;
    QueueDebugCall([weak, wParam, param] {
        auto s = weak.lock();
        if (!s) return;
        TDebuggerMessageWindow* window;
        {
            std::lock_guard lock(s->Lock);
            window = s->Window;
        }
        // Called with the state's lock released: Send asks Closed(), which takes the same
        // non-recursive mutex.
        if (window) window->Send(wParam, std::move(*param));
    });
    return true;
}

std::mutex gTickLock;
std::map<const void*, std::shared_ptr<std::function<void()>>> gTickHandlers;
const char kTickTag = 0;

}  // namespace

TDebuggerMessageWindow::TDebuggerMessageWindow(TCustomDebugger* owner)
    : FOwner(owner), FHandle(++gNextHandle), FState(std::make_shared<TState>()) {
    FState->Window = this;
    std::lock_guard lock(gWindowsLock);
    Windows()[FHandle] = FState;
}

TDebuggerMessageWindow::~TDebuggerMessageWindow() { Close(); }

// May be called again, as the destructor does after an explicit Close: the pointer is already null
// and the erase finds nothing.
void TDebuggerMessageWindow::Close() {
    {
        std::lock_guard lock(FState->Lock);
        FState->Window = nullptr;
    }
    std::lock_guard lock(gWindowsLock);
    Windows().erase(FHandle);
}

bool TDebuggerMessageWindow::Closed() const {
    std::lock_guard lock(FState->Lock);
    return FState->Window == nullptr;
}

bool TDebuggerMessageWindow::Post(intptr_t wParam, TMsgParam lParam) { return PostToState(FState, wParam, std::move(lParam)); }

// On the main thread the handler runs directly; elsewhere the caller blocks in Synchronize, which
// is why the lambda may hold msg by reference. A closed window leaves msg.Result at its initial
// value.
intptr_t TDebuggerMessageWindow::Send(intptr_t wParam, TMsgParam lParam) {
    TDebugMessage msg;
    msg.WParam = wParam;
    msg.LParam = std::move(lParam);
    if (IsMainThread()) {
        if (!Closed()) WndProc(msg);
    } else {
        TThread::Synchronize(nullptr, [&] {
            if (!Closed()) WndProc(msg);
        });
    }
    return msg.Result;
}

void TDebuggerMessageWindow::WndProc(TDebugMessage& msg) {
    if (FOwner) FOwner->HandleMessage(msg);
}

// The state is copied out under the map's lock, which is released before the state's own lock is
// taken, so the two are never held together.
bool PostMessageTo(intptr_t handle, intptr_t wParam, TMsgParam lParam) {
    std::shared_ptr<TDebuggerMessageWindow::TState> state;
    {
        std::lock_guard lock(gWindowsLock);
        auto it = Windows().find(handle);
        if (it != Windows().end()) state = it->second.lock();
    }
    return state && PostToState(state, wParam, std::move(lParam));
}

intptr_t SendMessageTo(intptr_t handle, intptr_t wParam, TMsgParam lParam) {
    std::shared_ptr<TDebuggerMessageWindow::TState> state;
    {
        std::lock_guard lock(gWindowsLock);
        auto it = Windows().find(handle);
        if (it != Windows().end()) state = it->second.lock();
    }
    if (!state) return 0;
    TDebuggerMessageWindow* window;
    {
        std::lock_guard lock(state->Lock);
        window = state->Window;
    }
    return window ? window->Send(wParam, std::move(lParam)) : 0;
}

void QueueDebugCall(std::function<void()> call) {
    if (call) TThread::ForceQueue(nullptr, std::move(call));
}

// ---- start-up threads ----------------------------------------------------------------------------------

struct TDebugStartUp::TState {
    std::atomic<bool> Cancelled{false};
    TEvent Wake{true, false};  // set once cancelled: every wait ends
};

namespace {

class TDebugStartUpThread : public TThread {
public:
    TDebugStartUpThread(std::shared_ptr<TDebugStartUp> startUp, TDebugStartUp::TWork work,
                        std::function<void(bool)> finish)
        : FStartUp(std::move(startUp)), FWork(std::move(work)), FFinish(std::move(finish)) {
        // Start keeps no pointer to the thread, so the thread has to free itself.
        SetFreeOnTerminate(true);
    }

protected:
    // Terminating the thread counts as a cancel: its waits end and finish is not called.
    void TerminatedSet() override { FStartUp->Cancel(); }
    // An exception in the work leaves ok false, so finish(false) still reports the failed start.
    // The queued call holds its own reference to the start-up and the moved finish, because the
    // thread object may be gone when it runs. Cancelled is asked there, on the main thread, so a
    // cancel that comes after the work ended still suppresses finish.
    void Execute() override {
        bool ok = false;
        try {
            ok = FWork(*FStartUp);
        } catch (...) {
            LogCaught("A debug session's start-up");
        }
        std::shared_ptr<TDebugStartUp> startUp = FStartUp;
        TThread::Queue(nullptr, [startUp, finish = std::move(FFinish), ok] {
            if (!startUp->Cancelled() && finish) finish(ok);
        });
    }

private:
    std::shared_ptr<TDebugStartUp> FStartUp;
    TDebugStartUp::TWork FWork;
    std::function<void(bool)> FFinish;
};

}  // namespace

std::shared_ptr<TDebugStartUp> TDebugStartUp::Start(TWork work, std::function<void(bool ok)> finish) {
    auto startUp = std::make_shared<TDebugStartUp>(std::make_shared<TState>());
    auto* thread = new TDebugStartUpThread(startUp, std::move(work), std::move(finish));
    thread->Start();
    return startUp;
}

// The flag is stored before the event is set, so a wait that wakes up already sees Cancelled()
// true.
void TDebugStartUp::Cancel() {
    FState->Cancelled.store(true);
    FState->Wake.SetEvent();
}

bool TDebugStartUp::Cancelled() const { return FState->Cancelled.load(); }

bool TDebugStartUp::Main(std::function<void()> call) {
    if (Cancelled()) return false;
    struct TCall {
        TEvent Done{true, false};
        std::atomic<bool> Ran{false};
    };
    // Shared with the queued call, since the waiter may leave early on a cancel while that call is
    // still in the queue.
    auto state = std::make_shared<TCall>();
    std::weak_ptr<TState> weak = FState;
    TThread::Queue(nullptr, [weak, state, call = std::move(call)] {
        // cancelling happens on the main thread too, so a call runs entirely before or not at all
        if (auto s = weak.lock(); s && !s->Cancelled.load()) {
            try {
                call();
                state->Ran.store(true);
            } catch (...) {
                LogCaught("A step of a debug session's start-up");
            }
        }
        // Set also when the call was skipped or threw; otherwise the waiter would loop until a
        // cancel. Ran tells these cases apart.
        state->Done.SetEvent();
    });
    while (!state->Done.WaitFor(20))
        if (Cancelled()) return false;
    return state->Ran.load();
}

bool TDebugStartUp::Sleep(int ms) {
    // Clamped before the cast: -1 would otherwise become a wait of 4294967295 ms.
    FState->Wake.WaitFor(uint32_t(std::max(0, ms)));
    return !Cancelled();
}

// The condition is asked before the clock, so it is tested once even with ms 0. With ms 25 it is
// tested at about 0, 10, 20 and 30 ms, and the last test still counts. False means either timeout
// or cancel; Cancelled() tells which.
bool TDebugStartUp::WaitUntil(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Cancelled() || std::chrono::steady_clock::now() >= end) return false;
        FState->Wake.WaitFor(10);
    }
    return !Cancelled();
}

void RegisterDebugTimerTick(const void* owner, std::function<void()> onTick) {
    auto handler = std::make_shared<std::function<void()>>(std::move(onTick));
    {
        std::lock_guard lock(gTickLock);
        // The map holds the lasting reference to the handler. Registering the same owner again
        // replaces it, and ticks bound to the former one expire.
        gTickHandlers[owner] = handler;
    }
    std::weak_ptr<std::function<void()>> weak = handler;
    RegisterAppEvent(AppEventTimerTick, AppEventProc(&kTickTag, std::to_string(reinterpret_cast<uintptr_t>(owner)),
                                                     [weak](void*, bool&, int&) {
                                                         if (weak.expired()) return;
                                                         QueueDebugCall([weak] {
                                                             // Asked again here because the owner may unregister
                                                             // between the tick and its turn in the queue.
                                                             if (auto h = weak.lock()) (*h)();
                                                         });
                                                     }));
}

// Erasing the handler first makes ticks already queued do nothing. The event is then removed with
// the same tag and owner text it was registered with.
void UnregisterDebugTimerTick(const void* owner) {
    {
        std::lock_guard lock(gTickLock);
        gTickHandlers.erase(owner);
    }
    UnregisterAppEvent(AppEventTimerTick,
                       AppEventProc(&kTickTag, std::to_string(reinterpret_cast<uintptr_t>(owner)), nullptr));
}

}  // namespace orvik
