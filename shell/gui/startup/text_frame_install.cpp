/*
 * Fills the hook tables through which the text frames reach services they don't link to: help,
 * hints, go to definition, code model text, the code explorer and the global bookmarks. One call
 * does it all, and the hooks then run when a frame needs them.
 */
#include "shell/gui/startup/text_frame_install.h"

#include <QGuiApplication>

#include "documents/frames/help_hooks.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/frames/text_frame_registration.h"
#include "documents/gui/services/code_model_text.h"
#include "documents/gui/services/goto_definition.h"
#include "documents/hooks/text_frame_hooks.h"
#include "documents/services/definitions_check_rules.h"
#include "projects/bookmarks/global_bookmarks.h"
#include "shell/gui/hints/text_frame_hints.h"
#include "shell/help/help_system.h"
#include "ui/gui/tool_windows/code_explorer_binding.h"

namespace orvik {

void InstallTextFrameServices() {
    RegisterTextFrame();
    InstallTextFrameHintHooks();
    HelpHooks().ShowHelpTopic = &ShowHelpTopic;
    // Go to definition behind the frames' links, the navigation history's window site, and whether
    // the application has the focus (the definitions check's disk check waits for it).
    InstallGotoDefinition();
    InstallCodeModelTextProvider();
    SetApplicationActiveHook([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
    InstallCodeExplorerBinding();

    TTextFrameHooks& hooks = TextFrameHooks();
    // An unset slot returns false and leaves the three outputs untouched. X is the column and Y
    // the line.
    hooks.GetGlobalBookmark = [](int slot, std::string& fileName, int& x, int& y) {
        const TGlobalBookmark mark = GetGlobalBookmark(slot);
        if (!mark.IsSet()) return false;
        fileName = mark.FileName;
        x = mark.Column;
        y = mark.Line;
        return true;
    };
    // The slot only serves to find the old file name: the rename is asked for by name, not by
    // slot. An unset slot changes nothing.
    hooks.SetGlobalBookmarkFile = [](int slot, const std::string& fileName) {
        const TGlobalBookmark mark = GetGlobalBookmark(slot);
        if (mark.IsSet()) RenameGlobalBookmarksFile(mark.FileName, fileName);
    };
    hooks.GotoGlobalBookmark = [](int slot) { GotoGlobalBookmark(slot); };
    // The bookmark function takes the frame first and the slot second, the reverse of the hook.
    hooks.ToggleGlobalBookmark = [](int slot, TfmeChild* frame) {
        ToggleGlobalBookmark(static_cast<TCustomChildFrame*>(frame), slot);
    };
}

}  // namespace orvik
