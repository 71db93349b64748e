// The history combo box of the find dialogs: an editable combo that completes inline from its
// list, with the history operations that mark the list changed for the owner that stores it.
// Made through a factory hook, so a richer control can take its place.
#pragma once

#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

namespace orvik {

class TqxComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TqxComboBox(QWidget* parent = nullptr);

    std::string Text() const;
    void SetText(const std::string& text);
    std::vector<std::string> HistoryItems() const;
    // Replaces the list (the text stays); does not set the changed flag.
    void SetHistoryItems(const std::vector<std::string>& items);
    // Moves the current text to the top of the list (removed where it was); an empty text is not
    // added. Sets the changed flag.
    void AddTextToHistory();
    bool Changed() const { return FChanged; }
    void SetChanged(bool value) { FChanged = value; }

private:
    bool FChanged = false;
};

using THistoryComboFactory = std::function<TqxComboBox*(QWidget* parent)>;
void SetHistoryComboFactory(THistoryComboFactory factory);
TqxComboBox* CreateHistoryCombo(QWidget* parent);

}  // namespace orvik
