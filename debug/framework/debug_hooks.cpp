// The framework's hooks and their least answers.
#include "debug/framework/debug_hooks.h"

#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"

namespace orvik {

// Built on first use, so hooks can be installed during static initialization whatever the order of
// the source files.
TDebugHooks& DebugHooks() {
    static TDebugHooks hooks;
    return hooks;
}

int DebugShowMessageDlg(const std::string& text, int dlgType, uint32_t buttons, int helpContext) {
    if (DebugHooks().ShowMessageDlg) return DebugHooks().ShowMessageDlg(text, dlgType, buttons, helpContext);
    LogError(text);
    // OK wins over Yes whatever else is offered: OK with Cancel (4 + 8) gives dbgMrOk, Yes with No
    // (1 + 2) gives dbgMrYes, and No alone gives dbgMrCancel.
    if (buttons & dbgMbOK) return dbgMrOk;
    if (buttons & dbgMbYes) return dbgMrYes;
    return dbgMrCancel;
}

bool DebugOpenFileDialog(std::string& fileName, const std::string& filter, const std::string& title) {
    if (DebugHooks().OpenFileDialog) return DebugHooks().OpenFileDialog(fileName, filter, title);
    LogError(title);
    return false;
}

void OpenDebugEngineConfig(const std::string& engineName, TCommandInfo& cmd) {
    if (DebugHooks().OpenDebugEngineConfig) DebugHooks().OpenDebugEngineConfig(engineName, cmd);
    else LogError("Change debug engine to \"" + engineName + "\"");
}

void ResetMainFileInfo() {
    TThread::Queue(nullptr, [] {
        // Looked up when the queued call runs, so the hook installed at that moment counts, not
        // the one at the request.
        if (DebugHooks().ResetMainFileInfo) DebugHooks().ResetMainFileInfo();
    });
}

void DebugShowStatus(const std::string& text) {
    if (!DebugHooks().ShowStatus) return;
    if (IsMainThread()) DebugHooks().ShowStatus(text);
    else TThread::Queue(nullptr, [text] {
        // Tested again because the hook may have been cleared while the call was queued; calling
        // an empty std::function throws.
        if (DebugHooks().ShowStatus) DebugHooks().ShowStatus(text);
    });
}

std::string ResolveLinkedPath(const std::string& path) {
    std::string real;
    if (DebugHooks().ResolvePath) {
        // An installed hook has the last word: on False or an empty result the path comes back
        // unchanged, without asking the file system.
        if (DebugHooks().ResolvePath(path, real) && !real.empty()) return real;
        return path;
    }
    if (ResolvePathLinks(path, real) && !real.empty()) return real;
    return path;
}

}  // namespace orvik
