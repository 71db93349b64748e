// Highlighters on editors: the choice for a document (its file type and extension) installed on
// its editor through the lexer adapter, and the questions about the highlighter in force at a
// point (language kind, scheme of a multi highlighter).
#pragma once

#include <cstdint>
#include <string>

namespace orvik {

class TSourceEditor;
class TSynCustomHighlighter;
class TSynLexerAdapter;
struct TSynHighlighterClass;

// Chooses the class of the file (plain text when none), computes its language kind, installs the
// class's shared instance on Editor and returns the editor's highlighter. Ext: the extension,
// lower-cased, with its dot.
TSynCustomHighlighter* SetupEditorHighlighter(TSourceEditor& editor, std::uint8_t fileType, const std::string& ext);
// Nothing when Editor already shows exactly this class; else the shared instance (set up on its
// creation with "hl.ini" and Kind) becomes the editor's highlighter.
void InstallEditorHighlighter(TSourceEditor& editor, const TSynHighlighterClass& cls, std::uint8_t kind);
// Shows Highlighter (null: none) in Editor through a new lexer adapter.
void SetEditorHighlighter(TSourceEditor& editor, TSynCustomHighlighter* highlighter);
// The adapter of the editor's highlighter; null when it has none.
TSynLexerAdapter* EditorLexerAdapter(const TSourceEditor& editor);

// The Tag of the highlighter in force at the caret or at (X, Y) (1-based column and line); 0 when
// the editor has no highlighter.
std::uint8_t LanguageKindAtCaret(TSourceEditor* editor);
std::uint8_t LanguageKindAt(TSourceEditor* editor, int x, int y);
// Null for a null editor; the editor's highlighter unless it is a multi highlighter; else the
// highlighter of the scheme at the point, or the default highlighter outside every scheme.
TSynCustomHighlighter* HighlighterAtCaret(TSourceEditor* editor);
TSynCustomHighlighter* HighlighterAt(TSourceEditor* editor, int x, int y);
// A multi highlighter's scheme highlighter (-1: the default one); any other highlighter itself.
TSynCustomHighlighter* GetSchemeHighlighter(TSourceEditor* editor, int schemeIndex);
// The scheme of the editor's multi highlighter at (X, Y), 1-based; -1 for any other highlighter.
int SchemeIndexAt(TSourceEditor* editor, int x, int y);

}  // namespace orvik
