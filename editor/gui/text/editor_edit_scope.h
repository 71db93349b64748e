// Small helpers the text routines share: line access in 1-based points, and the undo block and the
// unrecorded-change lock, each closed on every path.
#pragma once

#include <string>

#include "editor/gui/source_editor/source_editor.h"
#include "foundation/core/helpers.h"

namespace orvik::text_detail {

inline bool LineExists(TSourceEditor& ed, int y) { return y >= 1 && y <= ed.LineCount(); }
inline int LineStart(TSourceEditor& ed, int y) { return int(ed.Sci(QsciScintillaBase::SCI_POSITIONFROMLINE, y - 1)); }
inline int LineEnd(TSourceEditor& ed, int y) { return int(ed.Sci(QsciScintillaBase::SCI_GETLINEENDPOSITION, y - 1)); }
inline int LineLength(TSourceEditor& ed, int y) { return LineExists(ed, y) ? LineEnd(ed, y) - LineStart(ed, y) : 0; }
inline std::string LineText(TSourceEditor& ed, int y) { return ed.GetLineText(y - 1); }

// Moves a byte offset in Line back to the start of the UTF-8 character it falls in.
int CharStartIn(const std::string& line, int offset);
// The byte position of a point, its column limited to the line length plus one; the text length
// for a line below the text, 0 above it.
int PointToPos(TSourceEditor& ed, const TPoint& p);
TPoint PosToPoint(TSourceEditor& ed, int pos);
// The selection start and end (the caret twice when nothing is selected).
void SelectionPoints(TSourceEditor& ed, TPoint& start, TPoint& end);
bool HasSelection(TSourceEditor& ed);
void SetSelection(TSourceEditor& ed, int anchor, int caret);
// The highlighter questions: an installed hook, else the highlighter layer's answer.
int KindAtCaret(TSourceEditor& ed);
TSynCustomHighlighter* HighlighterAtPoint(TSourceEditor& ed, int x, int y);
// Replaces Start..End with Text (taken as it is).
void ReplaceRange(TSourceEditor& ed, int start, int end, const std::string& text);

// One undo step for every change made while it lives.
class TUndoBlock {
public:
    explicit TUndoBlock(TSourceEditor& ed) : FEd(ed) { FEd.Sci(QsciScintillaBase::SCI_BEGINUNDOACTION); }
    ~TUndoBlock() { FEd.Sci(QsciScintillaBase::SCI_ENDUNDOACTION); }
    TUndoBlock(const TUndoBlock&) = delete;
    TUndoBlock& operator=(const TUndoBlock&) = delete;

private:
    TSourceEditor& FEd;
};

// Changes made while it lives are not recorded. The history before them would then replay at
// wrong places, so it is emptied; the document stays modified when it was or when text changed.
class TUnrecordedChange {
public:
    explicit TUnrecordedChange(TSourceEditor& ed);
    ~TUnrecordedChange();
    TUnrecordedChange(const TUnrecordedChange&) = delete;
    TUnrecordedChange& operator=(const TUnrecordedChange&) = delete;

private:
    TSourceEditor& FEd;
    bool FWasModified;
    bool FWasCollecting;
    bool FChanged = false;
    QMetaObject::Connection FWatch;
};

}  // namespace orvik::text_detail
