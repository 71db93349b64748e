// The completion list window and the caption companion.
#include "editor/gui/completion/completion_form.h"

#include "editor/gui/completion/code_completion.h"
#include "editor/gui/completion/hint_placement.h"
#include "editor/gui/completion/painter_canvas.h"
#include "editor/gui/source_editor/source_editor.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace orvik {

namespace {
// The list and its caption share these flags, so both are frameless and stay above the editor.
constexpr Qt::WindowFlags kPopupFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
constexpr int kFrame = 1;

// Keeps the four real modifiers and drops flags such as the keypad's, because KeyDown compares the
// result with == to recognise Ctrl+V.
Qt::KeyboardModifiers Mods(const QKeyEvent& e) {
    return e.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}
}  // namespace

char AltKeyToChar(int key) {
    switch (key) {
        case Qt::Key_Space: return ' ';
        case Qt::Key_Equal: return '=';
        case Qt::Key_Comma: return ',';
        case Qt::Key_Period: return '.';
        default: return 0;
    }
}

// ---- TCustomCaptionForm ------------------------------------------------------------------------

TCustomCaptionForm::TCustomCaptionForm(QWidget* owner) : QWidget(owner, kPopupFlags) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    resize(200, 24);
    hide();
}

bool TCustomCaptionForm::event(QEvent* e) {
    // Tab is a key of the window, not a move along a focus chain.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::event(e);
}

// Keys typed in the caption act as if typed in the list: KeyDown gets the first chance, then the
// text goes to UTF8KeyPress. Accepting the event first keeps it from reaching the owner widget.
void TCustomCaptionForm::keyPressEvent(QKeyEvent* e) {
    e->accept();
    if (!ListForm) return;
    // Must come before KeyDown, which answers Tab by focusing the visible caption; the focus would
    // then never get back to the list.
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
        ListForm->FocusWindow(*ListForm);
        return;
    }
    const Qt::KeyboardModifiers mods = Mods(*e);
    if (ListForm->KeyDown(e->key(), mods)) return;
    const QString t = e->text();
    // Text that comes with Ctrl, Alt or Meta is a shortcut, not typing. The few Alt characters
    // that do count were already taken by KeyDown.
    if (!t.isEmpty() && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        ListForm->UTF8KeyPress(t.toUtf8().toStdString(), mods);
}

// ---- TqxCompletionForm -------------------------------------------------------------------------

TqxCompletionForm::TqxCompletionForm(TqxCodeCompletion* completion)
    : QWidget(nullptr, kPopupFlags), Completion(completion) {
    setFocusPolicy(Qt::StrongFocus);
    FScrollBar = new QScrollBar(Qt::Vertical, this);
    FScrollBar->setFocusPolicy(Qt::NoFocus);
    // Dragging the bar scrolls the rows without moving the selection.
    connect(FScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
        FTopIndex = v;
        update();
    });
    connect(qApp, &QApplication::focusChanged, this, &TqxCompletionForm::OnFocusChanged);
    hide();
}

TqxCompletionForm::~TqxCompletionForm() {
    // The guarded pointer would clear itself only in the base class destructor; this unlinks the
    // caption before destruction gets that far.
    if (Companion) Companion->ListForm = nullptr;
}

// Keeps the two windows linked both ways: a replaced caption loses its pointer to the list, and
// null just detaches the old one.
void TqxCompletionForm::SetCompanion(TCustomCaptionForm* form) {
    if (Companion && Companion != form) Companion->ListForm = nullptr;
    Companion = form;
    if (form) form->ListForm = this;
}

// Layout, hit testing and painting all take the height from here, so a row is clicked where it is
// drawn.
int TqxCompletionForm::RowHeight() const { return QFontMetrics(font()).height() + 2; }

// With 8 lines and 20 pixel rows the height is 8 * 20 + 2 = 162. The size never falls below one
// row and one pixel of width.
void TqxCompletionForm::UpdateLayout() {
    const int lines = std::max(1, Completion->LinesInWindow());
    resize(std::max(1, Completion->Width()), lines * RowHeight() + 2 * kFrame);
    PositionChanged();
}

// Top is limited so that the last page stays full: 20 entries in 8 lines allow 0 to 12, and asking
// for 15 gives 12. A list that fits gets 0 and no scroll bar.
void TqxCompletionForm::ScrollTo(int top) {
    const int lines = std::max(1, Completion->LinesInWindow());
    const int count = int(Completion->ShownItems().size());
    top = std::clamp(top, 0, std::max(0, count - lines));
    FScrollBar->setRange(0, std::max(0, count - lines));
    FScrollBar->setPageStep(lines);
    FScrollBar->setVisible(count > lines);
    // Set after setRange: a shrinking range can change the bar's value, and its valueChanged
    // handler would overwrite an index stored earlier.
    FTopIndex = top;
    FScrollBar->setValue(top);
}

// Scrolls by the least that shows the selected row. With 8 lines from row 0, position 10 gives top
// 10 - 8 + 1 = 3; a position already in view leaves the top alone.
void TqxCompletionForm::PositionChanged() {
    const int lines = std::max(1, Completion->LinesInWindow());
    const int pos = Completion->Position();
    int top = FTopIndex;
    if (pos < top) top = pos;
    if (pos >= top + lines) top = pos - lines + 1;
    ScrollTo(top);
    update();
}

// With 20 pixel rows and top index 3, y = 45 gives 3 + 44 / 20 = row 5. The space below the last
// entry yields -1.
int TqxCompletionForm::RowAt(const QPoint& p) const {
    if (p.y() < kFrame) return -1;
    const int row = FTopIndex + (p.y() - kFrame) / RowHeight();
    return row < int(Completion->ShownItems().size()) ? row : -1;
}

void TqxCompletionForm::PlaceAt(int x, int y) {
    TSourceEditor* editor = Completion->Editor();
    int lineHeight = editor ? int(editor->Sci(QsciScintillaBase::SCI_TEXTHEIGHT, 0)) : RowHeight();
    // Reserves room for the caption on either side of the line. With a line bottom at 100, line
    // height 16 and caption height 24, the list is placed for 124 and 40: below, the caption fits
    // in between; above, 124 - 40 = 84 equals 100 - 16, so the list still touches the line and the
    // caption sits over it.
    if (ShowCompanion && Companion) {
        y += Companion->height();
        lineHeight += Companion->height();
    }
    PlaceHintWindow(*this, QPoint(x, y), lineHeight);
    // Comes last because the caption takes its position and width from the list's final geometry.
    PlaceCompanion();
}

void TqxCompletionForm::PlaceCompanion() {
    if (!Companion) return;
    const QRect r = geometry();
    Companion->setGeometry(r.x(), r.y() - Companion->height(), r.width(), Companion->height());
}

// The flag is raised before the activation, since focus changes may be reported from then on.
// Until the focus reaches the list or its caption, OnFocusChanged ignores other widgets.
void TqxCompletionForm::FocusWindow(QWidget& w) {
    FAwaitingFocus = true;
    w.activateWindow();
    w.setFocus(Qt::OtherFocusReason);
}

void TqxCompletionForm::Deactivate() {
    // Moving into the companion keeps the list open.
    if (Companion && Companion->isVisible()) return;
    if (isVisible()) Completion->HideList(true);
}

// Closes the list when the focus settles on a foreign widget. A null Now, when no widget has the
// focus, leaves it open.
void TqxCompletionForm::OnFocusChanged(QWidget*, QWidget* now) {
    if (!isVisible() || !now) return;
    // The list, the companion and what they own (the option menu) keep the list open.
    for (QWidget* w = now; w; w = w->parentWidget())
        if (w == this || (Companion && w == Companion.data())) {
            // The awaited focus has arrived; from now on a move to another widget closes the list.
            FAwaitingFocus = false;
            return;
        }
    if (FAwaitingFocus) return;
    // Hidden first, because Deactivate does nothing while the caption is visible.
    if (Companion) Companion->hide();
    Deactivate();
}

// Handles the navigation and editing keys for KeyDown, with positions clamped to the shown
// entries. False hands the key back to KeyDown for its remaining cases.
bool TqxCompletionForm::PackKeyDown(int key, Qt::KeyboardModifiers shift) {
    const int count = int(Completion->ShownItems().size());
    const int lines = std::max(1, Completion->LinesInWindow());
    const int pos = Completion->Position();
    TSourceEditor* editor = Completion->Editor();
    switch (key) {
        case Qt::Key_Up: Completion->SetPosition(std::max(0, pos - 1)); return true;
        case Qt::Key_Down: Completion->SetPosition(std::min(count - 1, pos + 1)); return true;
        case Qt::Key_PageUp: Completion->SetPosition(std::max(0, pos - lines)); return true;
        case Qt::Key_PageDown: Completion->SetPosition(std::min(count - 1, pos + lines)); return true;
        case Qt::Key_Home:
        case Qt::Key_End:
            // Only with Ctrl do Home and End jump to the first or last entry; plain ones are
            // reported as unhandled.
            if (!(shift & Qt::ControlModifier)) return false;
            Completion->SetPosition(key == Qt::Key_Home ? 0 : count - 1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (OnValidate) OnValidate("\r", shift);
            return true;
        case Qt::Key_Backspace:
            // The editor's text and the current string shrink together. With nothing typed, the
            // list closes first and the deletion then happens in the editor alone.
            if (!Completion->CurrentString().empty()) {
                if (editor) editor->CommandProcessor(ecDeleteLastChar);
                std::string s = Completion->CurrentString();
                // Removes a whole UTF-8 character by stepping back over continuation bytes. For
                // "aé" (61 C3 A9), n starts at 2, moves to 1 at C3, and "a" remains. The string is
                // not empty here, so size() - 1 cannot wrap.
                size_t n = s.size() - 1;
                while (n > 0 && ((unsigned char)s[n] & 0xC0) == 0x80) --n;
                s.resize(n);
                Completion->SetCurrentString(s);
            } else {
                Completion->CloseList();
                if (editor) editor->CommandProcessor(ecDeleteLastChar);
            }
            return true;
        case Qt::Key_Left:
            // Nothing typed means there is no character to give back, so the list closes and the
            // caret moves in the editor.
            if (Completion->CurrentString().empty()) {
                Completion->CloseList();
                if (editor) editor->CommandProcessor(ecLeft);
            } else {
                Completion->KeyPrevChar();
            }
            return true;
        case Qt::Key_Right: Completion->KeyNextChar(); return true;
        default: return false;
    }
}

// This window's own keys come first, then PackKeyDown, then Delete and the Alt characters. On
// false, keyPressEvent goes on to treat the event's text as typing.
bool TqxCompletionForm::KeyDown(int key, Qt::KeyboardModifiers shift) {
    TSourceEditor* editor = Completion->Editor();
    if (key == Qt::Key_V && shift == Qt::ControlModifier) {
        Completion->CloseList();
        if (editor) editor->CommandProcessor(ecPaste);
        return true;
    }
    // A visible caption takes the focus; otherwise Tab validates the selected entry, and "\t"
    // tells the validator which key did it.
    if (key == Qt::Key_Tab && !(shift & (Qt::ControlModifier | Qt::AltModifier))) {
        if (Companion && Companion->isVisible()) FocusWindow(*Companion);
        else if (OnValidate) OnValidate("\t", shift);
        return true;
    }
    if (key == Qt::Key_Escape) {
        Completion->CloseList();
        return true;
    }
    // Swallowed here, or PackKeyDown would move the selection as for the plain arrows.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && (shift & Qt::AltModifier)) return true;
    if (PackKeyDown(key, shift)) return true;
    // Acts on the editor only: the list stays open and nothing here changes the current string.
    if (key == Qt::Key_Delete) {
        if (editor) editor->CommandProcessor(ecDeleteChar);
        return true;
    }
    // keyPressEvent drops text typed with Alt, so Alt with Space, "=", "," or "." gets through
    // only here. The modifiers go along and reach OnValidate.
    if (shift & Qt::AltModifier) {
        if (const char c = AltKeyToChar(key)) {
            UTF8KeyPress(std::string(1, c), shift);
            return true;
        }
    }
    return false;
}

// EndOfTokenChars picks between two ways of typing. If it is "(." then "." validates the selected
// entry, while "a" goes to the editor and extends the current string. If it is empty, or the
// character takes several UTF-8 bytes, the handling further down applies, where an ending
// character closes the list without choosing.
void TqxCompletionForm::UTF8KeyPress(const std::string& key, Qt::KeyboardModifiers shift) {
    if (key.empty()) return;
    const unsigned char c = (unsigned char)key[0];
    if (key.size() == 1 && c >= 32 && !EndOfTokenChars.empty()) {
        if (EndOfTokenChars.find(char(c)) != std::string::npos) {
            if (OnValidate) OnValidate(key, shift);
        } else {
            if (OnKeyPress) OnKeyPress(key);
            Completion->SetCurrentString(Completion->CurrentString() + key);
        }
        return;
    }
    // The pack's handling: printable text goes to the editor and into the current string; a
    // character that ends the token closes the list instead.
    if (c < 32 || c == 127) return;
    // The editor gets the character first, as EndOfTokenTyped expects it to be in the text
    // already. When that returns true the list is closed, so the current string must not grow any
    // more.
    if (OnKeyPress) OnKeyPress(key);
    if (Completion->EndOfTokenTyped(key)) return;
    Completion->SetCurrentString(Completion->CurrentString() + key);
    // Typing that leaves nothing to choose closes the list rather than show an empty box.
    if (Completion->ShownItems().empty() && !Completion->ShowWhenEmpty) Completion->CloseList();
}

// As in the caption, Tab has to be caught before QWidget uses it to move the focus.
bool TqxCompletionForm::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::event(e);
}

void TqxCompletionForm::keyPressEvent(QKeyEvent* e) {
    e->accept();
    const Qt::KeyboardModifiers mods = Mods(*e);
    if (KeyDown(e->key(), mods)) return;
    const QString t = e->text();
    if (!t.isEmpty() && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        UTF8KeyPress(t.toUtf8().toStdString(), mods);
}

void TqxCompletionForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const auto& shown = Completion->ShownItems();
    const int rowHeight = RowHeight();
    const int lines = std::max(1, Completion->LinesInWindow());
    // Leaves the scroll bar's width out, so that neither text nor highlight runs under it.
    const int textWidth = width() - 2 * kFrame - (FScrollBar->isVisible() ? FScrollBar->width() : 0);
    for (int i = 0; i < lines && FTopIndex + i < int(shown.size()); ++i) {
        const int row = FTopIndex + i;
        const QRect r(kFrame, kFrame + i * rowHeight, textWidth, rowHeight);
        const bool selected = row == Completion->Position();
        // PaintItem may change font and pen through the canvas; save and restore keep that from
        // leaking into the next row, and the clip holds long text inside its own row.
        p.save();
        p.setClipRect(r);
        if (selected) p.fillRect(r, palette().color(QPalette::Highlight));
        p.setFont(font());
        TPainterCompletionCanvas canvas(p, rowHeight);
        Completion->PaintItem(canvas, r.x(), r.y(), selected, shown[size_t(row)].Text);
        p.restore();
    }
}

void TqxCompletionForm::MouseDown(Qt::MouseButton button, const QPoint& p) {
    if (button != Qt::LeftButton) return;
    const int row = RowAt(p);
    // A click below the last entry keeps the selection.
    if (row >= 0) Completion->SetPosition(row);
}

void TqxCompletionForm::mousePressEvent(QMouseEvent* e) {
    MouseDown(e->button(), e->position().toPoint());
    e->accept();
}

// A double click selects the row under the mouse and validates it at once; the empty key character
// says that no key was typed.
void TqxCompletionForm::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    const int row = RowAt(e->position().toPoint());
    if (row >= 0) {
        Completion->SetPosition(row);
        if (OnValidate)
            OnValidate(std::string(), e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                                        Qt::MetaModifier));
    }
    e->accept();
}

void TqxCompletionForm::wheelEvent(QWheelEvent* e) {
    // One wheel notch is 120 units and moves three rows: a delta of -240 gives -2 steps, so the
    // top index grows by 6 before ScrollTo limits it.
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0) ScrollTo(FTopIndex - steps * 3);
    update();
    e->accept();
}

void TqxCompletionForm::DoOnResize() {
    const int w = FScrollBar->sizeHint().width();
    FScrollBar->setGeometry(width() - kFrame - w, kFrame, w, height() - 2 * kFrame);
    PlaceCompanion();
}

void TqxCompletionForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    DoOnResize();
}

// The caption is put in place before it is shown, so it does not appear at an old position first.
void TqxCompletionForm::DoShow() {
    PlaceCompanion();
    if (ShowCompanion && Companion) Companion->show();
}

void TqxCompletionForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    DoShow();
}

void TqxCompletionForm::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // A wait left over from this showing would stop the next one from closing on a focus change.
    FAwaitingFocus = false;
}

// Opens without blocking; until the controller has created its menu, the click is merely consumed.
void TqxCompletionForm::contextMenuEvent(QContextMenuEvent* e) {
    if (QMenu* menu = Completion->PopupMenu()) menu->popup(e->globalPos());
    e->accept();
}

}  // namespace orvik
