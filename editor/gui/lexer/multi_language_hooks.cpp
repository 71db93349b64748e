/*
 * Each answer is worked out afresh from the caret position, and InstallMultiLanguageHooks hands
 * the three functions to the hook tables through which the editor code asks.
 */
#include "editor/gui/lexer/multi_language_hooks.h"

#include "editor/gui/completion/code_completion.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/gui/text/editor_text_routines.h"
#include "editor/highlighters/html_highlighter.h"
#include "editor/highlighters/multi/jsx.h"

namespace orvik {

int JsxCommentKindAtCaret(TSourceEditor& editor) {
    // The cast also accepts highlighters derived from TSynJsxSyn.
    if (!dynamic_cast<TSynJsxSyn*>(editor.Highlighter())) return -1;
    const TPoint p = CaretXY(editor);
    return SchemeIndexAt(&editor, p.X, p.Y) == TSynJsxSyn::scMarkup ? 4 : 6;
}

bool HtmlHighlighterActiveAtCaret(TSourceEditor& editor) {
    return dynamic_cast<TSynHTMLSyn*>(HighlighterAtCaret(&editor)) != nullptr;
}

bool CaretOnStringOfLanguage(TSourceEditor& editor) {
    const TPoint p = CaretXY(editor);
    TSynCustomHighlighter* hl = HighlighterAt(&editor, p.X, p.Y);
    TSynHighlighterAttributes* stringAttr = hl ? hl->GetDefaultAttribute(SYN_ATTR_STRING) : nullptr;
    // The null test comes first: without it a token with no attribute would equal a missing string
    // attribute, and plain text would count as a string.
    return stringAttr && GetTokenAttrAt(editor, p) == stringAttr;
}

void InstallMultiLanguageHooks() {
    EditorTextHooks().JsxCommentKindAtCaret = JsxCommentKindAtCaret;
    CompletionEditorHooks().IsHtmlHighlighterActive = HtmlHighlighterActiveAtCaret;
    CompletionEditorHooks().CaretOnStringToken = CaretOnStringOfLanguage;
}

}  // namespace orvik
