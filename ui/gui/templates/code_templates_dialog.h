// The code templates dialog ("Code Templates"): the templates of each language, one ".tm" file per
// language in the user's template folder, edited here and inserted into an editor.
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;

namespace orvik {

class TqxAutoComplete;
class TSourceEditor;
class TqxSynEdit;
class TSynCustomHighlighter;

class TfrmTemp : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTemp(QWidget* parent = nullptr);
    ~TfrmTemp() override;

    // Controls.
    QComboBox* cmbHL = nullptr;
    QGroupBox* grpTemplates = nullptr;
    QListWidget* lstTemplates = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDelete = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edComment = nullptr;
    QWidget* pnlEditor = nullptr;
    QPushButton* btnInsert = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnCancel = nullptr;
    QSplitter* Splitter = nullptr;

    // State.
    bool Updating = false;
    int EditedIndex = -1;
    std::string SectionName = "frmTemp";
    TSourceEditor* TargetEditor = nullptr;
    TqxSynEdit* TemplateEditor = nullptr;
    int ShownLanguage = -1;  // the language whose templates the list shows

    // One entry per language, in list order; the collection is loaded when first shown.
    struct TTemplateFile {
        std::string FileName;  // configuration name + ".tm"
        std::unique_ptr<TqxAutoComplete> Templates;
        bool Unusable = false;  // could not be read or parsed: never written
    };
    std::vector<TTemplateFile> TemplateFiles;
    std::vector<std::unique_ptr<TSynCustomHighlighter>> Highlighters;  // in list order

    // The collection of the selected language (none before one is shown).
    TqxAutoComplete* Templates() const;
    // The template folder's file of a language entry.
    std::string TemplateFileName(int language) const;

    void SetTargetEditor(TSourceEditor* editor);

    void cmbHLSelect();
    void lstTemplatesSelectionChange();
    void TemplateChanged();
    void btnAddClick();
    void btnDeleteClick();
    void btnInsertClick();
    void btnApplyClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void StoreEdited();
    bool SaveAll();
    std::string ItemText(int index) const;
    void LoadLanguage(int language);
    void FormDestroy();
};

// Opens the dialog; with an editor "Insert" is offered and writes into it. Modal: waits and frees
// it; otherwise it is shown and frees itself when closed. The editor gets the focus back.
void ShowCodeTemplates(TSourceEditor* editor, bool modal);
// The main window's "Code Templates All..." opens the dialog for its editor.
void InstallCodeTemplates();

}  // namespace orvik
