// The hooks of the caret questions.
#include "codemodel/caret/caret_hooks.h"

#include "codemodel/items/code_items.h"

namespace orvik {

// Holds the hooks that other code installs, and wraps the two help hooks so that a missing hook or
// store reads as no help.
TFindEntryTypesHook FindEntryTypesHook;
TItemHasHelpHook ItemHasHelpHook;
TItemHelpTopicHook ItemHelpTopicHook;
TTypeLibDefinitionHook TypeLibDefinitionHook;

bool ItemHasHelp(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item) {
    return items && ItemHasHelpHook && ItemHasHelpHook(items, item);
}

bool ItemHelpTopic(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item, std::string& topic) {
    topic.clear();
    // A hook that answers false may have written text, which must not pass for a topic.
    if (!items || !ItemHelpTopicHook || !ItemHelpTopicHook(items, item, topic)) topic.clear();
    return !topic.empty();
}

}  // namespace orvik
