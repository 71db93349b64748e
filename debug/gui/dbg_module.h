// The debugger data module: the Run and Debug actions with their toolbars and drop-down buttons,
// the "Run" menu, the image list the run-target marks come from, the run target's file name and
// run arguments, and the server path and mapping text of a served file.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

namespace orvik {

class TAction;
class TActionList;
class TDebugSupportPlugin;
class TImageList;
class TqxMenuItem;

// Images of the module's list that the run target uses.
inline constexpr int imgDebug = 0;
inline constexpr int imgRun = 11;
inline constexpr int imgDebugMain = 16;
inline constexpr int imgRunMain = 19;

class TdmDbg : public QObject {
    Q_OBJECT
public:
    explicit TdmDbg(QObject* owner = nullptr);
    ~TdmDbg() override;

    // Builds the two toolbars under Parent (a control bar or the window).
    void CreateToolBars(QWidget* parent);

    TImageList* ImageList() const { return FImages.get(); }
    TActionList* ActionList() const { return FActions; }
    TAction* actRun = nullptr;
    TAction* actDebug = nullptr;
    TAction* actStop = nullptr;
    TAction* actDebugShowApps = nullptr;
    TAction* actShowOutput = nullptr;
    // "mnuRun": the Run menu; the window puts it into its main menu.
    TqxMenuItem* mnuRun = nullptr;
    QToolBar* tbRun = nullptr;
    QToolBar* tbDebug = nullptr;
    QToolButton* btnRun = nullptr;
    QToolButton* btnDebug = nullptr;
    QMenu* pmRun = nullptr;
    QMenu* pmDebug = nullptr;

    // The file the next Run or Debug works on.
    std::string MainFileName;
    // The mode of the command that runs now (or ran last): Run (true) or Debug.
    bool NoDebug = true;
    // The Redirect Output switch: the program's output goes to the Output window.
    bool RedirOutput = false;
    // "URL=folder" or a bare URL: where a served file is served from.
    std::string ServerMapping;
    void SelectServerPath(const std::string& path) { FServerPath = path; }
    const std::string& ServerPath() const { return FServerPath; }
    // The run target's run arguments, edited while it is the target; SetRunArgs(nil) clears them.
    std::string RunArgs;
    void SetRunArgs(const std::string* args);
    bool HasRunArgs() const { return FHasRunArgs; }

    // The breakpoint gutter of the active document (the window sets it as documents activate).
    TDebugSupportPlugin* DebugPlugin = nullptr;

    // Asked by the actions' updates: whether the run target can run or be debugged.
    std::function<bool()> CanRunMainFile;
    std::function<bool()> CanDebugMainFile;
    // Called before every Run or Debug command: BeforeRun first (false stops the command), then
    // OnBeforeRun (the run target's).
    std::function<bool()> BeforeRun;
    std::function<void()> OnBeforeRun;
    // The drop-down part of a button (Popup, NoDebug: the Run button, ShowPopup false).
    std::function<void(QMenu* popup, bool noDebug, bool showPopup)> OnRunButtonDropDown;
    // actDebugShowApps: lists the running programs that can be debugged.
    std::function<void()> OnShowApps;
    // actShowOutput: shows the output window.
    std::function<void()> OnShowOutput;

    // Runs the selected command on MainFileName (Run) or starts a session (Debug).
    void ExecuteRun(bool noDebug);
    void UpdateActions();

private:
    std::unique_ptr<TImageList> FImages;
    TActionList* FActions = nullptr;
    std::string FServerPath;
    bool FHasRunArgs = false;
};

// The module of the main window (none before the window makes it).
TdmDbg* DbgModule();
void SetDbgModule(TdmDbg* module);

}  // namespace orvik
