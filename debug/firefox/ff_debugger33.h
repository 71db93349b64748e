// The Firefox back-end for Firefox 33 to 39: the browser gets the program's extension in a debug
// profile, and the back-end drives the extension with small HTTP requests on the loopback
// interface; the extension announces its events by messages to the back-end's message window.
// The requests go out in order on a request thread of the back-end and are answered on the main
// thread; the connection's waits run on a start-up thread. The window's thread never waits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "debug/firefox/firefox_version.h"
#include "debug/framework/message_window.h"
#include "debug/html/html_debugger.h"
#include "debug/launchers/script_host_launchers.h"
#include "foundation/system/process.h"

namespace orvik {

class THttpClient;
class TFFDebugger33;
class TDebugStartUp;
class TFF33Channel;

// The extension's default port.
inline constexpr int ffExtensionPort = 40567;
// The extension's add-on id.
inline constexpr const char* ffExtensionAddonId = "orvik-debugger@pelmora";

// Waits and the quiet time of the keep-alive; tests lower them and move the clock on.
struct TFF33TestHooks {
    int FirstWaitMs = 60000;   // command 2 before any connection was tried
    int WaitMs = 15000;        // command 2 after one, and command 102
    int QuietMs = 10000;       // no message for so long: a keep-alive and an event fetch
    int64_t ClockOffsetMs = 0; // added to the clock
};
TFF33TestHooks& FF33TestHooks();
// The back-end's clock in ms (a steady clock plus the test offset).
uint64_t FF33Now();

// The back-end's message window; its handle stands for the window in command 100.
class TFFMsgForm : public TDebuggerMessageWindow {
public:
    explicit TFFMsgForm(TFFDebugger33* owner);
};

// Any thread: the extension's notification (WM_USER with WParam) to the window Id; dropped when
// the window is gone.
bool PostFFMessage(intptr_t id, intptr_t wParam);

// The browser's launcher: bringing it to the front also asks the extension to raise its window.
class TFFSysCommand : public TMSSysCommand {
public:
    using TMSSysCommand::TMSSysCommand;
    bool BringToFront() override;
};

class TFFDebugger33 : public THtmlDebugger {
public:
    TFFDebugger33();
    ~TFFDebugger33() override;

    // ---- fields ----
    bool ConnectTried = false;
    bool Connected = false;
    std::string BaseUrl;
    std::unique_ptr<TFFMsgForm> MsgForm;
    uint64_t LastMessageTick = 0;
    TProcessHandle BrowserProcess;
    int32_t PollFailures = 0;
    // The extension's port (BaseUrl follows it).
    int ExtensionPort = ffExtensionPort;
    // The debug profile of the last command line.
    std::string ProfileFolder;

    // ---- framework operations ----
    void OnPollTick(TObject* sender) override;
    void HandleMessage(TDebugMessage& msg) override;
    void DoStepInto() override;
    void DoStepOver() override;
    void DoStepOut() override;
    void DoPause() override;
    void DoResume(bool flag) override;
    // Queued: true at once; whether the extension took it is told to SetBreakpointAsync's Done.
    bool DoSetBreakpoint(const std::string& fileName, int line, int column, bool enable) override;
    void SetBreakpointAsync(const std::string& fileName, int line, int column, bool enable,
                            TBreakpointSet done) override;
    void DoRemoveBreakpoints(const std::string& fileName) override;
    // Evaluations and listings are answered through a request's callback only.
    bool AnswersLater() override { return true; }
    void DoEvaluateText(const std::string& expr, TDebugAsyncRequest* request, std::string& text) override;
    bool DoEvaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) override;
    bool DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool flag,
                        TDebugAsyncRequest* request) override;
    TSysCommandClass LauncherClass() override;
    bool CheckPrerequisites() override;
    // The browser of an earlier session is ended and waited for, and the versions of the program
    // and of the one the profile was made for are asked, on a start-up thread when they must be.
    void BeforeLaunchLater(std::function<void(bool ready)> ready) override;
    bool BuildCommandLine() override;
    // The waits for the extension (commands 2 and 102) run on a start-up thread; Done comes on the
    // main thread.
    void ConnectLater(std::function<void(bool connected)> done) override;
    bool Disconnect() override;
    void AfterProcessEnd() override;
    void Reload() override;
    bool CanReload() override;
    std::unique_ptr<TCustomDebugger> NewInstance() const override;
    bool ExecuteScript(const std::string& script) override;

    // ---- requests ----
    // Main thread. The request goes out on the request thread after those asked before it; Done
    // (ok, the reply) runs on the main thread, in the order asked. Once the debuggee is gone a
    // failed attempt is not repeated.
    using TFF33Done = std::function<void(bool ok, const std::string& reply)>;
    void ExtensionRequest(int cmd, const std::string& data, bool inBody, TFF33Done done = nullptr);
    void ExtensionCommand(int cmd, const std::string& data) { ExtensionRequest(cmd, data, false); }
    // Requests asked whose Done has not run yet.
    size_t RequestsPending() const;
    // Any thread but the main one: one request to the extension at BaseUrl, waited for up to about
    // a second; Cancelled answering true stops repeating a failed attempt.
    static bool SendExtensionRequest(THttpClient& client, const std::string& baseUrl, int cmd,
                                     const std::string& data, bool inBody, std::string& reply,
                                     const std::function<bool()>& cancelled);

    // ---- own operations ----
    void FileToUrl(const std::string& fileName, std::string& url);
    static bool ParsePropertyLine(const std::string& text, TDebugPropertyInfo& info);
    void ResumeAfterEvent();
    // The extension's request URL for Port.
    static std::string ExtensionBaseUrl(int port);
    // Request text as a URL query: control characters, blanks and bytes above 0x7E as "%XX".
    static std::string EncodeRequestText(const std::string& text);

private:
    void HandleEvent(const std::string& event);
    void CancelStartUp();
    // The program named in the profile's configuration (the one it was made for); empty when none.
    static std::string ConfiguredProgram(const std::string& profileFolder);
    std::shared_ptr<TFF33Channel> FChannel;
    std::shared_ptr<TDebugStartUp> FStartUp;
    TFirefoxLaunchVersions FLaunchVersions;
};

// Creates the back-end and registers it at the end of the list.
void RegisterFirefox33Debugger();
TFFDebugger33* Firefox33Debugger();

}  // namespace orvik
