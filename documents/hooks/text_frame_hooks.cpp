/*
 * Keeps one shared hook table, built on the first call.
 */
#include "documents/hooks/text_frame_hooks.h"

namespace orvik {

TTextFrameHooks& TextFrameHooks() {
    static TTextFrameHooks hooks;
    return hooks;
}

}  // namespace orvik
