/*
 * Reads lines straight from the Scintilla document and turns its modification notices into the
 * inserted, deleted and changed notices of the line list.
 */
#include "editor/gui/lexer/scintilla_lines.h"

#include <Qsci/qsciscintillabase.h>

namespace orvik {

using Sci = QsciScintillaBase;

TScintillaLines::TScintillaLines(QsciScintillaBase& editor) : FEditor(editor) {}

TScintillaLines::~TScintillaLines() = default;

int TScintillaLines::Count() const {
    return FHeldCount >= 0 ? FHeldCount : int(FEditor.SendScintilla(Sci::SCI_GETLINECOUNT));
}

// Four buffers are used in turn, so the fifth call overwrites the string the first one returned.
// An index out of range gives an empty string but still uses up a buffer.
const std::string& TScintillaLines::Get(int index) const {
    std::string& buf = FScratch[FNext];
    FNext = (FNext + 1) % FScratch.size();
    buf.clear();
    if (index < 0 || index >= Count()) return buf;
    const long start = FEditor.SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)index);
    const long end = FEditor.SendScintilla(Sci::SCI_GETLINEENDPOSITION, (unsigned long)index);
    if (end <= start) return buf;
    // The range pointer moves the document's gap only when the line spans it.
    const char* p = reinterpret_cast<const char*>(
        FEditor.SendScintilla(Sci::SCI_GETRANGEPOINTER, (unsigned long)start, end - start));
    // Copied at once, because Scintilla's pointer holds only until its next call.
    if (p) buf.assign(p, std::size_t(end - start));
    return buf;
}

TSynLineBreakStyle TScintillaLines::GetTextLineBreakStyle() const {
    switch (FEditor.SendScintilla(Sci::SCI_GETEOLMODE)) {
        case Sci::SC_EOL_CRLF: return TSynLineBreakStyle::CRLF;
        case Sci::SC_EOL_CR: return TSynLineBreakStyle::CR;
        default: return TSynLineBreakStyle::LF;
    }
}

void TScintillaLines::TextInserted(long position, long linesAdded) {
    const int line = int(FEditor.SendScintilla(Sci::SCI_LINEFROMPOSITION, (unsigned long)position));
    if (linesAdded > 0) NotifyInserted(line + 1, int(linesAdded));
    NotifyChanged(line, 1);
}

void TScintillaLines::TextReplaced() {
    NotifyCleared();
    NotifyInserted(0, Count());
}

void TScintillaLines::TextDeleted(long position, long linesAdded) {
    const int line = int(FEditor.SendScintilla(Sci::SCI_LINEFROMPOSITION, (unsigned long)position));
    if (linesAdded < 0) NotifyDeleted(line + 1, int(-linesAdded));
    NotifyChanged(line, 1);
}

}  // namespace orvik
