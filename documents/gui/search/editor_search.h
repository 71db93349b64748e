// The editor's search and replace: the search engine run over the editor's own character
// pointer, matches selected and shown, replacements as one undo step, the prompt asked through
// the editor's replace-text event.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "documents/search/search_replace.h"

namespace orvik {

class TSourceEditor;

// Searches and replaces in Editor by the option bits. The result counts the matches found
// (replaced or passed over); the full figures come back in Details when given.
int SearchReplace(TSourceEditor& editor, std::string_view search, std::string_view replace, TSynSearchOptions options,
                  TSearchReplaceResult* details = nullptr);

// Every match of Search (by Options; the direction and scope bits are ignored) wholly inside
// Start..End of the editor's text, in order; Callback answers false to stop. Raises ESearchError
// for a malformed pattern.
size_t FindAll(TSourceEditor& editor, std::string_view search, TSynSearchOptions options, size_t start, size_t end,
               const std::function<bool(const TSearchMatch&)>& callback);

}  // namespace orvik
