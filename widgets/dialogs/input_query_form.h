// The input query: one value typed or picked in a history combo box, whose history the dialog
// keeps in the common settings file (a drop-down list keeps none).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "widgets/dialogs/confirm_form.h"

class QLabel;

namespace orvik {

class TqxComboBox;

class TInputQueryForm : public TCustomConfirmForm {
    Q_OBJECT
public:
    explicit TInputQueryForm(QWidget* owner = nullptr) : TCustomConfirmForm(owner) {}

    TqxComboBox* HistoryCombo = nullptr;  // "cmb1"
    QLabel* PromptLabel = nullptr;
    std::string Value;

    // The choice of one of Items (the landed call of the main window).
    static bool Execute(const std::string& caption, const std::vector<std::string>& items, const std::string& current,
                        std::string& result);

protected:
    void CreateNew() override;
    void DoShow() override;
    void LoadPlacement(IFPIniFileUTF8* ini) override;
    void SavePlacement(IFPIniFileUTF8* ini) override;
};

// On OK Value is the combo's text and the result True; otherwise Value stays. With
// ItemsAreDefaults ItemsText (lines) becomes the combo's default items, else its items.
bool InputQueryDialog(const std::string& caption, const std::string& prompt, const std::string& itemsText,
                      std::string& value, bool dropDownList = false, const std::string& sectionSuffix = std::string(),
                      bool itemsAreDefaults = false);

// Items offered as a drop-down list with Current selected; true with Result the chosen item.
bool InputQueryChoice(const std::string& caption, const std::vector<std::string>& items, const std::string& current,
                      std::string& result);

// Callers' tests answer InputQueryChoice here.
using TInputQueryHook = std::function<bool(const std::string& caption, const std::vector<std::string>& items,
                                           const std::string& current, std::string& result)>;
void SetInputQueryHook(TInputQueryHook hook);

}  // namespace orvik
