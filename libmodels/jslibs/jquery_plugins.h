// The models of files that extend jQuery: plug-ins (functions added to the jQuery class return
// "jQuery", so calls chain; string arguments get a member filter and the selector groups) and
// jQuery UI (widgets become classes and methods of "jQuery" with typed options; help topics).
#pragma once

#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

// Documentation kinds kept in an item's definition reference (the key in its definition text).
enum : int32_t { dkOption = 1, dkMethod = 2, dkWidget = 1000 };

class TJQueryPluginLibData : public TCustomJsLibData {
public:
    explicit TJQueryPluginLibData(ILangsFileItems* items) : TCustomJsLibData(items) {}
    int32_t JQueryClassIndex = -1;  // the first class "jQuery" of the file

    void BeginFill() override;
    void ItemAdded(int32_t index, TLangsVarInfRec& item) override;
    bool ItemCompleted(int32_t index, TLangsVarInfRec& item, bool defaultAnswer) override;
};

class TJQueryPluginLib : public TCustomJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
    // In the first argument of a call with no nesting: only methods and functions.
    bool SetupCompletionFilter(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    void FillMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    // String arguments of calls of this file's functions (the same rule as FillMembers).
    bool FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    // A "$" parameter that no argument types (the factory of a module wrapper) is jQuery.
    bool TypeParameter(TLangsVarInfRec& item, TLangsItemInfo& itemInfo) override;
};

class TJQueryUIPluginLibData : public TJQueryPluginLibData {
public:
    explicit TJQueryUIPluginLibData(ILangsFileItems* items) : TJQueryPluginLibData(items) {}
    int32_t WidgetIndex = -1;  // the first item "widget" of the file

    void BeginFill() override;
    void ItemAdded(int32_t index, TLangsVarInfRec& item) override;
    bool ItemCompleted(int32_t index, TLangsVarInfRec& item, bool defaultAnswer) override;
    // An options object literal gives its members to the options class.
    bool ItemCompletedWithValue(int32_t index, TLangsVarInfRec& item, TJsonValue* valueNode,
                                int32_t valueKind) override;

private:
    int32_t FOptionsClass = -1;  // the options class the last completed item made
};

class TJQueryUIPluginLib : public TJQueryPluginLib {
public:
    TJQueryUIPluginLib();
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
    // Widget factory calls and calls of widget methods, during a parse.
    bool ClassifyPathCall(void* context, TStatementInfo* statement, uint8_t& kind) override;
    bool FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    // An object literal given to a widget method stands for the widget's options class.
    bool EnterScope(TLangsItemInfo& itemInfo, const TScopeRangeRec& scope) override;
    void FillMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    bool IsLibModuleItem(ILangsFileItems* items, int32_t index) override;
    bool GetItemModuleName(ILangsFileItems* items, int32_t index, std::string& moduleName,
                           std::string& libName) override;

    // The widget names in the list's spelling.
    bool FindWidget(const std::string& name, std::string& spelling);

private:
    std::vector<std::string> FWidgets;  // sorted
    std::mutex FHelpLock;
    std::string FHelpFolder;
    uint64_t FHelpStamp = 0;
    bool FHelpRead = false;
};

}  // namespace orvik
