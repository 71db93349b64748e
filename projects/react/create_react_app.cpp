// The create-react-app project type and plug-in.
#include "projects/react/create_react_app.h"

#include "codemodel/filetypes/file_types.h"
#include "codemodel/projects/project_events.h"
#include "debug/actions/server_paths.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "foundation/core/app_events.h"
#include "foundation/files/files.h"

namespace orvik {

namespace {
// Shared by the project type, plug-in and wizard registrations, and used as the plug-in's name
// when the constructor is given an empty one.
constexpr const char* kName = "CreateReactApp";
}  // namespace

TCreateReactAppPlugin::TCreateReactAppPlugin(const std::string& name, TCustomProject* project, bool persist,
                                             bool hookEvents)
    : TCustomProjectPlugin(name.empty() ? std::string(kName) : name, project, persist, hookEvents) {
    // The callback captures this and is registered under this as owner, which is the key the
    // destructor uses to remove it.
    RegisterAppEvent(DebuggerStateEvent(),
                     AppEventProc(this, "DebuggerState", [this](void* data, bool&, int&) { DebuggerStateChanged(data); }));
}

TCreateReactAppPlugin::~TCreateReactAppPlugin() { UnregisterAppEventObject(this); }

void TCreateReactAppPlugin::DebuggerStateChanged(void* data) {
    auto* state = static_cast<TDebuggerStateData*>(data);
    // Acts only in the Prepared state; other state changes, and data without a debugger, leave the
    // session untouched.
    if (!state || !state->Debugger || state->State != TDebuggerState::Prepared) return;
    TCustomDebugger* debugger = state->Debugger;
    // Pages only: html, asp and php documents.
    const uint8_t fileType = GetFileTypeByName(debugger->MainFile, false);
    if (fileType < 3 || fileType > 5) return;
    const std::string projectDir = GetProjectRootFolder();
    if (projectDir.empty()) return;
    const std::string base = IncludeTrailingPathDelimiter(projectDir) + "src/";
    // Existing source paths are dropped before the two new ones are added; clearing later would
    // remove these too. Both use an empty URL prefix, so for a project in "/p" the folders
    // "/p/src/" and "/p/node_modules/" share the root URL.
    debugger->ClearSourcePaths();
    debugger->SetServerRoot(base);
    debugger->AddSourcePath("", base);
    debugger->AddSourcePath("", IncludeTrailingPathDelimiter(projectDir) + "node_modules/");
    debugger->SetWatching(true);
}

TCreateReactAppWizard::TCreateReactAppWizard(const std::string& typeName, const std::string& fileName,
                                             const std::string& workingDir)
    : TNpmProjectWizard(typeName, fileName, workingDir) {
    ToolName = "create-react-app";
}

bool TCreateReactAppWizard::Execute(std::string& jsonText) {
    if (!TNpmProjectWizard::Execute(jsonText)) return false;
    // The text is a list of JSON members without outer braces, so a comma is needed only when the
    // base wizard has already written some.
    if (!jsonText.empty()) jsonText += ",";
    // The same address is passed for both arguments.
    jsonText += GetWebServerJson(CreateReactAppServerUrl, CreateReactAppServerUrl);
    return true;
}

void RegisterCreateReactApp() {
    RegisterProjectType(kName, &MakeProjectType<TCreateReactAppProject>);
    RegisterProjectPlugin(kName, ProjectPluginClass<TCreateReactAppPlugin>());
    RegisterProjectWizard(kName, &MakeProjectWizard<TCreateReactAppWizard>);
}

}  // namespace orvik
