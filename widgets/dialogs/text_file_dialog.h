// The memo dialog: one multi-line box in which the user edits a list or a small text file, one
// entry per line; optionally sorted on OK and with an "Add" button whose handler supplies text.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace orvik {

using TMemoAddHandler = std::function<bool(std::string& text)>;

struct TMemoOptions {
    bool ShowAdd = false;
    bool SortLines = false;
    // Gets the memo's text; True replaces the memo's text with what it returns.
    TMemoAddHandler OnAdd;
    std::string Caption;
    // The file to edit, or empty.
    std::string FileName;
};
// The options record shared by the callers (MemoDialog's default).
TMemoOptions& MemoOptions();

class TfrmMemo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMemo(QWidget* parent = nullptr);
    QPlainTextEdit* Memo1;
    QPushButton* btnAdd;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    TMemoAddHandler OnAdd;
    void btnAddClick();
};

// True on OK. With a file the memo shows and saves the file (its encoding and line breaks kept,
// saved atomically; a file that does not exist yet is created when the memo holds text); a save
// that fails is reported and answers False. Without a file Text is shown and, on OK, receives the
// memo's text with surrounding blanks and control characters removed.
bool MemoDialog(std::string& text, const TMemoOptions& options = MemoOptions());

// Edits FileName with its lines sorted on OK.
bool EditTextFileDialog(const std::string& fileName, const std::string& caption);

// The value editors' text and text-file dialogs become these.
void InstallMemoValueDialogs();
void RemoveMemoValueDialogs();

}  // namespace orvik
