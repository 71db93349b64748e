// The one message window of every back-end: messages posted to it from any thread reach its
// owner's HandleMessage on the main thread, in order, and are dropped once the window is closed.
// Nothing here waits on the main thread: a wait belongs on a session's start-up thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "documents/frames/main_form_messages.h"

namespace orvik {

class TCustomDebugger;
struct TDebugMessage;

class TDebuggerMessageWindow {
public:
    explicit TDebuggerMessageWindow(TCustomDebugger* owner);
    // Closes the window: messages still on their way are dropped.
    virtual ~TDebuggerMessageWindow();
    TDebuggerMessageWindow(const TDebuggerMessageWindow&) = delete;
    TDebuggerMessageWindow& operator=(const TDebuggerMessageWindow&) = delete;

    // A process-wide number that stands for the window; never reused.
    intptr_t Handle() const { return FHandle; }
    TCustomDebugger* Owner() const { return FOwner; }
    // Any thread: queues the message for the main thread. False when the window is closed.
    bool Post(intptr_t wParam, TMsgParam lParam = {});
    // Runs the message at once (other threads wait for the main thread); its Result.
    intptr_t Send(intptr_t wParam, TMsgParam lParam = {});
    void Close();
    bool Closed() const;

protected:
    // The owner's HandleMessage; a back-end's window may take its own messages first.
    virtual void WndProc(TDebugMessage& msg);

public:
    struct TState;

private:
    TCustomDebugger* FOwner;
    intptr_t FHandle;
    std::shared_ptr<TState> FState;
};

// Any thread: posts to the window with that handle; false (dropped) when it is gone.
bool PostMessageTo(intptr_t handle, intptr_t wParam, TMsgParam lParam = {});
// Runs the message at once on the window with that handle (as Send); 0 when it is gone.
intptr_t SendMessageTo(intptr_t handle, intptr_t wParam, TMsgParam lParam = {});

// Any thread: queues Call for the main thread, behind what is queued there.
void QueueDebugCall(std::function<void()> call);

// A session's start-up that waits (for a port, a target list, a first answer) runs on a start-up
// thread of its own; the window's thread never waits for it. What the start-up touches of the
// session runs on the main thread through Main, which the start-up thread waits for. Cancel (main
// thread: the user's Stop, the back-end's end) makes every wait end at once and every later Main do
// nothing; Finish(ok) is posted to the main thread when Work is over, unless cancelled.
class TDebugStartUp : public std::enable_shared_from_this<TDebugStartUp> {
public:
    using TWork = std::function<bool(TDebugStartUp& startUp)>;
    static std::shared_ptr<TDebugStartUp> Start(TWork work, std::function<void(bool ok)> finish);
    void Cancel();
    bool Cancelled() const;
    // Start-up thread: runs Call on the main thread and waits for it; false (Call not run) when
    // cancelled.
    bool Main(std::function<void()> call);
    // Start-up thread: waits Ms; false when cancelled meanwhile.
    bool Sleep(int ms);
    // Start-up thread: waits until Done or Ms have passed; false when cancelled meanwhile.
    bool WaitUntil(const std::function<bool()>& done, int ms);

    struct TState;
    explicit TDebugStartUp(std::shared_ptr<TState> state) : FState(std::move(state)) {}

private:
    std::shared_ptr<TState> FState;
};

// Application-timer ticks (event 32) for Owner, delivered through the main thread's queue.
void RegisterDebugTimerTick(const void* owner, std::function<void()> onTick);
void UnregisterDebugTimerTick(const void* owner);

}  // namespace orvik
