// Module names offered inside the quotes of "require": the script files of the project's folders
// as the requiring file names them, the packages of a "node_modules" folder, and the core modules
// of the typings folder.
#pragma once

#include <string>
#include <vector>

namespace orvik {

struct TModuleNameListing {
    std::string FileName;                // the edited file
    std::vector<std::string> Folders;    // the folders searched (the project's, else the package root)
    bool TypeScript = false;             // ".ts"/".tsx" files instead of ".js"/".jsx"
    bool ListFolders = true;             // the folders of the names appended once each
    std::vector<std::string> Excluded;   // folder names left out besides ".*" and "bin"
};

// The names, replacing Names; False when there are none.
bool ListModuleNames(const TModuleNameListing& listing, std::vector<std::string>& names);
// The packages of a "node_modules" folder (lodash, lodash/map, @types/node); "lib" folders are skipped.
void CollectPackageNames(const std::string& nodeModulesDir, std::vector<std::string>& names);
// The core modules of the typings folder: each "*.d.ts" file's name before its first "." (not the
// two host declaration files).
void TypingsModuleNames(const std::string& typingsFolder, std::vector<std::string>& names);

}  // namespace orvik
