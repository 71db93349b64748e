// The find-in-files dialog: the text (and replacement), the editor's search options, where to
// search (the project, the open files, a folder tree with masks), its settings in the user's
// settings file and the search histories kept for the rest of the run.
#pragma once

#include <QDialog>

#include <string>

#include "documents/search/search_engine.h"
#include "ui/findinfiles/find_in_files.h"

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace orvik {

class TqxComboBox;

class TFindInFilesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFindInFilesDlg(QWidget* parent = nullptr);
    ~TFindInFilesDlg() override;

    QLabel* TextToFindLabel;
    TqxComboBox* cmbSearchText;
    QCheckBox* chkReplace;
    TqxComboBox* cmbReplaceText;
    QGroupBox* cgrpOptions;
    QCheckBox* chkCase;
    QCheckBox* chkWholeWord;
    QCheckBox* chkRegExpr;
    QGroupBox* rgrpWhere;
    QRadioButton* rbWhere[3];
    QGroupBox* ogrpDirectory;
    QLabel* DirectoryLabel;
    TqxComboBox* cmbDir;
    QToolButton* btnDir;
    QLabel* FileMaskLabel;
    TqxComboBox* cmbFileMask;
    QCheckBox* chkSubDirs;
    QDialogButtonBox* ButtonPanel1;
    QPushButton* OKButton;
    QPushButton* CancelButton;

    int Where() const;
    void SetWhere(int where);

    void FormCreate();
    void rgrpWhereSelectionChanged();
    void chkReplaceClick();
    void OKButtonClick();
    // Saves the placement; with OK also the settings and the histories.
    void FormClose(bool ok);
    void done(int result) override;
};

// Reads the dialog: Flags 1 case, 2 whole words, 0x200 regular expressions, 0x20 replace.
bool GetFindOptions(TFindInFilesDlg& dialog, TFindScope& scope, TSynSearchOptions& flags);
// Shows the dialog modally; on OK starts the search with its scope and options.
void FindInFilesDialog(const std::string& searchText, bool replace);
// How the dialog is shown: unset, exec(); a test answers in its place (the dialog is made and
// filled, the answer is its modal result).
extern std::function<int(TFindInFilesDlg& dialog)> FindInFilesDialogExec;

// The in-memory histories of the search and replacement texts (comma text), for the rest of the run.
std::string& FindInFilesSearchHistory();
std::string& FindInFilesReplaceHistory();

}  // namespace orvik
