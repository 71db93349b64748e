#include "projects/gui/orvik_project_hooks.h"

#include <atomic>

#include "codemodel/parsing/parse_hooks.h"
#include "documents/frames/main_form.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/definitions_check.h"
#include "projects/items/project_item.h"
#include "projects/model/orvik_project.h"
#include "widgets/actions/action_list.h"

#include <QTimer>

namespace orvik {

void InstallOrvikProjectHooks() {
    ProjectItemImageHooks().ActionImage = [](const std::string& name) {
        IMainForm* form = MainForm();
        std::vector<TActionList*>* lists = form ? form->GetActionLists() : nullptr;
        if (lists)
            for (TActionList* list : *lists)
                if (TAction* a = list ? list->Find(name) : nullptr) return a->ImageIndex;
        return -1;
    };
    PauseEditorServicesHook() = [] {
        if (frmCommonChild && frmCommonChild->CheckTimer) frmCommonChild->CheckTimer->stop();
        if (RunningDefinitionsCheck()) CheckStopRequested = true;
    };
}

void RemoveOrvikProjectHooks() {
    ProjectItemImageHooks().ActionImage = nullptr;
    PauseEditorServicesHook() = nullptr;
}

}  // namespace orvik
