/*
 * Drives a console debugger by typing lines into its input and matching its output to the
 * questions asked. Output lines are queued from the launcher's callback to OutputLine on the main
 * thread, which either adds them to the reply of the query in FSent or passes them to HandleOutput
 * and the message window. FPromptsOwed counts the prompts still to come; a new query is written
 * only when it is zero and no query is open, so replies cannot mix.
 */
#include "debug/remote/terminal_debugger.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "debug/framework/debugger_manager.h"
#include "debug/framework/message_window.h"
#include "debug/launchers/script_host_launchers.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/thread.h"

namespace orvik {

namespace {

// The debugger a queued line belongs to: the line is dropped when it has gone meanwhile.
struct TQueuedLine {
    TTerminalDebugger* Debugger;
    std::string Text;
    bool Continued;
};

}  // namespace

TTerminalDebugger::TTerminalDebugger() = default;

bool TTerminalDebugger::BuildCommandLine() {
    // A prompt count left from an earlier run would hold back every query of the new one.
    DropQueries();
    const bool result = TCustomDebugger::BuildCommandLine();
    if (Launcher) {
        Launcher->OnOutputLine = [](const std::string& line, TCustomDebugger* debugger, bool continued) {
            // The cast requires that the launcher hands back a TTerminalDebugger, such as the one
            // that installed this callback.
            return static_cast<TTerminalDebugger*>(debugger)->OutputReceived(line, continued);
        };
        Launcher->DirectOutput = true;
    }
    return result;
}

int TTerminalDebugger::OutputReceived(const std::string& text, bool continued) {
    // The shared cell lets the queued function be copied while the text is still moved out of it
    // once.
    auto cell = std::make_shared<TQueuedLine>(TQueuedLine{this, text, continued});
    // always queued, in arrival order
    QueueDebugCall([cell] {
        if (IsLiveDebugger(cell->Debugger)) cell->Debugger->OutputLine(std::move(cell->Text), cell->Continued);
    });
    return 0;
}

void TTerminalDebugger::OutputLine(std::string text, bool continued) {
    const bool prompt = IsPrompt(text);
    if (FSent && !prompt) {
        // Drops the line break added after the previous piece: "ab" followed by a continued "cd"
        // gives "abcd" and one break.
        if (continued && !FSent->Reply.empty()) FSent->Reply.pop_back();  // the rest of the last line
        FSent->Reply += text + "\n";
        return;
    }
    if (prompt && FSent) {
        // FSent is emptied before the callback runs, so the callback may ask a new question. That
        // one waits in the queue, because this prompt is only counted off below, and goes out with
        // SendNextQuery.
        std::unique_ptr<TQuery> answered = std::move(FSent);
        if (answered->Done) answered->Done(true, answered->Reply);
    }
    HandleOutput(text);
    if (!text.empty()) DebuggerManager().AddLine(text, nullptr, continued);
    if (prompt) {
        if (FPromptsOwed > 0) --FPromptsOwed;
        SendNextQuery();
    }
}

void TTerminalDebugger::SendLine(const std::string& line) {
    // Only a successful write counts, since a line that never reached the program brings no
    // prompt.
    if (auto* launcher = dynamic_cast<TMSSysCommand*>(Launcher.get()))
        if (launcher->WriteInput(line, true)) ++FPromptsOwed;
}

void TTerminalDebugger::QueryLater(const std::string& command, int timeoutMs, TQueryDone done) {
    TQuery query{command, std::move(done), GetTickCount64Safe() + uint64_t(std::max(0, timeoutMs)), {}};
    if (!dynamic_cast<TMSSysCommand*>(Launcher.get())) {
        // no program to ask: the answer still comes later, as every answer does
        TThread::ForceQueue(nullptr, [done = std::move(query.Done)] {
            if (done) done(false, std::string());
        });
        return;
    }
    FQueries.push_back(std::move(query));
    SendNextQuery();
}

void TTerminalDebugger::SendNextQuery() {
    // Normally sends one query, as a successful write ends the loop. If a write fails, that query
    // is answered with false and the next one is tried.
    while (!FSent && FPromptsOwed == 0 && !FQueries.empty()) {
        auto next = std::make_unique<TQuery>(std::move(FQueries.front()));
        FQueries.pop_front();
        auto* launcher = dynamic_cast<TMSSysCommand*>(Launcher.get());
        if (launcher && launcher->WriteInput(next->Command, true)) {
            ++FPromptsOwed;
            FSent = std::move(next);
        } else if (next->Done) {
            next->Done(false, std::string());
        }
    }
}

void TTerminalDebugger::ExpireQueries() {
    const uint64_t now = GetTickCount64Safe();
    // A sent query that is late keeps its place: its answer still ends at its prompt.
    if (FSent && FSent->Done && now >= FSent->Deadline) {
        // The callback is taken out before it is called, so the late prompt cannot answer the same
        // query twice.
        TQueryDone done = std::move(FSent->Done);
        FSent->Done = nullptr;
        done(false, std::string());
    }
    while (!FQueries.empty() && now >= FQueries.front().Deadline) {
        TQuery late = std::move(FQueries.front());
        FQueries.pop_front();
        if (late.Done) late.Done(false, std::string());
    }
}

void TTerminalDebugger::DropQueries() {
    // The state is moved out and reset before any callback runs. A callback that asks again then
    // fills a fresh queue, not the one being walked.
    std::deque<TQuery> waiting = std::move(FQueries);
    FQueries.clear();
    std::unique_ptr<TQuery> sent = std::move(FSent);
    FPromptsOwed = 0;
    if (sent && sent->Done) sent->Done(false, std::string());
    for (TQuery& q : waiting)
        if (q.Done) q.Done(false, std::string());
}

void TTerminalDebugger::OnPollTick(TObject* sender) {
    TCustomDebugger::OnPollTick(sender);
    ExpireQueries();
}

void TTerminalDebugger::AfterResumed() {
    TCustomDebugger::AfterResumed();
    // FSent and the prompt count stay untouched: a query already written still has its prompt to
    // come.
    std::deque<TQuery> waiting = std::move(FQueries);
    FQueries.clear();
    for (TQuery& q : waiting)
        if (q.Done) q.Done(false, std::string());
}

void TTerminalDebugger::AfterStop() {
    TCustomDebugger::AfterStop();
    DropQueries();
}

void TTerminalDebugger::AfterProcessEnd() {
    TCustomDebugger::AfterProcessEnd();
    // If AfterStop has already emptied everything, this second call finds nothing to answer.
    DropQueries();
}

}  // namespace orvik
