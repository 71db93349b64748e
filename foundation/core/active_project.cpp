/*
 * Guards one string with one mutex, held through each copy out and each assignment.
 */
#include "foundation/core/active_project.h"

#include <mutex>

namespace orvik {

namespace {
std::mutex& DirLock() {
    // Built on first call, so static constructors elsewhere can already use it.
    static std::mutex lock;
    return lock;
}
std::string& DirValue() {
    static std::string value;
    return value;
}
}  // namespace

std::string ActiveProjectDir() {
    std::lock_guard<std::mutex> guard(DirLock());
    return DirValue();
}

void SetActiveProjectDir(const std::string& dir) {
    std::lock_guard<std::mutex> guard(DirLock());
    DirValue() = dir;
}

}  // namespace orvik
