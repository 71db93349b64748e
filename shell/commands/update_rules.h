// When the main window's editing, navigation and code-tool commands are enabled, as functions of
// the active document's state.
#pragma once

namespace orvik {

// What the rules look at; the window fills it from its active document.
struct TEditCommandState {
    bool DocumentActive = false;
    bool ReadOnly = false;
    bool SourceView = false;     // the document shows its source editor
    bool DesignView = false;     // the document shows its design view
    bool EditorFocused = false;
    bool HasSelection = false;
    int Language = 0;            // the document's language id (1 markup, 4 CSS, 6 JavaScript)
    bool CompletionShown = false;
    bool ContextHelpAvailable = false;  // window command 8
};

bool OnlySE_Update(const TEditCommandState& s);
bool OnlySEIgnoreReadOnly_Update(const TEditCommandState& s);
bool OnlySEFocused_Update(const TEditCommandState& s);
bool OnlySE_SelAvail(const TEditCommandState& s);
bool OnlyWB_Update(const TEditCommandState& s);
// "JsBeautifier": languages 1, 4 and 6; "Html Tidy": 1; "JsHint": 1 and 6.
bool JsBeautifierEnabled(const TEditCommandState& s);
bool HtmlTidyEnabled(const TEditCommandState& s);
bool JsHintEnabled(const TEditCommandState& s);
// F1 while the completion list is shown: exactly when the context-help flag is set. Otherwise
// Fallback (the window's own context-help test) decides.
bool ContextHelpEnabled(const TEditCommandState& s, bool fallback);

}  // namespace orvik
