// What the text document frame asks of subsystems above the documents: the debugger's run and
// debug commands, the ten global bookmarks, the tag inspector, the description display, go to
// definition, and the desktop's opener for links. Each is a function object installed by its
// subsystem at start-up; unset, the frame gets the least answer (no command, no bookmark, nothing
// shown, nothing opened).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

class TfmeChild;
struct TLangsItemInfo;

struct TTextFrameHooks {
    // The debugger manager has a run (Debug false) or debug (Debug true) command for the file type.
    std::function<bool(uint8_t fileType, bool debug)> HasRunCommand;
    // A debugging session runs (the read-only toggle of the status bar is refused then).
    std::function<bool()> IsDebugging;

    // Global bookmark Slot (0-9): its file, column and line (1-based); false when the slot is empty.
    std::function<bool(int slot, std::string& fileName, int& x, int& y)> GetGlobalBookmark;
    // Replaces the file name stored in Slot (the code model's spelling of it).
    std::function<void(int slot, const std::string& fileName)> SetGlobalBookmarkFile;
    // Jumps to global bookmark Slot; sets it at the frame's caret (or clears it there).
    std::function<void(int slot)> GotoGlobalBookmark;
    std::function<void(int slot, TfmeChild* frame)> ToggleGlobalBookmark;

    // Links the tag inspector's property tree to the frame (a new property manager); unlinks it
    // when Frame is null.
    std::function<void(TfmeChild* frame)> LinkTagInspector;
    // The tag inspector is shown: its property manager refreshes.
    std::function<void()> RefreshTagInspector;

    // The description of the item at the caret for the shared description display.
    std::function<void(const std::string& text)> ShowDescription;

    // Go to definition: whether the context under the mouse can
    // be followed, and following it. Unset: a declaration the caret lookup found in the same file.
    std::function<bool(TLangsItemInfo& context)> CanGotoDefinition;
    std::function<void(TLangsItemInfo& context)> GotoDefinition;

    // Opens a URL (an e-mail token comes as "mailto:" + it) with the desktop's opener. Unset:
    // ShellOpen.
    std::function<void(const std::string& url)> OpenUrl;
};

TTextFrameHooks& TextFrameHooks();

}  // namespace orvik
