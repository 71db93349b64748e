// The program's application object: errors thrown by event handlers stop here (Qt must not see
// them) and go to the main window's error handler.
#pragma once

#include <QApplication>

namespace orvik {

class TOrvikApplication : public QApplication {
    Q_OBJECT
public:
    TOrvikApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// What an error escaping a handler reaches: the main window's HandleAppException, or the error log
// without a window.
void HandleEscapedException(const std::exception& e);

}  // namespace orvik
