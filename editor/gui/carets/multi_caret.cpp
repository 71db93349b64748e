/*
 * Manages extra carets as additional Scintilla selections. The control holds the carets
 * themselves; this class adds the mode and, for growing a column of carets, an anchor with a
 * signed line offset from it. AddCaretVertical moves that offset and adds or removes one caret per
 * call, while ToggleCaretAt sets a new anchor. The operations that change carets for the user end
 * in UpdateMode, which derives the mode from the number of selections and forgets the anchor once
 * only the main caret is left.
 */
#include "editor/gui/carets/multi_caret.h"

#include <algorithm>

#include "editor/gui/source_editor/source_editor.h"

namespace orvik {

using Sci = QsciScintillaBase;

TqxSynPluginMultiCaret::TqxSynPluginMultiCaret(TSourceEditor& editor) : FEditor(editor) {}

int TqxSynPluginMultiCaret::ExtraCaretCount() const { return int(FEditor.Sci(Sci::SCI_GETSELECTIONS)) - 1; }

void TqxSynPluginMultiCaret::SetActiveMode(TSynPluginMultiCaretMode mode) {
    if (mode == FActiveMode) return;
    const TSynPluginMultiCaretMode old = FActiveMode;
    FActiveMode = mode;
    if (old == mcmNoCarets) {
        // The user's trim option is saved only on leaving mcmNoCarets and put back on returning to
        // it. A change between two other modes must not save it again, or the forced value would
        // replace the user's.
        FTrimWasOn = FEditor.HasOption(eoTrimTrailingSpaces);
        FEditor.SetOption(eoTrimTrailingSpaces, true);
    } else if (mode == mcmNoCarets) {
        if (!FTrimWasOn) FEditor.SetOption(eoTrimTrailingSpaces, false);
    }
}

void TqxSynPluginMultiCaret::UpdateMode() {
    SetActiveMode(ExtraCaretCount() > 0 ? DefaultMode : mcmNoCarets);
    if (ExtraCaretCount() == 0) {
        FOffset = 0;
        FAnchor = TLogicalPoint();
    }
}

int TqxSynPluginMultiCaret::FindCaret(int pos) const {
    const long main = FEditor.Sci(Sci::SCI_GETMAINSELECTION);
    const long n = FEditor.Sci(Sci::SCI_GETSELECTIONS);
    for (long i = 0; i < n; ++i) {
        // The main caret is skipped, so callers cannot remove it through the returned index.
        // Selections that hold text do not match either.
        if (i == main) continue;
        if (FEditor.Sci(Sci::SCI_GETSELECTIONNCARET, i) == pos && FEditor.Sci(Sci::SCI_GETSELECTIONNANCHOR, i) == pos)
            return int(i);
    }
    return -1;
}

void TqxSynPluginMultiCaret::AddCaret(int pos) {
    const long main = FEditor.Sci(Sci::SCI_GETMAINSELECTION);
    FEditor.Sci(Sci::SCI_ADDSELECTION, pos, pos);
    // Scintilla makes an added selection the main one, so the earlier choice has to be restored.
    FEditor.Sci(Sci::SCI_SETMAINSELECTION, main);  // the main caret stays where it was
}

void TqxSynPluginMultiCaret::RemoveCaret(int index) { FEditor.Sci(Sci::SCI_DROPSELECTIONN, index); }

void TqxSynPluginMultiCaret::ScrollToLine(int line) {
    // The first visible line counts display lines, which differ from document lines under folding
    // or wrapping, hence the conversion.
    const long top = FEditor.Sci(Sci::SCI_DOCLINEFROMVISIBLE, FEditor.Sci(Sci::SCI_GETFIRSTVISIBLELINE));
    const long onScreen = std::max(1L, FEditor.Sci(Sci::SCI_LINESONSCREEN));
    if (line < top) FEditor.Sci(Sci::SCI_SETFIRSTVISIBLELINE, FEditor.Sci(Sci::SCI_VISIBLEFROMDOCLINE, line));
    else if (line >= top + onScreen) FEditor.Sci(Sci::SCI_LINESCROLL, 0, 1);
}

// FAnchor is where the column starts and FOffset how far it reaches, positive downward. From line
// index 4, two calls down add carets on 5 and 6 and leave the offset at 2; a call up then removes
// the one on 6 and leaves 1.
void TqxSynPluginMultiCaret::AddCaretVertical(bool up) {
    int refLine, refColumn;  // 0-based line, screen column
    // A column below 1 means that no anchor is set; the main caret then becomes the anchor.
    if (FAnchor.Col < 1) {
        const long caret = FEditor.Sci(Sci::SCI_GETCURRENTPOS);
        refLine = int(FEditor.Sci(Sci::SCI_LINEFROMPOSITION, caret));
        refColumn = int(FEditor.Sci(Sci::SCI_GETCOLUMN, caret));
        FAnchor = {refLine + 1, int(caret - FEditor.Sci(Sci::SCI_POSITIONFROMLINE, refLine)) + 1};
        FOffset = 0;
    } else {
        refLine = FAnchor.Line - 1;
        // The anchor stores a byte column, while the target lines need a screen column; the two
        // differ with tabs and multi-byte characters.
        refColumn = int(FEditor.Sci(Sci::SCI_GETCOLUMN, FEditor.Sci(Sci::SCI_POSITIONFROMLINE, refLine) + FAnchor.Col - 1));
    }
    const int lineCount = FEditor.LineCount();
    // Stays -1 at the first or last line of the document, where no caret is added and the offset
    // does not change.
    int target = -1;
    bool removeLowest = false;
    if (up) {
        if (FOffset > 0) {
            // Taken before the offset shrinks, because the caret to remove is the outermost one.
            target = refLine + FOffset;
            removeLowest = true;
            --FOffset;
        } else if (refLine + FOffset - 1 >= 0) {
            --FOffset;
            target = refLine + FOffset;
        }
    } else {
        if (FOffset < 0) {
            target = refLine + FOffset;
            removeLowest = true;
            ++FOffset;
        } else if (refLine + FOffset + 1 < lineCount) {
            ++FOffset;
            target = refLine + FOffset;
        }
    }
    if (target >= 0) {
        // On a line too short for the column this gives the line's end.
        const int pos = int(FEditor.Sci(Sci::SCI_FINDCOLUMN, target, refColumn));
        const int existing = FindCaret(pos);
        if (removeLowest) {
            // The carets may have moved since they were added: the one on that line goes.
            const long main = FEditor.Sci(Sci::SCI_GETMAINSELECTION);
            // The indexes shift after a removal, so the loop stops at the first match. The main
            // caret is passed over even when it is on that line.
            for (long i = FEditor.Sci(Sci::SCI_GETSELECTIONS) - 1; i >= 0; --i)
                if (i != main &&
                    FEditor.Sci(Sci::SCI_LINEFROMPOSITION, FEditor.Sci(Sci::SCI_GETSELECTIONNCARET, i)) == target) {
                    RemoveCaret(int(i));
                    break;
                }
        } else if (existing >= 0) {
            // A caret already there is switched off instead of doubled. That can leave a gap in
            // the column, so the offset is worked out anew.
            RemoveCaret(existing);
            UpdateAnchor();
        } else if (pos != FEditor.CaretPos()) {
            AddCaret(pos);
        }
        ScrollToLine(target);
    }
    UpdateMode();
}

void TqxSynPluginMultiCaret::AddCaretsAtLineEnds() {
    // Both ends are read before the carets are cleared and the selection is replaced.
    const long selStart = FEditor.Sci(Sci::SCI_GETSELECTIONSTART);
    const long selEnd = FEditor.Sci(Sci::SCI_GETSELECTIONEND);
    ClearCarets();
    const int first = int(FEditor.Sci(Sci::SCI_LINEFROMPOSITION, selStart));
    const int last = int(FEditor.Sci(Sci::SCI_LINEFROMPOSITION, selEnd));
    FEditor.Sci(Sci::SCI_SETSELECTION, FEditor.Sci(Sci::SCI_GETLINEENDPOSITION, first),
                FEditor.Sci(Sci::SCI_GETLINEENDPOSITION, first));
    for (int line = first + 1; line <= last; ++line) AddCaret(int(FEditor.Sci(Sci::SCI_GETLINEENDPOSITION, line)));
    UpdateMode();
}

void TqxSynPluginMultiCaret::ToggleCaretAt(int pos) {
    const int existing = FindCaret(pos);
    if (existing >= 0) {
        RemoveCaret(existing);
    } else if (pos != FEditor.CaretPos()) {
        AddCaret(pos);
        const int line = int(FEditor.Sci(Sci::SCI_LINEFROMPOSITION, pos));
        // The new caret becomes the anchor, so a following AddCaretVertical grows the column from
        // here and not from the main caret.
        FAnchor = {line + 1, int(pos - FEditor.Sci(Sci::SCI_POSITIONFROMLINE, line)) + 1};
        FOffset = 0;
    }
    UpdateMode();
}

void TqxSynPluginMultiCaret::ClearCarets() {
    const long caret = FEditor.Sci(Sci::SCI_GETCURRENTPOS);
    const long anchor = FEditor.Sci(Sci::SCI_GETANCHOR);
    // Setting the main caret and anchor again drops the other selections but keeps the text
    // selected by the main one.
    if (ExtraCaretCount() > 0) FEditor.Sci(Sci::SCI_SETSELECTION, caret, anchor);
    FOffset = 0;
    FAnchor = TLogicalPoint();
    UpdateMode();
}

void TqxSynPluginMultiCaret::UpdateAnchor() {
    if (FAnchor.Col < 1) return;
    // Offset: how far the carets in the anchor's column reach without a gap, above or below.
    const int refLine = FAnchor.Line - 1;
    const long refColumn =
        FEditor.Sci(Sci::SCI_GETCOLUMN, FEditor.Sci(Sci::SCI_POSITIONFROMLINE, refLine) + FAnchor.Col - 1);
    // The main caret counts as part of the column too, and lines outside the document end the
    // count.
    auto caretOn = [&](int line) {
        if (line < 0 || line >= FEditor.LineCount()) return false;
        const int pos = int(FEditor.Sci(Sci::SCI_FINDCOLUMN, line, refColumn));
        return FindCaret(pos) >= 0 || pos == FEditor.CaretPos();
    };
    int below = 0, above = 0;
    while (caretOn(refLine + below + 1)) ++below;
    while (caretOn(refLine - above - 1)) ++above;
    FOffset = below > 0 ? below : -above;
}

}  // namespace orvik
