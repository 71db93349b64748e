/*
 * Keeps tool windows docked at the left, right and bottom of the main window. The manager turns a
 * control into its dock through the current TDockMaster, which holds the list of docks and the
 * panels; a panel folds its whole site into a strip of buttons. They share a shown flag, stored as
 * a property on each dock, which records that a window belongs on show even while its panel is
 * collapsed. The panels must be created before folding can work, as a dock without a panel is
 * handled like a floating one. The classes at the end present bars, forms, panels and the dock
 * site to the layout manager.
 */
#include "shell/gui/docking/dock_manager.h"

#include <QByteArray>
#include <QDockWidget>
#include <QMainWindow>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

#include "widgets/controlbar/control_bar.h"
#include "widgets/core/qt_text.h"

namespace orvik {

namespace {

// Set by the first master constructed and null again once it is destroyed; the functions below
// accept null as "no docking".
TDockMaster* GMaster = nullptr;
// Kept apart from Qt's visibility, because collapsing a panel hides its docks while their flags
// must survive to bring them back.
const char* const ShownProperty = "orvikDockShown";

Qt::DockWidgetArea AreaOf(TPanelAlign align) {
    switch (align) {
        case TPanelAlign::Left: return Qt::LeftDockWidgetArea;
        case TPanelAlign::Right: return Qt::RightDockWidgetArea;
        default: return Qt::BottomDockWidgetArea;
    }
}

// Marks a dock that Wrap added to a visible window without a stored place. The first ShowDockable
// into a panel clears the mark, so the fitting happens once and later moves by the user stand.
const char* const kFitOnShow = "orvikFitOnShow";

// A window new to its site joins the book of a window shown there, so it opens at that book's
// size instead of as a sliver squeezed in beside it.
void FitNewDock(QMainWindow& window, QDockWidget* dock) {
    // A floating dock has no neighbours to fit, and one already in a book has its size from it.
    if (dock->isFloating() || !window.tabifiedDockWidgets(dock).isEmpty()) return;
    const Qt::DockWidgetArea area = window.dockWidgetArea(dock);
    for (QDockWidget* other : window.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (other != dock && !other->isFloating() && other->isVisibleTo(&window) &&
            window.dockWidgetArea(other) == area) {
            window.tabifyDockWidget(other, dock);
            return;
        }
}

Qt::ToolBarArea StripAreaOf(TPanelAlign align) {
    switch (align) {
        case TPanelAlign::Left: return Qt::LeftToolBarArea;
        case TPanelAlign::Right: return Qt::RightToolBarArea;
        default: return Qt::BottomToolBarArea;
    }
}

// A window tabbed with others whose tab is not the current one: the window's tab bars name their
// docks by address in the tab data.
bool BehindAnotherTab(QMainWindow& window, QDockWidget* dock) {
    if (dock->isFloating()) return false;
    for (QTabBar* bar : window.findChildren<QTabBar*>(Qt::FindDirectChildrenOnly))
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabData(i).toULongLong() == quintptr(dock)) return bar->currentIndex() != i;
    // A dock with no tab at all, being alone in its place, is not behind anything.
    return false;
}

}  // namespace

// Until a flag has been set, the dock's own hidden state stands in for it.
bool DockShownFlag(const QDockWidget* dock) {
    QVariant v = dock->property(ShownProperty);
    return v.isValid() ? v.toBool() : !dock->isHidden();
}

void SetDockShownFlag(QDockWidget* dock, bool shown) { dock->setProperty(ShownProperty, shown); }

// ---- panels ---------------------------------------------------------------------------------------

TDockPanel::TDockPanel(QMainWindow& window, TPanelAlign align, const std::string& name)
    : QObject(&window), FWindow(window), FAlign(align) {
    setObjectName(ToQString(name));
    FStrip = new QToolBar(&window);
    FStrip->setObjectName(ToQString(name + "Strip"));
    FStrip->setMovable(false);
    FStrip->setFloatable(false);
    FStrip->setIconSize(QSize(12, 12));
    window.addToolBar(StripAreaOf(align), FStrip);
    FStrip->hide();
    // Starting height or width in pixels, used until a visible window of the site can be measured.
    FSize = align == TPanelAlign::Bottom ? 150 : 200;
}

TDockPanel::~TDockPanel() = default;

int TDockPanel::Area() const { return int(AreaOf(FAlign)); }

// Worked out anew from the master's list on each call, so a dock dragged to another site counts
// for that site's panel at once. Hidden docks are included; null entries are docks already
// deleted.
std::vector<QDockWidget*> TDockPanel::Windows() const {
    std::vector<QDockWidget*> out;
    TDockMaster* master = GetDockMaster();
    if (!master) return out;
    for (const QPointer<QDockWidget>& d : master->Docks())
        if (d && !d->isFloating() && int(FWindow.dockWidgetArea(d)) == Area()) out.push_back(d);
    return out;
}

// Counts flags rather than visible widgets, so the answer is the same whether or not the panel is
// collapsed.
int TDockPanel::ShownCount() const {
    int n = 0;
    for (QDockWidget* d : Windows()) n += DockShownFlag(d);
    return n;
}

void TDockPanel::SetCollapsed(bool collapsed) {
    if (collapsed == FCollapsed) return;
    // Must come before FCollapsed changes and the docks are hidden: a collapsed panel's Size()
    // only returns FSize and could no longer measure anything.
    if (collapsed) FSize = Size();
    FCollapsed = collapsed;
    for (QDockWidget* d : Windows()) {
        // Read before setVisible and written back after it. For a dock without a stored flag the
        // answer comes from its visibility, which the next line changes, so a collapse would
        // otherwise lose the window.
        bool shown = DockShownFlag(d);
        d->setVisible(shown && !collapsed);
        SetDockShownFlag(d, shown);
    }
    // Only after the docks are shown again, because SetSize passes over hidden ones.
    if (!collapsed) SetSize(FSize);
    RebuildStrip();
    if (OnStateChanged) OnStateChanged();
}

// The extent of the site across its edge: height at the bottom, width at the sides. The largest
// window in front counts, so bottom docks 150 and 210 high give 210, and one behind a tab with an
// old height of 400 is ignored. When collapsed or with nothing visible, the remembered size is
// returned.
int TDockPanel::Size() const {
    if (FCollapsed) return FSize;
    int size = 0;
    // A window behind another's tab keeps the size it had when it was in front.
    for (QDockWidget* d : Windows())
        if (!d->isHidden() && !BehindAnotherTab(FWindow, d)) size = std::max(size, FAlign == TPanelAlign::Bottom ? d->height() : d->width());
    return size > 0 ? size : FSize;
}

void TDockPanel::SetSize(int size) {
    if (size <= 0) return;
    // Remembered even while collapsed, so opening the panel later applies it.
    FSize = size;
    // Already so: resizing would give every window of the site the one size, and windows above
    // each other have their own.
    if (FCollapsed || size == Size()) return;
    QList<QDockWidget*> docks;
    QList<int> sizes;
    for (QDockWidget* d : Windows())
        if (!d->isHidden()) {
            docks << d;
            sizes << size;
        }
    if (!docks.isEmpty())
        FWindow.resizeDocks(docks, sizes, FAlign == TPanelAlign::Bottom ? Qt::Vertical : Qt::Horizontal);
}

// The strip has buttons only while the panel is collapsed, one per flagged window. It does not
// follow changes by itself, so code that alters flags or the collapsed state in bulk calls this
// afterwards.
void TDockPanel::RebuildStrip() {
    FStrip->clear();
    if (!FCollapsed) {
        FStrip->hide();
        return;
    }
    for (QDockWidget* d : Windows()) {
        if (!DockShownFlag(d)) continue;
        // The dock may be deleted while its button still stands in the strip; the pointer then
        // turns null and the click only opens the panel.
        QPointer<QDockWidget> dock(d);
        QAction* a = FStrip->addAction(d->windowTitle());
        a->setObjectName(d->objectName() + "Button");
        // A click opens the whole panel with all its flagged windows and then brings the chosen
        // one to the front of its tabs.
        connect(a, &QAction::triggered, this, [this, dock] {
            SetCollapsed(false);
            if (dock) dock->raise();
        });
    }
    FStrip->show();
}

// ---- the master ----------------------------------------------------------------------------------

TDockMaster* GetDockMaster() { return GMaster; }
void SetDockMaster(TDockMaster* master) {
    GMaster = master;
    // Tool windows of the lower layers dock through the abstract manager.
    SetDockManager(master ? &DockManager() : nullptr);
}

TDockMaster::TDockMaster(QMainWindow& window) : QObject(&window), FWindow(window) {
    setObjectName("DockMaster");
    // A later master does not displace the one already in use.
    if (!GMaster) SetDockMaster(this);
}

TDockMaster::~TDockMaster() {
    if (GMaster == this) SetDockMaster(nullptr);
}

void TDockMaster::CreateDockPanels() {
    if (!FPanels.empty()) return;
    FPanels.push_back(std::make_unique<TDockPanel>(FWindow, TPanelAlign::Bottom, "BottomDockPanel"));
    FPanels.push_back(std::make_unique<TDockPanel>(FWindow, TPanelAlign::Left, "LeftDockPanel"));
    FPanels.push_back(std::make_unique<TDockPanel>(FWindow, TPanelAlign::Right, "RightDockPanel"));
}

TDockPanel* TDockMaster::Panel(TPanelAlign align) const {
    for (const auto& p : FPanels)
        if (p->Align() == align) return p.get();
    return nullptr;
}

// Null both for a floating dock and before CreateDockPanels has run; callers treat either as a
// dock outside any panel.
TDockPanel* TDockMaster::PanelOfDock(const QDockWidget* dock) const {
    if (!dock || dock->isFloating()) return nullptr;
    int area = int(FWindow.dockWidgetArea(const_cast<QDockWidget*>(dock)));
    for (const auto& p : FPanels)
        if (p->Area() == area) return p.get();
    return nullptr;
}

// Docks a form, or returns its dock if it already has one, so repeated calls are harmless. The
// dock takes its name from the GetDockWindowName callback, or from the form's object name when the
// callback is unset, refuses or gives nothing.
QDockWidget* TDockMaster::Wrap(QWidget* form, TPanelAlign align) {
    if (QDockWidget* existing = DockOf(form)) return existing;
    std::string name;
    if (!GetDockWindowName || !GetDockWindowName(form, name) || name.empty()) name = ToStdString(form->objectName());
    auto* dock = new QDockWidget(form->windowTitle(), &FWindow);
    // Has to be set before restoreDockWidget, which finds the dock's stored place by its object
    // name.
    dock->setObjectName(ToQString(name));
    dock->setWidget(form);
    // A window made after the arrangement was applied takes its place and size from it; one the
    // arrangement does not know gets a readable share of its site when first shown.
    if (!FWindow.restoreDockWidget(dock)) {
        FWindow.addDockWidget(AreaOf(align), dock);
        if (FWindow.isVisible()) dock->setProperty(kFitOnShow, true);
    }
    // Restoring may have made the dock visible. A newly wrapped window always starts hidden, and
    // its caller decides when it shows.
    dock->hide();
    SetDockShownFlag(dock, false);
    // Closed by its own button: no longer shown in its site.
    connect(dock->toggleViewAction(), &QAction::triggered, dock, [dock](bool on) { SetDockShownFlag(dock, on); });
    // An empty dock does not outlive its form. Deletion is deferred because the form may be dying
    // inside its own event handler; afterwards the entry in FDocks reads as null.
    connect(form, &QObject::destroyed, dock, [dock] { dock->deleteLater(); });
    FDocks.emplace_back(dock);
    return dock;
}

// Brings visibility back in line with the flags after Qt's restoreState, which shows and hides
// docks without regard to collapsed panels. The strips are rebuilt since the flags or sites may
// have changed.
void TDockMaster::ApplyShownFlags() {
    for (const QPointer<QDockWidget>& d : FDocks) {
        if (!d) continue;
        TDockPanel* panel = PanelOfDock(d);
        d->setVisible(DockShownFlag(d) && !(panel && panel->Collapsed()));
    }
    for (const auto& p : FPanels) p->RebuildStrip();
}

// Climbs the parents, so a control deep inside a docked form finds its dock too. Dock widgets not
// wrapped by this master are passed over and the climb goes on.
QDockWidget* TDockMaster::DockOf(const QWidget* control) const {
    for (const QWidget* w = control; w; w = w->parentWidget())
        if (auto* d = qobject_cast<QDockWidget*>(const_cast<QWidget*>(w)))
            for (const QPointer<QDockWidget>& known : FDocks)
                if (known == d) return d;
    return nullptr;
}

// ---- the manager ---------------------------------------------------------------------------------

TAppEasyDockManager& DockManager() {
    static TAppEasyDockManager manager;
    return manager;
}

void TAppEasyDockManager::MakeDockable(QWidget* form) { MakeDockableAt(form, TPanelAlign::Bottom); }

void TAppEasyDockManager::MakeDockableAt(QWidget* form, TPanelAlign align) {
    TDockMaster* master = GetDockMaster();
    if (!master || !form) return;
    master->Wrap(form, align);
    RegisterFormLayout(form);
}

bool TAppEasyDockManager::IsDocked(QWidget* control) {
    TDockMaster* master = GetDockMaster();
    return master && master->DockOf(control);
}

// Shows or hides the window a control lives in. A control outside any dock just has its own
// visibility set; a floating dock is shown or hidden alone; a dock in a panel also opens or folds
// the panel.
void TAppEasyDockManager::ShowDockable(QWidget* control, bool show, bool activate) {
    TDockMaster* master = GetDockMaster();
    QDockWidget* dock = master ? master->DockOf(control) : nullptr;
    if (!dock) {
        if (control) control->setVisible(show);
        return;
    }
    // The content is made visible even when hiding, because hiding acts on the dock or the panel
    // and the content must be there when that comes back.
    if (control != dock && control != dock->widget()) control->setVisible(true);
    if (dock->widget()) dock->widget()->setVisible(true);
    TDockPanel* panel = master->PanelOfDock(dock);
    if (!panel) {
        // Floating: a site of its own.
        dock->setVisible(show);
        SetDockShownFlag(dock, show);
        if (show && activate) dock->raise();
        return;
    }
    if (show) {
        // Set before the panel opens, since SetCollapsed shows only docks whose flag is on.
        SetDockShownFlag(dock, true);
        if (panel->Collapsed()) panel->SetCollapsed(false);
        dock->show();
        // Comes after the panel was opened, because FitNewDock joins only windows that are visible
        // there.
        if (dock->property(kFitOnShow).toBool()) {
            dock->setProperty(kFitOnShow, QVariant());
            FitNewDock(master->Window(), dock);
        }
        if (activate) dock->raise();
        return;
    }
    // The only window shown in the panel keeps its state; the panel folds away instead.
    if (DockShownFlag(dock) && panel->ShownCount() <= 1) {
        // The flag stays on, so opening the panel brings this window back. With two flagged
        // windows, hiding the first clears its flag below, and hiding the second then folds the
        // panel.
        panel->SetCollapsed(true);
        return;
    }
    SetDockShownFlag(dock, false);
    dock->hide();
}

bool TAppEasyDockManager::IsShown(QWidget* control) {
    TDockMaster* master = GetDockMaster();
    QDockWidget* dock = master ? master->DockOf(control) : nullptr;
    if (!dock) return control && !control->isHidden();
    // Something hidden between the control and its dock means not shown. The dock's own visibility
    // is not asked: the flag and the panel decide, so a window behind another tab still counts as
    // shown.
    for (const QWidget* w = control; w && w != dock; w = w->parentWidget())
        if (w->isHidden()) return false;
    if (!DockShownFlag(dock)) return false;
    TDockPanel* panel = master->PanelOfDock(dock);
    return !(panel && panel->Collapsed());
}

// Shown and not behind another tab. For ToggleDockable this means that a window behind a tab is
// raised by the first toggle and hidden by the second.
bool TAppEasyDockManager::IsInFront(QWidget* control) {
    if (!IsShown(control)) return false;
    TDockMaster* master = GetDockMaster();
    QDockWidget* dock = master ? master->DockOf(control) : nullptr;
    return !dock || !BehindAnotherTab(master->Window(), dock);
}

// A window behind another's tab comes to the front rather than going.
void TAppEasyDockManager::ToggleDockable(QWidget* control) { ShowDockable(control, !IsInFront(control), true); }

// The dock copied the form's title when it was made, so a later change of title reaches the dock
// only through this call.
void TAppEasyDockManager::UpdateDockCaption(QWidget* control) {
    TDockMaster* master = GetDockMaster();
    if (QDockWidget* dock = master ? master->DockOf(control) : nullptr)
        if (dock->widget()) dock->setWindowTitle(dock->widget()->windowTitle());
}

// ---- layout components ---------------------------------------------------------------------------

namespace {

// Presents a control bar's direct children as bands, identified by object name. The children are
// looked up on each call, so bands added or removed later are seen. The bar is not owned.
class TControlBarLayout : public ILayoutComponent {
public:
    explicit TControlBarLayout(TqxControlBar* bar) : FBar(bar) {}
    std::string Name() const override { return ToStdString(FBar->objectName()); }
    TLayoutKind Kind() const override { return TLayoutKind::ControlBar; }
    std::vector<TLayoutBand> Bands() const override {
        std::vector<TLayoutBand> out;
        for (QWidget* c : Controls()) {
            TLayoutBand b;
            b.Name = ToStdString(c->objectName());
            // Asked relative to the bar, so a band keeps its own state even while the bar itself
            // is hidden.
            b.Visible = c->isVisibleTo(FBar);
            b.Enabled = c->isEnabled();
            b.Left = c->x();
            b.Top = c->y();
            out.push_back(b);
        }
        return out;
    }
    void EndAlign() override { FBar->Realign(); }
    void SetBandVisible(const std::string& band, bool visible) override {
        // A name that matches no band is ignored, so a stored layout may mention bands that are
        // gone.
        if (QWidget* c = Find(band)) c->setVisible(visible);
    }
    void MoveBand(const std::string& band, int left, int top) override {
        if (QWidget* c = Find(band)) FBar->MoveBand(c, left, top);
    }

private:
    QList<QWidget*> Controls() const {
        // Direct children only, as widgets inside a band are not bands themselves.
        return FBar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    }
    QWidget* Find(const std::string& name) const {
        for (QWidget* c : Controls())
            if (ToStdString(c->objectName()) == name) return c;
        return nullptr;
    }
    TqxControlBar* FBar;
};

// Presents a form whether docked or free. The docking state is asked on every call, so the same
// component stays right when the form is docked after its registration.
class TFormLayout : public ILayoutComponent {
public:
    explicit TFormLayout(QWidget* form) : FForm(form) {}
    std::string Name() const override { return ToStdString(FForm->objectName()); }
    TLayoutKind Kind() const override { return TLayoutKind::Form; }
    bool IsDocked() const override { return DockManager().IsDocked(FForm); }
    bool IsShown() const override {
        return IsDocked() ? DockManager().IsShown(FForm) : !FForm->isHidden();
    }
    void ShowDockable(bool show) override { DockManager().ShowDockable(FForm, show, true); }
    // Acts on the form itself and leaves the dock and its shown flag alone, unlike ShowDockable.
    void SetVisible(bool visible) override { FForm->setVisible(visible); }
    int Width() const override { return FForm->width(); }
    int Height() const override { return FForm->height(); }

private:
    QWidget* FForm;
};

// Forwards to the panel. Size() still gives the remembered extent while collapsed, so a layout
// taken in that state keeps the size for reopening.
class TPanelLayout : public ILayoutComponent {
public:
    explicit TPanelLayout(TDockPanel* panel) : FPanel(panel) {}
    std::string Name() const override { return ToStdString(FPanel->objectName()); }
    TLayoutKind Kind() const override { return TLayoutKind::DockPanel; }
    TPanelAlign Align() const override { return FPanel->Align(); }
    bool Collapsed() const override { return FPanel->Collapsed(); }
    void SetCollapsed(bool collapsed) override { FPanel->SetCollapsed(collapsed); }
    int Size() const override { return FPanel->Size(); }
    void SetSize(int size) override { FPanel->SetSize(size); }

private:
    TDockPanel* FPanel;
};

class TDockSiteLayout : public ILayoutComponent {
public:
    explicit TDockSiteLayout(TDockMaster* master) : FMaster(master) {}
    std::string Name() const override { return ToStdString(FMaster->objectName()); }
    TLayoutKind Kind() const override { return TLayoutKind::DockSite; }
    std::string State() const override { return FMaster->Window().saveState().toBase64().toStdString(); }
    // The flags are applied after a successful restore, as Qt's state would otherwise show windows
    // of a collapsed panel.
    void SetState(const std::string& state) override {
        // A state Qt refuses leaves the docking as it is.
        if (FMaster->Window().restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state))))
            FMaster->ApplyShownFlags();
    }

private:
    TDockMaster* FMaster;
};

// The component holds a plain pointer to the object, so the layout manager must drop it when the
// object dies. The object's derived part is already gone by then, so only the component's address
// is passed on.
void WatchEnd(QObject* object, ILayoutComponent* component) {
    QObject::connect(object, &QObject::destroyed, [component] { GetLayoutManager().ComponentFreed(component); });
}

}  // namespace

// The layout manager takes ownership of the component, and the pointer it returns is what WatchEnd
// reports later. Null is ignored, here and in the three functions below.
void RegisterControlBarLayout(TqxControlBar* bar) {
    if (bar) WatchEnd(bar, GetLayoutManager().RegisterComponent(std::make_unique<TControlBarLayout>(bar)));
}

void RegisterDockPanelLayout(TDockPanel* panel) {
    if (panel) WatchEnd(panel, GetLayoutManager().RegisterComponent(std::make_unique<TPanelLayout>(panel)));
}

void RegisterDockSiteLayout(TDockMaster* master) {
    if (master) WatchEnd(master, GetLayoutManager().RegisterComponent(std::make_unique<TDockSiteLayout>(master)));
}

void RegisterFormLayout(QWidget* form) {
    if (form) WatchEnd(form, GetLayoutManager().RegisterComponent(std::make_unique<TFormLayout>(form)));
}

}  // namespace orvik
