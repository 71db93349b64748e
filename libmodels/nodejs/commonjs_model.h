// The CommonJS module model: every file gets the module globals (module, module.exports, exports,
// this); after the parse the file exports what module.exports holds; require arguments and module
// names resolve through the package folders. The Node.js model derives from it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"

namespace orvik {

class TCommonJsLibData : public TCustomJsLibData {
public:
    explicit TCommonJsLibData(ILangsFileItems* items);

    std::string PackageRoot;
    bool ListFolders = true;
    // The items of the module globals of the running fill (-1 until made).
    int32_t ModuleExportsIndex = -1, ModuleIndexItem = -1, ExportsIndex = -1, ThisIndex = -1;

    void BeginFill() override;
    bool ResolveImportName(const std::string& name, std::string& fileName, const std::string& folder) override;
    bool FillModuleNames(TCodeCompletionRec& request, const std::string& folder) override;
    // A value "require(name)" makes the item stand for what the required file exports.
    bool ItemCompletedWithValue(int32_t index, TLangsVarInfRec& item, TJsonValue* valueNode, int32_t valueKind) override;
    // What the module gives to require: module.exports once the file gave it content, else the
    // file's export item (a declaration file's exports).
    bool GetModuleValue(int32_t& index, IPtr<ILangsFileItems>& items);
    // Folder names the module-name listing leaves out besides ".*" and "bin".
    virtual void AddExcludedFolders(std::vector<std::string>& excluded) {}
    // The folders the module-name listing searches (the project's, else the package root).
    virtual std::vector<std::string> ListingFolders();
};

class TCommonJsLib : public TCustomJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
    void BeforeFill(TLangsItemInfo& itemInfo) override;
    void AfterFill(TLangsItemInfo& itemInfo) override;
    bool ResolveModuleName(const std::string& name, std::string& text, const IPtr<ILangsFile>& file) override;

    virtual void AddModuleGlobals(TLangsItemInfo& itemInfo);
    // The manifest of a package folder.
    virtual std::string GetPackageFileName() { return "package.json"; }
    // A bare module name's typings file; the Node.js model answers.
    virtual bool FindTypings(const std::string& name, std::string& fileName) { return false; }
    bool ResolveRequire(const std::string& name, std::string& fileName, const std::string& baseDir);
};

void RegisterCommonJsLib();

}  // namespace orvik
