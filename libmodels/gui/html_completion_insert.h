// Inserting a chosen HTML or CSS completion entry into an editor, each insertion one undo step.
#pragma once

#include <functional>
#include <string>

namespace orvik {

class TSourceEditor;
class TStringListUTF8;

// The CSS list for the editor's selection start; the value kind is returned.
int FillCssCompletion(std::string& value, std::string& extra, std::string& styleRef, TStringListUTF8& list,
                      TSourceEditor& editor);
// Inserts the chosen HTML entry at the editor's selection start.
void InsertHtmlCompletion(TSourceEditor& editor, const std::string& chosen, bool plain);
// Inserts the chosen CSS entry; false when a new list was filled into List instead (a value type
// with its own keywords).
bool InsertCssCompletion(std::string& chosen, TSourceEditor& editor, bool plain, TStringListUTF8& list);

// Opens the completion popup on the editor again (the completion controller's AttachEditor);
// unset, nothing reopens.
void SetReattachCompletionHook(std::function<void(TSourceEditor& editor)> hook);

}  // namespace orvik
