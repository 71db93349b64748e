/*
 * Completes TSynKiviSyn through the class macro, with TSynPythonSyn as parent.
 */
#include "editor/choice/kivi_highlighter.h"

namespace orvik {

SYN_DEFINE_CLASS(TSynKiviSyn, TSynPythonSyn)

}  // namespace orvik
