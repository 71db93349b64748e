/*
 * Pure tests over a snapshot of the document's state: the code-tool rules build on OnlySE_Update
 * and add a language test, so a tool needs an active, writable document in source view.
 */
#include "shell/commands/update_rules.h"

namespace orvik {

bool OnlySE_Update(const TEditCommandState& s) { return s.DocumentActive && !s.ReadOnly && s.SourceView; }
bool OnlySEIgnoreReadOnly_Update(const TEditCommandState& s) { return s.DocumentActive && s.SourceView; }
bool OnlySEFocused_Update(const TEditCommandState& s) {
    return s.DocumentActive && s.SourceView && s.EditorFocused;
}
// Does not ask for the source view, unlike OnlySE_Update; a selection in a writable document is
// enough.
bool OnlySE_SelAvail(const TEditCommandState& s) { return s.DocumentActive && !s.ReadOnly && s.HasSelection; }
bool OnlyWB_Update(const TEditCommandState& s) { return s.DocumentActive && s.DesignView && !s.ReadOnly; }

bool JsBeautifierEnabled(const TEditCommandState& s) {
    return OnlySE_Update(s) && (s.Language == 1 || s.Language == 4 || s.Language == 6);
}
bool HtmlTidyEnabled(const TEditCommandState& s) { return OnlySE_Update(s) && s.Language == 1; }
bool JsHintEnabled(const TEditCommandState& s) { return OnlySE_Update(s) && (s.Language == 1 || s.Language == 6); }

bool ContextHelpEnabled(const TEditCommandState& s, bool fallback) {
    return s.CompletionShown ? s.ContextHelpAvailable : fallback;
}

}  // namespace orvik
