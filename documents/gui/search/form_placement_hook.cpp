// The dialogs' placement.
#include "documents/gui/search/form_placement_hook.h"

#include "widgets/core/form_placement.h"

namespace orvik {

// Hands the form and the ini file to the shared loader as pointers; an empty section is passed on
// as it is.
void LoadDialogPlacement(IFPIniFileUTF8& ini, QWidget& form, const std::string& section) {
    LoadFormPlacement(&ini, &form, section);
}

// The saving counterpart, which must get the same section as the load to find the values again.
void SaveDialogPlacement(IFPIniFileUTF8& ini, QWidget& form, const std::string& section) {
    SaveFormPlacement(&ini, &form, section);
}

}  // namespace orvik
