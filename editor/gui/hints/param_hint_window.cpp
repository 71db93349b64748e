/*
 * Drives the hint through two idle handlers, one for a pending activation and one for a pending
 * refresh. A typed "(" or "," schedules the first, which calls Activate; that sets the current
 * editor, connects its signals and queues a refresh. The refresh asks the owner for the lines,
 * then for the argument index, and measures and places the window when either answer calls for it.
 * Hiding the window and deactivating the hint lead to each other, and both leave FEditor null. The
 * list of attached editors outlives single activations.
 */
#include "editor/gui/hints/param_hint_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include <algorithm>

#include "editor/gui/idle/idle_handlers.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/hints/param_hint_text.h"

namespace orvik {

using Sci = QsciScintillaBase;

namespace {

// In pixels. DrawText starts at the text margin and adds it once more to the size it returns, so
// it stands on all four sides.
constexpr int kTextMargin = 2;
constexpr int kMinWidth = 20;
constexpr int kMinHeight = 5;
constexpr int kGapAboveLine = 4;

QString ToQ(const std::string& s) { return QString::fromUtf8(s.data(), int(s.size())); }

}  // namespace

TqxFuncParametersHint::TqxFuncParametersHint(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    // With this and the missing focus policy, showing the hint leaves the keyboard with the
    // editor, so typing goes on undisturbed.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFont(QToolTip::font());
    setPalette(QToolTip::palette());
}

TqxFuncParametersHint::~TqxFuncParametersHint() {
    // Set first, since CaretChanged and ScheduleActivate install no idle handler once it is true.
    FDestroying = true;
    RemoveIdleRefresh();
    if (FDeferredId) RemoveIdleHandler(FDeferredId);
    FDeferredId = 0;
    ReleaseNotifications();
    // The editors still listed are alive, because EditorDestroyed drops an editor as it goes.
    for (size_t i = 0; i < FEditors.size(); ++i) {
        QObject::disconnect(FDestroyed[i]);
        FEditors[i]->UnregisterCommandHandler(FHandlerIds[i]);
    }
}

// ---- editors ----------------------------------------------------------------------------------

void TqxFuncParametersHint::AttachEditor(TSourceEditor* editor) {
    if (!editor || std::find(FEditors.begin(), FEditors.end(), editor) != FEditors.end()) return;
    FEditors.push_back(editor);
    FHandlerIds.push_back(editor->RegisterCommandHandler(
        [this](TSourceEditor& e, TSynEditorCommand command, const std::string& ch) { EditorCommand(e, command, ch); }));
    FDestroyed.push_back(QObject::connect(editor, &QObject::destroyed, this,
                                          [this](QObject* o) { EditorDestroyed(o); }));
}

bool TqxFuncParametersHint::DetachEditor(TSourceEditor* editor) {
    if (editor && editor == FEditor) SetActive(false);
    // A pending activation must go too: Activate would attach the editor again after this detach.
    if (editor && editor == FScheduled) {
        FScheduled = nullptr;
        if (FDeferredId) RemoveIdleHandler(FDeferredId);
        FDeferredId = 0;
    }
    auto it = std::find(FEditors.begin(), FEditors.end(), editor);
    if (it != FEditors.end()) {
        // The index is taken before the erase invalidates the iterator; the three vectors must
        // lose the same entry to stay parallel.
        const size_t i = size_t(it - FEditors.begin());
        editor->UnregisterCommandHandler(FHandlerIds[i]);
        QObject::disconnect(FDestroyed[i]);
        FEditors.erase(it);
        FHandlerIds.erase(FHandlerIds.begin() + long(i));
        FDestroyed.erase(FDestroyed.begin() + long(i));
    }
    if (editor == FEditor) FEditor = nullptr;
    return true;
}

void TqxFuncParametersHint::EditorDestroyed(QObject* object) {
    // The editor is gone: forget it without calling into it.
    for (size_t i = 0; i < FEditors.size(); ++i) {
        if (static_cast<QObject*>(FEditors[i]) != object) continue;
        FEditors.erase(FEditors.begin() + long(i));
        FHandlerIds.erase(FHandlerIds.begin() + long(i));
        FDestroyed.erase(FDestroyed.begin() + long(i));
        break;
    }
    if (static_cast<QObject*>(FScheduled) == object) {
        FScheduled = nullptr;
        if (FDeferredId) RemoveIdleHandler(FDeferredId);
        FDeferredId = 0;
    }
    if (static_cast<QObject*>(FEditor) == object) {
        // With the handles dropped first, SetActive(false) finds nothing to disconnect on the
        // dying editor.
        FNotifications.clear();
        SetActive(false);
        FEditor = nullptr;
    }
}

void TqxFuncParametersHint::EditorCommand(TSourceEditor& editor, int command, const std::string& ch) {
    if (command != ecChar) {
        if (FActive && &editor == FEditor) CaretChanged();
        return;
    }
    // Any attached editor can schedule an activation, but only the current one can close or
    // refresh the hint. After hide() the hint is inactive, so the last line queues nothing.
    if (ch == "(" || ch == ",") ScheduleActivate(&editor);
    else if (ch == "\x1b" && &editor == FEditor && isVisible()) hide();
    if (FActive && &editor == FEditor) CaretChanged();
}

// ---- activation -------------------------------------------------------------------------------

void TqxFuncParametersHint::ScheduleActivate(TSourceEditor* editor) {
    // The latest request wins. If "(" is typed in one editor and then in another before the idle
    // moment, the single handler finds the second editor here.
    FScheduled = editor;
    // An active hint keeps its editor until it is deactivated.
    if (!FActive) FEditor = editor;
    if (!FDestroying && !FDeferredId) FDeferredId = AddIdleHandler([this] { DeferredActivate(); }, true);
}

void TqxFuncParametersHint::DeferredActivate() {
    if (FActive) return;  // stays installed until the hint has been deactivated
    // Handler and request are cleared before Activate runs, so an OnActivate callback that
    // schedules again gets a new handler.
    RemoveIdleHandler(FDeferredId);
    FDeferredId = 0;
    TSourceEditor* editor = FScheduled;
    FScheduled = nullptr;
    Activate(editor);
}

void TqxFuncParametersHint::Activate(TSourceEditor* editor) {
    if (!editor) return;
    FEditor = editor;
    AttachEditor(editor);
    SetActive(true);
    // Comes after SetActive, which empties Lines and ArgDescriptions and would wipe whatever the
    // callback fills in.
    if (OnActivate) OnActivate(*this, CaretPoint(*editor));
}

void TqxFuncParametersHint::SetActive(bool value) {
    if (value) {
        // Drops the connections of an earlier activation; without this, activating twice would
        // deliver each signal twice, or keep listening to the previous editor.
        ReleaseNotifications();
        FActive = true;
        CaretChanged();
        Lines.clear();
        ArgDescriptions.clear();
        FCurrentIndex = -1;
        RequestNotifications();
        return;
    }
    const bool wasActive = FActive;
    FActive = false;
    Lines.clear();
    ArgDescriptions.clear();
    FCurrentIndex = -1;
    RemoveIdleRefresh();
    ReleaseNotifications();
    FEditor = nullptr;
    // Calls the base method because the state is already reset. When the call came from
    // setVisible(false), the window is hidden by now and this is skipped.
    if (wasActive && isVisible()) QWidget::setVisible(false);
}

void TqxFuncParametersHint::setVisible(bool visible) {
    QWidget::setVisible(visible);
    // QWidget::hide() also arrives here, so every hide() in this class ends the activation.
    if (!visible && FActive) SetActive(false);
}

void TqxFuncParametersHint::RequestNotifications() {
    if (!FEditor) return;
    auto changed = [this] { CaretChanged(); };
    FNotifications.push_back(QObject::connect(
        FEditor, qOverload<int, int, const char*, int, int, int, int, int, int, int>(&Sci::SCN_MODIFIED), this,
        [this](int, int type, const char*, int, int, int, int, int, int, int) {
            // Scintilla also reports styling and marker changes through this signal; only inserted
            // or deleted text counts.
            if (type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT)) CaretChanged();
        }));
    FNotifications.push_back(QObject::connect(FEditor, &Sci::SCN_UPDATEUI, this, changed));
    FNotifications.push_back(QObject::connect(FEditor, &Sci::SCN_FOCUSIN, this, changed));
    FNotifications.push_back(QObject::connect(FEditor, &Sci::SCN_FOCUSOUT, this, changed));
    FNotifications.push_back(QObject::connect(FEditor, &QsciScintilla::cursorPositionChanged, this, changed));
}

void TqxFuncParametersHint::ReleaseNotifications() {
    for (const auto& c : FNotifications) QObject::disconnect(c);
    FNotifications.clear();
}

// ---- refreshing -------------------------------------------------------------------------------

void TqxFuncParametersHint::CaretChanged() {
    // A nonzero id means a refresh is already queued. One keystroke can raise several of the
    // connected signals and still costs a single refresh.
    if (FDestroying || !FActive || FIdleRefreshId) return;
    FIdleRefreshId = AddIdleHandler([this] { IdleRefresh(); });
}

void TqxFuncParametersHint::RemoveIdleRefresh() {
    if (FIdleRefreshId) RemoveIdleHandler(FIdleRefreshId);
    FIdleRefreshId = 0;
}

void TqxFuncParametersHint::IdleRefresh() {
    Refresh();
    UpdateArgument();
    // Removed last, so signals raised by the refresh itself find the id still set and do not queue
    // another one. If the hint was deactivated meanwhile, the id is already 0 and nothing happens.
    RemoveIdleRefresh();
}

void TqxFuncParametersHint::Refresh() {
    if (!FEditor) return;
    TPoint point = CaretPoint(*FEditor);
    bool show = false;
    // The owner may move the point and sets show to have the window placed there. Lines left
    // without show are repainted where the window stands; no lines at all end the activation.
    if (OnGetParams) OnGetParams(*this, point, show);
    if (!Lines.empty()) {
        if (show) {
            // Makes UpdateArgument mark again even when the argument is unchanged: index 1 before
            // and 1 now still differs from -1.
            FCurrentIndex = -1;
            ShowAt(point);
        }
        QWidget::setVisible(true);
        update();
    } else if (isVisible()) {
        hide();
    } else if (FActive) {
        SetActive(false);
    }
}

void TqxFuncParametersHint::UpdateArgument() {
    if (!isVisible()) return;
    int index = -1;
    bool hideIt = false;
    if (OnGetIndex) OnGetIndex(*this, index, hideIt);
    if (hideIt) hide();
    else if (index != FCurrentIndex) MarkArgument(index);
}

void TqxFuncParametersHint::MarkArgument(int index) {
    MarkArgumentLines(Lines, index, ArgDescriptions);
    // Bold text and the description can change the size, so the window is measured and placed
    // anew.
    if (FEditor) ShowAt(CaretPoint(*FEditor));
    FCurrentIndex = index;
    update();
}

// ---- placing and drawing ----------------------------------------------------------------------

TPoint TqxFuncParametersHint::CaretPoint(const TSourceEditor& editor) {
    const long caret = editor.Sci(Sci::SCI_GETCURRENTPOS);
    const long line = editor.Sci(Sci::SCI_LINEFROMPOSITION, caret);
    const long virtualSpace = editor.Sci(Sci::SCI_GETSELECTIONNCARETVIRTUALSPACE, editor.Sci(Sci::SCI_GETMAINSELECTION));
    TPoint p;
    // Virtual space counts as columns past the line's end. With the line starting at 100, the
    // caret at 104 and 3 virtual columns, X is 4 + 3 + 1 = 8.
    p.X = int(caret - editor.Sci(Sci::SCI_POSITIONFROMLINE, line) + virtualSpace) + 1;
    p.Y = int(line) + 1;
    return p;
}

void TqxFuncParametersHint::ShowAt(const TPoint& point) {
    if (!FActive || !FEditor) return;
    TSourceEditor& e = *FEditor;
    // A point below the text falls back to the last line: Y 12 in a document of 10 lines gives
    // index 9.
    const long line = std::clamp<long>(point.Y - 1, 0, std::max(0, e.LineCount() - 1));
    const long lineStart = e.Sci(Sci::SCI_POSITIONFROMLINE, line);
    const long lineEnd = e.Sci(Sci::SCI_GETLINEENDPOSITION, line);
    long pos = lineStart + std::max(0, point.X - 1);
    long pastEnd = 0;  // screen columns beyond the line's end
    // Undoes the sum in CaretPoint: X 8 on a line from 100 to 104 gives 107, so pos becomes 104
    // and pastEnd 3.
    if (pos > lineEnd) {
        pastEnd = pos - lineEnd;
        pos = lineEnd;
    } else {
        // Asking from pos + 1 keeps a position that already starts a character. For a two-byte
        // character at 100, byte 101 asks before 102 and gets 100.
        pos = e.Sci(Sci::SCI_POSITIONBEFORE, pos + 1);  // the start of the character holding the byte
        if (pos < lineStart) pos = lineStart;
    }
    const long spaceWidth = e.Sci(Sci::SCI_TEXTWIDTH, Sci::STYLE_DEFAULT, reinterpret_cast<long>(" "));
    const int x = int(e.Sci(Sci::SCI_POINTXFROMPOSITION, 0, pos) + pastEnd * spaceWidth);
    const int y = int(e.Sci(Sci::SCI_POINTYFROMPOSITION, 0, pos));
    FLineHeight = int(e.Sci(Sci::SCI_TEXTHEIGHT, line));
    const QPoint lineTop = e.viewport()->mapToGlobal(QPoint(x, y));

    QScreen* screen = QGuiApplication::screenAt(lineTop);
    // No screen holds the point when the line is scrolled far out of view.
    if (!screen) screen = e.screen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
    const QSize used = DrawText(nullptr, avail.width());
    const int w = std::max(kMinWidth, used.width());
    const int h = std::max(kMinHeight, used.height());
    int left = lineTop.x();
    // On a screen 1920 wide starting at 0, a window of 300 at 1800 moves to 1620. The left edge is
    // checked last, so a window wider than the screen still shows its beginning.
    if (left + w > avail.x() + avail.width()) left = avail.x() + avail.width() - w;
    if (left < avail.x()) left = avail.x();
    // For a line top at 500 and a height of 40, the top is 456 and the bottom edge stays 4 pixels
    // above the line.
    setGeometry(left, lineTop.y() - kGapAboveLine - h, w, h);
}

// Measuring and painting run the same loop; a null painter skips only the drawing. ShowAt needs
// the size before the window has its geometry.
QSize TqxFuncParametersHint::DrawText(QPainter* painter, int maxWidth) const {
    QFont normal = font();
    normal.setBold(false);
    QFont bold = normal;
    bold.setBold(true);
    const QFontMetrics fmNormal(normal), fmBold(bold);
    int y = kTextMargin, right = 0;
    for (const std::string& line : Lines) {
        int x = kTextMargin, rowHeight = 0;
        for (const THintSegment& seg : SplitHintSegments(line)) {
            const QFontMetrics& fm = seg.Bold ? fmBold : fmNormal;
            const QString text = ToQ(seg.Text);
            const int w = fm.horizontalAdvance(text);
            // Segments wrap whole: at x 150, a width of 80 exceeds 200 and starts a new row. The
            // first one in a row is placed even if too wide, as a new row would not help it.
            if (x > kTextMargin && x + w > maxWidth) {  // a new row when this one holds text
                y += rowHeight;
                x = kTextMargin;
                rowHeight = 0;
            }
            if (painter) {
                painter->setFont(seg.Bold ? bold : normal);
                // drawText takes the baseline, while y is the top of the row.
                painter->drawText(x, y + fm.ascent(), text);
            }
            x += w;
            rowHeight = std::max(rowHeight, fm.height());
            right = std::max(right, x);
        }
        // An empty line still takes the height of the normal font.
        y += rowHeight ? rowHeight : fmNormal.height();
    }
    return QSize(right + kTextMargin, y + kTextMargin);
}

void TqxFuncParametersHint::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette pal = QToolTip::palette();
    p.fillRect(rect(), pal.color(QPalette::ToolTipBase));
    p.setPen(pal.color(QPalette::ToolTipText));
    DrawText(&p, width());
    p.setPen(pal.color(QPalette::ToolTipText));
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline falls one pixel beyond the rectangle's right and bottom, so the
    // rectangle is shrunk to keep the frame inside.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TqxFuncParametersHint::keyPressEvent(QKeyEvent* e) {
    // Drops the other modifier bits, such as the keypad one, before the test for a plain Escape.
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!FActive || !FEditor || (e->key() == Qt::Key_Escape && mods == Qt::NoModifier)) {
        hide();
        e->accept();
        return;
    }
    // Kept in a local because handling the key can deactivate the hint and null FEditor, while the
    // editor still has to get the focus below.
    TSourceEditor* editor = FEditor;
    const QString text = e->text();
    // Enter, Tab and Backspace carry control characters as their text, so they go on as key
    // events, not as typed characters.
    if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        editor->CommandProcessor(ecChar, text.toUtf8().toStdString());
    } else {
        QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), ushort(e->count()));
        QCoreApplication::sendEvent(editor, &copy);
        editor->window()->activateWindow();
        editor->setFocus();
    }
    e->accept();
}

}  // namespace orvik
