/*
 * Builds a popup menu from the browser items and hands the chosen one to the click handler given
 * for that popup. Each action carries its item's tag: -2 marks a separator, -1 the entry that
 * opens the menu again to pick the default, and tags from 0 up are both browser kinds and indexes
 * into the icon list. One shared menu is made on demand, and the browsers object calls back into
 * it when the default image has to change.
 */
#include "documents/gui/browsers/browsers_menu.h"

#include "documents/browsers/installed_browsers.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/dialog_hooks.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include <memory>

namespace orvik {

TBrowsersMenu::TBrowsersMenu(TBrowsers& browsers, QObject* parent) : QObject(parent), FBrowsers(browsers) {
    // The menu gets no parent widget, so the destructor has to delete it.
    FMenu = new QMenu;
    for (const TBrowserItem& item : browsers.Items()) {
        QAction* a;
        if (item.Tag == -2) {
            a = FMenu->addSeparator();
        } else {
            a = FMenu->addAction(ToQString(item.Caption));
            a->setCheckable(item.Tag >= 0);
        }
        a->setData(item.Tag);
        a->setVisible(item.Visible);
        if (item.Tag != -2) connect(a, &QAction::triggered, this, [this, a] {
            if (FInPopup) return;  // Popup dispatches the chosen item once it returns
            Dispatch(a);
        });
    }
    FBrowsers.OnUpdateDefaultImage = [this] { UpdateDefaultImage(); };
}

TBrowsersMenu::~TBrowsersMenu() {
    // The callback captured this object and must not outlive it.
    FBrowsers.OnUpdateDefaultImage = nullptr;
    delete FMenu;
}

QAction* TBrowsersMenu::ItemOf(int tag) const {
    for (QAction* a : FMenu->actions())
        if (!a->isSeparator() && a->data().toInt() == tag) return a;
    return nullptr;
}

void TBrowsersMenu::Dispatch(QAction* item) {
    if (!item) return;
    if (item->data().toInt() == -1) {
        SetDefaultClick();
        return;
    }
    if (FClickHandler) {
        // Runs a copy, because the handler may call Popup, which replaces FClickHandler during the
        // call.
        TClickHandler handler = FClickHandler;
        handler(item);
    }
}

void TBrowsersMenu::Popup(int x, int y, int checkedKind, TClickHandler onClick) {
    FClickHandler = std::move(onClick);
    for (QAction* a : FMenu->actions())
        if (a->isCheckable()) a->setChecked(checkedKind != -1 && a->data().toInt() == checkedKind);
    // SetDefaultClick opens its second popup at the position kept here.
    FBrowsers.PopupX = x;
    FBrowsers.PopupY = y;
    FInPopup = true;
    QAction* chosen = nullptr;
    if (const auto& hook = DialogHooks().Popup) chosen = hook(*FMenu, QPoint(x, y));
    else chosen = FMenu->exec(QPoint(x, y));
    // Lowered before Dispatch, which may open this same menu again.
    FInPopup = false;
    // A dismissed menu gives null, and an action that is not in this menu is ignored.
    if (chosen && FMenu->actions().contains(chosen)) Dispatch(chosen);
}

void TBrowsersMenu::AssignImages(const QList<QIcon>& images) {
    FImages = images;
    UpdateDefaultImage();
}

void TBrowsersMenu::UpdateDefaultImage() {
    // Kind 6 passes validation but has no image: image 0 then stays as it is.
    const int index = FBrowsers.DefaultBrowser();
    // With default kind 3, image 3 is copied into slot 0, and the loop below then gives it to the
    // item tagged 0 as well.
    if (!FImages.isEmpty() && index >= 0 && index < FImages.size()) FImages[0] = FImages[index];
    for (QAction* a : FMenu->actions()) {
        const int tag = a->data().toInt();
        if (!a->isSeparator() && tag >= 0 && tag < FImages.size()) a->setIcon(FImages[tag]);
    }
}

void TBrowsersMenu::SetDefaultClick() {
    const QList<QAction*> actions = FMenu->actions();
    // The first three entries are hidden while the default is chosen; Popup returns only after the
    // choice was dispatched, so they come back afterwards.
    for (int i = 0; i < 3 && i < actions.size(); ++i) actions[i]->setVisible(false);
    Popup(FBrowsers.PopupX, FBrowsers.PopupY, FBrowsers.DefaultBrowser(), [this](QAction* item) { DefaultItemClick(item); });
    for (int i = 0; i < 3 && i < actions.size(); ++i) actions[i]->setVisible(true);
}

void TBrowsersMenu::DefaultItemClick(QAction* item) {
    if (item) FBrowsers.SetDefaultBrowser(item->data().toInt());
}

QList<QIcon> BrowserIcons() {
    const QIcon generic = QIcon::fromTheme(QStringLiteral("web-browser"));
    QList<QIcon> icons{generic, generic};
    // Each kind must append exactly one icon, or the later icons would no longer match their
    // kinds.
    for (int kind = bkFirefox; kind <= bkOpera; ++kind) {
        const QString name = ToQString(BrowserIconName(kind));
        if (name.isEmpty()) icons << generic;
        else if (QFileInfo(name).isAbsolute()) icons << QIcon(name);
        else icons << QIcon::fromTheme(name, generic);
    }
    return icons;
}

namespace {
std::unique_ptr<TBrowsersMenu>& MenuObject() {
    static std::unique_ptr<TBrowsersMenu> menu;
    return menu;
}
}  // namespace

TBrowsersMenu& GetBrowsersMenu() {
    auto& menu = MenuObject();
    if (!menu) {
        menu = std::make_unique<TBrowsersMenu>(GetBrowsers());
        menu->AssignImages(BrowserIcons());
    }
    return *menu;
}

// A QMenu has to be destroyed while the application object still exists, so this cannot wait for
// the static's own destructor. A later GetBrowsersMenu makes a new menu.
void FreeBrowsersMenu() { MenuObject().reset(); }

}  // namespace orvik
