// TqxPopupNotifier: a small frameless notice with a title and a text, hidden by its timer or a
// click; one that frees itself on closing goes at the next idle pass.
#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace orvik {

class TqxPopupNotifier : public QWidget {
    Q_OBJECT
public:
    explicit TqxPopupNotifier(QWidget* parent = nullptr);
    ~TqxPopupNotifier() override;

    bool FreeOnClose = false;
    // Milliseconds; 0: no automatic hiding.
    int AutoHideInterval = 0;
    void SetTitle(const QString& title);
    void SetText(const QString& text);
    QString Title() const;
    QString Text() const;
    // At a point (global), or at the default place (bottom right of the screen) when X is 0.
    void ShowAt(int x, int y);
    QTimer* Timer() const { return FTimer; }
    // Notifiers alive.
    static int Count();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QLabel* FTitle;
    QLabel* FText;
    QTimer* FTimer = nullptr;
    bool FFreeQueued = false;
};

}  // namespace orvik
