// A popup menu that offers a comma-separated list of choices and answers the chosen index.
#pragma once

#include <QMenu>

#include <string>

namespace orvik {

// The popup whose items carry their index; Result is the chosen one, -1 when none.
class TCommanItemsPopup : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;
    int Result = -1;
    // Runs the menu at Pos (global coordinates) through the popup hook; returns Result.
    int Popup(const QPoint& pos);
};

// Items: comma-separated, double quotes group an item ("a,\"b, c\",d" is three items); only commas
// separate. The item CheckedIndex is checked. X or Y -1: at the mouse cursor. Returns the chosen
// index, -1 when the menu closed without a choice.
int ShowChoicePopup(const std::string& items, int checkedIndex, int x, int y);

}  // namespace orvik
