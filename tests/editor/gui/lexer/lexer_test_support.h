// Helpers of the lexer adapter tests: an editor with a highlighter of a file type, and the
// styles and fold levels of an editor as text, by attribute (two editors number their styles in
// the order they met the attributes).
#pragma once

#include <Qsci/qsciscintillabase.h>

#include <memory>
#include <sstream>
#include <string>

#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/lexer/lexer_adapter.h"
#include "editor/gui/source_editor/editor_control.h"
#include "platform/synedit/highlighter_attributes.h"

namespace orvik::lexertest {

inline std::unique_ptr<TqxSynEdit> NewEditor(int fileType, const std::string& ext, const std::string& text) {
    std::unique_ptr<TqxSynEdit> ed(CreateEditorControl(nullptr, alNone, true));
    ed->SetText(text);
    SetupEditorHighlighter(*ed, std::uint8_t(fileType), ext);
    return ed;
}

// One line per text line: the attribute caption of every run of bytes, and the fold level.
inline std::string StylesAndFolds(TSourceEditor& ed) {
    using Sci = QsciScintillaBase;
    TSynLexerAdapter* adapter = EditorLexerAdapter(ed);
    if (adapter) adapter->EnsureStyledTo(-1);
    std::ostringstream out;
    const int lines = ed.LineCount();
    for (int line = 0; line < lines; ++line) {
        const long start = ed.SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)line);
        const long end = ed.SendScintilla(Sci::SCI_GETLINEENDPOSITION, (unsigned long)line);
        const long level = ed.SendScintilla(Sci::SCI_GETFOLDLEVEL, (unsigned long)line);
        out << line << " [" << ((level & Sci::SC_FOLDLEVELNUMBERMASK) - Sci::SC_FOLDLEVELBASE)
            << ((level & Sci::SC_FOLDLEVELHEADERFLAG) ? "+" : "") << "]";
        const TSynHighlighterAttributes* prev = nullptr;
        bool first = true;
        for (long pos = start; pos < end; ++pos) {
            const int style = int(ed.SendScintilla(Sci::SCI_GETSTYLEAT, (unsigned long)pos));
            const TSynHighlighterAttributes* a = adapter ? adapter->AttributeOfStyle(style) : nullptr;
            if (first || a != prev) out << " " << (pos - start) << ":" << (a ? a->Caption() : "-");
            prev = a;
            first = false;
        }
        out << "\n";
    }
    return out.str();
}

// The Scintilla style of the byte at (line, column).
inline int StyleAt(TSourceEditor& ed, int line, int column) {
    using Sci = QsciScintillaBase;
    if (TSynLexerAdapter* adapter = EditorLexerAdapter(ed)) adapter->EnsureStyledTo(-1);
    const long pos = ed.SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)line) + column;
    return int(ed.SendScintilla(Sci::SCI_GETSTYLEAT, (unsigned long)pos));
}

}  // namespace orvik::lexertest
