// The Ext JS library model: the version of an Ext JS file, the class system ("Ext.define",
// "create", "widget", "ns"), the configs of classes (grown as classes arrive), xtypes, namespace
// chains of the definition classes, help topics, and the helper of the definition file "Ext.js"
// (filled from the set "ExtJs").
#pragma once

#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/registries/file_helpers.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

class TAcornFillFileItems;
struct TLangsPathArgInfo;

class TExtJsLibData : public TCustomJsLibData {
public:
    explicit TExtJsLibData(ILangsFileItems* items) : TCustomJsLibData(items) {}
    int32_t MajorVersion = 0;
    // Keeps the part before the first "." as the major version; a version that is no whole number
    // leaves 0 and is not stored.
    void SetVersion(const std::string& version) override;
    // Config literals: a "defaults" literal and the unnamed literals of an "items" array.
    bool ItemCompletedWithValue(int32_t index, TLangsVarInfRec& item, TJsonValue* valueNode,
                                int32_t valueKind) override;
};

class TExtJsLib : public TCustomJsLib {
public:
    TExtJsLib();

    bool GetSharedDefinitions(ILangsFileItems* items, uint8_t& kind, std::string& name) override;
    void BeforeFill(TLangsItemInfo& itemInfo) override;
    void AddGlobalItems(TLangsItemInfo& itemInfo) override;
    bool ClassifyPathCall(void* context, TStatementInfo* statement, uint8_t& kind) override;
    // Calls of "create", "widget" and "createWidget" of "Ext" in values (var b = Ext.create(...)).
    bool ResolveSpecialCall(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) override;
    void FillMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    bool EnterScope(TLangsItemInfo& itemInfo, const TScopeRangeRec& scope) override;
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
    void ItemAdded(ILangsFileItems* items, int32_t index) override;
    bool FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    bool SetupCompletionFilter(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    TIntArray GetMemberIndexes(TLangsItemInfo& itemInfo) override;
    bool GetItemModuleName(ILangsFileItems* items, int32_t index, std::string& moduleName,
                           std::string& libName) override;
    int32_t GetCachedItemCount(ILangsFileItems* items) override;
    int32_t MapItemType(ILangsFileItems* items, int32_t itemIndex, int32_t typeIndex) override;

    // The version text of a minified header ("(function(){var" ... ";Ext.Version=" ...); empty when
    // the text has none within its first 50000 characters.
    static std::string FindVersion(const std::string& text);
    // The item name of an Ext JS class or xtype ("widget." cut off): an xtype (no ".") names
    // "Ext_" + its class of the xtype table; a dotted name its "_" form. Empty when unknown.
    std::string ClassNameOf(const std::string& name);
    // The help topic of an item for the setting's documentation (Local: a local folder or server).
    static std::string HelpTopic(ILangsFileItems* items, int32_t index, bool local, bool apiLayout);
    // The config list of a class item index (a copy; empty when it has none).
    TIntArray ConfigList(int32_t classIndex);
    int32_t ExtIndex() const { return FExtIndex; }
    std::vector<std::string> XTypeNames();

private:
    // A create call's object literal (second argument) bound to the class its name gives.
    bool CreateCall(TAcornFillFileItems* reader, TLangsItemInfo& itemInfo,
                    const std::vector<TLangsPathArgInfo>& args);
    void AddConfig(ILangsFileItems* items, int32_t classIndex, int32_t configIndex);

    std::recursive_mutex FStateLock;  // the config lists and the xtype table
    int32_t FExtIndex = -1;
    // apply, applyIf, extend, define, ns, namespace, create, widget, createWidget.
    int32_t FMembers[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<TIntArray> FConfigLists;
    std::vector<std::string> FXTypes, FXTypeClasses;
};

class TExtJsFileHelper : public TILangsFileHelper {
public:
    explicit TExtJsFileHelper(const IPtr<ILangsFile>& file);
    bool BeforeFill(const IPtr<ILangsFileItems>& items) override;
};

// Whether a help setting names local documentation: an existing folder, or an address on
// http://localhost, 127.0.0.1 or [::1].
bool IsLocalDocumentation(const std::string& setting);

}  // namespace orvik
