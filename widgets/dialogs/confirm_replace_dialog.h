// The replace confirmation dialog: Yes, No, Yes to all and Cancel, placed beside the match it
// asks about. Its answer hook lets a test (or another dialog) answer without a modal loop.
#pragma once

#include <QDialog>
#include <QRect>

#include <functional>
#include <string>

class QLabel;

namespace orvik {

// Modal results of the dialog.
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrYesToAll = 10;
inline constexpr int mrCancel = 2;

class TConfirmReplaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TConfirmReplaceDialog(QWidget* parent = nullptr);
    // Sets the question and places the dialog below the match rectangle (screen coordinates),
    // or above it when there is no room below.
    void PrepareShow(const QRect& matchRect, int lineHeight, const std::string& searchText);
    // PrepareShow, then the answer: the hook's when one is set, else the dialog's modal result.
    int Ask(const QRect& matchRect, int lineHeight, const std::string& searchText);

private:
    QLabel* FLabel;
};

using TConfirmReplaceHook = std::function<int(const std::string& searchText, const QRect& matchRect, int lineHeight)>;
void SetConfirmReplaceHook(TConfirmReplaceHook hook);
const TConfirmReplaceHook& GetConfirmReplaceHook();

}  // namespace orvik
