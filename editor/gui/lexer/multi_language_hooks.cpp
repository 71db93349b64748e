#include "editor/gui/lexer/multi_language_hooks.h"

#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/gui/text/editor_text_routines.h"
#include "editor/highlighters/multi/jsx.h"

namespace orvik {

int JsxCommentKindAtCaret(TSourceEditor& editor) {
    if (!dynamic_cast<TSynJsxSyn*>(editor.Highlighter())) return -1;
    const TPoint p = CaretXY(editor);
    return SchemeIndexAt(&editor, p.X, p.Y) == TSynJsxSyn::scMarkup ? 4 : 6;
}

void InstallMultiLanguageHooks() { EditorTextHooks().JsxCommentKindAtCaret = JsxCommentKindAtCaret; }

}  // namespace orvik
