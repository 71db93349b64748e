// The code model, the resolver and the script and markup highlighters started as the program
// starts them, for benches that parse and fill files.
#pragma once

#include <string>

#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "editor/completion/completion_item_text.h"
#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/html_highlighter.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/multi/configured_multi.h"
#include "editor/highlighters/multi/language_sections.h"
#include "editor/highlighters/xml_highlighter.h"
#include "parsers/jstree/js_tree_reader.h"

namespace orvik {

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
