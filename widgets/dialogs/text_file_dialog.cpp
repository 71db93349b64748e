// The text file dialog.
#include "widgets/dialogs/text_file_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>

#include "foundation/core/helpers.h"

namespace orvik {

bool EditTextFileDialog(const std::string& fileName, const std::string& caption) {
    std::string text;
    {
        std::ifstream in(fileName, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    QDialog dialog;
    dialog.setWindowTitle(QString::fromStdString(caption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QPlainTextEdit(&dialog);
    edit->setPlainText(QString::fromStdString(text));
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.resize(420, 360);
    if (dialog.exec() != QDialog::Accepted) return false;
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    const std::string result = edit->toPlainText().toStdString();
    out << result;
    if (!out) {
        ShowErrorBox("Cannot write " + fileName);
        return false;
    }
    return true;
}

}  // namespace orvik
