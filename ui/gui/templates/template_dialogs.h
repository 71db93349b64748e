// The template dialogs of the window: choosing the template of a new document, and confirming
// where a document is saved as a template.
#pragma once

#include <functional>
#include <string>

namespace orvik {

// The template choice: an open dialog on Folder (the user's template folder). Answers 1 (OK) with
// the chosen file, 0 when cancelled.
int ChooseTemplate(const std::string& folder, std::string& templateFile);
// The template properties: a confirmation showing the path; true when the template may be written.
bool EditTemplateProperties(const std::string& templateFile, const std::string& folder);

// The dialog classes by their names.
struct TfrmChooseTemp {
    static int Execute(const std::string& folder, std::string& templateFile) { return ChooseTemplate(folder, templateFile); }
};
struct TfrmEditTempProp {
    static bool Execute(const std::string& templateFile, const std::string& folder) {
        return EditTemplateProperties(templateFile, folder);
    }
};

// Tests answer the dialogs here.
struct TTemplateDialogHooks {
    std::function<int(const std::string& folder, std::string& templateFile)> Choose;
    std::function<bool(const std::string& templateFile, const std::string& folder)> Properties;
};
TTemplateDialogHooks& TemplateDialogHooks();

}  // namespace orvik
