// TqxPageControl: a tab widget whose tabs show a close button at their end while the user holds
// Ctrl and points there; clicking it with Ctrl closes that tab without selecting it.
#pragma once

#include <QRect>
#include <QTabWidget>

#include <functional>

namespace orvik {

class TqxPageControl : public QTabWidget {
    Q_OBJECT
public:
    // The zone at a tab's end, along the tab: 12 pixels of button and 4 on each side.
    static constexpr int CloseButtonZoneSize = 20;

    explicit TqxPageControl(QWidget* parent = nullptr);
    ~TqxPageControl() override;

    // True only while the feature is switched on and the tab widget's own close buttons are off.
    bool ShowCloseButton() const;
    void SetShowCloseButton(bool value);

    // Called with the page whose button was clicked; unset, the page is deleted.
    std::function<void(QWidget* page)> OnCloseTabClicked;

    // Tab bar coordinates; an empty rectangle when there is no button.
    QRect ButtonRect() const { return FButtonRect; }
    bool ButtonShown() const { return FButtonShown; }
    int HotTab() const { return FHotTab; }
    // The button zone of tab Index (tab bar coordinates), by the tab position.
    QRect CloseButtonZone(int index) const;

protected:
    virtual void DoCloseTabClicked(QWidget* page);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TCloseButtonTabBar;
    friend class TCloseButtonTabBar;

    void TabBarMouseMove(const QPoint& pos, Qt::KeyboardModifiers modifiers);
    bool TabBarMousePress(const QPoint& pos, Qt::KeyboardModifiers modifiers);
    void TabBarLeave();
    void PaintButton(class QPainter& painter) const;
    void DrawButton();
    void HideButton(bool reset);
    void RegisterKeyHandler();
    void UnregisterKeyHandler();
    void IdleCheck();

    bool FShowCloseButton = false;
    QRect FButtonRect;
    int FHotTab = -1;
    bool FButtonShown = false;
    bool FKeyHandlerOn = false;
    int FIdleHandlerId = 0;
};

// Whether Ctrl is down, as the application's last key and mouse events tell (kept by an
// application-wide filter that the first page control installs).
bool IsCtrlKeyHeld();

}  // namespace orvik
