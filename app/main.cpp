// orvik: until the main window exists the program only says what it is. The layers start in
// their order and shut down in the reverse one.
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "editor/completion/completion_item_text.h"
#include "parsers/ipc/ipc_tool_mode.h"

#include <cstdio>
#include <cstring>

namespace {
// The editor's completion item texts, in the form the code model calls them.
std::string ItemTextEx(const std::string& kind, const std::string& name, const std::string& type,
                       const std::string& description) {
    return orvik::FormatCompletionItemEx(kind, name, type, description);
}
std::string ItemText(const std::string& name, const std::string& type, const void*) {
    return orvik::FormatCompletionItem(name, type, {});
}
}  // namespace

int main(int argc, char** argv) {
    // A hidden tool process of a window: it serves its id and ends without a window.
    if (argc >= 2 && std::strcmp(argv[1], "-ipc") == 0) return orvik::RunIpcToolProcess(argc >= 3 ? argv[2] : "");
    orvik::CodeModelStartUp();
    // The scanners register the languages' options, models and global files; their start-up runs
    // the resolver's first, which then only takes the editor's item texts.
    orvik::InitLangsScan();
    orvik::ResolverStartUp({&ItemTextEx, &ItemText});
    std::printf("Pelmora Script Editor (orvik): the editor window is not built yet; "
                "this build holds the foundation library and its tests.\n");
    orvik::ResolverShutDown();
    orvik::DoneLangsScan();
    orvik::CodeModelShutDown();
    return 0;
}
