/*
 * Holds the one process-wide set of help callbacks, built on first use.
 */
#include "documents/frames/help_hooks.h"

namespace orvik {

THelpHooks& HelpHooks() {
    static THelpHooks hooks;
    return hooks;
}

}  // namespace orvik
