// The definitions check without its thread: the flags it shares with the parsers and the main
// window, the rules that decide whether a check may start, and whether the application is active
// (a hook the program fills with the window system's answer).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace orvik {

// What a check does with its file.
inline constexpr uint8_t cdfParse = 0x02;       // parse the file
inline constexpr uint8_t cdfCodeChecks = 0x04;  // run the file's automatic code checks

// The check parses the active document (cleared by the thread after its parse and again at its end).
extern std::atomic<bool> ParseInProgress;

// What the start rules look at.
struct TCheckStartState {
    uint16_t AppState = 0;
    bool CloseDeferred = false;
    bool StopRequested = false;
    bool Force = false;
    bool MainFormBusy = false;
    bool PopupVisible = false;
    bool HintVisible = false;
};

// Never while the program ends (0x20) or a project opens (0x80), after a deferred close or a stop
// request; unless forced, not while the main window is busy or the popup or the hint shows.
bool DefinitionsCheckMayStart(const TCheckStartState& state);
// Nothing at all before start-up has finished (0x04).
bool DefinitionsCheckStartedUp(uint16_t appState);

// Whether the application has the focus. Unset counts as active.
void SetApplicationActiveHook(std::function<bool()> hook);
bool IsApplicationActive();

}  // namespace orvik
