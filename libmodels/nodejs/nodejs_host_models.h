// The narrower Node.js models the Node.js model hands some files to: the host declarations (where
// "require" turns a module name into the module's exports), the core-module declarations (util's
// "inherits"), "utils.js" of the connect package ("merge") and "amdefine.js" ("define"); and the
// helper that ties the two host declaration files to the code model.
#pragma once

#include "codemodel/registries/file_helpers.h"
#include "libmodels/nodejs/nodejs_model.h"

namespace orvik {

class TNodeJsGlobalLibData : public TNodeJsLibData {
public:
    using TNodeJsLibData::TNodeJsLibData;
    int32_t RequireIndex = -1, ResolveIndex = -1;
    void BeginFill() override;
    void HandleStringArg(TLangsItemInfo& itemInfo) override;
    void ItemAdded(int32_t index, TLangsVarInfRec& item) override;
};

class TNodeJsGlobalLib : public TNodeJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
    bool ResolveSpecialCall(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) override;
    bool GetCallTargetItem(TLangsItemInfo& itemInfo, TLangsVarInfRec& item) override;

private:
    // The module a require call at segment Pos names: its name, file and items; false when the
    // current item is not the host's require or the name resolves to nothing.
    bool RequireCallAt(TLangsItemInfo& itemInfo, int32_t pos, std::string& moduleName, std::string& fileName,
                       IPtr<ILangsFileItems>& moduleItems);
};

class TNodeJsInternalLibData : public TNodeJsLibData {
public:
    using TNodeJsLibData::TNodeJsLibData;
    int32_t InheritsIndex = -1;
    void BeginFill() override;
    void InitSpecialItems() override;
    bool GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) override;
};

class TNodeJsInternalLib : public TNodeJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

class TNodeJsConnectUtilLibData : public TNodeJsLibData {
public:
    using TNodeJsLibData::TNodeJsLibData;
    int32_t MergeIndex = -1;
    void BeginFill() override;
    void InitSpecialItems() override;
    bool GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) override;
};

class TNodeJsConnectUtilLib : public TNodeJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

class TNodeJsSpecialFuncsLib : public TNodeJsLib {
public:
    std::atomic<bool> AmDefine{false};
    std::atomic<int32_t> DefineIndex{-1};
    void AfterFill(TLangsItemInfo& itemInfo) override;
    bool ResolveSpecialCall(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) override;
};

// Marks the two host declaration files as Node.js definition files; the globals file links the
// host file.
class TNodeJsGlobalsFileHelper : public TILangsFileHelper {
public:
    explicit TNodeJsGlobalsFileHelper(const IPtr<ILangsFile>& file);
    void HelperHook(TObject* obj) override;

private:
    bool FGlobals = false;
};

// The host declaration files in the typings folder.
std::string NodeJsHostTypingsFile();
std::string NodeJsGlobalsTypingsFile();

}  // namespace orvik
