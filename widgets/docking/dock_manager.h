// The program's dock manager as every tool window reaches it: make a form dockable, show, hide or
// toggle it, ask whether it is docked or shown, refresh its dock host's caption. The main window's
// module installs the real manager; without one a window shows and hides itself.
#pragma once

class QWidget;

namespace orvik {

class TAbstactDockManager {
public:
    virtual ~TAbstactDockManager() = default;
    virtual void MakeDockable(QWidget* form) = 0;
    virtual bool IsDocked(QWidget* control) = 0;
    virtual void ShowDockable(QWidget* control, bool show, bool activate) = 0;
    virtual bool IsShown(QWidget* control) = 0;
    virtual void ToggleDockable(QWidget* control) = 0;
    virtual void UpdateDockCaption(QWidget* control) = 0;
};

// The installed manager; none before the main window made its docking.
TAbstactDockManager* GetDockManager();
void SetDockManager(TAbstactDockManager* manager);

// Through the installed manager, else on the widget itself.
void ShowDockableWindow(QWidget* control, bool show, bool activate);
bool IsDockableShown(QWidget* control);
void ToggleDockableWindow(QWidget* control);
void UpdateDockableCaption(QWidget* control);

}  // namespace orvik
