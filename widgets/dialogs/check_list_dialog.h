// The check-list dialog: the user ticks lines of a list, the caller gets back the ticked ones. An
// optional check-all box, and an init routine of the caller that may add an extra button.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "widgets/dialogs/confirm_form.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QWidget;

namespace orvik {

struct TCheckListItem {
    std::string Text;
    void* Data = nullptr;
    bool Checked = false;  // the line starts checked
};
using TCheckListItems = std::vector<TCheckListItem>;

class TCheckListForm;
using TCheckListInitProc = std::function<void(TCheckListForm* form, void* initData)>;

class TCheckListForm : public TCustomConfirmForm {
    Q_OBJECT
public:
    explicit TCheckListForm(QWidget* owner = nullptr);

    void* InitData = nullptr;
    TCheckListInitProc InitProc;
    QCheckBox* CheckAllBox;
    bool ShowCheckAll = false;
    QListWidget* List;
    QPushButton* ExtraButton = nullptr;

    // Adds the extra button on the first call; every call sets its caption and click handler.
    void AddButton(const std::string& caption, std::function<void()> onClick);
    // The texts of the lines whose check state is Checked, in list order; true when there is one.
    bool GetItemsByState(std::vector<std::string>& texts, bool checked) const;

protected:
    void DoShow() override;

private:
    void CheckAllClick();
    void ListCheckChanged();
    void ListDblClick();
    bool FWired = false;
    bool FInRule = false;
};

// Shows the items (Items is emptied); on OK (1) or Yes (6) Items gets the checked lines with their
// data, and the result is No (7) when there is none. Other results leave Items empty.
int CheckListDialog(TCheckListItems& items, TMsgDlgButtons buttons, bool checkAll, bool showCheckAll,
                    const std::string& caption, const std::string& sectionSuffix = std::string(),
                    TCheckListInitProc initProc = nullptr, void* initData = nullptr);

// The main window's form of the call: all lines under a check-all box, an optional extra button
// whose handler reads the unchecked lines.
struct TCheckListExtraButton {
    std::string Caption;
    // Called with the texts of the items not checked at the click.
    std::function<void(const std::vector<std::string>& unchecked)> OnClick;
};

struct TCheckListRequest {
    TCheckListItems Items;
    TMsgDlgButtons Buttons = mbYesNoCancel;
    bool AllChecked = true;
    bool ShowCheckAll = true;
    std::string PlacementKey;  // the section suffix
    std::string Prompt;        // the caption
    const TCheckListExtraButton* ExtraButton = nullptr;
};

// On OK or Yes, Items keeps only the checked items and the result is 7 (No) when none is left.
// Other results leave Items as they were.
int CheckListDialog(TCheckListRequest& request, QWidget* owner = nullptr);

// Callers' tests answer the request form here: the hook sets the items' Checked flags (and may
// press the extra button) and answers a modal result; CheckListDialog then filters as for the
// real dialog.
using TCheckListHook = std::function<int(TCheckListRequest& request)>;
void SetCheckListDialogHook(TCheckListHook hook);

}  // namespace orvik
