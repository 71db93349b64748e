/*
 * Passes help requests through one process-wide hook, held in a function-local static so it exists
 * before its first use.
 */
#include "documents/frames/frame_help.h"

namespace orvik {

namespace {
TFrameHelpHook& Hook() {
    static TFrameHelpHook hook;
    return hook;
}
}  // namespace

void SetFrameHelpHook(TFrameHelpHook hook) { Hook() = std::move(hook); }

bool FrameShowHelpTopic(const std::string& name, const std::string& topic) {
    if (!Hook()) return false;
    Hook()(name, topic);
    return true;
}

}  // namespace orvik
