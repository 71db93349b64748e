/*
 * Turns a comma-separated text into a popup menu and returns the index of the chosen entry.
 * ShowChoicePopup splits the text and stores each index in its action's data; Popup then gets an
 * action from the hook or from Qt's menu loop and reads that index back. The menu lives only for
 * the call.
 */
#include "widgets/dialogs/choice_popup.h"

#include "widgets/core/qt_text.h"
#include "widgets/dialogs/dialog_hooks.h"

#include <QCursor>

#include <vector>

namespace orvik {

namespace {

std::vector<std::string> SplitChoiceItems(const std::string& s) {
    std::vector<std::string> items;
    if (s.empty()) return items;
    std::string cur;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            // Within quotes a doubled quote is one literal quote, so "a""b" gives a"b.
            if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                cur += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ',' && !quoted) {
            items.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last item has no comma after it; "a," therefore gives "a" and an empty item.
    items.push_back(cur);
    return items;
}

}  // namespace

int TCommanItemsPopup::Popup(const QPoint& pos) {
    Result = -1;
    const auto& hook = DialogHooks().Popup;
    QAction* chosen = hook ? hook(*this, pos) : exec(pos);
    // An action from outside this menu, which a hook could return, counts as no choice.
    if (chosen && actions().contains(chosen)) Result = chosen->data().toInt();
    return Result;
}

int ShowChoicePopup(const std::string& items, int checkedIndex, int x, int y) {
    TCommanItemsPopup menu;
    int index = 0;
    for (const std::string& item : SplitChoiceItems(items)) {
        // "&" is shown as it is, not as a mnemonic.
        QAction* a = menu.addAction(ToQString(item).replace(QLatin1Char('&'), QStringLiteral("&&")));
        a->setData(index);
        if (index == checkedIndex) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        ++index;
    }
    const QPoint pos = (x == -1 || y == -1) ? QCursor::pos() : QPoint(x, y);
    return menu.Popup(pos);
}

}  // namespace orvik
