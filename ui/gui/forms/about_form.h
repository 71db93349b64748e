// The About box: the program's icon, title, version with build date, copyright line, description,
// web and mail address, all from the application identity.
#pragma once

#include <QDialog>

class QLabel;

namespace orvik {

class TCustomAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TCustomAboutForm(QWidget* parent = nullptr);

    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* lblURL;
    QLabel* lblMail;
    QLabel* Comments;

    void lblURLClick();
    void lblMailClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

}  // namespace orvik
