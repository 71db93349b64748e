/*
 * Keeps the installed services in one atomic pointer, which is neither owned nor deleted here.
 */
#include "editor/debugging/debugger_services.h"

#include <atomic>

namespace orvik {

namespace {
std::atomic<IDebuggerServices*> GServices{nullptr};
}

IDebuggerServices* DebuggerServices() { return GServices.load(); }

void SetDebuggerServices(IDebuggerServices* services) { GServices.store(services); }

}  // namespace orvik
