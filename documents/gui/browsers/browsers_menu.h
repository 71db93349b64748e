// The browsers menu of TBrowsers: the items with their icons, the popup with a checked kind, and
// "Set Default", which offers the browsers again to choose the program's default.
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QMenu;

namespace orvik {

class TBrowsers;

class TBrowsersMenu : public QObject {
    Q_OBJECT
public:
    using TClickHandler = std::function<void(QAction* item)>;

    // Builds the menu from Browsers' items and attaches itself as its image keeper.
    explicit TBrowsersMenu(TBrowsers& browsers, QObject* parent = nullptr);
    ~TBrowsersMenu() override;

    QMenu* Menu() const { return FMenu; }
    const QList<QIcon>& Images() const { return FImages; }
    // The item of a tag (-1 "Set Default"); null when none.
    QAction* ItemOf(int tag) const;

    // Shows the menu at X, Y (screen) with the items of CheckedKind checked (none for -1); a
    // browser item chosen goes to OnClick with the item (its data is the kind).
    void Popup(int x, int y, int checkedKind, TClickHandler onClick);
    // Copies the images (indexed like the kinds) and derives image 0.
    void AssignImages(const QList<QIcon>& images);
    // Image 0 becomes the default browser's image, when the list has one at that index.
    void UpdateDefaultImage();
    void SetDefaultClick();
    void DefaultItemClick(QAction* item);

private:
    void Dispatch(QAction* item);

    TBrowsers& FBrowsers;
    QMenu* FMenu;
    QList<QIcon> FImages;
    TClickHandler FClickHandler;
    bool FInPopup = false;
};

// The icons of the kinds 0 to 5: each browser's desktop-entry icon from the icon theme, the
// theme's "web-browser" for kinds 0 and 1 and browsers without one.
QList<QIcon> BrowserIcons();

// The menu of GetBrowsers(), made on first use with BrowserIcons() (main thread).
TBrowsersMenu& GetBrowsersMenu();
void FreeBrowsersMenu();

}  // namespace orvik
