// The completion list window (the shown entries, painted row by row, no widget per entry) and its
// caption companion, a window that may sit directly above the list.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

class QScrollBar;

namespace orvik {

class TqxCodeCompletion;
class TqxCompletionForm;

class TCustomCaptionForm : public QWidget {
    Q_OBJECT
public:
    explicit TCustomCaptionForm(QWidget* owner = nullptr);
    // The list window it belongs to.
    QPointer<TqxCompletionForm> ListForm;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

class TqxCompletionForm : public QWidget {
    Q_OBJECT
public:
    explicit TqxCompletionForm(TqxCodeCompletion* completion);
    ~TqxCompletionForm() override;

    TqxCodeCompletion* Completion;
    QPointer<TCustomCaptionForm> Companion;
    bool ShowCompanion = false;
    std::string EndOfTokenChars;
    // Cleared before each row is painted; an owner may show it as a hint.
    std::string HintText;
    // The validation of the list (the controller replaces the pack's own).
    std::function<void(const std::string& keyChar, Qt::KeyboardModifiers shift)> OnValidate;
    // A typed character that does not end the token (the pack types it into the editor).
    std::function<void(const std::string& key)> OnKeyPress;

    void SetCompanion(TCustomCaptionForm* form);
    // Places the list for the screen point below the caret line.
    void PlaceAt(int x, int y);
    void PlaceCompanion();
    int RowHeight() const;
    int TopIndex() const { return FTopIndex; }
    // Sets the size from the controller's width and lines and shows the selected row.
    void UpdateLayout();
    // Repaints and keeps the selected row in view.
    void PositionChanged();
    // The row at a point of the window; -1 for none.
    int RowAt(const QPoint& p) const;

    // Returns true when the key was handled.
    bool KeyDown(int key, Qt::KeyboardModifiers shift);
    void UTF8KeyPress(const std::string& key, Qt::KeyboardModifiers shift);
    // Hides the list unless the companion is visible.
    void Deactivate();
    // Gives the focus to this window or to the companion.
    void FocusWindow(QWidget& w);
    // After a resize (the visible lines recounted) and on showing: the companion follows.
    void DoOnResize();
    void DoShow();
    // The right button does not reach the list: the selection stays for the option menu.
    void MouseDown(Qt::MouseButton button, const QPoint& p);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    bool PackKeyDown(int key, Qt::KeyboardModifiers shift);
    void OnFocusChanged(QWidget* old, QWidget* now);
    void ScrollTo(int top);

    QScrollBar* FScrollBar = nullptr;
    int FTopIndex = 0;
    // Set while the list or its companion is being given the focus: an activation of another window
    // that was asked for earlier (the editor's, when the list closed just before) does not close it.
    bool FAwaitingFocus = false;
};

// The character that Alt with Key types (Space, "=", ",", "."); 0 for other keys.
char AltKeyToChar(int key);

}  // namespace orvik
