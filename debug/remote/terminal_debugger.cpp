#include "debug/remote/terminal_debugger.h"

#include <memory>
#include <vector>

#include "debug/framework/debugger_manager.h"
#include "debug/framework/message_window.h"
#include "debug/launchers/script_host_launchers.h"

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
    const bool result = TCustomDebugger::BuildCommandLine();
    if (Launcher) {
        Launcher->OnOutputLine = [](const std::string& line, TCustomDebugger* debugger, bool continued) {
            return static_cast<TTerminalDebugger*>(debugger)->OutputReceived(line, continued);
        };
        Launcher->DirectOutput = true;
    }
    return result;
}

int TTerminalDebugger::OutputReceived(const std::string& text, bool continued) {
    auto cell = std::make_shared<TQueuedLine>(TQueuedLine{this, text, continued});
    // always queued, in arrival order; held while a debugger waits on the main thread
    QueueDebugCall([cell] {
        if (IsLiveDebugger(cell->Debugger)) cell->Debugger->OutputLine(std::move(cell->Text), cell->Continued);
    });
    return 0;
}

void TTerminalDebugger::OutputLine(std::string text, bool continued) {
    HandleOutput(text);
    if (!text.empty()) DebuggerManager().AddLine(text, nullptr, continued);
}

void TTerminalDebugger::SendLine(const std::string& line) {
    if (auto* launcher = dynamic_cast<TMSSysCommand*>(Launcher.get())) launcher->WriteInput(line, true);
}

bool TTerminalDebugger::Query(const std::string& command, std::string& reply, int timeoutMs) {
    reply.clear();
    auto* launcher = dynamic_cast<TMSSysCommand*>(Launcher.get());
    if (!launcher) return false;
    std::vector<std::string> lines;
    const bool ok = launcher->SendAndCollect(command + "\n", lines, timeoutMs);
    for (const std::string& l : lines) reply += l + "\n";
    return ok;
}

}  // namespace orvik
