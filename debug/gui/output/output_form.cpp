/*
 * Shows output lines in a read-only editor and keeps one tag per line beside the text. AddLine
 * cuts its input into lines, sends them to the editor in one append and asks for a paint, which
 * runs at once or waits for a timer. FTags grows in step with the text, so it gives the line count
 * and leads a double-clicked line to its handler. The editor is unlocked just around each change.
 * Wheel movement switches HoldScroll, which stops the view from following new lines.
 */
#include "debug/gui/output/output_form.h"

#include <QAccessible>
#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <Qsci/qsciscintillabase.h>

#include "editor/gui/source_editor/source_editor.h"

namespace orvik {

TfrmOutput* frmOutput = nullptr;

namespace {
constexpr int PaintIntervalMs = 50;
}  // namespace

TfrmOutput::TfrmOutput(QWidget* parent) : QWidget(parent) {
    setObjectName("frmOutput");
    setWindowTitle("Output");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FEditor = new TSourceEditor(this);
    FEditor->SetGutterVisible(false);
    FEditor->SetRightEdge(0);
    FEditor->Sci(QsciScintillaBase::SCI_SETEDGEMODE, 0);
    FEditor->CaretWordDelayMs = -1;
    // No undo steps are collected, so a long output does not pile up a second copy of itself in
    // the undo history.
    FEditor->Sci(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0);
    // highlight-all: yellow under black text
    FEditor->HighlightAllColors.Background = 0x00FFFF;
    FEditor->HighlightAllColors.Foreground = 0x000000;
    FEditor->ApplyMarkupColors();
    FEditor->setReadOnly(true);
    FEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(FEditor);
    // Wheel events are watched on both the viewport and the editor, and eventFilter treats them
    // alike.
    FEditor->viewport()->installEventFilter(this);
    FEditor->installEventFilter(this);
    connect(FEditor, &QsciScintilla::SCN_DOUBLECLICK, this, [this](int, int line, int) { LineDoubleClicked(line); });

    popup1 = new QMenu(this);
    popup1->setObjectName("popup1");
    mnuClear = popup1->addAction(QStringLiteral("Clear"));
    mnuClear->setObjectName("mnuClear");
    connect(mnuClear, &QAction::triggered, this, [this] { Clear(); });
    FEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FEditor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popup1->popup(FEditor->mapToGlobal(at)); });

    // Slot 0 is filled from the start, so tag 0 names a handler and SetDefaultLineHandler can
    // assign to it without a size check.
    FHandlers.push_back([](const std::string&) { return false; });
    FPaintTimer = new QTimer(this);
    FPaintTimer->setSingleShot(true);
    connect(FPaintTimer, &QTimer::timeout, this, &TfrmOutput::FlushPaint);
    FSincePaint = new QElapsedTimer;
    FSincePaint->start();
}

TfrmOutput::~TfrmOutput() {
    // QElapsedTimer is no QObject, so no parent deletes it as happens with the paint timer.
    delete FSincePaint;
    if (frmOutput == this) frmOutput = nullptr;
}

void TfrmOutput::Append(const std::string& bytes) {
    if (bytes.empty()) return;
    using Sci = QsciScintillaBase;
    // On every insert notice the editor counts the characters from the start of the text for
    // assistive tools, which made a long output quadratic. Our appends go without that notice (no
    // one else listens to this editor's inserts); assistive tools hear of them with the place
    // taken from our own running count.
    const long mask = FEditor->Sci(Sci::SCI_GETMODEVENTMASK);
    // Length in bytes before the append. It is the start of the new text for both character counts
    // below.
    const long before = FEditor->Sci(Sci::SCI_GETLENGTH);
    FEditor->Sci(Sci::SCI_SETMODEVENTMASK, 0);  // a notice goes out when any bit ("performed by" too) matches
    FEditor->SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.data());
    FEditor->Sci(Sci::SCI_SETMODEVENTMASK, static_cast<unsigned long>(mask));
    if (!QAccessible::isActive()) {
        FCharCount = -1;  // counted once when a tool starts listening
        return;
    }
    // Counts just the old text, as the new bytes are added to the total at the end. Characters
    // differ from bytes: with "é" already there, before is 2 but the insert is reported at 1.
    if (FCharCount < 0) FCharCount = FEditor->Sci(Sci::SCI_COUNTCHARACTERS, 0, before);
    QAccessibleTextInsertEvent inserted(FEditor, static_cast<int>(FCharCount),
                                        QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    QAccessible::updateAccessibility(&inserted);
    FCharCount += FEditor->Sci(Sci::SCI_COUNTCHARACTERS, static_cast<unsigned long>(before), FEditor->Sci(Sci::SCI_GETLENGTH));
}

int TfrmOutput::AddLine(const std::string& line, intptr_t tag, bool continued) {
    std::string_view text(line);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // The editor ignores appended text while it is read-only, so the lock comes off until Append
    // is done.
    FEditor->Sci(QsciScintillaBase::SCI_SETREADONLY, 0);
    std::string bytes;
    size_t p = 0;
    bool first = true;
    for (;;) {
        // Each turn takes one piece up to the next CR or LF. For "a\r\nb\r" with tag 2 in an empty
        // window the last CR is already gone, the pieces are "a" and "b", the bytes sent are
        // "a\nb", FTags becomes {2, 2} and the result is 1.
        size_t br = text.find_first_of("\r\n", p);
        std::string_view piece = text.substr(p, br == std::string_view::npos ? std::string_view::npos : br - p);
        if (first && continued && !FTags.empty()) {
            bytes.append(piece);
        } else {
            // The break goes before a new line, not after it, so the text has no trailing break.
            // FTags decides this rather than the text, because a first line that is empty leaves
            // the text empty but still counts.
            if (!FTags.empty()) bytes += '\n';
            bytes.append(piece);
            FTags.push_back(tag);
        }
        first = false;
        if (br == std::string_view::npos) break;
        p = br + 1;
        // CR LF counts as one break. Without the extra step it would give an empty line between
        // the two.
        if (text[br] == '\r' && p < text.size() && text[p] == '\n') ++p;
    }
    Append(bytes);
    FEditor->Sci(QsciScintillaBase::SCI_SETREADONLY, 1);
    int index = static_cast<int>(FTags.size()) - 1;
    if (!HoldScroll) SchedulePaint(index);
    return index;
}

void TfrmOutput::SchedulePaint(int line) {
    FPendingTop = line;
    // While the timer runs, a newer line just replaces FPendingTop, so a burst of lines ends in
    // one paint at the last of them. If the last paint was 20 ms ago, the timer is set for the
    // remaining 30 ms.
    if (FPaintTimer->isActive()) return;
    qint64 since = FSincePaint->elapsed();
    if (since >= PaintIntervalMs) FlushPaint();
    else FPaintTimer->start(static_cast<int>(PaintIntervalMs - since));
}

void TfrmOutput::FlushPaint() {
    FPaintTimer->stop();
    if (FPendingTop >= 0 && !HoldScroll) {
        // the editor keeps the last page full, so the new line is in view
        FEditor->Sci(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(FPendingTop));
        // Repaints directly instead of queuing an update, so the lines show even when the main
        // thread does not get back to its event loop soon.
        if (isVisible()) FEditor->viewport()->repaint();
    }
    FPendingTop = -1;
    FSincePaint->restart();
}

void TfrmOutput::Clear() {
    FEditor->Sci(QsciScintillaBase::SCI_SETREADONLY, 0);
    FEditor->Sci(QsciScintillaBase::SCI_CLEARALL);
    FEditor->Sci(QsciScintillaBase::SCI_SETREADONLY, 1);
    // Tags go together with the text, or LineCount would report lines that no longer exist. With
    // FPendingTop at -1, a timer still running finds nothing to scroll to.
    FTags.clear();
    FPendingTop = -1;
    FCharCount = 0;
}

void TfrmOutput::SetDefaultLineHandler(TLineHandler handler) {
    // An empty handler is replaced by one that declines every line.
    if (!handler) handler = [](const std::string&) { return false; };
    FHandlers[0] = std::move(handler);
}

int TfrmOutput::AddLineHandler(TLineHandler handler) {
    FHandlers.push_back(std::move(handler));
    // The index returned is the tag to give AddLine for lines this handler should receive.
    return static_cast<int>(FHandlers.size()) - 1;
}

std::string TfrmOutput::Text() const { return FEditor->GetText(); }

intptr_t TfrmOutput::LineTag(int line) const {
    return line >= 0 && line < LineCount() ? FTags[static_cast<size_t>(line)] : 0;
}

std::string TfrmOutput::LineText(int line) const {
    return line >= 0 && line < LineCount() ? FEditor->GetLineText(line) : std::string();
}

bool TfrmOutput::LineDoubleClicked(int line) {
    if (line < 0 || line >= LineCount()) return false;
    intptr_t tag = FTags[static_cast<size_t>(line)];
    // A tag need not be a handler index. One outside the list means that nobody handles the line.
    if (tag < 0 || tag >= static_cast<intptr_t>(FHandlers.size())) return false;
    // A copy is called, because the handler may itself add handlers and so move the vector's
    // contents.
    TLineHandler handler = FHandlers[static_cast<size_t>(tag)];
    return handler && handler(FEditor->GetLineText(line));
}

bool TfrmOutput::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (dy < 0) HoldScroll = true;
        else if (dy > 0) HoldScroll = false;
    }
    return QWidget::eventFilter(watched, event);  // the editor still scrolls
}

}  // namespace orvik
