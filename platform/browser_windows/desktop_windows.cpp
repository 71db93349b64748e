/*
 * Holds the one process-wide source of desktop windows that callers fetch with DesktopWindows and
 * replace with SetDesktopWindows. It is created on first use as an object that reports no windows,
 * documents or packages, so callers get a non-null source before anything is installed. The getter
 * and the setter share one mutex, and a shared_ptr already handed out stays valid after a
 * replacement.
 */
#include "platform/browser_windows/desktop_windows.h"

#include <mutex>

namespace orvik {

namespace {

// Nothing of Internet Explorer or Edge exists here.
class TNoDesktopWindows : public IDesktopWindows {
public:
    int ShellWindowsCount() override { return 0; }
    std::shared_ptr<IComObject> ShellWindowsItem(int) override { return nullptr; }
    std::vector<TWinHandle> TopLevelWindows() override { return {}; }
    std::vector<TWinHandle> ChildWindows(TWinHandle) override { return {}; }
    std::string WindowClassName(TWinHandle) override { return std::string(); }
    std::uint32_t WindowProcessId(TWinHandle) override { return 0; }
    void RestoreWindow(TWinHandle) override {}
    void SetForegroundWindow(TWinHandle) override {}
    std::shared_ptr<IComObject> DocumentFromWindow(TWinHandle) override { return nullptr; }
    std::shared_ptr<IComObject> CreateComObject(const std::string&) override { return nullptr; }
    bool FindPackagesByPackageFamily(const std::u16string&, std::uint32_t, long&, std::vector<std::u16string>&) override {
        return false;
    }
};

std::mutex& SourceLock() {
    static std::mutex lock;
    return lock;
}

// Callers hold SourceLock while they use this reference, since it gives direct access to the
// shared pointer.
std::shared_ptr<IDesktopWindows>& Source() {
    static std::shared_ptr<IDesktopWindows> source = std::make_shared<TNoDesktopWindows>();
    return source;
}

}  // namespace

std::shared_ptr<IDesktopWindows> DesktopWindows() {
    std::lock_guard<std::mutex> lock(SourceLock());
    return Source();
}

void SetDesktopWindows(std::shared_ptr<IDesktopWindows> source) {
    std::lock_guard<std::mutex> lock(SourceLock());
    // Null builds a fresh empty source.
    Source() = source ? std::move(source) : std::make_shared<TNoDesktopWindows>();
}

}  // namespace orvik
