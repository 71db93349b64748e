/*
 * Translates between 1-based points and the editor's byte positions, and sends the selection and
 * replacement messages that the other text routines build on. Points are first limited to the text
 * and moved to the start of a UTF-8 character, while byte positions are passed on as they come.
 * The unrecorded-change lock turns undo collection off while it lives and listens for text
 * changes. When it ends it empties the history and rebuilds the modified state.
 */
#include "editor/gui/text/editor_edit_scope.h"

#include <algorithm>

namespace orvik::text_detail {

using S = QsciScintillaBase;

int CharStartIn(const std::string& line, int offset) {
    while (offset > 0 && offset < int(line.size()) && (static_cast<unsigned char>(line[size_t(offset)]) & 0xC0) == 0x80)
        --offset;
    return offset;
}

int PointToPos(TSourceEditor& ed, const TPoint& p) {
    if (p.Y < 1) return 0;
    if (p.Y > ed.LineCount()) return int(ed.Sci(S::SCI_GETLENGTH));
    const std::string line = LineText(ed, p.Y);
    // Column length + 1 stands for the place after the last character: in "abc", X 9 becomes 4,
    // which is offset 3.
    const int x = std::clamp(p.X, 1, int(line.size()) + 1);
    return LineStart(ed, p.Y) + CharStartIn(line, x - 1);
}

TPoint PosToPoint(TSourceEditor& ed, int pos) {
    const int line = int(ed.Sci(S::SCI_LINEFROMPOSITION, pos));
    return TPoint{pos - int(ed.Sci(S::SCI_POSITIONFROMLINE, line)) + 1, line + 1};
}

void SelectionPoints(TSourceEditor& ed, TPoint& start, TPoint& end) {
    start = PosToPoint(ed, int(ed.Sci(S::SCI_GETSELECTIONSTART)));
    end = PosToPoint(ed, int(ed.Sci(S::SCI_GETSELECTIONEND)));
}

bool HasSelection(TSourceEditor& ed) { return ed.Sci(S::SCI_GETSELECTIONSTART) != ed.Sci(S::SCI_GETSELECTIONEND); }

void SetSelection(TSourceEditor& ed, int anchor, int caret) { ed.Sci(S::SCI_SETSEL, anchor, caret); }

void ReplaceRange(TSourceEditor& ed, int start, int end, const std::string& text) {
    ed.Sci(S::SCI_SETTARGETSTART, start);
    ed.Sci(S::SCI_SETTARGETEND, end);
    ed.SendScintilla(S::SCI_REPLACETARGET, uintptr_t(text.size()), text.c_str());
}

TUnrecordedChange::TUnrecordedChange(TSourceEditor& ed)
    : FEd(ed), FWasModified(ed.Sci(S::SCI_GETMODIFY) != 0), FWasCollecting(ed.Sci(S::SCI_GETUNDOCOLLECTION) != 0) {
    FWatch = QObject::connect(&ed, &QsciScintillaBase::SCN_MODIFIED, [this](int, int type) {
        if (type & (S::SC_MOD_INSERTTEXT | S::SC_MOD_DELETETEXT)) FChanged = true;
    });
    FEd.Sci(S::SCI_SETUNDOCOLLECTION, 0);
}

TUnrecordedChange::~TUnrecordedChange() {
    QObject::disconnect(FWatch);
    FEd.Sci(S::SCI_SETUNDOCOLLECTION, FWasCollecting ? 1 : 0);
    // Collection was already off, as inside another such lock, so the history is left to whoever
    // turned it off.
    if (!FWasCollecting) return;
    FEd.Sci(S::SCI_EMPTYUNDOBUFFER);
    if (!FWasModified && !FChanged) return;
    const long anchor = FEd.Sci(S::SCI_GETANCHOR), caret = FEd.Sci(S::SCI_GETCURRENTPOS);
    const long top = FEd.Sci(S::SCI_GETFIRSTVISIBLELINE);
    // Emptying the history also made the text its own save point. Put the save point where no
    // undo or redo reaches it, leaving one empty undo step: the document stays modified. The
    // helper edits go where the caret is, on the line just changed.
    const auto at = static_cast<unsigned long>(caret);
    // The save point is set with the "x" in place, and the undo leaves that state reachable only
    // by redo. The new action below discards the redo, so the saved state is lost for good.
    FEd.SendScintilla(S::SCI_INSERTTEXT, at, "x");
    FEd.Sci(S::SCI_SETSAVEPOINT);
    FEd.Sci(S::SCI_UNDO);
    FEd.Sci(S::SCI_BEGINUNDOACTION);
    FEd.SendScintilla(S::SCI_INSERTTEXT, at, "x");
    FEd.Sci(S::SCI_DELETERANGE, at, 1);
    FEd.Sci(S::SCI_ENDUNDOACTION);
    // The helper edits can disturb the selection and the scroll position, so both are put back.
    FEd.Sci(S::SCI_SETSEL, anchor, caret);
    FEd.Sci(S::SCI_SETFIRSTVISIBLELINE, top);
}

}  // namespace orvik::text_detail
