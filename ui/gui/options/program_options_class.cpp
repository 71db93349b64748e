// The dialog class the main window runs: the options dialog with the code-tools and environment
// pages, until the program's own dialog puts itself in its place.
#include "ui/gui/options/app_env_frame.h"
#include "ui/gui/options/code_tools_frame.h"
#include "ui/gui/options/options_form.h"

namespace orvik {

namespace {

class TDefaultOptionsForm : public TCustomOptionsForm {
public:
    explicit TDefaultOptionsForm(QWidget* parent) : TCustomOptionsForm(parent) {
        AddOptionsFrame<TfmeCodeTools>();
        AddOptionsFrame<TAppEnvFrame>();
    }
};

QDialog* DefaultOptionsDialog(QWidget* parent) { return TCustomOptionsForm::Create<TDefaultOptionsForm>(parent); }

std::function<QDialog*(QWidget*)>& ProgramDialogClass() {
    static std::function<QDialog*(QWidget*)> f = DefaultOptionsDialog;
    return f;
}

}  // namespace

QDialog* CreateProgramOptionsDialog(QWidget* parent) { return ProgramDialogClass()(parent); }

void SetProgramOptionsDialogClass(std::function<QDialog*(QWidget*)> factory) {
    ProgramDialogClass() = factory ? std::move(factory) : DefaultOptionsDialog;
}

}  // namespace orvik
