// COM failures as exceptions: EOleSysError carries the result code; OleCheck raises one for a
// failing code, with the description the failing call left, else the code's text.
#pragma once

#include "foundation/core/base.h"
#include "platform/com/com_objects.h"

#include <string>

namespace orvik {

class EOleSysError : public Exception {
public:
    EOleSysError(const std::string& message, HRESULT errorCode) : Exception(message), ErrorCode(errorCode) {}
    HRESULT ErrorCode;
};

// Raises EOleSysError when Result is a failure code.
void OleCheck(HRESULT result);
// Raises EOleSysError for Result (any code) with its text.
[[noreturn]] void OleError(HRESULT result);

}  // namespace orvik

namespace orvik {

// A class that is not the one an operation needs.
class EInvalidCast : public Exception {
public:
    using Exception::Exception;
};

}  // namespace orvik
