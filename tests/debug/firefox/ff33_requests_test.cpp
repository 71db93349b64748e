// The Firefox 33 back-end's requests to its extension: the request text in the URL or the body,
// the status and reply of the response, the operations' commands, and the value records.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "debug/firefox/ff_debugger33.h"
#include "debug/launchers/script_host_launchers.h"
#include "tests/debug/firefox/ff33_fixture.h"

namespace orvik::test {
namespace {

// Sends requests from the Firefox 33 back-end to the scripted extension, then checks both what
// arrived there and what the back-end made of the answer. An operation only asks; its answer is
// delivered while the event queue is pumped, so the tests go through Ask, Answer or Settle before
// they look at a result. No session is connected here, as requests go out without one. Ext keeps
// its list of requests from one step to the next, so steps that count or index them clear it
// first.
class Firefox33RequestTest : public Firefox33Fixture {};

TEST_F(Firefox33RequestTest, RequestTextAndResponses) {
    // Preset so that a reply left untouched shows up: an answer without data has to empty it.
    std::string reply = "old";
    // without data: the number alone
    EXPECT_TRUE(Ask(3, "", false, reply));
    EXPECT_EQ(reply, "");
    ASSERT_EQ(Ext.Requests().size(), 1u);
    EXPECT_EQ(Ext.Requests()[0].Method, "GET");
    EXPECT_EQ(Ext.Requests()[0].Raw, "3");

    // with data: number, LF VT, data; control characters and blanks encoded in the URL
    Ext.ClearRequests();
    EXPECT_TRUE(Ask(12, "a b\r\n\f\tc%20d #x", false, reply));
    ASSERT_EQ(Ext.Requests().size(), 1u);
    // Worked through: LF VT becomes %0A%0B, the blank %20, CR LF FF TAB become %0D%0A%0C%09 and #
    // becomes %23. The "%20" already in the data is passed on as it is, so the extension reads "c
    // d" there and not "c%20d".
    EXPECT_EQ(Ext.Requests()[0].Raw, "12%0A%0Ba%20b%0D%0A%0C%09c%20d%20%23x");
    EXPECT_EQ(Ext.Requests()[0].Text, "12\n\va b\r\n\f\tc d #x");

    // in the body: raw
    Ext.ClearRequests();
    EXPECT_TRUE(Ask(12, "x = 1;\n y", true, reply));
    ASSERT_EQ(Ext.Requests().size(), 1u);
    EXPECT_EQ(Ext.Requests()[0].Method, "POST");
    EXPECT_EQ(Ext.Requests()[0].Raw, "12\n\vx = 1;\n y");

    struct Case {
        std::string Response;
        bool Ok;
        std::string Reply;
    } cases[] = {
        {"OK", true, ""},
        {" OK \n\v  x", true, "x"},
        {"OK\n\v  a\n\vb ", true, "a\n\vb "},
        {"ERR\n\vOK", false, "OK"},
        {"ok", false, ""},
        {"", false, ""},
    };
    // The status is the text before the first LF VT, compared without surrounding blanks but with
    // case: " OK " passes, "ok" fails. The reply is what follows, its leading blanks cut; later
    // separators and trailing blanks stay, so "  a\n\vb " gives "a\n\vb ". A failed answer hands
    // its reply over too.
    for (const Case& c : cases) {
        Ext.Answer(14, c.Response);
        reply = "old";
        EXPECT_EQ(Ask(14, "e", false, reply), c.Ok) << c.Response;
        EXPECT_EQ(reply, c.Reply) << c.Response;
    }
}

TEST_F(Firefox33RequestTest, NoServerFailsWithinTheLimitAndEndsEarlyOnceTheDebuggeeIsGone) {
    // Nothing listens on this port, and the launcher still reports a running browser, so the
    // request has a reason to keep trying until its limit.
    FF->ExtensionPort = testnet::UnusedPort();
    GiveLauncher();
    std::string reply = "old";
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Ask(2, "", false, reply));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(reply, "");
    // The lower bound shows that the failure is not reported at once while the browser runs.
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 3000);

    // With the browser gone, waiting is pointless: the same request has to give up in less time
    // than the 900 ms it took above.
    Alive->store(false);
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Ask(2, "", false, reply));
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 700);
}

// The back-end goes while its request thread waits for an answer: the thread is ended and joined
// before the back-end's state goes, and the late answer reaches nobody.
TEST_F(Firefox33RequestTest, ABackEndEndedDuringARequestDropsItsAnswer) {
    // the browser still runs: the request waits for its answer
    GiveLauncher();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto asked = std::make_shared<std::atomic<bool>>(false);
    // The handler captures by value because it belongs to Ext and can outlive this test's locals.
    // Its wait is bounded, so it returns even if release is not set.
    Ext.AnswerWith(12, [released, asked](const ScriptedExtension::Request&) {
        asked->store(true);
        released.wait_for(std::chrono::seconds(20));
        return std::string("OK\n\vlate");
    });
    bool answered = false;
    FF->ExtensionRequest(12, "x", false, [&answered](bool, const std::string&) { answered = true; });
    ASSERT_TRUE(PumpUntil([&] { return asked->load(); }, 10000));

    DebuggerManager().Clear();
    // FF is a plain pointer to the back-end that has just gone; TearDown skips its own use of FF
    // when it is null.
    FF = nullptr;
    // Released only after the back-end is gone, which makes the answer a late one. The pumping
    // that follows gives a wrong delivery the time to show.
    release.set_value();
    PumpFor(200);
    EXPECT_FALSE(answered);
}

TEST_F(Firefox33RequestTest, OperationsSendTheirCommands) {
    const std::string page = Write("my page.html", "<html></html>\n");
    std::string url;
    FF->FileToUrl(page, url);
    ASSERT_FALSE(url.empty());

    FF->DoStepInto();
    FF->DoStepOver();
    FF->DoStepOut();
    FF->DoPause();
    FF->DoResume(false);
    FF->DoResume(true);
    EXPECT_TRUE(FF->DoSetBreakpoint(page, 12, 7, true));
    EXPECT_TRUE(FF->DoSetBreakpoint(page, 13, 1, false));
    FF->DoRemoveBreakpoints(page);
    EXPECT_TRUE(FF->ExecuteScript("go()"));
    // asked without waiting: they go out in that order
    Settle();
    std::vector<ScriptedExtension::Request> r = Ext.Requests();
    ASSERT_EQ(r.size(), 10u);
    const std::vector<std::string> texts = {"9", "10", "11", "3", "4", "4\n\v1",
                                            "5\n\v" + url + "\n\v12", "6\n\v" + url + "\n\v13", "7\n\v" + url,
                                            "12\n\vgo()"};
    // The page's name has a blank, so its URL may hold escapes. Text is the decoded form of a
    // request, hence the expected texts are decoded the same way.
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(r[i].Text, ScriptedExtension::Decode(texts[i])) << i;
    EXPECT_EQ(r[9].Method, "POST");

    // a refused breakpoint is reported; a script run counts whatever the answer
    Ext.Answer(5, "ERR");
    // Three states: -1 for not answered yet, 0 for refused, 1 for set.
    int set = -1;
    FF->SetBreakpointAsync(page, 12, 1, true, [&](bool ok) { set = ok ? 1 : 0; });
    ASSERT_TRUE(PumpUntil([&] { return set >= 0; }, 10000));
    EXPECT_EQ(set, 0);
    Ext.Answer(5, "OK");
    FF->SetBreakpointAsync(page, 12, 1, true, [&](bool ok) { set = ok ? 1 : 0; });
    ASSERT_TRUE(PumpUntil([&] { return set == 1; }, 10000));
    Ext.Answer(12, "ERR");
    EXPECT_TRUE(FF->ExecuteScript("go()"));
    Settle();

    // evaluation as text
    std::string text = "old";
    const auto evaluateText = [&](const std::string& expr) {
        // The value comes in the first record given to the callback; the text argument is merely
        // emptied by the call.
        const TDebugPropertyInfoArray got = Answer([&](TDebugAsyncRequest* r) { FF->DoEvaluateText(expr, r, text); });
        return got.empty() ? std::string("(none)") : got[0].Value;
    };
    Ext.Answer(12, "OK\n\v42");
    EXPECT_EQ(evaluateText("6*7"), "42");
    EXPECT_EQ(text, "") << "nothing is answered before the extension did";
    EXPECT_EQ(Ext.TextsOf(12).back(), "12\n\v6*7");
    // a failed evaluation shows the extension's text
    Ext.Answer(12, "ERR\n\vboom");
    EXPECT_EQ(evaluateText("x"), "boom");

    // bring to front and reload
    Ext.ClearRequests();
    TFFSysCommand launcher(FF);
    launcher.BringToFront();
    FF->Reload();
    Settle();
    // The back-end is not paused here, so reloading sends no command 4, unlike in the next test.
    EXPECT_EQ(Join(Ext.Commands()), "220 201");
}

TEST_F(Firefox33RequestTest, ReloadSendsTheBreakpointsThenContinuesWhenPaused) {
    const std::string page = Write("p.html", "<html></html>\n");
    Command("/nowhere/firefox");
    FF->Command.FileType = 3;
    FF->FillDebugFiles();
    FF->Running.store(true);
    FF->ToggleBreakpoint(page, 4, 1);
    FF->Running.store(false);
    // Drops what toggling the breakpoint sent, leaving the list to Reload alone.
    Ext.ClearRequests();
    FF->Paused.store(true);
    FF->Reload();
    Settle();
    const std::vector<int> cmds = Ext.Commands();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.back(), 201);
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), 5), cmds.end()) << Join(cmds);
    // Compares the first 5 with the first 4: "5 4 201" passes, "4 5 201" does not, because a page
    // resumed first could run past a line before its breakpoint is set.
    EXPECT_LT(std::find(cmds.begin(), cmds.end(), 5) - cmds.begin(),
              std::find(cmds.begin(), cmds.end(), 4) - cmds.begin())
        << Join(cmds);
}

TEST_F(Firefox33RequestTest, LauncherClassAndReloadByCommand) {
    SetDefaultLauncherClass(&NewSysCommand<TMSSysCommand>);
    FF->Command.Id = 100;
    EXPECT_EQ(FF->LauncherClass(), DefaultLauncherClass());
    FF->Command.Id = 1003;
    // The launcher class is a function that makes a launcher for a back-end, so the cast checks
    // what it really makes.
    auto launcher = FF->LauncherClass()(FF);
    EXPECT_NE(dynamic_cast<TFFSysCommand*>(launcher.get()), nullptr);
    FF->Command.FileType = 3;  // HTML
    EXPECT_TRUE(FF->CanReload());
    FF->Command.FileType = 1;
    EXPECT_FALSE(FF->CanReload());
}

TEST_F(Firefox33RequestTest, ValueRecords) {
    TDebugPropertyInfo info;
    info.Name = "keep";
    info.Kind = 7;
    // Four fields where five are needed: the line is refused and the record keeps its earlier
    // values.
    EXPECT_FALSE(TFFDebugger33::ParsePropertyLine("a\n\vb\n\vc\n\vtrue", info));
    EXPECT_EQ(info.Name, "keep");
    EXPECT_EQ(info.Kind, 7);

    // The five fields are name, value, type name and two flags. With both flags false, Kind stays
    // at the 7 set above.
    EXPECT_TRUE(TFFDebugger33::ParsePropertyLine("x\n\v12\n\vnumber\n\vfalse\n\vfalse", info));
    EXPECT_EQ(info.Name, "x");
    EXPECT_EQ(info.Value, "12");
    EXPECT_EQ(info.TypeName, "number");
    EXPECT_EQ(info.Kind, 7);  // kept
    EXPECT_FALSE(info.HasChildren);

    EXPECT_TRUE(TFFDebugger33::ParsePropertyLine("o\n\v[object]\n\vobject\n\vtrue\n\vTRUE", info));
    EXPECT_EQ(info.Kind, 1);
    EXPECT_TRUE(info.HasChildren);
    // a separator inside a quoted stretch does not cut
    EXPECT_TRUE(TFFDebugger33::ParsePropertyLine("s\n\v\"a\n\vb\"\n\vstring\n\v0\n\v1", info));
    // The quotes and the LF VT between them stay in the value, so the line still counts five
    // fields.
    EXPECT_EQ(info.Value, "\"a\n\vb\"");
    EXPECT_TRUE(info.HasChildren);

    // evaluation into a record, answered through the request's callback
    TDebugPropertyInfo v;
    const auto evaluate = [&](const std::string& expr) {
        return Answer([&](TDebugAsyncRequest* r) { EXPECT_TRUE(FF->DoEvaluate(expr, v, r)); });
    };
    Ext.Answer(14, "OK\n\vn\n\v5\n\vnumber\n\vfalse\n\vfalse");
    TDebugPropertyInfoArray got = evaluate("n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Value, "5");
    EXPECT_EQ(Ext.TextsOf(14).back(), "14\n\vn");
    Ext.Answer(14, "OK\n\vshort");
    // The status is OK but the record has one field, so the callback gets an empty list, just as
    // for ERR.
    EXPECT_TRUE(evaluate("n").empty());
    Ext.Answer(14, "ERR");
    EXPECT_TRUE(evaluate("n").empty());
    // nothing is asked without a callback: the window's thread never waits
    Ext.ClearRequests();
    EXPECT_FALSE(FF->DoEvaluate("n", v, nullptr));
    TDebugPropertyInfoArray none;
    EXPECT_FALSE(FF->DoGetVariables("this", none, false, nullptr));
    PumpFor(50);
    EXPECT_TRUE(Ext.Requests().empty());

    // variables: parts at LF VT FF CR, empty and bad ones skipped
    Ext.Answer(15,
               "OK\n\va\n\v1\n\vnumber\n\vfalse\n\vfalse\n\v\f\r\n\v\f\rbad\n\v\f\r"
               "b\n\vx\n\vstring\n\vfalse\n\vfalse");
    TDebugPropertyInfoArray vars(5);
    const auto list = [&] { return Answer([&](TDebugAsyncRequest* r) { FF->DoGetVariables("this", vars, false, r); }); };
    vars = list();
    // The answer holds four parts: a, an empty one, "bad" with its single field, and b. The two
    // whole records are left, in their order.
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].Name, "a");
    EXPECT_EQ(vars[1].Name, "b");
    EXPECT_EQ(Ext.TextsOf(15).back(), "15\n\vthis");
    Ext.Answer(15, "ERR");
    EXPECT_TRUE(list().empty());
}

}  // namespace
}  // namespace orvik::test
