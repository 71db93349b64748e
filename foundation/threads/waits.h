// Waits for a value that another thread sets, delayed calls, the shared wake event and the
// main-thread test. Waits on the main thread keep running the calls queued for it, and every
// wait gives up when the program is ending (unless told to ignore that).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "foundation/threads/thread.h"

namespace orvik {

// The shared auto-reset event on which worker threads wait with their poll interval instead of
// sleeping. Each SetEvent releases one waiter, or the next wait when nobody waits.
TEvent& AppWakeEvent();

// True on the program's main thread (the process's initial thread). Elsewhere false, or with
// RaiseIfNot an Exception "IsMainThread(): False".
bool IsMainThread(bool raiseIfNot = false);

// Waits up to TimeoutMs until *B = Value; true when it is at the end. A null B gives false.
bool WaitForByteValue(uint32_t timeoutMs, const std::atomic<uint8_t>* b, uint8_t value,
                      bool ignoreTerminating = false);

// Waits up to TimeoutMs until *I = Value, or with UntilChanged while *I = Value. Returns the last
// value of *I (Value for a null I).
int32_t WaitForIntValue(uint32_t timeoutMs, const std::atomic<int32_t>* i, int32_t value,
                        bool untilChanged = false, bool ignoreTerminating = false);

using TDataMethod = std::function<void(void*)>;
using TDataProc = void (*)(void*);

// Calls Method (or else Proc) with Data after DelayMs, on its own thread or, with InMainThread,
// on the main thread (the thread waits for the call). The delay is slept in steps of
// min(DelayMs, 1000) ms, so it is rounded up to whole steps; when the program starts ending the
// rest of the delay is skipped but the call is still made. The object frees itself when done.
class TAsyncMethodThread : public TThread {
public:
    TAsyncMethodThread(TDataMethod method, TDataProc proc, void* data, int32_t delayMs, bool inMainThread);

    TDataMethod Method;
    TDataProc Proc = nullptr;
    void* Data = nullptr;
    int32_t DelayMs = 0;
    bool InMainThread = false;

protected:
    void Execute() override;
};

// Both start the thread at once and return it; it frees itself when it ends, so the pointer is
// only good until the call has been made.
TAsyncMethodThread* RunAsyncMethod(TDataMethod method, void* data, int32_t delayMs, bool inMainThread);
TAsyncMethodThread* RunAsyncProc(TDataProc proc, void* data, int32_t delayMs, bool inMainThread);

}  // namespace orvik
