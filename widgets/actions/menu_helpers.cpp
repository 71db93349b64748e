/*
 * Builds menus, toolbars and their entries on top of TAction. A menu item either mirrors an
 * action, copying its state each time the action signals a change, or stands alone with its own
 * click handler. The creation functions turn the given parent into a menu widget through
 * MenuWidgetOf, make the item and then insert it at an index. Clicking a mirroring item goes
 * through TAction::Execute, which refreshes the action first, while a toolbar button holds the
 * TAction itself and triggers it directly.
 */
#include "widgets/actions/menu_helpers.h"
#include "widgets/actions/menu_shortcut_text.h"

#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include "widgets/actions/action_list.h"
#include "widgets/controlbar/control_bar.h"
#include "widgets/core/qt_text.h"

namespace orvik {

TqxMenuItem::TqxMenuItem(QObject* owner) : QAction(owner) {
    connect(this, &QAction::triggered, this, [this] {
        // While an action is attached OnClick is not called, even if Execute declines to run.
        if (FAction) FAction->Execute();
        else if (OnClick) OnClick(this);
    });
}

void TqxMenuItem::SetAction(TAction* action) {
    // Drops every connection from the old action first, so its changes no longer reach this item
    // and setting the same action twice does not sync twice. A null action leaves the item's text
    // and state as they last were.
    if (FAction) disconnect(FAction, nullptr, this, nullptr);
    FAction = action;
    if (!action) return;
    connect(action, &QAction::changed, this, [this] { SyncFromAction(); });
    // Without this the item would keep a dangling pointer. Once it is cleared, clicks go to
    // OnClick.
    connect(action, &QObject::destroyed, this, [this] { FAction = nullptr; });
    SyncFromAction();
}

namespace {
// A function-local static is built on first use, so a hook can be set during start-up regardless
// of initialization order.
std::function<std::string(TAction*)>& ShortCutTextHook() {
    static std::function<std::string(TAction*)> hook;
    return hook;
}
}  // namespace

// Existing items are not refreshed here; they pick up the new hook at their next sync.
void SetMenuShortCutTextHook(std::function<std::string(TAction*)> hook) { ShortCutTextHook() = std::move(hook); }
const std::function<std::string(TAction*)>& MenuShortCutTextHook() { return ShortCutTextHook(); }

void TqxMenuItem::SyncFromAction() {
    if (!FAction) return;
    QString caption = FAction->text();
    // Every shortcut of the action after a tab, when that says more than the first one.
    if (const auto& hook = ShortCutTextHook()) {
        const QString all = ToQString(hook(FAction));
        // The hook's text is compared with Qt's portable spelling. For an action on Ctrl+S, the
        // answer "Ctrl+S" adds nothing, while "Ctrl+S, F2" makes the caption "Save", a tab and
        // "Ctrl+S, F2".
        if (!all.isEmpty() && all != FAction->shortcut().toString(QKeySequence::PortableText))
            caption += QLatin1Char('\t') + all;
    }
    setText(caption);
    setShortcut(FAction->shortcut());
    // If both had window scope, Qt would find the key ambiguous and trigger neither.
    setShortcutContext(Qt::WidgetShortcut);  // the action itself carries the window's shortcut
    setEnabled(FAction->isEnabled());
    setCheckable(FAction->isCheckable());
    setChecked(FAction->isChecked());
    setIcon(FAction->icon());
    setVisible(FAction->isVisible());
    setToolTip(FAction->toolTip());
    setStatusTip(FAction->statusTip());
}

// For items without an action: on a mirroring item the next sync replaces both texts with the
// action's.
void TqxMenuItem::SetHint(const std::string& hint) {
    FHint = hint;
    size_t bar = hint.find('|');
    setToolTip(ToQString(hint.substr(0, bar)));
    setStatusTip(ToQString(bar == std::string::npos ? hint : hint.substr(bar + 1)));
}

// Creates the menu on the first call and returns the same one afterwards.
QMenu* TqxMenuItem::SubMenu() {
    if (!menu()) {
        // Parented by the menu that holds the item, so the window finds it among its children.
        auto* m = new QMenu(text(), qobject_cast<QWidget*>(parent()));
        // The name is copied once, so the item must be named before its submenu is made.
        m->setObjectName(objectName());
        // With no widget as parent nothing else would delete the menu, so it goes when the item
        // does.
        if (!m->parent()) connect(this, &QObject::destroyed, m, &QObject::deleteLater);
        connect(this, &QAction::changed, m, [this, m] { m->setTitle(text()); });
        setMenu(m);
    }
    return menu();
}

// Passing an item creates its submenu if it has none, even when the caller only wants to search.
// Any other kind of object, or null, gives null.
QWidget* MenuWidgetOf(QObject* parent) {
    if (auto* item = qobject_cast<TqxMenuItem*>(parent)) return item->SubMenu();
    if (auto* menu = qobject_cast<QMenu*>(parent)) return menu;
    if (auto* bar = qobject_cast<QMenuBar*>(parent)) return bar;
    return nullptr;
}

namespace {

void InsertItem(QObject* parent, QAction* item, int index) {
    QWidget* w = MenuWidgetOf(parent);
    if (!w) return;
    QList<QAction*> items = w->actions();
    // With three entries, index 1 puts the item before the second one; -1 or 3 appends it.
    if (index < 0 || index >= items.size()) w->addAction(item);
    else w->insertAction(items[index], item);
}

}  // namespace

TAction* CreateAction(const std::string& name, std::function<void(TAction*)> onExecute, TActionList* list, int tag,
                      int shortCut, const std::string& caption, std::function<void(TAction*)> onUpdate) {
    // The list becomes the parent at once, so Add leaves the ownership alone. With a null list the
    // action has no parent and the caller must manage it.
    auto* action = new TAction(list);
    action->SetName(name);
    action->OnExecute = std::move(onExecute);
    action->OnUpdate = std::move(onUpdate);
    action->Tag = tag;
    action->SetCaption(caption);
    action->SetShortCutNumber(shortCut);
    if (list) list->Add(action);
    return action;
}

TqxMenuItem* CreateActionMenuItem(QObject* parent, TAction* action, int index, const std::string& name) {
    auto* item = new TqxMenuItem(MenuWidgetOf(parent));
    // The order matters: SubMenu copies the item's name and text, so both the name and the action
    // must be set before it is called.
    if (!name.empty()) item->setObjectName(ToQString(name));
    item->SetAction(action);
    if (action && action->IsGroup) item->SubMenu();
    InsertItem(parent, item, index);
    return item;
}

TqxMenuItem* CreateMenuItem(QObject* parent, const std::string& caption, int index, const std::string& hint, int tag,
                            int shortCut, std::function<void(TqxMenuItem*)> onClick) {
    auto* item = new TqxMenuItem(MenuWidgetOf(parent));
    item->setText(ToQString(caption));
    item->Tag = tag;
    if (!hint.empty()) item->SetHint(hint);
    // No action carries this shortcut, so it keeps Qt's default context and works across the
    // window.
    if (shortCut) item->setShortcut(ShortCutToKeySequence(shortCut));
    item->OnClick = std::move(onClick);
    InsertItem(parent, item, index);
    return item;
}

TqxMenuItem* CreateMenuSeparator(QObject* parent, int index) {
    // No caption: styles draw a separator's text as a section title beside the line.
    auto* item = new TqxMenuItem(MenuWidgetOf(parent));
    item->setSeparator(true);
    InsertItem(parent, item, index);
    return item;
}

// Finds the action whether it was added itself or through a mirroring item. Separators count as
// positions, so the result can be passed as the index of a new item to place it just before.
int IndexOfActionInMenu(QObject* parent, const TAction* action, int defaultIndex) {
    QWidget* w = MenuWidgetOf(parent);
    if (!w || !action) return defaultIndex;
    QList<QAction*> items = w->actions();
    for (int i = 0; i < items.size(); ++i) {
        auto* item = qobject_cast<TqxMenuItem*>(items[i]);
        if (items[i] == action || (item && item->Action() == action)) return i;
    }
    return defaultIndex;
}

bool FindMenuItemByTag(QObject* parent, int tag, TqxMenuItem*& item) {
    // Cleared first, so the caller gets null whenever the answer is false. Submenus are not
    // searched, and the first item with the tag wins.
    item = nullptr;
    QWidget* w = MenuWidgetOf(parent);
    if (!w) return false;
    for (QAction* a : w->actions())
        if (auto* i = qobject_cast<TqxMenuItem*>(a); i && i->Tag == tag) {
            item = i;
            return true;
        }
    return false;
}

QToolBar* CreateToolBar(TqxControlBar* bar, const std::string& name, const std::string& caption, const QRect& bounds) {
    auto* toolBar = new QToolBar(ToQString(caption), bar);
    toolBar->setObjectName(ToQString(name));
    toolBar->setIconSize(QSize(16, 16));
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar->setGeometry(bounds);
    // Without a control bar the toolbar has no parent and stays hidden until the caller places and
    // shows it.
    if (bar) {
        toolBar->show();
        bar->MoveBand(toolBar, bounds.left(), bounds.top());
    }
    return toolBar;
}

QToolButton* CreateToolButton(QToolBar* toolBar, TAction* action, int style) {
    if (!toolBar || !action) return nullptr;
    toolBar->addAction(action);
    // The toolbar creates and owns the button for an added action; the cast gives null if the
    // widget is of another kind.
    auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action));
    // In this mode only the arrow opens the menu; the rest of the button still triggers the
    // action.
    if (button && style == tbsDropDown) button->setPopupMode(QToolButton::MenuButtonPopup);
    return button;
}

}  // namespace orvik
