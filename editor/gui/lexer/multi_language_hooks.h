// The answers that depend on the language at the caret in a file of mixed languages, for the text
// routines: the comment language of JSX and TSX files. Installed into their hooks at start-up.
#pragma once

namespace orvik {

class TSourceEditor;

// 4 inside the markup scheme at the caret, 6 elsewhere; -1 when the editor's highlighter is no
// JSX or TSX highlighter.
int JsxCommentKindAtCaret(TSourceEditor& editor);
// Sets the text routines' JSX comment hook.
void InstallMultiLanguageHooks();

}  // namespace orvik
