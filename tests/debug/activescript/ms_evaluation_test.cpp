// Evaluation in an Active Scripting session: hints, values, variables and object members from the
// engine's debug properties, the contexts they are evaluated in, and the wait for the engine.
#include "ms_session_fixture.h"

#include "foundation/threads/thread.h"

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
    std::string Hint(const std::string& expr) {
        std::string text;
        D->EvaluateHint(expr, text);
        return text;
    }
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
    EXPECT_TRUE(D->GetVariables("o", vars, false, nullptr));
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
    ASSERT_TRUE(D->Evaluate("hidden", info, nullptr));
    EXPECT_EQ(info.Kind, 1);
    EXPECT_TRUE(info.HasChildren);
    EXPECT_FALSE(D->GetVariables("hidden", vars, false, nullptr));
    EXPECT_TRUE(vars.empty());
    ASSERT_TRUE(D->Evaluate("o", info, nullptr));
    EXPECT_EQ(info.Value, "[object]");
    EXPECT_EQ(info.TypeName, "Object");
    EXPECT_TRUE(info.HasChildren);
    ASSERT_TRUE(D->Evaluate("empty", info, nullptr));
    EXPECT_FALSE(info.HasChildren);
    EXPECT_EQ(Frames->Values[u"empty"]->LastRadix, 10u) << "members asked with radix 10";
    ASSERT_TRUE(D->Evaluate("n", info, nullptr));
    EXPECT_EQ(info.Value, "42");
    EXPECT_EQ(info.Kind, 0);
    EXPECT_EQ(Frames->Values[u"n"]->LastRadix, 0u) << "property information with radix 0";
    // An empty plain value is read again as text.
    ASSERT_TRUE(D->Evaluate("blank", info, nullptr));
    EXPECT_EQ(info.Value, "(the text evaluation)");
    EXPECT_FALSE(D->Evaluate("nope", info, nullptr));
    EXPECT_EQ(Frames->LastFlags, 7u);
    EXPECT_EQ(Frames->LastRadix, 10u);

    // An empty path: the top frame's locals and arguments in the engine's order.
    EXPECT_TRUE(D->GetVariables("", vars, false, nullptr));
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
    std::string text;
    D->EvaluateText("n", nullptr, text);
    EXPECT_EQ(text, "42");
    D->EvaluateToString("nope", text);
    EXPECT_EQ(text, "'nope' is undefined") << "the engine's error text";

    // Values go to the engine as typed; its refusal is a failure.
    EXPECT_TRUE(D->SetValue("n", "0x10"));
    EXPECT_EQ(Frames->Values[u"n"]->Value, u"0x10");
    EXPECT_EQ(Frames->Values[u"n"]->LastRadix, 0u);
    Frames->Values[u"n"]->RejectValues = true;
    EXPECT_FALSE(D->SetValue("n", "1"));
    EXPECT_FALSE(D->SetValue("nope", "1"));

    // A member enumeration that fails half-way keeps the members passed so far.
    TDebugPropertyInfoArray vars;
    Host.Log->ThrowOnce("Property.GetPropertyInfo(c)");
    EXPECT_TRUE(D->GetVariables("o", vars, false, nullptr));
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[1].Name, "b");

    // No expression context in the frame: nothing.
    App->ScriptThread()->Frames.front()->Expressions.reset();
    D->EvaluateText("n", nullptr, text);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(D->GetVariables("o", vars, false, nullptr));
    EXPECT_TRUE(D->GetVariables("", vars, false, nullptr)) << "the frame's locals need no expression";
}

TEST_F(MSEvaluationTest, OnlyTheGlobalEvaluationWorksWhileRunning) {
    Value(u"n", u"Number", u"42");
    Stopped();
    D->Paused.store(false);
    std::string text = "x";
    D->DoEvaluateText("n", nullptr, text);
    EXPECT_EQ(text, "");
    D->DoEvaluateToString("n", text);
    EXPECT_EQ(text, "");
    TDebugPropertyInfo info;
    TDebugPropertyInfoArray children;
    text = "x";
    D->DoEvaluateHint("n", info, children, text);
    EXPECT_EQ(text, "");

    // The global evaluation: the application's first global context...
    auto global = std::make_shared<TStandInExpressionContext>(Host.Log);
    global->Values[u"n"] = std::make_shared<TStandInProperty>(Host.Log, u"n", u"Number", u"7");
    auto second = std::make_shared<TStandInExpressionContext>(Host.Log);
    App->GlobalContext = global;
    D->DoEvaluateGlobal("n", text);
    EXPECT_EQ(text, "7");
    // ...or, without global contexts, the first thread's top frame.
    App->GlobalContext.reset();
    D->DoEvaluateGlobal("n", text);
    EXPECT_EQ(text, "42");
    App->ScriptThread()->Frames.front()->Expressions.reset();
    D->DoEvaluateGlobal("n", text);
    EXPECT_EQ(text, "");
    D->Application.reset();
    App->GlobalContext = global;
    D->DoEvaluateGlobal("n", text);
    EXPECT_EQ(text, "") << "no application";
    D->Application = App;
}

TEST_F(MSEvaluationTest, TheWaitRunsTheQueueAndEnds) {
    Value(u"n", u"Number", u"42");
    Value(u"slow", u"Number", u"1");
    Frames->NeverComplete.insert(u"slow");
    Stopped();
    MSDebuggerHooks().EvaluateLimitMs = 100;

    // Completion comes only through the queue; a second evaluation asked meanwhile gets nothing.
    std::string inner = "x";
    bool ran = false;
    TThread::ForceQueue(nullptr, [&] {
        ran = true;
        D->EvaluateText("n", nullptr, inner);
    });
    std::string text;
    D->EvaluateText("n", nullptr, text);
    EXPECT_EQ(text, "42");
    EXPECT_TRUE(ran);
    EXPECT_EQ(inner, "");
    EXPECT_EQ(Host.Log->Count("ExpressionContext.ParseLanguageText(n)"), 1);

    // An engine that never completes: no result after the bound, the expression aborted.
    D->EvaluateText("slow", nullptr, text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(Host.Log->Count("Expression.Abort(slow)"), 1);
    D->EvaluateText("n", nullptr, text);
    EXPECT_EQ(text, "42") << "the next evaluation works";

    // The session stopping ends the wait, long before the bound.
    MSDebuggerHooks().EvaluateLimitMs = 60000;
    TThread::ForceQueue(nullptr, [this] { D->State.store(TDebuggerState::Stopping); });
    const std::uint64_t start = GetTickCount64Safe();
    D->EvaluateText("slow", nullptr, text);
    EXPECT_EQ(text, "");
    EXPECT_LT(GetTickCount64Safe() - start, 30000u);
    EXPECT_EQ(Host.Log->Count("Expression.Abort(slow)"), 2);
    D->State.store(TDebuggerState::Connected);
}

}  // namespace
}  // namespace orvik::test
