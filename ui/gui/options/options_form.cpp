/*
 * Runs the options dialog: it builds the General page, hosts the pages that AddOptionsFrame adds,
 * and carries settings between them and the cached ini files. The first show loads every page and
 * then activates one; OK and Apply both go through ApplyOptions, which settles the data folder
 * before the pages save. Read errors and malformed values gathered while loading are reported
 * once, and a read error also blocks saving. Closing tells each page, then stores the tab and
 * placement, on Cancel as well.
 */
#include "ui/gui/options/options_form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "documents/frames/main_form.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/settings/options_stamp.h"
#include "foundation/system/process.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "ui/gui/keymaps/key_map_page.h"
#include "ui/gui/options/app_hot_key.h"
#include "widgets/actions/action_list.h"
#include "widgets/controls/choose_file_button.h"
#include "widgets/controls/shortcut_edit.h"
#include "widgets/core/form_placement.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik {

// FormShow points it at the open dialog and FormDestroy empties it, since the function holds a raw
// pointer to the dialog.
std::function<void(bool)> OptionsEscapeHook;

const char* const TCustomOptionsForm::CopyQuestion =
    "Would you like to copy current data files to a new folder (existing files will be overwritten)?";

namespace {

constexpr int kIniLife = 300;

// An integer as the ini code reads one; False for text that is not one.
bool ParseInt(const std::string& text, int& value) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    // Rejects text with no digits or with something left over: "12" gives 12, while "12x" and
    // "abc" fail. On failure value keeps what the caller put there.
    if (end == t.c_str() || *end != 0) return false;
    value = int(v);
    return true;
}

// Shortcut number <-> the edit's text.
int ShortCutFromText(const std::string& text) {
    // Empty text means no hot key, which is 0.
    if (text.empty()) return 0;
    return KeySequenceToShortCut(QKeySequence::fromString(ToQString(text), QKeySequence::PortableText));
}

std::string ProgramFolder() { return GetProgramFolder(); }

// Folder names compare with or without their closing "/".
std::string NoSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    // The size test keeps the root "/" from becoming empty; "/data//" comes out as "/data".
    return s;
}

}  // namespace

// ---- the page ----------------------------------------------------------------------------------------

TCustomOptionsFrame::TCustomOptionsFrame(QWidget* parent) : QFrame(parent) { resize(320, 240); }

// ---- the dialog --------------------------------------------------------------------------------------

TCustomOptionsForm::TCustomOptionsForm(QWidget* parent) : QDialog(parent) {
    // The object name is also the key under which the placement is loaded and saved, so changing
    // it would lose stored placements.
    setObjectName("CustomOptionsForm");
    setWindowTitle("Options");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(428, 286);

    auto* outer = new QVBoxLayout(this);
    auto* panel1 = new QWidget(this);
    panel1->setObjectName("Panel1");
    auto* l1 = new QVBoxLayout(panel1);
    l1->setContentsMargins(5, 5, 5, 5);
    pc1 = new QTabWidget(panel1);
    pc1->setObjectName("pc1");
    pc1->setUsesScrollButtons(true);
    l1->addWidget(pc1);
    outer->addWidget(panel1, 1);

    tabCommon = new QWidget(pc1);
    tabCommon->setObjectName("tabCommon");
    auto* g = new QGridLayout(tabCommon);
    chkNewOnStart = new QCheckBox("Create new on start", tabCommon);
    chkNewOnStart->setObjectName("chkNewOnStart");
    g->addWidget(chkNewOnStart, 0, 0, 1, 3);
    lblAppData = new QLabel("Application Data", tabCommon);
    lblAppData->setObjectName("lblAppData");
    g->addWidget(lblAppData, 1, 0, 1, 3);
    cmbAppData = new QComboBox(tabCommon);
    cmbAppData->setObjectName("cmbAppData");
    g->addWidget(cmbAppData, 2, 0);
    edAppData = new QLineEdit(tabCommon);
    edAppData->setObjectName("edAppData");
    g->addWidget(edAppData, 2, 1);
    btnAppData = new TqxChooseDirButton(tabCommon);
    btnAppData->setObjectName("btnAppData");
    btnAppData->setText("...");
    btnAppData->Edit = edAppData;
    // Replaces the button's own action, since in two of the three folder modes a click opens the
    // folder instead of choosing one.
    btnAppData->OnClick = [this](TqxCustomFileBitBtn*) { btnAppDataClick(); };
    g->addWidget(btnAppData, 2, 2);
    lblAppHotKey = new QLabel("Application Hot Key", tabCommon);
    lblAppHotKey->setObjectName("lblAppHotKey");
    g->addWidget(lblAppHotKey, 3, 0, 1, 3);
    edAppShortCut = new TShortCutEdit(tabCommon);
    edAppShortCut->setObjectName("edAppShortCut");
    edAppShortCut->SetMaxShortCuts(1);
    g->addWidget(edAppShortCut, 4, 0, 1, 2);
    chkSaveDesk = new QCheckBox("Autosave Desktop", tabCommon);
    chkSaveDesk->setObjectName("chkSaveDesk");
    chkSaveDesk->setChecked(true);
    chkSaveDesk->setVisible(false);
    g->setRowStretch(5, 1);
    g->setColumnStretch(1, 1);
    pc1->addTab(tabCommon, "General");

    auto* panel2 = new QWidget(this);
    panel2->setObjectName("Panel2");
    panel2->setFixedHeight(34);
    auto* l2 = new QHBoxLayout(panel2);
    l2->setContentsMargins(0, 0, 0, 0);
    l2->addStretch(1);
    btnOK = new QPushButton("&OK", panel2);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", panel2);
    btnCancel->setObjectName("btnCancel");
    btnApply = new QPushButton("Apply", panel2);
    btnApply->setObjectName("btnApply");
    l2->addWidget(btnOK);
    l2->addWidget(btnCancel);
    l2->addWidget(btnApply);
    outer->addWidget(panel2);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(cmbAppData, qOverload<int>(&QComboBox::activated), this, [this](int) { cmbAppDataSelect(); });
    connect(pc1, &QTabWidget::currentChanged, this, [this](int i) { pc1Change(i); });
    FShortCutConn = connect(edAppShortCut, &QLineEdit::textChanged, this, [this] { edAppShortCutChange(); });
}

// Covers a dialog deleted without going through done(). The child widgets still exist at this
// point, so the tab index can still be read.
TCustomOptionsForm::~TCustomOptionsForm() {
    if (!FDestroyed) FormDestroy();
}

void TCustomOptionsForm::FormCreate() { AddKeyMapPage(this); }

// The page is made as a direct child of its tab sheet, which is where GetPageFrame looks for it.
// The sheet owns the page, and the caller must not delete the returned pointer. The caption is
// read once, here, so the page must set it in its constructor.
TCustomOptionsFrame* TCustomOptionsForm::AddOptionsFrame(const TOptionsFrameClass& frameClass) {
    auto* sheet = new QWidget(pc1);
    TCustomOptionsFrame* frame = frameClass(sheet);
    frame->FForm = this;
    auto* l = new QVBoxLayout(sheet);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(frame);
    pc1->addTab(sheet, ToQString(frame->Caption()));
    return frame;
}

int TCustomOptionsForm::PageCount() const { return pc1->count(); }

// False with a null frame for an index out of range and for a tab without a page object, such as
// General. Loops over the tabs rely on this to skip General.
bool TCustomOptionsForm::GetPageFrame(int index, TCustomOptionsFrame*& frame) const {
    frame = nullptr;
    if (index < 0 || index >= pc1->count()) return false;
    QWidget* sheet = pc1->widget(index);
    for (QObject* c : sheet->children())
        if (auto* f = qobject_cast<TCustomOptionsFrame*>(c)) {
            frame = f;
            return true;
        }
    return false;
}

// Meant to be called before the dialog is shown: InitialPage makes LoadAllOptions ignore the
// stored tab. The "&" of a tab's mnemonic is dropped before comparing, so "Key&map" is found as
// "keymap".
bool TCustomOptionsForm::SelectPage(const std::string& caption) {
    const QString want = ToQString(caption);
    for (int i = 0; i < pc1->count(); ++i) {
        QString tab = pc1->tabText(i);
        tab.remove('&');
        if (tab.compare(want, Qt::CaseInsensitive) == 0) {
            // The page must not be activated before its options are loaded, so the change signal
            // is held back; LoadAllOptions activates the page later.
            QSignalBlocker block(pc1);
            pc1->setCurrentIndex(i);
            InitialPage = pc1->widget(i);
            return true;
        }
    }
    return false;
}

// Any entry in this list makes ApplyOptions refuse to save. The same file with the same reason is
// listed once.
void TCustomOptionsForm::AddLoadError(const std::string& fileName, const std::string& reason) {
    std::string line = fileName + ": " + reason;
    for (const auto& e : FLoadErrors)
        if (e == line) return;
    FLoadErrors.push_back(line);
}

// Unlike a load error, a bad value is only reported and does not block saving.
void TCustomOptionsForm::AddBadValue(const std::string& fileName, const std::string& section, const std::string& key,
                                     const std::string& value) {
    std::string line = fileName + ": [" + section + "] " + key + "=" + value;
    for (const auto& e : FBadValues)
        if (e == line) return;
    FBadValues.push_back(line);
}

// ---- showing and loading -------------------------------------------------------------------------------

void TCustomOptionsForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Qt sends a show event again after the dialog was hidden, and loading twice would overwrite
    // what the user has changed.
    if (FShown) return;
    FShown = true;
    FormShow();
}

void TCustomOptionsForm::FormShow() {
    OptionsEscapeHook = [this](bool v) { SetEscapeCloses(v); };
    FEscapeCloses = true;
    SectionName = "Common";
    cmbAppData->clear();
    cmbAppData->addItems({"Current User's Folder", "Custom Folder", "Portable Version"});
    cmbAppData->setCurrentIndex(0);
    // Has to come before the report below, because loading is what fills the two lists.
    LoadAllOptions();
    FitContents();

    std::string report;
    if (!FLoadErrors.empty()) {
        report = "These settings files could not be read; the options cannot be saved into them:";
        for (const auto& e : FLoadErrors) report += "\n" + e;
    }
    if (!FBadValues.empty()) {
        if (!report.empty()) report += "\n\n";
        report += "These stored values are not valid; they are kept as stored unless changed here:";
        for (const auto& e : FBadValues) report += "\n" + e;
    }
    if (!report.empty()) ShowMessageDlg(report, mtWarning, MsgDlgBtn(mbOK));
}

void TCustomOptionsForm::FitContents() {
    // The whole tab row and every page's controls at their own size; a stored placement that is
    // smaller (or the designed first size) grows to that, within the screen.
    layout()->activate();
    // The width the dialog needs beyond the tab row. With a 428 wide dialog, a 400 wide tab widget
    // and a tab bar at x = 0, it is 28 + 2 * 2 = 32; a tab row of 600 then asks for 632.
    const int outside = width() - pc1->width() + 2 * std::max(pc1->tabBar()->x(), 2);
    QSize want = size().expandedTo(sizeHint()).expandedTo(QSize(pc1->tabBar()->sizeHint().width() + outside, 0));
    // The screen limit comes last, so it wins over the contents when both cannot be met.
    if (QScreen* screen = this->screen()) want = want.boundedTo(screen->availableGeometry().size());
    if (want != size()) resize(want);
}

void TCustomOptionsForm::LoadAllOptions() {
    const std::string userIni = GetUserIniFileName();
    IPtr<IFPThreadIniFileUTF8> config = GetCachedIniFile(userIni, kIniLife);
    if (!config->GetInstance()->LoadError().empty()) AddLoadError(userIni, config->GetInstance()->LoadError());
    {
        const std::string roaming = GetRoamingIniFileName();
        IPtr<IFPThreadIniFileUTF8> r = GetCachedIniFile(roaming, kIniLife);
        if (!r->GetInstance()->LoadError().empty()) AddLoadError(roaming, r->GetInstance()->LoadError());
    }
    // All pages load before any is activated, so a page's PageActivated can count on its controls
    // being filled.
    for (int i = 0; i < pc1->count(); ++i) {
        TCustomOptionsFrame* f = nullptr;
        if (GetPageFrame(i, f)) f->LoadOptions(config.get());
    }
    LoadFormPlacementFrom(config.get(), this, objectName().toStdString());
    if (!InitialPage) {
        const std::string raw = config->ReadString(SectionName, "OptTabIdx", "");
        int idx = 0;
        // An empty value means the first tab without a complaint. "abc" is reported and also gives
        // tab 0, while a number outside the tabs, such as 99, gives tab 0 unreported.
        if (!raw.empty() && !ParseInt(raw, idx)) {
            FTabIdxBad = true;
            AddBadValue(userIni, SectionName, "OptTabIdx", raw);
            idx = 0;
        }
        if (idx < 0 || idx >= pc1->count()) idx = 0;
        FLoadedTabIdx = idx;
        {
            // PageActivated is called by hand below. The signal would activate the page a second
            // time, and it would not come at all if idx is already the current tab.
            QSignalBlocker block(pc1);
            pc1->setCurrentIndex(idx);
        }
        FLastPage = idx;
        TCustomOptionsFrame* f = nullptr;
        if (GetPageFrame(idx, f)) f->PageActivated();
    } else {
        // The page chosen by SelectPage is activated like any page that is shown.
        FLastPage = pc1->currentIndex();
        // No tab has index -1, so the page shown is never taken for one that came from the stored
        // value.
        FLoadedTabIdx = -1;
        TCustomOptionsFrame* f = nullptr;
        if (GetPageFrame(FLastPage, f)) f->PageActivated();
    }
    LoadOptions(config.get());
}

void TCustomOptionsForm::LoadOptions(IFPThreadIniFileUTF8* config) {
    chkNewOnStart->setChecked(config->ReadBool(SectionName, "NewOnStart", false));

    // The hot key: the registered one; else the stored one, shown and kept (not active now).
    const std::string raw = config->ReadString(SectionName, "AppHotKey", "");
    int stored = 0;
    // A missing key counts as parsed with the value 0, so only text that is present and malformed
    // is reported.
    const bool parsed = raw.empty() || ParseInt(raw, stored);
    if (!parsed) AddBadValue(GetUserIniFileName(), SectionName, "AppHotKey", raw);
    {
        // Without the block, setting the key would run edAppShortCutChange, which tries to grab it
        // and may show an error box while loading.
        QSignalBlocker block(edAppShortCut);
        if (RegisteredAppHotKey) {
            edAppShortCut->SetShortCut(RegisteredAppHotKey);
        } else if (!parsed || (stored && !raw.empty())) {
            // Two cases lead here: a number that is not registered now, which is shown, and
            // malformed text, which leaves the box alone. Both keep the raw text for SaveOptions
            // to write back. A stored "0" is neither, as it means no key.
            FHotKeyKept = true;
            FStoredHotKeyText = raw;
            if (parsed) edAppShortCut->SetShortCut(stored);
            lblAppHotKey->setText("Application Hot Key (not active)");
        }
    }
    FHotKeyEdited = false;

    uint8_t kind = 0;
    std::string path;
    ReadDataFolderSettings(kind, path, false);
    DataKind = kind;
    CustomPath = path;
    // A relative path is resolved against the program folder; ApplyOptions does the same, so the
    // two results can be compared.
    DataFolder = path.empty() ? std::string() : ResolvePathOrUrl(path, ProgramFolder());
    cmbAppData->setCurrentIndex(DataKind);
    // Set before the call below, which would otherwise see a change of kind and might take the
    // box's old text for the custom path. The call is needed because setCurrentIndex does not emit
    // activated.
    PrevDataKind = DataKind;
    cmbAppDataSelect();
}

void TCustomOptionsForm::cmbAppDataSelect() {
    const int idx = cmbAppData->currentIndex();
    edAppData->setEnabled(idx == 1);
    // Rescues the typed folder before the box is reused. With "/data" typed under Custom Folder,
    // choosing another entry stores "/data" in CustomPath, and coming back puts it into the box
    // again.
    if (PrevDataKind == 1 && idx != 1) CustomPath = ToStdString(edAppData->text());
    PrevDataKind = uint8_t(idx < 0 ? 0 : idx);
    switch (idx) {
    case 0: edAppData->setText(ToQString(GetRoamingAppFolder())); break;
    case 1: edAppData->setText(ToQString(CustomPath)); break;
    case 2: edAppData->setText(ToQString(GetPortableConfigFolder())); break;
    default: break;
    }
}

void TCustomOptionsForm::btnAppDataClick() {
    const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    // Choosing a folder makes sense only for the custom entry. The other entries open the folder
    // shown, and Ctrl does the same for the custom one.
    if (cmbAppData->currentIndex() != 1 || ctrl) {
        const std::string folder = ToStdString(edAppData->text());
        if (!folder.empty()) ShellOpen(folder, "", "", false);
        return;
    }
    // The handler is set aside during Click() so that the button does its own folder choosing and
    // does not come back into this method, then it is put back.
    auto saved = std::move(btnAppData->OnClick);
    btnAppData->OnClick = nullptr;
    btnAppData->Click();
    btnAppData->OnClick = std::move(saved);
}

void TCustomOptionsForm::edAppShortCutChange() {
    // Set before the test for empty text: clearing the box is an edit too, and SaveOptions must
    // then drop the kept key.
    FHotKeyEdited = true;
    const std::string text = ToStdString(edAppShortCut->text());
    if (text.empty()) return;
    // The check briefly grabs the combination and shows the reason when that fails. The box is
    // then emptied, so a refused key cannot stay in it and be saved.
    if (!IsHotKeyTextValid(text)) {
        QSignalBlocker block(edAppShortCut);
        edAppShortCut->clear();
        edAppShortCut->Count = 0;
    }
}

void TCustomOptionsForm::pc1Change(int index) {
    TCustomOptionsFrame* f = nullptr;
    // The signal brings only the new index, so FLastPage remembers which page is being left. That
    // page is told first, then the new one is activated.
    if (FLastPage >= 0 && GetPageFrame(FLastPage, f)) f->PageDeactivating();
    FLastPage = index;
    if (GetPageFrame(index, f)) f->PageActivated();
}

// Escape is refused in steps: the page shown may veto it, then the flag set through
// OptionsEscapeHook, and an open combo list takes it to close itself. Only after these does it
// cancel. Escape with a modifier and other keys go to QDialog.
void TCustomOptionsForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() != Qt::Key_Escape || e->modifiers() != Qt::NoModifier) return QDialog::keyPressEvent(e);
    e->accept();
    TCustomOptionsFrame* f = nullptr;
    if (GetPageFrame(pc1->currentIndex(), f) && !f->CanCloseOnEscape()) return;
    if (!FEscapeCloses) return;
    if (auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget()))
        if (combo->view() && combo->view()->isVisible()) {
            combo->hidePopup();
            return;
        }
    done(mrCancel);
}

// ---- applying ---------------------------------------------------------------------------------------

void TCustomOptionsForm::btnOkClick() {
    // A failed save leaves the dialog open so that the user can correct the input.
    if (ApplyOptions()) done(mrOk);
}

void TCustomOptionsForm::btnApplyClick() { ApplyOptions(); }

// The order matters: the checks that can refuse come first, then the choice of folder is recorded,
// then the data is moved over, and only then do the pages save. False means the options were not
// all saved.
bool TCustomOptionsForm::ApplyOptions() {
    TouchOptionsTimeStamp();
    if (!FLoadErrors.empty()) {
        std::string msg = "The options were not saved: these settings files could not be read:";
        for (const auto& e : FLoadErrors) msg += "\n" + e;
        ShowMessageDlg(msg, mtError, MsgDlgBtn(mbOK));
        return false;
    }
    const int kind = cmbAppData->currentIndex() < 0 ? 0 : cmbAppData->currentIndex();
    // The box holds the custom path only for kind 1; for the others it shows a computed folder
    // that must not replace the remembered path.
    if (kind == 1) CustomPath = ToStdString(edAppData->text());
    const std::string newFolder = CustomPath.empty() ? std::string() : ResolvePathOrUrl(CustomPath, ProgramFolder());
    std::string target;
    if (kind == 1) {
        target = newFolder;
        if (target.empty()) {
            ShowErrorBox("Choose the folder for the application data.");
            return false;
        }
    } else if (kind == 2) {
        // Portable mode is recorded in its own configuration file, so that file must be writable
        // before anything is changed.
        if (!TestWriteAccess(GetPortableCfgFileName(), true)) return false;
        target = GetPortableConfigFolder();
    }
    if (kind != 0 && !TestFolderWriteAccess(target, true, true)) return false;

    {
        IPtr<IFPThreadIniFileUTF8> roaming = GetCachedIniFile(GetRoamingIniFileName(), kIniLife);
        // For portable mode the stored index keeps its former value, since SetPortableMode below
        // records that choice. The custom path is stored for every kind, so it is remembered while
        // not in use.
        if (kind != 2) roaming->WriteInteger(SectionName, "AppDataIdx", kind);
        roaming->WriteString(SectionName, "AppDataPath", CustomPath);
        roaming->UpdateFile();
    }
    if (TestWriteAccess(GetPortableCfgFileName(), false)) SetPortableMode(kind == 2);

    // A changed kind counts as a move, and so does another custom folder. "/data" and "/data/" are
    // the same folder here, so that difference alone asks nothing.
    if (kind != DataKind || (kind == 1 && NoSlash(newFolder) != NoSlash(DataFolder))) {
        const bool copy = ShowMessageDlg(CopyQuestion, mtConfirmation, mbYesNo) == mrYes;
        DataFolderChanged(copy);
        if (copy) ResetUserDataFolderCache();
    }
    // These become the new basis for comparison, so a second Apply without changes does not ask
    // about copying again.
    DataKind = uint8_t(kind);
    DataFolder = newFolder;

    // The file name is fetched after the folder handling above, not reused from loading, because
    // the choice of folder may have changed.
    IPtr<IFPThreadIniFileUTF8> config = GetCachedIniFile(GetUserIniFileName(), kIniLife);
    for (int i = 0; i < pc1->count(); ++i) {
        TCustomOptionsFrame* f = nullptr;
        // The first page that refuses ends the save. Pages before it have already written into
        // config, but UpdateFile and the applied event are not reached.
        if (GetPageFrame(i, f) && !f->SaveOptions(config.get())) {
            // The page's own message said why; it is shown so the user sees what to mend.
            pc1->setCurrentIndex(i);
            return false;
        }
    }
    SaveOptions(config.get());
    if (IMainForm* main = MainForm()) main->SaveDesktopNow();
    config->UpdateFile();
    // Sent after UpdateFile, so handlers run once the new values have been handed to the file.
    FireAppEvent(AppEventOptionsApplied, config.get());
    return true;
}

void TCustomOptionsForm::SaveOptions(IFPThreadIniFileUTF8* config) {
    config->WriteBool(SectionName, "NewOnStart", chkNewOnStart->isChecked());
    if (FHotKeyKept && !FHotKeyEdited) {
        // Unchanged box: the stored key stays as it was (it may work at the next start).
        int stored = 0;
        // The key may have become free since the dialog opened, so it is tried again. The text is
        // written back whatever the outcome; malformed text is never tried.
        if (ParseInt(FStoredHotKeyText, stored)) RegisterAppHotKey(stored);
        config->WriteString(SectionName, "AppHotKey", FStoredHotKeyText);
        return;
    }
    // The result is ignored on purpose: it is also false when the key is already registered and
    // when the box is empty. The line below writes what is actually registered, so a refused key
    // is stored as 0.
    RegisterAppHotKey(ShortCutFromText(ToStdString(edAppShortCut->text())));
    config->WriteInteger(SectionName, "AppHotKey", RegisteredAppHotKey);
    FHotKeyKept = false;
    lblAppHotKey->setText("Application Hot Key");
}

// ---- closing ---------------------------------------------------------------------------------------

void TCustomOptionsForm::done(int r) {
    // Each page hears of the closing, whether by OK or Cancel, before the dialog stores its own
    // state.
    for (int i = 0; i < pc1->count(); ++i) {
        TCustomOptionsFrame* f = nullptr;
        if (GetPageFrame(i, f)) f->DialogClose();
    }
    // Placement is stored before QDialog::done hides the dialog. The flag set in FormDestroy keeps
    // the destructor from doing it again.
    if (FShown && !FDestroyed) FormDestroy();
    QDialog::done(r);
}

void TCustomOptionsForm::FormDestroy() {
    FDestroyed = true;
    OptionsEscapeHook = nullptr;
    // A dialog that was never shown has not loaded its tab or placement, so saving would overwrite
    // the stored ones with the built-in state.
    if (!FShown) return;
    if (!FLoadErrors.empty()) return;  // never into a file that could not be read
    IPtr<IFPThreadIniFileUTF8> config = GetCachedIniFile(GetUserIniFileName(), kIniLife);
    const int idx = pc1->currentIndex();
    // A malformed stored page stays as it was while the page shown is the one it gave.
    if (!(FTabIdxBad && idx == FLoadedTabIdx)) config->WriteInteger(SectionName, "OptTabIdx", idx);
    // Uses the same key as LoadFormPlacementFrom in LoadAllOptions; the two must stay alike.
    SaveFormPlacementTo(config.get(), this, objectName().toStdString());
    config->UpdateFile();
}

}  // namespace orvik
