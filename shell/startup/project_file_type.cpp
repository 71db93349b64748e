/*
 * Builds the desktop registration record around the path of the running executable and registers
 * the project file type with it.
 */
#include "shell/startup/project_file_type.h"

#include <unistd.h>

#include <vector>

#include "foundation/core/identity.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {
std::string ProgramFile() {
    std::vector<char> buf(4096);
    // readlink adds no terminator, so the string is built from the returned length; a failure
    // gives an empty path.
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), size_t(n)) : std::string();
}
}  // namespace

TAppReg MakeProjectAppReg() {
    const std::string exe = ProgramFile();
    const std::string typeDescription = "Pelmora Script Editor Project File";
    TAppReg reg;
    reg.AppName = AppTitle;
    reg.AppDescription = AppDescription;
    reg.AppKey = RemoveWhiteSpace(AppTitle);
    reg.Extension = ProjectFileExt;
    reg.Icon = exe;
    reg.FileTypeDescription = typeDescription;
    reg.FileTypeName = RemoveWhiteSpace(typeDescription);
    // Both parts are quoted so that blanks in either path don't split the command.
    reg.Command = "\"" + exe + "\" \"%1\"";
    reg.VerbIcon = exe;
    reg.VerbCaption = "Open Project";
    reg.Verb = "Open";
    return reg;
}

void RegisterProjectFileType() {
    const TAppReg reg = MakeProjectAppReg();
    // The second attempt differs only in its second flag.
    if (!RegisterAppFileType(reg, true, true, true, true)) RegisterAppFileType(reg, true, false, true, true);
}

}  // namespace orvik
