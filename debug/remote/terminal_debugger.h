// The base of back-ends that drive a console debugger inside the launched program: commands are
// typed into the program's input as lines, its output lines come back one by one on the main
// thread.
#pragma once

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
    // open for SendLine and Query.
    bool BuildCommandLine() override;

    // The launcher's output callback, on the pipe thread: queues the line for OutputLine without
    // waiting for the main thread (a Query may be blocking it). Continued: the rest of the last
    // line. 0.
    int OutputReceived(const std::string& text, bool continued);
    // On the main thread.
    void OutputLine(std::string text, bool continued);

    // Writes Line and a line break to the program's input; nothing without a launcher.
    void SendLine(const std::string& line);
    // Writes Command and a line break and collects the lines that follow for up to TimeoutMs (they
    // do not reach HandleOutput); Reply holds them, each ended by a line break. True when a line
    // came; false with an empty Reply without a launcher.
    bool Query(const std::string& command, std::string& reply, int timeoutMs);
};

}  // namespace orvik
