// Asynchronous tool requests: a queue in which requests for the same file and kind replace each
// other, and one worker thread that runs them and hands each answer to its callback on the main
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/threads/thread.h"

namespace orvik {

class TIPCToolAsync;

// Called on the main thread with the worker; it reads Result and GetFileName.
using TIPCToolCallback = std::function<void(TIPCToolAsync* worker)>;

struct TIPCToolCacheInfo {
    uint8_t Kind = 0;
    std::string FileName;
    std::string Text;
    std::string Options;
    TIPCToolCallback Callback;
    int32_t Mode = 0;
    // The callback also hears of a request that got no answer (Answered false).
    bool ReportFailure = false;
};

class TIPCToolAsync : public TThread {
public:
    TIPCToolAsync();
    ~TIPCToolAsync() override;

    // The answer of the request being run, whether one came, and a copy of that request.
    std::string Result;
    bool Answered = false;
    TIPCToolCacheInfo Request;
    const std::string& GetFileName() const { return Request.FileName; }

    // Queues a request (nothing while the program ends). Key: FileName (or a random text when
    // empty) + "___" + kind; a request waiting under the same key is replaced in its place, or
    // moved to the front with Priority. Info's text is moved in: a large text waits once.
    static void Post(TIPCToolCacheInfo info, bool priority);

protected:
    void Execute() override;

private:
    void OnTerminating(void*, bool&, int&);
};

// Text is taken over (a caller that still needs it passes a copy).
void IpcToolRequestAsync(uint8_t kind, const std::string& fileName, std::string text, TIPCToolCallback callback,
                         int mode, const std::string& options, bool priority);

// Test support: the keys of the waiting requests, front first; whether a worker runs.
std::vector<std::string> IpcToolQueueKeys();
bool IpcToolWorkerRunning();

}  // namespace orvik
