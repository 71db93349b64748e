// The Go to Anything window: a filter box, a kind chooser and the list of every provider's items
// (kind, name in bold, hint). Typing narrows the list at the next idle moment; Enter or a
// double-click runs the selected item; Escape, closing or losing activation hide the window and
// empty it.
#pragma once

#include "ui/gotoany/goto_any.h"

#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

namespace orvik {

class TqxVirtualStringTree;
struct TPropTreeNode;

class TfrmGotoAny : public QWidget, public IGotoAnyView {
    Q_OBJECT
public:
    explicit TfrmGotoAny(QWidget* parent = nullptr);
    ~TfrmGotoAny() override;

    void ShowGotoAnyItems(const std::vector<std::string>& kinds, const TGotoAnyItemArray& items) override;

    QWidget* pnlTop;
    QLineEdit* edFilter;
    QComboBox* cmbFilter;
    TqxVirtualStringTree* tv;

    std::string FilterText;  // the filter in lower case
    std::string LastKind;    // the kind last chosen
    TGotoAnyItemArray Items;
    // Whether a filtering waits for the next idle moment.
    bool RefreshOnIdle() const { return FIdleId != 0; }
    void SetRefreshOnIdle(bool value);

    // The filtering the idle handler runs (tests call it at once).
    void ApplyFilter();
    // Runs the selected item (not a disabled one, nor one without OnRun); False when none ran.
    bool RunSelected();
    // The item of a node (null: none).
    const TGotoAnyItem* ItemOf(TPropTreeNode* node) const;

    void edFilterChange();
    void cmbFilterSelect();
    void tvDblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // FormKeyDown: True when the key was handled.
    bool FormKeyDown(QKeyEvent* event);
    void SelectFirstVisible();
    int FIdleId = 0;
    bool FForwardingListKey = false;
};

}  // namespace orvik
