/*
 * Shows a close glyph at the end of the tab under the mouse while Ctrl is held, and closes that
 * tab on a Ctrl-click. A private tab bar passes its mouse and paint events to the page control,
 * which keeps the button's place in FButtonRect and its visibility in FButtonShown. Two watchers
 * take turns on that state: an application event filter waits for Ctrl to go down while the button
 * is hidden, and an idle handler waits for Ctrl to go up while it is shown. DrawButton swaps the
 * first for the second, and IdleCheck swaps them back.
 */
#include "widgets/tabs/page_control.h"

#include "editor/gui/idle/idle_handlers.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTabBar>

#include <algorithm>

namespace orvik {

namespace {

// Follows Ctrl through the key and mouse events the application delivers, so that the idle
// check can tell when Ctrl went up while the mouse did not move.
class TCtrlTracker : public QObject {
public:
    bool Held = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(event);
            // Ctrl's own event counts by its type, press or release; for other keys the modifier
            // flag tells whether Ctrl is down.
            if (k->key() == Qt::Key_Control) Held = event->type() == QEvent::KeyPress;
            else Held = k->modifiers().testFlag(Qt::ControlModifier);
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            Held = static_cast<QInputEvent*>(event)->modifiers().testFlag(Qt::ControlModifier);
            break;
        // A Ctrl release that happens in another application is not delivered here, so Held is
        // dropped on leaving.
        case QEvent::ApplicationDeactivate:
            Held = false;
            break;
        default:
            break;
        }
        return false;
    }
};

// Creates the tracker on first use and hangs it on the application object. The QPointer turns null
// when the application deletes it; without an application the result is null, which IsCtrlKeyHeld
// reads as not held.
TCtrlTracker* CtrlTracker() {
    static QPointer<TCtrlTracker> tracker;
    if (!tracker && qApp) {
        tracker = new TCtrlTracker;
        tracker->setParent(qApp);
        qApp->installEventFilter(tracker);
    }
    return tracker;
}

}  // namespace

bool IsCtrlKeyHeld() {
    TCtrlTracker* t = CtrlTracker();
    return t && t->Held;
}

class TqxPageControl::TCloseButtonTabBar : public QTabBar {
public:
    explicit TCloseButtonTabBar(TqxPageControl* owner) : QTabBar(owner), FOwner(owner) { setMouseTracking(true); }

protected:
    void mouseMoveEvent(QMouseEvent* e) override {
        QTabBar::mouseMoveEvent(e);
        FOwner->TabBarMouseMove(e->position().toPoint(), e->modifiers());
    }
    void mousePressEvent(QMouseEvent* e) override {
        // A press that closed a tab must not reach QTabBar, which would select the tab at that
        // place.
        if (FOwner->TabBarMousePress(e->position().toPoint(), e->modifiers())) {
            e->accept();
            return;
        }
        QTabBar::mousePressEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        QTabBar::leaveEvent(e);
        FOwner->TabBarLeave();
    }
    void paintEvent(QPaintEvent* e) override {
        // The tabs are painted first so that the glyph lies on top of them.
        QTabBar::paintEvent(e);
        QPainter p(this);
        FOwner->PaintButton(p);
    }

private:
    TqxPageControl* FOwner;
};

TqxPageControl::TqxPageControl(QWidget* parent) : QTabWidget(parent) {
    setTabBar(new TCloseButtonTabBar(this));
    CtrlTracker();
    RegisterKeyHandler();
}

TqxPageControl::~TqxPageControl() {
    UnregisterKeyHandler();
    // The idle handler captures this, so it must not outlive the control.
    if (FIdleHandlerId) RemoveIdleHandler(FIdleHandlerId);
}

bool TqxPageControl::ShowCloseButton() const { return FShowCloseButton && !tabsClosable(); }

void TqxPageControl::SetShowCloseButton(bool value) {
    if (FShowCloseButton == value) return;
    FShowCloseButton = value;
    if (!value) HideButton(true);
}

QRect TqxPageControl::CloseButtonZone(int index) const {
    if (index < 0 || index >= count()) return QRect();
    QRect r = tabBar()->tabRect(index);
    const int z = CloseButtonZoneSize;
    switch (tabPosition()) {
    case QTabWidget::West:
        r.setHeight(std::min(r.height(), z));
        break;
    case QTabWidget::East:
        r.setTop(std::max(r.top(), r.bottom() + 1 - z));
        break;
    default:
        // QRect's right edge is inclusive, hence the + 1: a tab from 0 to 99 gives left 80, so the
        // zone is pixels 80 to 99, 20 wide. A tab shorter than the zone is taken whole.
        r.setLeft(std::max(r.left(), r.right() + 1 - z));
        break;
    }
    return r;
}

void TqxPageControl::DoCloseTabClicked(QWidget* page) {
    if (!page) return;
    if (OnCloseTabClicked) OnCloseTabClicked(page);
    else delete page;
}

void TqxPageControl::TabBarMouseMove(const QPoint& pos, Qt::KeyboardModifiers modifiers) {
    if (!ShowCloseButton()) return;
    FHotTab = tabBar()->tabAt(pos);
    const QRect zone = CloseButtonZone(FHotTab);
    if (zone.contains(pos)) {
        if (modifiers.testFlag(Qt::ControlModifier)) {
            FButtonRect = zone;
            DrawButton();
        } else {
            // Without Ctrl the place is only remembered, and the key filter lets a later Ctrl
            // press show the button though the mouse rests. A non-empty rectangle means that the
            // filter or the idle check is already at work.
            if (FButtonRect.isEmpty()) RegisterKeyHandler();
            FButtonRect = zone;
        }
    } else {
        HideButton(true);
    }
}

bool TqxPageControl::TabBarMousePress(const QPoint& pos, Qt::KeyboardModifiers modifiers) {
    // A Ctrl-click counts only when the button is visible; otherwise it stays an ordinary click on
    // the tab.
    if (!modifiers.testFlag(Qt::ControlModifier) || !ShowCloseButton() || !FButtonShown) return false;
    const int tab = tabBar()->tabAt(pos);
    if (tab < 0 || !FButtonRect.contains(pos)) return false;
    // The glyph would otherwise stay over whichever tab moves into the place.
    HideButton(true);
    DoCloseTabClicked(widget(tab));
    return true;
}

void TqxPageControl::TabBarLeave() { HideButton(true); }

void TqxPageControl::PaintButton(QPainter& painter) const {
    if (!FButtonShown || FButtonRect.isEmpty()) return;
    const QIcon icon = style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this);
    // The glyph is at most 12 pixels a side and shrinks with the zone: a zone of 20 by 10 gives a
    // side of 10.
    const int side = std::min({12, FButtonRect.width(), FButtonRect.height()});
    QRect glyph(0, 0, side, side);
    glyph.moveCenter(FButtonRect.center());
    icon.paint(&painter, glyph, Qt::AlignCenter, QIcon::Active);
}

void TqxPageControl::DrawButton() {
    if (FButtonRect.isEmpty()) return;
    if (!FButtonShown) {
        UnregisterKeyHandler();
        if (FIdleHandlerId) RemoveIdleHandler(FIdleHandlerId);
        FIdleHandlerId = AddIdleHandler([this] { IdleCheck(); }, true);
        FButtonShown = true;
    }
    tabBar()->update(FButtonRect);
}

// With reset the place is forgotten and the key filter removed; without it FButtonRect stays, so
// IdleCheck can wait for the next Ctrl press at the same spot. The repaint is requested first,
// while the rectangle is still known.
void TqxPageControl::HideButton(bool reset) {
    if (FButtonShown) tabBar()->update(FButtonRect);
    if (reset) {
        UnregisterKeyHandler();
        FButtonRect = QRect();
    }
    if (FIdleHandlerId) {
        RemoveIdleHandler(FIdleHandlerId);
        FIdleHandlerId = 0;
    }
    FButtonShown = false;
}

void TqxPageControl::IdleCheck() {
    if (IsCtrlKeyHeld()) return;
    HideButton(false);
    if (!FButtonRect.isEmpty()) RegisterKeyHandler();
}

void TqxPageControl::RegisterKeyHandler() {
    if (FKeyHandlerOn || !qApp) return;
    qApp->installEventFilter(this);
    FKeyHandlerOn = true;
}

void TqxPageControl::UnregisterKeyHandler() {
    if (!FKeyHandlerOn) return;
    if (qApp) qApp->removeEventFilter(this);
    FKeyHandlerOn = false;
}

// Sees the key presses of the whole application while the filter is on, so Ctrl works wherever the
// keyboard focus is. It consumes nothing itself and leaves the result to the base class.
bool TqxPageControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && FKeyHandlerOn) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool ctrl = k->key() == Qt::Key_Control || k->modifiers().testFlag(Qt::ControlModifier);
        if (ctrl && !FButtonRect.isEmpty() && ShowCloseButton()) DrawButton();
    }
    return QTabWidget::eventFilter(watched, event);
}

}  // namespace orvik
