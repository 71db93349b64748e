// Incremental search in the text frame, the repeat-search entry point of the window's search
// commands, and the marks of every match of the search text over the lines in view.
#include "documents/gui/frames/text_frame.h"

#include <QApplication>
#include <QClipboard>

#include <algorithm>

#include "documents/gui/frames/status_panels.h"
#include "documents/gui/search/editor_search.h"
#include "documents/gui/search/replace_dialog.h"
#include "documents/search/search_settings.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/core/caught.h"

namespace orvik {

using Sci = QsciScintillaBase;

namespace {

// Search options of the directions: 0 forward without options, 1 backwards.
TSynSearchOptions DirectionOptions(int direction) { return direction == 1 ? ssoBackwards : 0; }

// Compares against both ends of a range, so the scroll commands must stay together in the enum.
bool IsScrollCommand(TSynEditorCommand c) { return c >= ecScrollUp && c <= ecScrollRight; }

// The text without its last character (UTF-8).
std::string DropLastChar(const std::string& s) {
    if (s.empty()) return s;
    // Steps back over UTF-8 continuation bytes to the lead byte: "aé" is 61 C3 A9, so n goes from
    // 2 to 1 and "a" is left.
    size_t n = s.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

}  // namespace

void TfmeChild::StartIncrementalSearch() {
    FIncSearchDirection = 1;
    // When the search is already on, a second start is a repeat: it goes to the previous match,
    // or, with nothing typed yet, recalls the last text found and looks backwards from the
    // starting point.
    if (FIncSearchActive) {
        if (!FIncSearchText.empty()) {
            IncrementalSearchStep(true, 1);
        } else {
            FIncSearchText = FPrevSearchText;
            IncrementalSearchStep(false, 1);
        }
        return;
    }
    FIncSearchActive = true;
    FIncSearchStart = FEditor->CaretPos();
    FCaretAtLastCheck = FIncSearchStart;
    FIncSearchText.clear();
    UpdateStatusBar();
}

// Typed text is searched forward from FIncSearchStart, not from the current match, so a longer
// text can still match at the same place. The step may rewrite FIncSearchText afterwards.
void TfmeChild::SetIncrementalSearchText(const std::string& text) {
    if (text == FIncSearchText) return;
    FIncSearchText = text;
    IncrementalSearchStep(false, 0);
}

void TfmeChild::IncrementalSearchStep(bool again, int direction) {
    if (!FIncSearchActive) return;
    TSourceEditor& ed = *FEditor;
    if (!FIncSearchText.empty()) {
        const long selStart = ed.Sci(Sci::SCI_GETSELECTIONSTART);
        const long selEnd = ed.Sci(Sci::SCI_GETSELECTIONEND);
        // A repeat leaves the current match behind by starting at its far edge. With a match at 10
        // to 12, the next forward search starts at 12 and the next backward one ends at 10.
        const long from = again ? (direction == 0 ? selEnd : selStart) : FIncSearchStart;
        const size_t length = size_t(ed.Sci(Sci::SCI_GETLENGTH));
        const TSynSearchOptions options = DirectionOptions(direction);
        TSearchMatch found;
        bool hit = false;
        try {
            if (options & ssoBackwards) {
                // Backwards is done by a forward pass over the text before the starting point:
                // returning true keeps the pass going, so the last match, the nearest one, stays
                // in found.
                FindAll(ed, FIncSearchText, 0, 0, size_t(std::max(from, 0L)), [&](const TSearchMatch& m) {
                    found = m;
                    hit = true;
                    return true;
                });
            } else {
                FindAll(ed, FIncSearchText, 0, size_t(std::max(from, 0L)), length, [&](const TSearchMatch& m) {
                    found = m;
                    hit = true;
                    // Returning false stops at the first match.
                    return false;
                });
            }
        } catch (const std::exception&) {
            LogCaught("Searching as the text is typed");
            // A match stored before the exception is dropped too, so the selection stays where it
            // was.
            hit = false;
        }
        if (hit) ed.Sci(Sci::SCI_SETSEL, (unsigned long)found.Start, long(found.End));
        // After a repeat, further typing is searched from the match reached, not from where the
        // search began.
        if (again) FIncSearchStart = ed.Sci(Sci::SCI_GETSELECTIONSTART);
        // The text is what was found: a character that matches nothing is dropped, and the text
        // takes the letter case found in the document.
        const long s = ed.Sci(Sci::SCI_GETSELECTIONSTART), e = ed.Sci(Sci::SCI_GETSELECTIONEND);
        FIncSearchText = ed.GetTextRange(int(s), int(e));
        MarkAllOccurrences(FIncSearchText, 0);
        // Kept only when something was found, so that StartIncrementalSearch has a useful text to
        // recall.
        if (!FIncSearchText.empty()) FPrevSearchText = FIncSearchText;
    } else {
        // With the text emptied, the caret goes back to the starting point and the marks go away.
        ed.Sci(Sci::SCI_SETEMPTYSELECTION, (unsigned long)FIncSearchStart);
        MarkAllOccurrences(std::string(), 0);
    }
    FCaretAtLastCheck = ed.CaretPos();
    UpdateStatusBar();
}

void TfmeChild::EndIncrementalSearch() {
    if (!FIncSearchActive || IsSearchInProgress()) return;
    FIncSearchActive = false;
    MarkAllOccurrences(std::string(), 0);
    UpdateStatusBar();
}

// Gives the search first claim on an editor command. True means the command was used up and set to
// ecNone; false leaves it for the editor to run, as with scrolling, which also keeps the search
// on.
bool TfmeChild::IncrementalSearchCommand(TSynEditorCommand& command, std::string& ch) {
    if (!FIncSearchActive || command == ecNone) return false;
    if (IsScrollCommand(command)) return false;
    switch (command) {
        case ecDeleteLastChar:
            SetIncrementalSearchText(DropLastChar(FIncSearchText));
            break;
        case ecLineBreak:
            EndIncrementalSearch();
            break;
        case ecChar:
            // Escape only empties the text, which returns the caret to the starting point; the
            // search itself stays on.
            if (ch == "\x1b") SetIncrementalSearchText(std::string());
            else SetIncrementalSearchText(FIncSearchText + ch);
            break;
        case ecPaste:
            SetIncrementalSearchText(FIncSearchText + QApplication::clipboard()->text().toStdString());
            break;
        default:
            // Any other command ends the search and then runs.
            EndIncrementalSearch();
            return false;
    }
    command = ecNone;
    return true;
}

// Three ways in: the dialog, a further step of a running incremental search, or a repeat of the
// last search. The incremental step does its own marking and so returns early. The replace flag
// matters only to the dialog.
void TfmeChild::DoSearch(bool replace, bool backward, bool showDialog) {
    TSourceEditor& ed = *FEditor;
    if (showDialog) {
        // A cancelled dialog leaves the caret and the present marks as they are.
        if (!ShowSearchDialog(replace, &ed)) return;
        HideSearchMark();
    } else if (FIncSearchActive) {
        IncrementalSearchStep(true, backward ? 1 : 0);
        return;
    } else {
        SearchAgain(&ed, backward, false);
    }
    FCaretAtLastCheck = ed.CaretPos();
    // Only the options that decide what counts as a match are passed on; others, such as
    // ssoBackwards, are masked off.
    MarkAllOccurrences(SearchSettings().SearchText, BuildSearchOptions() & (ssoMatchCase | ssoWholeWord | ssoRegExpr));
    FSearchMarkShown = true;
}

void TfmeChild::HideSearchMark() {
    FSearchMarkShown = false;
    MarkAllOccurrences(std::string(), 0);
}

// Stores the text and options so that RefreshMarks can repeat the marking for other lines; an
// empty text removes the marks.
void TfmeChild::MarkAllOccurrences(const std::string& text, unsigned options) {
    FMarkText = text;
    FMarkOptions = options;
    RefreshMarks();
}

void TfmeChild::RefreshMarks() {
    TSourceEditor& ed = *FEditor;
    // The clear and fill calls below act on the current indicator, so it has to be chosen first.
    ed.Sci(Sci::SCI_SETINDICATORCURRENT, kIndicatorHighlightAll);
    // Only the lines in view carry marks; scrolling marks the new ones.
    const long first = ed.Sci(Sci::SCI_DOCLINEFROMVISIBLE, (unsigned long)ed.Sci(Sci::SCI_GETFIRSTVISIBLELINE));
    const long last = ed.Sci(Sci::SCI_DOCLINEFROMVISIBLE,
                             (unsigned long)(ed.Sci(Sci::SCI_GETFIRSTVISIBLELINE) + ed.Sci(Sci::SCI_LINESONSCREEN) + 1));
    const long start = ed.Sci(Sci::SCI_POSITIONFROMLINE, (unsigned long)first);
    const long end = ed.Sci(Sci::SCI_GETLINEENDPOSITION, (unsigned long)last);
    // Clears the range marked last time, which may now be out of view, so this must come before
    // the two fields are overwritten.
    ed.Sci(Sci::SCI_INDICATORCLEARRANGE, (unsigned long)FMarkedFrom, FMarkedTo - FMarkedFrom);
    FMarkedFrom = FMarkedTo = 0;
    if (FMarkText.empty()) return;
    // Recorded before the search, so that if FindAll throws midway, the next refresh still clears
    // the marks already drawn.
    FMarkedFrom = start;
    FMarkedTo = end;
    try {
        FindAll(ed, FMarkText, FMarkOptions, size_t(start), size_t(end), [&](const TSearchMatch& m) {
            // A regular expression such as x* can match nothing, which leaves no range to fill.
            if (!m.Empty()) ed.Sci(Sci::SCI_INDICATORFILLRANGE, (unsigned long)m.Start, long(m.End - m.Start));
            return true;
        });
    } catch (const std::exception& e) {
        LogError(std::string("Marking the found text: ") + e.what());
    }
}

// Counts marked runs by going from one run boundary to the next. With length 20 and a mark at 5 to
// 8, the runs are 0 to 5, 5 to 8 and 8 to 20, giving 1. Only marks drawn by the last refresh are
// counted.
int TfmeChild::MarkCount() {
    TSourceEditor& ed = *FEditor;
    int n = 0;
    const long len = ed.Sci(Sci::SCI_GETLENGTH);
    for (long pos = 0; pos < len;) {
        const long end = ed.Sci(Sci::SCI_INDICATOREND, (unsigned long)kIndicatorHighlightAll, pos);
        if (ed.Sci(Sci::SCI_INDICATORVALUEAT, (unsigned long)kIndicatorHighlightAll, pos)) ++n;
        // An end that does not move forward would keep the loop here for good.
        if (end <= pos) break;
        pos = end;
    }
    return n;
}

}  // namespace orvik
