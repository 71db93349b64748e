// Start-up of the code model.
#include "codemodel/startup/code_model_startup.h"

#include "foundation/core/app_events.h"

#include <mutex>

namespace orvik {

namespace {
struct TCodeModelEvents {
    int FillState = 0, FillStateMain = 0, ModuleNames = 0, FileState = 0, FileFromModule = 0;
};

const TCodeModelEvents& Events() {
    static TCodeModelEvents events;
    static std::once_flag once;
    std::call_once(once, [] {
        AssignAppEventIds({&events.FillState, &events.FillStateMain, &events.ModuleNames, &events.FileState,
                           &events.FileFromModule});
    });
    return events;
}
}  // namespace

void CodeModelStartUp() { Events(); }

int LangsFillStateEvent() { return Events().FillState; }
int LangsFillStateMainEvent() { return Events().FillStateMain; }
int LangsModuleNamesEvent() { return Events().ModuleNames; }
int LangsFileStateEvent() { return Events().FileState; }
int LangsFileFromModuleEvent() { return Events().FileFromModule; }

}  // namespace orvik
