// The installed dialogs of the value editors.
#include "codemodel/valueeditors/value_dialogs.h"

namespace orvik {

TValueDialogHooks& ValueDialogHooks() {
    static TValueDialogHooks hooks;
    return hooks;
}

}  // namespace orvik
