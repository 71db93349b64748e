// How a CommonJS "require" argument names a file: relative files and folders, packages in the
// "node_modules" folders from the requiring file upward, their "module"/"main" entries, and the
// typings a model may answer for a bare module name first.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvik {

// A model's typings for a bare module name (a Node.js core module's declaration file, say).
using TFindTypings = std::function<bool(const std::string& name, std::string& fileName)>;

// The nearest folder from FileName's folder upward holding "package.json"; without one False, and
// Root is FileName's folder.
bool FindPackageRoot(const std::string& fileName, std::string& root);
// The package folder's name of FileName's package; False without a package.
bool GetPackageName(const std::string& fileName, std::string& name);
// Name's folder (with a trailing "/") in the "node_modules" of StartDir or of the folders that hold
// the enclosing "node_modules" folders; the walk stops at the first level without one.
bool FindModuleFolder(const std::string& name, const std::string& startDir, std::string& folder);
// The entry file of a package folder ("module", else "main", else "index.js"); False (and an empty
// FileName) when that file does not exist.
bool GetPackageMain(const std::string& packageDir, std::string& fileName);
// The same with another manifest than "package.json" ("bower.json").
bool GetPackageMain(const std::string& packageDir, std::string& fileName, const std::string& packageFileName);
// The file "require(Name)" loads from a file in BaseDir; True only when it exists.
bool ResolveRequire(const std::string& name, std::string& fileName, const std::string& baseDir,
                    const TFindTypings& findTypings = nullptr);
bool ResolveRequireInFolders(const std::string& name, std::string& fileName, const std::vector<std::string>& folders,
                             const TFindTypings& findTypings = nullptr);
// "module.exports.parse" of util.js is the name util_parse.
bool ResolveModuleExportsName(const std::string& name, std::string& fileName, const std::string& file);

}  // namespace orvik
