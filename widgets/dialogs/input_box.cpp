/*
 * Asks for one line of text through the hook when one is set, else through a modal Qt dialog.
 */
#include "widgets/dialogs/input_box.h"

#include <QApplication>
#include <QInputDialog>

#include "widgets/core/qt_text.h"

namespace orvik {

TInputBoxHook& InputBoxHook() {
    static TInputBoxHook hook;
    return hook;
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    if (InputBoxHook()) return InputBoxHook()(caption, prompt, value);
    bool ok = false;
    const QString answer = QInputDialog::getText(QApplication::activeWindow(), ToQString(caption), ToQString(prompt),
                                                 QLineEdit::Normal, ToQString(value), &ok);
    // getText gives an empty string on cancel, so the caller's value is replaced only after OK.
    if (ok) value = ToStdString(answer);
    return ok;
}

}  // namespace orvik
