/*
 * Feeds hand-built hint requests to HandleShowHint and checks the text, whether it may show and
 * how long it stays. Callbacks in the process-wide hooks stand in for the project, the debugger,
 * the editor and the code lookup, so a test decides what the hint code is told. A value may be
 * answered inside the call or later, and a late one comes out through its own hook. Hooks and hint
 * state outlive a test, so the fixture resets both before and after it.
 */
#include "shell/hints/window_hints.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace orvik {
namespace {

class WindowHintsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetHintState();
        HintHooks() = THintHooks();
        HintHooks().ProjectActive = [this] { return Active; };
    }
    void TearDown() override {
        // The installed lambdas capture the fixture or a test's locals by reference, so they must
        // be dropped before those objects end.
        HintHooks() = THintHooks();
        ResetHintState();
    }
    // The outputs start at values a test can recognise: getting "original" or -1 back means the
    // handler left that output alone.
    std::string Show(const THintRequest& r, bool* canShow = nullptr, int* hideMs = nullptr) {
        std::string hint = "original";
        bool show = true;
        int hide = -1;
        HandleShowHint(r, hint, show, hide);
        if (canShow) *canShow = show;
        if (hideMs) *hideMs = hide;
        return hint;
    }
    // Read by the ProjectActive hook at call time, so a test can switch it after SetUp.
    bool Active = true;
};

TEST_F(WindowHintsTest, NothingChangesWithoutAnActiveProject) {
    Active = false;
    THintRequest r;
    r.Kind = hckStatusBar;
    r.StatusText = "status";
    EXPECT_EQ(Show(r), "original");
}

TEST_F(WindowHintsTest, TheMainFileAdviceOnTheFirstFourRunnableTabHints) {
    THintRequest r;
    r.Kind = hckDocumentTab;
    r.FileName = "/p/a.js";
    // A tab that cannot run gets the bare name and uses up none of the four advices, as the full
    // count of four below shows.
    r.CanRun = false;
    EXPECT_EQ(Show(r), "/p/a.js");
    r.CanRun = true;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Show(r), std::string("/p/a.js\n") + MainFileAdvice) << i;
    EXPECT_EQ(Show(r), "/p/a.js");
    EXPECT_EQ(TabHintAdviceCount(), 4);
}

TEST_F(WindowHintsTest, TheStatusBarHintIsTheWholeText) {
    THintRequest r;
    r.Kind = hckStatusBar;
    // 703 characters with a distinct tail, so a cut anywhere in the text would show.
    r.StatusText = std::string(700, 'x') + "end";
    int hide = 0;
    EXPECT_EQ(Show(r, nullptr, &hide), r.StatusText);
    EXPECT_EQ(hide, 60000);
    r.Kind = hckHistoryCombo;
    r.Text = "abc";
    r.Hint = "";
    EXPECT_EQ(Show(r), std::string("abc\n") + HistoryComboKeys);
    r.Kind = hckToolButton;
    r.Text = "Run";
    EXPECT_EQ(Show(r), "Run");
}

TEST_F(WindowHintsTest, WhilePausedTheSelectionsValue) {
    std::vector<std::string> asked;
    HintHooks().DebuggerPaused = [] { return true; };
    // Calls done before returning, so the value is known while HandleShowHint still runs and goes
    // straight into the hint.
    HintHooks().EvaluateExpressionAsync = [&](const std::string& e, std::function<void(const std::string&)> done) {
        asked.push_back(e);
        done("42");
    };
    HintHooks().FillItemInfo = [](int, int, THintContext& c) {
        c.ReferenceText = "other";
        return true;
    };
    THintRequest r;
    r.Kind = hckEditor;
    r.Column = 3;
    r.Line = 2;
    r.MouseRow = 2;
    r.InSelection = true;
    // The trailing blank is trimmed for the evaluation ("a.b") but stays in the shown text, hence
    // two blanks before the equals sign.
    r.SelectedText = "a.b ";
    EXPECT_EQ(Show(r), "a.b  = 42");
    EXPECT_EQ(asked, std::vector<std::string>{"a.b"});
    // Without a selection the expression comes from ReferenceText, which FillItemInfo supplies.
    r.InSelection = false;
    EXPECT_EQ(Show(r), "other = 42");
}

// The value comes later: nothing is shown at the hover; the hint appears when the answer comes,
// unless the caret moved on, another editor is active or a newer hint was asked for meanwhile.
TEST_F(WindowHintsTest, AValueThatComesLaterShowsOnlyWhileTheCaretStays) {
    std::vector<std::function<void(const std::string&)>> answers;
    std::vector<std::string> shown;
    // Serves as an identity only; the test needs two different addresses, &answers and &shown.
    const void* editor = &answers;
    int caretColumn = 1, caretLine = 1;
    HintHooks().DebuggerPaused = [] { return true; };
    HintHooks().EvaluateExpressionAsync = [&](const std::string&, std::function<void(const std::string&)> done) {
        answers.push_back(std::move(done));
    };
    HintHooks().CaretPosition = [&](const void*& e, int& c, int& l) {
        e = editor;
        c = caretColumn;
        l = caretLine;
        return true;
    };
    HintHooks().ShowLateHint = [&](const std::string& hint, int hideMs) {
        shown.push_back(hint);
        EXPECT_EQ(hideMs, HintLongHideMs);
    };
    THintRequest r;
    r.Kind = hckEditor;
    r.Column = r.Line = r.MouseRow = 1;
    r.InSelection = true;
    r.SelectedText = "x";
    bool canShow = true;
    EXPECT_EQ(Show(r, &canShow), "");
    EXPECT_FALSE(canShow) << "nothing until the value comes";
    ASSERT_EQ(answers.size(), 1u);
    answers[0]("1");
    EXPECT_EQ(shown, std::vector<std::string>{"x = 1"});

    struct TCase {
        const char* Name;
        std::function<void()> Meanwhile;
    } cases[] = {
        {"caret moved on", [&] { ++caretColumn; }},
        {"other editor", [&] { editor = &shown; }},
        {"newer hint asked", [&] { Show(r); }},
        {"hint cancelled", [] { CancelLateHint(); }},
    };
    // The cases do not undo their changes: the caret stays at column 2 and the editor at &shown
    // for the later ones. In the "newer hint" case a second callback is queued, so front() is the
    // outdated answer.
    for (const TCase& c : cases) {
        answers.clear();
        shown.clear();
        Show(r);
        ASSERT_FALSE(answers.empty()) << c.Name;
        c.Meanwhile();
        answers.front()("2");
        EXPECT_TRUE(shown.empty()) << c.Name;
    }

    // A back-end that answers at once: the hint as before.
    HintHooks().EvaluateExpressionAsync = [](const std::string&, std::function<void(const std::string&)> done) {
        done("3");
    };
    shown.clear();
    EXPECT_EQ(Show(r), "x = 3");
    EXPECT_TRUE(shown.empty());
}

TEST_F(WindowHintsTest, TheWordUnderTheMouseAndNothingBelowTheText) {
    int fills = 0, prepares = 0;
    HintHooks().FillItemInfo = [&](int col, int line, THintContext& c) {
        ++fills;
        // The context keeps LocatedName between hovers. The first hover compares "" with "5:3" and
        // reports a change; the second finds "5:3" again and reports none, so PrepareItemInfo is
        // not called.
        const bool changed = c.LocatedName != std::to_string(col) + ":" + std::to_string(line);
        c.LocatedName = std::to_string(col) + ":" + std::to_string(line);
        return changed;
    };
    HintHooks().PrepareItemInfo = [&](THintContext& c) {
        ++prepares;
        c.HintText1 = "decl " + c.LocatedName;
        c.HintText2 = "type";
        c.Flags = 0;
    };
    THintRequest r;
    r.Kind = hckEditor;
    r.Column = 5;
    r.Line = 3;
    r.MouseRow = 3;
    bool canShow = true;
    int hide = 0;
    EXPECT_EQ(Show(r, &canShow, &hide), "type\ndecl 5:3");
    EXPECT_TRUE(canShow);
    EXPECT_EQ(hide, 60000);
    EXPECT_EQ(Show(r), "type\ndecl 5:3");
    EXPECT_EQ(prepares, 1);  // an unchanged context is not resolved again
    r.Column = 9;
    EXPECT_EQ(Show(r), "type\ndecl 9:3");
    // Below the end of the text: no hint, and the frame is not asked.
    const int before = fills;
    // Line and MouseRow differ here, 10 against 12, which is how a request says that the mouse is
    // below the last line.
    r.Line = 10;
    r.MouseRow = 12;
    EXPECT_EQ(Show(r, &canShow), "");
    EXPECT_FALSE(canShow);
    EXPECT_EQ(fills, before);
}

}  // namespace
}  // namespace orvik
