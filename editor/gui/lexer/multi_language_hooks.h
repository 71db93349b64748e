// The answers that depend on the language at the caret in a file of mixed languages, for the text
// routines and the completion popup: the comment language of JSX and TSX files, whether the HTML
// highlighter is in force, and whether the caret stands on a string of the language in force.
// Installed into their hooks at start-up.
#pragma once

namespace orvik {

class TSourceEditor;

// 4 inside the markup scheme at the caret, 6 elsewhere; -1 when the editor's highlighter is no
// JSX or TSX highlighter.
int JsxCommentKindAtCaret(TSourceEditor& editor);
// The highlighter in force at the caret (the scheme's, in a multi-language file) is the HTML one.
bool HtmlHighlighterActiveAtCaret(TSourceEditor& editor);
// The token at the caret has the string attribute of the highlighter in force there.
bool CaretOnStringOfLanguage(TSourceEditor& editor);
// Sets the text routines' JSX comment hook and the completion popup's two highlighter hooks.
void InstallMultiLanguageHooks();

}  // namespace orvik
