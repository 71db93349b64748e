/*
 * Wraps the Scintilla widget as a command-driven text editor. A key press is looked up in the
 * editor's own keystroke table, becomes a command, passes through CommandProcessor and
 * ExecuteCommand, and is then reported to the registered handlers. Changes made inside the widget
 * come back as its notifications, which keep the line numbers, the caret-word marks and the set of
 * lines awaiting a trailing-space trim up to date. Text is UTF-8 and positions are byte offsets.
 * Scintilla counts lines from 0, while InsertLine, ReplaceLine, the fold state and the link
 * handlers count from 1.
 */
#include "editor/gui/source_editor/source_editor.h"
#include "editor/gui/source_editor/text_view.h"

#include <Qsci/qscilexer.h>

#include <cstring>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <map>

#include "editor/settings/word_delimiters.h"
#include "platform/synedit/custom_highlighter.h"

namespace orvik {

namespace {

// The editor's own accessible interface counts the characters from the start of the text up to
// the caret whenever the caret moves: after every key, in time growing with the caret's place in
// the text. Only an assistive tool reads it; an editor made while none listens gets the plain
// widget interface.
QAccessibleInterface* EditorAccessible(const QString& className, QObject* object) {
    // Qt asks a factory about the object's own class and then about its base classes, so this one
    // name also matches editors derived from QsciScintilla. A null result leaves the object to the
    // other factories, as happens while an assistive tool is active.
    if (className != QLatin1String("QsciScintilla") || !object || !object->isWidgetType() || QAccessible::isActive())
        return nullptr;
    // The editable-text role keeps the control recognisable as an editor, though the plain widget
    // interface offers no text contents.
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::EditableText);
}

// Commands that are one Scintilla message.
const std::map<TSynEditorCommand, unsigned>& SimpleCommands() {
    // Built on first use and then shared by every editor. ExecuteCommand looks here before its own
    // switch, so a command listed here never reaches that switch. Commands that depend on an
    // option, such as ecLineStart with its smart Home variant, must stay out of the table.
    static const std::map<TSynEditorCommand, unsigned> m = {
        {ecLeft, QsciScintillaBase::SCI_CHARLEFT},
        {ecRight, QsciScintillaBase::SCI_CHARRIGHT},
        {ecUp, QsciScintillaBase::SCI_LINEUP},
        {ecDown, QsciScintillaBase::SCI_LINEDOWN},
        {ecWordLeft, QsciScintillaBase::SCI_WORDLEFT},
        {ecWordRight, QsciScintillaBase::SCI_WORDRIGHT},
        {ecLineEnd, QsciScintillaBase::SCI_LINEEND},
        {ecPageUp, QsciScintillaBase::SCI_PAGEUP},
        {ecPageDown, QsciScintillaBase::SCI_PAGEDOWN},
        {ecEditorTop, QsciScintillaBase::SCI_DOCUMENTSTART},
        {ecEditorBottom, QsciScintillaBase::SCI_DOCUMENTEND},
        {ecSelLeft, QsciScintillaBase::SCI_CHARLEFTEXTEND},
        {ecSelRight, QsciScintillaBase::SCI_CHARRIGHTEXTEND},
        {ecSelUp, QsciScintillaBase::SCI_LINEUPEXTEND},
        {ecSelDown, QsciScintillaBase::SCI_LINEDOWNEXTEND},
        {ecSelWordLeft, QsciScintillaBase::SCI_WORDLEFTEXTEND},
        {ecSelWordRight, QsciScintillaBase::SCI_WORDRIGHTEXTEND},
        {ecSelLineEnd, QsciScintillaBase::SCI_LINEENDEXTEND},
        {ecSelPageUp, QsciScintillaBase::SCI_PAGEUPEXTEND},
        {ecSelPageDown, QsciScintillaBase::SCI_PAGEDOWNEXTEND},
        {ecSelEditorTop, QsciScintillaBase::SCI_DOCUMENTSTARTEXTEND},
        {ecSelEditorBottom, QsciScintillaBase::SCI_DOCUMENTENDEXTEND},
        {ecColSelUp, QsciScintillaBase::SCI_LINEUPRECTEXTEND},
        {ecColSelDown, QsciScintillaBase::SCI_LINEDOWNRECTEXTEND},
        {ecColSelLeft, QsciScintillaBase::SCI_CHARLEFTRECTEXTEND},
        {ecColSelRight, QsciScintillaBase::SCI_CHARRIGHTRECTEXTEND},
        {ecColSelPageUp, QsciScintillaBase::SCI_PAGEUPRECTEXTEND},
        {ecColSelPageDown, QsciScintillaBase::SCI_PAGEDOWNRECTEXTEND},
        {ecColSelLineEnd, QsciScintillaBase::SCI_LINEENDRECTEXTEND},
        {ecScrollUp, QsciScintillaBase::SCI_LINESCROLLUP},
        {ecScrollDown, QsciScintillaBase::SCI_LINESCROLLDOWN},
        {ecSelectAll, QsciScintillaBase::SCI_SELECTALL},
        {ecDeleteChar, QsciScintillaBase::SCI_CLEAR},
        {ecDeleteLastChar, QsciScintillaBase::SCI_DELETEBACK},
        {ecDeleteWord, QsciScintillaBase::SCI_DELWORDRIGHT},
        {ecDeleteLastWord, QsciScintillaBase::SCI_DELWORDLEFT},
        {ecDeleteBOL, QsciScintillaBase::SCI_DELLINELEFT},
        {ecDeleteEOL, QsciScintillaBase::SCI_DELLINERIGHT},
        {ecDeleteLine, QsciScintillaBase::SCI_LINEDELETE},
        {ecLineBreak, QsciScintillaBase::SCI_NEWLINE},
        {ecUndo, QsciScintillaBase::SCI_UNDO},
        {ecRedo, QsciScintillaBase::SCI_REDO},
        {ecCut, QsciScintillaBase::SCI_CUT},
        {ecCopy, QsciScintillaBase::SCI_COPY},
        {ecPaste, QsciScintillaBase::SCI_PASTE},
        {ecTab, QsciScintillaBase::SCI_TAB},
        {ecShiftTab, QsciScintillaBase::SCI_BACKTAB},
    };
    return m;
}

// A style other than CRLF and CR becomes LF, the same fallback GetLineBreakStyle and LineBreak
// use, so the three agree.
int ScintillaEolMode(TSynLineBreakStyle style) {
    switch (style) {
        case TSynLineBreakStyle::CRLF: return QsciScintillaBase::SC_EOL_CRLF;
        case TSynLineBreakStyle::CR: return QsciScintillaBase::SC_EOL_CR;
        default: return QsciScintillaBase::SC_EOL_LF;
    }
}

bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

// Counts decimal digits by dividing by ten: 1200 goes 120, 12, 1 and gives 4. Anything below 10
// gives 1, so an editor with one line still has a digit to measure.
int Digits(int n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

}  // namespace

// Turns a colour value into a Qt colour. An invalid QColor means "no colour": callers test
// isValid() and then leave the colour in place as it is, so clNone must not turn into black here.
QColor ColorToQColor(TColor color) {
    const uint32_t c = uint32_t(color);
    if (color == clNone) return QColor();
    // The top bit marks a system colour, and only the low byte is then read, as its index. An
    // index without a case below gives an invalid colour. The palette is read at each call, so a
    // colour set earlier does not follow a later palette change until it is applied again.
    if (c & 0x80000000u) {
        // The system colour indices, mapped onto the roles of the application palette.
        const QPalette pal = QApplication::palette();
        switch (c & 0xFF) {
            case 0: return pal.color(QPalette::Button);               // scroll bar
            case 1: return pal.color(QPalette::Window);               // desktop
            case 2: return pal.color(QPalette::Active, QPalette::Highlight);  // active caption
            case 3: return pal.color(QPalette::AlternateBase);        // inactive caption
            case 4: return pal.color(QPalette::Window);               // menu
            case 5: return pal.color(QPalette::Base);                 // window
            case 6: return pal.color(QPalette::Shadow);               // window frame
            case 7: return pal.color(QPalette::WindowText);           // menu text
            case 8: return pal.color(QPalette::Text);                 // window text
            case 9: return pal.color(QPalette::HighlightedText);      // caption text
            case 10:
            case 11: return pal.color(QPalette::Window);              // borders
            case 12: return pal.color(QPalette::Mid);                 // application workspace
            case 13: return pal.color(QPalette::Highlight);
            case 14: return pal.color(QPalette::HighlightedText);
            case 15: return pal.color(QPalette::Button);              // button face
            case 16: return pal.color(QPalette::Dark);                // button shadow
            case 17: return pal.color(QPalette::Disabled, QPalette::Text);  // grey text
            case 18: return pal.color(QPalette::ButtonText);
            case 19: return pal.color(QPalette::Inactive, QPalette::HighlightedText);
            case 20: return pal.color(QPalette::Light);               // button highlight
            case 21: return pal.color(QPalette::Shadow);              // 3D dark shadow
            case 22: return pal.color(QPalette::Midlight);            // 3D light
            case 23: return pal.color(QPalette::ToolTipText);         // info text
            case 24: return pal.color(QPalette::ToolTipBase);         // info background
            case 26: return pal.color(QPalette::Link);                // hot light
            case 27: return pal.color(QPalette::Active, QPalette::Highlight);
            case 28: return pal.color(QPalette::Inactive, QPalette::Highlight);
            case 29: return pal.color(QPalette::Highlight);           // menu highlight
            case 30: return pal.color(QPalette::Window);              // menu bar
            default: return QColor();
        }
    }
    // Red is in the low byte and blue in the third one, the reverse of the usual RGB notation:
    // 0x0000FF is red and 0xFF0000 is blue.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Sets up the widget in an order that matters at the end: the signals are connected and the timer
// exists before the first colours, word characters and gutter are applied, because those calls can
// already cause notifications that use them.
TSourceEditor::TSourceEditor(QWidget* parent) : QsciScintilla(parent), FGutterColor(clSystemColor | 15) {
    // A static initialiser runs once per process, so the factory is not installed again for each
    // new editor. The comma expression only gives the variable a value.
    static const bool accessibleInstalled = (QAccessible::installFactory(EditorAccessible), true);
    (void)accessibleInstalled;
    // The text accessors return the widget's bytes as they are, and typed text is passed on as
    // UTF-8, so the widget has to work in UTF-8 too.
    setUtf8(true);
    Sci(SCI_SETEOLMODE, SC_EOL_LF);  // new editors use the platform's line end
    Sci(SCI_SETPASTECONVERTENDINGS, 1);
    // These three settings let several carets work together: more than one selection may exist,
    // typing reaches all of them, and a paste goes in at each. Without them typing would change
    // only the main selection.
    Sci(SCI_SETMULTIPLESELECTION, 1);
    Sci(SCI_SETADDITIONALSELECTIONTYPING, 1);
    Sci(SCI_SETMULTIPASTE, SC_MULTIPASTE_EACH);
    Sci(SCI_SETMOUSESELECTIONRECTANGULARSWITCH, 1);
    setMarginType(kMarginLineNumbers, QsciScintilla::TextMarginRightJustified);
    setMarginType(kMarginMarks, QsciScintilla::SymbolMargin);
    setFolding(QsciScintilla::BoxedTreeFoldStyle, kMarginFold);
    FFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QsciScintilla::setFont(FFont);
    connect(this, qOverload<int, int, const char*, int, int, int, int, int, int, int>(&QsciScintillaBase::SCN_MODIFIED),
            this, &TSourceEditor::OnModified);
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, &TSourceEditor::OnUpdateUI);
    // The timer is a child of the editor and fires once per start. Each start replaces a pending
    // one, so the search for the caret word waits until the caret has rested.
    FCaretWordTimer = new QTimer(this);
    FCaretWordTimer->setSingleShot(true);
    connect(FCaretWordTimer, &QTimer::timeout, this, &TSourceEditor::MarkCaretWord);
    ApplyMarkupColors();
    ApplyWordChars();
    UpdateGutter();
}

TSourceEditor::~TSourceEditor() = default;

// ---- Text ----------------------------------------------------------------------------------

std::string TSourceEditor::GetText() const {
    // Copies the whole text with its length taken from the widget, so a zero byte inside the text
    // does not cut it short. The length is checked first, so an empty document never reads through
    // the pointer.
    const long len = Sci(SCI_GETLENGTH);
    if (len <= 0) return std::string();
    const char* p = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return std::string(p, size_t(len));
}

// Gives the text without copying it. The view points into the widget's own buffer and must be
// dropped before the text changes; a caller that edits while it reads needs GetText instead.
std::string_view EditorTextView(const TSourceEditor& editor) {
    const long len = editor.Sci(QsciScintillaBase::SCI_GETLENGTH);
    if (len <= 0) return std::string_view();
    return std::string_view(
        static_cast<const char*>(editor.SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER)), size_t(len));
}

// Loads a new text as a fresh document: nothing to undo, unmodified, caret at the start. The order
// matters: recording is off while the text is swapped, and the undo history and the save point are
// reset only once the new text is in.
void TSourceEditor::SetText(std::string_view text) {
    Sci(SCI_SETUNDOCOLLECTION, 0);
    Sci(SCI_CLEARALL);
    // The length is sent along because a string_view need not end with a zero byte.
    if (!text.empty()) SendScintilla(SCI_APPENDTEXT, uintptr_t(text.size()), text.data());
    Sci(SCI_SETUNDOCOLLECTION, 1);
    Sci(SCI_EMPTYUNDOBUFFER);
    Sci(SCI_SETSAVEPOINT);
    Sci(SCI_GOTOPOS, 0);
    // Loading sends the same change notifications as typing, so OnModified may have noted these
    // lines. Forgetting them keeps a freshly loaded text from being trimmed and so becoming
    // modified.
    FTouchedLines.clear();
}

// Both ends are brought into the text, and the end is never before the start, so a reversed or
// outside range gives an empty string. In a text of 10 bytes, the range 8 to 50 returns the last
// two bytes.
std::string TSourceEditor::GetTextRange(int start, int end) const {
    const long len = Sci(SCI_GETLENGTH);
    start = std::clamp(start, 0, int(len));
    end = std::clamp(end, start, int(len));
    if (end == start) return std::string();
    const char* p = reinterpret_cast<const char*>(Sci(SCI_GETRANGEPOINTER, start, end - start));
    return std::string(p, size_t(end - start));
}

int TSourceEditor::LineCount() const { return int(Sci(SCI_GETLINECOUNT)); }

// The line is counted from 0 and comes back without its break. A line outside the text gives an
// empty string, just like an empty line, so callers that must tell them apart check LineCount
// first.
std::string TSourceEditor::GetLineText(int line) const {
    if (line < 0 || line >= LineCount()) return std::string();
    const long start = Sci(SCI_POSITIONFROMLINE, line);
    const long end = Sci(SCI_GETLINEENDPOSITION, line);
    if (end <= start) return std::string();
    const char* p = reinterpret_cast<const char*>(Sci(SCI_GETRANGEPOINTER, start, end - start));
    return std::string(p, size_t(end - start));
}

int TSourceEditor::CaretPos() const { return int(Sci(SCI_GETCURRENTPOS)); }

// Going to a position also drops the selection and scrolls the caret into view.
void TSourceEditor::SetCaretPos(int pos) { Sci(SCI_GOTOPOS, pos); }

int TSourceEditor::CaretLine() const { return int(Sci(SCI_LINEFROMPOSITION, Sci(SCI_GETCURRENTPOS))); }

// Each CR LF pair, lone CR and lone LF becomes one break of the document's current style. In a
// CRLF document "a\nb\r\nc" turns into "a\r\nb\r\nc". Callers can therefore always write "\n".
std::string TSourceEditor::ToDocumentBreaks(std::string_view text) const {
    const std::string lb = LineBreak();
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            // Skipping the LF of a pair keeps it from being counted as a second break.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += lb;
        } else if (c == '\n') {
            out += lb;
        } else {
            out += c;
        }
    }
    return out;
}

// Inserts through the target range rather than the selection, so the user's selection need not be
// moved to the place first. An empty target (start and end at the same position) makes the
// replacement a pure insertion.
void TSourceEditor::InsertTextAt(int pos, std::string_view text) {
    const std::string t = ToDocumentBreaks(text);
    Sci(SCI_SETTARGETSTART, pos);
    Sci(SCI_SETTARGETEND, pos);
    SendScintilla(SCI_REPLACETARGET, uintptr_t(t.size()), t.c_str());
}

// ---- Document settings -----------------------------------------------------------------------

TSynLineBreakStyle TSourceEditor::GetLineBreakStyle() const {
    switch (Sci(SCI_GETEOLMODE)) {
        case SC_EOL_CRLF: return TSynLineBreakStyle::CRLF;
        case SC_EOL_CR: return TSynLineBreakStyle::CR;
        default: return TSynLineBreakStyle::LF;
    }
}

namespace {

// True when every break of the text already is Mode's (a quick scan of the buffer in place).
bool AllBreaksAre(const TSourceEditor& ed, int mode) {
    // Lets SetLineBreakStyle skip a conversion that would change nothing. For LF or CR it is
    // enough that the other character is absent; CRLF needs both passes below. An empty text
    // matches every mode.
    const long len = ed.Sci(QsciScintillaBase::SCI_GETLENGTH);
    if (len <= 0) return true;
    const char* p = static_cast<const char*>(ed.SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    const size_t n = size_t(len);
    if (mode == QsciScintillaBase::SC_EOL_LF) return std::memchr(p, '\r', n) == nullptr;
    if (mode == QsciScintillaBase::SC_EOL_CR) return std::memchr(p, '\n', n) == nullptr;
    // The first pass demands a CR before each LF, the second counts all the CRs. Equal counts then
    // mean no CR stands alone: "a\r\nb\rc" has one LF but two CRs and gives false.
    size_t crs = 0, lfs = 0;
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\n', n - size_t(q - p)))); ++q) {
        if (q == p || q[-1] != '\r') return false;
        ++lfs;
    }
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\r', n - size_t(q - p)))); ++q) ++crs;
    return crs == lfs;
}

}  // namespace

void TSourceEditor::SetLineBreakStyle(TSynLineBreakStyle style) {
    const int mode = ScintillaEolMode(style);
    // The mode is set even when no conversion follows, so later typing and insertions use the new
    // break.
    Sci(SCI_SETEOLMODE, mode);
    if (AllBreaksAre(*this, mode)) return;  // nothing to convert (and a large text stays quick)
    // With nothing to undo or redo, no recorded step depends on the present positions, so the
    // conversion may go unrecorded.
    if (!Sci(SCI_CANUNDO) && !Sci(SCI_CANREDO)) {
        // A text just loaded: converting it is no edit of the user's.
        const bool modified = Sci(SCI_GETMODIFY) != 0;
        // Recording is switched back on right after the conversion. The save point is renewed only
        // for a text that was unmodified before, so unsaved changes still count as unsaved.
        Sci(SCI_SETUNDOCOLLECTION, 0);
        Sci(SCI_CONVERTEOLS, mode);
        Sci(SCI_SETUNDOCOLLECTION, 1);
        if (!modified) Sci(SCI_SETSAVEPOINT);
    } else {
        // An unrecorded change under recorded ones would break undo: record it as one step.
        Sci(SCI_BEGINUNDOACTION);
        Sci(SCI_CONVERTEOLS, mode);
        Sci(SCI_ENDUNDOACTION);
    }
}

std::string TSourceEditor::LineBreak() const {
    switch (GetLineBreakStyle()) {
        case TSynLineBreakStyle::CRLF: return "\r\n";
        case TSynLineBreakStyle::CR: return "\r";
        default: return "\n";
    }
}

// Not a setting of its own but the inverse of eoTabsToSpaces. Writing it goes through SetOption,
// so the option set and the widget cannot disagree.
bool TSourceEditor::GetUseTabs() const { return !HasOption(eoTabsToSpaces); }

void TSourceEditor::SetUseTabs(bool useTabs) { SetOption(eoTabsToSpaces, !useTabs); }

// An indent of 0 means the editor indents by its tab width: the width in effect is that one.
int TSourceEditor::GetIndentSize() const {
    const int indent = int(Sci(SCI_GETINDENT));
    return indent > 0 ? indent : int(Sci(SCI_GETTABWIDTH));
}

// Tab width and indent are kept equal, so one indent step takes one tab's width.
void TSourceEditor::SetIndentSize(int n) {
    Sci(SCI_SETTABWIDTH, n);
    Sci(SCI_SETINDENT, n);
}

// ---- Line operations -------------------------------------------------------------------------

int TSourceEditor::InsertLine(int index, std::string_view text) {
    if (index < 1) index = 1;
    // In an empty document the text becomes the only line, and no break is added.
    if (Sci(SCI_GETLENGTH) == 0) {
        InsertTextAt(0, text);
        return 1;
    }
    const int n = LineCount();
    // A final line break ends the last line; the empty line after it is no line of its own.
    const bool endsWithBreak = n > 1 && GetLineText(n - 1).empty();
    // The number of lines a reader would count: "a\nb\n" has three for Scintilla, but count is 2.
    const int count = endsWithBreak ? n - 1 : n;
    if (index <= count) {
        InsertTextAt(int(Sci(SCI_POSITIONFROMLINE, index - 1)), std::string(text) + "\n");
        return index;
    }
    // The text takes the place of the empty last line and adds its own break: "a\nb\n" with "c"
    // becomes "a\nb\nc\n", and the result is 3. The document keeps its final break.
    if (endsWithBreak) {
        InsertTextAt(int(Sci(SCI_POSITIONFROMLINE, n - 1)), std::string(text) + "\n");
        return n;
    }
    // Without a final break one has to come first, or the text would join the last line: "a\nb"
    // becomes "a\nb\nc". No break is added at the end.
    InsertTextAt(int(Sci(SCI_GETLENGTH)), "\n" + std::string(text));
    return n + 1;
}

// LineCount() + 1 is beyond the last line in every case, so InsertLine takes one of its appending
// branches or fills the empty document.
int TSourceEditor::AppendLine(std::string_view text) { return InsertLine(LineCount() + 1, text); }

void TSourceEditor::ReplaceLine(std::string_view text, int index) {
    // An index outside the text is ignored, where InsertLine would clamp or append.
    if (index < 1 || index > LineCount()) return;
    const std::string t = ToDocumentBreaks(text);
    // The target stops before the line's break, so the break survives. The replacement may itself
    // hold breaks and then adds lines.
    Sci(SCI_SETTARGETSTART, Sci(SCI_POSITIONFROMLINE, index - 1));
    Sci(SCI_SETTARGETEND, Sci(SCI_GETLINEENDPOSITION, index - 1));
    SendScintilla(SCI_REPLACETARGET, uintptr_t(t.size()), t.c_str());
}

// ---- Options ---------------------------------------------------------------------------------

void TSourceEditor::SetOptions(TSynEditorOptions value) {
    FOptions = value;
    ApplyOptions();
}

// Builds the new set by adding or clearing one bit and leaves the others alone.
void TSourceEditor::SetOption(TSynEditorOption o, bool on) {
    SetOptions(on ? (FOptions | OptBit(o)) : (FOptions & ~OptBit(o)));
}

// Translates the option set into widget settings. Options without a line here, such as the smart
// Home key or the mouse links, are read where they take effect.
void TSourceEditor::ApplyOptions() {
    Sci(SCI_SETUSETABS, HasOption(eoTabsToSpaces) ? 0 : 1);
    Sci(SCI_SETTABINDENTS, HasOption(eoTabIndent) ? 1 : 0);
    setAutoIndent(HasOption(eoAutoIndent));
    Sci(SCI_SETEDGECOLUMN, FRightEdge);
    Sci(SCI_SETEDGEMODE, HasOption(eoHideRightMargin) ? EDGE_NONE : EDGE_LINE);
    // Column selections may always reach past the line ends, or they could not stay rectangular
    // across short lines. The option adds the same freedom for the plain caret.
    Sci(SCI_SETVIRTUALSPACEOPTIONS,
        SCVS_RECTANGULARSELECTION | (HasOption(eoScrollPastEol) ? SCVS_USERACCESSIBLE : 0));
    // Inverted on purpose: the widget's setting stops scrolling at the last line, the option
    // allows going past it.
    Sci(SCI_SETENDATLASTLINE, HasOption(eoScrollPastEof) ? 0 : 1);
    Sci(SCI_SETCARETSTYLE, HasOption(eoNoCaret) ? CARETSTYLE_INVISIBLE : CARETSTYLE_LINE);
    Sci(SCI_SETVIEWWS, HasOption(eoShowSpecialChars) ? SCWS_VISIBLEALWAYS : SCWS_INVISIBLE);
    Sci(SCI_SETVIEWEOL, HasOption(eoShowSpecialChars) ? 1 : 0);
    setBraceMatching(HasOption(eoBracketHighlight) ? QsciScintilla::SloppyBraceMatch : QsciScintilla::NoBraceMatch);
    // Lines noted while trimming was on are forgotten, so switching it on again later does not
    // trim old edits.
    if (!HasOption(eoTrimTrailingSpaces)) FTouchedLines.clear();
}

// ---- Keystrokes and commands -----------------------------------------------------------------

TSynEditorCommand TSourceEditor::FindKeystroke(int key, Qt::KeyboardModifiers modifiers) const {
    // One Enter key and one Tab key, wherever the keyboard has them.
    if (key == Qt::Key_Enter) key = Qt::Key_Return;
    // Qt reports Shift+Tab as Backtab. The Shift modifier stays set, so a table entry for Tab with
    // Shift still matches.
    if (key == Qt::Key_Backtab) key = Qt::Key_Tab;
    // The keypad flag is removed so that digits, arrows and Enter of the keypad match entries
    // written without it.
    modifiers &= ~Qt::KeypadModifier;
    for (const TKeyStroke& k : Keystrokes)
        if (k.Key == key && k.Modifiers == modifiers) return k.Command;
    return ecNone;
}

int TSourceEditor::RegisterCommandHandler(TCommandHandler handler) {
    // Handlers run in the order they were registered. Ids count upwards and are not reused, so an
    // old id cannot remove a newer handler.
    FHandlers.emplace_back(FNextHandlerId, std::move(handler));
    return FNextHandlerId++;
}

void TSourceEditor::UnregisterCommandHandler(int id) {
    // An id that is not registered removes nothing.
    FHandlers.erase(std::remove_if(FHandlers.begin(), FHandlers.end(), [id](auto& h) { return h.first == id; }),
                    FHandlers.end());
}

// The one path for commands. The before-event comes first and may alter or cancel the command,
// then ExecuteCommand carries it out, then the handlers see what was done, and the trim comes last
// because a handler may have moved the caret or edited the text.
void TSourceEditor::CommandProcessor(TSynEditorCommand command, const std::string& chIn) {
    std::string ch = chIn;
    // When the flag is set the event has already been raised for this command and is not raised
    // twice. It is cleared below, so it covers one command only.
    if (!FBeforeCommandDone && OnBeforeCommand) {
        // A copy is called because the handler may assign a new OnBeforeCommand while it runs,
        // which would destroy the function being executed.
        const TBeforeCommandEvent handler = OnBeforeCommand;
        handler(*this, command, ch);
        // The event sets the command to ecNone to cancel it; then nothing is executed and no
        // handler is told.
        if (command == ecNone) return;
    }
    FBeforeCommandDone = false;
    ExecuteCommand(command, ch);
    // A handler may unregister itself (or another) while it runs.
    const auto handlers = FHandlers;
    for (const auto& h : handlers) h.second(*this, command, ch);
    if (HasOption(eoTrimTrailingSpaces)) TrimLeftLines();
}

// Tells the handlers about a command without executing it and without raising the before-event.
void TSourceEditor::NotifyCommandHandlers(TSynEditorCommand command, const std::string& ch) {
    const auto handlers = FHandlers;
    for (const auto& h : handlers) h.second(*this, command, ch);
}

// Scintilla counts the first visible line in display lines, which skip folded text, so it has to
// be turned back into a document line.
int TSourceEditor::PageTopLine() const {
    return int(Sci(SCI_DOCLINEFROMVISIBLE, Sci(SCI_GETFIRSTVISIBLELINE)));
}

int TSourceEditor::PageBottomLine() const {
    // The last row fully on screen: with first row 40 and 30 rows, 40 + 30 - 1 = 69. A window too
    // low for one row counts as one, so the result does not lie above the top line.
    const long visible = Sci(SCI_GETFIRSTVISIBLELINE) + std::max(1L, Sci(SCI_LINESONSCREEN)) - 1;
    // A text that ends above the bottom of the window gives its last line.
    return std::min(int(Sci(SCI_DOCLINEFROMVISIBLE, visible)), LineCount() - 1);
}

// Moves the caret in one of three ways: as a column selection, with the selection extended from
// its present anchor, or with no selection. Column wins when both flags are set.
void TSourceEditor::MoveCaretTo(int pos, bool select, bool column) {
    if (column) {
        // An existing column selection keeps its own anchor, so repeated moves stretch the same
        // block; otherwise the block starts from the plain selection's anchor.
        const long anchor = Sci(SCI_GETSELECTIONMODE) == SC_SEL_RECTANGLE ? Sci(SCI_GETRECTANGULARSELECTIONANCHOR)
                                                                          : Sci(SCI_GETANCHOR);
        Sci(SCI_SETSELECTIONMODE, SC_SEL_RECTANGLE);
        Sci(SCI_SETRECTANGULARSELECTIONANCHOR, anchor);
        Sci(SCI_SETRECTANGULARSELECTIONCARET, pos);
        Sci(SCI_SETSELECTIONMODE, SC_SEL_STREAM);
    } else if (select) {
        Sci(SCI_SETCURRENTPOS, pos);
    } else {
        Sci(SCI_SETEMPTYSELECTION, pos);
    }
    // Setting the caret or the selection does not scroll by itself, so the new place is brought
    // into view here.
    Sci(SCI_SCROLLCARET);
}

// Carries out one command: a paste may be taken over by OnPaste, then come the single-message
// commands, then those needing a calculation. An unknown command does nothing here, but
// CommandProcessor still reports it to the handlers, which may carry it out.
void TSourceEditor::ExecuteCommand(TSynEditorCommand command, const std::string& ch) {
    if (command == ecPaste && OnPaste) {
        const auto handler = OnPaste;
        // A true result means the handler did the paste itself; otherwise the widget's paste
        // follows through the table.
        if (handler(*this)) return;
    }
    auto it = SimpleCommands().find(command);
    if (it != SimpleCommands().end()) {
        Sci(it->second);
        return;
    }
    // The display column, with tabs counted by their width. The page commands use it to keep the
    // caret in the same visual column on the new line; on a shorter line they land at its end.
    const int column = int(Sci(SCI_GETCOLUMN, Sci(SCI_GETCURRENTPOS)));
    switch (command) {
        case ecChar: TypeText(ch); break;
        case ecLineStart: Sci(HasOption(eoEnhanceHomeKey) ? SCI_VCHOME : SCI_HOME); break;
        case ecSelLineStart: Sci(HasOption(eoEnhanceHomeKey) ? SCI_VCHOMEEXTEND : SCI_HOMEEXTEND); break;
        case ecColSelLineStart: Sci(HasOption(eoEnhanceHomeKey) ? SCI_VCHOMERECTEXTEND : SCI_HOMERECTEXTEND); break;
        case ecPageTop:
        case ecSelPageTop:
        case ecColSelPageTop:
            MoveCaretTo(int(Sci(SCI_FINDCOLUMN, PageTopLine(), column)), command == ecSelPageTop,
                        command == ecColSelPageTop);
            break;
        case ecPageBottom:
        case ecSelPageBottom:
        case ecColSelPageBottom:
            MoveCaretTo(int(Sci(SCI_FINDCOLUMN, PageBottomLine(), column)), command == ecSelPageBottom,
                        command == ecColSelPageBottom);
            break;
        case ecColSelEditorTop: MoveCaretTo(0, false, true); break;
        case ecColSelEditorBottom: MoveCaretTo(int(Sci(SCI_GETLENGTH)), false, true); break;
        case ecInsertLine: {
            const int pos = CaretPos();
            InsertTextAt(pos, "\n");
            // The caret returns to its place before the new break, so the rest of the line moves
            // down while the caret stays.
            Sci(SCI_GOTOPOS, pos);
            break;
        }
        case ecClearAll: Sci(SCI_CLEARALL); break;
        default: break;
    }
}

// Types text at all carets. Escape arrives here as a character too, because keyPressEvent passes
// it on as ecChar when no keystroke is bound to it.
void TSourceEditor::TypeText(const std::string& text) {
    if (text == "\x1b") {
        Sci(SCI_CANCEL);  // ends the widget's own modes (call tips, a column selection being made)
        return;
    }
    // Control characters are dropped. The cast matters: the first byte of a UTF-8 sequence is
    // negative as a signed char and would otherwise be taken for one of them.
    if (text.empty() || (unsigned char)text[0] < 0x20 || text[0] == 0x7F) return;
    // The widget's own typing inserts at every caret, overwrites in overtype mode and notifies
    // the added character.
    QKeyEvent ev(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8(text.data(), int(text.size())));
    QsciScintillaBase::keyPressEvent(&ev);
}

// Before a shortcut fires, Qt asks the focused widget whether it wants the key. Accepting brings
// it to keyPressEvent as an ordinary key; ignoring lets the window's shortcut have it. Without the
// own table the widget decides.
bool TSourceEditor::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride && UseOwnKeystrokes) {
        // With the own table the widget's key map claims nothing: a key that the table binds, or
        // that types a character, is the editor's; any other is left to the window's shortcuts.
        auto* k = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers mods =
            k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // Shift alone still types, as in a capital letter; Ctrl, Alt or Meta make the key a
        // shortcut unless the table binds it.
        const bool types = !k->text().isEmpty() && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (FindKeystroke(k->key(), mods) != ecNone || types) e->accept();
        else e->ignore();
        return true;
    }
    return QsciScintilla::event(e);
}

// Offers a key in order to OnKeyDown, the keystroke table and plain typing. What is left goes to
// the parent widget when the own table is in force, otherwise to the widget's built-in key map.
void TSourceEditor::keyPressEvent(QKeyEvent* e) {
    if (OnKeyDown) {
        const auto handler = OnKeyDown;
        if (handler(*this, e)) {
            e->accept();
            return;
        }
    }
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const TSynEditorCommand cmd = FindKeystroke(e->key(), mods);
    if (cmd != ecNone) {
        CommandProcessor(cmd);
        e->accept();
        return;
    }
    const QString t = e->text();
    if (!t.isEmpty() && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const ushort c = t.at(0).unicode();
        // Control characters such as the CR of the Enter key are not typed; those keys work
        // through the table or the widget's key map. Escape is let through because TypeText uses
        // it to cancel.
        if ((c >= 0x20 && c != 0x7F) || c == 0x1B) {
            CommandProcessor(ecChar, t.toUtf8().toStdString());
            e->accept();
            return;
        }
    }
    if (UseOwnKeystrokes) {
        e->ignore();
        return;
    }
    QsciScintilla::keyPressEvent(e);
    // Keys handled by the widget bypass CommandProcessor, so the trim it would do is done here.
    if (HasOption(eoTrimTrailingSpaces)) TrimLeftLines();
}

void TSourceEditor::wheelEvent(QWheelEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (ShiftWheelScrollsHorizontally && mods == Qt::ShiftModifier) {
        int delta = e->angleDelta().y();
        // Some platforms already turn a wheel movement with a modifier into a horizontal one; then
        // y is 0 and the movement is in x.
        if (delta == 0) delta = e->angleDelta().x();
        if (delta != 0) {
            // One notch is 120 units, so 240 gives two steps. Finer devices send less, say 40,
            // which would divide to 0; such an event still counts as one step in its direction.
            const int steps = delta / 120 != 0 ? delta / 120 : (delta > 0 ? 1 : -1);
            const long charWidth = std::max(1L, Sci(SCI_TEXTWIDTH, STYLE_DEFAULT, reinterpret_cast<long>("x")));
            // Wheel up scrolls towards the line start.
            const long x = std::max(0L, Sci(SCI_GETXOFFSET) - steps * 3 * charWidth);
            Sci(SCI_SETXOFFSET, x);
        }
        e->accept();
        return;
    }
    QsciScintilla::wheelEvent(e);
}

// Pasting by a direct call takes the same path as the key, so OnPaste, the before-event and the
// handlers see it. ExecuteCommand sends the widget's message rather than calling this method, so
// there is no loop.
void TSourceEditor::paste() { CommandProcessor(ecPaste); }

void TSourceEditor::ClearMouseLink() {
    // A negative start means no link is shown; both ends are set and reset together.
    if (FLinkStart < 0) return;
    Sci(SCI_SETINDICATORCURRENT, kIndicatorMouseLink);
    Sci(SCI_INDICATORCLEARRANGE, FLinkStart, FLinkEnd - FLinkStart);
    FLinkStart = FLinkEnd = -1;
    viewport()->unsetCursor();
}

// Shows the link under the mouse while Ctrl is held, or removes the one shown. FLinkStart and
// FLinkEnd hold the marked range as byte positions, which mousePressEvent uses afterwards.
void TSourceEditor::UpdateMouseLink(const QPoint& p, Qt::KeyboardModifiers modifiers) {
    int start = -1, end = -1;
    bool link = false;
    if (HasOption(eoShowCtrlMouseLinks) && (modifiers & Qt::ControlModifier) && OnIsLink) {
        // This variant gives a negative position when the mouse is not close to any text, so empty
        // space beside a line makes no link.
        const long pos = Sci(SCI_POSITIONFROMPOINTCLOSE, p.x(), p.y());
        if (pos >= 0) {
            const long line = Sci(SCI_LINEFROMPOSITION, pos);
            // The handler gets column and line counted from 1, the column in bytes. It fills in
            // the link's range, and a range without length counts as no link.
            const int x = int(pos - Sci(SCI_POSITIONFROMLINE, line)) + 1;
            const auto handler = OnIsLink;
            link = handler(*this, x, int(line) + 1, start, end) && end > start;
        }
    }
    // Mouse moves within one link end here, so its mark and the cursor are not taken away and set
    // again for every pixel.
    if (link && start == FLinkStart && end == FLinkEnd) return;
    ClearMouseLink();
    if (!link) return;
    FLinkStart = start;
    FLinkEnd = end;
    // The link drawn with the mouse-link style: an underline in the text's colour.
    Sci(SCI_INDICSETSTYLE, kIndicatorMouseLink, (MouseLinkStyle & fsUnderline) || !MouseLinkStyle ? INDIC_PLAIN : INDIC_BOX);
    Sci(SCI_INDICSETFORE, kIndicatorMouseLink, 0xFF0000);
    Sci(SCI_SETINDICATORCURRENT, kIndicatorMouseLink);
    Sci(SCI_INDICATORFILLRANGE, start, end - start);
    viewport()->setCursor(Qt::PointingHandCursor);
}

void TSourceEditor::mouseMoveEvent(QMouseEvent* e) {
    UpdateMouseLink(e->position().toPoint(), e->modifiers());
    QsciScintilla::mouseMoveEvent(e);
}

void TSourceEditor::keyReleaseEvent(QKeyEvent* e) {
    // Releasing Ctrl need not be followed by a mouse move, so the link is removed here and not
    // left to UpdateMouseLink.
    if (e->key() == Qt::Key_Control) ClearMouseLink();
    QsciScintilla::keyReleaseEvent(e);
}

void TSourceEditor::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier) && OnClickLink) {
        // The link is looked up again at the clicked point, because the mouse may not have moved
        // since Ctrl went down.
        UpdateMouseLink(e->position().toPoint(), e->modifiers());
        if (FLinkStart >= 0) {
            const long line = Sci(SCI_LINEFROMPOSITION, FLinkStart);
            // The handler gets the start of the link, not the clicked character. It is worked out
            // before ClearMouseLink, which resets FLinkStart to -1.
            const int x = int(FLinkStart - Sci(SCI_POSITIONFROMLINE, line)) + 1;
            ClearMouseLink();
            const auto handler = OnClickLink;
            handler(*this, x, int(line) + 1);
            e->accept();
            return;
        }
    }
    if (e->button() == Qt::RightButton && (FMouseOptions & OptBit(emRightMouseMovesCursor))) {
        // A right click outside the selection moves the caret there before the menu opens.
        const QPoint p = e->position().toPoint();
        // A click inside the selection leaves it alone, so menu commands such as copy can still
        // act on it.
        const long pos = Sci(SCI_POSITIONFROMPOINT, p.x(), p.y());
        if (pos < Sci(SCI_GETSELECTIONSTART) || pos > Sci(SCI_GETSELECTIONEND)) Sci(SCI_GOTOPOS, pos);
    }
    QsciScintilla::mousePressEvent(e);
    // The click may have taken the caret off an edited line, which can be trimmed now.
    if (HasOption(eoTrimTrailingSpaces)) TrimLeftLines();
}

void TSourceEditor::focusOutEvent(QFocusEvent* e) {
    // A persistent caret stays drawn while another control has the focus.
    if (HasOption(eoPersistentCaret)) {
        // Going past QsciScintilla to its base class keeps the widget from learning that the focus
        // is gone.
        QAbstractScrollArea::focusOutEvent(e);
        return;
    }
    QsciScintilla::focusOutEvent(e);
}

// ---- Fold state and bookmarks ---------------------------------------------------------------

std::vector<int> TSourceEditor::GetFoldState() const {
    // Collects the collapsed fold lines, counted from 1, in the form SetFoldState takes back. The
    // search continues behind each find and ends on a negative result.
    std::vector<int> lines;
    for (long line = Sci(SCI_CONTRACTEDFOLDNEXT, 0); line >= 0; line = Sci(SCI_CONTRACTEDFOLDNEXT, line + 1))
        lines.push_back(int(line) + 1);
    return lines;
}

// Only collapses: folds not in the list keep their state. The lines may come from an earlier state
// of the text, so those now outside it or no longer starting a fold are skipped.
void TSourceEditor::SetFoldState(const std::vector<int>& lines) {
    const int count = LineCount();
    for (int l : lines) {
        const int line = l - 1;
        if (line < 0 || line >= count) continue;
        if (!(Sci(SCI_GETFOLDLEVEL, line) & SC_FOLDLEVELHEADERFLAG)) continue;
        Sci(SCI_FOLDLINE, line, SC_FOLDACTION_CONTRACT);
    }
}

// Puts a bookmark on a line counted from 0. Each slot is one Scintilla marker, which moves with
// its line as text is edited; only the column is kept here.
void TSourceEditor::SetBookmark(int slot, int line, int x) {
    if (slot < 0 || slot >= BookmarkCount) return;
    // The markers are defined when the first bookmark is set, each showing its slot number as a
    // digit.
    if (!FBookmarksDefined) {
        FBookmarksDefined = true;
        for (int i = 0; i < BookmarkCount; ++i) {
            Sci(SCI_MARKERDEFINE, i, SC_MARK_CHARACTER + '0' + i);
            Sci(SCI_MARKERSETFORE, i, 0xFFFFFF);
            Sci(SCI_MARKERSETBACK, i, 0x808000);
        }
        // The marks margin shows the bookmarks beside its own marks.
        Sci(SCI_SETMARGINMASKN, kMarginMarks, Sci(SCI_GETMARGINMASKN, kMarginMarks) | 0x3FF);
    }
    // A slot marks one line at most, so its old place is removed first. With a line outside the
    // text the call therefore just clears the slot.
    ClearBookmark(slot);
    if (line < 0 || line >= LineCount()) return;
    Sci(SCI_MARKERADD, line, slot);
    // Columns start at 1 because a stored 0 means the slot is empty, which is what GetBookmark
    // tests.
    FBookmarkX[slot] = x < 1 ? 1 : x;
}

void TSourceEditor::ClearBookmark(int slot) {
    if (slot < 0 || slot >= BookmarkCount) return;
    Sci(SCI_MARKERDELETEALL, slot);
    FBookmarkX[slot] = 0;
}

bool TSourceEditor::GetBookmark(int slot, int& line, int& x) const {
    if (slot < 0 || slot >= BookmarkCount || FBookmarkX[slot] == 0) return false;
    // The marker mask has one bit per slot: slot 3 is searched with 8. The line comes from the
    // widget and so reflects edits made since the bookmark was set.
    const long l = Sci(SCI_MARKERNEXT, 0, 1L << slot);
    if (l < 0) return false;
    line = int(l);
    x = FBookmarkX[slot];
    return true;
}

// ---- Trailing spaces ------------------------------------------------------------------------

void TSourceEditor::OnModified(int pos, int type, const char*, int length, int linesAdded, int, int, int, int,
                               int) {
    // Keeps FTouchedLines, the lines edited since they were last trimmed. FTrimming shuts out the
    // trim's own deletions; they would otherwise change the set while TrimLeftLines walks through
    // it.
    if (FTrimming || !HasOption(eoTrimTrailingSpaces)) return;
    // Only the user's own edits count. Undo and redo are left out, so restoring a text does not
    // mark its lines for a new trim.
    if (!(type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) || !(type & SC_PERFORMED_USER)) return;
    const int line = int(Sci(SCI_LINEFROMPOSITION, pos));
    if (linesAdded != 0) {
        std::set<int> moved;
        for (int l : FTouchedLines) {
            if (l <= line) moved.insert(l);
            else if (linesAdded > 0 || l > line - linesAdded) moved.insert(l + linesAdded);
        }
        FTouchedLines.swap(moved);
    }
    FTouchedLines.insert(line);
    // An insertion of several lines notes its first and last line; the lines between are not
    // noted.
    if (type & SC_MOD_INSERTTEXT) FTouchedLines.insert(int(Sci(SCI_LINEFROMPOSITION, pos + length)));
}

// Trims the trailing blanks of edited lines the caret has left. Lines that still hold a caret stay
// in the set for a later call, so spaces are not taken away while the user is typing.
void TSourceEditor::TrimLeftLines() {
    if (FTouchedLines.empty()) return;
    std::set<int> caretLines;
    const long n = Sci(SCI_GETSELECTIONS);
    // Every selection's caret counts, so with several carets none of their lines is trimmed.
    for (long i = 0; i < n; ++i) caretLines.insert(int(Sci(SCI_LINEFROMPOSITION, Sci(SCI_GETSELECTIONNCARET, i))));
    FTrimming = true;
    for (auto it = FTouchedLines.begin(); it != FTouchedLines.end();) {
        const int line = *it;
        if (caretLines.count(line)) {
            ++it;
            continue;
        }
        // The line leaves the set before its text is looked at, so each line is handled once even
        // if nothing needs trimming.
        it = FTouchedLines.erase(it);
        if (line >= LineCount()) continue;
        const std::string s = GetLineText(line);
        size_t end = s.size();
        while (end > 0 && IsBlankByte(s[end - 1])) --end;
        if (end == s.size()) continue;
        const long start = Sci(SCI_POSITIONFROMLINE, line);
        // Only the blanks are the target, not the whole line, so the rest of the text is
        // untouched: "ab  " has end 2 and size 4, and bytes 2 to 4 go.
        Sci(SCI_SETTARGETSTART, start + long(end));
        Sci(SCI_SETTARGETEND, start + long(s.size()));
        SendScintilla(SCI_REPLACETARGET, uintptr_t(0), "");
    }
    FTrimming = false;
}

// ---- Gutter -----------------------------------------------------------------------------------

void TSourceEditor::SetGutterVisible(bool value) {
    FGutterVisible = value;
    UpdateGutter();
}
void TSourceEditor::SetLineNumbersVisible(bool value) {
    FLineNumbers = value;
    UpdateGutter();
}
void TSourceEditor::SetZeroStart(bool value) {
    FZeroStart = value;
    UpdateGutter();
}
void TSourceEditor::SetLeadingZeros(bool value) {
    FLeadingZeros = value;
    UpdateGutter();
}
void TSourceEditor::SetOnlyLineNumber(int value) {
    // At least 1, which shows every number; LineNumberText also divides by this value only when it
    // is above 1.
    FOnlyLineNumber = value < 1 ? 1 : value;
    UpdateGutter();
}
void TSourceEditor::SetGutterColor(TColor value) {
    FGutterColor = value;
    UpdateGutter();
}
void TSourceEditor::SetRightEdge(int value) {
    // Kept as well as sent, because ApplyOptions sends the edge column again from this field.
    FRightEdge = value;
    Sci(SCI_SETEDGECOLUMN, value);
}

void TSourceEditor::SetEditorFont(const QFont& font) {
    FFont = font;
    QsciScintilla::setFont(font);
    // The highlighter's styles took the font when it was installed: they take the new one now, or
    // the settings read after the highlighter (as at a start) would not show.
    if (QsciLexer* lex = lexer())
        for (int style = 0; style <= 255; ++style) {
            // Skips styles 33 to 39, which Scintilla reserves for line numbers, brace marks and
            // the like; STYLE_DEFAULT itself, 32, is set.
            if (style > STYLE_DEFAULT && style <= STYLE_LASTPREDEFINED) continue;
            const QFont f = lex->font(style);
            const QByteArray family = f.family().toUtf8();
            SendScintilla(SCI_STYLESETFONT, (unsigned long)style, family.constData());
            // Scintilla takes the size in hundredths of a point, so 10.5 points is sent as 1050
            // and fractions are not lost.
            SendScintilla(SCI_STYLESETSIZEFRACTIONAL, (unsigned long)style, long(f.pointSizeF() * SC_FONT_SIZE_MULTIPLIER));
            SendScintilla(SCI_STYLESETWEIGHT, (unsigned long)style, long(f.bold() ? SC_WEIGHT_BOLD : SC_WEIGHT_NORMAL));
            SendScintilla(SCI_STYLESETITALIC, (unsigned long)style, long(f.italic()));
            SendScintilla(SCI_STYLESETUNDERLINE, (unsigned long)style, long(f.underline()));
        }
    // A new font can change the width of the digits, so the number margin is measured again.
    UpdateGutter();
}

// Gives the margin text for a line counted from 0. With FOnlyLineNumber at 5 the numbers 5, 10, 15
// show, along with the first line and the caret's line; the rest get a dot.
std::string TSourceEditor::LineNumberText(int line) const {
    const int base = FZeroStart ? 0 : 1;
    const int number = line + base;
    if (FOnlyLineNumber > 1 && number % FOnlyLineNumber != 0 && line != 0 && line != CaretLine())
        return "\xC2\xB7";  // a mark in place of the number
    std::string s = std::to_string(number);
    if (FLeadingZeros) {
        const int width = Digits(LineCount() - 1 + base);
        if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), '0');
    }
    return s;
}

// Writes numbers only for the rows on screen, which keeps the cost independent of the text's
// length. It therefore has to run again after every scroll, edit or caret move, as OnUpdateUI
// does.
void TSourceEditor::UpdateLineNumbers() {
    if (!FGutterVisible || !FLineNumbers) return;
    const long first = Sci(SCI_GETFIRSTVISIBLELINE);
    // One row more than fits in full, so a partly visible last row gets its number too.
    const long last = first + std::max(1L, Sci(SCI_LINESONSCREEN));
    const int count = LineCount();
    for (long v = first; v <= last; ++v) {
        // Display rows skip folded text, so the line is looked up for each row and numbers jump
        // over a fold.
        const int line = int(Sci(SCI_DOCLINEFROMVISIBLE, v));
        if (line >= count) break;
        const std::string text = LineNumberText(line);
        char old[32] = {};
        // The length is asked first and the text read only if it fits the buffer. A longer text
        // leaves the buffer empty, counts as different and is written anew.
        if (SendScintilla(SCI_MARGINGETTEXT, (unsigned long)line, (void*)nullptr) < long(sizeof(old)))
            SendScintilla(SCI_MARGINGETTEXT, (unsigned long)line, (void*)old);
        // Unchanged numbers are not written again, which spares the widget needless updates.
        if (text == old) continue;
        SendScintilla(SCI_MARGINSETTEXT, uintptr_t(line), text.c_str());
        Sci(SCI_MARGINSETSTYLE, line, STYLE_LINENUMBER);
    }
}

int TSourceEditor::NumberDigits() const { return std::max(2, Digits(LineCount() - 1 + (FZeroStart ? 0 : 1))); }

// Sets margin widths and colours from the gutter fields; a hidden margin is one of width 0.
// FNumberDigits remembers the digit count used, so OnUpdateUI can tell when the margin must be
// measured again.
void TSourceEditor::UpdateGutter() {
    const int digits = NumberDigits();
    FNumberDigits = digits;
    const std::string sample(size_t(digits), '9');
    const long numbersWidth = Sci(SCI_TEXTWIDTH, STYLE_LINENUMBER, reinterpret_cast<long>(sample.c_str())) + 8;
    Sci(SCI_SETMARGINWIDTHN, kMarginLineNumbers, FGutterVisible && FLineNumbers ? numbersWidth : 0);
    Sci(SCI_SETMARGINWIDTHN, kMarginMarks, FGutterVisible ? 16 : 0);
    Sci(SCI_SETMARGINWIDTHN, kMarginFold, FGutterVisible ? 14 : 0);
    const QColor gutter = ColorToQColor(FGutterColor);
    // With no valid colour the margins keep the one they have.
    if (gutter.isValid()) {
        SendScintilla(SCI_STYLESETBACK, STYLE_LINENUMBER, gutter);
        setMarginsBackgroundColor(gutter);
        setFoldMarginColors(gutter, gutter);
    }
    UpdateLineNumbers();
}

void TSourceEditor::OnUpdateUI(int updated) {
    // The margin is measured again only when the number of digits changes, for example from 999 to
    // 1000 lines, not after each edit.
    if ((updated & SC_UPDATE_CONTENT) && NumberDigits() != FNumberDigits) UpdateGutter();
    if (updated & (SC_UPDATE_V_SCROLL | SC_UPDATE_CONTENT | SC_UPDATE_SELECTION)) UpdateLineNumbers();
    if (updated & (SC_UPDATE_SELECTION | SC_UPDATE_CONTENT)) {
        // The marks belong to the word the caret was on, so they go at once, and the timer starts
        // the new search after the delay. A negative delay switches the marking off.
        Sci(SCI_SETINDICATORCURRENT, kIndicatorCaretWord);
        Sci(SCI_INDICATORCLEARRANGE, 0, Sci(SCI_GETLENGTH));
        if (CaretWordDelayMs >= 0) FCaretWordTimer->start(CaretWordDelayMs);
    }
}

// ---- Colours and markup -----------------------------------------------------------------------

void TSourceEditor::SetHighlighter(TSynCustomHighlighter* value) {
    FHighlighter = value;
    ApplyWordChars();
}

void TSourceEditor::ApplyWordChars() {
    // Every printable ASCII character that is no delimiter; bytes of UTF-8 sequences are letters.
    const std::string delims = WordDelimiters();
    std::string chars;
    for (int c = 33; c < 127; ++c)
        if (delims.find(char(c)) == std::string::npos) chars += char(c);
    SendScintilla(SCI_SETWORDCHARS, chars.c_str());
}

std::string TSourceEditor::WordDelimiters() const {
    return GetWordDelimiters(FHighlighter ? FHighlighter->Tag : 0);
}

void TSourceEditor::SetCurrentLineBackground(TColor value) {
    FCurrentLineBg = value;
    const QColor c = ColorToQColor(value);
    // The value is stored in any case, but an invalid colour neither shows nor hides the current
    // line's background.
    if (!c.isValid()) return;  // no colour: what the editor has stays
    setCaretLineVisible(true);
    setCaretLineBackgroundColor(c);
}

// Applies the colours as they are now; after changing one of the colour members this has to be
// called again to show it.
void TSourceEditor::ApplyMarkupColors() {
    const std::pair<int, const TSynMarkupColors*> marks[] = {
        {kIndicatorCaretWord, &CaretWordColors},
        {kIndicatorSearchMatch, &SearchMatchColors},
        {kIndicatorHighlightAll, &HighlightAllColors},
    };
    for (const auto& [indicator, colors] : marks) {
        Sci(SCI_INDICSETSTYLE, indicator, INDIC_STRAIGHTBOX);
        // The boxes are fully opaque, so they are drawn beneath the text, which they would
        // otherwise cover.
        Sci(SCI_INDICSETUNDER, indicator, 1);
        Sci(SCI_INDICSETALPHA, indicator, 255);
        Sci(SCI_INDICSETOUTLINEALPHA, indicator, 255);
        const QColor bg = ColorToQColor(colors->Background);
        if (bg.isValid()) SendScintilla(SCI_INDICSETFORE, indicator, bg);
    }
}

// Marks each whole-word occurrence of the word at the caret, with letter case significant. Nothing
// is marked while text is selected or several carets are in use.
void TSourceEditor::MarkCaretWord() {
    Sci(SCI_SETINDICATORCURRENT, kIndicatorCaretWord);
    Sci(SCI_INDICATORCLEARRANGE, 0, Sci(SCI_GETLENGTH));
    if (Sci(SCI_GETSELECTIONS) != 1 || !Sci(SCI_GETSELECTIONEMPTY)) return;
    const std::string delims = WordDelimiters();
    // Uses the same delimiters as ApplyWordChars. The cast makes bytes of UTF-8 sequences count as
    // letters, so accented words are not split.
    auto isWordByte = [&](char c) { return (unsigned char)c > 32 && delims.find(c) == std::string::npos; };
    const int line = CaretLine();
    const std::string s = GetLineText(line);
    const int col = CaretPos() - int(Sci(SCI_POSITIONFROMLINE, line));
    // The word grows from the caret in both directions, so a caret right behind it finds it too:
    // in "foo(bar)" with the caret at 3, b goes back to 0, e stays, and the word is "foo".
    int b = col, e = col;
    while (b > 0 && isWordByte(s[size_t(b) - 1])) --b;
    while (e < int(s.size()) && isWordByte(s[size_t(e)])) ++e;
    if (e <= b) return;
    const std::string word = s.substr(size_t(b), size_t(e - b));
    const long len = Sci(SCI_GETLENGTH);
    // The text is searched in the widget's buffer without a copy. This holds during the loop
    // because filling indicators does not change the text.
    const std::string_view text(static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER)), size_t(len));
    int found = 0;
    // The limit of 10000 marks bounds the work for a very common word in a large text.
    for (size_t p = text.find(word); p != std::string::npos && found < 10000; p = text.find(word, p + 1)) {
        // Both neighbours must be delimiters or the ends of the text, so "foo" is not marked
        // inside "foobar".
        const bool startOk = p == 0 || !isWordByte(text[p - 1]);
        const bool endOk = p + word.size() >= text.size() || !isWordByte(text[p + word.size()]);
        if (!startOk || !endOk) continue;
        Sci(SCI_INDICATORFILLRANGE, long(p), long(word.size()));
        ++found;
    }
}

}  // namespace orvik
