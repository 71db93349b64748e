/*
 * Reads the host name, formats GUIDs and gets, sets or deletes environment variables. The UTF-16
 * forms convert their text and call the UTF-8 ones, which do the work. Environment access checks
 * the name first, then holds one process-wide mutex for the libc call.
 */
#include "foundation/system/system_calls.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "foundation/text/strings.h"

namespace orvik {

// getenv/setenv are not safe against each other; the program's own calls take turns.
std::mutex& EnvironmentLock() {
    // Never deleted, so it still works while static objects are destroyed at exit. It is not
    // recursive: code holding it must not call the environment functions below.
    static auto* m = new std::mutex;
    return *m;
}

namespace {
std::mutex& EnvMutex() { return EnvironmentLock(); }

bool ValidEnvName(const std::string& name) {
    // With a NUL inside, c_str() would end early and "PATH", NUL, "X" would act on PATH.
    return !name.empty() && name.find('=') == std::string::npos && name.find('\0') == std::string::npos;
}
}  // namespace

std::string GetComputerNameStr() {
    char buf[HOST_NAME_MAX + 1] = {};
    // The last byte is withheld and stays zero, so a truncated name is still terminated.
    if (gethostname(buf, sizeof buf - 1) != 0) return std::string();
    return std::string(buf);
}

std::u16string GetComputerNameStrW() { return UTF8ToWide(GetComputerNameStr()); }

std::string GUIDToStr(const TGUID& g) {
    // The text takes 38 characters plus the NUL.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2, g.D3, g.D4[0],
                  g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
    return buf;
}

std::string GetEnvVarUTF8(const std::string& name) {
    if (!ValidEnvName(name)) return std::string();
    std::lock_guard<std::mutex> lock(EnvMutex());
    const char* v = std::getenv(name.c_str());
    // Copied before the lock is released, since a later setenv may invalidate the pointer.
    return v ? std::string(v) : std::string();
}

std::u16string GetEnvVarW(const std::u16string& name) { return UTF8ToWide(GetEnvVarUTF8(WideToUTF8(name))); }

bool SetEnvVarUTF8(const std::string& name, const std::string& value) {
    if (!ValidEnvName(name) || value.find('\0') != std::string::npos) return false;
    std::lock_guard<std::mutex> lock(EnvMutex());
    // The 1 replaces an existing value; an empty value leaves the variable set but empty.
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool SetEnvVarW(const std::u16string& name, const std::u16string& value) {
    return SetEnvVarUTF8(WideToUTF8(name), WideToUTF8(value));
}

bool DeleteEnvVarUTF8(const std::string& name) {
    if (!ValidEnvName(name)) return false;
    std::lock_guard<std::mutex> lock(EnvMutex());
    return ::unsetenv(name.c_str()) == 0;
}

bool DeleteEnvVarW(const std::u16string& name) { return DeleteEnvVarUTF8(WideToUTF8(name)); }

}  // namespace orvik
