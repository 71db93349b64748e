// CommonJS module resolution. Module folder names compare case-sensitively, as the file system
// does; walks only go upward, so folder links that loop cannot hold them.
#include "libmodels/nodejs/commonjs_resolve.h"

#include <filesystem>

#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/json.h"

namespace orvik {

namespace {

constexpr const char* kPackageFile = "package.json";
constexpr const char* kModulesFolder = "node_modules";

std::string Join(const std::string& dir, const std::string& name) { return IncludeTrailingPathDelimiter(dir) + name; }

// An existing folder gives its "index.js"; a name without extension gets ".js".
std::string FileCandidate(const std::string& path) {
    // The folder test comes first: with both lib and lib.js present, "lib" gives lib/index.js. The
    // result is only a candidate, and callers must check that it exists.
    if (CheckDirExists(path)) return Join(path, "index.js");
    if (GetFileExt(GetFileName(path)).empty()) return path + ".js";
    return path;
}

// Gives an empty string for an empty path, for "/" and for a path that is its own parent. The
// upward walks rely on that to end.
std::string ParentDir(const std::string& dir) {
    std::string d = ExcludeTrailingPathDelimiter(dir);
    if (d.empty() || d == "/") return std::string();
    std::string parent = GetFileDir(d);
    return parent == d ? std::string() : parent;
}

}  // namespace

bool FindPackageRoot(const std::string& fileName, std::string& root) {
    const std::string start = ExcludeTrailingPathDelimiter(GetFileDir(fileName));
    for (std::string dir = start; !dir.empty(); dir = ParentDir(dir)) {
        if (CheckFileExists(Join(dir, kPackageFile))) {
            root = dir;
            return true;
        }
        // "/" is still searched for a manifest before the walk stops here.
        if (dir == "/") break;
    }
    // Root is filled on failure too, which lets callers that only need a starting folder ignore
    // the result.
    root = start;
    return false;
}

bool GetPackageName(const std::string& fileName, std::string& name) {
    name.clear();
    std::string root;
    if (!FindPackageRoot(fileName, root)) return false;
    // The name is that of the folder on disk. A "name" entry in the manifest is not read.
    name = GetFileName(ExcludeTrailingPathDelimiter(root));
    return !name.empty();
}

bool FindModuleFolder(const std::string& name, const std::string& startDir, std::string& folder) {
    folder.clear();
    if (name.empty()) return false;
    auto lookIn = [&](const std::string& dir) {
        std::error_code ec;
        const std::string modules = Join(dir, kModulesFolder);
        // A scoped package ("@types/node") is a folder inside its scope's folder.
        if (name.find('/') != std::string::npos) {
            // The name holds a "/", so it can't equal a single directory entry and is tested as a
            // path instead.
            if (!CheckDirExists(Join(modules, name))) return false;
            folder = IncludeTrailingPathDelimiter(Join(modules, name));
            return true;
        }
        // Comparing the real entry names keeps the match case-sensitive even where the file system
        // ignores case. With the error code, a modules folder that can't be opened gives an empty
        // loop instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(modules, ec)) {
            if (entry.path().filename().string() != name) continue;
            folder = IncludeTrailingPathDelimiter(entry.path().string());
            return true;
        }
        return false;
    };
    std::string dir = ExcludeTrailingPathDelimiter(startDir);
    // A modules folder here that lacks the package does not end the search.
    if (CheckDirExists(Join(dir, kModulesFolder)) && lookIn(dir)) return true;
    // From a package inside a modules folder to the folder holding that modules folder.
    for (int guard = 0; guard < 256; ++guard) {
        // Two steps up leave the package and its modules folder: from /p/node_modules/a the first
        // gives /p/node_modules, the second /p, whose own node_modules is searched next.
        dir = ParentDir(ParentDir(dir));
        if (dir.empty() || dir == "/" || !CheckDirExists(Join(dir, kModulesFolder))) return false;
        if (lookIn(dir)) return true;
    }
    return false;
}

bool GetPackageMain(const std::string& packageDir, std::string& fileName) {
    return GetPackageMain(packageDir, fileName, kPackageFile);
}

bool GetPackageMain(const std::string& packageDir, std::string& fileName, const std::string& packageFileName) {
    fileName.clear();
    std::string entry;
    IPtr<IJsonObject> json;
    const std::string packageFile = Join(packageDir, packageFileName);
    // A manifest that is absent or does not parse leaves the entry empty, which leads to index.js
    // below.
    if (CheckFileExists(packageFile) && JsonParseObject(LoadTextFile(packageFile), json, false) && json) {
        TJsonValue* root = json->GetJsonObject();
        // A string under either key is preferred to an array, so a "main" string wins over a
        // "module" array.
        for (const char* key : {"module", "main"}) {
            TJsonValue* v = root ? root->Find(key) : nullptr;
            if (v && v->Kind() == jkString && !v->StringValue().empty()) {
                entry = v->StringValue();
                break;
            }
        }
        // Arrays are read only when no string was found. The first key holding an array decides,
        // even if none of its elements ends in ".js"; otherwise its first such element is the
        // entry.
        if (entry.empty())
            for (const char* key : {"module", "main"}) {
                TJsonValue* v = root ? root->Find(key) : nullptr;
                if (!v || v->Kind() != jkArray) continue;
                for (int i = 0; i < v->Count() && entry.empty(); ++i) {
                    TJsonValue* e = v->Item(i);
                    if (e && e->Kind() == jkString && HasFileExt(e->StringValue(), ".js")) entry = e->StringValue();
                }
                break;
            }
    }
    std::string file = entry.empty() ? Join(packageDir, "index.js")
                                     : FileCandidate(ResolvePathOrUrl(entry, IncludeTrailingPathDelimiter(packageDir)));
    // index.js stands in only for a manifest without an entry. When an entry names a file that
    // doesn't exist, the result is False.
    if (!CheckFileExists(file)) return false;
    fileName = file;
    return true;
}

bool ResolveRequire(const std::string& nameIn, std::string& fileName, const std::string& baseDir,
                    const TFindTypings& findTypings) {
    fileName.clear();
    std::string name = nameIn;
    while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
    // The prefix is remembered before it is cut. "./fs" becomes "fs" but stays a relative name, so
    // neither typings nor node_modules are asked for it.
    const bool dotSlash = name.rfind("./", 0) == 0;
    if (dotSlash) name.erase(0, 2);
    if (name.empty()) return false;
    const bool bare = !dotSlash && name[0] != '.' && name[0] != '/' && name[0] != '\\';
    // A typings answer is final: if its file doesn't exist the result is False, and no folder is
    // searched.
    if (bare && findTypings && findTypings(name, fileName) && !fileName.empty()) return CheckFileExists(fileName);
    // The callback may have written a name while answering False, so it is cleared before the
    // search goes on.
    fileName.clear();
    // The package split below looks only for "/", so backslashes must be turned first.
    for (char& c : name)
        if (c == '\\') c = '/';
    const std::string base = IncludeTrailingPathDelimiter(baseDir);
    // Bare names are tried beside the requiring file too, before any modules folder: "util" finds
    // util.js in baseDir first.
    std::string candidate = FileCandidate(ResolvePathOrUrl(name, base));
    if (CheckFileExists(candidate)) {
        fileName = candidate;
        return true;
    }
    if (!bare) return false;
    std::string packageDir;
    // "x" is a made-up file name that makes the search start in baseDir itself. The result doesn't
    // matter, since packageDir is set either way.
    FindPackageRoot(Join(baseDir, "x"), packageDir);
    const size_t slash = name.find('/');
    // A scoped package ("@types/node") keeps its scope in the package name.
    size_t split = slash;
    // For "@types/node/fs" the first slash is at 6 and the split moves to 11, giving package
    // "@types/node" and rest "fs". "lodash/map" splits at 6 into "lodash" and "map".
    if (name[0] == '@' && slash != std::string::npos) split = name.find('/', slash + 1);
    const std::string package = name.substr(0, split);
    const std::string rest = split == std::string::npos ? std::string() : name.substr(split + 1);
    std::string folder;
    if (!FindModuleFolder(package, packageDir, folder)) return false;
    if (!rest.empty()) {
        candidate = FileCandidate(folder + rest);
        if (!CheckFileExists(candidate)) return false;
        fileName = candidate;
        return true;
    }
    return GetPackageMain(folder, fileName);
}

bool ResolveRequireInFolders(const std::string& name, std::string& fileName, const std::vector<std::string>& folders,
                             const TFindTypings& findTypings) {
    for (const std::string& folder : folders)
        if (ResolveRequire(name, fileName, folder, findTypings)) return true;
    // A failed ResolveRequire can leave the name of a typings file that doesn't exist, so the name
    // is cleared here.
    fileName.clear();
    return false;
}

bool ResolveModuleExportsName(const std::string& name, std::string& fileName, const std::string& file) {
    static constexpr std::string_view kExports = "module.exports.";
    const size_t at = name.find(kExports);
    if (at == std::string::npos) return false;
    fileName = name;
    // Only the first "module.exports." is replaced, and text before it is kept. The result is a
    // name, not a path, although it is returned in fileName.
    fileName.replace(at, kExports.size(), ExtractFileNameOnly(file) + "_");
    return true;
}

}  // namespace orvik
