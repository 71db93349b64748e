// The "CreateReactApp" project type, its plug-in and its wizard: a debugging session of a page in
// such a project serves "src" and "node_modules" at the root URL and reloads on changes below
// "src"; the wizard makes the project with the create-react-app generator.
#pragma once

#include <string>

#include "projects/plugins/package_managers.h"
#include "projects/types/project_types.h"

namespace orvik {

class TCreateReactAppProject : public TCustomProjectType {
public:
    using TCustomProjectType::TCustomProjectType;
};

class TCreateReactAppPlugin : public TCustomProjectPlugin {
public:
    TCreateReactAppPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents);
    ~TCreateReactAppPlugin() override;

private:
    void DebuggerStateChanged(void* data);
};

// Runs the generator for the new project's folder and gives the project the development server's
// address for debugging.
class TCreateReactAppWizard : public TNpmProjectWizard {
public:
    TCreateReactAppWizard(const std::string& typeName, const std::string& fileName, const std::string& workingDir);
    bool Execute(std::string& jsonText) override;
};

// The development server's address a new project gets.
inline constexpr const char* CreateReactAppServerUrl = "http://localhost:3000/";

// Registers the name as a project type, a plug-in and a wizard.
void RegisterCreateReactApp();

}  // namespace orvik
