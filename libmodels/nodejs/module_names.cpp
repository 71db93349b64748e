// Module-name listings. Walks are bounded by depth and do not follow folder links, so a link that
// loops lists nothing twice.
#include "libmodels/nodejs/module_names.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "foundation/files/files.h"

namespace orvik {

namespace fs = std::filesystem;

namespace {

// The listed folder is level 1, so files up to two folders below it are found: a/b/x.js is listed,
// a/b/c/x.js is not.
constexpr int kListingDepth = 3;

// Matches whole names exactly and is asked only for subfolders, so a listed folder called "bin" is
// still walked. A node_modules folder is left out only if the excluded list names it.
bool ExcludedFolder(const std::string& name, const std::vector<std::string>& excluded) {
    if (name.empty() || name[0] == '.' || name == "bin") return true;
    return std::find(excluded.begin(), excluded.end(), name) != excluded.end();
}

bool WantedFile(const std::string& name, bool typeScript) {
    const std::string ext = GetFileExt(name);
    return typeScript ? (ext == ".ts" || ext == ".tsx") : (ext == ".js" || ext == ".jsx");
}

void Walk(const fs::path& dir, int level, const TModuleNameListing& listing, std::vector<std::string>& files) {
    std::error_code ec;
    // The error code keeps a folder that can't be read from throwing; it just adds no files.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Must come before the folder test, which follows links and would take a link to a folder
        // for the folder itself. Linked files are skipped as well.
        if (it->is_symlink(ec)) continue;
        if (it->is_directory(ec)) {
            if (level < kListingDepth && !ExcludedFolder(name, listing.Excluded)) Walk(it->path(), level + 1, listing, files);
        } else if (WantedFile(name, listing.TypeScript)) {
            files.push_back(it->path().string());
        }
    }
}

// File relative to Base ("./x" below it; "../" steps, two at most; else the full name).
std::string ModuleName(const std::string& file, const std::string& base) {
    std::string name;
    // Base ends with a delimiter, so /p/src/ does not match /p/src2/a.js as a prefix.
    if (file.rfind(base, 0) == 0) {
        name = "./" + file.substr(base.size());
    } else {
        std::string up = base;
        std::string prefix;
        // With base /p/src/app/ and file /p/lib/x.js the first step tries /p/src/ and fails, the
        // second tries /p/ and gives "../../lib/x.js", which loses its extension below.
        for (int steps = 1; steps <= 2 && name.empty(); ++steps) {
            up = IncludeTrailingPathDelimiter(GetFileDir(ExcludeTrailingPathDelimiter(up)));
            prefix += "../";
            // The size test keeps "/" from matching, as it is a prefix of every absolute path.
            if (up.size() > 1 && file.rfind(up, 0) == 0) name = prefix + file.substr(up.size());
        }
        if (name.empty()) name = file;
    }
    const std::string ext = GetFileExt(GetFileName(name));
    if (!ext.empty()) name.resize(name.size() - ext.size());
    return name;
}

}  // namespace

bool ListModuleNames(const TModuleNameListing& listing, std::vector<std::string>& names) {
    names.clear();
    const std::string base = IncludeTrailingPathDelimiter(GetFileDir(listing.FileName));
    std::vector<std::string> files;
    for (const std::string& folder : listing.Folders)
        if (CheckDirExists(folder)) Walk(fs::path(ExcludeTrailingPathDelimiter(folder)), 1, listing, files);
    std::set<std::string> seen;
    std::set<std::string> folders;
    for (const std::string& file : files) {
        // The edited file is not offered to itself.
        if (IsSameFileName(file, listing.FileName)) continue;
        std::string name = ModuleName(file, base);
        // Extensions are already cut, so a.js and a.jsx in one folder give one name. Files reached
        // through overlapping listed folders are also kept once.
        if (!seen.insert(name).second) continue;
        names.push_back(name);
        const size_t slash = name.rfind('/');
        if (listing.ListFolders && slash != std::string::npos) {
            std::string folder = name.substr(0, slash);
            // "./lib/a" adds the folder "./lib". The plain "." and ".." that "./a" and "../a"
            // would leave are dropped.
            if (!folder.empty() && folder != "." && folder != "..") folders.insert(folder);
        }
    }
    std::sort(names.begin(), names.end());
    // The folders follow the sorted names as a block of their own, already ordered by the set.
    names.insert(names.end(), folders.begin(), folders.end());
    return !names.empty();
}

// Appends to names without clearing them, unlike ListModuleNames, so several sources can fill one
// list.
void CollectPackageNames(const std::string& nodeModulesDir, std::vector<std::string>& names) {
    const fs::path root(ExcludeTrailingPathDelimiter(nodeModulesDir));
    auto addFolder = [&](const fs::path& dir) {
        // The generic form uses "/" on every platform, which gives "@types/node" as require
        // expects it.
        const std::string rel = fs::relative(dir, root).generic_string();
        if (CheckFileExists((dir / "package.json").string())) {
            names.push_back(rel);
            std::error_code ec;
            std::vector<std::string> scripts;
            // Only scripts directly in the package folder are added, after the package itself:
            // lodash with map.js gives "lodash", then "lodash/map".
            for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file(ec) && it->path().extension() == ".js")
                    scripts.push_back(rel + "/" + it->path().stem().string());
            std::sort(scripts.begin(), scripts.end());
            names.insert(names.end(), scripts.begin(), scripts.end());
            return true;
        }
        // A folder without a manifest still counts as a package if it has index.js, but its other
        // scripts are not listed.
        if (CheckFileExists((dir / "index.js").string())) {
            names.push_back(rel);
            return true;
        }
        // False tells the loop below that the folder is no package and may be a scope holding
        // some.
        return false;
    };
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) entries.push_back(it->path());
    // Directory iteration has no fixed order, so sorting keeps the list the same from run to run.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& dir : entries) {
        if (dir.filename() == "lib") continue;
        if (addFolder(dir)) continue;
        // One level below: scoped packages such as @types/node.
        std::vector<fs::path> inner;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec) && it->path().filename() != "lib") inner.push_back(it->path());
        std::sort(inner.begin(), inner.end());
        // The result is ignored because the search goes no deeper than this level.
        for (const fs::path& d : inner) addFolder(d);
    }
}

void TypingsModuleNames(const std::string& typingsFolder, std::vector<std::string>& names) {
    std::error_code ec;
    std::vector<std::string> found;
    for (fs::directory_iterator it(typingsFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length test comes before compare, which needs at least 5 characters, and also
        // rejects a file named just ".d.ts".
        if (!it->is_regular_file(ec) || name.size() <= 5 || name.compare(name.size() - 5, 5, ".d.ts") != 0) continue;
        // The module wrapper's and the global declarations are no modules that require could load.
        if (name == "nodejs_host.d.ts" || name == "nodejs_globals.d.ts") continue;
        // Cuts at the first dot, so "fs.d.ts" gives "fs".
        found.push_back(name.substr(0, name.find('.')));
    }
    std::sort(found.begin(), found.end());
    // Only the names found here are sorted; entries already in the list keep their place before
    // them.
    names.insert(names.end(), found.begin(), found.end());
}

}  // namespace orvik
