/*
 * Shows a modal list of check boxes and reduces the request to what was left checked.
 * CheckListDialog sets the starting flags, gets a modal result from the installed hook or from
 * RunDialog, and filters the items the same way for both. RunDialog copies the check states back
 * whatever the answer, and CheckListDialog undoes that when the answer is not OK or Yes.
 */
#include "ui/gui/dialogs/check_list_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/core/qt_text.h"

namespace orvik {

namespace {

TCheckListHook& Hook() {
    static TCheckListHook hook;
    return hook;
}

struct TButtonDef {
    TMsgDlgBtn Btn;
    QDialogButtonBox::StandardButton Std;
};
constexpr TButtonDef kButtons[] = {{mbYes, QDialogButtonBox::Yes},       {mbNo, QDialogButtonBox::No},
                                   {mbOK, QDialogButtonBox::Ok},         {mbCancel, QDialogButtonBox::Cancel},
                                   {mbAbort, QDialogButtonBox::Abort},   {mbRetry, QDialogButtonBox::Retry},
                                   {mbIgnore, QDialogButtonBox::Ignore}, {mbYesToAll, QDialogButtonBox::YesToAll},
                                   {mbNoToAll, QDialogButtonBox::NoToAll}};

int RunDialog(TCheckListRequest& request, QWidget* owner) {
    QDialog dlg(owner);
    dlg.setWindowTitle(owner ? owner->windowTitle() : QString());
    auto* layout = new QVBoxLayout(&dlg);
    if (!request.Prompt.empty()) layout->addWidget(new QLabel(ToQString(request.Prompt), &dlg));
    auto* list = new QListWidget(&dlg);
    for (auto& item : request.Items) {
        auto* li = new QListWidgetItem(ToQString(item.Text), list);
        li->setFlags(li->flags() | Qt::ItemIsUserCheckable);
        li->setCheckState(request.AllChecked || item.Checked ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(list);
    auto* box = new QDialogButtonBox(&dlg);
    // Only a button click changes this, so closing the window with Esc or its title bar counts as
    // Cancel.
    int result = mrCancel;
    for (const TButtonDef& b : kButtons) {
        if (!(request.Buttons & MsgDlgBtn(b.Btn))) continue;
        QPushButton* button = box->addButton(b.Std);
        int mr = ModalResultOf(b.Btn);
        // The modal result is captured by value because it changes with each pass of the loop; the
        // dialog and the result outlive the click, as exec returns before they go.
        QObject::connect(button, &QPushButton::clicked, &dlg, [&dlg, &result, mr] {
            result = mr;
            dlg.done(mr);
        });
    }
    // This button does not close the dialog, so its handler can run several times and sees the
    // boxes as they are at each click.
    if (const TCheckListExtraButton* extra = request.ExtraButton) {
        QPushButton* button = box->addButton(ToQString(extra->Caption), QDialogButtonBox::ActionRole);
        QObject::connect(button, &QPushButton::clicked, &dlg, [list, extra] {
            std::vector<std::string> unchecked;
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->checkState() != Qt::Checked) unchecked.push_back(ToStdString(list->item(i)->text()));
            if (extra->OnClick) extra->OnClick(unchecked);
        });
    }
    layout->addWidget(box);
    dlg.exec();
    // Rows were added in the order of Items, so row i belongs to item i.
    for (int i = 0; i < list->count(); ++i) request.Items[size_t(i)].Checked = list->item(i)->checkState() == Qt::Checked;
    return result;
}

}  // namespace

void SetCheckListDialogHook(TCheckListHook hook) { Hook() = std::move(hook); }

int CheckListDialog(TCheckListRequest& request, QWidget* owner) {
    if (request.AllChecked)
        for (auto& item : request.Items) item.Checked = true;
    // Copied before the hook or dialog can touch the flags, but after AllChecked was applied.
    std::vector<TCheckListItem> original = request.Items;
    int result = Hook() ? Hook()(request) : RunDialog(request, owner);
    if (result == mrOk || result == mrYes) {
        std::vector<TCheckListItem> kept;
        for (auto& item : request.Items)
            if (item.Checked) kept.push_back(item);
        request.Items = std::move(kept);
        // Yes with two unchecked items leaves Items empty and answers No, so a caller that gets
        // Yes or OK has at least one item.
        if (request.Items.empty()) result = mrNo;
    } else {
        request.Items = std::move(original);
    }
    return result;
}

}  // namespace orvik
