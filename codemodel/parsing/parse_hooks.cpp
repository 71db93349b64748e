// The hooks of the shared editor services that parse requests call.
#include "codemodel/parsing/parse_hooks.h"

namespace orvik {

TParseAllowedHook ParseAllowedHook;
std::atomic<uint8_t> CheckerBusy{0};
std::atomic<bool> CheckRunning{false};
std::atomic<bool> CheckStopRequested{false};

namespace {
std::atomic<uint32_t> GPriorityWait{5000};
}  // namespace

bool ParseAllowed(const IPtr<ILangsFile>& file) { return !ParseAllowedHook || ParseAllowedHook(file); }

uint32_t GetPriorityWaitTimeout() { return GPriorityWait.load(); }
void SetPriorityWaitTimeout(uint32_t ms) { GPriorityWait.store(ms); }

}  // namespace orvik
