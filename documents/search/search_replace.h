// Search and replace in an editor by the option bits: where a search starts, its scope, the
// direction, replacing one match or all of them with a prompt at each. The editor is reached
// through a small target interface, so the rules run without a window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "documents/search/search_engine.h"

namespace orvik {

// Answers of the replace prompt.
inline constexpr int raCancel = 0;
inline constexpr int raSkip = 1;
inline constexpr int raReplace = 2;
inline constexpr int raReplaceAll = 3;

class ISearchTarget {
public:
    virtual ~ISearchTarget() = default;
    // The current bytes; valid until the next edit.
    virtual std::string_view Text() = 0;
    virtual void GetSelection(size_t& start, size_t& end) = 0;
    virtual bool ReadOnly() = 0;
    virtual std::string WordDelimiters() = 0;
    // Selects Start..End (the caret at Start when CaretAtStart) and brings it into view.
    virtual void Select(size_t start, size_t end, bool caretAtStart) = 0;
    // One undo step around the edits of a search.
    virtual void BeginEdit() = 0;
    virtual void EndEdit() = 0;
    virtual void Replace(size_t start, size_t end, std::string_view text) = 0;
    // Asked before replacing the match at Pos (selected): raCancel..raReplaceAll.
    virtual int ConfirmReplace(std::string_view searchText, std::string_view replaceText, size_t pos) = 0;
    // True when Start..End may be replaced as one piece without moving what the target keeps on
    // its lines (bookmarks, breakpoints): no such mark on a line after Start's up to End's.
    virtual bool MayJoin(size_t start, size_t end) { return false; }
};

struct TSearchReplaceResult {
    int Found = 0;     // matches found (replaced or passed over)
    int Replaced = 0;  // matches replaced
    bool Cancelled = false;
};

// Searches (and replaces) Search in Target:
// - forward starts at the selection's end with ssoFindContinue, at its start without; backwards
//   takes the last match ending before the selection's start (end without continue);
// - ssoEntireScope starts at the scope's start (its end backwards); ssoSelectedOnly makes a
//   selection the scope and starts at its start (end); there is no wrap-around;
// - a match found is selected and shown; ssoReplace replaces the first match, ssoReplaceAll every
//   match up to the scope's end (back to its start backwards), ssoPrompt asks first;
// - replacing all is one undo step, match by match, the matches taken from the text as it was;
// - a read-only target is never changed: it only finds.
// Raises ESearchError for a malformed pattern or replacement (before any change).
TSearchReplaceResult SearchReplaceText(ISearchTarget& target, std::string_view search, std::string_view replace,
                                       TSynSearchOptions options);

}  // namespace orvik
