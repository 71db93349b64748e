// The file-template dialogs: the chooser of a new document's template ("Templates"), the template
// properties dialog ("Add template" / "Edit template") and the page name dialog.
#pragma once

#include <QDialog>
#include <QIcon>

#include <functional>
#include <string>
#include <vector>

#include "ui/templates/template_manager.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace orvik {

class TqxVirtualStringTree;
class TqxChoosePictureBitBtn;
struct TPropTreeNode;

// The chooser on a template folder (the user's when SiteTemplateFolder is empty). On OK TemplateFile
// is the chosen template's full name and Attach the state of "Attach". Answers the modal result.
int ChooseTemplate(std::string& templateFile, bool& attach, const std::string& siteTemplateFolder);
// Runs the properties dialog as "Add template" for a template file and appends its record to the
// catalogue of SiteTemplateFolder (the user's when empty), with a new page when one was named.
bool AddTemplateFromFile(const std::string& templateFile, const std::string& siteTemplateFolder);
// The properties dialog on Record; NewPage is the page name typed that is not listed yet.
int EditTemplateProps(bool isNew, TTemplateRecord& record, std::string& newPage);
// "Add Page" or "Rename Page": the name entered, empty when cancelled.
std::string EditTemplatePage(bool isAdd, const std::string& pageName);
// A ".bmp" or ".ico" file as a 16 x 16 icon; a null icon when it is missing or cannot be loaded.
QIcon LoadTemplateImage(const std::string& fileName);

// The window's part: tests answer the dialogs here, and the main window takes a new default
// template (its FileName absolute) from the chooser's "Set default".
struct TTemplateDialogHooks {
    std::function<int(const std::string& folder, std::string& templateFile)> Choose;
    std::function<bool(const std::string& templateFile, const std::string& folder)> Properties;
    std::function<void(const TTemplateRecord& record)> DefaultTemplateChanged;
};
TTemplateDialogHooks& TemplateDialogHooks();

class TfrmChooseTemp : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChooseTemp(const std::string& siteTemplateFolder, QWidget* parent = nullptr);
    ~TfrmChooseTemp() override;

    static TfrmChooseTemp* Current();  // the chooser that is open, none when none

    // State.
    int CurrentPage = -1;
    std::vector<TTemplateRecord> Records;
    std::vector<std::string> IconFiles;
    std::vector<QIcon> ImageList1;  // the first two are the list's own
    std::string TemplateFolder;

    // Controls.
    TqxVirtualStringTree* tv1 = nullptr;
    QTreeWidget* lv = nullptr;
    QLineEdit* EditDesc = nullptr;
    QRadioButton* rbtnCopy = nullptr;
    QRadioButton* rbtnInherit = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnDefault = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnCancel = nullptr;
    QAction* actAdd = nullptr;
    QAction* actDelete = nullptr;
    QAction* actRename = nullptr;
    QAction* actEditTemp = nullptr;
    QAction* actDelTemp = nullptr;

    // The page names of the tree, in order.
    std::vector<std::string> PageNames() const;
    // The record number of the selected template, -1 when none.
    int SelectedRecord() const;
    void SelectPage(int page);

    void actAddExecute();
    void actRenameExecute();
    void actDeleteExecute();
    void actEditTempExecute();
    void actDelTempExecute();
    void btnDefaultClick();
    void btnEditClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    void FormClose();
    void FillList(int page);
    void tv1FocusChanged(TPropTreeNode* node);
    void lvSelectItem();
    void UpdateActions();
    int IconIndex(const std::string& imageFile);
    TPropTreeNode* AddPageNode(const std::string& name);

    bool FShown = false;
    bool FCatalogueOk = true;
    bool FPagesOk = true;
};

class TfrmEditTempProp : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditTempProp(QWidget* parent = nullptr);
    QLineEdit* EditTitle = nullptr;
    QLineEdit* EditDesc = nullptr;
    QComboBox* cmbPage = nullptr;
    QLineEdit* EditAuthor = nullptr;
    QLineEdit* EditPath = nullptr;
    QLineEdit* EditImage = nullptr;
    TqxChoosePictureBitBtn* btnChoosePicture = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    void EditImageChange();
    // The record being edited: what OK would make of it must fit its fields uncut.
    const TTemplateRecord* Original = nullptr;
    // The edited record's texts as the boxes hold them.
    void ApplyTo(TTemplateRecord& record) const;

protected:
    void done(int result) override;
};

class TfrmEditTempPage : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditTempPage(QWidget* parent = nullptr);
    QLineEdit* Edit = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

}  // namespace orvik
