// The user's Internet Explorer script-debugger values and the local-machine lockdown of
// "iexplore.exe": switched before a page is loaded into a browser, restored afterwards. Nothing
// here reads them; the design views, the preview and the debugging subsystem pair the calls.
#pragma once

#include <cstdint>
#include <string>

namespace orvik {

// Saves the three current values and writes the debugger-on ("no", "no", 0) or debugger-off
// ("yes", "yes", 1) ones. Never fails towards the caller.
void SwitchIEScriptDebugger(bool enable);
// Writes the saved values back, once per switch; before any switch it writes nothing.
void RestoreIEScriptDebugger();
void WriteIEDebuggerSettings(const std::string& disableScriptDebuggerIE, const std::string& disableScriptDebugger,
                             std::uint32_t lockdown);
void ApplyIEScriptDebugger(bool enable);

// The key paths under HKEY_CURRENT_USER.
extern const char* const IEMainKey;
extern const char* const IELockdownKey;

// Back to the state at start (tests).
void ResetIEScriptDebuggerState();

}  // namespace orvik
