// Start-up and shutdown of the code model.
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/jslibs/definition_file_libs.h"

#include "codemodel/completion/completion_formatters.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/items/item_links.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/links/linked_files_by_type.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/registries/file_hosts.h"
#include "codemodel/registries/host_info.h"
#include "codemodel/registries/loading_files.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "foundation/core/app_events.h"

#include <mutex>

namespace orvik {

namespace {
// Prepares the code model's process-wide state at start-up and releases its registries at
// shutdown. Start-up registers the base library class and default formatters, then installs hooks
// through which lower layers reach the filler and the resolver. The event accessors share one set
// of numbers, reserved by whichever caller comes first and only read afterwards.
struct TCodeModelEvents {
    int FillState = 0, FillStateMain = 0, ModuleNames = 0, FileState = 0, FileFromModule = 0;
};

const TCodeModelEvents& Events() {
    static TCodeModelEvents events;
    static std::once_flag once;
    // Threads that arrive together wait here until all five numbers are written, so none can read
    // a 0 left from initialisation.
    std::call_once(once, [] {
        AssignAppEventIds({&events.FillState, &events.FillStateMain, &events.ModuleNames, &events.FileState,
                           &events.FileFromModule});
    });
    return events;
}
}  // namespace

void CodeModelStartUp() {
    GetLangsLibList()->RegisterLibClass(LibClassOf<TCustomLangLib>());
    SetDefaultCompletionFormatters();
    CodeModelLock();
    // The result is dropped: the call makes sure the numbers are reserved by now.
    Events();
    FileTypesHosts();
    // the library data ask which thread fills their store
    FillerThreadHook = [](void* filler) { return static_cast<TLangsFillFileItems*>(filler)->Thread; };
    RegisterJsLibBase();
    // the scanners' start-up runs the resolver's first; its once-guard makes main's call a no-op
    ResolverStartUpHook = [] { ResolverStartUp(); };
}

void CodeModelShutDown() {
    // ResolverShutDown frees this list too, so the call has to accept one that is already gone.
    FreeLinkedFilesByFileTypeList();
    FreeLangsOptsList();
    FreeGlobalFilesList();
    FreeLangsGlobalProcs();
    FreeLangsLibList();
    FreeLibInfo();
    ClearDefinitionFileLibs();
    FreeHostInfo();
    FreeFileTypesHosts();
    ReleaseDefaultFileHelper();
    ReleaseLoadingFilesList();
    // Runs last so that objects whose release was put off by the steps above are freed as well.
    FreeDeferredObjectsNow();
}

int LangsFillStateEvent() { return Events().FillState; }
int LangsFillStateMainEvent() { return Events().FillStateMain; }
int LangsModuleNamesEvent() { return Events().ModuleNames; }
int LangsFileStateEvent() { return Events().FileState; }
int LangsFileFromModuleEvent() { return Events().FileFromModule; }

}  // namespace orvik
