#include "shell/startup/startup_stages.h"

#include "debug/activescript/script_ui.h"
#include "debug/comserver/com_server.h"
#include "debug/framework/debug_hooks.h"
#include "debug/startup/framework_init.h"

#include "codemodel/cache/parsed_file_cache.h"

#include "codemodel/filetypes/file_types.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "editor/choice/highlighter_choice.h"
#include "editor/completion/completion_item_text.h"
#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/highlighter_services.h"
#include "editor/highlighters/html_highlighter.h"
#include "editor/highlighters/ini_batch_highlighters.h"
#include "editor/highlighters/java_dart.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/lua_highlighter.h"
#include "editor/highlighters/multi/configured_multi.h"
#include "editor/highlighters/multi/language_sections.h"
#include "editor/highlighters/php_highlighter.h"
#include "editor/highlighters/python_highlighter.h"
#include "editor/highlighters/tcl_highlighter.h"
#include "editor/highlighters/vbscript_highlighter.h"
#include "editor/highlighters/xml_highlighter.h"
#include "editor/highlighters/yaml_highlighter.h"
#include "documents/browsers/installed_browsers.h"
#include "documents/tidy/html_tidy.h"
#include "editor/settings/highlighter_colors.h"
#include "foundation/system/app_environment.h"
#include "foundation/system/environment.h"
#include "libmodels/nodejs/node_environment.h"
#include "libmodels/jslibs/jquery_extjs_startup.h"
#include "libmodels/nodejs/nodejs_model.h"
#include "libmodels/dom/markup_startup.h"
#include "libmodels/loaders/loader_registration.h"
#include "parsers/dart/dart_language.h"
#include "parsers/jstree/js_tree_reader.h"
#include "parsers/languages/lua_tcl_languages.h"
#include "parsers/python/python_options.h"
#include "parsers/sourcemaps/ipc_source_map.h"
#include "projects/files/project_files.h"
#include "projects/model/projects_module.h"
#include "projects/plugins/plugin_registration.h"
#include "shell/housekeeping/housekeeping.h"
#include "projects/tools/code_tools.h"
#include "shell/help/help_system.h"
#include "shell/startup/app_identity.h"
#include "shell/startup/command_line.h"
#include "shell/startup/default_files.h"
#include "shell/startup/node_environment_wiring.h"
#include "shell/uiconfig/ui_config.h"
#include "ui/options/program_options.h"
#include "ui/selftest/self_test.h"

namespace orvik {

namespace {
// The editor's completion item texts, in the form the code model calls them.
std::string ItemTextEx(const std::string& kind, const std::string& name, const std::string& type,
                       const std::string& description) {
    return FormatCompletionItemEx(kind, name, type, description);
}
std::string ItemText(const std::string& name, const std::string& type, const void*) {
    return FormatCompletionItem(name, type, {});
}
}  // namespace

void StartUpIdentityAndSeeding() {
    InitOrvikIdentity();
    SeedDefaultFiles();
}

void StartUpUserEnvironment() { ApplyStoredUserEnvironment(); }

void StartUpRegistration() {
    CodeModelStartUp();
    // The parsed-file cache the document frames and the window's text provider work with.
    if (!GetLangsFilesList()) CreateLangsFilesList();
    // The scanners register the languages' options, models and global files; their start-up runs
    // the resolver's first, which then only takes the editor's item texts.
    InitLangsScan();
    ResolverStartUp({&ItemTextEx, &ItemText});
    // Scripts are read from the parser tool's syntax tree; the other languages bring their own readers.
    RegisterJsTreeReader();
    RegisterPythonLanguage();
    RegisterDartLanguage();
    RegisterLuaLanguage();
    RegisterTclLanguage();
    InstallIpcSourceMapClass();
    RegisterNodeJsLibs();
    InstallNodeEnvironmentWiring();
    RegisterJQueryAndExtJsModels();
    InitHtmlTidy();
    InitCodeTools();
    RegisterBrowsersModule();
    InstallFrameHelp();
    RegisterMarkupModels();
    RegisterModuleLoaderModels();
    RegisterJScriptHighlighters();
    RegisterJavaHighlighters();
    RegisterPythonHighlighters();
    RegisterLuaHighlighters();
    RegisterYAMLHighlighters();
    RegisterTclTkHighlighters();
    RegisterIniBatchHighlighters();
    RegisterPHPHighlighter();
    RegisterVBScriptHighlighter();
    RegisterCssHighlighter();
    RegisterXMLHighlighter();
    RegisterHTMLHighlighter();
    RegisterConfiguredMultiHighlighters();
    InstallLanguageSectionsHook();
    // The back-ends register before the definition files are read, so their commands come with them.
    InitDebuggerFramework();
    // The program's Active Debugging class on its COM server; the class object is registered at
    // InitComServer, after these stages.
    RegisterScriptUIClass();
    InitUICfg();
    StartProjectsModule();
    RegisterPackageManagerPlugins();
    HousekeepingHooks().PruneFolderProjects = &CleanProjectsList;
    // The debugger's project settings (run arguments, web servers, watches) ride on the same events.
    DebugHooks().ProjectConfigOf = [](void* data) { return static_cast<TJSONConfig*>(data); };
    // The user's environment variables follow the projects that open (event 19) and are saved (event 16);
    // both carry the project file's settings store.
    RegisterAppEnvironmentEvents();
    // The help sources of the options: the browser chosen for each, the help databases dropped
    // after a change, and the scripting help file's index.
    RegisterHelpResolver(&ResolveHelpBrowser);
    OptionsShellHooks().RemoveHelpDatabase = [](const std::string& name) { RemoveHelpDatabase(name); };
    UpdateScriptHelp();
    // The completion settings follow the opened project (a test project's own, else the user's).
    RegisterSelfTestEvents();
}

bool StartUpCommandLine(const std::vector<std::string>& args, std::ostream& out, int& exitCode) {
    return HandleCommandLine(args, out, exitCode);
}

void ShutDownRegistration() {
    UnregisterSelfTestEvents();
    UnregisterPackageManagerPlugins();
    OptionsShellHooks().RemoveHelpDatabase = nullptr;
    UnregisterAppEnvironmentEvents();
    DebugHooks().ProjectConfigOf = nullptr;
    DoneUICfg();
    // Its factories revoke their class objects as they go.
    FreeComServer();
    FinalizeBreakState();
    DoneDebuggerFramework();
    UnregisterBrowsersModule();
    RemoveNodeEnvironmentWiring();
    ResetNodeEnvironment();
    DoneHtmlTidy();
    DoneCodeTools();
    UnregisterJsTreeReader();
    FreeFileTypes();
    FreeSharedHighlighters();
    ResetHighlighterChoice();
    FinalizeHighlighterColors();
    FinalizeModuleLoaderModels();
    FinalizeMarkupModels();
    ResolverShutDown();
    DoneLangsScan();
    FreeLangsFilesList();
    CodeModelShutDown();
}

}  // namespace orvik
