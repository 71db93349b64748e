// The stand-in host itself: what the Active Scripting code is tested against must answer as the
// system's interfaces do.
#include "support/active_script_host.h"

#include "foundation/threads/thread.h"
#include "platform/com/com_runtime.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

// Break and close calls are recorded, in the order they arrive; the other methods answer without a
// trace, so a test can compare the whole of Calls with an exact list.
struct RecordingDebugger : IApplicationDebugger {
    std::vector<std::string> Calls;
    HRESULT QueryAlive() override { return S_OK; }
    HRESULT CreateInstanceAtDebugger(const std::string&, IComObject*, std::uint32_t, const std::string&,
                                     std::shared_ptr<IComObject>& object) override {
        // The out pointer is cleared before the refusal, so the caller isn't left holding whatever
        // it passed in.
        object.reset();
        return E_NOTIMPL;
    }
    HRESULT onDebugOutput(const std::u16string&) override { return S_OK; }
    HRESULT onHandleBreakPoint(std::shared_ptr<IRemoteDebugApplicationThread>, BREAKREASON reason,
                               std::shared_ptr<IActiveScriptErrorDebug>) override {
        // The reason is written as its number: BREAKREASON_BREAKPOINT is 1 and gives "break 1".
        Calls.push_back("break " + std::to_string(reason));
        return S_OK;
    }
    HRESULT onClose() override {
        Calls.push_back("close");
        return S_OK;
    }
    HRESULT onDebuggerEvent(const std::string&, std::shared_ptr<IComObject>) override { return E_NOTIMPL; }
};

// One sink serves both event interfaces. It is registered by plain address, so the test that puts
// it on the stack has to unadvise it before it goes out of scope.
struct NodeSink : IDebugApplicationNodeEvents, IMachineDebugManagerEvents {
    std::vector<std::string> Calls;
    HRESULT onAddChild(std::shared_ptr<IDebugApplicationNode>) override {
        Calls.push_back("add child");
        return S_OK;
    }
    HRESULT onRemoveChild(std::shared_ptr<IDebugApplicationNode>) override {
        Calls.push_back("remove child");
        return S_OK;
    }
    HRESULT onDetach() override { return S_OK; }
    HRESULT onAttach(std::shared_ptr<IDebugApplicationNode>) override { return S_OK; }
    HRESULT onAddApplication(std::shared_ptr<IRemoteDebugApplication>, std::uint32_t) override {
        Calls.push_back("add app");
        return S_OK;
    }
    HRESULT onRemoveApplication(std::shared_ptr<IRemoteDebugApplication>, std::uint32_t) override { return S_OK; }
};

// Loops until the queue has nothing more to run, since a delivered call may itself queue another.
void Deliver() {
    while (CheckSynchronize()) {
    }
}

}  // namespace

TEST(ActiveScriptStandIn, ServesTheManagerAndTheProviderWhileStarted) {
    TActiveScriptHost host;
    std::shared_ptr<IComObject> obj;
    // Before Start the class id is unknown to the COM runtime, and the same holds again after
    // Stop.
    EXPECT_EQ(CoCreateInstance(CLSID_MachineDebugManager, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, obj),
              REGDB_E_CLASSNOTREG);
    host.Start();
    ASSERT_EQ(CoCreateInstanceEx(CLSID_MachineDebugManager, nullptr, CLSCTX_REMOTE_SERVER, u"localhost", IID_IUnknown,
                                 obj),
              S_OK);
    auto mdm = std::dynamic_pointer_cast<IMachineDebugManager>(obj);
    ASSERT_NE(mdm, nullptr);
    auto app = host.AddApplication(42, u"Windows Script Host");
    // An application that has lost its root node must still be enumerated, hence the count of 2
    // below.
    host.AddApplication(0, u"rootless")->Root.reset();
    std::shared_ptr<IEnumRemoteDebugApplications> apps;
    ASSERT_EQ(mdm->EnumApplications(apps), S_OK);
    std::shared_ptr<IRemoteDebugApplication> item;
    int count = 0;
    while (apps->Next(item) == S_OK) ++count;
    EXPECT_EQ(count, 2);

    ASSERT_EQ(CoCreateInstance(CLSID_ProgramProvider, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, obj), S_OK);
    auto provider = std::dynamic_pointer_cast<IDebugProgramProvider2>(obj);
    ASSERT_NE(provider, nullptr);
    PROVIDER_PROCESS_DATA data;
    AD_PROCESS_ID pid;
    pid.dwProcessId = 42;
    const std::uint32_t flags = PFLAG_DEBUGGEE | PFLAG_ATTACHED_TO_DEBUGGEE | PFLAG_GET_PROGRAM_NODES;
    ASSERT_EQ(provider->GetProviderProcessData(flags, nullptr, pid, {GUID_ScriptDebugEngine}, data), S_OK);
    // Two applications exist, but the provider answers for the process asked about: id 42 yields
    // one program node.
    ASSERT_EQ(data.ProgramNodes.size(), 1u);
    auto node = std::dynamic_pointer_cast<IDebugProviderProgramNode2>(data.ProgramNodes[0]);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->UnmarshalDebuggeeInterface(IID_IRemoteDebugApplication, obj), S_OK);
    // Unmarshalling hands back the very application object, so identity can be compared directly.
    EXPECT_EQ(obj, app);
    pid.dwProcessId = 43;
    // A process id without an application is a failure, not a success with an empty node list.
    EXPECT_NE(provider->GetProviderProcessData(flags, nullptr, pid, {GUID_ScriptDebugEngine}, data), S_OK);

    host.Stop();
    EXPECT_EQ(CoCreateInstance(CLSID_ProgramProvider, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, obj),
              REGDB_E_CLASSNOTREG);
}

// Break and Close return before the debugger hears of them. The calls wait in the main thread's
// queue, and delivery keeps their order: "break 1", then "close".
TEST(ActiveScriptStandIn, CallsIntoTheProgramComeThroughTheMainThreadQueue) {
    TActiveScriptHost host;
    auto app = host.AddApplication(7, u"app");
    auto debugger = std::make_shared<RecordingDebugger>();
    // Watches the debugger's lifetime without prolonging it, which the disconnect at the end
    // depends on.
    std::weak_ptr<RecordingDebugger> weak = debugger;
    ASSERT_EQ(app->ConnectDebugger(debugger), S_OK);
    auto thread = app->AddThread();
    app->Break(thread, BREAKREASON_BREAKPOINT);
    app->Close();
    EXPECT_TRUE(debugger->Calls.empty());
    Deliver();
    EXPECT_EQ(debugger->Calls, (std::vector<std::string>{"break 1", "close"}));

    // Node events and the manager's application events.
    NodeSink sink;
    std::uint32_t cookie = 0;
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(dynamic_cast<IConnectionPointContainer&>(*app->Root).FindConnectionPoint(IID_IDebugApplicationNodeEvents,
                                                                                          point),
              S_OK);
    ASSERT_EQ(point->Advise(&sink, cookie), S_OK);
    // These two additions come after Advise, yet together they raise a single "add child".
    host.AddDocument(*app, u"file:///w/a.js", u"x = 1;\n", {0});
    app->Root->AddChild(u"b.js", nullptr, true);
    Deliver();
    EXPECT_EQ(sink.Calls, std::vector<std::string>{"add child"});
    EXPECT_EQ(point->Unadvise(cookie), S_OK);

    // The application holds the debugger as a remote client: disconnecting the object drops it.
    debugger.reset();
    // The test has given up its own reference, so the application's is what keeps the object
    // alive.
    EXPECT_FALSE(weak.expired());
    // The temporary from lock() keeps the object alive during the call and dies with the
    // statement; with the application's reference dropped too, the weak pointer has expired by the
    // next line.
    EXPECT_EQ(CoDisconnectObject(weak.lock().get()), S_OK);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(app->HasDebugger());
}

TEST(ActiveScriptStandIn, DocumentsKnowTheirLinesAndCode) {
    TActiveScriptHost host;
    auto app = host.AddApplication(7, u"app");
    // Lines count from 0 and start at 0, 7, 8 and 13: three line breaks make four lines, the last
    // one empty, and 7 + 1 + 5 = 13 characters. The list {0, 2} names the lines that have code.
    auto node = host.AddDocument(*app, u"file:///w/a.js", u"var a;\n\nf();\n", {0, 2});
    auto doc = node->Document;
    std::uint32_t lines = 0, chars = 0, pos = 0, line = 0, offset = 0;
    ASSERT_EQ(doc->GetSize(lines, chars), S_OK);
    EXPECT_EQ(lines, 4u);
    EXPECT_EQ(chars, 13u);
    ASSERT_EQ(doc->GetPositionOfLine(2, pos), S_OK);
    EXPECT_EQ(pos, 8u);
    ASSERT_EQ(doc->GetLineOfPosition(9, line, offset), S_OK);
    EXPECT_EQ(line, 2u);
    EXPECT_EQ(offset, 1u);
    std::shared_ptr<IDebugDocumentContext> context;
    std::shared_ptr<IEnumDebugCodeContexts> codes;
    ASSERT_EQ(doc->GetContextOfPosition(pos, 1, context), S_OK);
    ASSERT_EQ(context->EnumCodeContexts(codes), S_OK);
    std::shared_ptr<IDebugCodeContext> code;
    ASSERT_EQ(codes->Next(code), S_OK);
    EXPECT_EQ(code->SetBreakPoint(BREAKPOINT_ENABLED), S_OK);
    // Setting the breakpoint through the code context stores it in the document under the
    // zero-based line, where tests can also place one directly.
    EXPECT_EQ(doc->Breakpoints[2], BREAKPOINT_ENABLED);
    doc->GetPositionOfLine(1, pos);
    doc->GetContextOfPosition(pos, 1, context);
    EXPECT_NE(context->EnumCodeContexts(codes), S_OK);
    EXPECT_EQ(codes, nullptr);
    // One call can be made to fail.
    host.Log->ThrowOnce("Document.GetSize");
    EXPECT_THROW(doc->GetSize(lines, chars), std::runtime_error);
    EXPECT_EQ(doc->GetSize(lines, chars), S_OK);
    // The call that threw is counted as well: one before it, the throwing one, and one after make
    // 3.
    EXPECT_EQ(host.Log->Count("Document.GetSize"), 3);
}
