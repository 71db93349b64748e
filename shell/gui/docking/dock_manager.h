// Docking of the tool windows into the main window. The dock master (one per main window) wraps
// each dockable form in a QDockWidget named by the window's dock name and keeps three dock panels,
// one per dock area (bottom, left, right). A panel can be collapsed: its windows then hide behind a
// thin strip at its edge with a button per window, which expands it again. A window's own
// shown/hidden state is kept apart from its panel's collapsed state.
//
// TAppEasyDockManager is the program's one interface to docking (installed as the abstract manager of
// widgets/docking while a dock master exists): make a form dockable, show, hide
// or toggle a tool window, ask whether it is docked or shown.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/layouts/layout_manager.h"
#include "widgets/docking/dock_manager.h"

class QDockWidget;
class QMainWindow;
class QToolBar;
class QWidget;

namespace orvik {

class TqxControlBar;

class TDockPanel : public QObject {
    Q_OBJECT
public:
    TDockPanel(QMainWindow& window, TPanelAlign align, const std::string& name);
    ~TDockPanel() override;

    TPanelAlign Align() const { return FAlign; }
    int Area() const;  // the Qt::DockWidgetArea
    // The dock widgets docked in this panel's area (not floating), in the window's order.
    std::vector<QDockWidget*> Windows() const;
    // Windows that are shown in the panel (their own state, whether or not it is collapsed).
    int ShownCount() const;

    bool Collapsed() const { return FCollapsed; }
    void SetCollapsed(bool collapsed);
    // Height of the bottom panel, width of a side one.
    int Size() const;
    void SetSize(int size);
    QToolBar* Strip() const { return FStrip; }
    // The strip's buttons again, after the windows' states changed from outside.
    void RebuildStrip();
    // Called after the panel was collapsed or expanded (the status bar's placement).
    std::function<void()> OnStateChanged;

private:
    QMainWindow& FWindow;
    TPanelAlign FAlign;
    bool FCollapsed = false;
    int FSize = 0;
    QToolBar* FStrip = nullptr;
};

// Whether a dock widget is shown in its site (its own state; the panel may be collapsed).
bool DockShownFlag(const QDockWidget* dock);
void SetDockShownFlag(QDockWidget* dock, bool shown);

class TDockMaster : public QObject {
    Q_OBJECT
public:
    explicit TDockMaster(QMainWindow& window);
    ~TDockMaster() override;

    // The name callbacks of the window: form by dock name, dock name of a form.
    std::function<QWidget*(const std::string& name)> GetDockWindowByName;
    std::function<bool(QWidget* form, std::string& name)> GetDockWindowName;

    // Makes dock panels on the bottom, left and right edges.
    void CreateDockPanels();
    TDockPanel* Panel(TPanelAlign align) const;
    TDockPanel* PanelOfDock(const QDockWidget* dock) const;
    QMainWindow& Window() const { return FWindow; }

    // Wraps Form in a hidden dock widget in Area's panel (bottom by default).
    QDockWidget* Wrap(QWidget* form, TPanelAlign align = TPanelAlign::Bottom);
    QDockWidget* DockOf(const QWidget* control) const;
    const std::vector<QPointer<QDockWidget>>& Docks() const { return FDocks; }
    // Each window shown as its own state and its panel say, after the window's docking was restored
    // as a whole; the panels' strips follow.
    void ApplyShownFlags();

private:
    QMainWindow& FWindow;
    std::vector<std::unique_ptr<TDockPanel>> FPanels;
    std::vector<QPointer<QDockWidget>> FDocks;
};

// The dock master of the main window (none before it made one).
TDockMaster* GetDockMaster();
void SetDockMaster(TDockMaster* master);

class TAppEasyDockManager : public TAbstactDockManager {
public:
    void MakeDockable(QWidget* form) override;
    // Docked into the panel of Align (for the window's own arrangement).
    void MakeDockableAt(QWidget* form, TPanelAlign align);
    bool IsDocked(QWidget* control) override;
    void ShowDockable(QWidget* control, bool show, bool activate) override;
    bool IsShown(QWidget* control) override;
    // Shown and not behind another window's tab: what the View menu marks and toggling go by.
    bool IsInFront(QWidget* control);
    void ToggleDockable(QWidget* control) override;
    void UpdateDockCaption(QWidget* control) override;
};

// The program's dock manager.
TAppEasyDockManager& DockManager();

// Layout components of the window's parts, registered with the layout manager; each reports its
// own end to it when its object is destroyed.
void RegisterControlBarLayout(TqxControlBar* bar);
void RegisterDockPanelLayout(TDockPanel* panel);
// The master's window docking as a whole: the sizes of the books and their front pages.
void RegisterDockSiteLayout(TDockMaster* master);
void RegisterFormLayout(QWidget* form);

}  // namespace orvik
