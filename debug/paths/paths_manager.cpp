// URL and file mapping of the debuggers.
#include "debug/paths/paths_manager.h"

#include <memory>

#include "debug/framework/custom_debugger.h"
#include "foundation/files/files.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "foundation/text/url_text.h"

namespace orvik {

namespace {
TCustomPathsManager* gDefault = nullptr;

bool StartsWithLower(const std::string& prefix, const std::string& s) {
    const std::string p = LowerCaseUTF8(prefix), t = LowerCaseUTF8(s);
    return t.compare(0, p.size(), p) == 0;
}
}  // namespace

TCustomPathsManager* DefaultPathsManager() {
    if (!gDefault) gDefault = new TCustomPathsManager();
    return gDefault;
}

void FreeDefaultPathsManager() {
    delete gDefault;
    gDefault = nullptr;
}

std::string FileNameToBrowserUrl(const std::string& fileName) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    if (fileName.empty() || fileName[0] != '/') url += '/';
    for (unsigned char c : fileName) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

void TCustomPathsManager::UrlToFileName(const std::string& url, std::string& fileName) { fileName = UrlToFilePath(url); }

void TCustomPathsManager::FileNameToUrl(const std::string& fileName, std::string& url) {
    url = IsUrl(fileName) ? fileName : FileNameToBrowserUrl(fileName);
}

void TCustomPathsManager::MapUrlToFile(const std::string& url, std::string& fileName) {
    TCustomDebugger* d = GetActiveDebugger();
    if (d && MapUrlOnServerRoot(url, d->ServerUrl, d->ServerRoot, fileName)) return;
    UrlToFileName(url, fileName);
}

void TCustomPathsManager::MapFileToUrl(const std::string& fileName, std::string& url) {
    TCustomDebugger* d = GetActiveDebugger();
    if (d && MapFileOnServerRoot(fileName, d->ServerUrl, d->ServerRoot, url)) return;
    FileNameToUrl(fileName, url);
}

bool TCustomPathsManager::MapUrlOnServerRoot(const std::string& url, const std::string& base,
                                             const std::string& folder, std::string& fileName) {
    fileName.clear();
    if (base.empty() || folder.empty()) return false;
    if (!StartsWithLower(base, url)) return false;
    std::string rest = url.substr(base.size());
    if (size_t q = rest.find_first_of("?#"); q != std::string::npos) rest.erase(q);
    rest = UrlDecode(rest);
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    fileName = IncludeTrailingPathDelimiter(UrlDecode(folder)) + rest;
    if (CheckFileExists(fileName)) return true;
    if (TCustomDebugger* d = GetActiveDebugger()) {
        for (const std::string& entry : d->SourcePaths) {
            const size_t eq = entry.find('=');
            if (eq == std::string::npos) continue;
            const std::string urlPart = Trim(entry.substr(0, eq));
            const std::string dir = Trim(entry.substr(eq + 1));
            std::string tail = rest;
            if (!urlPart.empty()) {
                if (!StartsWithLower(urlPart, rest)) continue;
                tail = rest.substr(urlPart.size());
            }
            fileName = IncludeTrailingPathDelimiter(dir) + tail;
            if (CheckFileExists(fileName)) return true;
        }
    }
    if (DownloadScript(url, rest, fileName)) return true;
    fileName.clear();
    return false;
}

bool TCustomPathsManager::MapFileOnServerRoot(const std::string& fileName, const std::string& base,
                                              const std::string& folder, std::string& url) {
    url.clear();
    if (base.empty() || folder.empty()) return false;
    const std::string root = IncludeTrailingPathDelimiter(folder);
    if (FileNameStartsWith(root, fileName)) {
        url = base + UrlEncode(fileName.substr(root.size()));
        return true;
    }
    if (TCustomDebugger* d = GetActiveDebugger()) {
        for (const std::string& entry : d->SourcePaths) {
            const size_t eq = entry.find('=');
            if (eq == std::string::npos || !Trim(entry.substr(0, eq)).empty()) continue;
            const std::string dir = IncludeTrailingPathDelimiter(Trim(entry.substr(eq + 1)));
            if (FileIsInFolder(fileName, dir)) {
                url = base + fileName.substr(dir.size());
                return true;
            }
        }
    }
    return false;
}

bool TCustomPathsManager::DownloadScript(const std::string&, const std::string&, std::string&) { return false; }

}  // namespace orvik
