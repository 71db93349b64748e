#include "foundation/script/node_context.h"

#include "foundation/core/caught.h"
#include "foundation/script/jsc_engine.h"
#include "foundation/core/helpers.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {

// The program's own start-up script for Node contexts, kept as the resource "INJECT_NODEJS":
// loads a CommonJS module from source text.
const char* const kInjectNodeJs = R"JS(console.requireFromString = function (src, filename) {
  if (!filename) filename = '';
  var Module = module.constructor;
  var m = new Module();
  m._compile(src, filename);
  return m.exports;
};
)JS";

void RegisterInjectScript() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string existing;
        if (!LoadResourceString("INJECT_NODEJS", existing)) RegisterResource("INJECT_NODEJS", kInjectNodeJs);
    });
}

struct TSharedState {
    std::mutex Lock;  // guards the first creation and the work folder
    std::string WorkFolder;
    IPtr<IScriptContext> Context;
    ~TSharedState() { Context = nullptr; }
};

TSharedState& Shared() {
    static TSharedState s;
    return s;
}

}  // namespace

TNodeContext::TNodeContext(const IPtr<IScriptAPI>& api, const IPtr<IScriptRunTime>& runTime)
    : TScriptContext(api, runTime) {
    // Temporary wrappers below hold and release the context while its count is still 0.
    ConstructGuard(true);
    TScopeGuard constructed([this] { ConstructGuard(false); });
    RegisterInjectScript();
    std::string script;
    IPtr<IScriptValue> result;
    IPtr<IScriptObject> console;
    IPtr<IScriptFunction> fn;
    // A failure here leaves a working context without RequireFromString.
    if (LoadResourceString("INJECT_NODEJS", script) && Execute(script, result) &&
        GetPropertyAsObject("console", console) && GetPropertyAsFunction("requireFromString", fn, console))
        CacheFunction(FRequireFromString, std::move(fn));
}

bool TNodeContext::RequireFromString(const std::string& source, IPtr<IScriptValue>& module, const std::string&) {
    module = nullptr;
    if (!FRequireFromString) return false;
    try {
        return FRequireFromString->Call({source}, module);
    } catch (...) {
        LogCaught("Loading a module from its text");
        module = nullptr;
        return false;
    }
}

bool TNodeContext::Require(const std::string&, IPtr<IScriptValue>& module) {
    module = nullptr;
    return false;
}

void TNodeContext::ReleaseHook() noexcept {
    // The local keeps the context alive until the end; its release may free this object.
    IPtr<IScriptFunction> fn = std::move(FRequireFromString);
    TScriptContext::ReleaseHook();
    fn.reset();
}

void SetNodeWorkFolder(const std::string& folder) {
    auto& s = Shared();
    std::lock_guard g(s.Lock);
    s.WorkFolder = folder;
}

std::string GetNodeWorkFolder() {
    auto& s = Shared();
    std::lock_guard g(s.Lock);
    return s.WorkFolder;
}

bool GetSharedNodeContext(IPtr<IScriptContext>& context) {
    context = nullptr;
    auto& s = Shared();
    std::lock_guard g(s.Lock);
    if (!s.Context) {
        try {
            auto ctx = MakeIntf<TNodeContext>(GlobalNodeAPI());
            // Relative names resolve against the work folder explicitly; the current folder of the
            // process stays as it is (other threads rely on it).
            if (!s.WorkFolder.empty() && !ctx->GetAPI()->SetBaseFolder(ctx->GetHandle(), s.WorkFolder)) return false;
            s.Context = ctx;
        } catch (...) {
            LogCaught("Making the shared node context");
            return false;
        }
    }
    context = s.Context;
    return true;
}

void GetNodeRunTime(IPtr<IScriptRunTime>& runTime) {
    runTime = nullptr;
    IPtr<IScriptContext> ctx;
    if (!GetSharedNodeContext(ctx)) throw Exception("Error: creating Node Context");
    runTime = ctx->GetRunTime();
}

bool CreateV8RunTime(IPtr<IScriptRunTime>& runTime) {
    runTime = MakeIntf<TScriptRunTime>(GlobalV8API());
    return true;
}

std::recursive_mutex& GetJsContextLock() {
    static std::recursive_mutex lock;
    return lock;
}

void FinalizeSharedNodeContext() {
    IPtr<IScriptContext> ctx;
    {
        auto& s = Shared();
        std::lock_guard g(s.Lock);
        s.WorkFolder.clear();
        ctx = std::move(s.Context);
    }
}

}  // namespace orvik
