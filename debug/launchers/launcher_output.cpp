/*
 * Passes a launched program's output to a replaceable target and answers pause prompts in it. The
 * redirect thread hands each piece of text to the sink's Piece, which calls the target at once
 * when Direct is set, or else collects pieces for a queued Flush. FLock guards the target and the
 * pending pieces, FThreadLock the thread pointer. FLine and FAnswered are used by Piece outside
 * both locks, so Piece must not run on two threads at once.
 */
#include "debug/launchers/launcher_output.h"

#include "foundation/threads/thread.h"

namespace orvik {

namespace {

bool EndsWithPausePrompt(const std::string& line) {
    size_t end = line.find_last_not_of(" \t");
    if (end == std::string::npos) return false;
    static const std::string prompt = ". . .";
    // Trailing blanks are not counted: in "Go . . . " the last dot is at 7, so the five characters
    // from 3 are compared. The size test keeps the subtraction from wrapping on shorter lines.
    return end + 1 >= prompt.size() && line.compare(end + 1 - prompt.size(), prompt.size(), prompt) == 0;
}

}  // namespace

void TLauncherLineSink::SetTarget(TTarget target, bool answerPrompts) {
    std::lock_guard lock(FLock);
    FTarget = std::move(target);
    FAnswerPrompts = answerPrompts;
}

void TLauncherLineSink::SetThread(TProcessRedirectThread* thread) {
    std::lock_guard lock(FThreadLock);
    FThread = thread;
}

void TLauncherLineSink::Piece(const std::string& text, bool continued, TProcessRedirectThread* thread) {
    // The answer's line break ends the prompt's line, as Enter does in a console: what the program
    // writes next starts a line of its own, even when it comes in the same read.
    if (FAnswered && continued) continued = false;
    TTarget target;
    bool answer;
    {
        std::lock_guard lock(FLock);
        target = FTarget;
        answer = FAnswerPrompts;
        if (!Direct) {
            FPending.push_back({text, continued});
            // One queued Flush serves all pieces that arrive before it runs. The weak pointer
            // makes it do nothing if the sink is gone by then.
            if (!FQueued) {
                FQueued = true;
                std::weak_ptr<TLauncherLineSink> self = weak_from_this();
                TThread::Queue(nullptr, [self] {
                    if (auto sink = self.lock()) sink->Flush();
                });
            }
        }
    }
    if (Direct && target) target(text, continued);
    // Pieces are joined so that a prompt split over several reads is still recognized.
    if (continued) FLine += text;
    else {
        FLine = text;
        FAnswered = false;
    }
    // "pause" of a command script waits for Enter: give it one
    if (answer && !FAnswered && thread && EndsWithPausePrompt(FLine)) {
        // Set so that further pieces of this line cannot trigger a second answer.
        FAnswered = true;
        thread->WriteInput("\n", false);
    }
}

void TLauncherLineSink::ThreadDone() {
    std::lock_guard lock(FThreadLock);
    FDone = true;
    FThread = nullptr;
}

bool TLauncherLineSink::WithThread(const std::function<void(TProcessRedirectThread&)>& fn) {
    std::lock_guard lock(FThreadLock);
    if (FDone || !FThread) return false;
    // Called under the lock, so ThreadDone waits until fn has finished with the thread.
    fn(*FThread);
    return true;
}

void TLauncherLineSink::Flush() {
    std::vector<TPiece> pieces;
    TTarget target;
    {
        std::lock_guard lock(FLock);
        pieces.swap(FPending);
        // Reset together with the swap, so a piece arriving from now on queues a new Flush.
        FQueued = false;
        target = FTarget;
    }
    // Without a target the pieces already taken are dropped. The target is called outside the
    // lock, so new pieces can be added meanwhile.
    if (!target) return;
    for (const TPiece& p : pieces) target(p.Text, p.Continued);
}

// The base is initialized before FSink, so sink.get() is read before the pointer is moved. FSink
// then holds the reference behind the callback's raw pointer.
TLauncherRedirectThread::TLauncherRedirectThread(std::shared_ptr<TLauncherLineSink> sink)
    : TProcessRedirectThread(
          true,
          [s = sink.get(), self = this](const std::string& text, int32_t, bool continued) {
              s->Piece(text, continued, self);
          },
          nullptr, 0),
      FSink(std::move(sink)) {
    SyncOutput = false;
    FSink->SetThread(this);
}

void TLauncherRedirectThread::Execute() {
    TProcessRedirectThread::Execute();
    // From here on WithThread returns false instead of handing out a finished thread.
    FSink->ThreadDone();
}

}  // namespace orvik
