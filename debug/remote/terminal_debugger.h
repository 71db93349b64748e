// The base of back-ends that drive a console debugger inside the launched program: commands are
// typed into the program's input as lines, its output lines come back one by one on the main
// thread. Where the program ends each answer with a prompt, a question goes out when the program
// waits at its prompt and its answer comes back by callback: the window never waits for it.
//
// Threads: OutputReceived runs on the launcher's pipe thread and only queues; everything else,
// the queries and the count of prompts owed included, belongs to the main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "debug/framework/custom_debugger.h"

namespace orvik {

class TTerminalDebugger : public TCustomDebugger {
public:
    TTerminalDebugger();

    // One output line of the program, on the main thread: set it empty to consume it, or
    // rewrite it; what is left goes to the Output window.
    virtual void HandleOutput(std::string& line) {}

    // Wires the launcher's output to OutputReceived on its pipe thread; the program's input stays
    // open for SendLine and QueryLater.
    bool BuildCommandLine() override;

    // The launcher's output callback, on the pipe thread: queues the line for OutputLine without
    // waiting for the main thread. Continued: the rest of the last
    // line. 0.
    int OutputReceived(const std::string& text, bool continued);
    // On the main thread.
    void OutputLine(std::string text, bool continued);

    // Writes Line and a line break to the program's input; nothing without a launcher. The
    // program owes one prompt more.
    void SendLine(const std::string& line);
    using TQueryDone = std::function<void(bool answered, const std::string& reply)>;
    // Whether Line is the program's prompt (the answer to a command ends with it). None by default.
    virtual bool IsPrompt(const std::string& line) const { return false; }
    // Command goes out once the program waits at its prompt and what was asked before it is
    // answered; Done gets the lines up to the next prompt (each ended by a line break; they do not
    // reach HandleOutput). Not answered within TimeoutMs (seen at the poll ticks), or the session
    // ended: Done(false, ""). Done runs later, never inside this call.
    void QueryLater(const std::string& command, int timeoutMs, TQueryDone done);
    // The program owes a prompt that no command asked for (its first one).
    void ExpectPrompt() { ++FPromptsOwed; }
    // Ends every query not answered yet (Done(false)) and forgets the prompts owed.
    void DropQueries();
    // Queries asked and not answered yet (the one sent included).
    size_t QueriesPending() const { return FQueries.size() + (FSent ? 1 : 0); }

    void OnPollTick(TObject* sender) override;
    // Questions not sent yet were about the stop that ended: they are answered empty.
    void AfterResumed() override;
    void AfterStop() override;
    void AfterProcessEnd() override;

private:
    struct TQuery {
        std::string Command;
        TQueryDone Done;
        uint64_t Deadline = 0;
        std::string Reply;
    };
    // Sends the next query when the program waits at its prompt.
    void SendNextQuery();
    void ExpireQueries();

    std::deque<TQuery> FQueries;    // asked, not sent yet
    std::unique_ptr<TQuery> FSent;  // sent, its answer not complete yet
    int FPromptsOwed = 0;           // prompts the program will still print for what it was sent
};

}  // namespace orvik
