// Browser-debugging files.
#include "debug/model/html_pages.h"

#include "foundation/files/encodings.h"
#include "foundation/files/files.h"

namespace orvik {

std::string GetEmptyHtmlFile() {
    const std::string dir = GetAppTempFolder(true);
    if (dir.empty()) return std::string();
    const std::string fileName = dir + "empty.html";
    if (!CheckFileExists(fileName)) SaveTextFile(fileName, EmptyHtmlText);
    return fileName;
}

std::string GetInjectScriptFile() {
    const std::string dir = GetAppTempFolder(true);
    if (dir.empty()) return std::string();
    const std::string fileName = dir + "inject.js";
    // A failed write of a missing script returns an empty name, so the caller never gets the name
    // of a script that could not be created. An existing file is reused unread, so a changed
    // InjectScriptText does not replace it.
    if (!CheckFileExists(fileName) && !SaveTextFile(fileName, InjectScriptText)) return std::string();
    return fileName;
}

}  // namespace orvik
