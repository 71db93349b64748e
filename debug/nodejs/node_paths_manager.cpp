#include "debug/nodejs/node_paths_manager.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "foundation/files/files.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "foundation/text/url_text.h"
#include "libmodels/nodejs/node_environment.h"

namespace orvik {

namespace {

// Every link of an existing path resolved, as node resolves the files it loads.
bool RealPathOf(const std::string& path, std::string& real) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::canonical(path, ec);
    if (ec) return false;
    real = p.string();
    return true;
}

std::string Normal(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

// Folder (without a trailing "/") is Path or one of its ancestors: the rest of Path after it.
bool AfterFolder(const std::string& folder, const std::string& path, std::string& rest) {
    if (folder.empty()) return false;
    const std::string f = ExcludeTrailingPathDelimiter(folder);
    if (path.size() < f.size() || path.compare(0, f.size(), f) != 0) return false;
    if (path.size() > f.size() && path[f.size()] != '/' && f != "/") return false;
    rest = path.substr(f.size());
    return true;
}

}  // namespace

std::atomic<int32_t>& NodeSourceExtractionRunning() {
    static std::atomic<int32_t> running{0};
    return running;
}

std::string NodePathToFileUrl(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    if (path.empty() || (path[0] != '/' && path[0] != '\\')) url += '/';
    for (unsigned char c : path) {
        // node's inspector writes the path as a URL parser does: a backslash is a separator, and
        // only controls, blanks, non-ASCII bytes and " # % < > ? ` { } are escaped ([ ] | ^ stay)
        if (c == '\\') {
            url += '/';
        } else if (c <= 0x20 || c >= 0x7F || std::string_view("\"#%<>?`{}").find(char(c)) != std::string_view::npos) {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        } else {
            url += char(c);
        }
    }
    return url;
}

bool SameFileAsUrlPath(const std::string& decodedPath, const std::string& fileName) {
    if (decodedPath.empty() || fileName.empty()) return false;
    if (IsSameFileName(decodedPath, fileName)) return true;
    // a URL knows no backslash: node reports "a\\b.js" as "a/b.js"
    if (fileName.find('\\') == std::string::npos) return false;
    std::string slashed = fileName;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return IsSameFileName(decodedPath, slashed);
}

TNodeJsPathManager::TNodeJsPathManager(const std::string& mainFile, const std::string& nodeExe) {
    std::string folder = GetFileDir(mainFile);
    while (!folder.empty() && !CheckDirExists(folder)) {
        const std::string up = GetFileDir(ExcludeTrailingPathDelimiter(folder));
        if (up == folder) break;
        folder = up;
    }
    folder = ExcludeTrailingPathDelimiter(folder);
    if (!folder.empty() && RealPathOf(folder, RealFolder)) GivenFolder = folder;
    else RealFolder.clear();
    std::string core;
    if (IsSameFileName(ExtractFileNameOnly(nodeExe), "node")) GetNodeVersionDataFolderOf(nodeExe, core);
    else GetNodeVersionDataFolder(core);
    if (!core.empty()) CoreFolder = IncludeTrailingPathDelimiter(Normal(core));
    int major = 0, minor = 0;
    std::string version;
    if (!nodeExe.empty()) GetNodeVersionOf(nodeExe, version, major, minor);
    FileUrls = major > 10 || (major == 10 && minor > 11);
}

bool TNodeJsPathManager::IsCoreFile(const std::string& fileName) const {
    if (CoreFolder.empty() || fileName.empty()) return false;
    return FileNameStartsWith(CoreFolder, Normal(fileName));
}

void TNodeJsPathManager::MapUrlToFile(const std::string& url, std::string& fileName) {
    fileName.clear();
    if (url.empty()) return;
    if (url.rfind("file:/", 0) == 0) {
        fileName = UrlDecode(RemoveUrlScheme(url));
        if (fileName.empty() || fileName[0] != '/') fileName.insert(0, "/");
    } else if (url.rfind("node:", 0) == 0) {
        CoreUrls = true;
        if (CoreFolder.empty()) return;
        std::string name = UrlDecode(url.substr(5));
        name = EnsureFileExt(name, ".js", true);
        // ".." stays resolved, so a name that climbs out is no core file
        fileName = Normal(CoreFolder + name);
        return;
    } else if (!IsAbsolutePath(url)) {
        if (CoreFolder.empty() || IsUrl(url)) {
            fileName = url;
            return;
        }
        fileName = Normal(ResolvePathOrUrl(UrlDecode(url), CoreFolder));
        return;
    } else {
        fileName = url;  // a plain path is node's own text, not encoded
    }
    // node names the user's files by their real path: back to the folder as the user opened it
    std::string rest;
    if (!RealFolder.empty() && RealFolder != GivenFolder && AfterFolder(RealFolder, fileName, rest))
        fileName = GivenFolder + rest;
}

void TNodeJsPathManager::MapFileToUrl(const std::string& fileName, std::string& url) {
    url.clear();
    if (fileName.empty()) return;
    if (IsUrl(fileName) && fileName.rfind("file:", 0) != 0) {
        url = fileName;
        return;
    }
    std::string path = fileName.rfind("file:", 0) == 0 ? UrlToFilePath(fileName) : fileName;
    if (IsCoreFile(path)) {
        std::string rel = Normal(path).substr(CoreFolder.size());
        url = CoreUrls ? "node:" + RemoveFileExt(rel) : rel;
        return;
    }
    std::string rest;
    if (!RealFolder.empty() && AfterFolder(GivenFolder, path, rest)) {
        path = RealFolder + rest;
    } else {
        std::string real;
        if (RealPathOf(path, real) || ResolvePathLinks(path, real)) path = real;
    }
    url = FileUrls ? NodePathToFileUrl(path) : path;
}

}  // namespace orvik
