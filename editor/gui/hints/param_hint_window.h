// The parameter hint (call tip): a small frameless window above the caret that shows the signatures
// of the call at the caret with the current argument in bold and its description below. It knows no
// language: its owner answers three events with the lines, the argument index and the caret point.
// It wakes up when "(" or "," is typed in a bound editor and refreshes itself once, at the next idle
// moment, after every caret move, scroll, edit or focus change while it is active.
#pragma once

#include <QMetaObject>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "foundation/core/helpers.h"

class QPainter;

namespace orvik {

class TSourceEditor;

class TqxFuncParametersHint : public QWidget {
    Q_OBJECT
public:
    // Points are the editor's caret points: X the 1-based byte column in the line, Y the 1-based line.
    using TActivateEvent = std::function<void(TqxFuncParametersHint& sender, const TPoint& caretPoint)>;
    using TGetIndexEvent = std::function<void(TqxFuncParametersHint& sender, int& index, bool& hide)>;
    using TGetParamsEvent = std::function<void(TqxFuncParametersHint& sender, TPoint& point, bool& show)>;

    explicit TqxFuncParametersHint(QWidget* parent = nullptr);
    ~TqxFuncParametersHint() override;

    // One description per argument, filled by the owner; emptied on every activation change.
    std::vector<std::string> ArgDescriptions;
    // The hint text, one line per signature (beginning with "("), then the argument's description.
    std::vector<std::string> Lines;
    TActivateEvent OnActivate;
    TGetIndexEvent OnGetIndex;
    TGetParamsEvent OnGetParams;

    bool Active() const { return FActive; }
    TSourceEditor* Editor() const { return FEditor; }
    const std::vector<TSourceEditor*>& Editors() const { return FEditors; }
    int CurrentIndex() const { return FCurrentIndex; }
    int LineHeight() const { return FLineHeight; }
    bool IdleHooked() const { return FIdleRefreshId != 0; }
    bool ActivationScheduled() const { return FDeferredId != 0; }

    // Watches the typed characters of Editor (once per editor).
    void AttachEditor(TSourceEditor* editor);
    // Deactivates the hint when Editor is the current one and stops watching it.
    bool DetachEditor(TSourceEditor* editor);
    // Activates the hint for Editor at the next idle moment at which it is not active.
    void ScheduleActivate(TSourceEditor* editor);
    void Activate(TSourceEditor* editor);
    void SetActive(bool value);
    // Hiding the window deactivates the hint.
    void SetVisible(bool value) { setVisible(value); }
    void setVisible(bool visible) override;

    // The steps of the idle refresh.
    void Refresh();
    void UpdateArgument();
    void IdleRefresh();
    // Marks argument Index (from 0) in the signature lines and shows its description.
    void MarkArgument(int index);
    // Places the window above the caret line of Point (only while active).
    void ShowAt(const TPoint& point);
    // The editor's caret point.
    static TPoint CaretPoint(const TSourceEditor& editor);
    // Draws (Painter set) or measures the lines within MaxWidth; returns the size the text uses.
    QSize DrawText(QPainter* painter, int maxWidth) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void EditorCommand(TSourceEditor& editor, int command, const std::string& ch);
    void DeferredActivate();
    void CaretChanged();
    void RemoveIdleRefresh();
    void RequestNotifications();
    void ReleaseNotifications();
    void EditorDestroyed(QObject* editor);

    bool FActive = false;
    std::vector<TSourceEditor*> FEditors;
    std::vector<int> FHandlerIds;  // parallel to FEditors
    std::vector<QMetaObject::Connection> FDestroyed;  // parallel to FEditors
    TSourceEditor* FEditor = nullptr;
    TSourceEditor* FScheduled = nullptr;
    int FIdleRefreshId = 0;
    int FDeferredId = 0;
    int FCurrentIndex = -1;
    bool FDestroying = false;
    int FLineHeight = 0;
    std::vector<QMetaObject::Connection> FNotifications;
};

}  // namespace orvik
