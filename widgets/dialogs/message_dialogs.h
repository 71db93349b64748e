// Message dialogs with the component library's types, buttons and modal results, the help hook of
// their Help button, and the foundation's three message-box hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp,
                 mbClose };
using TMsgDlgButtons = uint32_t;  // a set of TMsgDlgBtn bits
constexpr TMsgDlgButtons MsgDlgBtn(TMsgDlgBtn b) { return TMsgDlgButtons(1) << unsigned(b); }
constexpr TMsgDlgButtons mbYesNo = MsgDlgBtn(mbYes) | MsgDlgBtn(mbNo);
constexpr TMsgDlgButtons mbYesNoCancel = mbYesNo | MsgDlgBtn(mbCancel);
constexpr TMsgDlgButtons mbOKCancel = MsgDlgBtn(mbOK) | MsgDlgBtn(mbCancel);
constexpr TMsgDlgButtons mbAbortRetryIgnore = MsgDlgBtn(mbAbort) | MsgDlgBtn(mbRetry) | MsgDlgBtn(mbIgnore);

// Modal results.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrAll = 8;
inline constexpr int mrNoToAll = 9;
inline constexpr int mrYesToAll = 10;
inline constexpr int mrClose = 11;

// The modal result a button gives; mrNone for Help (which does not close the dialog).
int ModalResultOf(TMsgDlgBtn button);

// What a message dialog is asked to show. An empty caption takes the type's title ("Error",
// "Warning", "Information", "Confirm"), or the application's name for mtCustom.
struct TMsgDlgRequest {
    std::string Text;
    std::string Caption;
    TMsgDlgType DlgType = mtInformation;
    TMsgDlgButtons Buttons = MsgDlgBtn(mbOK);
    int HelpCtx = 0;
};

// Shows the dialog (an arrow cursor while it is up) and returns the modal result.
int ShowMessageDlg(const std::string& text, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx = 0);
int ShowMessageDlg(const TMsgDlgRequest& request);

// What the Help button of a message dialog calls with the dialog's help context; the help system
// installs it. Unset, the button does nothing.
using TMessageHelpHook = std::function<void(int helpCtx)>;
void SetMessageDlgHelpHook(TMessageHelpHook hook);
// Calls the help hook (nothing when unset).
void ShowMessageDlgHelp(int helpCtx);

// Installs the foundation's error, information and confirmation hooks onto these dialogs. They
// act on the main thread only; elsewhere they show nothing, write the text to the error log, and
// the confirmation answers False.
void InstallMessageBoxHooks();

}  // namespace orvik
