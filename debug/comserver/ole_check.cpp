/*
 * Turns a failed COM result into an exception: OleCheck tests the code, OleError picks the text
 * and throws.
 */
#include "debug/comserver/ole_check.h"

#include "platform/com/com_runtime.h"

namespace orvik {

void OleError(HRESULT result) {
    std::string text = TakeComErrorDescription();
    if (text.empty()) text = ComResultText(result);
    throw EOleSysError(text, result);
}

void OleCheck(HRESULT result) {
    if (Failed(result)) OleError(result);
}

}  // namespace orvik
