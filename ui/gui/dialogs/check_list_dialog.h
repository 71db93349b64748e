// The check-list dialog: items with check boxes, a prompt, the given buttons and an optional extra
// button whose handler can read the unchecked items.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "widgets/dialogs/message_dialogs.h"

class QWidget;

namespace orvik {

struct TCheckListItem {
    std::string Text;
    void* Data = nullptr;
    bool Checked = true;
};

struct TCheckListExtraButton {
    std::string Caption;
    // Called with the texts of the items not checked at the click.
    std::function<void(const std::vector<std::string>& unchecked)> OnClick;
};

struct TCheckListRequest {
    std::vector<TCheckListItem> Items;
    TMsgDlgButtons Buttons = mbYesNoCancel;
    bool AllChecked = true;
    std::string PlacementKey;
    std::string Prompt;
    const TCheckListExtraButton* ExtraButton = nullptr;
};

// Shows the dialog. On OK or Yes, Items keeps only the checked items and the result is 7 (No)
// when none is left. Other results leave Items as they were.
int CheckListDialog(TCheckListRequest& request, QWidget* owner = nullptr);

// Tests answer the dialog here: the hook sets the items' Checked flags (and may press the extra
// button) and answers a modal result; CheckListDialog then filters as for the real dialog.
using TCheckListHook = std::function<int(TCheckListRequest& request)>;
void SetCheckListDialogHook(TCheckListHook hook);

}  // namespace orvik
