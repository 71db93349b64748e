// URL and file mapping of the debuggers.
#include "debug/paths/paths_manager.h"

#include <filesystem>
#include <memory>
#include <string_view>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/store/file_items_store.h"
#include "debug/model/session_paths.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/net/http.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "foundation/text/url_text.h"

namespace orvik {

namespace {
TCustomPathsManager* gDefault = nullptr;

// An empty prefix matches any string, and a string shorter than the prefix fails, because compare
// then sees fewer characters than it needs.
bool StartsWithLower(const std::string& prefix, const std::string& s) {
    const std::string p = LowerCaseUTF8(prefix), t = LowerCaseUTF8(s);
    return t.compare(0, p.size(), p) == 0;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

void AppendPercentEscape(std::string& out, unsigned char c) {
    static const char* hex = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
}
}  // namespace

std::string EncodeUrlPath(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        // The bound keeps both digits inside the string: in "a%20" the '%' is at 1 and 1 + 2 < 4
        // holds, while in "50%" it fails and the '%' goes on to become "%25".
        if (c == '%' && i + 2 < path.size() && IsHexDigit(path[i + 1]) && IsHexDigit(path[i + 2])) {
            out += path.substr(i, 3);  // an escape already there stays
            i += 2;
            continue;
        }
        // '?' and '#' are not in this list and so become "%3F" and "%23"; left plain, they would
        // end the path and start a query or a fragment.
        if (IsUnreserved(c) || std::string_view("!$&'()*+,;=:@/").find(char(c)) != std::string_view::npos)
            out += char(c);
        else
            AppendPercentEscape(out, c);
    }
    return out;
}

TCustomPathsManager* DefaultPathsManager() {
    if (!gDefault) gDefault = new TCustomPathsManager();
    return gDefault;
}

void FreeDefaultPathsManager() {
    delete gDefault;
    // Back to null, so that a later DefaultPathsManager makes a new instance and a second free
    // deletes nothing.
    gDefault = nullptr;
}

std::string FileNameToBrowserUrl(const std::string& fileName) {
    std::string url = "file://";
    if (fileName.empty() || fileName[0] != '/') url += '/';
    for (unsigned char c : fileName) {
        if (IsUnreserved(c) || c == '/')
            url += char(c);
        else
            AppendPercentEscape(url, c);
    }
    return url;
}

void TCustomPathsManager::UrlToFileName(const std::string& url, std::string& fileName) { fileName = UrlToFilePath(url); }

void TCustomPathsManager::FileNameToUrl(const std::string& fileName, std::string& url) {
    url = IsUrl(fileName) ? fileName : FileNameToBrowserUrl(fileName);
}

void TCustomPathsManager::MapUrlToFile(const std::string& url, std::string& fileName) {
    TSessionPaths session;
    if (ActiveSessionPaths(session) && MapUrlOnServerRoot(url, session.ServerUrl, session.ServerRoot, fileName)) return;
    UrlToFileName(url, fileName);
}

void TCustomPathsManager::MapFileToUrl(const std::string& fileName, std::string& url) {
    TSessionPaths session;
    if (ActiveSessionPaths(session) && MapFileOnServerRoot(fileName, session.ServerUrl, session.ServerRoot, url))
        return;
    FileNameToUrl(fileName, url);
}

// Tries the server's folder first, then the session's source folders, then a download. The first
// two count only when the file exists on disk. On false the file name is empty.
bool TCustomPathsManager::MapUrlOnServerRoot(const std::string& url, const std::string& base,
                                             const std::string& folder, std::string& fileName) {
    fileName.clear();
    if (base.empty() || folder.empty()) return false;
    // both sides decoded once: the host may escape what the base writes plainly, and the other way
    std::string address = url;
    // Cut before decoding, so that an escaped "%3F" or "%23" in a file name is not taken for the
    // start of a query or fragment.
    if (size_t q = address.find_first_of("?#"); q != std::string::npos) address.erase(q);
    address = UrlDecode(address);
    const std::string decodedBase = UrlDecode(base);
    if (!StartsWithLower(decodedBase, address)) return false;
    std::string rest = address.substr(decodedBase.size());
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    fileName = IncludeTrailingPathDelimiter(UrlDecode(folder)) + rest;
    if (CheckFileExists(fileName)) return true;
    if (TSessionPaths session; ActiveSessionPaths(session)) {
        for (const std::string& entry : session.SourcePaths) {
            const size_t eq = entry.find('=');
            if (eq == std::string::npos) continue;
            const std::string urlPart = Trim(entry.substr(0, eq));
            const std::string dir = Trim(entry.substr(eq + 1));
            std::string tail = rest;
            if (!urlPart.empty()) {
                // An entry "js/=/src" turns the rest "js/a.js" into the tail "a.js" and so into
                // "/src/a.js". An entry with nothing before '=' takes the whole rest.
                if (!StartsWithLower(urlPart, rest)) continue;
                tail = rest.substr(urlPart.size());
            }
            fileName = IncludeTrailingPathDelimiter(dir) + tail;
            if (CheckFileExists(fileName)) return true;
        }
    }
    // The URL goes in as it came, escapes and query included, because the server is asked for it;
    // the decoded rest names the local copy.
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
        url = base + EncodeUrlPath(fileName.substr(root.size()));
        return true;
    }
    if (TSessionPaths session; ActiveSessionPaths(session)) {
        for (const std::string& entry : session.SourcePaths) {
            const size_t eq = entry.find('=');
            // Entries with a URL part before '=' are passed over in this direction; only plain
            // folders lead back to a URL.
            if (eq == std::string::npos || !Trim(entry.substr(0, eq)).empty()) continue;
            const std::string dir = IncludeTrailingPathDelimiter(Trim(entry.substr(eq + 1)));
            if (FileIsInFolder(fileName, dir)) {
                // encoded as above: a blank or a letter outside ASCII is no part of an address
                url = base + EncodeUrlPath(fileName.substr(dir.size()));
                return true;
            }
        }
    }
    return false;
}

namespace {

// Folder + Rest when Rest stays inside Folder ("..", absolute parts and empty names refused).
bool FileInsideFolder(const std::string& folder, const std::string& rest, std::string& fileName) {
    const std::filesystem::path base = std::filesystem::path(ExcludeTrailingPathDelimiter(folder)).lexically_normal();
    // relative_path drops a leading '/', since joining an absolute path would replace the base
    // altogether. Normalising works on the text alone, so the file need not exist yet.
    const std::filesystem::path full = (base / std::filesystem::path(rest).relative_path()).lexically_normal();
    // The slash at the end keeps out neighbours with the same beginning: from "/tmp/s" the rest
    // "../s2/a.js" gives "/tmp/s2/a.js", which does not start with "/tmp/s/".
    const std::string b = base.string() + "/", f = full.string();
    if (rest.empty() || f.size() <= b.size() || f.compare(0, b.size(), b) != 0) return false;
    fileName = f;
    return true;
}

}  // namespace

bool TCustomPathsManager::DownloadScript(const std::string& url, const std::string& rest, std::string& fileName) {
    TSessionPaths session;
    if (!ActiveSessionPaths(session) || session.TempFolder.empty() || url.rfind("http:/", 0) != 0) return false;
    // Without the query "app.js?v=2" shows its extension ".js"; the download below still uses the
    // full URL.
    std::string path = url.substr(0, url.find_first_of("?#"));
    if (LowerCase(GetFileExt(path)) != ".js") return false;
    std::string text;
    if (!GetUrl(url, text, 1000)) return false;
    const std::string folder = ExcludeTrailingPathDelimiter(session.TempFolder);
    if (!CheckDirExists(folder)) {
        ForceDirs(folder);
        if (SessionPathsSource().AddSourcePath) SessionPathsSource().AddSourcePath("", folder);
    }
    // the server's path may not climb out of the session's folder
    std::string target;
    // The rest was decoded by the caller, so an escaped ".." arrives here as a real one.
    if (!FileInsideFolder(folder, rest, target)) return false;
    ForceDirs(GetFileDir(target));
    if (!SaveTextFile(target, text)) return false;
    fileName = target;
    // A model of its own, so that the stop's location, hints and source map work as for a local script.
    IPtr<ILangsFile> model;
    if (TLangsFilesList* files = GetLangsFilesList()) files->GetFile(target, 0, model);
    if (model) {
        model->SetLibraryDefinition(false);
        IPtr<ILangsFileItems> items;
        model->GetItems(items);
        TCustomLangLib* lib = nullptr;
        if (items && GetLangsLibList()->FindLib(LibClassOf<TCustomJsLib>(), lib) && lib)
            items->GetObject()->AddLib(lib, true);
    }
    const std::string marker = "//# sourceMappingURL=";
    // The last marker counts, as the script's text may hold the same words earlier.
    const size_t at = text.rfind(marker);
    if (at != std::string::npos) {
        std::string mapName = TrimRight(text.substr(at + marker.size()));
        mapName = mapName.substr(0, mapName.find_first_of("\r\n"));
        const size_t slash = path.rfind('/');
        const std::string mapUrl = IsUrl(mapName) ? mapName : CombineUrl(path.substr(0, slash + 1), mapName);
        std::string mapText, mapFile;
        // The map is stored beside the script: the rest "js/a.js" and the name "a.js.map" give
        // "js/a.js.map" in the session's folder. Its name comes from the server too, hence the
        // same check. A map that cannot be fetched or saved leaves the result true, as the script
        // is already there.
        if (!IsUrl(mapName) && FileInsideFolder(folder, GetFileDir(rest) + "/" + mapName, mapFile) &&
            GetUrl(mapUrl, mapText, 1000)) {
            ForceDirs(GetFileDir(mapFile));
            if (SaveTextFile(mapFile, mapText) && model) model->SetSourceMapFile(mapFile);
        }
    }
    return true;
}

}  // namespace orvik
