// TqxControlBar: the widget that holds the main window's toolbars as bands in rows (the band
// engine places them) and paints their frames and grabbers.
#pragma once

#include "widgets/controlbar/band_engine.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QMainWindow;
class QToolBar;

namespace orvik {

class TqxControlBar : public QWidget, public TqxCustomControlBar {
    Q_OBJECT
public:
    explicit TqxControlBar(QWidget* parent = nullptr);
    ~TqxControlBar() override;

    // The band control of a child widget (null for a widget that is not a child of the bar).
    IBandControl* BandControlOf(QWidget* child);
    void MoveBand(QWidget* child, int x, int y);
    using TqxCustomControlBar::MoveBand;
    // Lays out the bands again for the whole bar.
    void Realign();

    // Called when a band's drag-and-drop starts (the docking manager takes it); unset, the band
    // stays where it was.
    std::function<void(QWidget* control)> OnStartDrag;

    // Puts the bar into Window's top tool area, inside one fixed toolbar that only hosts it.
    QToolBar* HostIn(QMainWindow& window);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    std::vector<IBandControl*> GetControls() const override;
    TBarRect GetClientRect() const override;
    int GetWidth() const override { return width(); }
    int GetHeight() const override { return height(); }
    void SetHeight(int h) override;
    bool Destroying() const override { return FDestroying; }
    bool MouseCaptured() const override { return FCaptured; }
    void SetMouseCapture(bool on) override { FCaptured = on; }
    void Repaint() override { update(); }

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    class TWidgetBand;
    TWidgetBand* Adopt(QWidget* child);
    void ChildGone(QObject* child);
    void TakeSizeHint(TWidgetBand& band);
    void TakeSizeHints();
    // This style's toolbars are taller than the classic 22 pixels: a row holds one whole.
    void FitRowSize(int toolBarHeight);

    std::map<const QObject*, std::unique_ptr<TWidgetBand>> FBandsOf;
    bool FCaptured = false;
    bool FDestroying = false;
    bool FRealignQueued = false;
    int FHeight = 28;
};

}  // namespace orvik
