// Thin system calls: the computer's name, GUID text and the process's environment variables.
// Each routine on UTF-16 text (suffix W) has a UTF-8 form.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace orvik {

std::u16string GetComputerNameStrW();
std::string GetComputerNameStr();

struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {};
};
// The braced form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hexadecimal.
std::string GUIDToStr(const TGUID& guid);

// The value of a variable of the process environment; empty when it is missing or empty.
std::u16string GetEnvVarW(const std::u16string& name);
std::string GetEnvVarUTF8(const std::string& name);
// True when set. A name that is empty or contains "=" (or a NUL) is refused.
bool SetEnvVarW(const std::u16string& name, const std::u16string& value);
bool SetEnvVarUTF8(const std::string& name, const std::string& value);
// True when the variable is no longer in the process environment (also when it was not there).
bool DeleteEnvVarW(const std::u16string& name);
bool DeleteEnvVarUTF8(const std::string& name);
// The lock the calls above take; starting a child reads the environment under it too.
std::mutex& EnvironmentLock();

}  // namespace orvik
