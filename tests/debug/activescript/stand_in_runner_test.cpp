// The stand-in host's script runner, expressions and properties: the session logic is proven
// against them, so they must step, stop and answer as a script engine does.
#include "support/active_script_host.h"

#include "foundation/threads/thread.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

// Drains the queue completely. A running script advances through this queue, so one call carries
// it to its next stop or to its end.
void Deliver() {
    while (CheckSynchronize()) {
    }
}

// Records every stop as "reason:line/depth" (line -1: no source) and the close.
struct StopRecorder : IApplicationDebugger {
    std::vector<std::string> Stops;
    std::u16string LastError;
    HRESULT QueryAlive() override { return S_OK; }
    HRESULT CreateInstanceAtDebugger(const std::string&, IComObject*, std::uint32_t, const std::string&,
                                     std::shared_ptr<IComObject>& object) override {
        object.reset();
        return E_NOTIMPL;
    }
    HRESULT onDebugOutput(const std::u16string&) override { return S_OK; }
    HRESULT onHandleBreakPoint(std::shared_ptr<IRemoteDebugApplicationThread> thread, BREAKREASON reason,
                               std::shared_ptr<IActiveScriptErrorDebug> error) override {
        std::shared_ptr<IEnumDebugStackFrames> frames;
        thread->EnumStackFrames(frames);
        int depth = 0, line = -1;
        DebugStackFrameDescriptor d;
        // The whole stack is walked to get the depth, but the line is taken from the first frame,
        // the innermost. If that frame has no code context the line stays -1.
        while (frames->Next(d) == S_OK) {
            if (depth == 0) {
                std::shared_ptr<IDebugCodeContext> code;
                if (d.pdsf->GetCodeContext(code) == S_OK)
                    line = static_cast<int>(std::dynamic_pointer_cast<TStandInCodeContext>(code)->Line);
            }
            ++depth;
        }
        // Cleared at each stop, so the text of an earlier error can't pass for that of a stop
        // without one.
        LastError.clear();
        if (error) {
            EXCEPINFO info;
            error->GetExceptionInfo(info);
            LastError = info.bstrDescription;
        }
        Stops.push_back(std::to_string(reason) + ":" + std::to_string(line) + "/" + std::to_string(depth));
        return S_OK;
    }
    HRESULT onClose() override {
        Stops.push_back("close");
        return S_OK;
    }
    HRESULT onDebuggerEvent(const std::string&, std::shared_ptr<IComObject>) override { return E_NOTIMPL; }
};

struct ActiveScriptRunner : ::testing::Test {
    // The order of these members matters: app and doc are initialised from host, so host has to be
    // declared before them.
    TActiveScriptHost host;
    std::shared_ptr<TStandInApplication> app = host.AddApplication(7, u"Windows Script Host");
    std::shared_ptr<TStandInDocument> doc =
        std::make_shared<TStandInDocument>(host.Log, u"a\nb\nc\nd\ne\nf\ng\nh");
    std::shared_ptr<StopRecorder> debugger = std::make_shared<StopRecorder>();
    bool ended = false;

    // Appends one statement to the script. An empty error text means that it succeeds; depth 1 is
    // the outermost code, and a higher depth stands for a called function.
    void Statement(std::uint32_t line, int depth, std::u16string error = {}) {
        TStandInStatement s;
        s.Document = doc;
        s.Line = line;
        s.Depth = depth;
        s.Error = std::move(error);
        app->Script.push_back(s);
    }
    // Resumes and then drains the queue, so on return the next stop or the close is already
    // recorded. A test that has to act while the script runs must call ResumeFromBreakPoint
    // itself.
    void Resume(BREAKRESUMEACTION action, ERRORRESUMEACTION error = ERRORRESUMEACTION_SkipErrorStatement) {
        app->ResumeFromBreakPoint(app->ScriptThread(), action, error);
        Deliver();
    }
    std::string Last() const { return debugger->Stops.empty() ? std::string() : debugger->Stops.back(); }
};

}  // namespace

TEST_F(ActiveScriptRunner, StepsByDepthAndContinuesToBreakpointsAndTheEnd) {
    // main: 0, 1 (calls f: 2, 3 (calls g: 4), 5), 6, 7
    for (auto [line, depth] : std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 2},
                                                               {6, 1}, {7, 1}})
        Statement(line, depth);
    app->OnScriptEnd = [this] { ended = true; };
    ASSERT_EQ(app->ConnectDebugger(debugger), S_OK);
    // Asked before the queue is drained, while the script hasn't run anything yet, so the stop
    // comes at the first statement.
    app->CauseBreak();
    Deliver();
    EXPECT_EQ(Last(), "5:0/1");  // the asked break, at the first statement
    EXPECT_TRUE(app->ScriptStopped());
    Resume(BREAKRESUMEACTION_STEP_OVER);
    EXPECT_EQ(Last(), "0:1/1");
    Resume(BREAKRESUMEACTION_STEP_INTO);
    EXPECT_EQ(Last(), "0:2/2");
    Resume(BREAKRESUMEACTION_STEP_OVER);  // over g's call at depth 2
    EXPECT_EQ(Last(), "0:3/2");
    Resume(BREAKRESUMEACTION_STEP_OVER);
    EXPECT_EQ(Last(), "0:5/2");
    Resume(BREAKRESUMEACTION_STEP_OUT);
    EXPECT_EQ(Last(), "0:6/1");
    doc->Breakpoints[7] = BREAKPOINT_ENABLED;
    Resume(BREAKRESUMEACTION_CONTINUE);
    EXPECT_EQ(Last(), "1:7/1");
    EXPECT_FALSE(ended);
    Resume(BREAKRESUMEACTION_CONTINUE);
    EXPECT_EQ(Last(), "close");
    EXPECT_TRUE(ended);
    EXPECT_TRUE(app->ScriptEnded());
    // Resuming an ended script is only recorded.
    Resume(BREAKRESUMEACTION_CONTINUE);
    // Seven stops and the close make 8 entries, and the extra resume adds none. Resumes also holds
    // 8, because that last call is still logged there.
    EXPECT_EQ(debugger->Stops.size(), 8u);
    ASSERT_EQ(app->Resumes.size(), 8u);
    EXPECT_EQ(app->Resumes[0].first, BREAKRESUMEACTION_STEP_OVER);
    EXPECT_EQ(app->Resumes[0].second, ERRORRESUMEACTION_SkipErrorStatement);
}

TEST_F(ActiveScriptRunner, StepOverStopsAtABreakpointInsideACallAndDisabledBreakpointsDoNot) {
    for (auto [line, depth] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 2}, {3, 1}}) Statement(line, depth);
    doc->Breakpoints[1] = BREAKPOINT_DISABLED;
    doc->Breakpoints[2] = BREAKPOINT_ENABLED;
    app->ConnectDebugger(debugger);
    app->CauseBreak();
    Deliver();
    Resume(BREAKRESUMEACTION_STEP_OVER);
    EXPECT_EQ(Last(), "1:2/2");
}

TEST_F(ActiveScriptRunner, WithoutBreakRunsToItsEndAndAnEmptyScriptNeverStarts) {
    Statement(0, 1);
    Statement(1, 1);
    app->ConnectDebugger(debugger);
    Deliver();
    EXPECT_EQ(debugger->Stops, (std::vector<std::string>{"close"}));

    // With no statements there is nothing to end: connecting a debugger brings neither a stop nor
    // a close.
    auto idle = host.AddApplication(8, u"idle");
    auto other = std::make_shared<StopRecorder>();
    idle->ConnectDebugger(other);
    Deliver();
    EXPECT_TRUE(other->Stops.empty());
    EXPECT_FALSE(idle->ScriptEnded());
}

TEST_F(ActiveScriptRunner, AFailingStatementStopsWithItsErrorUntilSkipped) {
    Statement(0, 1);
    Statement(1, 1, u"'x' is undefined");
    Statement(2, 1);
    app->ConnectDebugger(debugger);
    app->CauseBreak();
    Deliver();
    Resume(BREAKRESUMEACTION_CONTINUE);  // an error stops even a continue
    EXPECT_EQ(Last(), "6:1/1");
    EXPECT_EQ(debugger->LastError, u"'x' is undefined");
    Resume(BREAKRESUMEACTION_CONTINUE, ERRORRESUMEACTION_ReexecuteErrorStatement);
    EXPECT_EQ(Last(), "6:1/1");
    EXPECT_EQ(debugger->Stops.size(), 3u);
    Resume(BREAKRESUMEACTION_STEP_OVER, ERRORRESUMEACTION_SkipErrorStatement);
    EXPECT_EQ(Last(), "0:2/1");
}

TEST_F(ActiveScriptRunner, StatementsWithoutSourceGiveFramesWithoutCodeContext) {
    // Without a document the frames carry no code context, yet the depth of 2 still gives two
    // frames: "5:-1/2".
    TStandInStatement none;
    none.Depth = 2;
    app->Script.push_back(none);
    Statement(3, 1);
    app->ConnectDebugger(debugger);
    app->CauseBreak();
    Deliver();
    EXPECT_EQ(Last(), "5:-1/2");
    Resume(BREAKRESUMEACTION_STEP_OUT);
    EXPECT_EQ(Last(), "0:3/1");
}

TEST_F(ActiveScriptRunner, ABreakAskedWhileRunningStopsAtTheNextStatement) {
    for (int line = 0; line < 6; ++line) Statement(line, 1);
    app->ConnectDebugger(debugger);
    app->CauseBreak();
    Deliver();
    app->ResumeFromBreakPoint(app->ScriptThread(), BREAKRESUMEACTION_CONTINUE, ERRORRESUMEACTION_SkipErrorStatement);
    CheckSynchronize();  // the thread runs one statement
    EXPECT_TRUE(app->ScriptRunning());
    app->CauseBreak();
    Deliver();
    EXPECT_EQ(Last(), "5:2/1");
}

TEST_F(ActiveScriptRunner, FramesEvaluateInTheirContextAndCompleteThroughTheQueue) {
    auto context = std::make_shared<TStandInExpressionContext>(host.Log);
    auto n = std::make_shared<TStandInProperty>(host.Log, u"n", u"Number", u"42");
    context->Values[u"n"] = n;
    // The same property under a second name; listing that name in NeverComplete makes its
    // evaluation start without ever calling back.
    context->Values[u"slow"] = n;
    context->NeverComplete.insert(u"slow");
    // Set before the script runs, so the frame of the coming stop parses its expressions in this
    // context.
    app->FrameContext = context;
    TStandInStatement s;
    s.Document = doc;
    s.Locals = std::make_shared<TStandInProperty>(host.Log, u"locals", u"", u"");
    s.Locals->AddMember(u"n", u"Number", u"42");
    app->Script.push_back(s);
    app->ConnectDebugger(debugger);
    app->CauseBreak();
    Deliver();
    auto frame = app->ScriptThread()->Frames.front();
    std::shared_ptr<IDebugProperty> locals;
    ASSERT_EQ(frame->GetDebugProperty(locals), S_OK);
    EXPECT_EQ(locals, s.Locals);

    struct Callback : IDebugExpressionCallBack {
        int Calls = 0;
        HRESULT onComplete() override {
            ++Calls;
            return S_OK;
        }
    };
    auto callback = std::make_shared<Callback>();
    auto ctx = std::dynamic_pointer_cast<IDebugExpressionContext>(frame);
    ASSERT_NE(ctx, nullptr);
    std::shared_ptr<IDebugExpression> expr;
    ASSERT_EQ(ctx->ParseLanguageText(u"n", 10, u"", 7, expr), S_OK);
    EXPECT_EQ(context->LastRadix, 10u);
    EXPECT_EQ(context->LastFlags, 7u);
    expr->Start(callback);
    EXPECT_EQ(callback->Calls, 0);  // only through the queue
    Deliver();
    EXPECT_EQ(callback->Calls, 1);
    // Starts as a failure, so the S_OK checked below must come from the call.
    HRESULT code = E_FAIL;
    std::u16string text;
    expr->GetResultAsString(code, text);
    EXPECT_EQ(code, S_OK);
    EXPECT_EQ(text, u"42");

    // An unknown name still completes through the callback; the failure shows in the results, as
    // E_FAIL with a message and no property.
    ctx->ParseLanguageText(u"nope", 10, u"", 7, expr);
    expr->Start(callback);
    Deliver();
    expr->GetResultAsString(code, text);
    EXPECT_EQ(code, E_FAIL);
    EXPECT_EQ(text, u"'nope' is undefined");
    std::shared_ptr<IDebugProperty> prop;
    expr->GetResultAsDebugProperty(code, prop);
    EXPECT_EQ(prop, nullptr);

    ctx->ParseLanguageText(u"slow", 10, u"", 7, expr);
    expr->Start(callback);
    Deliver();
    // Still 2, from "n" and "nope": the queue is empty and "slow" hasn't completed.
    EXPECT_EQ(callback->Calls, 2);
    expr->Abort();
    EXPECT_TRUE(host.Log->Has("Expression.Abort(slow)"));

    // A frame without an expression context refuses the parse.
    frame->Expressions.reset();
    // ctx is the frame itself seen through another interface, so dropping the frame's expressions
    // affects it at once. The refused parse also clears expr, which still held "slow".
    EXPECT_NE(ctx->ParseLanguageText(u"n", 10, u"", 7, expr), S_OK);
    EXPECT_EQ(expr, nullptr);
}

TEST(ActiveScriptStandInProperty, MembersComeInOrderOneByOneAndValuesMayBeRefused) {
    TActiveScriptHost host;
    TStandInProperty obj(host.Log, u"o", u"Object", u"{...}");
    // Added out of alphabetical order on purpose: the enumeration has to keep b, a, c.
    obj.AddMember(u"b", u"Number", u"2");
    obj.AddMember(u"a", u"String", u"x");
    obj.AddMember(u"c", u"Number", u"3");
    std::shared_ptr<IEnumDebugPropertyInfo> members;
    ASSERT_EQ(obj.EnumMembers(63, 10, IDebugPropertyEnumType_LocalsPlusArgs, members), S_OK);
    EXPECT_EQ(obj.LastFields, 63u);
    EXPECT_EQ(obj.LastFilter, IDebugPropertyEnumType_LocalsPlusArgs);
    std::uint32_t count = 0;
    members->GetCount(count);
    EXPECT_EQ(count, 3u);
    // Fails the reading of one member, once: b comes through, a throws, and after Reset the full
    // walk succeeds.
    host.Log->ThrowOnce("Property.GetPropertyInfo(a)");
    DebugPropertyInfo info;
    ASSERT_EQ(members->Next(info), S_OK);
    EXPECT_EQ(info.m_bstrName, u"b");
    EXPECT_EQ(info.m_pDebugProp, obj.Members[0]);
    EXPECT_THROW(members->Next(info), std::runtime_error);
    members->Reset();
    std::vector<std::u16string> names;
    while (members->Next(info) == S_OK) names.push_back(info.m_bstrName);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"b", u"a", u"c"}));

    EXPECT_EQ(obj.Members[0]->SetValueAsString(u"5", 0), S_OK);
    EXPECT_EQ(obj.Members[0]->Value, u"5");
    obj.Members[0]->RejectValues = true;
    // A refused value returns a failure and leaves the old one, "5", in place.
    EXPECT_NE(obj.Members[0]->SetValueAsString(u"6", 0), S_OK);
    EXPECT_EQ(obj.Members[0]->Value, u"5");
}
