/*
 * Overwrites three per-user registry values and later puts the earlier ones back. A switch first
 * copies the current values into one process-wide state and clears its Restored flag. A restore
 * writes that copy through the same writer and sets the flag again, so a second restore does
 * nothing.
 */
#include "documents/browsers/script_debugger_switches.h"

#include "foundation/core/helpers.h"
#include "foundation/system/system_helpers.h"

namespace orvik {

const char* const IEMainKey = "Software\\Microsoft\\Internet Explorer\\Main";
const char* const IELockdownKey =
    "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_LOCALMACHINE_LOCKDOWN";

namespace {

struct TSavedIEState {
    std::string DisableScriptDebuggerIE;
    std::string DisableScriptDebugger;
    std::uint32_t Lockdown = 0;
    bool Restored = true;
};

// One state per process, built on first use with Restored true; that default is what turns a
// restore without a switch into a no-op.
TSavedIEState& Saved() {
    static TSavedIEState state;
    return state;
}

}  // namespace

void WriteIEDebuggerSettings(const std::string& disableScriptDebuggerIE, const std::string& disableScriptDebugger,
                             std::uint32_t lockdown) {
    // A store that cannot be written is not the caller's problem: the page loads anyway.
    RegWriteStr(IEMainKey, "DisableScriptDebuggerIE", disableScriptDebuggerIE, HKEY_CURRENT_USER);
    RegWriteStr(IEMainKey, "Disable Script Debugger", disableScriptDebugger, HKEY_CURRENT_USER);
    RegWriteDWord(IELockdownKey, "iexplore.exe", lockdown, HKEY_CURRENT_USER);
}

void ApplyIEScriptDebugger(bool enable) {
    if (enable) WriteIEDebuggerSettings("no", "no", 0);
    else WriteIEDebuggerSettings("yes", "yes", 1);
}

void SwitchIEScriptDebugger(bool enable) {
    try {
        TSavedIEState& s = Saved();
        s.Restored = false;
        // A value missing from the registry is saved as its debugger-off default (yes, yes, 1), so
        // a restore writes that default instead of removing the value.
        s.DisableScriptDebuggerIE = RegReadStr(IEMainKey, "DisableScriptDebuggerIE", "yes", HKEY_CURRENT_USER);
        s.DisableScriptDebugger = RegReadStr(IEMainKey, "Disable Script Debugger", "yes", HKEY_CURRENT_USER);
        s.Lockdown = RegReadDWord(IELockdownKey, "iexplore.exe", 1, HKEY_CURRENT_USER);
        ApplyIEScriptDebugger(enable);
    } catch (const std::exception& e) {
        LogError(std::string("Script debugger switches: ") + e.what());
    }
}

void RestoreIEScriptDebugger() {
    TSavedIEState& s = Saved();
    if (s.Restored) return;
    s.Restored = true;
    WriteIEDebuggerSettings(s.DisableScriptDebuggerIE, s.DisableScriptDebugger, s.Lockdown);
}

void ResetIEScriptDebuggerState() { Saved() = TSavedIEState(); }

}  // namespace orvik
