// Menu items, toolbars and tool buttons made from actions: the helpers with which windows and
// tool plug-ins add their own. A menu parent is a QMenu or a QMenuBar.
#pragma once

#include <QAction>
#include <QRect>

#include <functional>
#include <string>

class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

namespace orvik {

class TAction;
class TActionList;
class TImageList;
class TqxControlBar;

// A menu item. Bound to an action, it shows the action's caption, shortcut, state and image and
// runs the action; otherwise it has its own caption and click handler. Its long hint (after "|")
// is the status tip, which the main window shows in its status bar.
class TqxMenuItem : public QAction {
    Q_OBJECT
public:
    explicit TqxMenuItem(QObject* owner = nullptr);

    int Tag = 0;
    TAction* Action() const { return FAction; }
    void SetAction(TAction* action);
    std::string Hint() const { return FHint; }
    void SetHint(const std::string& hint);
    // The item's sub-menu, made on first use.
    QMenu* SubMenu();
    std::function<void(TqxMenuItem*)> OnClick;

private:
    void SyncFromAction();
    TAction* FAction = nullptr;
    std::string FHint;
};

// The menu of Parent as a widget: a QMenu or QMenuBar given directly, or a menu item's sub-menu.
QWidget* MenuWidgetOf(QObject* parent);

// A new action in List, with its handlers, caption, shortcut number and tag.
TAction* CreateAction(const std::string& name, std::function<void(TAction*)> onExecute, TActionList* list, int tag,
                      int shortCut, const std::string& caption, std::function<void(TAction*)> onUpdate = nullptr);
// An item bound to Action inserted into Parent at Index (appended when negative or beyond the end).
// A group action's item gets a sub-menu (named after the item).
TqxMenuItem* CreateActionMenuItem(QObject* parent, TAction* action, int index = -1, const std::string& name = "");
TqxMenuItem* CreateMenuItem(QObject* parent, const std::string& caption, int index = -1, const std::string& hint = "",
                            int tag = 0, int shortCut = 0, std::function<void(TqxMenuItem*)> onClick = nullptr);
TqxMenuItem* CreateMenuSeparator(QObject* parent, int index = -1);
// Index of the first item of Parent bound to Action; Default when none.
int IndexOfActionInMenu(QObject* parent, const TAction* action, int defaultIndex = -1);
bool FindMenuItemByTag(QObject* parent, int tag, TqxMenuItem*& item);

// A toolbar on the control bar (or free when none), named, with a caption and bounds.
QToolBar* CreateToolBar(TqxControlBar* bar, const std::string& name, const std::string& caption, const QRect& bounds);
// Styles of CreateToolButton.
inline constexpr int tbsButton = 0;
inline constexpr int tbsDropDown = 2;
QToolButton* CreateToolButton(QToolBar* toolBar, TAction* action, int style = tbsButton);

}  // namespace orvik
