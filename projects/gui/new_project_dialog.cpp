// The New Project dialog and the routine that makes the project's folder and text.
#include "projects/gui/new_project_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "foundation/core/identity.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"
#include "projects/files/project_files.h"
#include "projects/model/custom_project.h"
#include "projects/types/project_types.h"
#include "widgets/controls/choose_file_button.h"
#include "widgets/controls/history_combo.h"
#include "widgets/core/form_placement.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/message_dialogs.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {

const char* const kEmptyType = "Empty";

IPtr<IFPThreadIniFileUTF8> Settings() { return GetCachedIniFile(GetUserIniFileName(), 300); }

// "/" + Name, or Name alone after a location that already ends with "/".
std::string NameEnding(const std::string& location, const std::string& name) {
    return !location.empty() && location.back() == '/' ? name : "/" + name;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && SameTextUTF8(s.substr(0, prefix.size()), prefix);
}

}  // namespace

TNewProjectForm::TNewProjectForm(QWidget* owner) : QDialog(owner) {
    setObjectName(SectionName);
    setWindowTitle(QStringLiteral("New Project"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    resize(452, 175);
    auto* grid = new QGridLayout();
    lblName = new QLabel(QStringLiteral("Name"), this);
    lblName->setObjectName("lblName");
    edName = new QLineEdit(this);
    edName->setObjectName("edName");
    lblDir = new QLabel(QStringLiteral("Location"), this);
    lblDir->setObjectName("lblDir");
    cmbDir = CreateHistoryCombo(this);
    cmbDir->setObjectName("cmbDir");
    cmbDir->IsConfirmDelete = false;
    btnDir = new TqxChooseDirButton(this);
    btnDir->setObjectName("btnDir");
    btnDir->setText(QStringLiteral("..."));
    btnDir->Combo = cmbDir;
    btnDir->OnAfterDialogExec = [this](TqxCustomFileBitBtn* s) { btnDirAfterDialogExec(s); };
    lblType = new QLabel(QStringLiteral("Type"), this);
    lblType->setObjectName("lblType");
    cmbType = new QComboBox(this);
    cmbType->setObjectName("cmbType");
    chkCreateDir = new QCheckBox(QStringLiteral("Create Folder"), this);
    chkCreateDir->setObjectName("chkCreateDir");
    chkCreateDir->setChecked(true);
    chkTemp = new QCheckBox(QStringLiteral("Temporary"), this);
    chkTemp->setObjectName("chkTemp");
    ButtonPanel1 = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ButtonPanel1->setObjectName("ButtonPanel1");
    ButtonPanel1->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
    ButtonPanel1->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
    grid->addWidget(lblName, 0, 0);
    grid->addWidget(edName, 0, 1, 1, 2);
    grid->addWidget(lblDir, 1, 0);
    grid->addWidget(cmbDir, 1, 1);
    grid->addWidget(btnDir, 1, 2);
    grid->addWidget(lblType, 2, 0);
    grid->addWidget(cmbType, 2, 1, 1, 2);
    auto* checks = new QHBoxLayout();
    checks->addWidget(chkCreateDir);
    checks->addWidget(chkTemp);
    checks->addStretch(1);
    grid->addLayout(checks, 3, 1, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(ButtonPanel1);
    connect(ButtonPanel1, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ButtonPanel1, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(edName, &QLineEdit::textChanged, this, [this] { edNameChange(); });
    connect(chkCreateDir, &QCheckBox::clicked, this, [this] { chkCreateDirClick(); });
    connect(chkTemp, &QCheckBox::clicked, this, [this] {
        if (TempHandler) chkTempClick();
    });
    FormCreate();
    edName->setFocus();
}

TNewProjectForm::~TNewProjectForm() = default;

std::string TNewProjectForm::DefaultDir() { return GetMyDocumentsFolder() + AppShortName + "/Projects"; }

std::string TNewProjectForm::Name() const { return ToStdString(edName->text()); }
std::string TNewProjectForm::Location() const { return cmbDir->Text(); }
void TNewProjectForm::SetLocation(const std::string& dir) { cmbDir->SetText(dir); }

std::string TNewProjectForm::TypeName() const {
    return cmbType->currentIndex() <= 0 ? std::string() : ToStdString(cmbType->currentText());
}

void TNewProjectForm::FormCreate() {
    cmbType->addItem(QString::fromLatin1(kEmptyType));
    std::vector<std::string> wizards;
    GetProjectWizardList(wizards, true);
    for (const std::string& w : wizards) cmbType->addItem(ToQString(w));

    IPtr<IFPThreadIniFileUTF8> ini = Settings();
    std::vector<std::string> dirs;
    if (ini->ValueExists(SectionName, "Dirs")) {
        // The locations of older versions become the project folders once.
        TStringList old;
        old.SetCommaText(ini->ReadString(SectionName, "Dirs", ""));
        for (int i = 0; i < old.Count(); ++i)
            if (!Trim(old[i]).empty()) dirs.push_back(Trim(old[i]));
        ini->DeleteKey(SectionName, "Dirs");
        GetProjectClass().SetProjectsDirs(dirs);
    } else {
        GetProjectClass().GetProjectsDirs(dirs);
    }
    cmbDir->SetHistoryItems(dirs);
    cmbDir->SetText(ini->ReadString(SectionName, "Dir", DefaultDir()));
    chkCreateDir->setChecked(ini->ReadBool(SectionName, "CreateDir", true));
    LoadFormPlacementFrom(ini.get(), this, SectionName);

    connect(cmbType, &QComboBox::currentIndexChanged, this, [this] { TypeChanged(); });
    const int idx = ini->ReadInteger(SectionName, "TypeIdx", 0);
    const QSignalBlocker block(cmbType);
    cmbType->setCurrentIndex(idx >= 0 && idx < cmbType->count() ? idx : 0);
    TypeChanged();
}

void TNewProjectForm::TypeChanged() {
    // A name the user typed (or one fixed by the caller) stays.
    if (!edName->isEnabled()) return;
    const std::string name = Name();
    if (!name.empty() && !StartsWithNoCase(name, DefaultName)) return;
    DefaultName = cmbType->currentIndex() <= 0 ? std::string("Project") : ToStdString(cmbType->currentText());
    edName->clear();
    edName->setText(ToQString(GetUniqueFileName(Location(), "", DefaultName, false)));
}

void TNewProjectForm::edNameChange() {
    const std::string name = Name();
    if (chkCreateDir->isChecked()) {
        std::string location = Location();
        if (!LastName.empty()) {
            const std::string ending = "/" + LastName;
            if (FileNameEndsWith(ending, location)) location.erase(location.size() - ending.size());
        }
        if (!name.empty()) location += NameEnding(location, name);
        SetLocation(location);
    }
    LastName = name;
    ButtonPanel1->button(QDialogButtonBox::Ok)->setEnabled(!name.empty());
}

void TNewProjectForm::chkCreateDirClick() {
    if (!chkCreateDir->isEnabled()) return;
    const std::string name = Name();
    if (name.empty()) return;
    std::string location = Location();
    const std::string ending = "/" + name;
    const bool hasEnding = FileNameEndsWith(ending, location);
    if (chkCreateDir->isChecked()) {
        if (!hasEnding) location += NameEnding(location, name);
    } else if (hasEnding) {
        location.erase(location.size() - ending.size());
    }
    SetLocation(location);
    LastName = name;
}

void TNewProjectForm::btnDirAfterDialogExec(TqxCustomFileBitBtn* sender) {
    const std::string chosen = ExcludeTrailingPathDelimiter(sender->FileName);
    const std::string name = Name();
    if (chkCreateDir->isChecked()) {
        if (!name.empty()) sender->FileName = chosen + NameEnding(chosen, name);
    } else {
        sender->FileName = chosen;
        edName->setText(ToQString(GetFileName(chosen)));
    }
}

void TNewProjectForm::chkTempClick() {
    const bool enabled = !chkTemp->isChecked();
    cmbDir->setEnabled(enabled);
    btnDir->setEnabled(enabled);
    edName->setEnabled(enabled);
}

void TNewProjectForm::done(int result) {
    FormClose(result == QDialog::Accepted);
    QDialog::done(result);
}

void TNewProjectForm::FormClose(bool ok) {
    IPtr<IFPThreadIniFileUTF8> ini = Settings();
    if (ok) {
        ini->WriteInteger(SectionName, "TypeIdx", cmbType->currentIndex());
        ini->WriteBool(SectionName, "CreateDir", chkCreateDir->isChecked());
        const std::string parent = GetFileDir(ExcludeTrailingPathDelimiter(Location()));
        if (IsSameFileName(ExcludeTrailingPathDelimiter(parent), ExcludeTrailingPathDelimiter(DefaultDir())))
            ini->DeleteKey(SectionName, "Dir");
        else
            ini->WriteString(SectionName, "Dir", parent);
        if (!parent.empty()) cmbDir->AddHistoryItem(parent, false);
    }
    GetProjectClass().SetProjectsDirs(cmbDir->HistoryItems());
    SaveFormPlacementTo(ini.get(), this, SectionName);
}

bool NewProjectDialog(std::string& fileName, std::string& jsonText, std::string& workingDir) {
    jsonText.clear();
    workingDir.clear();
    auto form = std::make_unique<TNewProjectForm>(QApplication::activeWindow());
    if (!fileName.empty()) {
        form->chkTemp->setChecked(false);
        form->TempHandler = false;
        form->chkCreateDir->setEnabled(false);
        form->chkCreateDir->setChecked(false);
        const std::string given = ExcludeTrailingPathDelimiter(fileName);
        form->edName->setText(ToQString(GetFileName(given)));
        form->edName->setEnabled(false);
        form->SetLocation(CheckDirExists(given) ? given : GetFileDir(given));
        form->cmbDir->setEnabled(false);
        form->btnDir->setEnabled(false);
    }
    if (form->exec() != QDialog::Accepted) return false;

    const std::string dir = form->Location();
    const std::string name = form->Name();
    const bool createDir = form->chkCreateDir->isChecked();
    const bool isNew = !CheckDirExists(dir) || IsDirEmpty(dir);
    if (form->chkTemp->isChecked()) {
        workingDir = ExcludeTrailingPathDelimiter(dir);
        CreateFolderProject(dir, name, fileName);
    } else {
        fileName = EnsureFileExt(IncludeTrailingPathDelimiter(dir) + name, GetProjectClass().GetDefaultExt(), true);
    }
    if (!ForceDirs(dir, true)) {
        fileName.clear();
        return false;
    }
    bool result = true;
    if (CheckFileExists(fileName) || CheckDirExists(fileName)) {
        std::string text = rsFileOrFolderExists;
        text.replace(text.find("%s"), 2, fileName);
        result = ShowMessageDlg(text + "\nOverwrite?", mtConfirmation, mbOKCancel) == mrOk;
    }
    if (result) {
        TProjectWizardClass cls = nullptr;
        const std::string typeName = form->TypeName();
        std::unique_ptr<TCustomProjectWizard> wizard;
        if (!typeName.empty() && FindProjectWizard(typeName, cls) && cls)
            wizard = cls(typeName, fileName, workingDir);
        else
            wizard = std::make_unique<TCustomProjectWizard>(std::string(), fileName, workingDir);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        TScopeGuard cursor([] { QApplication::restoreOverrideCursor(); });
        result = wizard->BuildProjectJson(jsonText);
    }
    if (!result) {
        fileName.clear();
        jsonText.clear();
        // Only a folder this call made for the project goes again.
        if (createDir && isNew) DeleteDir(dir);
    }
    return result;
}

}  // namespace orvik
