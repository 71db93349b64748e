// The code model, the resolver and the script and markup highlighters started as the program
// starts them, for benches that parse and fill files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "editor/completion/completion_item_text.h"
#include "foundation/core/identity.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/html_highlighter.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/multi/configured_multi.h"
#include "editor/highlighters/multi/language_sections.h"
#include "editor/highlighters/xml_highlighter.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

// A home and a program folder of the bench's own under Folder, as a fresh user has them; the data
// folder exists.
inline void UseFreshBenchUser(const std::string& folder) {
    const std::string home = folder + "/home";
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    AppShortName = "orvik";
    ClearIniCache();
    ResetUserDataFolderCache();
    SetProgramFolder(folder + "/prog");
    std::filesystem::create_directories(GetDataFolder());
}

inline void StartCodeModelForBench() {
    CodeModelStartUp();
    InitLangsScan();
    ResolverStartUp({[](const std::string& kind, const std::string& name, const std::string& type,
                        const std::string& description) {
                         return FormatCompletionItemEx(kind, name, type, description);
                     },
                     [](const std::string& name, const std::string& type, const void*) {
                         return FormatCompletionItem(name, type, {});
                     }});
    RegisterJScriptHighlighters();
    RegisterCssHighlighter();
    RegisterXMLHighlighter();
    RegisterHTMLHighlighter();
    RegisterConfiguredMultiHighlighters();
    InstallLanguageSectionsHook();
    RegisterJsTreeReader();
}

}  // namespace orvik
