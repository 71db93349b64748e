#include "widgets/controls/choose_file_button.h"

#include <QComboBox>

#include "widgets/dialogs/file_dialogs.h"

namespace orvik {

TqxChooseFileBitBtn::TqxChooseFileBitBtn(QWidget* parent) : QToolButton(parent) {
    setText("...");
    connect(this, &QToolButton::clicked, this, [this] { ChooseFile(); });
}

void TqxChooseFileBitBtn::ChooseFile() {
    std::string fileName;
    const std::string start = Combo ? Combo->currentText().toStdString() : std::string();
    if (!ExecOpenFileDialog(fileName, false, start, std::string(), 0, std::string(), Filter)) return;
    FileChosen(fileName);
}

void TqxChooseFileBitBtn::FileChosen(const std::string& fileName) {
    if (Combo) {
        const QString name = QString::fromStdString(fileName);
        if (IsAddToListAfterClick && Combo->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
            Combo->addItem(name);
        if (Combo->isEditable())
            Combo->setEditText(name);
        else
            Combo->setCurrentIndex(Combo->findText(name));
    }
    if (OnAfterDialogExec) OnAfterDialogExec(this);
}

}  // namespace orvik
