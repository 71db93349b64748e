// The two functions through which the code model writes the text of a completion line. The
// editor's completion popup installs its own at start-up; the plain defaults serve until then.
#pragma once

#include <string>

namespace orvik {

// Kind name, name and type text (and a description) into one completion line.
using TFormatCompletionItemExProc = std::string (*)(const std::string& kindName, const std::string& name,
                                                     const std::string& typeText, const std::string& description);
// Name and type text into one completion line.
using TFormatCompletionItemProc = std::string (*)(const std::string& name, const std::string& typeText,
                                                   const void* extra);

extern TFormatCompletionItemExProc FormatCompletionItemExProc;
extern TFormatCompletionItemProc FormatCompletionItemProc;

// The defaults: the kind name padded to 20 characters, the name to 30 (longer texts stay whole),
// two spaces, the type text; the description is not shown.
std::string DefaultFormatCompletionItemEx(const std::string& kindName, const std::string& name,
                                          const std::string& typeText, const std::string& description);
std::string DefaultFormatCompletionItem(const std::string& name, const std::string& typeText, const void* extra);
// Puts the defaults in place.
void SetDefaultCompletionFormatters();

}  // namespace orvik
