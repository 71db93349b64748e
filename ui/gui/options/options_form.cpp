#include "ui/gui/options/options_form.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace orvik {

TCustomOptionsForm::TCustomOptionsForm(QWidget* parent) : QDialog(parent) {
    setObjectName("OptionsForm");
    setWindowTitle("Options");
    auto* layout = new QVBoxLayout(this);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

bool TCustomOptionsForm::SelectPage(const std::string&) { return false; }

}  // namespace orvik
