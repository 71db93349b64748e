// Typing assigned values; COM, WMI and ADSI objects.
#include "codemodel/listing/assigned_values.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"

namespace orvik {

uint8_t TypeItemFromExpression(const std::string& text, TLangsVarInfRec& item, TLangsItemInfo& itemInfo,
                               bool useLocated, int32_t segmentIndex, uint32_t flags) {
    return tiNotFound;
}

bool MakeAliasItemFromExpression(const std::string& text, TLangsVarInfRec& item, TLangsItemInfo& itemInfo,
                                 uint32_t flags, int32_t parentIndex) {
    return false;
}

bool ResolveCallResultObject(TLangsItemInfo& itemInfo, int32_t segmentIndex) { return false; }

bool SplitCallArguments(const std::string& args, std::string& first, std::string& second, TLangsItemInfo& itemInfo) {
    first.clear();
    second.clear();
    return true;
}

void EvaluateStringExpression(const std::string& text, TLangsItemInfo& itemInfo, std::string& value) { value.clear(); }

bool TypeWmiObjectFromCall(TLangsItemInfo& itemInfo, TLangsVarInfRec& item) { return false; }

void ListWmiObjectMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {}

}  // namespace orvik
