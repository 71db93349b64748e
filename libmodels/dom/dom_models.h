// The library models of the browser DOM ("DOM.js", "HTML.js") and of the ECMAScript built-ins
// ("EcmaScript.js"): the element type that getElementById and createElement give, the ids and tags
// offered inside them, and the recognition of Object.create, defineProperty and defineProperties.
#pragma once

#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/registries/file_helpers.h"

#include <cstdint>
#include <string>

namespace orvik {

class TDomLibData : public TCustomJsLibData {
public:
    explicit TDomLibData(ILangsFileItems* items) : TCustomJsLibData(items) {}
    std::string DocumentTypeName = "Document";
    int32_t GetElementByIdItem = -1;
    int32_t CreateElementItem = -1;

    void BeginFill() override;
    void LocateSpecialItems() override;
    bool GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) override;
    bool FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;

protected:
    // Whether the lookup's current item is item Index of this store.
    bool IsCurrentItem(TLangsItemInfo& itemInfo, int32_t index) const;
    // The first argument of path segment Pos (without quotes) and its kind (9: a string literal).
    static bool FirstArgument(TLangsItemInfo& itemInfo, int32_t pos, std::string& text, int32_t& kind);
};

class THtmlDomLibData : public TDomLibData {
public:
    explicit THtmlDomLibData(ILangsFileItems* items) : TDomLibData(items) { DocumentTypeName = "HTMLDocument"; }
    // The members of the global "window" are globals of every page script ("document", "alert").
    void ItemAdded(int32_t index, TLangsVarInfRec& item) override;
    bool GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) override;
    bool FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
};

class TEcmaScriptLibData : public TCustomJsLibData {
public:
    explicit TEcmaScriptLibData(ILangsFileItems* items) : TCustomJsLibData(items) {}
    int32_t DefinePropertyItem = -1, DefinePropertiesItem = -1, CreateItem = -1;
    void BeginFill() override;
    void LocateSpecialItems() override;
    bool GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) override;
};

class TDomLib : public TCustomJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

class THtmlDomLib : public TDomLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

class TEcmaScriptLib : public TCustomJsLib {
public:
    // Object.create with two arguments 3, Object.defineProperties with two 1, Object.defineProperty
    // with three 2.
    bool ClassifyPathCall(void* context, TStatementInfo* statement, uint8_t& kind) override;
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

// The helpers of the definition files: each binds its model before the fill; HTML.js's makes
// "this" an alias of "window" after it.
class TDomFileHelper : public TILangsFileHelper {
public:
    explicit TDomFileHelper(const IPtr<ILangsFile>& file);
    bool BeforeFill(const IPtr<ILangsFileItems>& items) override;
};

class THtmlFileHelper : public TILangsFileHelper {
public:
    explicit THtmlFileHelper(const IPtr<ILangsFile>& file);
    bool BeforeFill(const IPtr<ILangsFileItems>& items) override;
    bool AfterFill(const IPtr<ILangsFileItems>& items) override;
};

class TEcmaScriptFileHelper : public TILangsFileHelper {
public:
    explicit TEcmaScriptFileHelper(const IPtr<ILangsFile>& file);
    bool BeforeFill(const IPtr<ILangsFileItems>& items) override;
};

// Registers the three model classes, makes the THtmlDomLib instance and binds the definition
// files to their helpers. Safe to call more than once.
void RegisterDomModels();

}  // namespace orvik
