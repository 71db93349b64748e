/*
 * Builds the find-in-files dialog, fills it from the user's settings and turns a confirmed dialog
 * into a running search. FindInFilesDialog drives it: the constructor makes the controls and loads
 * stored values through FormCreate, the arguments and the active project then adjust them, and
 * after OK GetFindOptions reads the scope and flags that go to StartFindInFiles. Closing passes
 * through done, which saves through FormClose. Options, folders and masks live in the settings
 * file, while the search and replacement histories live in two static strings shared by successive
 * dialogs.
 */
#include "ui/gui/findinfiles/find_in_files_dialog.h"

#include <QCheckBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "codemodel/registries/project_hooks.h"
#include "documents/frames/main_form.h"
#include "foundation/files/files.h"
#include "widgets/core/form_placement.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "ui/gui/findinfiles/find_in_files_run.h"
#include "widgets/controls/history_combo.h"
#include "widgets/core/qt_text.h"

namespace orvik {

std::function<int(TFindInFilesDlg& dialog)> FindInFilesDialogExec;

namespace {

// FormCreate reads and FormClose writes under this section with the same key names; a key renamed
// in one of them alone would lose the stored value.
constexpr const char* kSection = "FindInFiles";

std::vector<std::string> FromCommaText(const std::string& text) {
    TStringList list;
    list.SetCommaText(text);
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
    return items;
}

// The reverse of FromCommaText: together they let a whole history travel as one string, in an ini
// value or in the in-memory histories.
std::string ToCommaText(const std::vector<std::string>& items) {
    TStringList list;
    for (const std::string& s : items) list.Add(s);
    return list.GetCommaText();
}

IPtr<IFPThreadIniFileUTF8> Settings() { return GetCachedIniFile(GetUserIniFileName(), 300); }

}  // namespace

// Static because a dialog object lasts for one call of FindInFilesDialog; the next dialog picks up
// here what the last confirmed one left.
std::string& FindInFilesSearchHistory() {
    static std::string history;
    return history;
}

std::string& FindInFilesReplaceHistory() {
    static std::string history;
    return history;
}

// The order matters: first the controls, then the signal connections, then FormCreate with the
// stored values, and last the minimum size, which must win over the stored placement.
TFindInFilesDlg::TFindInFilesDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("FindInFilesDlg");
    setWindowTitle("Find in files");
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(440, 380);
    auto* layout = new QVBoxLayout(this);

    TextToFindLabel = new QLabel("Text To Find:", this);
    layout->addWidget(TextToFindLabel);
    cmbSearchText = CreateHistoryCombo(this);
    cmbSearchText->setObjectName("cmbSearchText");
    TextToFindLabel->setBuddy(cmbSearchText);
    layout->addWidget(cmbSearchText);

    chkReplace = new QCheckBox("Replace", this);
    chkReplace->setObjectName("chkReplace");
    layout->addWidget(chkReplace);
    cmbReplaceText = CreateHistoryCombo(this);
    cmbReplaceText->setObjectName("cmbReplaceText");
    cmbReplaceText->setEnabled(false);
    layout->addWidget(cmbReplaceText);

    cgrpOptions = new QGroupBox("Options", this);
    auto* options = new QHBoxLayout(cgrpOptions);
    chkCase = new QCheckBox("Case sensitive", cgrpOptions);
    chkWholeWord = new QCheckBox("Whole words only", cgrpOptions);
    chkRegExpr = new QCheckBox("Regular expressions", cgrpOptions);
    for (QCheckBox* c : {chkCase, chkWholeWord, chkRegExpr}) options->addWidget(c);
    layout->addWidget(cgrpOptions);

    rgrpWhere = new QGroupBox("Where", this);
    auto* where = new QVBoxLayout(rgrpWhere);
    // A button's position here is the number that Where returns, that the settings store and that
    // is compared with the fw constants, so reordering the captions would change what a stored
    // setting means.
    const char* places[] = {"search all files in project", "search all open files", "search in directories"};
    for (int i = 0; i < 3; ++i) {
        rbWhere[i] = new QRadioButton(places[i], rgrpWhere);
        where->addWidget(rbWhere[i]);
    }
    rbWhere[1]->setChecked(true);
    layout->addWidget(rgrpWhere);

    ogrpDirectory = new QGroupBox("Directory Options", this);
    auto* dir = new QGridLayout(ogrpDirectory);
    DirectoryLabel = new QLabel("Directory:", ogrpDirectory);
    cmbDir = CreateHistoryCombo(ogrpDirectory);
    cmbDir->setObjectName("cmbDir");
    btnDir = new QToolButton(ogrpDirectory);
    btnDir->setObjectName("btnDir");
    btnDir->setText("...");
    connect(btnDir, &QToolButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, QString(), ToQString(cmbDir->Text()));
        // Cancelling the folder picker gives an empty string, and the typed folder then stays.
        if (!chosen.isEmpty()) cmbDir->SetText(ToStdString(chosen));
    });
    FileMaskLabel = new QLabel("File mask", ogrpDirectory);
    cmbFileMask = CreateHistoryCombo(ogrpDirectory);
    cmbFileMask->setObjectName("cmbFileMask");
    cmbFileMask->SetText("*.js");
    chkSubDirs = new QCheckBox("Include sub directories", ogrpDirectory);
    chkSubDirs->setChecked(true);
    dir->addWidget(DirectoryLabel, 0, 0);
    dir->addWidget(cmbDir, 0, 1);
    dir->addWidget(btnDir, 0, 2);
    dir->addWidget(FileMaskLabel, 1, 0);
    dir->addWidget(cmbFileMask, 1, 1, 1, 2);
    dir->addWidget(chkSubDirs, 2, 0, 1, 3);
    layout->addWidget(ogrpDirectory);

    ButtonPanel1 = new QDialogButtonBox(this);
    OKButton = ButtonPanel1->addButton("Find", QDialogButtonBox::AcceptRole);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    CancelButton = ButtonPanel1->addButton(QDialogButtonBox::Cancel);
    CancelButton->setObjectName("CancelButton");
    layout->addWidget(ButtonPanel1);
    // The texts join the histories before accept, because accept leads through done to FormClose,
    // which saves the lists; the other way round the newest entries would be missing from what is
    // saved.
    connect(OKButton, &QPushButton::clicked, this, [this] {
        OKButtonClick();
        accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(chkReplace, &QCheckBox::toggled, this, [this] { chkReplaceClick(); });
    // Connected once every control the handler touches exists.
    for (QRadioButton* rb : rbWhere)
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            // Moving from one button to another fires toggled for both; reacting only to the one
            // switched on runs the handler once per change.
            if (on) rgrpWhereSelectionChanged();
        });
    // Completion offers; it never changes the typed text unless the user picks an offer.
    for (TqxComboBox* c : {cmbSearchText, cmbReplaceText, cmbDir, cmbFileMask})
        if (QCompleter* completer = c->completer()) completer->setCompletionMode(QCompleter::PopupCompletion);
    cmbSearchText->setFocus();
    FormCreate();
    // The Replace box is still unchecked and has sent no signal, so the captions and the
    // replacement field are set by a direct call.
    chkReplaceClick();
    // At least the size its controls need, also over a smaller stored placement.
    const QSize need = sizeHint().expandedTo(QSize(400, 380));
    setMinimumSize(need);
    // With a size hint of 420 by 360 the need is 420 by 380, and a stored size of 300 by 500
    // becomes 420 by 500.
    resize(size().expandedTo(need));
}

TFindInFilesDlg::~TFindInFilesDlg() = default;

// Gives 0, 1 or 2, and 1 should no button be checked, the same fallback that SetWhere uses.
int TFindInFilesDlg::Where() const {
    for (int i = 0; i < 3; ++i)
        if (rbWhere[i]->isChecked()) return i;
    return 1;
}

// The number may come straight from the settings file, so one out of range, such as 7 or -1,
// selects the open files instead of indexing past the array.
void TFindInFilesDlg::SetWhere(int where) { rbWhere[where >= 0 && where < 3 ? where : 1]->setChecked(true); }

// Loads what FormClose saved, with defaults for a first run. The history lists of the folder and
// mask fields are filled before their texts, so the stored text has the last word.
void TFindInFilesDlg::FormCreate() {
    rgrpWhereSelectionChanged();
    IPtr<IFPThreadIniFileUTF8> ini = Settings();
    LoadFormPlacement(ini->GetInstance(), this);
    chkCase->setChecked(ini->ReadBool(kSection, "Case", false));
    chkWholeWord->setChecked(ini->ReadBool(kSection, "WholeWord", false));
    chkRegExpr->setChecked(ini->ReadBool(kSection, "RegExpr", false));
    SetWhere(ini->ReadInteger(kSection, "Where", 1));
    cmbReplaceText->SetText(ini->ReadString(kSection, "RepText", ""));
    cmbDir->SetHistoryItems(FromCommaText(ini->ReadString(kSection, "Dirs", "")));
    cmbDir->SetText(ini->ReadString(kSection, "Dir", ""));
    // Commas separate history entries while semicolons stay inside one, so the default makes two
    // entries, the second covering both html masks.
    cmbFileMask->SetHistoryItems(FromCommaText(ini->ReadString(kSection, "FileMasks", "*.js;,*.html;*.htm")));
    cmbFileMask->SetText(ini->ReadString(kSection, "FileMask", "*.js"));
    // The replacement text is held aside while its list is filled and then put back, so filling
    // the list cannot decide what the field shows.
    const std::string replaceText = cmbReplaceText->Text();
    cmbSearchText->SetHistoryItems(FromCommaText(FindInFilesSearchHistory()));
    cmbReplaceText->SetHistoryItems(FromCommaText(FindInFilesReplaceHistory()));
    cmbReplaceText->SetText(replaceText);
    // Repeated after SetWhere because a button that was already checked sends no toggled signal.
    rgrpWhereSelectionChanged();
}

// Only the folder controls depend on the place. The file mask stays enabled for every choice,
// since GetFindOptions passes it on with each scope.
void TFindInFilesDlg::rgrpWhereSelectionChanged() {
    const bool dirs = Where() == fwDirectory;
    cmbDir->setEnabled(dirs);
    btnDir->setEnabled(dirs);
    chkSubDirs->setEnabled(dirs);
}

void TFindInFilesDlg::chkReplaceClick() {
    const bool replace = chkReplace->isChecked();
    OKButton->setText(replace ? "Replace" : "Find");
    setWindowTitle(replace ? "Replace in Files" : "Find in Files");
    cmbReplaceText->setEnabled(replace);
}

void TFindInFilesDlg::OKButtonClick() {
    for (TqxComboBox* c : {cmbSearchText, cmbReplaceText, cmbDir, cmbFileMask}) c->AddTextToHistory();
}

void TFindInFilesDlg::FormClose(bool ok) {
    IPtr<IFPThreadIniFileUTF8> ini = Settings();
    SaveFormPlacement(ini->GetInstance(), this);
    if (ok) {
        TIniFileUTF8* f = ini->GetInstance();
        f->WriteBool(kSection, "Case", chkCase->isChecked());
        f->WriteBool(kSection, "WholeWord", chkWholeWord->isChecked());
        f->WriteBool(kSection, "RegExpr", chkRegExpr->isChecked());
        f->WriteInteger(kSection, "Where", Where());
        f->WriteString(kSection, "RepText", cmbReplaceText->Text());
        f->WriteStringDef(kSection, "Dirs", ToCommaText(cmbDir->HistoryItems()), "", true);
        f->WriteString(kSection, "Dir", cmbDir->Text());
        f->WriteStringDef(kSection, "FileMasks", ToCommaText(cmbFileMask->HistoryItems()), "", true);
        f->WriteString(kSection, "FileMask", cmbFileMask->Text());
        FindInFilesSearchHistory() = ToCommaText(cmbSearchText->HistoryItems());
        FindInFilesReplaceHistory() = ToCommaText(cmbReplaceText->HistoryItems());
    }
    // Outside the OK branch because the placement was written on Cancel too.
    ini->GetInstance()->UpdateFile();
}

// OK, Cancel, Esc and the close button all end in QDialog's done, so saving here covers each of
// them once. It saves first, while the window is still open with its final placement. An answer
// from FindInFilesDialogExec saves nothing unless that function calls done itself.
void TFindInFilesDlg::done(int result) {
    FormClose(result == QDialog::Accepted);
    QDialog::done(result);
}

// Starts from zero, so the caller's earlier flags do not survive. Case sensitive plus Replace
// gives 1 | 0x20 = 0x21.
bool GetFindOptions(TFindInFilesDlg& dialog, TFindScope& scope, TSynSearchOptions& flags) {
    flags = 0;
    if (dialog.chkCase->isChecked()) flags |= ssoMatchCase;
    if (dialog.chkWholeWord->isChecked()) flags |= ssoWholeWord;
    if (dialog.chkRegExpr->isChecked()) flags |= ssoRegExpr;
    if (dialog.chkReplace->isChecked()) flags |= ssoReplace;
    scope.Where = uint8_t(dialog.Where());
    scope.Dir = dialog.cmbDir->Text();
    scope.Mask = dialog.cmbFileMask->Text();
    scope.SubDirs = dialog.chkSubDirs->isChecked();
    return true;
}

void FindInFilesDialog(const std::string& searchText, bool replace) {
    TFindInFilesDlg dialog(nullptr);
    // An empty text means the caller has nothing to suggest, so the field is left as FormCreate
    // filled it.
    if (!searchText.empty()) dialog.cmbSearchText->SetText(searchText);
    // Without a document: the project's files, else a folder (the last one, or the project's).
    std::shared_ptr<TProjectBase> project = GetActiveProject();
    const std::string projectDir = project ? ExcludeTrailingPathDelimiter(project->GetRootDir()) : std::string();
    // A stored folder wins; the project's folder only fills an empty field, and without a project
    // the field stays empty.
    if (dialog.cmbDir->Text().empty()) dialog.cmbDir->SetText(projectDir);
    // Only the open files choice is replaced, since it would find nothing here; a stored project
    // or directory choice is kept.
    if (dialog.Where() == fwOpenFiles && MainForm() && MainForm()->GetChildCount() == 0)
        dialog.SetWhere(project ? fwProject : fwDirectory);
    // Set after construction, so the toggled signal is connected and updates the button, the title
    // and the replacement field.
    dialog.chkReplace->setChecked(replace);
    const int result = FindInFilesDialogExec ? FindInFilesDialogExec(dialog) : dialog.exec();
    if (result != QDialog::Accepted) return;
    TFindScope scope;
    TSynSearchOptions flags = 0;
    GetFindOptions(dialog, scope, flags);
    // Whether to replace is decided by the flag, not by this text: an empty string with the flag
    // set is a real replacement.
    StartFindInFiles(scope, flags, dialog.cmbSearchText->Text(),
                     dialog.chkReplace->isChecked() ? dialog.cmbReplaceText->Text() : std::string());
}

}  // namespace orvik
