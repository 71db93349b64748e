// A browse button bound to a combo: the open dialog starts at the combo's text, the chosen file
// becomes its text (and, when asked, an entry of its list), then the owner hears of it.
#pragma once

#include <QToolButton>

#include <functional>
#include <string>

class QComboBox;

namespace orvik {

class TqxChooseFileBitBtn : public QToolButton {
    Q_OBJECT
public:
    explicit TqxChooseFileBitBtn(QWidget* parent = nullptr);

    QComboBox* Combo = nullptr;
    std::string Filter;  // "caption|masks|..."
    bool IsAddToListAfterClick = false;
    std::function<void(TqxChooseFileBitBtn* sender)> OnAfterDialogExec;

    // What a click runs; a test calls it with the answer of its own dialog.
    void ChooseFile();
    // Puts FileName into the combo as a click's dialog would have.
    void FileChosen(const std::string& fileName);
};

}  // namespace orvik
