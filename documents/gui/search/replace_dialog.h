// The Find/Replace dialog every editor shares, and the commands around it: showing it for an
// editor, repeating the last search, asking before each replacement, telling a failed search.
#pragma once

#include <QDialog>
#include <QPoint>

#include <functional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace orvik {

class TqxComboBox;
class TSourceEditor;

// Modal results of the dialog: OK 1, Cancel 2, Replace All 10.
class TTextReplaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTextReplaceDialog(QWidget* parent = nullptr);
    ~TTextReplaceDialog() override;

    // Switches between the Find and the Replace form.
    void SetReplaceMode(bool value);
    void done(int result) override;

    QPushButton* btnReplaceAll;
    QCheckBox* chkPromptOnRep;
    QCheckBox* chkReplaceWith;
    TqxComboBox* cmbReplaceText;
    QGroupBox* grbOptions;
    QCheckBox* chkCase;
    QCheckBox* chkWholeWord;
    QCheckBox* chkSelected;
    QGroupBox* gbOrigin;
    QLabel* Label1;
    QRadioButton* optFromCursor;
    QRadioButton* optEntireScope;
    QGroupBox* rgrDirection;
    QRadioButton* opt1;
    QRadioButton* opt2;
    TqxComboBox* cmbSearchText;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QCheckBox* chkRegExpr;
    bool ReplaceMode = false;

private:
    // Saves the placement and the histories when the dialog closes.
    void FormCloseQuery(int result);
};

// Shows the dialog for Editor; when the user accepts with a search text, runs the search.
// True when the user accepted.
bool ShowSearchDialog(bool replace, TSourceEditor* editor);
// Repeats the last search; Reverse turns the stored direction round for this search only.
// Returns the editor's count (-1 when the search raised).
int SearchAgain(TSourceEditor* editor, bool reverse, bool replaceAll);
// The editor's replace prompt: the confirmation dialog beside the match at Line and Column (both
// from 1). 0 cancel, 1 skip, 2 replace, 3 replace all.
int ConfirmReplace(TSourceEditor* editor, const std::string& searchText, const std::string& replaceText, int line,
                   int column);

}  // namespace orvik
