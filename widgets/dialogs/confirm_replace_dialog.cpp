// The replace confirmation dialog.
#include "widgets/dialogs/confirm_replace_dialog.h"

#include "widgets/dialogs/dialog_hooks.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace orvik {

TConfirmReplaceDialog::TConfirmReplaceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("ConfirmReplaceDialog");
    setWindowTitle(tr("Confirm replace"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    top->addWidget(icon);
    FLabel = new QLabel(this);
    FLabel->setWordWrap(true);
    top->addWidget(FLabel, 1);
    layout->addLayout(top);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // One row per button, left to right, with the modal result it ends the dialog with; the object
    // names let code find the buttons.
    const struct { const char* caption; int result; const char* name; } defs[] = {
        {"&Yes", mrYes, "btnYes"},
        {"&No", mrNo, "btnNo"},
        {"&Cancel", mrCancel, "btnCancel"},
        {"Yes to &All", mrYesToAll, "btnYesToAll"},
    };
    for (const auto& d : defs) {
        auto* b = new QPushButton(tr(d.caption), this);
        b->setObjectName(d.name);
        // Copied to a local so that the lambda holds its own value; the table is gone once the
        // constructor returns.
        const int result = d.result;
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        if (result == mrYes) b->setDefault(true);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

void TConfirmReplaceDialog::PrepareShow(const QRect& matchRect, int lineHeight, const std::string& searchText) {
    FLabel->setText(tr("Replace this occurence of \"%1\"?").arg(QString::fromStdString(searchText)));
    // The label text decides the size, so this must follow setText and come before width and
    // height are read below.
    adjustSize();
    QScreen* screen = QGuiApplication::screenAt(matchRect.center());
    // A match centred outside every screen falls back to the primary one, and with no screen at
    // all to a fixed area.
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    int x = matchRect.left();
    int y = matchRect.bottom() + 1;
    // QRect's bottom is its last row, hence the + 1 above. With a match at rows 700 to 719, a line
    // height of 20, a dialog 120 high and a screen ending at 767, 720 + 120 is too low, so y
    // becomes 700 - 20 - 120 = 560.
    if (y + height() > avail.bottom()) y = matchRect.top() - lineHeight - height();
    if (x + width() > avail.right()) x = avail.right() - width();
    // The left and top limits are applied last, so a dialog larger than the screen still shows its
    // top left corner.
    move(std::max(x, avail.left()), std::max(y, avail.top()));
}

int TConfirmReplaceDialog::Ask(const QRect& matchRect, int lineHeight, const std::string& searchText) {
    // Runs before the hook as well, so text and position are set whichever way the answer comes.
    PrepareShow(matchRect, lineHeight, searchText);
    if (DialogHooks().ConfirmReplace) return DialogHooks().ConfirmReplace(searchText, matchRect, lineHeight);
    return exec();
}

}  // namespace orvik
