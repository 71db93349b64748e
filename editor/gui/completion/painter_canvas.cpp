// The QPainter canvas of the completion list.
#include "editor/gui/completion/painter_canvas.h"

#include <QFontMetrics>
#include <QPainter>

namespace orvik {

namespace {
// Red is in the lowest byte: 0x800000 becomes blue 128. System colours and clNone have no RGB
// value here and turn black.
QColor ToQColor(TColor c) {
    if (c & clSystemColor || c == clNone) return QColor(Qt::black);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
QString ToQString(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}  // namespace

// Takes over the painter's current font and pen, so FontColor and FontStyle are right before any
// setter runs. The pen colour is packed the opposite way to ToQColor.
TPainterCompletionCanvas::TPainterCompletionCanvas(QPainter& painter, int rowHeight)
    : FPainter(painter), FRowHeight(rowHeight) {
    QFont f = painter.font();
    FStyle = (f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) | (f.underline() ? fsUnderline : 0);
    const QColor pc = painter.pen().color();
    FColor = TColor(pc.red()) | (TColor(pc.green()) << 8) | (TColor(pc.blue()) << 16);
}

// Y is the top of the row, while drawText wants the base line. Row height 20, font height 18 and
// ascent 14 give y + 1 + 14.
void TPainterCompletionCanvas::TextOut(int x, int y, std::string_view text) {
    const QFontMetrics fm(FPainter.font());
    const int baseline = y + (FRowHeight - fm.height()) / 2 + fm.ascent();
    FPainter.drawText(QPoint(x, baseline), ToQString(text));
}

// Measures with the font now set, so the style has to be chosen before measuring.
int TPainterCompletionCanvas::TextWidth(std::string_view text) {
    return QFontMetrics(FPainter.font()).horizontalAdvance(ToQString(text));
}

void TPainterCompletionCanvas::SetFontColor(TColor color) {
    FColor = color;
    FPainter.setPen(ToQColor(color));
}

void TPainterCompletionCanvas::SetFontStyle(TFontStyles style) {
    FStyle = style;
    QFont f = FPainter.font();
    f.setBold(style & fsBold);
    f.setItalic(style & fsItalic);
    f.setUnderline(style & fsUnderline);
    FPainter.setFont(f);
}

}  // namespace orvik
