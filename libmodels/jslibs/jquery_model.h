// The jQuery library model: the key items of a jQuery core file ("window", "jQuery", "$", the
// prototype object behind "jQuery.fn"), the members jQuery makes in loops at run time, what
// "extend" calls add, the "Deferred" type, selector and CSS groups inside string arguments, help
// topics, and the helper of the definition file "jQuery.js" (filled from the set "Jq").
#pragma once

#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/registries/file_helpers.h"

#include <cstdint>
#include <string>

namespace orvik {

// The key items of a jQuery file: fixed places of the store, and what a fill finds. They live with
// the file's data, so fills of two files on two threads do not share them.
class TJQueryLibData : public TCustomJsLibData {
public:
    // The module root, the export item and the default item of the store.
    int32_t WindowIndex() const { return ModuleIndex; }
    int32_t JQueryIndex() const { return ExportIndex; }
    int32_t FnObjectIndex() const { return DefaultIndex; }

    explicit TJQueryLibData(ILangsFileItems* items) : TCustomJsLibData(items) {}

    int32_t DollarItem = -1;
    int32_t FnItem = -1;
    int32_t ExtendItem = -1;  // "extend" of "jQuery" after the fill, or -1

    void BeginFill() override;
    void ItemAdded(int32_t index, TLangsVarInfRec& item) override;
    // The members jQuery generates in "jQuery.each(" loops.
    bool HandleStatement(TStatementInfo* statement) override;
    bool ItemCompleted(int32_t index, TLangsVarInfRec& item, bool defaultAnswer) override;
};

class TJQueryLib : public TCustomJsLib {
public:
    bool GetSharedDefinitions(ILangsFileItems* items, uint8_t& kind, std::string& name) override;
    void AddGlobalItems(TLangsItemInfo& itemInfo) override;
    void AfterFill(TLangsItemInfo& itemInfo) override;
    // "extend" calls during a parse: an object literal's members go to the object the call is made
    // on, or to the object its first (non-literal) argument names.
    bool ClassifyPathCall(void* context, TStatementInfo* statement, uint8_t& kind) override;
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
    void ItemAdded(ILangsFileItems* items, int32_t index) override;
    bool FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    bool ResolveModuleName(const std::string& name, std::string& text, const IPtr<ILangsFile>& file) override;
    bool GetItemModuleName(ILangsFileItems* items, int32_t index, std::string& moduleName,
                           std::string& libName) override;

    // Sets up the key items of Items (the steps before a fill; AfterFill runs them again, since a
    // store that copies the cached items keeps its own first ones).
    static void SetupKeyItems(ILangsFileItems* items, TJQueryLibData* data, TCustomLangOpts* opts, bool afterFill);
    // The help topic of item Index: "jQuery." + name for members of "jQuery", the name for members
    // of the jQuery.fn object; false for other items. With a ".chm" setting "api/" ... ".html".
    static bool HelpTopic(ILangsFileItems* items, int32_t index, const std::string& setting, std::string& topic);
};

// The helper of "jQuery.js": a definition file (50) whose items are the model's own.
class TjQueryFileHelper : public TILangsFileHelper {
public:
    explicit TjQueryFileHelper(const IPtr<ILangsFile>& file);
    bool BeforeFill(const IPtr<ILangsFileItems>& items) override;
};

// The group entries of the CSS lists: in the first argument of "css" the two property groups, in its
// second the value group of the property the first names (its text without quotes).
void AddCssPropertyGroups(TCodeCompletionRec& request);
void AddCssValueGroup(TCodeCompletionRec& request, const std::string& propertyText);

// A class "Event" of a jQuery file is "jQuery_Event" (filed again among the classes).
void RenameEventClass(ILangsFileItems* items, int32_t index);

// Whether the text at Pos reads Pattern when characters at or below blank are skipped in the text;
// End is the position after the match.
bool MatchSkippingBlanks(const char* text, size_t size, size_t pos, std::string_view pattern, size_t& end);

}  // namespace orvik
