/*
 * Routes show, hide, toggle and caption requests to the installed dock manager, or to the widget
 * itself while there is none. A null widget is ignored and counts as not shown.
 */
#include "widgets/docking/dock_manager.h"

#include <QWidget>

#include <atomic>

namespace orvik {

namespace {
// Borrowed, not owned: SetDockManager deletes nothing, so a manager's owner must replace it here
// before destroying it.
std::atomic<TAbstactDockManager*> GManager{nullptr};
}  // namespace

TAbstactDockManager* GetDockManager() { return GManager.load(); }
void SetDockManager(TAbstactDockManager* manager) { GManager.store(manager); }

void ShowDockableWindow(QWidget* control, bool show, bool activate) {
    if (!control) return;
    if (TAbstactDockManager* m = GetDockManager()) {
        m->ShowDockable(control, show, activate);
        return;
    }
    control->setVisible(show);
    if (show && activate) control->activateWindow();
}

bool IsDockableShown(QWidget* control) {
    if (!control) return false;
    if (TAbstactDockManager* m = GetDockManager()) return m->IsShown(control);
    return control->isVisible();
}

void ToggleDockableWindow(QWidget* control) {
    if (!control) return;
    if (TAbstactDockManager* m = GetDockManager()) {
        m->ToggleDockable(control);
        return;
    }
    control->setVisible(!control->isVisible());
}

// Without a manager there is no dock host whose caption could be stale.
void UpdateDockableCaption(QWidget* control) {
    if (TAbstactDockManager* m = GetDockManager(); m && control) m->UpdateDockCaption(control);
}

}  // namespace orvik
