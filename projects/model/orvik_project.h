// The program's own project class: project files with the extension ".orvpr".
#pragma once

#include <memory>
#include <string>

#include "projects/model/custom_project.h"

namespace orvik {

class TOrvikProject : public TCustomProject {
public:
    using TCustomProject::TCustomProject;
};

class TOrvikProjectClass : public TCustomProjectClass {
public:
    std::shared_ptr<TCustomProject> Create(const std::string& fileName) override;
    std::string GetDefaultExt() override { return ".orvpr"; }
};

// Makes the program's own class the project class.
void SetOrvikProjectClass();

}  // namespace orvik
