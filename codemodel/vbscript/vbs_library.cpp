// The VBScript library model.
#include "codemodel/vbscript/vbs_library.h"

namespace orvik {

TVbsLib::TVbsLib() { LangKind = 5; }

}  // namespace orvik
