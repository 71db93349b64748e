// The New Project dialog: a name, a location with its history (ending in the project's own folder
// while "Create Folder" is checked), a type from the registered wizards, or a temporary folder
// project; NewProjectDialog makes the folder and has the type's wizard write the project text.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace orvik {

class TqxComboBox;
class TqxChooseDirButton;
class TqxCustomFileBitBtn;

inline constexpr const char* rsFileOrFolderExists = "File or folder \"%s\" is already exists.";

class TNewProjectForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewProjectForm(QWidget* owner = nullptr);
    ~TNewProjectForm() override;

    // The settings section and the default parent folder of new projects.
    static constexpr const char* SectionName = "TNewProjectForm";
    static std::string DefaultDir();

    void TypeChanged();
    void edNameChange();
    void chkCreateDirClick();
    void chkTempClick();
    void btnDirAfterDialogExec(TqxCustomFileBitBtn* sender);

    std::string Name() const;
    std::string Location() const;
    void SetLocation(const std::string& dir);
    std::string TypeName() const;

    QLabel* lblName;
    QLineEdit* edName;
    QLabel* lblDir;
    TqxComboBox* cmbDir;
    TqxChooseDirButton* btnDir;
    QLabel* lblType;
    QComboBox* cmbType;
    QCheckBox* chkCreateDir;
    QCheckBox* chkTemp;
    QDialogButtonBox* ButtonPanel1;

    std::string DefaultName;
    std::string LastName;
    bool TempHandler = true;

    void done(int result) override;

private:
    void FormCreate();
    void FormClose(bool ok);
};

// FileName on entry: empty, or an existing file or folder to make a project of. True with
// FileName the project file to write, JsonText its text and WorkingDir the folder of a temporary
// project (empty otherwise); False with JsonText empty (and FileName empty after a failure).
bool NewProjectDialog(std::string& fileName, std::string& jsonText, std::string& workingDir);

}  // namespace orvik
