// What the desktop offers about Internet Explorer and Edge: the shell's window collection, window
// enumeration, the document of a content window, and the Edge package services. None of it exists
// on this platform: the stand-in finds no window, no document and no package, and creates no
// object. Tests install a source of their own with SetDesktopWindows to reach the logic above.
#pragma once

#include "platform/activedebug/active_debug.h"
#include "platform/com/com_objects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

using TWinHandle = std::uintptr_t;  // 0 = none

// The interfaces the browser automation asks those objects for (by dynamic_cast).
class IWebBrowser2 : public virtual IComObject {
public:
    virtual TWinHandle HWND() = 0;
    virtual void Refresh2(int level) = 0;  // 3: completely
    virtual void Quit() = 0;
};
class IOleWindow : public virtual IComObject {
public:
    virtual HRESULT GetWindow(TWinHandle& window) = 0;
};
class IServiceProvider : public virtual IComObject {
public:
    virtual HRESULT QueryService(const std::string& service, const std::string& iid, std::shared_ptr<IComObject>& obj) = 0;
};
class IHTMLDocument2 : public virtual IComObject {
public:
    virtual std::u16string URL() = 0;  // may raise
};
class IOleCommandTarget : public virtual IComObject {
public:
    virtual HRESULT Exec(const std::string& group, std::uint32_t command, std::uint32_t option) = 0;
};
class IApplicationActivationManager : public virtual IComObject {
public:
    virtual HRESULT ActivateApplication(const std::u16string& appUserModelId, const std::u16string& arguments,
                                        int options, std::uint32_t& processId) = 0;
};
class IPackageDebugSettings : public virtual IComObject {
public:
    virtual HRESULT EnableDebugging(const std::u16string& packageFullName) = 0;
    virtual HRESULT DisableDebugging(const std::u16string& packageFullName) = 0;
};

class IDesktopWindows {
public:
    virtual ~IDesktopWindows() = default;
    // The shell's window collection; raises when it cannot be created or counted.
    virtual int ShellWindowsCount() = 0;
    // Item Index of the collection (null when none); may raise.
    virtual std::shared_ptr<IComObject> ShellWindowsItem(int index) = 0;
    virtual std::vector<TWinHandle> TopLevelWindows() = 0;
    virtual std::vector<TWinHandle> ChildWindows(TWinHandle window) = 0;
    virtual std::string WindowClassName(TWinHandle window) = 0;
    virtual std::uint32_t WindowProcessId(TWinHandle window) = 0;
    // WM_SYSCOMMAND with SC_RESTORE, then the foreground window.
    virtual void RestoreWindow(TWinHandle window) = 0;
    virtual void SetForegroundWindow(TWinHandle window) = 0;
    // The window that has the user's input; 0 when none is known.
    virtual TWinHandle ForegroundWindow() { return 0; }
    // A key going down or up in Window (a virtual-key code); nothing when there is no such window.
    virtual void SendKeyPress(TWinHandle window, int virtualKey, bool down) {}
    // The document a content window hands out (its "WM_HTML_GETOBJECT" answer); null when none.
    virtual std::shared_ptr<IComObject> DocumentFromWindow(TWinHandle window) = 0;
    // A COM object of a class id; null when it cannot be created.
    virtual std::shared_ptr<IComObject> CreateComObject(const std::string& clsid) = 0;
    // False when the system has no such function; else its result code (0, 122...) with the
    // full names of the packages of the family.
    virtual bool FindPackagesByPackageFamily(const std::u16string& familyName, std::uint32_t filter,
                                             long& result, std::vector<std::u16string>& fullNames) = 0;
};

// The installed source; the stand-in until one is set. Null restores the stand-in.
std::shared_ptr<IDesktopWindows> DesktopWindows();
void SetDesktopWindows(std::shared_ptr<IDesktopWindows> source);

}  // namespace orvik
