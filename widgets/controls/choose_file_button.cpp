// The browse buttons.
#include "widgets/controls/choose_file_button.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/environment.h"
#include "foundation/text/strings.h"
#include "widgets/controls/history_combo.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/file_dialogs.h"

namespace orvik {

namespace {

// The name as a file dialog takes it: the folder, or the file name in its folder.
void FileDialogStart(const std::string& name, std::string& folder, std::string& file) {
    // An existing file wins over a folder, and both outputs stay untouched when nothing matches,
    // so callers pass them in empty.
    if (CheckFileExists(name)) {
        folder = GetFileDir(name);
        file = GetFileName(name);
        return;
    }
    if (CheckDirExists(name)) {
        folder = ExcludeTrailingPathDelimiter(name);
        return;
    }
    // A missing file keeps only its folder: docs/new.txt, with docs present, starts in docs with
    // no file name.
    const std::string parent = GetFileDir(ExcludeTrailingPathDelimiter(name));
    if (!parent.empty() && CheckDirExists(parent)) folder = parent;
}

}  // namespace

TqxCustomFileBitBtn::TqxCustomFileBitBtn(QWidget* parent) : QToolButton(parent) {
    setFixedSize(25, 22);
    // Qt shows this text only when the icon theme has no such icon.
    setText(QStringLiteral("..."));
    setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

std::string TqxCustomFileBitBtn::AbsoluteName(const std::string& name) {
    // Variables are expanded first, since one may hold an absolute path that must not be joined to
    // the program's folder.
    const std::string expanded = ExpandEnvVars(name);
    return ResolveRelativeFileName(expanded, GetProgramFolder());
}

void TqxCustomFileBitBtn::PrepareFileDialog(TFileDialogParams& dialog, const std::string& name) const {
    dialog.FileName.clear();
    std::string folder, file;
    FileDialogStart(name, folder, file);
    // With no folder found, a supplied dialog keeps its previous InitialDir.
    if (!folder.empty()) dialog.InitialDir = folder;
    dialog.FileName = file;
    // The address tells whose dialog this is: a supplied one keeps its own filter and index.
    if (&dialog != ExternalDialog) {
        dialog.Filter = Filter;
        dialog.FilterIndex = FilterIndex;
    }
}

void TqxCustomFileBitBtn::Click() {
    if (OnClick) return OnClick(this);
    // A refused click returns before the reset, so Executed and FileName still describe the click
    // before it.
    if (!CanClick()) return;
    Executed = false;
    if (Combo) FileName = ToStdString(Combo->currentText());
    else if (Edit) FileName = ToStdString(Edit->text());
    // Runs after the box is read and before the name is used, so a handler can change FileName and
    // so the dialog's start.
    if (OnBeforeDialogExec) OnBeforeDialogExec(this);
    std::string chosen;
    if (RunDialog(AbsoluteName(FileName), chosen)) {
        Executed = true;
        FileName = chosen;
        // Runs before the box is written, so a FileName changed here is what the box receives.
        if (OnAfterDialogExec) OnAfterDialogExec(this);
        if (Combo) {
            PutIntoCombo(FileName);
        } else if (Edit) {
            Edit->setText(ToQString(FileName));
        }
    } else {
        // The box keeps its text on cancel; only FileName is emptied.
        FileName.clear();
    }
    // A hidden or disabled combo passes the focus on to Edit, if there is one.
    if (Combo && Combo->isEnabled() && Combo->isVisible()) Combo->setFocus();
    else if (Edit) Edit->setFocus();
}

void TqxCustomFileBitBtn::PutIntoCombo(const std::string& name) {
    const QString text = ToQString(name);
    if (Combo->isEditable()) Combo->setEditText(text);
    if (!Combo->isEditable() || IsAddToListAfterClick) {
        if (auto* history = qobject_cast<TqxComboBox*>(Combo)) {
            history->AddHistoryItem(name, true);
        } else {
            // The first entry that SameText accepts is selected again, so repeated choices do not
            // pile up in the list.
            int index = -1;
            for (int i = 0; i < Combo->count() && index < 0; ++i)
                if (SameText(ToStdString(Combo->itemText(i)), name)) index = i;
            if (index < 0) {
                Combo->addItem(text);
                index = Combo->count() - 1;
            }
            // setCurrentIndex gives the select notice only on a change.
            Combo->setCurrentIndex(index);
        }
        // Selecting an entry puts that entry's own text into the edit field, so the chosen name is
        // written once more, last.
        if (Combo->isEditable()) Combo->setEditText(text);
    }
}

bool TqxChooseFileBitBtn::RunDialog(const std::string& name, std::string& chosen) {
    TFileDialogParams own;
    // A supplied dialog is filled in place and holds the result after the call; the local one ends
    // with it.
    TFileDialogParams& dialog = ExternalDialog ? *ExternalDialog : own;
    PrepareFileDialog(dialog, name);
    if (!ExecOpenDialogParams(dialog)) return false;
    chosen = dialog.FileName;
    return true;
}

bool TqxChoosePictureBitBtn::RunDialog(const std::string& name, std::string& chosen) {
    TFileDialogParams own;
    own.Filter = PictureDialogFilter();
    TFileDialogParams& dialog = ExternalDialog ? *ExternalDialog : own;
    PrepareFileDialog(dialog, name);
    // The default filter text counts as not set and gives way to the picture filter. The literal
    // must stay equal to the default of Filter in the header, or unset buttons would list all
    // files.
    if (&dialog == &own && Filter == "All files (*.*)|*.*") dialog.Filter = PictureDialogFilter();
    if (!ExecPictureDialogParams(dialog)) return false;
    chosen = dialog.FileName;
    return true;
}

bool TqxChooseDirButton::RunDialog(const std::string& name, std::string& chosen) {
    std::string folder, file;
    FileDialogStart(name, folder, file);
    // The file part is dropped: for an existing docs/a.txt the folder dialog starts in docs. The
    // variable carries the start in and the choice out.
    chosen = folder;
    return SelectDirectoryDialog(chosen);
}

}  // namespace orvik
