// The start-up of the script scanners.
#include "codemodel/vbscript/langs_scan_startup.h"

#include "codemodel/jslibs/js_library.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/objectdb/global_definitions.h"
#include "codemodel/objectdb/object_database.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/scriptlangs/script_lang_opts.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/vbscript/vbs_file_filler.h"
#include "codemodel/vbscript/vbs_library.h"
#include "codemodel/vbscript/vbs_statements.h"
#include "foundation/core/helpers.h"
#include "foundation/lists/thread_lists.h"

#include <mutex>

namespace orvik {

// Builds, under one mutex, the shared tables the script scanners work from: library classes,
// language options, the VBScript procedures and the fill procedures of the global files.
// InitLangsScan does the registering in one locked run, LangsScanInitialized reads the flag it
// sets, and DoneLangsScan drops that flag again. The hook has to be set before InitLangsScan runs,
// because a repeated call returns at once.
TResolverStartUpHook ResolverStartUpHook;

namespace {

// The mutex is not recursive and stays held while the hook and the registrations run, so none of
// them may call the three functions below.
std::mutex GInitLock;
bool GInitialized = false;
constexpr uint8_t JsHttpScriptKind = 11;
constexpr uint8_t hkWsh = 3;

// Fits a fill function to the procedure type of the global files; the lambda drops its bool
// result.
TLangsFileProc AsFileProc(bool (*fill)(const IPtr<ILangsFileItems>&)) {
    return [fill](const IPtr<ILangsFileItems>& items) { fill(items); };
}

}  // namespace

void InitLangsScan() {
    std::lock_guard lock(GInitLock);
    if (GInitialized) return;
    GInitialized = true;
    // The resolver's shared objects come first; its start-up does nothing when it ran already.
    if (ResolverStartUpHook) ResolverStartUpHook();

    TLangsLibList* libs = GetLangsLibList();
    libs->RegisterLibClass(LibClassOf<TCustomJsLib>());
    libs->RegisterLibClass(LibClassOf<TVbsLib>());

    TLangsOptsList* opts = GetLangsOptsList();
    opts->Add(std::make_unique<TJsOpts>());
    opts->Add(std::make_unique<TVbsOpts>());
    opts->Add(std::make_unique<TCppOpts>());
    opts->Add(std::make_unique<TIniOpts>());
    // The list owns the options. The plain pointer is kept because the command file name serves as
    // a key further down.
    auto* bat = static_cast<TBatOpts*>(opts->Add(std::make_unique<TBatOpts>()));
    opts->Add(std::make_unique<TUnixShellOpts>());
    RegisterVbsProcs(&FillVbsFileItems, &GetVbsCaretStatement);

    TLangsGlobalProcs* procs = GetLangsGlobalProcs();
    procs->SetFileProc(JScriptGlobalFile, AsFileProc(&FillJScriptGlobal));
    procs->SetFileProc(VbsGlobalFile, AsFileProc(&FillVbsGlobal));
    procs->SetFileProc(bat->CommandFileName, AsFileProc(&FillBatchCommands));
    procs->SetFileProc(WshGlobalFile, AsFileProc(&FillWshGlobal));

    // Files of the script host get "WSH".
    TThreadStringListUTF8* globals = GetGlobalFilesList();
    {
        auto locked = globals->Locked();
        // The lookup keeps the name single when a start-up after DoneLangsScan comes here again.
        if (locked->IndexOf(WshGlobalFile) < 0) locked->AddObject(WshGlobalFile, IntToObj(hkWsh));
    }

    GetSharedJsLib();
    libs->SetDefaultLib(JsHttpScriptKind, LibClassOf<TCustomJsLib>());
    // The caret questions learn the help and type-library definitions of database files.
    InstallObjectDatabaseHooks();
}

bool LangsScanInitialized() {
    std::lock_guard lock(GInitLock);
    return GInitialized;
}

void DoneLangsScan() {
    std::lock_guard lock(GInitLock);
    if (LangsOptsListExists())
        if (auto* bat = dynamic_cast<TBatOpts*>(GetLangsOptsList()->GetOpts(12))) bat->CommandFileName.clear();
    GInitialized = false;
}

}  // namespace orvik
