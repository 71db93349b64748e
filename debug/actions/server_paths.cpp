/*
 * Brings "url=folder" mappings into one normal form, finds the mapping that covers a file, and
 * builds the WebServer JSON member from normalized values. Matching relies on RelativeToFolder to
 * get the file's folder below the project root, then tests each item's folder as a prefix, so the
 * closing slash keeps "src/" from also covering "src2/".
 */
#include "debug/actions/server_paths.h"

#include "foundation/files/files.h"
#include "foundation/text/json.h"

namespace orvik {

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string Slashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::vector<std::string> Folders(const std::string& path) {
    std::vector<std::string> parts;
    size_t p = 0;
    while (p <= path.size()) {
        size_t q = path.find('/', p);
        if (q == std::string::npos) q = path.size();
        // Empty parts are dropped, so "/a//b/" gives "a" and "b".
        if (q > p) parts.push_back(path.substr(p, q - p));
        p = q + 1;
    }
    return parts;
}

}  // namespace

std::string NormalizeServerPath(const std::string& item) {
    // Only the first "=" splits the item; later ones stay in the folder. For example,
    // "localhost\app = src\web" becomes "localhost/app/=src/web/".
    size_t eq = item.find('=');
    std::string url = Trim(eq == std::string::npos ? item : item.substr(0, eq));
    std::string folder = eq == std::string::npos ? std::string() : Trim(item.substr(eq + 1));
    url = Slashes(url);
    if (url.empty() || url.back() != '/') url += '/';
    folder = Slashes(folder);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    if (!folder.empty() || eq != std::string::npos) return url + "=" + folder;
    return url;
}

std::string RelativeToFolder(const std::string& fileName, const std::string& base) {
    if (fileName.find("://") != std::string::npos || base.empty()) return fileName;
    std::string folder = base;
    if (folder.back() != '/') folder += '/';
    if (FileNameStartsWith(folder, fileName)) return fileName.substr(folder.size());
    // Climbing with "../" needs two rooted paths; otherwise the name is returned whole.
    if (fileName.empty() || fileName[0] != '/' || folder[0] != '/') return fileName;
    std::vector<std::string> f = Folders(fileName), b = Folders(folder);
    if (f.empty()) return fileName;
    size_t common = 0;
    // the file's own name is never a common folder
    while (common < b.size() && common + 1 < f.size() && f[common] == b[common]) ++common;
    if (common == 0) return fileName;
    size_t up = b.size() - common;
    // Base "/p/a/b/" and file "/p/c/x.js" share one folder, so up is 2 and the result is
    // "../../c/x.js"; one more folder in the base would return the full name.
    if (up > 2) return fileName;
    std::string rel;
    for (size_t i = 0; i < up; ++i) rel += "../";
    for (size_t i = common; i < f.size(); ++i) {
        rel += f[i];
        if (i + 1 < f.size()) rel += '/';
    }
    return rel;
}

int MatchServerPath(const std::vector<std::string>& items, const std::string& fileName,
                    const std::string& projectRoot) {
    std::string root = projectRoot;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // With root "/p/" and file "/p/src/a.js", rel is "src/a.js" and relDir "src/". An empty root
    // leaves the name whole, so relDir is then the file's full folder.
    std::string rel = RelativeToFolder(fileName, root);
    size_t slash = rel.find_last_of('/');
    std::string relDir = slash == std::string::npos ? std::string() : rel.substr(0, slash + 1);
    bool inRoot = !projectRoot.empty() && FileNameStartsWith(root + "/", fileName);
    for (size_t i = 0; i < items.size(); ++i) {
        size_t eq = items[i].find('=');
        if (eq == std::string::npos) continue;
        std::string folder = Trim(items[i].substr(eq + 1));
        if (!folder.empty()) {
            // The first test serves mappings with full folders, the second those written relative
            // to the project root. The first hit wins, so item order matters.
            if (FileNameStartsWith(folder, fileName) || FileNameStartsWith(folder, relDir))
                return static_cast<int>(i);
        } else if (relDir.empty() || inRoot) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string GetWebServerJson(const std::string& serverPath, const std::string& value) {
    std::string json;
    if (!serverPath.empty()) json = "\"ServerPath\":\"" + JsonEscapeString(NormalizeServerPath(serverPath)) + "\"";
    if (!value.empty()) {
        if (!json.empty()) json += ",";
        json += "\"Value\" : \"" + JsonEscapeString(NormalizeServerPath(value)) + "\"";
    }
    // Two empty arguments still give the member, with an empty object as its value.
    return "\"WebServer\":{" + json + "}";
}

}  // namespace orvik
