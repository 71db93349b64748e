/*
 * Picks a highlighter for a document, puts it on the editor through a lexer adapter, and answers
 * which highlighter rules at a point. Installing runs from the class choice through the shared
 * instance to a fresh adapter, which becomes the widget's lexer. The point queries turn the caret
 * or a 1-based point into a scheme index and that into a highlighter; a highlighter that is not
 * multi skips the scheme lookup.
 */
#include "editor/gui/lexer/highlighter_install.h"

#include <Qsci/qsciscintilla.h>

#include "codemodel/filetypes/file_types.h"
#include "editor/choice/highlighter_choice.h"
#include "editor/gui/lexer/lexer_adapter.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/highlighters/multi/multi_highlighter.h"
#include "platform/synedit/custom_highlighter.h"
#include "platform/synedit/fold_view.h"

namespace orvik {

using Sci = QsciScintillaBase;

TSynCustomHighlighter* SetupEditorHighlighter(TSourceEditor& editor, std::uint8_t fileType, const std::string& ext) {
    const TSynHighlighterClass* cls = GetHighlighterClassForFile(fileType, ext);
    if (!cls) cls = &PlainTextHighlighterClass();
    InstallEditorHighlighter(editor, *cls, GetHighlighterKind(fileType, ext));
    // Read back from the editor: when no shared instance could be prepared, this is still the
    // previous highlighter.
    return editor.Highlighter();
}

void InstallEditorHighlighter(TSourceEditor& editor, const TSynHighlighterClass& cls, std::uint8_t kind) {
    // Classes are compared by address. A matching class is not enough: without an adapter the
    // install still has to run.
    if (editor.Highlighter() && &editor.Highlighter()->ClassType() == &cls && EditorLexerAdapter(editor)) return;
    TSynCustomHighlighter* hl = PrepareSharedHighlighter(cls, kind);
    if (hl) SetEditorHighlighter(editor, hl);
}

TSynLexerAdapter* EditorLexerAdapter(const TSourceEditor& editor) {
    return qobject_cast<TSynLexerAdapter*>(editor.lexer());
}

// The old adapter is fetched first, since the editor's lexer is replaced below. The fold factory
// is cleared before that because it may hold the old adapter's pointer.
void SetEditorHighlighter(TSourceEditor& editor, TSynCustomHighlighter* highlighter) {
    TSynLexerAdapter* old = EditorLexerAdapter(editor);
    editor.FoldViewFactory = nullptr;
    if (highlighter) {
        auto* adapter = new TSynLexerAdapter(editor, highlighter);
        editor.setLexer(adapter);
        editor.FoldViewFactory = [adapter] { return adapter->CreateFoldView(); };
    } else {
        editor.setLexer(nullptr);
    }
    // Deleted only once the widget has its new lexer, so it never points to a freed one.
    delete old;
    // After the lexer, which sets word characters of its own.
    editor.SetHighlighter(highlighter);
}

namespace {

TSynMultiSyn* MultiOf(TSourceEditor* editor) {
    return editor ? dynamic_cast<TSynMultiSyn*>(editor->Highlighter()) : nullptr;
}

void CaretPoint(TSourceEditor* editor, int& x, int& y) {
    const long pos = editor->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long line = editor->SendScintilla(Sci::SCI_LINEFROMPOSITION, (unsigned long)pos);
    // Position 25 on a line starting at 20 gives column 6; Scintilla positions count bytes, not
    // characters.
    x = int(pos - editor->SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)line)) + 1;
    y = int(line) + 1;
}

}  // namespace

std::uint8_t LanguageKindAtCaret(TSourceEditor* editor) {
    TSynCustomHighlighter* hl = HighlighterAtCaret(editor);
    return hl ? std::uint8_t(hl->Tag) : 0;
}

std::uint8_t LanguageKindAt(TSourceEditor* editor, int x, int y) {
    TSynCustomHighlighter* hl = HighlighterAt(editor, x, y);
    return hl ? std::uint8_t(hl->Tag) : 0;
}

TSynCustomHighlighter* HighlighterAtCaret(TSourceEditor* editor) {
    if (!editor) return nullptr;
    int x, y;
    CaretPoint(editor, x, y);
    if (!MultiOf(editor)) return editor->Highlighter();
    // The caret stands between two characters: right before a block's closing tag it is still in
    // the block, whose last character is the one before it.
    int scheme = SchemeIndexAt(editor, x, y);
    // With no scheme at column 9, column 8 is asked; column 1 has nothing before it.
    if (scheme < 0 && x > 1) scheme = SchemeIndexAt(editor, x - 1, y);
    return GetSchemeHighlighter(editor, scheme);
}

TSynCustomHighlighter* HighlighterAt(TSourceEditor* editor, int x, int y) {
    if (!editor) return nullptr;
    if (!MultiOf(editor)) return editor->Highlighter();
    return GetSchemeHighlighter(editor, SchemeIndexAt(editor, x, y));
}

TSynCustomHighlighter* GetSchemeHighlighter(TSourceEditor* editor, int schemeIndex) {
    if (!editor) return nullptr;
    TSynMultiSyn* multi = MultiOf(editor);
    if (!multi) return editor->Highlighter();
    // Also catches an index past the last scheme.
    if (schemeIndex < 0 || schemeIndex >= multi->SchemeCount()) return multi->DefaultHighlighter();
    return multi->SchemeHighlighter(schemeIndex);
}

int SchemeIndexAt(TSourceEditor* editor, int x, int y) {
    TSynMultiSyn* multi = MultiOf(editor);
    if (!multi) return -1;
    TSynLexerAdapter* adapter = EditorLexerAdapter(*editor);
    if (!adapter) return -1;
    // The ranges up to the line before the point must be current, on this editor's lines.
    if (y > 1) adapter->EnsureStyledTo(y - 2);
    // The highlighter is shared, so another editor's lines may be current until this call.
    adapter->Bind();
    return multi->SchemeAtPos(x - 1, y - 1);
}

}  // namespace orvik
