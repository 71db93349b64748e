// The replace confirmation dialog: Yes, No, Cancel and Yes to All, placed beside the match it
// asks about. The dialog hooks' ConfirmReplace entry answers in its place when set.
#pragma once

#include "widgets/dialogs/message_dialogs.h"

#include <QDialog>
#include <QRect>

#include <string>

#include "widgets/dialogs/message_dialogs.h"

class QLabel;

namespace orvik {

// Its modal results are the message dialogs' (mrYes, mrNo, mrYesToAll, mrCancel).

class TConfirmReplaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TConfirmReplaceDialog(QWidget* parent = nullptr);
    // Sets the question and places the dialog below the match rectangle (screen coordinates),
    // or above it when there is no room below.
    void PrepareShow(const QRect& matchRect, int lineHeight, const std::string& searchText);
    // PrepareShow, then the answer (mrYes, mrNo, mrYesToAll, mrCancel): the dialog hook's when one
    // is set, else the dialog's modal result.
    int Ask(const QRect& matchRect, int lineHeight, const std::string& searchText);

private:
    QLabel* FLabel;
};

}  // namespace orvik
