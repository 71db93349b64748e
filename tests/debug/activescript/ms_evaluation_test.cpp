// Evaluation in an Active Scripting session: hints, values, variables and object members from the
// engine's debug properties, the contexts they are evaluated in, and the answers that come by
// callback once the engine completed (the window's thread never waits for it).
#include "ms_session_fixture.h"

#include "foundation/core/helpers.h"
#include "foundation/threads/thread.h"
#include "tests/debug/framework/protocol_answers.h"
#include "tests/debug/launchers/window_answers.h"

namespace orvik::test {
namespace {

class MSEvaluationTest : public MSSessionFixture {
protected:
    void SetUp() override {
        MSSessionFixture::SetUp();
        Main = Script("main.js", "function f(b, a) {\n  debugger;\n}\nf(1, 2);\n");
        Doc = Document(Main, {1, 3});
        Locals = std::make_shared<TStandInProperty>(Host.Log, u"f", u"", u"");
        Locals->AddMember(u"b", u"Number", u"1");
        Locals->AddMember(u"a", u"Number", u"2");
        Locals->AddMember(u"[Events]", u"", u"{...}");
        Locals->AddMember(u"this", u"Object", u"[object]");
        TStandInStatement s;
        s.Document = Doc;
        s.Line = 1;
        s.Depth = 2;
        s.Locals = Locals;
        App->Script.push_back(s);
        Statement(Doc, 3);
    }
    // Paused at "debugger;" inside f.
    void Stopped() {
        Begin(Main, TKind::Plain, true);
        ASSERT_TRUE(UntilPaused());
    }
    std::shared_ptr<TStandInProperty> Value(const std::u16string& expr, const std::u16string& type,
                                            const std::u16string& value) {
        auto p = std::make_shared<TStandInProperty>(Host.Log, expr, type, value);
        Frames->Values[expr] = p;
        return p;
    }
    std::string Hint(const std::string& expr) { return HintOf(*D, expr); }
    // The text evaluation's answer ("" when none came).
    std::string Text(const std::string& expr) {
        auto got = std::make_shared<std::pair<bool, std::string>>(false, "");
        TDebugAsyncRequest request;
        request.Callback = [got](void*, const TDebugPropertyInfoArray& answer) {
            *got = {true, answer.empty() ? std::string() : answer.front().Value};
        };
        std::string text = "x";
        D->EvaluateText(expr, &request, text);
        EXPECT_EQ(text, "") << "nothing is answered during the call";
        if (!request.Pending) return text;
        EXPECT_TRUE(Pump(5000, [&] { return got->first; })) << expr;
        return got->second;
    }
    // The global evaluation's text ("" when none came).
    std::string Global(const std::string& expr) {
        auto got = std::make_shared<std::pair<bool, std::u16string>>(false, u"");
        D->EvaluateGlobalExpr(UTF8ToWide(expr), kFlags, [got](const std::u16string& text) { *got = {true, text}; });
        EXPECT_TRUE(Pump(5000, [&] { return got->first; })) << expr;
        return WideToUTF8(got->second);
    }
    static constexpr std::uint32_t kFlags =
        DEBUG_TEXT_ISEXPRESSION | DEBUG_TEXT_RETURNVALUE | DEBUG_TEXT_NOSIDEEFFECTS;
    std::string Main;
    std::shared_ptr<TStandInDocument> Doc;
    std::shared_ptr<TStandInProperty> Locals;
};

TEST_F(MSEvaluationTest, ValuesKindsAndMembers) {
    Value(u"n", u"Number", u"42");
    auto o = Value(u"o", u"Object", u"[object]");
    o->AddMember(u"x", u"Number", u"1");
    o->AddMember(u"[Events]", u"", u"{...}")->AddMember(u"onload", u"", u"null");
    o->AddMember(u"[Globals]", u"", u"{...}");
    o->AddMember(u"[Methods]", u"", u"{...}")->AddMember(u"m", u"Function", u"function m()");
    o->AddMember(u"f", u"Function", u"function f(b, a)");
    o->AddMember(u"g", u"JScript FUNCTION", u"{...}");
    o->AddMember(u"h", u"function", u"[OBJECT]");
    o->AddMember(u"s", u"String", u"");
    auto hidden = Value(u"hidden", u"Object", u"{...}");
    hidden->AddMember(u"[events]", u"", u"{...}");
    hidden->AddMember(u"[GLOBALS]", u"", u"{...}");
    Value(u"empty", u"Object", u"{...}");
    Value(u"blank", u"String", u"");
    Frames->Texts[u"blank"] = u"(the text evaluation)";
    Value(u"o.s", u"String", u"");
    Frames->Texts[u"o.s"] = u"\"\"";
    Stopped();

    // Hints: a value's text; an object's members, every one, without its own value.
    EXPECT_EQ(Hint("n"), "42");
    EXPECT_EQ(Hint("o"),
              "x = 1\r\n[Events] = {...}\r\n[Globals] = {...}\r\n[Methods] = {...}\r\nf = function f(b, a)\r\n"
              "g = {...}\r\nh = [OBJECT]\r\ns = ");
    EXPECT_EQ(Hint("empty"), "");
    EXPECT_EQ(Hint("nope"), "'nope' is undefined");

    // The variables of an object: kinds, children, "[Events]" and "[Globals]" left out.
    TDebugPropertyInfoArray vars;
    EXPECT_TRUE(ListedValues(*D, "", "o", vars));
    struct Row {
        const char* Name;
        int Kind;
        bool Children;
    };
    const std::vector<Row> rows = {{"x", 0, false}, {"[Methods]", 2, false}, {"f", 2, false},
                                   {"g", 1, false},  {"h", 1, false},         {"s", 0, false}};
    ASSERT_EQ(vars.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(vars[i].Name, rows[i].Name);
        EXPECT_EQ(vars[i].Kind, rows[i].Kind) << rows[i].Name;
        EXPECT_EQ(vars[i].HasChildren, rows[i].Children) << rows[i].Name;
        EXPECT_TRUE(vars[i].Ref.empty());
        EXPECT_EQ(vars[i].Id, 0);
    }
    EXPECT_EQ(o->LastFields, 63u);
    EXPECT_EQ(o->LastRadix, 10u);
    EXPECT_EQ(o->LastFilter, IDebugPropertyEnumType_LocalsPlusArgs);

    // An object whose only members are hidden ones is expandable and lists nothing.
    TDebugPropertyInfo info;
    ASSERT_TRUE(EvaluatedValue(*D, "hidden", info));
    EXPECT_EQ(info.Kind, 1);
    EXPECT_TRUE(info.HasChildren);
    EXPECT_FALSE(ListedValues(*D, "", "hidden", vars));
    EXPECT_TRUE(vars.empty());
    ASSERT_TRUE(EvaluatedValue(*D, "o", info));
    EXPECT_EQ(info.Value, "[object]");
    EXPECT_EQ(info.TypeName, "Object");
    EXPECT_TRUE(info.HasChildren);
    ASSERT_TRUE(EvaluatedValue(*D, "empty", info));
    EXPECT_FALSE(info.HasChildren);
    EXPECT_EQ(Frames->Values[u"empty"]->LastRadix, 10u) << "members asked with radix 10";
    ASSERT_TRUE(EvaluatedValue(*D, "n", info));
    EXPECT_EQ(info.Value, "42");
    EXPECT_EQ(info.Kind, 0);
    EXPECT_EQ(Frames->Values[u"n"]->LastRadix, 0u) << "property information with radix 0";
    // An empty plain value is read again as text.
    ASSERT_TRUE(EvaluatedValue(*D, "blank", info));
    EXPECT_EQ(info.Value, "(the text evaluation)");
    EXPECT_FALSE(EvaluatedValue(*D, "nope", info));
    EXPECT_EQ(Frames->LastFlags, 7u);
    EXPECT_EQ(Frames->LastRadix, 10u);

    // An empty path: the top frame's locals and arguments in the engine's order.
    EXPECT_TRUE(ListedValues(*D, "", "", vars));
    ASSERT_EQ(vars.size(), 3u);
    EXPECT_EQ(vars[0].Name, "b");
    EXPECT_EQ(vars[1].Name, "a");
    EXPECT_EQ(vars[2].Name, "this");
    EXPECT_EQ(vars[2].Kind, 1);
}

TEST_F(MSEvaluationTest, TextsValuesAndFailures) {
    Value(u"n", u"Number", u"42");
    auto o = Value(u"o", u"Object", u"{...}");
    o->AddMember(u"a", u"Number", u"1");
    o->AddMember(u"b", u"Number", u"2");
    o->AddMember(u"c", u"Number", u"3");
    Stopped();
    EXPECT_EQ(Text("n"), "42");
    EXPECT_EQ(Text("nope"), "'nope' is undefined") << "the engine's error text";

    // Values go to the engine as typed; its refusal is a failure.
    std::string back;
    EXPECT_TRUE(ValueSet(*D, "n", "0x10", &back));
    EXPECT_EQ(back, "0x10");
    EXPECT_EQ(Frames->Values[u"n"]->Value, u"0x10");
    EXPECT_EQ(Frames->Values[u"n"]->LastRadix, 0u);
    Frames->Values[u"n"]->RejectValues = true;
    EXPECT_FALSE(ValueSet(*D, "n", "1", &back));
    EXPECT_EQ(back, "0x10");
    EXPECT_FALSE(ValueSet(*D, "nope", "1"));
    EXPECT_FALSE(Host.Log->Has("ExpressionContext.ParseLanguageText(n=1)")) << "no assignment is evaluated";

    // A member enumeration that fails half-way keeps the members passed so far.
    TDebugPropertyInfoArray vars;
    Host.Log->ThrowOnce("Property.GetPropertyInfo(c)");
    EXPECT_TRUE(ListedValues(*D, "", "o", vars));
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[1].Name, "b");

    // No expression context in the frame: nothing.
    App->ScriptThread()->Frames.front()->Expressions.reset();
    EXPECT_EQ(Text("n"), "");
    EXPECT_FALSE(ListedValues(*D, "", "o", vars));
    EXPECT_TRUE(ListedValues(*D, "", "", vars)) << "the frame's locals need no expression";
}

TEST_F(MSEvaluationTest, OnlyTheGlobalEvaluationWorksWhileRunning) {
    Value(u"n", u"Number", u"42");
    Stopped();
    D->Paused.store(false);
    EXPECT_EQ(Text("n"), "");
    EXPECT_EQ(Hint("n"), "");
    TDebugPropertyInfo info;
    EXPECT_FALSE(EvaluatedValue(*D, "n", info));
    EXPECT_EQ(Host.Log->Count("ExpressionContext.ParseLanguageText(n)"), 0);

    // The global evaluation: the application's first global context...
    auto global = std::make_shared<TStandInExpressionContext>(Host.Log);
    global->Values[u"n"] = std::make_shared<TStandInProperty>(Host.Log, u"n", u"Number", u"7");
    App->GlobalContext = global;
    EXPECT_EQ(Global("n"), "7");
    // ...or, without global contexts, the first thread's top frame.
    App->GlobalContext.reset();
    EXPECT_EQ(Global("n"), "42");
    App->ScriptThread()->Frames.front()->Expressions.reset();
    EXPECT_EQ(Global("n"), "");
    D->Application.reset();
    App->GlobalContext = global;
    EXPECT_EQ(Global("n"), "") << "no application";
    D->Application = App;
    // The framework's form sends it and does not wait.
    std::string text = "x";
    const int before = Host.Log->Count("ExpressionContext.ParseLanguageText(n)");
    D->DoEvaluateGlobal("n", text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(Host.Log->Count("ExpressionContext.ParseLanguageText(n)"), before + 1);
    Pump(50);
}

TEST_F(MSEvaluationTest, EvaluationsAnswerInTurnAndEnd) {
    Value(u"n", u"Number", u"42");
    Value(u"m", u"Number", u"43");
    Value(u"slow", u"Number", u"1");
    Frames->NeverComplete.insert(u"slow");
    Stopped();
    MSDebuggerHooks().EvaluateLimitMs = 100;

    // Completion comes only through the queue; one evaluation runs at a time, the next after it.
    std::vector<std::string> answers;
    D->EvaluateHintAsync("n", [&](const std::string& t) { answers.push_back("n=" + t); });
    D->EvaluateHintAsync("m", [&](const std::string& t) { answers.push_back("m=" + t); });
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(Host.Log->Count("ExpressionContext.ParseLanguageText(m)"), 0) << "m waits for n's completion";
    ASSERT_TRUE(Pump(3000, [&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"n=42", "m=43"}));

    // An engine that never completes: answered empty once the limit ran out, the expression aborted.
    const std::uint64_t start = GetTickCount64Safe();
    EXPECT_EQ(Text("slow"), "");
    EXPECT_GE(GetTickCount64Safe() - start, 90u);
    EXPECT_EQ(Host.Log->Count("Expression.Abort(slow)"), 1);
    EXPECT_EQ(Text("n"), "42") << "the next evaluation works";

    // The session stopping, or the script resuming, ends the evaluation long before the limit.
    MSDebuggerHooks().EvaluateLimitMs = 60000;
    struct Row {
        const char* Why;
        std::function<void()> Change, Back;
    };
    const std::vector<Row> rows = {
        {"stopping", [this] { D->State.store(TDebuggerState::Stopping); },
         [this] { D->State.store(TDebuggerState::Connected); }},
        {"resumed", [this] { D->Paused.store(false); }, [this] { D->Paused.store(true); }},
    };
    int aborted = 1;
    for (const Row& row : rows) {
        bool came = false;
        std::string got = "x";
        const std::uint64_t asked = GetTickCount64Safe();
        D->EvaluateHintAsync("slow", [&](const std::string& t) {
            came = true;
            got = t;
        });
        Pump(50);
        EXPECT_FALSE(came) << row.Why;
        row.Change();
        EXPECT_TRUE(Pump(5000, [&] { return came; })) << row.Why;
        EXPECT_LT(GetTickCount64Safe() - asked, 30000u) << row.Why;
        EXPECT_EQ(got, "") << row.Why;
        EXPECT_EQ(Host.Log->Count("Expression.Abort(slow)"), ++aborted) << row.Why;
        row.Back();
    }

    // The end of the host's process answers what is still waiting.
    std::vector<std::string> late;
    D->EvaluateHintAsync("slow", [&](const std::string& t) { late.push_back("slow=" + t); });
    D->EvaluateHintAsync("n", [&](const std::string& t) { late.push_back("n=" + t); });
    D->AbortEvaluations();
    EXPECT_EQ(late, (std::vector<std::string>{"slow=", "n="}));
}

TEST_F(MSEvaluationTest, TheWindowAnswersWhileTheEngineHoldsItsCompletion) {
    Value(u"held", u"Number", u"7");
    Frames->CompleteAfterMs[u"held"] = 4000;
    Value(u"late", u"Number", u"8");
    Frames->CompleteAfterMs[u"late"] = 4000;
    Stopped();
    MSDebuggerHooks().EvaluateLimitMs = 10000;

    // The hint comes when the engine's onComplete comes; keys are handled meanwhile.
    bool came = false;
    std::string hint;
    const auto asked = std::chrono::steady_clock::now();
    D->EvaluateHintAsync("held", [&](const std::string& t) {
        came = true;
        hint = t;
    });
    for (int i = 0; i < 5; ++i) {
        const long long ms = KeyHandledAfterMs();
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, 100);
        Pump(200);
    }
    EXPECT_FALSE(came);
    ASSERT_TRUE(Pump(10000, [&] { return came; }));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(3900));
    EXPECT_EQ(hint, "7");
    EXPECT_EQ(Host.Log->Count("Expression.Abort(held)"), 0);

    // The limit runs out first: answered empty, the expression aborted, the window answering.
    MSDebuggerHooks().EvaluateLimitMs = 500;
    bool answered = false, ok = true;
    TDebugPropertyInfo info;
    D->EvaluateAsync("late", [&](bool good, const TDebugPropertyInfo& value) {
        answered = true;
        ok = good;
        info = value;
    });
    const long long ms = KeyHandledAfterMs();
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 100);
    EXPECT_FALSE(answered);
    ASSERT_TRUE(Pump(3000, [&] { return answered; }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(info.Value, "");
    EXPECT_EQ(Host.Log->Count("Expression.Abort(late)"), 1);
}

}  // namespace
}  // namespace orvik::test
