// The debugger data module: every run, debug, stepping, breakpoint and debug-window action with
// their toolbars and the Run menu, the two history boxes (run arguments, web-server mappings) kept
// per project, RunOrDebug (the one place a session starts or goes on from the user interface) and
// the manager's output handlers that feed the Output window.
#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <string>
#include <memory>

class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

namespace orvik {

class TAction;
class TActionList;
class TCustomDebugger;
class TDebugSupportPlugin;
class TImageList;
class TJSONConfig;
class TqxComboBox;
class TqxMenuItem;

// Images of `imglActions`.
inline constexpr int imgDebug = 0;
inline constexpr int imgStepOver = 1;
inline constexpr int imgStepInto = 2;
inline constexpr int imgStepOut = 3;
inline constexpr int imgGotoCursor = 4;
inline constexpr int imgPause = 5;
inline constexpr int imgBreakExec = 6;
inline constexpr int imgToggleBreakpoint = 7;
inline constexpr int imgClearBreakpoints = 8;
inline constexpr int imgRun = 11;
inline constexpr int imgRedirOutput = 12;
inline constexpr int imgDebugMain = 16;
inline constexpr int imgRunMain = 19;

// What the module needs of the window that owns it (debug/gui cannot reach the shell): the
// debugger windows it makes on demand and the dock manager's operations on them, the active
// document, and the run target. Unset: the least answer (no window, not shown, nothing done).
struct TDbgWindowHooks {
    // Makes "frmLocals", "frmWatch", "frmOutput" or "frmDbgApps" (owned by the window).
    std::function<QWidget*(const std::string& name)> CreateWindow;
    std::function<void(QWidget* window)> ToggleWindow;
    std::function<bool(QWidget* window)> IsWindowShown;
    std::function<void(QWidget* window, bool activate)> ShowWindow;
    // The active document's file name (empty without one).
    std::function<std::string()> ActiveFileName;
    // Makes FileName the run target (Pinned: as the main file), even when it already is.
    std::function<void(const std::string& fileName, bool pinned)> SetActiveRunFile;
};

class TdmDbg : public QObject {
    Q_OBJECT
public:
    explicit TdmDbg(QObject* owner = nullptr);
    ~TdmDbg() override;

    TDbgWindowHooks Hooks;

    TImageList* ImageList() const { return imglActions.get(); }
    TActionList* ActionList() const { return actlDebug; }
    TActionList* actlDebug = nullptr;
    TAction* actDebug = nullptr;
    TAction* actDebugRun = nullptr;
    TAction* actDebugRunAlt = nullptr;
    TAction* actDebugRun1 = nullptr;
    TAction* actDebugRun1Alt = nullptr;
    TAction* actDebugRefresh = nullptr;
    TAction* actDebugStepOver = nullptr;
    TAction* actDebugStepInto = nullptr;
    TAction* actDebugStepOut = nullptr;
    TAction* actDebugGotoCursor = nullptr;
    TAction* actDebugBreakExec = nullptr;
    TAction* actToggleBreakpoint = nullptr;
    TAction* actClearAllBreakpoints = nullptr;
    TAction* actDebugShowApps = nullptr;
    TAction* actDebugLocals = nullptr;
    TAction* actDebugWatch = nullptr;
    TAction* actDebugRedirOutput = nullptr;
    TAction* actDebugOutput = nullptr;
    TAction* actDebugPause = nullptr;

    TqxComboBox* RunArgsCombo = nullptr;
    TqxComboBox* ServerPathCombo = nullptr;
    QToolButton* DebugButton = nullptr;
    QToolButton* RunButton = nullptr;
    QMenu* RunDropDownMenu = nullptr;
    QMenu* DebugDropDownMenu = nullptr;
    QToolBar* ToolBarDebug = nullptr;
    QToolBar* ToolBarRun = nullptr;
    // The item BuildRunMenu made.
    TqxMenuItem* mnuRun = nullptr;

    // The mode of the last run request: True = run without debugging.
    bool LastNoDebug = false;
    // The breakpoint gutter of the active editor (set and cleared by the window).
    TDebugSupportPlugin* DebugPlugin = nullptr;
    std::function<bool()> OnCanDebug;
    std::function<bool()> OnCanRun;
    std::function<void(QObject* sender, bool& cancel)> OnBeforeRun;
    // Fills Menu with the run (NoDebug) or debug commands of the current file; Popup shows it.
    std::function<void(QMenu* menu, bool noDebug, bool popup)> OnRunMenu;
    // The file a new session starts (the window's OnBeforeRun writes it).
    std::string MainFile;
    bool IgnoreServerPath = false;
    bool InServerUrlChange = false;
    bool ServerUrlMode = false;

    // The debugger windows the module made (the Output window is the global frmOutput).
    QPointer<QWidget> frmLocals;
    QPointer<QWidget> frmWatch;
    QPointer<QWidget> frmDbgApps;

    // ---- operations ----
    void RunOrDebug(bool noDebug, bool stepFirst);
    // "ToolBarDebug" and "ToolBarRun", in this order.
    std::array<QToolBar*, 2> CreateToolbars(QObject* owner, QWidget* parent);
    // Adds the debug windows to ViewItem and inserts the Run menu into Menu at Index.
    TqxMenuItem* BuildRunMenu(QObject* menu, int index, QObject* viewItem);
    std::string GetRunArgs() const;
    void SetRunArgs(const std::string& args);
    std::string GetRunArgsHistory() const;
    void SetRunArgsHistory(const std::string& commaText);
    // The run target's own arguments: the box edits a copy of them while it is the target (null:
    // no target, the box is cleared).
    void SetRunArgs(const std::string* args);
    bool HasRunArgs() const { return FHasRunArgs; }
    std::string GetServerText() const;
    void SelectServerPath(const std::string& fileName);
    void AddServerPath(const std::string& newMapping, const std::string& oldMapping);
    static std::string GetWebServerJson(const std::string& serverPath, const std::string& value);
    void SetServerUrlMode(bool value);
    void ServerComboChange();

    // The manager's output handlers.
    int DoAddLine(const std::string& line, TCustomDebugger* debugger, bool continued);
    void DoClearOutput();
    void OnConsoleShow();

    // Application events 19, 16, 27 and 18.
    void LoadProjectSettings(TJSONConfig& config);
    void SaveProjectSettings(TJSONConfig& config);
    void CommitServerText();
    // Adds the box's text to its history; a new entry marks the project modified.
    void AddTextToHistory(TqxComboBox* combo);
    void MarkProjectModified();
    void ResetServerUrlMode() { ServerUrlMode = false; }

    // Runs every action's update handler.
    void UpdateActions();
    void UpdateFormsView();

private:
    void ToggleDebugWindow(QPointer<QWidget>& window, const char* name);
    void StepExecute(TAction* action);

    std::unique_ptr<TImageList> imglActions;
    bool FHasRunArgs = false;
};

// The module of the main window (none before the window makes it).
TdmDbg* DbgModule();
void SetDbgModule(TdmDbg* module);
inline TdmDbg* dmDbg() { return DbgModule(); }

}  // namespace orvik
