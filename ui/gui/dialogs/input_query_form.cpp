/*
 * Lets the user pick one string from a fixed list, through Qt's item dialog or through a hook that
 * replaces it completely.
 */
#include "ui/gui/dialogs/input_query_form.h"

#include <QApplication>
#include <QInputDialog>

#include "widgets/core/qt_text.h"

namespace orvik {

namespace {
TInputQueryHook& Hook() {
    static TInputQueryHook hook;
    return hook;
}
}  // namespace

void SetInputQueryHook(TInputQueryHook hook) { Hook() = std::move(hook); }

bool InputQueryChoice(const std::string& caption, const std::vector<std::string>& items, const std::string& current,
                      std::string& result) {
    if (Hook()) return Hook()(caption, items, current, result);
    QStringList list;
    // The first row is selected when current is not in the list; among equal items the last one
    // wins.
    int index = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        list << ToQString(items[i]);
        if (items[i] == current) index = int(i);
    }
    bool ok = false;
    QString chosen = QInputDialog::getItem(QApplication::activeWindow(), ToQString(caption), QString(), list, index,
                                           false, &ok);
    if (ok) result = ToStdString(chosen);
    // Confirming an empty list is not a choice, so it answers false.
    return ok && !list.isEmpty();
}

}  // namespace orvik
