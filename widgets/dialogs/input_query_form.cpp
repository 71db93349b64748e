// The input query dialog.
#include "widgets/dialogs/input_query_form.h"

#include <QLabel>
#include <QVBoxLayout>

#include "widgets/controls/history_combo.h"
#include "widgets/core/qt_text.h"

namespace orvik {

namespace {
// Built on first use, so a hook can be set whatever the order of static initialization.
TInputQueryHook& Hook() {
    static TInputQueryHook hook;
    return hook;
}
}  // namespace

// PromptLabel and HistoryCombo are null until this has run, and the other methods use them without
// a check. The base's step comes first, before anything is added to the client layout.
void TInputQueryForm::CreateNew() {
    TCustomConfirmForm::CreateNew();
    PromptLabel = new QLabel(this);
    PromptLabel->setObjectName("PromptLabel");
    HistoryCombo = new TqxComboBox(this);
    HistoryCombo->setObjectName("cmb1");
    auto* box = new QVBoxLayout();
    box->setContentsMargins(11, 8, 11, 0);
    box->setSpacing(3);
    box->addWidget(PromptLabel);
    box->addWidget(HistoryCombo);
    box->addStretch(1);
    ClientLayout()->addLayout(box);
    // Equal limits fix the height and leave the width free.
    setMinimumHeight(120);
    setMaximumHeight(120);
}

void TInputQueryForm::DoShow() {
    TCustomConfirmForm::DoShow();
    // A stored text never replaces the caller's value.
    HistoryCombo->SetText(Value);
    HistoryCombo->setFocus();
}

void TInputQueryForm::LoadPlacement(IFPIniFileUTF8* ini) {
    TCustomConfirmForm::LoadPlacement(ini);
    // The history is stored under the same SectionName that SavePlacement uses, so the two methods
    // must keep the same test and the same key.
    if (!HistoryCombo->IsDropDownList()) HistoryCombo->LoadHistory(ini, SectionName);
}

void TInputQueryForm::SavePlacement(IFPIniFileUTF8* ini) {
    TCustomConfirmForm::SavePlacement(ini);
    if (!HistoryCombo->IsDropDownList()) HistoryCombo->SaveHistory(ini, SectionName);
}

bool TInputQueryForm::Execute(const std::string& caption, const std::vector<std::string>& items,
                              const std::string& current, std::string& result) {
    return InputQueryChoice(caption, items, current, result);
}

bool InputQueryDialog(const std::string& caption, const std::string& prompt, const std::string& itemsText,
                      std::string& value, bool dropDownList, const std::string& sectionSuffix,
                      bool itemsAreDefaults) {
    auto form = TCustomConfirmForm::Create<TInputQueryForm>(MsgDlgBtn(mbOK) | MsgDlgBtn(mbCancel), caption,
                                                            sectionSuffix);
    form->PromptLabel->setText(ToQString(prompt));
    if (itemsAreDefaults) form->HistoryCombo->SetDefaultItems(itemsText);
    else form->HistoryCombo->SetItemsText(itemsText);
    if (dropDownList) form->HistoryCombo->SetDropDownList(true);
    // DoShow writes Value into the combo again, so without this line the caller's text would be
    // replaced by an empty one when the dialog appears.
    form->Value = value;
    form->HistoryCombo->SetText(value);
    // Every result but mrOk leaves before the caller's value is touched.
    if (form->exec() != mrOk) return false;
    value = form->HistoryCombo->Text();
    return true;
}

void SetInputQueryHook(TInputQueryHook hook) { Hook() = std::move(hook); }

bool InputQueryChoice(const std::string& caption, const std::vector<std::string>& items, const std::string& current,
                      std::string& result) {
    // The hook is asked even when there are no items; without a hook an empty list is answered
    // False and no dialog appears.
    if (Hook()) return Hook()(caption, items, current, result);
    if (items.empty()) return false;
    std::string lines;
    // Each item becomes one line, so {"a", "b"} gives "a\nb\n"; an item must not hold a line break
    // of its own.
    for (const std::string& item : items) lines += item + "\n";
    // The dialog works on a copy, which keeps Result unchanged on cancel.
    std::string value = current;
    if (!InputQueryDialog(caption, std::string(), lines, value, true)) return false;
    result = value;
    return true;
}

}  // namespace orvik
