/*
 * Keeps one shared table of window hooks, built on first call.
 */
#include "documents/hooks/window_command_hooks.h"

namespace orvik {

TWindowCommandHooks& WindowCommandHooks() {
    static TWindowCommandHooks hooks;
    return hooks;
}

}  // namespace orvik
