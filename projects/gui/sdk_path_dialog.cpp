// The kit location dialog.
#include "projects/gui/sdk_path_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>

#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "foundation/text/strings.h"
#include "widgets/controls/choose_file_button.h"
#include "widgets/controls/history_combo.h"
#include "widgets/core/qt_text.h"

namespace orvik {

namespace {
constexpr int kSearchIntervalMs = 5000;

// Only the first "%s" is replaced and the inserted text is not scanned again, so a percent sign in
// a path does no harm. A format without "%s" comes back unchanged.
std::string FormatOne(const char* fmt, const std::string& arg) {
    std::string s = fmt;
    const size_t at = s.find("%s");
    if (at != std::string::npos) s.replace(at, 2, arg);
    return s;
}
}  // namespace

TGetLibPathForm::TGetLibPathForm(QWidget* owner) : TCustomConfirmForm(owner) {
    setWindowTitle(QStringLiteral("GetLibPathForm"));
    auto* grid = new QGridLayout();
    grid->setContentsMargins(10, 10, 10, 4);
    lblPrompt = new QLabel(QStringLiteral("Path"), this);
    lblPrompt->setObjectName("lblPrompt");
    cmbDir = CreateHistoryCombo(this);
    cmbDir->setObjectName("cmbDir");
    cmbDir->IsConfirmDelete = false;
    btnDir = new TqxChooseDirButton(this);
    btnDir->setObjectName("btnDir");
    btnDir->setText(QStringLiteral("..."));
    btnDir->Combo = cmbDir;
    // The two handlers pause the search while the folder dialog is open; otherwise a tick could
    // fill the box behind it.
    btnDir->OnBeforeDialogExec = [this](TqxCustomFileBitBtn* s) { btnDirBeforeDialogExec(s); };
    btnDir->OnAfterDialogExec = [this](TqxCustomFileBitBtn* s) { btnDirAfterDialogExec(s); };
    lblDownload = new QLabel(QStringLiteral("Download from"), this);
    lblDownload->setObjectName("lblDownload");
    lblUrl = new QLabel(this);
    lblUrl->setObjectName("lblUrl");
    lblUrl->setCursor(Qt::PointingHandCursor);
    lblUrl->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(lblUrl, &QLabel::linkActivated, this, [this] { lblUrlClick(); });
    lblSaveTo = new QLabel(QStringLiteral("Save To"), this);
    lblSaveTo->setObjectName("lblSaveTo");
    cmbSaveTo = new QComboBox(this);
    cmbSaveTo->setObjectName("cmbSaveTo");
    cmbSaveTo->addItems({QStringLiteral("System"), QStringLiteral("Application")});
    cmbSaveTo->setCurrentIndex(0);
    lblSaveTo->hide();
    cmbSaveTo->hide();
    grid->addWidget(lblPrompt, 0, 0, 1, 2);
    grid->addWidget(cmbDir, 1, 0);
    grid->addWidget(btnDir, 1, 1);
    grid->addWidget(lblDownload, 2, 0, 1, 2);
    grid->addWidget(lblUrl, 3, 0, 1, 2);
    grid->addWidget(lblSaveTo, 4, 0);
    grid->addWidget(cmbSaveTo, 4, 1);
    ClientLayout()->addLayout(grid);
    // The timer is only set up here. Its first start comes from DoShow, after ExecuteSdkPathDialog
    // has passed the request in, so no search runs with empty request fields.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kSearchIntervalMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

// The split is at the last bar: "Kit|Builds" makes the prompt "Kit Path" and the title "Builds
// System Requirements". The head is put before the prompt's current text, so a second call would
// add another head.
void TGetLibPathForm::SetCaption(const std::string& caption) {
    const size_t bar = caption.rfind('|');
    if (bar == std::string::npos) {
        setWindowTitle(ToQString(caption));
        return;
    }
    const std::string head = Trim(std::string_view(caption).substr(0, bar));
    const std::string purpose = Trim(std::string_view(caption).substr(bar + 1));
    if (!head.empty()) lblPrompt->setText(ToQString(head + " ") + lblPrompt->text());
    setWindowTitle(ToQString(Trim(FormatOne(rsSystemRequirements, purpose))));
}

void TGetLibPathForm::SetRequest(const TSdkPathRequest& request) {
    // Leading slashes go so that the program stays relative to the kit folder: "/bin/tool" becomes
    // "bin/tool".
    RelProgram = request.RelProgram;
    while (!RelProgram.empty() && RelProgram.front() == '/') RelProgram.erase(0, 1);
    SubDirs = request.SubDirs;
    EnvVar = request.EnvVar;
    SearchMask = request.SearchMask;
    NoPath = request.NoPath;
    Flag = request.Flag;
    DownloadUrl = request.DownloadUrl;
    // The address is escaped because it enters rich text twice, as the link target and as the
    // visible text. lblUrlClick opens the plain DownloadUrl instead.
    const QString url = ToQString(DownloadUrl).toHtmlEscaped();
    lblUrl->setText(QStringLiteral("<a href=\"%1\" style=\"color:blue\">%1</a>").arg(url));
    cmbDir->SetText(request.InitialDir);
    SetCaption(request.Caption);
}

// Searches at once rather than after the first interval; the call also starts the timer.
void TGetLibPathForm::DoShow() {
    TCustomConfirmForm::DoShow();
    Timer1Timer();
}

// Returning before the base call keeps the dialog open when OK is pressed on a folder that could
// not be stored. Other results close it without storing anything.
void TGetLibPathForm::done(int result) {
    if (result == mrOk && !ApplyPath(false)) return;
    Timer1->stop();
    TCustomConfirmForm::done(result);
}

// KitDir is overwritten even when the folder is refused, so it counts only after an accepted OK.
// The timer is started again only after a refusal that was reported; success and a silent refusal
// leave it stopped.
bool TGetLibPathForm::ApplyPath(bool silent) {
    KitDir = ExcludeTrailingPathDelimiter(Trim(cmbDir->Text()));
    Timer1->stop();
    if (StoreSdkPath(KitDir, RelProgram, EnvVar, SubDirs, NoPath)) return true;
    if (!silent) {
        ShowErrorBox(FormatOne(rsFileNotFound, RelProgram));
        Timer1->start();
    }
    return false;
}

// Stopping first and starting last makes the interval count from the end of a search, however long
// it took. Text already in the box is never replaced by a search.
void TGetLibPathForm::Timer1Timer() {
    Timer1->stop();
    if (Trim(cmbDir->Text()).empty()) {
        std::string kit;
        if (FindSdkKit(RelProgram, SearchMask, kit)) cmbDir->SetText(kit);
    }
    Timer1->start();
}

void TGetLibPathForm::btnDirBeforeDialogExec(TqxCustomFileBitBtn*) { Timer1->stop(); }

void TGetLibPathForm::btnDirAfterDialogExec(TqxCustomFileBitBtn* sender) {
    cmbDir->SetText(sender->FileName);
    Timer1->start();
}

void TGetLibPathForm::lblUrlClick() { ShellOpen(DownloadUrl, "", "", false); }

void TGetLibPathForm::LoadPlacement(IFPIniFileUTF8* ini) {
    TCustomConfirmForm::LoadPlacement(ini);
    // An index outside the list is ignored, which leaves the constructor's choice of entry 0.
    const int idx = ini->ReadInteger(SectionName, "SaveTo", 0);
    if (idx >= 0 && idx < cmbSaveTo->count()) cmbSaveTo->setCurrentIndex(idx);
}

void TGetLibPathForm::SavePlacement(IFPIniFileUTF8* ini) {
    TCustomConfirmForm::SavePlacement(ini);
    ini->WriteInteger(SectionName, "SaveTo", cmbSaveTo->currentIndex());
}

bool ExecuteSdkPathDialog(const TSdkPathRequest& request, std::string& kitDir) {
    auto form = TCustomConfirmForm::Create<TGetLibPathForm>(mbOKCancel, "", "");
    form->SetRequest(request);
    const bool ok = form->exec() == mrOk;
    kitDir = ok ? form->KitDir : std::string();
    return ok;
}

void InstallSdkPathDialog() { SdkPathDialogHook() = &ExecuteSdkPathDialog; }

}  // namespace orvik
