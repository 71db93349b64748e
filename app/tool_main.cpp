// orvik-tool: the program's hidden tool process ("-ipc <id>") without the window's libraries. The
// window starts it in place of itself (and its own "-ipc" start hands over to it) when it lies
// beside the program, so a resting tool process does not carry the relocated pages of Qt and its
// web engine.
#include <cstring>
#include <string>

#include "foundation/core/identity.h"
#include "parsers/ipc/ipc_tool_mode.h"
#include "projects/tools/js_code_tools.h"

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "-ipc") != 0) return 1;
    // The settings and folders are the program's, as when it serves "-ipc" itself.
    const std::string name = orvik::IpcToolProgramName(orvik::AppShortName);
    if (orvik::AppTitle == orvik::AppShortName) orvik::AppTitle = name;
    orvik::AppShortName = name;
    orvik::RegisterJsCodeToolProcs();
    return orvik::RunIpcToolProcess(argc >= 3 ? argv[2] : "");
}
