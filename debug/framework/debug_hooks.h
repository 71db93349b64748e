// What the debugger framework needs of the windows above it: message boxes, the open-file dialog,
// the watchdog's question, the debug-engine configuration, the run target's reset and the
// project's link resolution. The user interface installs them; unset, each gives its least
// answer and logs what it would have shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "codemodel/filetypes/run_commands.h"

namespace orvik {

class TJSONConfig;

// Dialog types, buttons (bits) and modal results, numbered as the message dialogs number them.
inline constexpr int dbgMtWarning = 0;
inline constexpr int dbgMtError = 1;
inline constexpr int dbgMtInformation = 2;
inline constexpr int dbgMtConfirmation = 3;
inline constexpr uint32_t dbgMbYes = 1u << 0;
inline constexpr uint32_t dbgMbNo = 1u << 1;
inline constexpr uint32_t dbgMbOK = 1u << 2;
inline constexpr uint32_t dbgMbCancel = 1u << 3;
inline constexpr uint32_t dbgMbHelp = 1u << 10;
inline constexpr int dbgMrNone = 0;
inline constexpr int dbgMrOk = 1;
inline constexpr int dbgMrCancel = 2;
inline constexpr int dbgMrYes = 6;
inline constexpr int dbgMrNo = 7;

struct TDebugHooks {
    // A modal message box; the modal result.
    std::function<int(const std::string& text, int dlgType, uint32_t buttons, int helpContext)> ShowMessageDlg;
    // The open-file dialog: True with the chosen file.
    std::function<bool(std::string& fileName, const std::string& filter, const std::string& title)> OpenFileDialog;
    // The watchdog's modal question on the main thread (OK or Cancel) and its closing (as Cancel).
    std::function<int(const std::string& text, const std::string& caption)> AskDisconnect;
    std::function<void()> CloseDisconnectQuestion;
    // Opens "debug.xml" at the engine's element.
    std::function<void(const std::string& engineName, TCommandInfo& cmd)> OpenDebugEngineConfig;
    // The main window forgets its run target's file information (commands looked at again).
    std::function<void()> ResetMainFileInfo;
    // A path with a linked part replaced by its target (the project's links); False when unchanged.
    std::function<bool(const std::string& path, std::string& real)> ResolvePath;
    // The launched program has the user's attention (the program's own window is not active).
    std::function<bool()> IsLaunchedProcessInForeground;
    // The project's store in the data of application events 16 and 19 (the project model knows its
    // data); null when the data is no store, so a stand-in's data is never taken for one.
    std::function<TJSONConfig*(void* data)> ProjectConfigOf;
    // The main window's status bar text (empty clears it): what a long wait of a session waits for.
    std::function<void(const std::string& text)> ShowStatus;
    // Tests lower the watchdog's 1000 ms checks and the poll interval.
    int WatchdogIntervalMs = 1000;
    int PollIntervalMs = 1000;
};
TDebugHooks& DebugHooks();

// Through the hooks, with their least answers: mrOk for a box with OK (else the first button's),
// no file, Cancel, nothing.
int DebugShowMessageDlg(const std::string& text, int dlgType, uint32_t buttons, int helpContext = 0);
bool DebugOpenFileDialog(std::string& fileName, const std::string& filter, const std::string& title);
void OpenDebugEngineConfig(const std::string& engineName, TCommandInfo& cmd);
// Queued to the main thread.
void ResetMainFileInfo();
// The status bar text, on the main thread at once (a wait that blocks it shows it meanwhile).
void DebugShowStatus(const std::string& text);
// The project's link resolution, else the file system's; Path itself when nothing resolves.
std::string ResolveLinkedPath(const std::string& path);

// The watchdog's question.
inline constexpr const char* s_dbg_not_responding = "Debugger is not responding. Disconnect?";

}  // namespace orvik
