#include "shell/gui/gotoany/menu_entries.h"

#include "widgets/core/qt_text.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace orvik {

namespace {

void AddActions(const QList<QAction*>& actions, TGotoAnyMenuNode& parent, const std::function<bool(QAction*)>& isGeneric,
                const std::function<void(QAction*)>& updateAction) {
    for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        TGotoAnyMenuNode node;
        node.Caption = ToStdString(a->text());
        if (a->menu()) {
            AddActions(a->menu()->actions(), node, isGeneric, updateAction);
        } else {
            auto action = std::make_shared<TGotoAnyAction>();
            action->Caption = ToStdString(a->text());
            // The short hint, then "|" and the long one, as the status bar shows it.
            const QString tip = a->statusTip().isEmpty() ? a->toolTip() : a->toolTip() + QLatin1Char('|') + a->statusTip();
            action->Hint = ToStdString(tip == a->text() ? QString() : tip);
            action->ShortcutText = ToStdString(GetActionShortcutText(a));
            action->Enabled = a->isEnabled();
            action->Generic = isGeneric && isGeneric(a);
            QPointer<QAction> qa(a);
            action->Update = [qa, updateAction](TGotoAnyAction& self) {
                if (!qa) return;
                if (updateAction) updateAction(qa);
                self.Enabled = qa->isEnabled();
            };
            action->Execute = [qa] {
                if (qa && qa->isEnabled()) qa->trigger();
            };
            node.Action = std::move(action);
        }
        parent.Children.push_back(std::move(node));
    }
}

}  // namespace

QString GetActionShortcutText(const QAction* action) {
    return action ? action->shortcut().toString(QKeySequence::NativeText) : QString();
}

TGotoAnyMenuNode MenuTreeOf(QMenuBar* menuBar, std::function<bool(QAction*)> isGeneric,
                            std::function<void(QAction*)> updateAction) {
    TGotoAnyMenuNode root;
    if (menuBar) AddActions(menuBar->actions(), root, isGeneric, updateAction);
    return root;
}

}  // namespace orvik
