// The VBScript file filler.
#include "codemodel/vbscript/vbs_file_filler.h"

#include "codemodel/fill/file_items_filler.h"

namespace orvik {

TKeepRunningCheck KeepRunningCheck;

bool KeepRunning() { return !KeepRunningCheck || KeepRunningCheck(); }

bool FillVbsFileItems(TLangsFillFileItemsRec& request, TLangsFillFileItems* filler) { return KeepRunning(); }

bool InferVbsValueType(const std::string& expr, uint8_t& valueType) {
    valueType = 0;
    return false;
}

}  // namespace orvik
