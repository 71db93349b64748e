// The main window's keyboard handling: its shortcuts offered to the editors first (the editor's
// shortcut hook), a shortcut that arrives on another thread queued to the main thread, and the
// Shift+Shift gesture that opens Go to Anything.
#pragma once

#include "shell/gotoany/goto_anything.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QAction;
class QKeyEvent;
class QMenuBar;
class QWidget;

namespace orvik {

// The action of the menu tree below Root (a menu bar or menu) with Key as its shortcut; null when none.
QAction* FindMenuShortcut(QWidget* root, const QKeySequence& key);

class TMainWindowKeys : public QObject {
    Q_OBJECT
public:
    // ActionLists gives the window's action lists; GotoAny opens Go to Anything.
    TMainWindowKeys(QWidget& window, QMenuBar* mainMenu, std::function<std::vector<QAction*>()> actionLists,
                    std::function<void()> gotoAny);
    ~TMainWindowKeys() override;

    // On the main thread: an enabled action of the window's lists with that key runs (True).
    // From another thread: the main-menu action with that key is queued to the main thread (True
    // when there is one).
    bool IsShortcut(int key, Qt::KeyboardModifiers modifiers);
    bool IsShortcut(QKeyEvent& event);
    // Installs IsShortcut into the editors' shortcut hook.
    void InstallEditorHook();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> FWindow;
    QPointer<QMenuBar> FMenu;
    std::function<std::vector<QAction*>()> FActionLists;
    std::function<void()> FGotoAny;
    TShiftShiftGesture FShiftShift;
};

}  // namespace orvik
