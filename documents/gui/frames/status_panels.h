// The status bar of a document frame: a row of panels of fixed widths with a text each, the last
// one taking the rest of the row, or a single panel with one text. Presses and moves report the
// panel under the mouse.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace orvik {

class TStatusPanels : public QWidget {
    Q_OBJECT
public:
    explicit TStatusPanels(QWidget* parent = nullptr);

    // Widths in pixels at 96 dots per inch.
    void SetPanelWidths(const std::vector<int>& widths);
    int PanelCount() const { return int(FTexts.size()); }
    void SetPanelText(int index, const std::string& text);
    std::string PanelText(int index) const;
    // A single panel with Text instead of the row; SetSimple(false) shows the row again.
    void SetSimpleText(const std::string& text);
    void SetSimple(bool simple);
    bool Simple() const { return FSimple; }
    std::string SimpleText() const { return FSimpleText; }
    // The panel at X (widget coordinates); -1 outside every panel or in simple mode.
    int PanelAt(int x) const;
    QRect PanelRect(int index) const;

    // A press (any button) and a move over the bar, with the panel under the mouse.
    std::function<void(int panel, Qt::MouseButton button, const QPoint& globalPos)> OnMouseDown;
    std::function<void(int panel)> OnMouseMove;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    int Scaled(int w) const;

    std::vector<int> FWidths;
    std::vector<std::string> FTexts;
    bool FSimple = false;
    std::string FSimpleText;
};

}  // namespace orvik
