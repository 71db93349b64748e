/*
 * Builds a fixed-size dialog whose texts come from the application identity and whose two address
 * labels act as links. The constructor lays everything out at absolute positions and installs the
 * dialog as event filter on both labels. A left click then goes through eventFilter to lblURLClick
 * or lblMailClick, which hand the label's own text to ShellOpen. The dialog ends with result 1
 * from the OK button and 2 from Escape.
 */
#include "ui/gui/forms/about_form.h"

#include <QApplication>
#include <QDate>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>

#include "foundation/core/identity.h"
#include "foundation/system/process.h"
#include "widgets/core/qt_text.h"

namespace orvik {

namespace {

QLabel* AddressLabel(const QString& text, QWidget* parent, int top) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setUnderline(true);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: blue"));
    label->setCursor(Qt::PointingHandCursor);
    label->move(8, top);
    return label;
}

}  // namespace

TCustomAboutForm::TCustomAboutForm(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutForm");
    setFixedSize(367, 267);
    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setGeometry(8, 8, 353, 217);

    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setGeometry(8, 8, 65, 57);
    ProgramIcon->setPixmap(QApplication::windowIcon().pixmap(48, 48));

    ProductName = new QLabel(ToQString(AppTitle), panel);
    ProductName->setObjectName("ProductName");
    QFont big = ProductName->font();
    big.setBold(true);
    big.setPointSize(12);
    ProductName->setFont(big);
    ProductName->move(88, 9);

    // The build date is parsed strictly as year/month/day, so 2024/03/05 is shown as 5 March 2024
    // in the locale's short form. Text in another layout gives an invalid date, which prints as
    // nothing between the parentheses.
    const QDate built = QDate::fromString(QString::fromStdString(BuildDateText()), QStringLiteral("yyyy/MM/dd"));
    Version = new QLabel(ToQString("Version " + AppVersionText + " (") +
                             QLocale().toString(built, QLocale::ShortFormat) + QStringLiteral(")"),
                         panel);
    Version->setObjectName("Version");
    Version->move(92, 32);

    Copyright = new QLabel(ToQString("Copyright (c) " + GetYearSpanText() + " " + VendorName), panel);
    Copyright->setObjectName("Copyright");
    Copyright->move(92, 52);

    lblURL = AddressLabel(ToQString(AppWebAddress), panel, 119);
    lblURL->setObjectName("lblURL");
    lblMail = AddressLabel(ToQString(AppMailAddress), panel, 136);
    lblMail->setObjectName("lblMail");
    // QLabel has no click signal, so the dialog watches the labels' mouse events itself. Both
    // pointers are set before either filter is installed, because eventFilter compares against
    // them.
    lblURL->installEventFilter(this);
    lblMail->installEventFilter(this);

    Comments = new QLabel(ToQString(AppDescription), panel);
    Comments->setObjectName("Comments");
    Comments->setStyleSheet(QStringLiteral("color: navy"));
    Comments->setWordWrap(true);
    Comments->setGeometry(8, 152, 336, 60);

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    ok->setGeometry(139, 233, 75, 25);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });

    setWindowTitle(ToQString("About " + AppTitle));
}

void TCustomAboutForm::lblURLClick() { ShellOpen(ToStdString(lblURL->text()), std::string(), std::string(), false); }

void TCustomAboutForm::lblMailClick() {
    ShellOpen("mailto:" + ToStdString(lblMail->text()), std::string(), std::string(), false);
}

// The type test comes first because the cast is valid for mouse events alone. A handled click
// still goes on to the base class.
bool TCustomAboutForm::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        if (watched == lblURL) lblURLClick();
        else if (watched == lblMail) lblMailClick();
    }
    return QDialog::eventFilter(watched, e);
}

// The mask keeps Meta and keypad bits out of the comparison, so they do not spoil the
// Ctrl+Shift+Alt+J match. Escape is taken before the base class sees it, since QDialog would end
// with 0 (Rejected) instead of 2.
void TCustomAboutForm::keyPressEvent(QKeyEvent* e) {
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    if (e->key() == Qt::Key_J && (e->modifiers() & all) == all) {
        setWindowTitle(ToQString(VendorName));
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        done(2);
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace orvik
