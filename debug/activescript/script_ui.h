// The program's Active Debugging COM class, TPelmoraScriptUI: the object a script host's debug
// manager calls at every stop. It records the stop in the break state and posts a notice to the
// back-end's message window, which decides how to go on. It is also the completion callback of
// evaluations. Everything here runs on the main thread.
#pragma once

#include "platform/activedebug/active_debug.h"
#include "platform/com/com_support.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvik {

inline constexpr const char* CLASS_PelmoraScriptUI = "{3EB64247-22D3-4FD1-8FFB-3434ED05801A}";
inline constexpr const char* IID_IScriptUIControl = "{B8028E3E-DC8A-4ACB-B1C8-A8406F745DAE}";

// Notices to the back-end's window: wParam 3000 with one of these.
inline constexpr int ScriptUINoticeNoSource = 5;
inline constexpr int ScriptUINoticeSource = 10;
inline constexpr int ScriptUINoticeClosed = 29;

// The program's own control interface of the object.
class IScriptUIControl : public virtual IComObject {
public:
    virtual bool IsWaiting() = 0;
    virtual void BeginWait() = 0;
    // Called on the main thread at every onComplete (none: nobody is told).
    virtual void SetCompletionHandler(std::function<void()> handler) = 0;
    virtual bool GetBreaksEnabled() = 0;
    virtual void SetBreaksEnabled(bool value) = 0;
    // The Handle() of the back-end's message window.
    virtual void SetNotifyWindow(intptr_t handle) = 0;
};

// A position in a debug document.
struct TDebugDocumentInfoRec {
    std::int32_t Line = 0;    // 1-based; 0 when no position was asked; -1 in BreakLocation: none
    std::int32_t Column = 0;  // character offset in the line
    std::u16string FileName;
    std::uint32_t CharPosition = 0;
    std::uint32_t CharCount = 0;  // of Text once read; before, the document's count
    std::uint32_t LineCount = 0;
    std::uint32_t DocumentSize = 0;
    std::u16string Text;  // trimmed of characters below 33 at both ends
};

// The location of no break: line -1, column 1.
inline TDebugDocumentInfoRec NoBreakLocation() {
    TDebugDocumentInfoRec location;
    location.Line = -1;
    location.Column = 1;
    return location;
}

class TPelmoraScriptUI;

// The break state shared by the object and the back-end: one session at a time, main thread.
struct TBreakState {
    std::shared_ptr<IRemoteDebugApplicationThread> BreakThread;
    std::shared_ptr<IDebugDocument> BreakDocument;
    int BreakReason = 0;
    std::u16string BreakErrorText;
    int BreakDepth = 1;
    TDebugDocumentInfoRec BreakLocation = NoBreakLocation();
    // 0 abort the call and return the error, 4 re-execute, 5 skip the error statement; any other:
    // the break is not resumed.
    std::int16_t ErrorResumeMode = 0;
    bool IgnoreBreaks = false;
    bool BlockMode = false;
    bool ScriptFileMode = false;
    TPelmoraScriptUI* ScriptUIInstance = nullptr;
};
TBreakState& BreakState();
// Releases the thread and document and empties the texts (the end of the program).
void FinalizeBreakState();

class TPelmoraScriptUI : public TComObject,
                         public IDebugSessionProvider,
                         public IApplicationDebugger,
                         public IDebugExpressionCallBack,
                         public IApplicationDebuggerUI,
                         public IScriptUIControl {
public:
    explicit TPelmoraScriptUI(TComObjectFactory& factory);
    ~TPelmoraScriptUI() override;
    void Initialize() override;
    bool SupportsInterfaceId(const std::string& iid) const override;

    // IDebugSessionProvider
    HRESULT StartDebugSession(std::shared_ptr<IRemoteDebugApplication> application) override;
    // IApplicationDebugger
    HRESULT QueryAlive() override;
    HRESULT CreateInstanceAtDebugger(const std::string& clsid, IComObject* outer, std::uint32_t context,
                                     const std::string& iid, std::shared_ptr<IComObject>& object) override;
    HRESULT onDebugOutput(const std::u16string& text) override;
    HRESULT onHandleBreakPoint(std::shared_ptr<IRemoteDebugApplicationThread> thread, BREAKREASON reason,
                               std::shared_ptr<IActiveScriptErrorDebug> error) override;
    HRESULT onClose() override;
    HRESULT onDebuggerEvent(const std::string& iid, std::shared_ptr<IComObject> object) override;
    // IDebugExpressionCallBack
    HRESULT onComplete() override;
    // IApplicationDebuggerUI
    HRESULT BringDocumentToTop(std::shared_ptr<IDebugDocumentText> document) override;
    HRESULT BringDocumentContextToTop(std::shared_ptr<IDebugDocumentContext> context) override;
    // IScriptUIControl
    bool IsWaiting() override;
    void BeginWait() override;
    void SetCompletionHandler(std::function<void()> handler) override;
    bool GetBreaksEnabled() override;
    void SetBreaksEnabled(bool value) override;
    void SetNotifyWindow(intptr_t handle) override;

    bool Completed = false;
    std::function<void()> OnCompleted;
    bool BreaksEnabled = false;
    intptr_t NotifyWindow = 0;
};

// Never raises: a failing call leaves the fields filled so far.
void FillDocumentInfo(const std::shared_ptr<IDebugDocument>& document,
                      const std::shared_ptr<IDebugDocumentContext>& context, TDebugDocumentInfoRec& info);
int CountStackFrames(const std::shared_ptr<IEnumDebugStackFrames>& frames);

// Creates the program's COM server when needed and the class's factory on it (once).
void RegisterScriptUIClass();

}  // namespace orvik
