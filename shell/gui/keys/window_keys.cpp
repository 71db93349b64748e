#include "shell/gui/keys/window_keys.h"

#include "editor/gui/source_editor/app_shortcuts.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace orvik {

namespace {

QAction* FindInActions(const QList<QAction*>& actions, const QKeySequence& key) {
    for (QAction* a : actions) {
        if (a->menu()) {
            if (QAction* found = FindInActions(a->menu()->actions(), key)) return found;
        } else if (!a->isSeparator() && a->shortcuts().contains(key)) {
            return a;
        }
    }
    return nullptr;
}

QKeySequence KeyOf(int key, Qt::KeyboardModifiers modifiers) {
    return QKeySequence(QKeyCombination(modifiers & ~Qt::KeypadModifier, Qt::Key(key)));
}

}  // namespace

QAction* FindMenuShortcut(QWidget* root, const QKeySequence& key) {
    if (!root || key.isEmpty()) return nullptr;
    return FindInActions(root->actions(), key);
}

TMainWindowKeys::TMainWindowKeys(QWidget& window, QMenuBar* mainMenu,
                                 std::function<std::vector<QAction*>()> actionLists, std::function<void()> gotoAny)
    : QObject(&window), FWindow(&window), FMenu(mainMenu), FActionLists(std::move(actionLists)),
      FGotoAny(std::move(gotoAny)) {
    // The window sees every key of its children first.
    qApp->installEventFilter(this);
}

TMainWindowKeys::~TMainWindowKeys() {
    if (qApp) qApp->removeEventFilter(this);
}

bool TMainWindowKeys::IsShortcut(int key, Qt::KeyboardModifiers modifiers) {
    const QKeySequence sequence = KeyOf(key, modifiers);
    if (!IsMainThread()) {
        QPointer<QAction> action = FindMenuShortcut(FMenu, sequence);
        if (!action) return false;
        TThread::Queue(nullptr, [action] {
            if (action && action->isEnabled()) action->trigger();
        });
        return true;
    }
    if (!FActionLists) return false;
    for (QAction* a : FActionLists()) {
        if (!a || !a->shortcuts().contains(sequence)) continue;
        if (!a->isEnabled()) continue;
        a->trigger();
        return true;
    }
    return false;
}

bool TMainWindowKeys::IsShortcut(QKeyEvent& event) { return IsShortcut(event.key(), event.modifiers()); }

void TMainWindowKeys::InstallEditorHook() {
    QPointer<TMainWindowKeys> self(this);
    SetMainFormIsShortcut([self](QKeyEvent& e) { return self && self->IsShortcut(e); });
}

bool TMainWindowKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !FWindow || w->window() != FWindow) return false;
    // A key travels up from the focused widget to its parents: count it once, where it starts.
    QWidget* focus = QApplication::focusWidget();
    if (w != (focus && focus->window() == FWindow ? focus : FWindow.data())) return false;
    auto* k = static_cast<QKeyEvent*>(event);
    const bool otherModifiers = (k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::NoModifier;
    if (event->type() == QEvent::KeyPress) {
        if (FShiftShift.KeyDown(k->key(), otherModifiers)) {
            if (FGotoAny) FGotoAny();
            return true;  // swallowed
        }
    } else {
        FShiftShift.KeyUp(k->key());
    }
    return false;
}

}  // namespace orvik
