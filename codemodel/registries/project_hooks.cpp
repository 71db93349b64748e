// The project model's hooks into the code model.
#include "codemodel/registries/project_hooks.h"

#include "foundation/core/shared_lock.h"

namespace orvik {

namespace {
std::shared_ptr<TCustomProject>& ActiveProject() {
    static auto* p = new std::shared_ptr<TCustomProject>;  // read by threads that may outlive statics
    return *p;
}
std::string& ProjectExt() {
    static auto* e = new std::string(".prj");
    return *e;
}
}  // namespace

std::shared_ptr<TCustomProject> GetActiveProject() {
    TSharedVarsLock lock;
    return ActiveProject();
}

void SetActiveProject(std::shared_ptr<TCustomProject> project) {
    std::shared_ptr<TCustomProject> old;
    {
        TSharedVarsLock lock;
        old = std::exchange(ActiveProject(), std::move(project));
    }
}

std::string GetProjectFileExt() {
    TSharedVarsLock lock;
    return ProjectExt();
}

void SetProjectFileExt(const std::string& ext) {
    TSharedVarsLock lock;
    ProjectExt() = ext;
}

}  // namespace orvik
