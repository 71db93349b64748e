// The confirmation dialogs' base and its button strip.
#include "widgets/dialogs/confirm_form.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "widgets/core/form_placement.h"
#include "widgets/core/qt_text.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {

// Indexed by bit number, the same number SetButtons casts to TMsgDlgBtn, so the order here must
// follow that enum and the count must match kButtonCount.
const char* const kCaptions[] = {"&Yes",   "&No",       "OK",         "Cancel", "&Abort", "&Retry",
                                 "&Ignore", "&All",     "N&o to All", "Yes to &All", "&Help", "&Close"};
constexpr int kButtonCount = 12;
// Marks the standard buttons, so that SetButtons and FindButton can tell them from widgets added
// at the left.
const char* const kKindProperty = "qxButtonKind";

}  // namespace

TqxButtonsPanel::TqxButtonsPanel(QWidget* parent) : QWidget(parent), FLayout(new QHBoxLayout(this)) {
    setObjectName("ButtonsPanel");
    setFixedHeight(44);
    FLayout->setContentsMargins(8, 9, 4, 10);
    FLayout->setSpacing(2);
    // The stretch keeps the two groups apart: left widgets are inserted before it, standard
    // buttons are appended after it.
    FLayout->addStretch(1);
}

void TqxButtonsPanel::AddLeftWidget(QWidget* widget) {
    widget->setParent(this);
    // FLeftCount is also the layout index of the stretch. The first widget goes to 0, the second
    // to 1, and the stretch moves up to 2.
    FLayout->insertWidget(FLeftCount++, widget);
    // setParent hides a widget, so it has to be shown again.
    widget->show();
}

void TqxButtonsPanel::SetButtons(TMsgDlgButtons buttons) {
    if (buttons == FButtons) return;
    FButtons = buttons;
    for (QPushButton* b : findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (b->property(kKindProperty).isValid()) delete b;
    // Looked up when the buttons are made, so the panel must already be inside its dialog; with no
    // dialog above it, clicks do nothing.
    auto* dialog = qobject_cast<QDialog*>(window());
    QPushButton* cancelButton = nullptr;
    for (int bit = 0; bit < kButtonCount; ++bit) {
        if (!(buttons & MsgDlgBtn(TMsgDlgBtn(bit)))) continue;
        auto* b = new QPushButton(ToQString(kCaptions[bit]), this);
        b->setObjectName(QStringLiteral("btn%1").arg(bit));
        b->setProperty(kKindProperty, bit);
        b->setFixedSize(75, 25);
        b->setAutoDefault(false);
        FLayout->addWidget(b);
        const TMsgDlgBtn kind = TMsgDlgBtn(bit);
        // Yes becomes the default when no OK button exists yet. An OK made later takes the default
        // over, so with both present Enter answers OK.
        if (kind == mbOK || kind == mbYes) b->setDefault(!FindButton(mbOK) || kind == mbOK);
        if (kind == mbCancel) cancelButton = b;
        const int result = ModalResultOf(kind);
        connect(b, &QPushButton::clicked, this, [dialog, kind, result] {
            // Help leaves the dialog open; the other kinds close it with their modal result.
            if (kind == mbHelp || !dialog) return;
            dialog->done(result);
        });
    }
    (void)cancelButton;
}

QPushButton* TqxButtonsPanel::FindButton(TMsgDlgBtn kind) const {
    for (QPushButton* b : findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QVariant v = b->property(kKindProperty);
        if (v.isValid() && v.toInt() == int(kind)) return b;
    }
    return nullptr;
}

TCustomConfirmForm::TCustomConfirmForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("CustomConfirmForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FClient = new QVBoxLayout();
    FClient->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(FClient, 1);
    ButtonsPanel = new TqxButtonsPanel(this);
    layout->addWidget(ButtonsPanel);
}

TCustomConfirmForm::~TCustomConfirmForm() = default;

void TCustomConfirmForm::CreateNew() {
    setGeometry(300, 200, 320, 240);
    // metaObject is virtual and names the most derived class only once construction is over, which
    // is why Create calls Init after the constructor. "orvik::TCheckListForm" becomes the object
    // name "TCheckListForm" and the section "CheckListForm"; Init may add "_" and a suffix.
    std::string cls = metaObject()->className();
    const size_t colon = cls.rfind(':');
    if (colon != std::string::npos) cls.erase(0, colon + 1);
    SectionName = cls.size() > 1 ? cls.substr(1) : cls;
    setObjectName(ToQString(cls));
}

void TCustomConfirmForm::Init(TMsgDlgButtons buttons, const std::string& caption, const std::string& sectionSuffix) {
    CreateNew();
    Buttons = buttons;
    if (!sectionSuffix.empty()) SectionName += "_" + sectionSuffix;
    setWindowTitle(ToQString(caption));
}

void TCustomConfirmForm::setVisible(bool visible) {
    // exec and show both arrive here. DoShow runs before the window appears, so it does not jump
    // into place, and a call on a visible dialog does not reset its bounds.
    if (visible && !isVisible()) DoShow();
    QDialog::setVisible(visible);
}

void TCustomConfirmForm::DoShow() {
    // Size and centre are set before the placement is loaded, because keys missing from the file
    // keep the current values; these are the first-run bounds.
    resize(500, 255);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = geometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    ButtonsPanel->SetButtons(Buttons);
    WithSettings(false);
    FShownOnce = true;
}

void TCustomConfirmForm::WithSettings(bool save) {
    IPtr<IFPThreadIniFileUTF8> file = GetCachedIniFile(GetVendorCommonIniFileName(), 300);
    // Without a settings file the dialog simply keeps the bounds it has.
    if (!file) return;
    IPtr<IFPIniFileUTF8> ini = file->LockIni();
    // Declared after ini, so it is destroyed first: the file is unlocked while ini is still held,
    // also when loading or saving throws.
    TScopeGuard unlock([&file] { file->UnlockIni(); });
    if (save) SavePlacement(ini.get());
    else LoadPlacement(ini.get());
}

void TCustomConfirmForm::LoadPlacement(IFPIniFileUTF8* ini) { LoadFormPlacement(ini, this, SectionName); }

void TCustomConfirmForm::SavePlacement(IFPIniFileUTF8* ini) { SaveFormPlacement(ini, this, SectionName); }

void TCustomConfirmForm::hideEvent(QHideEvent* e) {
    // Written when the dialog goes away (the derived parts are still there to save theirs).
    if (FShownOnce && !e->spontaneous()) WithSettings(true);
    QDialog::hideEvent(e);
}

// Closing by the title bar ends here too, so callers get mrCancel instead of QDialog's own
// rejected code, whichever buttons the dialog has.
void TCustomConfirmForm::reject() { done(mrCancel); }

void TCustomConfirmForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Escape answers Cancel, else No (the No kind cancels too), else nothing.
        if (Buttons & MsgDlgBtn(mbCancel)) done(mrCancel);
        else if (Buttons & MsgDlgBtn(mbNo)) done(mrNo);
        // Accepted even when neither button exists; handing the key to QDialog would reject the
        // dialog.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace orvik
