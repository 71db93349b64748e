// The one Node.js-flavoured script context that the whole program shares, and plain runtimes for
// tools that need no module loader.
#pragma once

#include <mutex>
#include <string>

#include "foundation/script/script_objects.h"

namespace orvik {

// A context made through the Node flavour of the engine layer. On creation it runs the program's
// start-up script "INJECT_NODEJS", which adds console.requireFromString, and keeps that function.
class TNodeContext : public TScriptContext {
public:
    TNodeContext(const IPtr<IScriptAPI>& api, const IPtr<IScriptRunTime>& runTime = nullptr);

    // Loads Source as a CommonJS module and yields its exports. FileName is accepted and not used:
    // the module is always compiled under the empty file name.
    bool RequireFromString(const std::string& source, IPtr<IScriptValue>& module,
                           const std::string& fileName = {}) override;
    // Not supported: always false with Module nil (scripts use their own require()).
    bool Require(const std::string& name, IPtr<IScriptValue>& module) override;

protected:
    void ReleaseHook() noexcept override;

private:
    IPtr<IScriptFunction> FRequireFromString;
};

// The folder that the shared context takes relative module and file names from (the user's modules
// folder, set by the JavaScript code tools at start-up). Read once, when the shared context is made.
// The process's current folder is never changed for it.
void SetNodeWorkFolder(const std::string& folder);
std::string GetNodeWorkFolder();

// The shared context, made on first use (once, also when several threads ask at once); false and nil
// when it cannot be made.
bool GetSharedNodeContext(IPtr<IScriptContext>& context);
// The runtime of the shared context; raises "Error: creating Node Context" when it cannot be made.
void GetNodeRunTime(IPtr<IScriptRunTime>& runTime);
// A new plain runtime on every call; always true.
bool CreateV8RunTime(IPtr<IScriptRunTime>& runTime);

// The process-wide lock that every user of the shared context holds around each use
// (the parser and the code tools use it from different threads). Recursive.
std::recursive_mutex& GetJsContextLock();

// End of the program: empties the work folder and drops the shared reference (the context itself
// ends with the last reference held elsewhere).
void FinalizeSharedNodeContext();

}  // namespace orvik
