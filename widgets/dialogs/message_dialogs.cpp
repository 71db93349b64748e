/*
 * Shows modal message boxes and turns the pressed button into a modal result. Both forms of
 * ShowMessageDlg end in one request, which goes to the MessageDlg hook when that is set and
 * otherwise to RunMessageBox, which builds a QMessageBox from it. InstallMessageBoxHooks leads the
 * foundation's error, information and confirmation boxes into the same path. The help hook is
 * shared by all these boxes and is called while the box stays open.
 */
#include "widgets/dialogs/message_dialogs.h"

#include "foundation/core/helpers.h"
#include "foundation/threads/waits.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/dialog_hooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

namespace orvik {

namespace {

TMessageHelpHook& HelpHook() {
    static TMessageHelpHook hook;
    return hook;
}

// Keeps the arrow cursor up while a dialog is shown, whatever the caller had set.
class TArrowCursor {
public:
    // Qt keeps override cursors on a stack: this pushes the arrow and the destructor pops it,
    // which brings back a wait cursor set by the caller. Without an application object both steps
    // are skipped.
    TArrowCursor() {
        if (qApp) QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~TArrowCursor() {
        if (qApp) QApplication::restoreOverrideCursor();
    }
    // A copy would pop the stack a second time and remove a cursor that belongs to the caller.
    TArrowCursor(const TArrowCursor&) = delete;
    TArrowCursor& operator=(const TArrowCursor&) = delete;
};

QString DefaultCaption(TMsgDlgType type) {
    switch (type) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    default: return QApplication::applicationName();
    }
}

struct TButtonInfo {
    TMsgDlgBtn Btn;
    QMessageBox::StandardButton Standard;  // NoButton: a button of our own
    const char* Caption;
    QMessageBox::ButtonRole Role;
};

// Caption and Role are used only for a row with NoButton, which here is mbAll; for the other rows
// Qt supplies both. The box's layout, not the order of the rows, decides where a button stands.
const TButtonInfo kButtons[] = {
    {mbYes, QMessageBox::Yes, "&Yes", QMessageBox::YesRole},
    {mbNo, QMessageBox::No, "&No", QMessageBox::NoRole},
    {mbOK, QMessageBox::Ok, "OK", QMessageBox::AcceptRole},
    {mbCancel, QMessageBox::Cancel, "Cancel", QMessageBox::RejectRole},
    {mbAbort, QMessageBox::Abort, "&Abort", QMessageBox::RejectRole},
    {mbRetry, QMessageBox::Retry, "&Retry", QMessageBox::AcceptRole},
    {mbIgnore, QMessageBox::Ignore, "&Ignore", QMessageBox::AcceptRole},
    {mbAll, QMessageBox::NoButton, "&All", QMessageBox::AcceptRole},
    {mbNoToAll, QMessageBox::NoToAll, "N&o to All", QMessageBox::NoRole},
    {mbYesToAll, QMessageBox::YesToAll, "Yes to &All", QMessageBox::YesRole},
    {mbHelp, QMessageBox::Help, "&Help", QMessageBox::HelpRole},
    {mbClose, QMessageBox::Close, "&Close", QMessageBox::RejectRole},
};

int RunMessageBox(const TMsgDlgRequest& r) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(r.Caption.empty() ? DefaultCaption(r.DlgType) : ToQString(r.Caption));
    box.setText(ToQString(r.Text));
    switch (r.DlgType) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    // An empty set falls back to OK, so the box has a button to close it.
    TMsgDlgButtons buttons = r.Buttons ? r.Buttons : MsgDlgBtn(mbOK);
    // A click arrives as a widget pointer; these pairs lead from it back to the TMsgDlgBtn.
    std::vector<std::pair<QAbstractButton*, TMsgDlgBtn>> made;
    for (const TButtonInfo& info : kButtons) {
        if (!(buttons & MsgDlgBtn(info.Btn))) continue;
        QAbstractButton* b = info.Standard != QMessageBox::NoButton
                                 ? static_cast<QAbstractButton*>(box.addButton(info.Standard))
                                 : box.addButton(QString::fromLatin1(info.Caption), info.Role);
        made.emplace_back(b, info.Btn);
    }
    auto find = [&](TMsgDlgBtn btn) -> QAbstractButton* {
        for (auto& [b, k] : made)
            if (k == btn) return b;
        return nullptr;
    };
    // The default and the Escape buttons as the component library picks them.
    for (TMsgDlgBtn d : {mbOK, mbYes}) {
        // The first one present wins: a Yes/No box gets Yes as its default, and Abort/Retry/Ignore
        // gets none from here.
        if (auto* b = find(d)) {
            box.setDefaultButton(static_cast<QPushButton*>(b));
            break;
        }
    }
    for (TMsgDlgBtn c : {mbCancel, mbNo, mbOK}) {
        // Yes/No has no Cancel, so Escape means No; in a box with OK alone, Escape means OK.
        if (auto* b = find(c)) {
            box.setEscapeButton(b);
            break;
        }
    }
    // The Help button shows help and leaves the dialog up; every other button closes it with its
    // modal result. QMessageBox would close on any button, so its own handling is taken off.
    int result = mrCancel;
    // The result stays mrCancel unless the handler below sets it, for instance when the box is
    // closed without a button click being reported.
    if (auto* bb = box.findChild<QDialogButtonBox*>()) {
        QObject::disconnect(bb, &QDialogButtonBox::clicked, &box, nullptr);
        // The handler holds references to locals of this function, which stay valid because exec()
        // returns only after the box has closed.
        QObject::connect(bb, &QDialogButtonBox::clicked, &box, [&](QAbstractButton* clicked) {
            for (auto& [b, k] : made) {
                if (b != clicked) continue;
                if (k == mbHelp) {
                    ShowMessageDlgHelp(r.HelpCtx);
                    return;
                }
                result = ModalResultOf(k);
                box.done(result);
                return;
            }
        });
    }
    // The value of exec() is ignored, because result already holds the modal result chosen in the
    // handler.
    box.exec();
    return result;
}

}  // namespace

int ModalResultOf(TMsgDlgBtn button) {
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbClose: return mrClose;
    default: return mrNone;
    }
}

int ShowMessageDlg(const std::string& text, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx) {
    // Caption stays empty, so RunMessageBox takes the title from the type: mtConfirmation gives
    // "Confirm".
    TMsgDlgRequest r;
    r.Text = text;
    r.DlgType = dlgType;
    r.Buttons = buttons;
    r.HelpCtx = helpCtx;
    return ShowMessageDlg(r);
}

int ShowMessageDlg(const TMsgDlgRequest& request) {
    // Declared before the hook is tried, so the arrow covers both paths and is taken back on every
    // way out, an exception included.
    TArrowCursor cursor;
    if (const auto& hook = DialogHooks().MessageDlg) return hook(request);
    return RunMessageBox(request);
}

void SetMessageDlgHelpHook(TMessageHelpHook hook) { HelpHook() = std::move(hook); }

void ShowMessageDlgHelp(int helpCtx) {
    // Calls a copy, so a hook that installs another one while it runs does not destroy the
    // function being executed.
    if (auto hook = HelpHook()) hook(helpCtx);
}

void InstallMessageBoxHooks() {
    SetErrorBoxHook([](const std::string& message, const std::string& caption) {
        // Qt widgets may be used only on the GUI thread, so each of the three hooks makes this
        // test before it builds a dialog.
        if (!IsMainThread()) {
            LogError(message);
            return;
        }
        TMsgDlgRequest r;
        r.Text = message;
        r.Caption = caption.empty() ? std::string("Error") : caption;
        r.DlgType = mtError;
        r.Buttons = MsgDlgBtn(mbOK);
        ShowMessageDlg(r);
    });
    SetInfoBoxHook([](const std::string& message) {
        if (!IsMainThread()) {
            LogError(message);
            return;
        }
        TMsgDlgRequest r;
        r.Text = message;
        // Filled in here, though RunMessageBox would find the same name, so that a MessageDlg hook
        // also receives it. The mtCustom type shows no icon.
        r.Caption = ToStdString(QApplication::applicationName());
        r.DlgType = mtCustom;
        r.Buttons = MsgDlgBtn(mbOK);
        ShowMessageDlg(r);
    });
    SetConfirmBoxHook([](const std::string& message, bool yesNo) {
        if (!IsMainThread()) {
            LogError(message);
            return false;
        }
        const int answer = ShowMessageDlg(message, mtConfirmation, yesNo ? mbYesNo : mbOKCancel);
        // The answer is compared with the confirming button of the set that was shown: mrYes for
        // Yes/No, mrOk for OK/Cancel. Any other result, Escape included, counts as False.
        return answer == (yesNo ? mrYes : mrOk);
    });
}

}  // namespace orvik
