#include "ui/gui/forms/about_form.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/core/identity.h"
#include "widgets/core/qt_text.h"

namespace orvik {

TAboutTexts& AboutTexts() {
    static TAboutTexts texts;
    return texts;
}

TCustomAboutForm::TCustomAboutForm(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutForm");
    setWindowTitle(ToQString("About " + AppTitle));
    FSummary = AppTitle;
    if (!AboutTexts().Version.empty()) FSummary += "\nVersion " + AboutTexts().Version;
    FSummary += "\n" + GetYearSpanText();
    if (!AboutTexts().Text.empty()) FSummary += "\n" + AboutTexts().Text;
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(ToQString(FSummary), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(box);
}

}  // namespace orvik
