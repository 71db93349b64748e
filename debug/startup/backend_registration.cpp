// The back-ends' registration, called by InitDebuggerFramework. Each back-end's module adds its
// registration call here: the run-only back-end's first (it owns the commands nobody else claims),
// the Active Scripting back-end's last (its commands follow node's and the browsers').
#include "debug/activescript/ms_debugger.h"
#include "debug/chrome/chrome_debugger.h"
#include "debug/common/common_debugger.h"
#include "debug/firefox/ff_debugger.h"
#include "debug/firefox/ff_debugger33.h"
#include "debug/startup/framework_init.h"
#include "debug/nodejs/node_legacy_debugger.h"
#include "debug/python/python_debuggers.h"

namespace orvik {

void RegisterDebuggerBackEnds() {
    RegisterCommonDebugger();
    RegisterPythonDebuggers();
    RegisterChromeDebugger();
    RegisterNodeJsDebugger();
    RegisterFirefoxDebugger();
    RegisterFirefox33Debugger();
    RegisterMSDebugger();
}

}  // namespace orvik
