// Help at the caret.
#include "codemodel/caret/caret_help.h"

#include "codemodel/caret/declaration_lookup.h"
#include "codemodel/lookup/item_info.h"

namespace orvik {

bool HasHelpAtCaret(TLangsItemInfo& itemInfo) {
    if (itemInfo.Flags & lifDeclarationPending) {
        itemInfo.Flags &= ~uint32_t(lifDeclarationPending);
        FindDeclarationAtCaret(itemInfo);
    }
    return itemInfo.Flags & lifHelpAvailable;
}

void GetHelpTopicAtCaret(TLangsItemInfo& itemInfo, std::string& helpFile, std::string& topic) {
    helpFile.clear();
    topic.clear();
}

}  // namespace orvik
