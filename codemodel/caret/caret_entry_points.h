// The entry points through which a document frame sends its lookup context at the caret to the
// options of the language at the caret.
#pragma once

#include <string>

namespace orvik {

struct TLangsItemInfo;

// The options of ItemInfo prepare the caret (PrepareCaret).
bool PrepareCaretContext(TLangsItemInfo& itemInfo);
// The options of ItemInfo scan the caret statement again (RescanCaretStatement).
bool RescanCaretContext(TLangsItemInfo& itemInfo);
// Resolves the symbol at the caret under the context's busy guard. True when there was nothing to
// do (another request holds the guard, no statement, flag bit 0) or the lookup succeeded.
bool ResolveCaretSymbol(TLangsItemInfo& itemInfo);
// The options registered for ItemInfo's language answer whether help is available.
bool HasHelpAtCaretOfLanguage(TLangsItemInfo& itemInfo);
// The options registered for ItemInfo's language give the help topic; HelpFile is cleared first.
void GetHelpTopicOfLanguage(TLangsItemInfo& itemInfo, std::string& helpFile, std::string& topic);

}  // namespace orvik
