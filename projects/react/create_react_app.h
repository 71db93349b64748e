// The "CreateReactApp" project type and its plug-in: a debugging session of a page in such a
// project serves "src" and "node_modules" at the root URL and reloads on changes below "src".
#pragma once

#include <string>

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

// Registers the name as a project type and a plug-in.
void RegisterCreateReactApp();

}  // namespace orvik
