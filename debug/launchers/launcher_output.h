// The redirected output of a launched program: the line sink that the launcher shares with the
// pipe thread (so the launcher can go while the thread still pumps, its lines then going to the
// Output window), and the pipe thread that tells the sink when it has ended.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/system/runner.h"

namespace orvik {

class TLauncherLineSink : public std::enable_shared_from_this<TLauncherLineSink> {
public:
    // Receives one line, or the continuation of the last one (Continued).
    using TTarget = std::function<int(const std::string& line, bool continued)>;

    // AnswerPrompts: a line ending in ". . ." gets a line break on the program's input.
    void SetTarget(TTarget target, bool answerPrompts);
    // True: lines go to the target on the pipe thread; false: queued to the main thread, the
    // lines of one read in one call.
    std::atomic<bool> Direct{false};

    // On the pipe thread: a piece of output.
    void Piece(const std::string& text, bool continued, TProcessRedirectThread* thread);
    // On the pipe thread, after its last piece.
    void ThreadDone();
    bool Done() const { return FDone.load(); }
    // Runs Fn with the pipe thread while it has not ended; false when it has.
    bool WithThread(const std::function<void(TProcessRedirectThread&)>& fn);
    void SetThread(TProcessRedirectThread* thread);

    // On the main thread: hands the queued lines to the target now.
    void Flush();

private:
    struct TPiece {
        std::string Text;
        bool Continued;
    };
    std::mutex FLock;
    std::vector<TPiece> FPending;
    bool FQueued = false;
    TTarget FTarget;
    bool FAnswerPrompts = false;
    // the line so far (pipe thread only), for the prompt test
    std::string FLine;
    bool FAnswered = false;
    std::atomic<bool> FDone{false};
    // guards FThread: the thread cannot free itself while a caller uses it
    std::mutex FThreadLock;
    TProcessRedirectThread* FThread = nullptr;
};

// A redirect thread whose pieces go to a sink; it frees itself once started.
class TLauncherRedirectThread : public TProcessRedirectThread {
public:
    explicit TLauncherRedirectThread(std::shared_ptr<TLauncherLineSink> sink);
    const std::shared_ptr<TLauncherLineSink>& Sink() const { return FSink; }

protected:
    void Execute() override;

private:
    std::shared_ptr<TLauncherLineSink> FSink;
};

}  // namespace orvik
