// The encoding dialog: a file's bytes shown through any encoding the program can convert, and
// rewritten in one of the four Unicode forms.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "foundation/files/encodings.h"

class QListWidget;
class QPushButton;
class QSplitter;

namespace orvik {

class TqxSynEdit;

class TfrmEncoding : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEncoding(QWidget* parent = nullptr);
    ~TfrmEncoding() override;

    // Selects the entry named Name and shows the bytes through it; an unknown name leaves
    // Encoding "utf8" and the selection as it was.
    void SelectEncoding(const std::string& name);
    // The Unicode forms other than Encoding, the first one selected.
    void FillTargets(const std::string& encoding);

    QPushButton* btnConvert;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QListWidget* lst1;
    QListWidget* lst2;
    QWidget* Panel1;
    QWidget* pnlEditor;
    QSplitter* Splitter1;

    int TopLine = 0;
    std::string FileName;
    std::string RawText;
    std::string ShownText;
    std::string Encoding;
    std::vector<std::string> TargetNames;
    TqxSynEdit* Preview = nullptr;

    void lst1SelectionChange();
    void btnConvertClick();
    // Writes the file; true when it was written (the dialog then closes with OK).
    bool btnOKClick();

private:
    std::vector<TEncodingEntry> FEntries;
};

// Runs the dialog for FileName, whose current encoding is Encoding. True when the user pressed OK
// and the file was rewritten; Encoding then holds the selected encoding.
bool ShowEncodingDialog(std::string& encoding, const std::string& fileName, int topLine);

}  // namespace orvik
