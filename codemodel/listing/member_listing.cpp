// Member listing for completion.
#include "codemodel/listing/member_listing.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"

namespace orvik {

bool AddCompletionCodeItem(TLangsItemInfo& itemInfo, TCodeCompletionRec& request, const IPtr<ILangsFileItems>& items,
                           int32_t index, int32_t fileIndex, bool hidePrivate) {
    return false;
}

void GetItemCompletionText(const TLangsVarInfRec& item, std::string& text, ILangsFileItems* items) { text.clear(); }

void ListMembersAfterDot(TLangsItemInfo& itemInfo, TCodeCompletionRec& request, uint8_t mode) {}
void ListLocatedMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {}
void ListMembersOfBases(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {}
void ListClassMembers(TLangsItemInfo& itemInfo, TCodeCompletionRec& request, bool clearVisited) {}
void ListMembersOfDefinition(const std::string& name, TLangsItemInfo& itemInfo, TCodeCompletionRec& request,
                             bool clearVisited) {}
void ListMembersOfLocated(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {}
void FillTypeChooser(TLangsItemInfo& itemInfo, TCodeCompletionRec& request, std::string& typeName, bool namesOnly,
                     int32_t& typeLibIndex) {
    typeLibIndex = -1;
}

}  // namespace orvik
