/*
 * Wraps Qt's event delivery in a catch for every exception type, because one leaving notify would
 * unwind through Qt's own event code. An event whose handler threw is reported and then answered
 * with false, as if unhandled.
 */
#include "shell/gui/app/orvik_application.h"

#include "foundation/core/helpers.h"
#include "shell/gui/main_window/custom_main_form.h"

namespace orvik {

TOrvikApplication::TOrvikApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void HandleEscapedException(const std::exception& e) {
    if (auto* window = dynamic_cast<TCustomMainForm*>(MainForm())) window->HandleAppException(e);
    else LogError(e.what());
}

bool TOrvikApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleEscapedException(e);
    } catch (...) {
        HandleEscapedException(Exception("Unknown error"));
    }
    return false;
}

}  // namespace orvik
