// The Active Debugging COM class, made by its class id as a script host makes it, against the
// stand-in host: its state, the stop it records and the notices it sends the back-end's window.
#include "debug/activescript/script_ui.h"

#include "debug/comserver/com_server.h"
#include "debug/framework/custom_debugger.h"
#include "debug/model/debug_types.h"
#include "debug/framework/message_window.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "platform/registry/registry.h"
#include "support/active_script_host.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace orvik;
using namespace orvik::test;

namespace {

// The back-end's window: records the notices, and what the break state held when each came.
class NoticeWindow : public TDebuggerMessageWindow {
public:
    NoticeWindow() : TDebuggerMessageWindow(nullptr) {}
    std::vector<std::pair<intptr_t, intptr_t>> Notices;
    std::vector<bool> ThreadSetAtNotice;

protected:
    void WndProc(TDebugMessage& msg) override {
        Notices.emplace_back(msg.WParam, msg.LParam.AsInt());
        ThreadSetAtNotice.push_back(static_cast<bool>(BreakState().BreakThread));
    }
};

void Deliver() {
    while (CheckSynchronize()) {
    }
}

// The program's server with the class registered, over a registry store of a fresh folder.
class ScriptUITest : public ::testing::Test {
protected:
    void SetUp() override {
        RegSetStoreFiles(Dir.Path() + "/registry", Dir.Path() + "/machine-registry");
        RegisterScriptUIClass();
        int code = 0;
        std::ostringstream err;
        ASSERT_FALSE(InitComServer(code, err)) << err.str();
        BreakState() = TBreakState();
    }
    void TearDown() override {
        Deliver();
        FreeComServer();
        FinalizeBreakState();
        BreakState() = TBreakState();
        RegSetStoreFiles("", "");
    }
    std::shared_ptr<IComObject> Create() {
        std::shared_ptr<IComObject> obj;
        EXPECT_EQ(CoCreateInstance("{3eb64247-22d3-4fd1-8ffb-3434ed05801a}", nullptr,
                                   CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown, obj),
                  S_OK);
        return obj;
    }
    TempDir Dir;
};

}  // namespace

TEST_F(ScriptUITest, MadeByItsClassId) {
    auto obj = Create();
    ASSERT_NE(obj, nullptr);
    auto control = std::dynamic_pointer_cast<IScriptUIControl>(obj);
    ASSERT_NE(control, nullptr);
    for (auto offered : {static_cast<bool>(std::dynamic_pointer_cast<IDebugSessionProvider>(obj)),
                         static_cast<bool>(std::dynamic_pointer_cast<IApplicationDebugger>(obj)),
                         static_cast<bool>(std::dynamic_pointer_cast<IDebugExpressionCallBack>(obj)),
                         static_cast<bool>(std::dynamic_pointer_cast<IApplicationDebuggerUI>(obj))})
        EXPECT_TRUE(offered);
    // Initialize: completed, breaks enabled, the live instance.
    EXPECT_FALSE(control->IsWaiting());
    EXPECT_TRUE(control->GetBreaksEnabled());
    EXPECT_EQ(BreakState().ScriptUIInstance, dynamic_cast<TPelmoraScriptUI*>(obj.get()));
    EXPECT_EQ(ComServer()->ObjectCount, 1);
    control->BeginWait();
    EXPECT_TRUE(control->IsWaiting());
    EXPECT_EQ(std::dynamic_pointer_cast<IDebugExpressionCallBack>(obj)->onComplete(), S_OK);
    EXPECT_FALSE(control->IsWaiting());
    control->SetBreaksEnabled(false);
    EXPECT_FALSE(control->GetBreaksEnabled());

    auto debugger = std::dynamic_pointer_cast<IApplicationDebugger>(obj);
    EXPECT_EQ(debugger->QueryAlive(), S_OK);
    std::shared_ptr<IComObject> made = obj;
    EXPECT_EQ(debugger->CreateInstanceAtDebugger(CLASS_PelmoraScriptUI, nullptr, 1, IID_IUnknown, made), E_NOTIMPL);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(debugger->onDebuggerEvent(IID_IUnknown, nullptr), E_NOTIMPL);
    EXPECT_EQ(debugger->onDebugOutput(u"ignored"), S_OK);
    auto ui = std::dynamic_pointer_cast<IApplicationDebuggerUI>(obj);
    EXPECT_EQ(ui->BringDocumentToTop(nullptr), S_OK);
    EXPECT_EQ(ui->BringDocumentContextToTop(nullptr), S_OK);

    // A session connects it to the application, which then holds it as a remote client does;
    // disconnecting the object drops that reference and the object goes.
    TActiveScriptHost host;
    auto app = host.AddApplication(9, u"app");
    control->BeginWait();
    EXPECT_EQ(std::dynamic_pointer_cast<IDebugSessionProvider>(obj)->StartDebugSession(app), S_OK);
    EXPECT_FALSE(control->IsWaiting());
    EXPECT_EQ(app->Debugger, debugger);
    const IComObject* raw = obj.get();
    obj.reset();
    control.reset();
    debugger.reset();
    ui.reset();
    EXPECT_NE(BreakState().ScriptUIInstance, nullptr);
    EXPECT_EQ(CoDisconnectObject(raw), S_OK);
    EXPECT_FALSE(app->HasDebugger());
    EXPECT_EQ(BreakState().ScriptUIInstance, nullptr);
    EXPECT_EQ(ComServer()->ObjectCount, 0);
}

TEST_F(ScriptUITest, BreaksThatAreNotReportedAreResumedAtOnce) {
    auto obj = Create();
    auto control = std::dynamic_pointer_cast<IScriptUIControl>(obj);
    NoticeWindow window;
    control->SetNotifyWindow(window.Handle());
    TActiveScriptHost host;
    auto app = host.AddApplication(9, u"app");
    app->ConnectDebugger(std::dynamic_pointer_cast<IApplicationDebugger>(obj));
    auto thread = app->AddThread();
    for (int round = 0; round < 2; ++round) {
        control->SetBreaksEnabled(round != 0);
        BreakState().IgnoreBreaks = round != 0;
        host.Log->Clear();
        app->Break(thread, BREAKREASON_BREAKPOINT);
        Deliver();
        EXPECT_EQ(host.Log->Count("App.ResumeFromBreakPoint(1,2)"), 1) << round;
        EXPECT_EQ(BreakState().BreakThread, nullptr);
    }
    EXPECT_TRUE(window.Notices.empty());
}

TEST_F(ScriptUITest, AStopIsRecordedAtTheFirstFrameWithSource) {
    TempDir files;
    const std::string file = files.Path() + "/main.js";
    std::ofstream(file) << "a();\nb();\n";
    DefaultDebugger()->MainFile = file;
    auto obj = Create();
    auto control = std::dynamic_pointer_cast<IScriptUIControl>(obj);
    NoticeWindow window;
    control->SetNotifyWindow(window.Handle());
    TActiveScriptHost host;
    auto app = host.AddApplication(9, u"app");
    app->ConnectDebugger(std::dynamic_pointer_cast<IApplicationDebugger>(obj));
    auto thread = app->AddThread();

    // Frames, innermost first: no code context; a document without file, text or size; a code
    // context whose document context fails; then the script itself, line 2 column 3.
    thread->AddFrame();
    auto dynamicDoc = std::make_shared<TStandInDocument>(host.Log, u"");
    dynamicDoc->Names[DOCUMENTNAMETYPE_URL] = u"";
    thread->AddFrame(std::make_shared<TStandInCodeContext>(dynamicDoc, 0, 0));
    auto noContext = std::make_shared<TStandInCodeContext>(dynamicDoc, 0, 0);
    noContext->NoDocumentContext = true;
    thread->AddFrame(noContext);
    auto node = host.AddDocument(*app, u"main.js", u"a();\n   b();\n", {0, 1});
    thread->AddFrame(std::make_shared<TStandInCodeContext>(node->Document, 1, 8));
    thread->AddFrame(std::make_shared<TStandInCodeContext>(node->Document, 0, 0));

    app->Break(thread, BREAKREASON_STEP);
    Deliver();
    TBreakState& s = BreakState();
    ASSERT_EQ(window.Notices.size(), 1u);
    EXPECT_EQ(window.Notices[0], std::make_pair(intptr_t(3000), intptr_t(10)));
    EXPECT_EQ(s.BreakThread, thread);
    EXPECT_EQ(s.BreakDocument, node->Document);
    EXPECT_EQ(s.BreakDepth, 5);
    EXPECT_EQ(s.BreakReason, 0);
    EXPECT_EQ(s.ErrorResumeMode, 0);
    EXPECT_EQ(WideToUTF8(s.BreakLocation.FileName), file);  // a bare name gets the main file's folder
    EXPECT_EQ(s.BreakLocation.Line, 2);
    EXPECT_EQ(s.BreakLocation.Column, 3);
    EXPECT_EQ(s.BreakLocation.CharPosition, 8u);

    // No frame with source: notice 5. A runtime error takes its description, or its code.
    thread->Frames.clear();
    thread->AddFrame();
    thread->AddFrame(std::make_shared<TStandInCodeContext>(dynamicDoc, 0, 0));
    struct Case {
        std::u16string Description;
        HRESULT Code;
        std::string Text;
    } cases[] = {{u"'x' is undefined", HRESULT(0x800A1391u), "'x' is undefined"},
                 {u"", HRESULT(0x800A01A8u), "Script error 0x800A01A8"}};
    for (const Case& c : cases) {
        s.ErrorResumeMode = 5;
        window.Notices.clear();
        app->Break(thread, BREAKREASON_ERROR, std::make_shared<TStandInError>(host.Log, c.Description, c.Code));
        Deliver();
        ASSERT_EQ(window.Notices.size(), 1u);
        EXPECT_EQ(window.Notices[0].second, 5);
        EXPECT_EQ(WideToUTF8(s.BreakErrorText), c.Text);
        EXPECT_EQ(s.BreakReason, 6);
        EXPECT_EQ(s.ErrorResumeMode, 0);
        EXPECT_EQ(s.BreakDepth, 2);
        EXPECT_EQ(s.BreakDocument, nullptr);
    }

    // onClose reaches the window at once, while the break thread is still set, then drops it.
    window.Notices.clear();
    window.ThreadSetAtNotice.clear();
    ASSERT_NE(s.BreakThread, nullptr);
    std::dynamic_pointer_cast<IApplicationDebugger>(obj)->onClose();
    ASSERT_EQ(window.Notices.size(), 1u);
    EXPECT_EQ(window.Notices[0].second, 29);
    EXPECT_TRUE(window.ThreadSetAtNotice[0]);
    EXPECT_EQ(s.BreakThread, nullptr);

    // A notice posted to a window that closed before delivery is dropped.
    window.Notices.clear();
    app->Break(thread, BREAKREASON_STEP);
    CheckSynchronize();  // the break arrives; its notice is queued
    window.Close();
    Deliver();
    EXPECT_TRUE(window.Notices.empty());
    DefaultDebugger()->MainFile.clear();
}

TEST_F(ScriptUITest, FillDocumentInfo) {
    TActiveScriptHost host;
    TempDir files;
    DefaultDebugger()->MainFile = files.Path() + "/page.wsf";
    auto doc = std::make_shared<TStandInDocument>(host.Log, u"\r\n  var a = 1;\n\t\n");
    TDebugDocumentInfoRec info;
    info.Line = 99;

    // A URL: "%20" is a blank; no text is read outside block mode.
    doc->Names[DOCUMENTNAMETYPE_URL] = u"file:///w/My%20Dir/a%20b.js";
    FillDocumentInfo(doc, nullptr, info);
    EXPECT_EQ(WideToUTF8(info.FileName), "/w/My Dir/a b.js");
    EXPECT_EQ(info.Line, 0);
    EXPECT_TRUE(info.Text.empty());
    EXPECT_EQ(info.DocumentSize, 0u);

    // A bare name gets the main file's folder.
    doc->Names[DOCUMENTNAMETYPE_URL] = u"JScript - script block";
    FillDocumentInfo(doc, nullptr, info);
    EXPECT_EQ(WideToUTF8(info.FileName), files.Path() + "/JScript - script block");

    // Block mode reads the trimmed text; CharCount is its length, DocumentSize the document's.
    BreakState().BlockMode = true;
    FillDocumentInfo(doc, doc->ContextAt(1, 2), info);
    EXPECT_EQ(info.Text, u"var a = 1;");
    EXPECT_EQ(info.CharCount, 10u);
    EXPECT_EQ(info.DocumentSize, 17u);
    EXPECT_EQ(info.LineCount, 4u);
    EXPECT_EQ(info.Line, 2);
    EXPECT_EQ(info.Column, 2);
    EXPECT_EQ(info.CharPosition, 4u);
    BreakState().BlockMode = false;

    // Without a name the text is read too; a size of 0 leaves it empty; a failing read as well.
    doc->Names.erase(DOCUMENTNAMETYPE_URL);
    FillDocumentInfo(doc, nullptr, info);
    EXPECT_TRUE(info.FileName.empty());
    EXPECT_EQ(info.Text, u"var a = 1;");
    doc->ReportedSize = 0;
    FillDocumentInfo(doc, nullptr, info);
    EXPECT_TRUE(info.Text.empty());
    EXPECT_EQ(info.CharCount, 0u);
    doc->ReportedSize = -1;
    doc->TextFails = true;
    FillDocumentInfo(doc, nullptr, info);
    EXPECT_TRUE(info.Text.empty());
    EXPECT_EQ(info.DocumentSize, 17u);
    // A call that throws leaves what was filled so far.
    host.Log->ThrowOnce("Document.GetSize");
    FillDocumentInfo(doc, nullptr, info);
    EXPECT_EQ(info.DocumentSize, 0u);
    DefaultDebugger()->MainFile.clear();
}
