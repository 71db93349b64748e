#include "ui/gui/templates/template_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "widgets/core/qt_text.h"

namespace orvik {

TTemplateDialogHooks& TemplateDialogHooks() {
    static TTemplateDialogHooks hooks;
    return hooks;
}

int ChooseTemplate(const std::string& folder, std::string& templateFile) {
    if (TemplateDialogHooks().Choose) return TemplateDialogHooks().Choose(folder, templateFile);
    QString file = QFileDialog::getOpenFileName(QApplication::activeWindow(), "New From Template", ToQString(folder));
    if (file.isEmpty()) return 0;
    templateFile = ToStdString(file);
    return 1;
}

bool EditTemplateProperties(const std::string& templateFile, const std::string& folder) {
    if (TemplateDialogHooks().Properties) return TemplateDialogHooks().Properties(templateFile, folder);
    return QMessageBox::question(QApplication::activeWindow(), "Save As Template",
                                 ToQString("Save the template as\n" + templateFile + "?")) == QMessageBox::Yes;
}

}  // namespace orvik
