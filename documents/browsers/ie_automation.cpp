/*
 * Finds and controls browser windows through the COM interfaces that DesktopWindows() hands out,
 * and opens pages in a browser. An action on a process looks for its window in the shell's
 * collection by process id. Page debugging instead walks the desktop's window tree to the content
 * windows, compares each document's URL and asks the matching document for its debug application.
 * Launches use LaunchInDefaultBrowser, except that LaunchEdge tries the activation manager first.
 */
#include "documents/browsers/ie_automation.h"

#include "documents/browsers/desktop_entries.h"
#include "documents/browsers/installed_browsers.h"
#include "foundation/core/helpers.h"
#include "foundation/system/process.h"
#include "foundation/text/strings.h"
#include "foundation/text/url_text.h"

#include <chrono>
#include <thread>

namespace orvik {

namespace {

constexpr int kPauseBetweenSearchesMs = 10;

// The launch information is ignored, and info is written only on success. S_FALSE is not a
// negative code, so a caller has to compare with S_OK to notice that nothing was started.
HRESULT LaunchUrlInDefaultBrowser(const std::u16string& url, TProcessInformation& info, const TIELaunchInformation*) {
    std::uint32_t pid = 0;
    if (!LaunchInDefaultBrowser(WideToUTF8(url), pid)) return S_FALSE;
    info.ProcessId = pid;
    return S_OK;
}

// A zero handle matches no process, not even process id 0.
bool IsOfProcess(IDesktopWindows& desktop, TWinHandle window, std::uint32_t processId) {
    return window != 0 && desktop.WindowProcessId(window) == processId;
}

// Walks the tree depth first. A window of the content class is added and its own children are not
// searched.
void CollectIEServerWindows(IDesktopWindows& desktop, const std::vector<TWinHandle>& windows, THWNDArray& found) {
    for (TWinHandle w : windows) {
        if (CompareTextUTF8(desktop.WindowClassName(w), IEServerWindowClass) == 0) found.push_back(w);
        else CollectIEServerWindows(desktop, desktop.ChildWindows(w), found);
    }
}

}  // namespace

// A variable, so calls through it use the launcher set at that moment.
TIELaunchURL IELaunchURL = LaunchUrlInDefaultBrowser;

// ---- the actions thread ----

TIEActionsThread::TIEActionsThread(std::uint32_t processId, std::uint8_t action)
    : ProcessId(processId), Action(action) {
    // Set before the thread starts, because the object has no other owner to delete it.
    SetFreeOnTerminate(true);
}

// Exceptions derived from std::exception are caught and logged here, so they do not leave the
// thread's body.
void TIEActionsThread::Execute() {
    // COM initialisation is a no-op here; the work runs as if it succeeded.
    try {
        std::shared_ptr<IWebBrowser2> browser;
        // A process without a browser window is not an error: the thread just ends.
        if (FindIEOfProcess(ProcessId, browser) != 0 || !browser) return;
        auto desktop = DesktopWindows();
        switch (Action) {
        case 0:
        case 1: {
            const TWinHandle window = browser->HWND();
            // Restored first: on Windows, bringing a minimized window to the foreground does not
            // restore it. Actions 0 and 1 share these steps, and only 0 reloads.
            desktop->RestoreWindow(window);
            desktop->SetForegroundWindow(window);
            if (Action == 0) browser->Refresh2(3);
            break;
        }
        case 2:
            browser->Quit();
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        LogError(std::string("Closing the browser: ") + e.what());
    }
}

int RunIEActionsThread(std::uint32_t processId, std::uint8_t action) {
    auto* thread = new TIEActionsThread(processId, action);
    // The thread may finish and delete itself at once, so the pointer must not be used after this.
    // The returned 1 says nothing about whether a browser was found.
    thread->Start();
    return 1;
}

int FindIEOfProcess(std::uint32_t processId, std::shared_ptr<IWebBrowser2>& browser) {
    // Cleared first, so the caller holds no browser from before when the answer is 1.
    browser.reset();
    auto desktop = DesktopWindows();
    int count = 0;
    try {
        count = desktop->ShellWindowsCount();
    } catch (const std::exception& e) {
        ShowExceptionBox(e);
        return 1;
    }
    // The count is read once while windows can still close. Each item therefore has its own try
    // block, and one failing window does not end the search.
    for (int i = 0; i < count; ++i) {
        try {
            auto item = std::dynamic_pointer_cast<IWebBrowser2>(desktop->ShellWindowsItem(i));
            if (!item) continue;
            TWinHandle window = 0;
            // The browser's own window and its shell browser window may belong to different
            // processes, so either one can match. The second is asked for only when the first does
            // not match.
            if (IsOfProcess(*desktop, item->HWND(), processId) ||
                (GetShellBrowserWindow(*item, window) && IsOfProcess(*desktop, window, processId))) {
                browser = item;
                return 0;
            }
        } catch (const std::exception&) {
            // A window that went meanwhile is no match; the next one is tried.
        }
    }
    return 1;
}

bool GetShellBrowserWindow(IWebBrowser2& browser, TWinHandle& window) {
    auto* provider = dynamic_cast<IServiceProvider*>(&browser);
    if (!provider) return false;
    // Keeps the object alive while the plain pointer taken from it below is in use.
    std::shared_ptr<IComObject> obj;
    if (provider->QueryService(SID_SShellBrowser, IID_IOleWindow, obj) != S_OK) return false;
    auto* oleWindow = dynamic_cast<IOleWindow*>(obj.get());
    return oleWindow && oleWindow->GetWindow(window) == S_OK;
}

bool GetIEServerWindows(THWNDArray& windows) {
    windows.clear();
    auto desktop = DesktopWindows();
    CollectIEServerWindows(*desktop, desktop->TopLevelWindows(), windows);
    return !windows.empty();
}

bool GetDocumentFromWindow(TWinHandle window, std::shared_ptr<IHTMLDocument2>& document) {
    document = std::dynamic_pointer_cast<IHTMLDocument2>(DesktopWindows()->DocumentFromWindow(window));
    return document != nullptr;
}

std::string NormalizePageUrl(const std::string& url) {
    std::string s = url.rfind("file:/", 0) == 0 ? RemoveUrlScheme(url) : url;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

bool GetPageDebugApplication(IHTMLDocument2& document, std::shared_ptr<IRemoteDebugApplication>& application,
                             bool flag) {
    application.reset();
    // Package debugging comes first, and without an Edge package nothing else is tried. It stays
    // enabled even when a later step fails.
    if (!SetEdgeDebugging(true)) return false;
    auto* target = dynamic_cast<IOleCommandTarget*>(&document);
    // The document must accept the command before its debug application is asked for; flag picks
    // which of the two commands is sent.
    if (!target || target->Exec(CGID_MSHTML, flag ? 15204 : 15202, 0) != S_OK) return false;
    auto* provider = dynamic_cast<IServiceProvider*>(&document);
    if (!provider) return false;
    std::shared_ptr<IComObject> obj;
    if (provider->QueryService(SID_DebugApplication, IID_IRemoteDebugApplication, obj) != S_OK) return false;
    application = std::dynamic_pointer_cast<IRemoteDebugApplication>(obj);
    return application != nullptr;
}

bool WaitForPageDebugApplication(const std::string& url, std::shared_ptr<IRemoteDebugApplication>& application,
                                 bool flag, int timeoutMs) {
    application.reset();
    const std::string target = NormalizePageUrl(url);
    // A negative timeout counts as 0. Converted directly to the unsigned type, -1 would become an
    // almost endless wait.
    const uint64_t deadline = GetTickCount64Safe() + uint64_t(timeoutMs > 0 ? timeoutMs : 0);
    auto searchOnce = [&]() -> bool {
        // Listed again in each round, as the page's window may appear only during the wait.
        THWNDArray windows;
        GetIEServerWindows(windows);
        for (TWinHandle w : windows) {
            std::shared_ptr<IHTMLDocument2> document;
            if (!GetDocumentFromWindow(w, document)) continue;
            // An error reading the URL ends the wait and reaches the caller.
            const std::string pageUrl = NormalizePageUrl(WideToUTF8(document->URL()));
            // A matching page that has no debug application yet does not end the search: the other
            // windows and later rounds are still tried.
            if (CompareTextUTF8(pageUrl, target) == 0 && GetPageDebugApplication(*document, application, flag))
                return true;
        }
        return false;
    };
    for (;;) {
        if (searchOnce()) return true;
        // Checked after a search, so even a timeout of 0 searches once. If searches take no time,
        // a timeout of 25 gives searches at 0, 10, 20 and 30 ms, and the wait ends at 30.
        if (GetTickCount64Safe() >= deadline) return false;
        // The stand-in answers at once: without a pause the wait would spin a processor.
        std::this_thread::sleep_for(std::chrono::milliseconds(kPauseBetweenSearchesMs));
    }
}

bool LaunchInDefaultBrowser(const std::string& url, std::uint32_t& processId) {
    std::string program, args;
    // This fails too when the chosen default is a kind without a program to detect, such as
    // Internet Explorer; the desktop's own setting is then asked.
    if (!DetectBrowser(bkDefault, program, args)) {
        program.clear();
        std::string entryName;
        std::string xdgSettings = ResolveProgramPath("xdg-settings");
        if (!xdgSettings.empty() &&
            RunProgramGetOutput(xdgSettings, "get,default-web-browser", entryName, 2, "", true) == 0) {
            // Only the first line is the name: "firefox.desktop\n" becomes "firefox.desktop".
            const std::size_t eol = entryName.find_first_of("\r\n");
            if (eol != std::string::npos) entryName.resize(eol);
            TDesktopEntry entry;
            // The name is appended to each search folder, so one with a slash, which would lead
            // elsewhere than to a file directly in it, is not looked up.
            if (!entryName.empty() && entryName.find('/') == std::string::npos && FindDesktopEntry(entryName, entry))
                program = entry.Program;
        }
    }
    if (program.empty()) return false;
    TSpawnOptions options;
    options.Program = program;
    // The URL is one list element and so stays one argument even if it contains blanks.
    options.Args = {url};
    options.NewGroup = true;
    TProcessHandle process = SpawnProcess(options);
    if (!process) return false;
    processId = std::uint32_t(process->Pid());
    return true;
}

bool LaunchEdge(const std::string& url, std::uint32_t& processId) {
    auto manager = std::dynamic_pointer_cast<IApplicationActivationManager>(
        DesktopWindows()->CreateComObject(CLSID_ApplicationActivationManager));
    if (!manager) return LaunchInDefaultBrowser(url, processId);
    // Once there is a manager its answer is final: a failed activation does not fall back to the
    // default browser.
    return manager->ActivateApplication(UTF8ToWide(EdgeAppUserModelId), UTF8ToWide(url), 0, processId) == S_OK;
}

bool GetEdgePackageFullName(std::u16string& name) {
    name.clear();
    long result = 0;
    std::vector<std::u16string> names;
    if (!DesktopWindows()->FindPackagesByPackageFamily(UTF8ToWide(EdgePackageFamilyName), PACKAGE_FILTER_HEAD, result,
                                                       names))
        return false;
    // A result of 122 is accepted like 0, provided that names came back; the first one is taken.
    if ((result != 0 && result != 122) || names.empty()) return false;
    name = names.front();
    return true;
}

bool SetEdgeDebugging(bool enable) {
    std::u16string fullName;
    if (!GetEdgePackageFullName(fullName)) return false;
    auto settings =
        std::dynamic_pointer_cast<IPackageDebugSettings>(DesktopWindows()->CreateComObject(CLSID_PackageDebugSettings));
    if (!settings) return false;
    const HRESULT hr = enable ? settings->EnableDebugging(fullName) : settings->DisableDebugging(fullName);
    return hr == S_OK;
}

void ConnectEventSink(IComObject* source, const std::string& iid, IComObject* sink, std::uint32_t& cookie) {
    // 0 means not connected. The old value is lost here, so an existing connection has to be ended
    // before its variable is used again.
    cookie = 0;
    auto* container = dynamic_cast<IConnectionPointContainer*>(source);
    if (!container) return;
    IConnectionPoint* point = nullptr;
    if (container->FindConnectionPoint(iid, point) != S_OK || !point) return;
    std::uint32_t c = 0;
    if (point->Advise(sink, c) == S_OK) cookie = c;
}

void DisconnectEventSink(IComObject* source, const std::string& iid, std::uint32_t& cookie) {
    if (cookie == 0) return;
    auto* container = dynamic_cast<IConnectionPointContainer*>(source);
    if (!container) return;
    IConnectionPoint* point = nullptr;
    if (container->FindConnectionPoint(iid, point) != S_OK || !point) return;
    // The cookie is cleared only when the connection really ended, so after a failure the call can
    // be repeated. Source and iid must be those given to ConnectEventSink.
    if (point->Unadvise(cookie) == S_OK) cookie = 0;
}

}  // namespace orvik
