// The browse buttons placed next to edit and combo boxes: a click shows the open, picture or
// folder dialog starting from what the bound box holds, and writes the choice back into it.
#pragma once

#include <QToolButton>

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;

namespace orvik {

struct TFileDialogParams;

class TqxCustomFileBitBtn : public QToolButton {
    Q_OBJECT
public:
    explicit TqxCustomFileBitBtn(QWidget* parent = nullptr);

    // Also add the chosen name to the bound combo's list (a drop-down list always gets it).
    bool IsAddToListAfterClick = false;
    int FilterIndex = 1;
    std::string Filter = "All files (*.*)|*.*";  // "caption|masks|..."
    std::function<void(TqxCustomFileBitBtn* sender)> OnAfterDialogExec;
    std::function<void(TqxCustomFileBitBtn* sender)> OnBeforeDialogExec;
    // Set: replaces all that a click does.
    std::function<void(TqxCustomFileBitBtn* sender)> OnClick;
    // The box the name is read from and written to; Combo wins when both are set.
    QComboBox* Combo = nullptr;
    QLineEdit* Edit = nullptr;
    // The name read before and chosen after the dialog; empty after a cancelled one.
    std::string FileName;
    // Whether the last click ended with a choice.
    bool Executed = false;
    // A dialog supplied from outside (its filter is then its own); null: one of the button's own.
    TFileDialogParams* ExternalDialog = nullptr;

    // What a click runs.
    void Click();

protected:
    // The name made absolute against the program's folder and expanded.
    static std::string AbsoluteName(const std::string& name);
    // Shows the dialog for Name; true with Chosen set.
    virtual bool RunDialog(const std::string& name, std::string& chosen) = 0;
    // Whether a click does anything at all.
    virtual bool CanClick() const { return true; }
    // The file dialog's start: folder and file name by the rules of the file buttons.
    void PrepareFileDialog(TFileDialogParams& dialog, const std::string& name) const;

private:
    void PutIntoCombo(const std::string& name);
};

// Opens a file.
class TqxChooseFileBitBtn : public TqxCustomFileBitBtn {
    Q_OBJECT
public:
    explicit TqxChooseFileBitBtn(QWidget* parent = nullptr) : TqxCustomFileBitBtn(parent) {}
    TFileDialogParams* OpenDialog() const { return ExternalDialog; }
    void SetOpenDialog(TFileDialogParams* dialog) { ExternalDialog = dialog; }

protected:
    bool RunDialog(const std::string& name, std::string& chosen) override;
};

// Opens a picture; does nothing without an Image.
class TqxChoosePictureBitBtn : public TqxCustomFileBitBtn {
    Q_OBJECT
public:
    explicit TqxChoosePictureBitBtn(QWidget* parent = nullptr) : TqxCustomFileBitBtn(parent) {}
    QLabel* Image = nullptr;

protected:
    bool CanClick() const override { return Image != nullptr; }
    bool RunDialog(const std::string& name, std::string& chosen) override;
};

// Chooses a folder.
class TqxChooseDirButton : public TqxCustomFileBitBtn {
    Q_OBJECT
public:
    explicit TqxChooseDirButton(QWidget* parent = nullptr) : TqxCustomFileBitBtn(parent) {}

protected:
    bool RunDialog(const std::string& name, std::string& chosen) override;
};

}  // namespace orvik
