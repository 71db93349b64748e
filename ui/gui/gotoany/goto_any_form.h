// The least form of the Go to Anything window: the entries of every provider with their name and
// detail, disabled ones greyed, filtered as the user types; Enter carries out the chosen entry.
#pragma once

#include "ui/gotoany/goto_any.h"

#include <QDialog>

#include <vector>

class QAction;
class QLineEdit;
class QListWidget;

namespace orvik {

class TfrmGotoAny : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGotoAny(QWidget* parent = nullptr);
    // Fills the list from the registry's providers.
    void LoadEntries();
    void SetEntries(std::vector<TGotoAnyEntry> entries);
    // Shows the entries whose name holds Text (letter case ignored).
    void SetFilter(const QString& text);
    QLineEdit* FilterEdit() const { return FFilter; }
    QListWidget* List() const { return FList; }
    // Carries out the current entry (not a disabled one) and closes; False when there is none.
    bool RunCurrent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* FFilter;
    QListWidget* FList;
    std::vector<TGotoAnyEntry> FEntries;
};

// An action's shortcut as text; empty when it has none.
QString GetActionShortcutText(const QAction* action);

}  // namespace orvik
