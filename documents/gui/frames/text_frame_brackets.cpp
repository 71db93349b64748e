// Bracket highlighting in the text frame: the pairs next to and around the caret, found by the
// bounded headless search, drawn bold on solid boxes over the editor's text by an overlay on its
// viewport; and the match-bracket command.
#include "documents/gui/frames/text_frame.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <memory>

#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"

namespace orvik {

using Sci = QsciScintillaBase;

namespace {

// Red with white marks a pair flagged as mismatched, adjacent or enclosing. A matched enclosing
// pair gets yellow, while a matched adjacent pair keeps the editor's own colours and stands out by
// its bold type alone.
const QColor kMismatchBack(255, 0, 0);
const QColor kMismatchText(255, 255, 255);
const QColor kEnclosingBack(255, 255, 0);

}  // namespace

// Paints the bracket marks after the editor painted its text.
class TBracketOverlay : public QWidget {
public:
    // The viewport is the Qt parent, so it deletes the overlay along with itself. The overlay
    // keeps a reference to the frame and must not be used after the frame is gone.
    TBracketOverlay(TfmeChild& frame, QWidget* viewport) : QWidget(viewport), FFrame(frame) {
        // Clicks and drags have to reach the editor underneath. Without a system background Qt
        // does not clear the widget before painting, so the text around the marks stays visible.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(viewport->rect());
        viewport->installEventFilter(this);
        raise();
        // Counts only insertions and deletions. Styling also raises SCN_MODIFIED, and counting it
        // would make the highlighter's own work force a new search. With this object as the
        // connection's context, the lambda is disconnected when the overlay dies.
        QObject::connect(frame.Editor(),
                         qOverload<int, int, const char*, int, int, int, int, int, int, int>(&Sci::SCN_MODIFIED), this,
                         [this](int, int type, const char*, int, int, int, int, int, int, int) {
                             if (type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT)) ++FChanges;
                         });
    }

    // Whether the marks shown were found for this caret and nothing they depend on changed since
    // (the text; the styles follow the text and the highlighter): the idle pass runs several
    // times after each key.
    bool Current(long caret, const TBracketPairs& shown) const {
        const TSourceEditor& ed = *FFrame.Editor();
        // Comparing the shown pairs with the last result also catches a change of the frame's
        // pairs made without a search, which would otherwise leave a stale answer accepted.
        return FSearched && caret == FCaret && FChanges == FChangesAtSearch && ed.Highlighter() == FHighlighter &&
               ed.lexer() == FLexer && shown == FFound;
    }
    // Takes a snapshot of everything Current compares. UpdateBrackets calls it after each search,
    // even when the pairs turn out the same, so that the next idle pass at this caret can skip the
    // search.
    void Searched(long caret, const TBracketPairs& found) {
        FSearched = true;
        FCaret = caret;
        FChangesAtSearch = FChanges;
        FHighlighter = FFrame.Editor()->Highlighter();
        FLexer = FFrame.Editor()->lexer();
        FFound = found;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // A child widget does not follow its parent's size by itself. Returning false lets the
        // viewport handle the resize as usual.
        if (watched == parent() && e->type() == QEvent::Resize) setGeometry(static_cast<QWidget*>(parent())->rect());
        return false;
    }

    // Reads the pairs from the frame at paint time, so a change of the frame's pairs needs only an
    // update() call. The enclosing pair is painted second and therefore lies on top where boxes
    // overlap.
    void paintEvent(QPaintEvent*) override {
        const TBracketPairs& b = FFrame.BracketPairs();
        TSourceEditor& ed = *FFrame.Editor();
        QPainter p(this);
        QFont font = ed.EditorFont();
        font.setBold(true);
        p.setFont(font);
        const QColor text = ed.palette().color(QPalette::Text);
        const QColor back = ed.palette().color(QPalette::Base);
        // One side is enough: a bracket without a partner is still drawn, since Draw skips the
        // empty position. The opening position goes along with both calls because a folded closing
        // bracket is placed by the length of the opening line.
        if (!b.AdjacentOpen.Empty() || !b.AdjacentClose.Empty()) {
            const QColor bg = b.AdjacentMismatch ? kMismatchBack : back;
            const QColor fg = b.AdjacentMismatch ? kMismatchText : text;
            Draw(p, b.AdjacentOpen, true, b.AdjacentOpen, bg, fg);
            Draw(p, b.AdjacentClose, false, b.AdjacentOpen, bg, fg);
        }
        if (!b.EnclosingOpen.Empty() || !b.EnclosingClose.Empty()) {
            const QColor bg = b.EnclosingMismatch ? kMismatchBack : kEnclosingBack;
            const QColor fg = b.EnclosingMismatch ? kMismatchText : text;
            Draw(p, b.EnclosingOpen, true, b.EnclosingOpen, bg, fg);
            Draw(p, b.EnclosingClose, false, b.EnclosingOpen, bg, fg);
        }
    }

private:
    // Positions count lines and columns from 1, Scintilla from 0: with the line starting at 200, X
    // = 5 gives document position 204.
    void Draw(QPainter& p, const TBracketPos& pos, bool opening, const TBracketPos& open, const QColor& bg,
              const QColor& fg) {
        if (pos.Empty()) return;
        TSourceEditor& ed = *FFrame.Editor();
        const int line = pos.Y - 1;
        long docPos = ed.Sci(Sci::SCI_POSITIONFROMLINE, (unsigned long)line) + pos.X - 1;
        int x, y;
        const int height = int(ed.Sci(Sci::SCI_TEXTHEIGHT, (unsigned long)line));
        if (!ed.Sci(Sci::SCI_GETLINEVISIBLE, (unsigned long)line)) {
            // A closing bracket folded away: drawn on the fold line, at column 80, or 8 past the
            // end of the opening bracket's line when that line is long.
            if (opening) return;
            long header = line;
            while (header > 0 && !ed.Sci(Sci::SCI_GETLINEVISIBLE, (unsigned long)header))
                header = ed.Sci(Sci::SCI_GETFOLDPARENT, (unsigned long)header) >= 0
                             ? ed.Sci(Sci::SCI_GETFOLDPARENT, (unsigned long)header)
                             : header - 1;
            int column = 80;
            if (!open.Empty()) {
                const int openLength = int(ed.GetLineText(open.Y - 1).size());
                // The two cases meet without a jump: a length of 72 gives column 80, the same as
                // the default, and a length of 100 gives 108. The length is in bytes.
                if (openLength >= 72) column = openLength + 8;
            }
            const long headerStart = ed.Sci(Sci::SCI_POSITIONFROMLINE, (unsigned long)header);
            const int charWidth = std::max(1, int(ed.SendScintilla(Sci::SCI_TEXTWIDTH, (unsigned long)Sci::STYLE_DEFAULT, "x")));
            x = int(ed.Sci(Sci::SCI_POINTXFROMPOSITION, 0UL, headerStart)) + (column - 1) * charWidth;
            y = int(ed.Sci(Sci::SCI_POINTYFROMPOSITION, 0UL, headerStart));
        } else {
            x = int(ed.Sci(Sci::SCI_POINTXFROMPOSITION, 0UL, docPos));
            y = int(ed.Sci(Sci::SCI_POINTYFROMPOSITION, 0UL, docPos));
        }
        // Boxes wholly above or below the viewport are skipped.
        if (y + height < 0 || y > this->height()) return;
        const QChar c = QChar(opening ? OpeningBracket(pos.Kind) : ClosingBracket(pos.Kind));
        // The bold glyph can be wider than the editor's cell, so the box takes the larger of the
        // two widths. It must cover the normal glyph below, or both would show. At a line end the
        // next position may give no useful width, and the glyph's own then decides.
        const int width = std::max(p.fontMetrics().horizontalAdvance(c),
                                   int(ed.Sci(Sci::SCI_POINTXFROMPOSITION, 0UL, docPos + 1)) - x);
        const QRect r(x, y, std::max(width, 1), height);
        p.fillRect(r, bg);
        p.setPen(fg);
        p.drawText(r, Qt::AlignCenter, QString(c));
    }

    TfmeChild& FFrame;
    // Compared only for equality with FChangesAtSearch, so its absolute value has no meaning.
    unsigned long FChanges = 0;  // text and style changes of the editor
    bool FSearched = false;
    long FCaret = -1;
    unsigned long FChangesAtSearch = 0;
    // Kept as plain addresses for comparison and never dereferenced, so they may outlive the
    // objects they point to.
    const void* FHighlighter = nullptr;
    const void* FLexer = nullptr;
    TBracketPairs FFound;
};

void TfmeChild::CreateBracketOverlay() {
    FBracketOverlay = new TBracketOverlay(*this, FEditor->viewport());
}

// Gives the search access to the editor without copying the text. The callbacks hold a reference
// to the editor, and the views point into Scintilla's buffer, so they are good only until the text
// is next modified; use the result at once and do not store it.
TBracketLines TfmeChild::BracketLines() {
    TSourceEditor& ed = *FEditor;
    TBracketLines lines;
    lines.Count = [&ed] { return ed.LineCount(); };
    lines.Line = [&ed](int y) -> std::string_view {
        const long start = ed.Sci(Sci::SCI_POSITIONFROMLINE, (unsigned long)(y - 1));
        const long end = ed.Sci(Sci::SCI_GETLINEENDPOSITION, (unsigned long)(y - 1));
        // An empty line yields an empty view and skips the request for a pointer to a range of no
        // length.
        if (end <= start) return std::string_view();
        const char* p = reinterpret_cast<const char*>(ed.Sci(Sci::SCI_GETRANGEPOINTER, (unsigned long)start, end - start));
        return p ? std::string_view(p, size_t(end - start)) : std::string_view();
    };
    // One test for the whole search: it judges each style once.
    lines.IsSymbol = [test = std::make_shared<TSymbolTokenTest>(ed)](int x, int y) { return (*test)(x, y); };
    return lines;
}

// Called from the idle handler and from the match command. There are two early exits: nothing
// relevant changed since the last search, or the search found the same pairs and no repaint is
// needed. Without an overlay the search runs on each call.
void TfmeChild::UpdateBrackets() {
    if (!FEditor) return;
    const long caretPos = FEditor->Sci(Sci::SCI_GETCURRENTPOS);
    if (FBracketOverlay && FBracketOverlay->Current(caretPos, FBrackets)) return;
    const TPoint caret = CaretPoint();
    const TBracketPairs pairs = FindBracketPairs(BracketLines(), caret.X, caret.Y);
    if (FBracketOverlay) FBracketOverlay->Searched(caretPos, pairs);
    if (pairs == FBrackets) return;
    FBrackets = pairs;
    if (FBracketOverlay) FBracketOverlay->update();
}

// Each jump lands inside the pair: in front of a closing bracket or just behind an opening one.
// From there the same command leads back to the other end.
void TfmeChild::FindMatchingBracket() {
    // The idle pass may not have run since the last key, so the pairs are brought up to the
    // current caret first.
    UpdateBrackets();
    TSourceEditor& ed = *FEditor;
    const TPoint caret = CaretPoint();
    const std::string line = ed.GetLineText(caret.Y - 1);
    // With the caret at X = 5, the character before it is index 3 and the one at it index 4. Past
    // either end of the line the result is a null character, which leads to no bracket branch.
    const char before = caret.X > 1 && caret.X - 2 < int(line.size()) ? line[size_t(caret.X - 2)] : '\0';
    const char at = caret.X - 1 < int(line.size()) ? line[size_t(caret.X - 1)] : '\0';
    TBracketPos target;
    bool after = false;
    // The order decides when brackets stand on both sides. A caret behind an opening or in front
    // of a closing bracket is inside that pair, so the enclosing pair applies; in the next two
    // cases the caret is outside and the adjacent pair applies.
    if (IsOpeningBracket(before)) {
        target = FBrackets.EnclosingClose;
    } else if (IsClosingBracket(at)) {
        target = FBrackets.EnclosingOpen;
        after = true;
    } else if (IsClosingBracket(before)) {
        target = FBrackets.AdjacentOpen;
        after = true;
    } else if (IsOpeningBracket(at)) {
        target = FBrackets.AdjacentClose;
    } else if (!FBrackets.EnclosingOpen.Empty()) {
        // With no bracket beside the caret, the command goes to the start of the surrounding pair.
        target = FBrackets.EnclosingOpen;
        after = true;
    }
    // An unmatched bracket leaves the caret where it is.
    if (target.Empty()) return;
    const long pos = ed.Sci(Sci::SCI_POSITIONFROMLINE, (unsigned long)(target.Y - 1)) + target.X - 1 + (after ? 1 : 0);
    ed.Sci(Sci::SCI_GOTOPOS, (unsigned long)pos);
}

}  // namespace orvik
