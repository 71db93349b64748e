// Filling the completion list for the caret in a fixed order of preference (import module names,
// classes after extends, object values after new, an object scope, the library's own members, the
// members after a dot, argument and assigned values, names, globals, keywords), the names of one
// kind of item of a store, and the decoration of an accepted name (call parentheses, assignment,
// quote pair).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvik {

class ILangsFileItems;
class TStringListUTF8;
struct TCodeCompletionRec;
struct TLangsItemInfo;

// Clears the request's list and fills it; the caret context is scanned already.
void FillResolverCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request);
// Python 'from pkg import ': the submodules and members of pkg.
bool CompleteImportNames(TLangsItemInfo& itemInfo, TCodeCompletionRec& request);
// Prefix + the name of every item of kind Kind, in item order; true when List is not empty.
bool ListItemNamesOfKind(ILangsFileItems* items, TStringListUTF8& list, uint8_t kind, const std::string& prefix);
// Text: the name being inserted, and on return what to insert; CaretBack: how far the caret goes
// back from the end of it. Key accepted the entry; NextChar follows the insertion point.
void DecorateAcceptedName(std::string& text, int32_t& caretBack, TLangsItemInfo& itemInfo, char key, char nextChar);

}  // namespace orvik
