#include "widgets/controlbar/control_bar.h"

#include <QChildEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <qdrawutil.h>

#include <algorithm>

namespace orvik {

class TqxControlBar::TWidgetBand : public IBandControl {
public:
    TWidgetBand(TqxControlBar* bar, QWidget* w) : Bar(bar), Widget(w) {}
    TBarRect BoundsRect() const override {
        const QRect g = Widget->geometry();
        return TBarRect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    }
    void SetBoundsRect(const TBarRect& r) override { Widget->setGeometry(r.Left, r.Top, r.Width(), r.Height()); }
    // Hidden by its own choice; a bar that is not shown yet still lays out its children.
    bool Visible() const override { return !Widget->isHidden(); }
    // A toolbar is not narrowed below the width that shows all its buttons (a row that cannot hold
    // it wraps instead), except that a toolbar wider than the bar itself may narrow to the bar.
    int MinWidth() const override {
        const int own = Widget->minimumWidth();
        auto* toolBar = qobject_cast<QToolBar*>(Widget);
        if (!toolBar) return own;
        const int room = Bar->width() - DefaultBandInsets.Left - DefaultBandInsets.Right;
        return std::max(own, std::min(toolBar->sizeHint().width(), room));
    }
    void BeginDrag() override {
        if (Bar->OnStartDrag) Bar->OnStartDrag(Widget);
    }
    TqxControlBar* Bar;
    QWidget* Widget;
    // The size hint last taken on a layout request.
    QSize TakenHint;
};

namespace {

class TPainterCanvas : public IControlBarCanvas {
public:
    TPainterCanvas(QPainter& p, const QPalette& pal) : P(p), Pal(pal) {}
    void DrawRaisedEdge(const TBarRect& r) override {
        qDrawShadeRect(&P, QRect(r.Left, r.Top, r.Width(), r.Height()), Pal, false, 1);
    }
    void SetPenColor(TBarPenColor color) override { P.setPen(color == bpcHighlight ? Pal.light().color() : Pal.dark().color()); }
    void MoveTo(int x, int y) override { Pos = QPoint(x, y); }
    void LineTo(int x, int y) override {
        // The end point is not drawn: stop one pixel short along the line.
        const QPoint end(x, y);
        const QPoint d(end.x() == Pos.x() ? 0 : (end.x() > Pos.x() ? 1 : -1),
                       end.y() == Pos.y() ? 0 : (end.y() > Pos.y() ? 1 : -1));
        if (end != Pos) P.drawLine(Pos, end - d);
        Pos = end;
    }

private:
    QPainter& P;
    const QPalette& Pal;
    QPoint Pos;
};

}  // namespace

TqxControlBar::TqxControlBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    resize(100, 50);
}

TqxControlBar::~TqxControlBar() {
    FDestroying = true;
    for (auto& [obj, band] : FBandsOf) band->Widget->removeEventFilter(this);
}

TqxControlBar::TWidgetBand* TqxControlBar::Adopt(QWidget* child) {
    auto it = FBandsOf.find(child);
    if (it != FBandsOf.end()) return it->second.get();
    auto band = std::make_unique<TWidgetBand>(this, child);
    TWidgetBand* raw = band.get();
    FBandsOf.emplace(child, std::move(band));
    child->installEventFilter(this);
    if (auto* bar = qobject_cast<QToolBar*>(child)) {
        bar->setMovable(false);
        bar->setFloatable(false);
        FitRowSize(bar->sizeHint().height());
    }
    return raw;
}

void TqxControlBar::FitRowSize(int toolBarHeight) {
    const int need = toolBarHeight + DefaultBandInsets.Top + DefaultBandInsets.Bottom;
    if (RowSnap && need > RowSize) SetRowSize(need);
}

void TqxControlBar::TakeSizeHint(TWidgetBand& band) {
    // A toolbar whose buttons changed takes its new size; the resize realigns. A hint that did not
    // change is not taken again: the row may have narrowed the band on purpose, and growing it back
    // would start the same layout over on every request.
    QWidget* w = band.Widget;
    const QSize hint = w->sizeHint();
    if (!hint.isValid() || hint == band.TakenHint) return;
    band.TakenHint = hint;
    FitRowSize(hint.height());
    if (hint != w->size()) w->resize(hint);
}

void TqxControlBar::TakeSizeHints() {
    for (QObject* o : children())
        if (auto it = FBandsOf.find(o); it != FBandsOf.end()) TakeSizeHint(*it->second);
}

IBandControl* TqxControlBar::BandControlOf(QWidget* child) {
    if (!child || child->parentWidget() != this) return nullptr;
    return Adopt(child);
}

void TqxControlBar::MoveBand(QWidget* child, int x, int y) {
    IBandControl* c = BandControlOf(child);
    if (!c) return;
    // Toolbars filled since their last layout request take their sizes first, so that the rows are
    // the ones they will keep (the desktop may be saved before the loop runs again).
    TakeSizeHints();
    TqxCustomControlBar::MoveBand(c, x, y);
}

void TqxControlBar::Realign() {
    FRealignQueued = false;
    TakeSizeHints();
    RealignBands(nullptr);
    if (AutoSize) AdjustSize();
}

std::vector<IBandControl*> TqxControlBar::GetControls() const {
    std::vector<IBandControl*> out;
    for (QObject* o : children()) {
        auto it = FBandsOf.find(o);
        if (it != FBandsOf.end() && !it->second->Widget->isWindow()) out.push_back(it->second.get());
    }
    return out;
}

TBarRect TqxControlBar::GetClientRect() const { return TBarRect{0, 0, width(), height()}; }

void TqxControlBar::SetHeight(int h) {
    if (h == FHeight && height() == h) return;
    FHeight = h;
    setFixedHeight(h);
    updateGeometry();
}

QSize TqxControlBar::sizeHint() const { return QSize(width(), FHeight); }
QSize TqxControlBar::minimumSizeHint() const { return QSize(0, FHeight); }

void TqxControlBar::ChildGone(QObject* child) {
    auto it = FBandsOf.find(child);
    if (it == FBandsOf.end()) return;
    std::unique_ptr<TWidgetBand> band = std::move(it->second);
    FBandsOf.erase(it);
    ControlRemoved(band.get());
}

bool TqxControlBar::event(QEvent* e) {
    if (e->type() == QEvent::ChildAdded) {
        auto* ce = static_cast<QChildEvent*>(e);
        if (auto* w = qobject_cast<QWidget*>(ce->child()); w && !FDestroying) {
            Adopt(w);
            // The child is still being built: lay it out once it has its size.
            if (!FRealignQueued) {
                FRealignQueued = true;
                QTimer::singleShot(0, this, [this] {
                    if (FRealignQueued) Realign();
                });
            }
        }
    } else if (e->type() == QEvent::ChildRemoved) {
        if (!FDestroying) ChildGone(static_cast<QChildEvent*>(e)->child());
    }
    return QWidget::event(e);
}

bool TqxControlBar::eventFilter(QObject* watched, QEvent* e) {
    auto it = FBandsOf.find(watched);
    if (it != FBandsOf.end() && !FDestroying) {
        switch (e->type()) {
        case QEvent::LayoutRequest:
            TakeSizeHint(*it->second);
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (!static_cast<QWidget*>(watched)->isWindow()) {
                RealignBands(it->second.get());
                if (AutoSize) AdjustSize();
                if (e->type() == QEvent::Show || e->type() == QEvent::Hide) update();
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TqxControlBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    TPainterCanvas canvas(p, palette());
    Paint(canvas);
}

void TqxControlBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    RealignBands(nullptr);
}

void TqxControlBar::mousePressEvent(QMouseEvent* e) {
    QWidget::mousePressEvent(e);
    FCaptured = true;
    MouseDown(e->position().toPoint().x(), e->position().toPoint().y(), false);
}

void TqxControlBar::mouseDoubleClickEvent(QMouseEvent* e) {
    FCaptured = true;
    MouseDown(e->position().toPoint().x(), e->position().toPoint().y(), true);
}

void TqxControlBar::mouseMoveEvent(QMouseEvent* e) {
    QWidget::mouseMoveEvent(e);
    MouseMove(e->position().toPoint().x(), e->position().toPoint().y());
}

void TqxControlBar::mouseReleaseEvent(QMouseEvent* e) {
    MouseUp();
    FCaptured = false;
    QWidget::mouseReleaseEvent(e);
}

QToolBar* TqxControlBar::HostIn(QMainWindow& window) {
    auto* host = new QToolBar(&window);
    host->setObjectName(QStringLiteral("ControlBarHost"));
    host->setMovable(false);
    host->setFloatable(false);
    host->setAllowedAreas(Qt::TopToolBarArea);
    host->setContentsMargins(0, 0, 0, 0);
    host->addWidget(this);
    // Toolbars made before the window is shown are placed in the window's width, not the bar's own
    // first one, so that they do not wrap for a width the bar never has.
    resize(window.width(), height());
    window.addToolBar(Qt::TopToolBarArea, host);
    Align = baTop;
    return host;
}

}  // namespace orvik
