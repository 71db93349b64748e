// The Active Debugging COM class and its break state.
#include "debug/activescript/script_ui.h"

#include "foundation/core/caught.h"
#include "debug/comserver/com_server.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/message_window.h"
#include "debug/paths/paths_manager.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"

#include <cstdio>

namespace orvik {

namespace {

// Goes first in both messages this object sends to the window; the ScriptUINotice value beside it
// tells them apart.
constexpr int kDebugMessage = 3000;

// Only the ends are trimmed: "\r\n a b\t" gives "a b". A text made up wholly of such characters
// leaves first equal to last and gives an empty string.
std::u16string TrimBelow33(const std::u16string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && text[first] < 33) ++first;
    while (last > first && text[last - 1] < 33) --last;
    return text.substr(first, last - first);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would match at every position and
// the loop would not end.
std::u16string ReplaceAll(std::u16string text, const std::u16string& what, const std::u16string& with) {
    for (std::size_t pos = text.find(what); pos != std::u16string::npos; pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
    return text;
}

}  // namespace

// Built on the first call and alive until the program ends, so the reference may be kept.
TBreakState& BreakState() {
    static TBreakState state;
    return state;
}

void FinalizeBreakState() {
    TBreakState& s = BreakState();
    s.BreakThread.reset();
    s.BreakDocument.reset();
    s.BreakErrorText.clear();
    s.BreakLocation = TDebugDocumentInfoRec{};
}

// ---- the object ----
TPelmoraScriptUI::TPelmoraScriptUI(TComObjectFactory& factory) : TComObject(factory) {}

TPelmoraScriptUI::~TPelmoraScriptUI() {
    TBreakState& s = BreakState();
    // A newer object may have put itself here in Initialize, and its pointer must survive the end
    // of an older one.
    if (s.ScriptUIInstance == this) s.ScriptUIInstance = nullptr;
    s.BreakThread.reset();
    s.BreakDocument.reset();
}

// The object initialized last becomes the one the back-end finds in the break state. Completed
// starts true so that IsWaiting answers false until somebody calls BeginWait.
void TPelmoraScriptUI::Initialize() {
    TComObject::Initialize();
    Completed = true;
    BreakState().ScriptUIInstance = this;
    BreaksEnabled = true;
}

bool TPelmoraScriptUI::SupportsInterfaceId(const std::string& iid) const {
    // The id is normalized before it is compared as plain text, so the constants in the list must
    // be spelled the way NormalizeClassId returns them.
    const std::string id = NormalizeClassId(iid);
    for (const char* own : {IID_IDebugSessionProvider, IID_IApplicationDebugger, IID_IDebugExpressionCallBack,
                            IID_IApplicationDebuggerUI, IID_IScriptUIControl})
        if (id == own) return true;
    return TComObject::SupportsInterfaceId(iid);
}

HRESULT TPelmoraScriptUI::StartDebugSession(std::shared_ptr<IRemoteDebugApplication> application) {
    Completed = true;
    if (!application) return E_POINTER;
    // The application receives this same object as its debugger. shared_from_this needs an object
    // already owned by a shared_ptr, which the factory in RegisterScriptUIClass provides through
    // make_shared.
    return application->ConnectDebugger(std::dynamic_pointer_cast<IApplicationDebugger>(shared_from_this()));
}

HRESULT TPelmoraScriptUI::QueryAlive() { return S_OK; }

HRESULT TPelmoraScriptUI::CreateInstanceAtDebugger(const std::string&, IComObject*, std::uint32_t, const std::string&,
                                                   std::shared_ptr<IComObject>& object) {
    object.reset();
    return E_NOTIMPL;
}

HRESULT TPelmoraScriptUI::onDebugOutput(const std::u16string&) { return S_OK; }

// Either resumes the script at once, when breaks are off or ignored, or records the stop in the
// break state, looks for the first frame with a readable source and notifies the window. In the
// second case the script stays stopped: nothing here resumes it. S_OK is returned on both paths,
// and exceptions from the host's objects are caught on the way.
HRESULT TPelmoraScriptUI::onHandleBreakPoint(std::shared_ptr<IRemoteDebugApplicationThread> thread, BREAKREASON reason,
                                             std::shared_ptr<IActiveScriptErrorDebug> error) {
    TBreakState& s = BreakState();
    s.BreakDocument.reset();
    if (!BreaksEnabled || s.IgnoreBreaks) {
        // A stop that is passed over must not leave the thread of an earlier one behind, or the
        // back-end would take it for a current stop.
        s.BreakThread.reset();
        try {
            std::shared_ptr<IRemoteDebugApplication> application;
            if (thread && thread->GetApplication(application) == S_OK && application)
                application->ResumeFromBreakPoint(thread, BREAKRESUMEACTION_CONTINUE,
                                                  ERRORRESUMEACTION_SkipErrorStatement);
        } catch (...) {
            LogCaught("Resuming a stop");
        }
        return S_OK;
    }
    // Keeps the stopped thread within the back-end's reach after this method has returned, so that
    // it can be resumed later.
    s.BreakThread = thread;
    s.BreakReason = static_cast<int>(reason);
    bool noSource = true;
    s.BreakErrorText.clear();
    // The choice made for the previous error must not carry over to this stop.
    s.ErrorResumeMode = 0;
    s.BreakLocation = TDebugDocumentInfoRec{};
    if (reason == BREAKREASON_ERROR && error) {
        try {
            EXCEPINFO info;
            if (Succeeded(error->GetExceptionInfo(info))) {
                if (!info.bstrDescription.empty()) {
                    s.BreakErrorText = info.bstrDescription;
                } else {
                    // The error's own code: the thread's last system error names whatever failed last.
                    char text[40];
                    // scode goes first and wCode is used only when scode is 0: a wCode of 11 gives
                    // "Script error 0x0000000B". The text is 23 characters long, so the buffer has
                    // room to spare.
                    std::snprintf(text, sizeof text, "Script error 0x%08X",
                                  static_cast<unsigned>(info.scode ? info.scode : info.wCode));
                    s.BreakErrorText = UTF8ToWide(text);
                }
            }
        } catch (...) {
            LogCaught("Reading the error of a stop");
        }
    }
    try {
        std::shared_ptr<IEnumDebugStackFrames> frames;
        if (thread) thread->EnumStackFrames(frames);
        // Counting runs the enumerator to its end, which is why it is reset again before the
        // search below.
        s.BreakDepth = CountStackFrames(frames);
        if (frames) {
            frames->Reset();
            DebugStackFrameDescriptor descriptor;
            // Walks the frames in the enumerator's order and stops at the first one with a source.
            // The recorded place can therefore belong to a caller when the first frame has no
            // document to show.
            while (frames->Next(descriptor) == S_OK) {
                try {
                    std::shared_ptr<IDebugCodeContext> code;
                    std::shared_ptr<IDebugDocumentContext> context;
                    std::shared_ptr<IDebugDocument> document;
                    if (descriptor.pdsf && descriptor.pdsf->GetCodeContext(code) == S_OK && code &&
                        code->GetDocumentContext(context) == S_OK && context &&
                        context->GetDocument(document) == S_OK && document) {
                        // The record is cleared on each call, so it describes the frame tried
                        // last, even when no frame turns out to have a source.
                        FillDocumentInfo(document, context, s.BreakLocation);
                        const TDebugDocumentInfoRec& l = s.BreakLocation;
                        // Any one of three things counts as a source: a file that exists on disk,
                        // text that was read, or a nonzero size. The size covers a document of
                        // blanks only, whose trimmed text is empty.
                        if ((!l.FileName.empty() && CheckFileExists(WideToUTF8(l.FileName))) || !l.Text.empty() ||
                            l.DocumentSize > 0) {
                            s.BreakDocument = document;
                            noSource = false;
                            break;
                        }
                    }
                } catch (...) {
                    // A frame that fails to answer is passed over.
                }
                // Lets go of this frame's objects before the next frame is fetched, also after an
                // exception or a failed step.
                descriptor = DebugStackFrameDescriptor();
            }
        }
    } catch (...) {
        LogCaught("Reading the stop's call stack");
    }
    // Comes last because whoever handles the notice reads the break state, which has to be
    // complete by then.
    PostMessageTo(NotifyWindow, kDebugMessage, TMsgParam(noSource ? ScriptUINoticeNoSource : ScriptUINoticeSource));
    return S_OK;
}

HRESULT TPelmoraScriptUI::onClose() {
    // Goes out before the two resets, while the document and the thread of the last stop are still
    // held.
    SendMessageTo(NotifyWindow, kDebugMessage, TMsgParam(ScriptUINoticeClosed));
    BreakState().BreakDocument.reset();
    BreakState().BreakThread.reset();
    return S_OK;
}

HRESULT TPelmoraScriptUI::onDebuggerEvent(const std::string&, std::shared_ptr<IComObject>) { return E_NOTIMPL; }

HRESULT TPelmoraScriptUI::onComplete() {
    // Set before the handler runs, so that IsWaiting already answers false inside it. Nothing
    // touches the flag afterwards, so a handler that calls BeginWait for a further evaluation
    // keeps its new wait.
    Completed = true;
    // a copy: the handler may install another one
    if (std::function<void()> handler = OnCompleted) handler();
    return S_OK;
}

HRESULT TPelmoraScriptUI::BringDocumentToTop(std::shared_ptr<IDebugDocumentText>) { return S_OK; }
HRESULT TPelmoraScriptUI::BringDocumentContextToTop(std::shared_ptr<IDebugDocumentContext>) { return S_OK; }

bool TPelmoraScriptUI::IsWaiting() { return !Completed; }
// Call it before starting the evaluation. If onComplete came first, this would wipe out its result
// and IsWaiting would stay true.
void TPelmoraScriptUI::BeginWait() { Completed = false; }
void TPelmoraScriptUI::SetCompletionHandler(std::function<void()> handler) { OnCompleted = std::move(handler); }
bool TPelmoraScriptUI::GetBreaksEnabled() { return BreaksEnabled; }
void TPelmoraScriptUI::SetBreaksEnabled(bool value) { BreaksEnabled = value; }
void TPelmoraScriptUI::SetNotifyWindow(intptr_t handle) { NotifyWindow = handle; }

// ---- documents and frames ----
void FillDocumentInfo(const std::shared_ptr<IDebugDocument>& document,
                      const std::shared_ptr<IDebugDocumentContext>& context, TDebugDocumentInfoRec& info) {
    // Clearing first means that each early return below leaves zeros and empty texts in the fields
    // not reached, not values of an earlier document.
    info = TDebugDocumentInfoRec{};
    if (!document) return;
    try {
        std::u16string name;
        document->GetName(DOCUMENTNAMETYPE_URL, name);
        if (!name.empty()) {
            // Only the escaped blank is turned back; other percent escapes reach the paths manager
            // as they are.
            const std::string url = WideToUTF8(ReplaceAll(name, u"%20", u" "));
            TCustomDebugger* debugger = GetActiveDebugger();
            // The active debugger's own mapping wins; the default one serves when there is no
            // debugger or it has none.
            TCustomPathsManager* paths = debugger && debugger->PathsManager ? debugger->PathsManager : DefaultPathsManager();
            std::string fileName;
            paths->MapUrlToFile(url, fileName);
            // A bare name is taken to lie beside the main file: "inc.js" with the main file
            // "/srv/app/main.js" becomes "/srv/app/inc.js". A name with any "/" in it is left
            // alone.
            if (fileName.find('/') == std::string::npos && debugger && !debugger->MainFile.empty())
                fileName = IncludeTrailingPathDelimiter(GetFileDir(debugger->MainFile)) + fileName;
            info.FileName = UTF8ToWide(fileName);
        }
        auto text = std::dynamic_pointer_cast<IDebugDocumentText>(document);
        if (!text) return;
        if (context) {
            std::uint32_t count = 0, line = 0, offset = 0;
            if (Failed(text->GetPositionOfContext(context, info.CharPosition, count))) return;
            if (Failed(text->GetLineOfPosition(info.CharPosition, line, offset))) return;
            info.Line = static_cast<std::int32_t>(line) + 1;
            info.Column = static_cast<std::int32_t>(offset);
        }
        // The text is fetched only when it is needed: in block mode, or for a document without a
        // name, which has no file to be shown from.
        if (BreakState().BlockMode || name.empty()) {
            if (Failed(text->GetSize(info.LineCount, info.CharCount))) return;
            // Keeps the size before trimming, while CharCount is set to the trimmed length further
            // down: "\r\nx=1\r\n" gives a DocumentSize of 7 and a CharCount of 3.
            info.DocumentSize = info.CharCount;
            if (info.CharCount == 0) return;
            std::u16string buffer;
            if (Succeeded(text->GetText(0, info.CharCount, buffer))) info.Text = TrimBelow33(buffer);
            info.CharCount = static_cast<std::uint32_t>(info.Text.size());
        }
    } catch (...) {
        LogCaught("Reading a script document's text");
    }
}

// Leaves the enumerator at its end; a caller that wants to read the frames has to reset it. A null
// enumerator counts as no frames.
int CountStackFrames(const std::shared_ptr<IEnumDebugStackFrames>& frames) {
    if (!frames) return 0;
    frames->Reset();
    int count = 0;
    DebugStackFrameDescriptor descriptor;
    while (frames->Next(descriptor) == S_OK) ++count;
    return count;
}

void RegisterScriptUIClass() {
    TqxComServer& server = ComServer() ? *ComServer() : CreateComServer();
    // Looking for the class id first makes repeated calls harmless: a second factory for the same
    // class is not added.
    for (TComObjectFactory* factory : ComClassManagerFactories(&server))
        if (factory->ClassID() == CLASS_PelmoraScriptUI) return;
    OwnFactory(std::make_shared<TqxComObjectFactory>(
        &server,
        [](TComObjectFactory& factory, IComObject*) -> std::shared_ptr<TComObject> {
            return std::make_shared<TPelmoraScriptUI>(factory);
        },
        CLASS_PelmoraScriptUI, "PelmoraScriptUI", "", ciMultiInstance, tmApartment));
}

}  // namespace orvik
