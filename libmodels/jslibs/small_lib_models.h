// Models of five small JavaScript libraries, tied to their own source files by name masks, that
// teach completion and the code explorer the libraries' idioms: Underscore (members of "_"),
// Backbone (a library of its own), Jo (Function.extend), Knockout (only what exportSymbol exports
// stays visible) and PhoneJS (DevExpress.Class.inherit).
#pragma once

#include <memory>

#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"

namespace orvik {

class TUnderScoreLibData : public TCustomJsLibData {
public:
    using TCustomJsLibData::TCustomJsLibData;
    int32_t UnderscoreIndex = -1, AliasTarget = -1;
    void BeginFill() override;
    bool GetItemOwner(const TLangsVarInfRec& item, int32_t& owner, uint32_t flags) override;
    void LocateSpecialItems() override;
};

class TUnderScoreLib : public TCustomJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

class TBackboneLibData : public TCustomJsLibData {
public:
    using TCustomJsLibData::TCustomJsLibData;
};

class TBackboneLib : public TCustomJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

class TJoLibData : public TCustomJsLibData {
public:
    using TCustomJsLibData::TCustomJsLibData;
    int32_t ExtendIndex = -1;
    void BeginFill() override;
    bool GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) override;
    void ItemAdded(int32_t index, TLangsVarInfRec& item) override;
};

class TJoLib : public TCustomJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

class TKnockOutLibData : public TCustomJsLibData {
public:
    using TCustomJsLibData::TCustomJsLibData;
    int32_t WindowKoIndex = -1, FileKoIndex = -1, ExportSymbolIndex = -1;
    void BeginFill() override;
    void InitRootItem() override;
    void ItemAdded(int32_t index, TLangsVarInfRec& item) override;
    bool ItemCompleted(int32_t index, TLangsVarInfRec& item, bool defaultAnswer) override;
    bool GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) override;
};

class TKnockOutLib : public TCustomJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

class TPhoneJsLibData : public TCustomJsLibData {
public:
    using TCustomJsLibData::TCustomJsLibData;
    int32_t DevExpressIndex = -1, ClassIndex = -1, InheritIndex = -1;
    void BeginFill() override;
    void InitRootItem() override;
    void LocateSpecialItems() override;
    void ItemReplaced(TLangsVarInfRec& oldItem, TLangsVarInfRec& newItem) override;
    bool AcceptsContext(void* context, TLangsItemInfo& itemInfo) override;
};

class TPhoneJsLib : public TCustomJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

// Registers the five models with their file masks.
void RegisterSmallLibModels();

}  // namespace orvik
