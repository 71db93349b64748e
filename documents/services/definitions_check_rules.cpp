/*
 * Decides from a snapshot of flags whether a definitions check may start, and answers whether the
 * application is active through a replaceable hook guarded by a mutex.
 */
#include "documents/services/definitions_check_rules.h"

#include <mutex>

#include "foundation/core/helpers.h"

namespace orvik {

std::atomic<bool> ParseInProgress{false};

bool DefinitionsCheckMayStart(const TCheckStartState& s) {
    if (s.AppState & (asTerminating | asProjectOpening)) return false;
    if (s.CloseDeferred || s.StopRequested) return false;
    if (!s.Force && (s.MainFormBusy || s.PopupVisible || s.HintVisible)) return false;
    return true;
}

bool DefinitionsCheckStartedUp(uint16_t appState) { return (appState & asStarted) != 0; }

namespace {
std::mutex gHookLock;
std::function<bool()>& ActiveHook() {
    static std::function<bool()> hook;
    return hook;
}
}  // namespace

void SetApplicationActiveHook(std::function<bool()> hook) {
    std::lock_guard lock(gHookLock);
    ActiveHook() = std::move(hook);
}

bool IsApplicationActive() {
    std::function<bool()> hook;
    {
        std::lock_guard lock(gHookLock);
        // Copied under the lock and called after its release, so a hook that calls
        // SetApplicationActiveHook does not block on this non-recursive mutex.
        hook = ActiveHook();
    }
    return hook ? hook() : true;
}

}  // namespace orvik
