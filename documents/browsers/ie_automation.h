// Internet Explorer and Edge automation: the window of a process restored, reloaded or closed from
// a worker thread, pages launched, the page of a URL found among the desktop's windows with its
// debug application, Edge's package debugging, and COM event sinks. The desktop's side is the
// platform layer's (platform/browser_windows), which finds nothing here; a page launched for
// Internet Explorer or Edge opens in the default browser.
#pragma once

#include "foundation/threads/thread.h"
#include "platform/browser_windows/desktop_windows.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

using THWNDArray = std::vector<TWinHandle>;

inline constexpr const char* EdgeAppUserModelId = "Microsoft.MicrosoftEdge_8wekyb3d8bbwe!MicrosoftEdge";
inline constexpr const char* EdgePackageFamilyName = "Microsoft.MicrosoftEdge_8wekyb3d8bbwe";
inline constexpr const char* IEServerWindowClass = "Internet Explorer_Server";
inline constexpr const char* CLSID_ApplicationActivationManager = "{45BA127D-10A8-46EA-8AB7-56EA9078943C}";
inline constexpr const char* CLSID_PackageDebugSettings = "{B1AEC16F-2383-4852-B0E9-8F0B1DC66B4D}";
inline constexpr const char* SID_SShellBrowser = "{000214E2-0000-0000-C000-000000000046}";
inline constexpr const char* IID_IOleWindow = "{00000114-0000-0000-C000-000000000046}";
inline constexpr const char* CGID_MSHTML = "{DE4BA900-59CA-11CF-9592-444553540000}";
inline constexpr const char* SID_DebugApplication = "{4DEDC754-04C7-4F10-9E60-16A390FE6E62}";
inline constexpr std::uint32_t PACKAGE_FILTER_HEAD = 16;

// Restores, raises and reloads (0), restores and raises (1) or closes (2) the Internet Explorer
// window of a process, on its own thread; it frees itself.
class TIEActionsThread : public TThread {
public:
    TIEActionsThread(std::uint32_t processId, std::uint8_t action);
    std::uint32_t ProcessId;
    std::uint8_t Action;

protected:
    void Execute() override;
};

// Starts a TIEActionsThread; always 1.
int RunIEActionsThread(std::uint32_t processId, std::uint8_t action);
// 0 with the browser when a window of the collection belongs to the process, else 1. A collection
// that cannot be made is shown in an error box.
int FindIEOfProcess(std::uint32_t processId, std::shared_ptr<IWebBrowser2>& browser);
bool GetShellBrowserWindow(IWebBrowser2& browser, TWinHandle& window);
bool GetIEServerWindows(THWNDArray& windows);
bool GetDocumentFromWindow(TWinHandle window, std::shared_ptr<IHTMLDocument2>& document);
// A "file:/" URL loses its scheme and slashes; backslashes become "/".
std::string NormalizePageUrl(const std::string& url);
// Searches the content windows for the page of Url until TimeoutMs passed (at least once, 10 ms
// between searches) and answers its debug application.
bool WaitForPageDebugApplication(const std::string& url, std::shared_ptr<IRemoteDebugApplication>& application,
                                 bool flag, int timeoutMs);
bool GetPageDebugApplication(IHTMLDocument2& document, std::shared_ptr<IRemoteDebugApplication>& application,
                             bool flag);
// Starts Edge with Url: its activation manager when there is one, else the default browser.
bool LaunchEdge(const std::string& url, std::uint32_t& processId);
bool GetEdgePackageFullName(std::u16string& name);
bool SetEdgeDebugging(bool enable);

struct TProcessInformation {
    std::uint32_t ProcessId = 0;
};
struct TIELaunchInformation {
    std::uint32_t Size = 0;
};
// Starts Internet Explorer with Url; here the default browser takes the page. 0 (S_OK) with the
// process id, 1 (S_FALSE) when no browser was found (nothing is started).
using TIELaunchURL = HRESULT (*)(const std::u16string& url, TProcessInformation& info,
                                 const TIELaunchInformation* launch);
extern TIELaunchURL IELaunchURL;

// Starts the program's default browser (when found), else the desktop's default browser
// ("xdg-settings get default-web-browser", waited for at most 2000 ms), with Url as its one
// argument in a process group of its own. False when there is none.
bool LaunchInDefaultBrowser(const std::string& url, std::uint32_t& processId);

// COM event sinks through connection points; the container is found by dynamic cast.
void ConnectEventSink(IComObject* source, const std::string& iid, IComObject* sink, std::uint32_t& cookie);
void DisconnectEventSink(IComObject* source, const std::string& iid, std::uint32_t& cookie);

}  // namespace orvik
