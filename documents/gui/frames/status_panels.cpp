/*
 * Draws a row of text panels, or one plain text in their place, and tells its callbacks which
 * panel the mouse is over. PanelRect holds the whole layout calculation, and partial repaints,
 * painting and hit testing go through it, so the three agree. The setters only store state and
 * schedule a repaint, which paintEvent later serves from the stored widths and texts.
 */
#include "documents/gui/frames/status_panels.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace orvik {

namespace {
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), int(s.size())); }
}  // namespace

TStatusPanels::TStatusPanels(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt delivers moves only while a button is held, and OnMouseMove would miss
    // plain hovering.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TStatusPanels::SetPanelWidths(const std::vector<int>& widths) {
    FWidths = widths;
    FTexts.resize(widths.size());
    update();
}

void TStatusPanels::SetPanelText(int index, const std::string& text) {
    if (index < 0 || index >= PanelCount() || FTexts[size_t(index)] == text) return;
    FTexts[size_t(index)] = text;
    // In simple mode the text is only stored; it appears when SetSimple(false) repaints the row.
    if (!FSimple) update(PanelRect(index));
}

std::string TStatusPanels::PanelText(int index) const {
    return index >= 0 && index < PanelCount() ? FTexts[size_t(index)] : std::string();
}

void TStatusPanels::SetSimpleText(const std::string& text) {
    FSimpleText = text;
    FSimple = true;
    update();
}

void TStatusPanels::SetSimple(bool simple) {
    if (FSimple == simple) return;
    FSimple = simple;
    update();
}

// Integer arithmetic rounds down: 75 at 120 dots per inch gives 93.
int TStatusPanels::Scaled(int w) const { return w * logicalDpiX() / 96; }

QRect TStatusPanels::PanelRect(int index) const {
    int x = 0;
    for (int i = 0; i < PanelCount(); ++i) {
        const bool last = i == PanelCount() - 1;
        // With widths 70, 75 and 50 at 96 dots per inch in a 300 pixel bar, the last panel gets
        // max(50, 300 - 145) = 155. In a bar too narrow it keeps its 50 and runs past the edge.
        const int w = last ? std::max(Scaled(FWidths[size_t(i)]), width() - x) : Scaled(FWidths[size_t(i)]);
        if (i == index) return QRect(x, 0, w, height());
        x += w;
    }
    return QRect();
}

int TStatusPanels::PanelAt(int x) const {
    if (FSimple) return -1;
    for (int i = 0; i < PanelCount(); ++i)
        if (PanelRect(i).contains(x, 0)) return i;
    return -1;
}

QSize TStatusPanels::sizeHint() const {
    int w = 0;
    for (int v : FWidths) w += Scaled(v);
    return QSize(w, fontMetrics().height() + 6);
}

void TStatusPanels::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    if (FSimple) {
        p.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, Q(FSimpleText));
        return;
    }
    for (int i = 0; i < PanelCount(); ++i) {
        const QRect r = PanelRect(i);
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(r.topRight(), r.bottomRight());
        p.setPen(palette().color(QPalette::WindowText));
        // The 8 pixels are the 4 pixel margins on both sides of the text below.
        const QString text = fontMetrics().elidedText(Q(FTexts[size_t(i)]), Qt::ElideMiddle, r.width() - 8);
        p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

void TStatusPanels::mousePressEvent(QMouseEvent* e) {
    if (OnMouseDown) OnMouseDown(PanelAt(int(e->position().x())), e->button(), e->globalPosition().toPoint());
}

void TStatusPanels::mouseMoveEvent(QMouseEvent* e) {
    if (OnMouseMove) OnMouseMove(PanelAt(int(e->position().x())));
}

}  // namespace orvik
