// The run target of the main window: which file the Run and Debug commands work on (the active
// document, or a main file set explicitly), its marks on the tabs and on the Run and Debug
// actions, the Run and Debug drop-down menus filled from the file type's commands, the captions
// of the two buttons, and the window's answers to the debugger's events and session states.
//
// The window owns one TRunTarget and forwards to it from its own operations: see the README of
// this folder's parent (what the window calls).
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

class QMenu;
class QToolButton;

namespace orvik {

class TAction;
class TCustomChildFrame;
class TCustomDebugger;
struct TDebugEventData;
enum class TDebuggerState : uint8_t;
class TCustomMainForm;
class TdmDbg;
class TqxMenuItem;

struct TMainFileInfo {
    std::string FileName;
    bool CanRun = false;
    bool CanDebug = false;
    uint8_t FileType = 0;
    bool IsMain = false;
    TCustomChildFrame* Frame = nullptr;
};

// What the run target needs of window parts that come with later pieces; unset: nothing.
struct TRunTargetViewHooks {
    // Switches the window layout ("debug", or "" for the default one).
    std::function<void(const std::string& name)> SetLayout;
    // Shows the output window.
    std::function<void()> ShowOutputWindow;
};

// The run target's handlers of the menu items it builds.
enum class TRunMenuClick { Run, SetDefault };

class TRunTarget : public QObject {
    Q_OBJECT
public:
    TRunTarget(TCustomMainForm& window, TdmDbg& dbg);
    ~TRunTarget() override;

    TMainFileInfo& Info() { return FInfo; }
    TCustomMainForm& Window() const { return FWindow; }
    TdmDbg& Dbg() const { return FDbg; }
    TRunTargetViewHooks Hooks;

    // ---- the run target ----
    void SetRunTarget(TCustomChildFrame* frame, bool isMain, bool refresh);
    void SetActiveRunFile(const std::string& fileName, bool isMain, bool force);
    void RefreshRunTarget();
    void ClearMainFileInfo();
    TCustomChildFrame* GetMainFileChild() const { return FInfo.Frame; }
    // Under the window's frames lock (worker threads read it).
    std::string GetMainFileName();
    void SetMainFileName(const std::string& name) { SetActiveRunFile(name, true, true); }
    // Any thread: bit 0 runs UpdateRunCaptions, on the main thread (queued from others).
    void RequestRunCaptionsUpdate(int flags);
    void ResetTabImages();
    void ShowRunTabImage();
    void UpdateRunCaptions();
    // The image a tab shows; -1 for none.
    int TabImage(int tabIndex) const;

    // ---- the data module's handlers ----
    void DoBeforeRun();
    void RunButtonDropDown(QMenu* popup, bool noDebug, bool showPopup);
    int FillRunCommandMenu(QObject* menu, bool noDebug, bool skipAsking, TRunMenuClick onClick);
    void RunCommandClick(TqxMenuItem* item);
    void SetDefaultCommandClick(TqxMenuItem* item);
    void CustomizeRunCommandsClick();
    void CustomizeDebugEnginesClick();
    bool RunDropDownGuard() const { return FRunDropDownGuard; }
    // Keeps the button near 90 pixels wide by cutting or padding Caption.
    static void SetRunButtonCaption(QToolButton* button, const std::string& caption);

    // ---- the window's events ----
    // The frame was activated or deactivated (the window's ChildActivated / ChildDeactivated).
    void ChildActivated(TCustomChildFrame* frame);
    void ChildDeactivated(TCustomChildFrame* frame);
    void ChildCreated(TCustomChildFrame* frame);
    void ChildDestroying(TCustomChildFrame* frame);
    // After a successful save of Frame.
    void ChildSaved(TCustomChildFrame* frame);
    // A mouse press on tab TabIndex (before the tab bar handles it).
    void pc1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int tabIndex);
    void pc1DragDrop(const QPoint& pos);
    // The window's answer to a debug event (1 vetoes event 1); the stop's place comes in the event.
    intptr_t HandleDebugEvent(const TDebugEventData& data);
    // The same for the active debugger and its location now.
    intptr_t HandleDebugEvent(int code);
    // The debugger's session state changed (its run-time application event).
    void DebuggerStateChanged(TCustomDebugger* debugger, TDebuggerState state);
    // Application event 17 (project closing).
    void ProjectClosing();

    TAction* actActiveDocIsMain = nullptr;
    TAction* actSetActiveDocAsMain = nullptr;

    // The clock of the Ctrl + double-click window (tests replace it).
    static std::function<uint64_t()>& TickSource();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool SessionRunning() const;
    bool FrameCanRun(TCustomChildFrame* frame) const;
    bool FrameCanDebug(TCustomChildFrame* frame) const;
    uint8_t FrameFileType(TCustomChildFrame* frame) const;
    void SetActionImages(int debugImage, int runImage);
    void SetTabImage(TCustomChildFrame* frame, int image);
    void ChooseServerPath();
    void MarkExecutionLine(const TDebugEventData& data);

    TCustomMainForm& FWindow;
    TdmDbg& FDbg;
    TMainFileInfo FInfo;
    bool FRunDropDownGuard = false;
    QPointer<TqxMenuItem> FFileTypeMenu;
    uint64_t FCtrlClickTime = 0;
    int FCtrlClickTab = -1;
    int FStateEventId = 0;
};

}  // namespace orvik
