// The program's own project class: project files with the extension ".orvpr" that keep the Redirect
// Output switch, the script hosts chosen per language and the ten global bookmarks, save themselves
// every two minutes, refuse to switch while a debugging session will not stop, and count
// breakpoint changes as changes of the project.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "projects/model/custom_project.h"

namespace orvik {

class TOrvikProject : public TCustomProject {
public:
    explicit TOrvikProject(const std::string& fileName);
    ~TOrvikProject() override;

    int GetImageIndex() override;
    TItemImages GetImages() override { return TItemImages::MainWindow; }
    void SaveToConfig(TJSONConfig& config) override;
    void LoadFromConfig(TJSONConfig& config) override;
    void Opened() override;
    void DocumentSaved(TCustomChildFrame* frame) override;
    void DocumentReloaded(TCustomChildFrame* frame) override;

    // The auto-save interval of every project of the program (ms).
    static constexpr int32_t AutoSaveMs = 120000;

private:
    bool FBreakpointHandler = false;
};

class TOrvikProjectClass : public TCustomProjectClass {
public:
    bool CanOpen(const std::string& fileName, bool isNew) override;
    std::shared_ptr<TCustomProject> Create(const std::string& fileName) override;
    std::string GetDefaultExt() override { return ".orvpr"; }
    bool OpenDefaultProject() override;
};

// Makes the program's own class the project class.
void SetOrvikProjectClass();

// What the window installs for a project switch: stop the shared editor services' periodic timer
// and ask a running definitions check to cancel. Unset: nothing.
std::function<void()>& PauseEditorServicesHook();

// The messages of a refused switch.
inline constexpr const char* rsStopDebugging = "Stop Debugging?";
inline constexpr const char* rsTerminateDebugger = "Terminate Debugger";

}  // namespace orvik
