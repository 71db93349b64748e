// The RequireJS (AMD) models: define, require, requirejs and require.config as the loader sees
// them, module ids resolved through the configuration's baseUrl, paths and shim, callback
// parameters typed by the modules of the dependency list, and module ids offered in the quotes.
// The project's "require.js" carries the model and is linked into every script and page; a second
// model serves files that hold all their modules in one file.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/registries/file_helpers.h"

namespace orvik {

class TAcornFillFileItems;
class TJSONConfig;
class TStringListUTF8;

class TRequireJsBaseLibData : public TCustomJsLibData {
public:
    explicit TRequireJsBaseLibData(ILangsFileItems* items);

    int32_t DefineIndex = -1, RequireIndex = -1;

    void BeginFill() override;
    void LocateSpecialItems() override;
    bool ItemCompleted(int32_t index, TLangsVarInfRec& item, bool defaultAnswer) override;

    virtual bool FillModuleIds(TStringListUTF8& list, const std::string& fileName) { return false; }
    virtual void GetRequireParams(std::string& text) { text = "(deps, callback, errback, optional)"; }
    virtual void GetDefineParams(std::string& text) { text = "(name, deps, callback)"; }
    virtual bool GetTopParent(int32_t& index) {
        index = -1;
        return true;
    }
    virtual void AddConfigItem(int32_t top) {}

    // Whether the lookup's current item (an alias followed) is this data's define (IsDefine true) or
    // require item.
    bool IsDefineOrRequire(TLangsItemInfo& itemInfo, bool& isDefine, bool followAlias);
};

class TRequireJsBaseLib : public TCustomJsLib {
public:
    virtual bool IsModuleIdContext(TLangsItemInfo& itemInfo) { return false; }
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
    bool FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    void CompleteStringArgument(TLangsItemInfo& itemInfo) override;
};

class TRequireJsLibData : public TRequireJsBaseLibData {
public:
    explicit TRequireJsLibData(ILangsFileItems* items);
    ~TRequireJsLibData() override;

    int32_t ConfigIndex = -1;
    std::string BaseFolder;  // with its trailing "/"; empty when none is known
    std::vector<std::string> PathsFolders, PathsKeys;
    // Module id and the global it exports.
    std::vector<std::pair<std::string, std::string>> ShimList;

    void BeginFill() override;
    bool GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) override;
    bool FindModuleFile(const std::string& moduleName, const std::string& baseDir, void* reserved,
                        std::string& fileName) override;
    void AddConfigItem(int32_t top) override;
    void LocateSpecialItems() override;
    bool FillModuleIds(TStringListUTF8& list, const std::string& fileName) override;

    // A new base folder empties the paths.
    void SetBaseFolder(const std::string& folder);
    // Reads the configuration object of a require.config call made in ConfigFile.
    void ReadConfig(TAcornFillFileItems* filler, TJsonValue* object, const std::string& configFile);
    // The module item of a module id (resolved for the file of FromItems and linked into them).
    bool ResolveModuleItem(TAcornFillFileItems* filler, const IPtr<ILangsFileItems>& fromItems,
                           const std::string& id, IPtr<ILangsFileItems>& moduleItems, int32_t& moduleIndex);

private:
    std::mutex FConfigLock;  // the configuration is read by fills of other files
};

class TRequireJsLib : public TRequireJsBaseLib {
public:
    TRequireJsLib();
    ~TRequireJsLib() override;

    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
    bool IsModuleIdContext(TLangsItemInfo& itemInfo) override;
    bool ClassifyPathCall(void* context, TStatementInfo* statement, uint8_t& kind) override { return false; }

    // The project's RequireJS file and configuration file (full paths; empty when unknown).
    static std::string GetRequireJsFile();
    static std::string GetConfigFile();
    // Empty names clear; other names are taken only for existing files of the active project.
    static void SetRequireJsFile(const std::string& fileName);
    static void SetConfigFile(const std::string& fileName);
    // The instance made at registration; nil before it and after it ended.
    static TRequireJsLib* Instance();
    // The RequireJS data of the RequireJS file's cached items; nil when there are none.
    static TRequireJsLibData* RequireJsData(IPtr<ILangsFileItems>& holder);

private:
    void ProjectSaving(TJSONConfig* config);
    void ProjectClosing();
    void ProjectOpened(TJSONConfig* config);
    void ScanStep(void* data);
    void FilesChanged(void* data);
    void DoSetRequireJsFile(const std::string& fileName);
    void DoSetConfigFile(const std::string& fileName);
    bool FChangesHandler = false;
    bool FClosing = false;
};

class TRequireJsOneFileLibData : public TRequireJsBaseLibData {
public:
    explicit TRequireJsOneFileLibData(ILangsFileItems* items);

    bool GetItemOwner(const TLangsVarInfRec& item, int32_t& owner, uint32_t flags) override;
    bool IsExportItem(const TLangsVarInfRec& item) override;
    bool FindModuleFile(const std::string& moduleName, const std::string& baseDir, void* reserved,
                        std::string& fileName) override;
    bool FillModuleIds(TStringListUTF8& list, const std::string& fileName) override;
    void GetRequireParams(std::string& text) override { text = "(id)"; }
    void GetDefineParams(std::string& text) override { text = "(id, factory)"; }
    bool GetTopParent(int32_t& index) override;
    // The module item of Id among the file's module items; -1 when none.
    int32_t FindModuleItem(const std::string& id);
};

class TRequireJsOneFileLib : public TRequireJsBaseLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
    bool IsModuleIdContext(TLangsItemInfo& itemInfo) override;
    bool ResolveSpecialCall(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) override;
};

// The configuration file's helper: once its items are prepared, the RequireJS data's base folder
// becomes the configuration file's folder.
class TConfigFileHelper : public TILangsFileHelper {
public:
    using TILangsFileHelper::TILangsFileHelper;
    void HelperHook(TObject* obj) override;
    bool BeforeFill(const IPtr<ILangsFileItems>& items) override;
};

// Registers the three models and the "require.js" mask, and makes the TRequireJsLib instance.
void RegisterRequireJsModels();
// Ends the instance's handlers and forgets both files (module finalisation).
void FinalizeRequireJsModels();

}  // namespace orvik
