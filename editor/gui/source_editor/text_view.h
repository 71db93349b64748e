// The editor's text read in place, for readers that need no copy of their own.
#pragma once

#include <string_view>

namespace orvik {

class TSourceEditor;

// The whole text without a copy (the gap of the editor's buffer moves to its end). Valid until the
// text next changes; empty for an empty text.
std::string_view EditorTextView(const TSourceEditor& editor);

}  // namespace orvik
