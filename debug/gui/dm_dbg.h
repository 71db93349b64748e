// TdmDbg: the debugger data module of the main window. It holds the Run and Debug actions with
// their image list, the run arguments and main file it runs, and the debug plug-in of the active
// document. The window answers whether the main file can be run or debugged; the run commands
// themselves come with the back-ends.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

namespace orvik {

class TAction;
class TActionList;
class TDebugSupportPlugin;
class TImageList;

class TdmDbg : public QObject {
    Q_OBJECT
public:
    explicit TdmDbg(QObject* owner = nullptr);
    ~TdmDbg() override;

    TImageList* ImageList() const { return FImages.get(); }
    TActionList* ActionList() const { return FActions; }
    TAction* actRun = nullptr;
    TAction* actDebug = nullptr;
    // Lists the debugged applications; hidden in this window.
    TAction* actDebugShowApps = nullptr;

    // Answers of the run target (unset: no).
    std::function<bool()> CanRunMainFile;
    std::function<bool()> CanDebugMainFile;
    // Runs before a run or debug session starts; false stops it.
    std::function<bool()> BeforeRun;

    std::string RunArgs;
    std::string MainFileName;
    TDebugSupportPlugin* DebugPlugin = nullptr;

    void UpdateActions();

private:
    std::unique_ptr<TImageList> FImages;
    TActionList* FActions = nullptr;
};

}  // namespace orvik
