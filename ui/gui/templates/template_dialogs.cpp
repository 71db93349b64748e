#include "ui/gui/templates/template_dialogs.h"

#include "widgets/dialogs/file_dialogs.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik {

TTemplateDialogHooks& TemplateDialogHooks() {
    static TTemplateDialogHooks hooks;
    return hooks;
}

int ChooseTemplate(const std::string& folder, std::string& templateFile) {
    if (TemplateDialogHooks().Choose) return TemplateDialogHooks().Choose(folder, templateFile);
    return ExecOpenFileDialog(templateFile, false, folder, "New From Template") ? 1 : 0;
}

bool EditTemplateProperties(const std::string& templateFile, const std::string& folder) {
    if (TemplateDialogHooks().Properties) return TemplateDialogHooks().Properties(templateFile, folder);
    return ShowMessageDlg("Save the template as\n" + templateFile + "?", mtConfirmation, mbYesNo) == mrYes;
}

}  // namespace orvik
