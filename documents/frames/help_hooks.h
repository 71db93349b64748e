// Help as the documents ask for it: a topic of a help file by name, and keyword help. The help
// system installs these at start-up; unset, nothing is shown.
#pragma once

#include <functional>
#include <string>

namespace orvik {

struct THelpHooks {
    std::function<void(const std::string& name, const std::string& topic)> ShowHelpTopic;
    std::function<void(const std::string& keyword)> KeywordHelp;
};
THelpHooks& HelpHooks();

}  // namespace orvik
