/*
 * Gives the HTML Tidy settings file a place in the main window's Tools menu. Installing makes the
 * submenu when it is missing and sets two hooks, through which the settings file later adds its
 * item and enables or disables it. The hooks capture no window: they look it up through one shared
 * guarded pointer, so they do nothing once it is gone, and a later install turns them to the newer
 * window.
 */
#include "shell/gui/main_window/tidy_menu.h"

#include <QPointer>

#include "documents/tidy/html_tidy.h"
#include "documents/tidy/tidy_config_file.h"
#include "documents/tidy/tidy_hooks.h"
#include "shell/gui/main_window/custom_main_form.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/core/qt_text.h"

namespace orvik {

namespace {
// The window whose menu holds the item (one main window at a time).
QPointer<TCustomMainForm> gTidyWindow;
}  // namespace

void InstallTidyMenu(TCustomMainForm& window) {
    TqxMenuItem* tools = window.MenuItem("mnuTools");
    if (!tools) return;
    if (!window.MenuItem(ToolsInitMenuName)) {
        TqxMenuItem* init = CreateMenuItem(tools, "Init");
        init->setObjectName(QString::fromLatin1(ToolsInitMenuName));
        init->SubMenu();
    }
    gTidyWindow = &window;
    TTidyWindowHooks& hooks = TidyWindowHooks();
    hooks.AddConfigMenuItem = [](const std::string& caption, std::function<void()> onClick) {
        TqxMenuItem* init = gTidyWindow ? gTidyWindow->MenuItem(ToolsInitMenuName) : nullptr;
        if (!init) return false;
        TqxMenuItem* item = CreateMenuItem(init, caption, -1, "", 0, 0, [onClick](TqxMenuItem*) {
            if (onClick) onClick();
        });
        item->setObjectName(QString::fromLatin1(TidyConfigMenuItemName));
        return true;
    };
    hooks.EnableConfigMenuItem = [](bool enabled) {
        if (TqxMenuItem* item = gTidyWindow ? gTidyWindow->MenuItem(TidyConfigMenuItemName) : nullptr)
            item->setEnabled(enabled);
    };
}

void RemoveTidyMenu(TCustomMainForm& window) {
    // When another window has installed itself since, the hooks serve that one and stay. A null
    // pointer, left by a destroyed window, still goes on to the cleanup.
    if (gTidyWindow != &window && gTidyWindow) return;
    gTidyWindow = nullptr;
    TTidyWindowHooks& hooks = TidyWindowHooks();
    hooks.AddConfigMenuItem = nullptr;
    hooks.EnableConfigMenuItem = nullptr;
    if (THtmlTidyConfigFile* config = TidyConfigFile()) config->MenuItemRemoved();
}

}  // namespace orvik
