// The check-list dialog.
#include "widgets/dialogs/check_list_dialog.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/core/types.h"
#include "widgets/core/control_utils.h"
#include "widgets/core/qt_text.h"

namespace orvik {

namespace {

// The hook is a function-local static, built on the first call, so SetCheckListDialogHook may be
// called at any time, even during static initialisation. While it is empty, the request form of
// CheckListDialog shows the real dialog.
TCheckListHook& Hook() {
    static TCheckListHook hook;
    return hook;
}

// A click on a grayed box checks it, on a checked one unchecks it (never grayed by a click).
class TCheckAllBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // ListCheckChanged may gray the box, and PartiallyChecked makes a QCheckBox tristate; without
    // this override later clicks would step through the grayed state as well.
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

}  // namespace

// The check-all box starts as a hidden child of the form. DoShow moves it into the button strip
// when ShowCheckAll is set; otherwise it stays hidden and is freed with the form.
TCheckListForm::TCheckListForm(QWidget* owner) : TCustomConfirmForm(owner) {
    CheckAllBox = new TCheckAllBox(ToQString(rs_check_unceck_all));
    CheckAllBox->setObjectName("CheckAllBox");
    CheckAllBox->setFixedSize(114, 19);
    CheckAllBox->hide();
    CheckAllBox->setParent(this);
    List = new QListWidget(this);
    List->setObjectName("List");
    ClientLayout()->addWidget(List);
}

void TCheckListForm::DoShow() {
    List->setFocus();
    // Wiring waits for the first show because CheckListDialog sets ShowCheckAll and fills the list
    // after construction. FWired keeps a second show from connecting the signals twice.
    if (!FWired) {
        FWired = true;
        if (ShowCheckAll) {
            // The lines are ticked before itemChanged is connected, so ListCheckChanged does not
            // run for each of them.
            if (CheckAllBox->checkState() == Qt::Checked)
                for (int i = 0; i < List->count(); ++i) List->item(i)->setCheckState(Qt::Checked);
            ButtonsPanel->AddLeftWidget(CheckAllBox);
            connect(CheckAllBox, &QCheckBox::clicked, this, [this] { CheckAllClick(); });
            connect(List, &QListWidget::itemChanged, this, [this] { ListCheckChanged(); });
        } else {
            connect(List, &QListWidget::itemDoubleClicked, this, [this] { ListDblClick(); });
            if (List->count() > 0) List->setCurrentRow(0);
        }
    }
    TCustomConfirmForm::DoShow();
    // Runs after the base has built the buttons and loaded the placement, and again at each later
    // show, so an InitProc must bear repetition; AddButton does, as it reuses its button.
    if (InitProc) InitProc(this, InitData);
}

void TCheckListForm::CheckAllClick() {
    if (FInRule) return;
    // Each setCheckState on a line emits itemChanged. The flag makes ListCheckChanged return at
    // once, so the box is not recomputed from a half-updated list.
    FInRule = true;
    const Qt::CheckState state = CheckAllBox->checkState() != Qt::Unchecked ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < List->count(); ++i) List->item(i)->setCheckState(state);
    FInRule = false;
}

void TCheckListForm::ListCheckChanged() {
    if (FInRule) return;
    FInRule = true;
    int checked = 0;
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->checkState() == Qt::Checked) ++checked;
    // With three lines, 0 ticked clears the box, 2 gray it and 3 check it. Zero is tested first,
    // so an empty list gives an unchecked box. Setting the state from code emits no clicked
    // signal, so CheckAllClick does not run.
    CheckAllBox->setCheckState(checked == 0                ? Qt::Unchecked
                               : checked == List->count() ? Qt::Checked
                                                          : Qt::PartiallyChecked);
    FInRule = false;
}

// Wired only without a check-all box: a double click turns the list into a single choice, clearing
// every line and then ticking the current one. A current row of -1 leaves all lines clear.
void TCheckListForm::ListDblClick() {
    const int current = List->currentRow();
    for (int i = 0; i < List->count(); ++i) List->item(i)->setCheckState(Qt::Unchecked);
    if (current >= 0) List->item(current)->setCheckState(Qt::Checked);
}

void TCheckListForm::AddButton(const std::string& caption, std::function<void()> onClick) {
    if (!ExtraButton) {
        ExtraButton = new QPushButton(this);
        ExtraButton->setObjectName("ExtraButton");
        ExtraButton->setAutoDefault(false);
        // The button lacks the kind property that SetButtons looks for, so rebuilding the standard
        // buttons does not delete it.
        ButtonsPanel->AddLeftWidget(ExtraButton);
    }
    ExtraButton->setText(ToQString(caption));
    // Drops the handler of an earlier call; otherwise one click would run the old and the new one.
    ExtraButton->disconnect();
    connect(ExtraButton, &QPushButton::clicked, this, [onClick = std::move(onClick)] {
        if (onClick) onClick();
    });
}

bool TCheckListForm::GetItemsByState(std::vector<std::string>& texts, bool checked) const {
    return GetCheckListItemsByState(*List, texts, checked);
}

int CheckListDialog(TCheckListItems& items, TMsgDlgButtons buttons, bool checkAll, bool showCheckAll,
                    const std::string& caption, const std::string& sectionSuffix, TCheckListInitProc initProc,
                    void* initData) {
    auto form = TCustomConfirmForm::Create<TCheckListForm>(buttons, caption, sectionSuffix);
    form->ShowCheckAll = showCheckAll;
    form->InitProc = std::move(initProc);
    form->InitData = initData;
    // Data pointers are kept beside the list by row number, so rows must not be added, removed or
    // reordered while the dialog is open.
    std::vector<void*> data;
    for (const TCheckListItem& item : items) {
        auto* line = new QListWidgetItem(ToQString(item.Text), form->List);
        line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
        line->setCheckState(item.Checked ? Qt::Checked : Qt::Unchecked);
        data.push_back(item.Data);
    }
    items.clear();
    // Sets just the box; DoShow passes the tick on to the lines, and does so only when
    // showCheckAll is true.
    if (checkAll) form->CheckAllBox->setCheckState(Qt::Checked);
    int result = form->exec();
    if (result == mrOk || result == mrYes) {
        for (int i = 0; i < form->List->count(); ++i) {
            QListWidgetItem* line = form->List->item(i);
            if (line->checkState() == Qt::Checked) items.push_back({ToStdString(line->text()), data[size_t(i)], true});
        }
        if (items.empty()) result = mrNo;
    }
    return result;
}

void SetCheckListDialogHook(TCheckListHook hook) { Hook() = std::move(hook); }

int CheckListDialog(TCheckListRequest& request, QWidget* owner) {
    // Flags are set on the items themselves, so the lines start ticked even without a check-all
    // box, and a hook sees the same start state.
    if (request.AllChecked)
        for (auto& item : request.Items) item.Checked = true;
    if (Hook()) {
        const TCheckListItems original = request.Items;
        int result = Hook()(request);
        if (result == mrOk || result == mrYes) {
            TCheckListItems kept;
            for (auto& item : request.Items)
                if (item.Checked) kept.push_back(item);
            request.Items = std::move(kept);
            if (request.Items.empty()) result = mrNo;
        } else {
            request.Items = original;
        }
        return result;
    }
    // The item form below empties the vector it is given, so a copy is kept to restore the items
    // after Cancel.
    const TCheckListItems original = request.Items;
    const TCheckListExtraButton* extra = request.ExtraButton;
    TCheckListInitProc init;
    // The extra button is held by pointer, so it must live until the modal call returns. Its
    // handler collects the unchecked texts at the moment of the click.
    if (extra)
        init = [extra](TCheckListForm* form, void*) {
            form->AddButton(extra->Caption, [form, extra] {
                std::vector<std::string> unchecked;
                form->GetItemsByState(unchecked, false);
                if (extra->OnClick) extra->OnClick(unchecked);
            });
        };
    (void)owner;
    int result = CheckListDialog(request.Items, request.Buttons, request.AllChecked, request.ShowCheckAll, request.Prompt,
                                 request.PlacementKey, init, nullptr);
    if (result != mrOk && result != mrYes) request.Items = original;
    return result;
}

}  // namespace orvik
