// The user-interface configuration files: start-up registration of "FileTypes.xml", "ui.xml" and
// "debug.xml" (and ".editorconfig", ".flowconfig") as configuration files, their save handlers,
// and the jump from a debug engine's error to its entry in "debug.xml". The menus built from
// "ui.xml" are the window's (shell/gui/uiconfig/), reached through hooks.
#pragma once

#include <functional>
#include <string>

namespace orvik {

class TCustomChildFrame;
struct TCommandInfo;

struct TUICfgHooks {
    // Rebuilds the "ui.xml" menus of the window.
    std::function<void()> ApplyMenuConfig;
    // The window has loaded its desktop: adds "Customize Menu" to its Tools menu.
    std::function<void()> AddCustomizeMenuItem;
    // Replaces the whole text of a document's editor (one undo step).
    std::function<void(TCustomChildFrame* frame, const std::string& text)> ReplaceEditorText;
};
TUICfgHooks& UICfgHooks();

// The start-up step: the event id of "debug.xml", the library classes, the event-10 handler and
// the configuration-file registrations. Runs once.
void InitUICfg();
// Removes the handlers (program end, tests).
void DoneUICfg();

// The save handlers (Data: the frame; Id: 23 before, 24 after the frame writes its file).
void DebugCfgSaveHandler(void* data, bool& stop, int& result, int id);
void FileTypesSaveHandler(void* data, bool& stop, int& result, int id);
void MenuCfgSaveHandler(void* data, bool& stop, int& result, int id);

// Writes a configuration file with an empty "Config" root (for "ui.xml" with an empty "MainMenu")
// when it does not exist, so that customising starts from a file; false when it cannot be written.
bool EnsureUICfgFile(const std::string& fileName);

// The line (from 1) of the first element named Engine whose "id" is Id, in an XML text; 1 when
// there is none.
int FindDebugEngineLine(const std::string& text, const std::string& engine, int id);
// A debug engine cannot run the file: tells the user to choose EngineName and opens "debug.xml"
// at the command's entry. Nothing in command-line mode.
void OpenDebugEngineConfig(const std::string& engineName, const TCommandInfo& cmd);

}  // namespace orvik
