#include "projects/model/orvik_project.h"

namespace orvik {

std::shared_ptr<TCustomProject> TOrvikProjectClass::Create(const std::string& fileName) {
    auto project = std::make_shared<TOrvikProject>(fileName);
    project->FClass = this;
    return project;
}

void SetOrvikProjectClass() {
    if (dynamic_cast<TOrvikProjectClass*>(&GetProjectClass())) return;
    SetProjectClass(std::make_shared<TOrvikProjectClass>());
}

}  // namespace orvik
