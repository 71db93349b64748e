// Help for the word at the caret: whether there is any, and its topic.
#pragma once

#include <string>

namespace orvik {

struct TLangsItemInfo;

// Runs a pending declaration lookup (flag 0x100, cleared), then answers the help flag (0x10).
bool HasHelpAtCaret(TLangsItemInfo& itemInfo);
// The help topic of the word at the caret; HelpFile stays empty.
void GetHelpTopicAtCaret(TLangsItemInfo& itemInfo, std::string& helpFile, std::string& topic);

}  // namespace orvik
