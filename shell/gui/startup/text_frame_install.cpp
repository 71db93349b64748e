#include "shell/gui/startup/text_frame_install.h"

#include "documents/frames/help_hooks.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/frames/text_frame_registration.h"
#include "documents/hooks/text_frame_hooks.h"
#include "projects/bookmarks/global_bookmarks.h"
#include "shell/gui/hints/text_frame_hints.h"
#include "shell/help/help_system.h"

namespace orvik {

void InstallTextFrameServices() {
    RegisterTextFrame();
    InstallTextFrameHintHooks();
    HelpHooks().ShowHelpTopic = &ShowHelpTopic;

    TTextFrameHooks& hooks = TextFrameHooks();
    hooks.GetGlobalBookmark = [](int slot, std::string& fileName, int& x, int& y) {
        const TGlobalBookmark mark = GetGlobalBookmark(slot);
        if (!mark.IsSet()) return false;
        fileName = mark.FileName;
        x = mark.X;
        y = mark.Y;
        return true;
    };
    hooks.SetGlobalBookmarkFile = [](int slot, const std::string& fileName) {
        const TGlobalBookmark mark = GetGlobalBookmark(slot);
        if (mark.IsSet() && mark.FileName != fileName) SetGlobalBookmark(slot, fileName, mark.X, mark.Y);
    };
    hooks.GotoGlobalBookmark = [](int slot) { GotoGlobalBookmark(slot); };
    hooks.ToggleGlobalBookmark = [](int slot, TfmeChild* frame) {
        ToggleGlobalBookmark(static_cast<TCustomChildFrame*>(frame), slot);
    };
}

}  // namespace orvik
