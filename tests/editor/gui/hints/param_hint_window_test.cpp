/*
 * Exercises the parameter hint window of an editor on a real, shown widget, with the test class in
 * the owner's role. Typing an opening parenthesis or a comma schedules an activation, and idle
 * passes started by hand with RunIdleHandlers carry the work out: the first pass activates the
 * hint, the next asks the owner for lines and shows the window. Later caret moves and edits hook
 * one more refresh each time. The tests follow that cycle through deactivation, key forwarding,
 * detaching and destruction, then check placement, measuring and painting.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QToolTip>
#include <QtTest/QTest>

#include <memory>

#include "editor/gui/hints/param_hint_window.h"
#include "editor/gui/idle/idle_handlers.h"
#include "editor/gui/source_editor/editor_control.h"

namespace orvik {
namespace {

using Sci = QsciScintillaBase;

// The owner's side: the lines, the argument index and the counts of its answers.
class ParamHint : public ::testing::Test {
protected:
    // The editor must be exposed before a test runs, because the placement checks compare real
    // screen coordinates. It sits 300 pixels down the screen, which leaves room for a hint that
    // opens above the caret line. The caret starts behind "foo", at 0-based position 3.
    void SetUp() override {
        Ed = std::make_unique<TqxSynEdit>();
        Ed->resize(400, 200);
        Ed->move(50, 300);
        Ed->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Ed.get()));
        Ed->SetText("foo");
        Ed->SetCaretPos(3);
        Hint = std::make_unique<TqxFuncParametersHint>();
        Hint->AttachEditor(Ed.get());
        Hint->OnActivate = [this](TqxFuncParametersHint&, const TPoint& p) { Activated.push_back(p); };
        // The owner hands over plain text; the hint itself adds the bold marks and the description
        // afterwards. That is why the tests compare Lines with marked strings that appear nowhere
        // in Signatures.
        Hint->OnGetParams = [this](TqxFuncParametersHint& h, TPoint&, bool& show) {
            ++ParamsAsked;
            h.Lines = Signatures;
            h.ArgDescriptions = Descriptions;
            show = true;
        };
        Hint->OnGetIndex = [this](TqxFuncParametersHint&, int& index, bool&) { index = Index; };
    }
    // A test may have destroyed the hint or the editor already; resetting an empty pointer does
    // nothing.
    void TearDown() override {
        Hint.reset();
        Ed.reset();
    }
    // Text goes in as an editor command, not as a key event, so it does not depend on which window
    // has the focus.
    void Type(const std::string& ch) { Ed->CommandProcessor(ecChar, ch); }
    // The top of the caret line on the screen.
    QPoint CaretLineTop() const {
        // Scintilla answers in coordinates of the viewport, so the viewport has to do the mapping
        // to the screen.
        const long pos = Ed->Sci(Sci::SCI_GETCURRENTPOS);
        return Ed->viewport()->mapToGlobal(QPoint(int(Ed->Sci(Sci::SCI_POINTXFROMPOSITION, 0, pos)),
                                                  int(Ed->Sci(Sci::SCI_POINTYFROMPOSITION, 0, pos))));
    }

    std::unique_ptr<TqxSynEdit> Ed;
    std::unique_ptr<TqxFuncParametersHint> Hint;
    std::vector<TPoint> Activated;
    std::vector<std::string> Signatures = {"(a, b, c)"};
    std::vector<std::string> Descriptions = {"the first", "the second"};
    // Counted from 0: 1 marks "b" in "(a, b, c)" and picks "the second" as its description.
    int Index = 1;
    int ParamsAsked = 0;
};

TEST_F(ParamHint, OpenParenthesisActivatesAtTheNextIdleMoment) {
    Type("x");
    EXPECT_FALSE(Hint->ActivationScheduled());
    Type("(");
    EXPECT_TRUE(Hint->ActivationScheduled());
    EXPECT_FALSE(Hint->Active());
    RunIdleHandlers();
    EXPECT_TRUE(Hint->Active());
    EXPECT_FALSE(Hint->ActivationScheduled());
    ASSERT_EQ(Activated.size(), 1u);
    EXPECT_EQ(Activated[0].X, 6);  // "foox(" and the caret behind it, 1-based
    EXPECT_EQ(Activated[0].Y, 1);
    EXPECT_FALSE(Hint->isVisible());  // hidden until a refresh finds lines

    // The second pass is the refresh: it asks the owner once, and only then does the window
    // appear.
    RunIdleHandlers();
    EXPECT_EQ(ParamsAsked, 1);
    ASSERT_TRUE(Hint->isVisible());
    EXPECT_EQ(Hint->CurrentIndex(), 1);
    // The bold run opens right behind the comma and so takes in the space before "b"; the
    // description of the argument follows as a line of its own.
    EXPECT_EQ(Hint->Lines, (std::vector<std::string>{"(a,\\b b\\*, c)", "the second"}));
    // Above the caret line, 4 pixels higher; left edge at the caret.
    const QPoint top = CaretLineTop();
    // Top plus height is the first pixel row below the window, so exactly 4 rows stay free above
    // the caret line.
    EXPECT_EQ(Hint->geometry().top() + Hint->height(), top.y() - 4);
    EXPECT_EQ(Hint->geometry().left(), top.x());
    EXPECT_GT(Hint->LineHeight(), 0);
}

TEST_F(ParamHint, OneRefreshAfterEachCaretMoveOrEdit) {
    Type("(");
    RunIdleHandlers();
    RunIdleHandlers();
    ASSERT_TRUE(Hint->isVisible());
    EXPECT_EQ(ParamsAsked, 1);
    RunIdleHandlers();
    EXPECT_EQ(ParamsAsked, 1);  // nothing changed, nothing asked
    EXPECT_FALSE(Hint->IdleHooked());

    // A caret move hooks the idle handler again; the pass that does the refresh unhooks it, so the
    // second pass asks nothing.
    Ed->CommandProcessor(ecLeft);
    EXPECT_TRUE(Hint->IdleHooked());
    RunIdleHandlers();
    EXPECT_EQ(ParamsAsked, 2);
    RunIdleHandlers();
    EXPECT_EQ(ParamsAsked, 2);

    // Another argument: the old description gives way to the new one.
    Index = 0;
    // The caret stands before the parenthesis by now, so the text becomes "fooa(". The marked
    // argument still follows from Index alone, since the owner's answer decides it and not the
    // text.
    Type("a");
    RunIdleHandlers();
    EXPECT_EQ(ParamsAsked, 3);
    EXPECT_EQ(Hint->Lines, (std::vector<std::string>{"(\\ba\\*, b, c)", "the first"}));
    EXPECT_EQ(Hint->CurrentIndex(), 0);
}

TEST_F(ParamHint, ARequestWhileActiveWaitsUntilDeactivation) {
    Type("(");
    RunIdleHandlers();
    RunIdleHandlers();
    ASSERT_TRUE(Hint->Active());
    Type(",");
    EXPECT_TRUE(Hint->ActivationScheduled());
    RunIdleHandlers();
    EXPECT_TRUE(Hint->ActivationScheduled());
    EXPECT_EQ(Activated.size(), 1u);
    // The owner has no lines: the hint deactivates; the waiting request is carried out next.
    Signatures.clear();
    // The caret move hooks the refresh that finds no lines. The first pass only deactivates, and
    // it takes another pass for the waiting comma to activate the hint a second time.
    Ed->CommandProcessor(ecLeft);
    RunIdleHandlers();
    EXPECT_FALSE(Hint->Active());
    EXPECT_FALSE(Hint->isVisible());
    RunIdleHandlers();
    EXPECT_TRUE(Hint->Active());
    EXPECT_EQ(Activated.size(), 2u);
}

TEST_F(ParamHint, NoLinesDeactivateUntilParenthesisOrCommaIsTyped) {
    Type("(");
    RunIdleHandlers();
    RunIdleHandlers();
    ASSERT_TRUE(Hint->isVisible());
    Signatures.clear();
    Ed->CommandProcessor(ecRight);
    RunIdleHandlers();
    EXPECT_FALSE(Hint->Active());
    EXPECT_FALSE(Hint->isVisible());
    EXPECT_EQ(Hint->Editor(), nullptr);
    EXPECT_TRUE(Hint->Lines.empty());

    // The owner has lines again, yet neither the letter nor the caret move may ask for them while
    // the hint is inactive.
    const int asked = ParamsAsked;
    Signatures = {"(x)"};
    Type("x");
    Ed->CommandProcessor(ecLeft);
    RunIdleHandlers();
    RunIdleHandlers();
    EXPECT_FALSE(Hint->Active());
    EXPECT_EQ(ParamsAsked, asked);
    Type(",");
    RunIdleHandlers();
    RunIdleHandlers();
    EXPECT_TRUE(Hint->isVisible());
}

TEST_F(ParamHint, TheOwnerHidesItThroughTheIndex) {
    // The owner still supplies lines and sets show; hide from the index question outweighs both
    // and also ends the activation.
    Hint->OnGetIndex = [](TqxFuncParametersHint&, int&, bool& hide) { hide = true; };
    Type("(");
    RunIdleHandlers();
    RunIdleHandlers();
    EXPECT_FALSE(Hint->isVisible());
    EXPECT_FALSE(Hint->Active());
}

TEST_F(ParamHint, KeysThatReachTheWindow) {
    Type("(");
    RunIdleHandlers();
    RunIdleHandlers();
    ASSERT_TRUE(Hint->isVisible());
    // A typed character goes to the editor; the hint stays.
    QTest::keyClick(Hint.get(), Qt::Key_Q);
    EXPECT_EQ(Ed->GetText(), "foo(q");
    EXPECT_TRUE(Hint->Active());
    // Other keys go to the editor's key handling.
    QTest::keyClick(Hint.get(), Qt::Key_Left);
    // Behind "foo(q" the caret is at 5, and the Left key takes it to 4.
    EXPECT_EQ(Ed->CaretPos(), 4);
    EXPECT_TRUE(Hint->Active());
    // Esc hides it.
    QTest::keyClick(Hint.get(), Qt::Key_Escape);
    EXPECT_FALSE(Hint->isVisible());
    EXPECT_FALSE(Hint->Active());
    // Inactive: any key only hides it.
    Hint->show();
    // The window is shown by hand without an activation, so the key closes it and is swallowed: no
    // "w" reaches the text.
    QTest::keyClick(Hint.get(), Qt::Key_W);
    EXPECT_EQ(Ed->GetText(), "foo(q");
    EXPECT_FALSE(Hint->isVisible());
}

TEST_F(ParamHint, EscInTheEditorHidesIt) {
    Type("(");
    RunIdleHandlers();
    RunIdleHandlers();
    ASSERT_TRUE(Hint->isVisible());
    QTest::keyClick(Ed.get(), Qt::Key_Escape);
    EXPECT_FALSE(Hint->isVisible());
    EXPECT_FALSE(Hint->Active());
}

TEST_F(ParamHint, DetachingTheCurrentEditorDeactivatesIt) {
    Type("(");
    RunIdleHandlers();
    RunIdleHandlers();
    ASSERT_TRUE(Hint->Active());
    // Detaching must end the activation at once, without waiting for an idle pass, and the editor
    // must drop out of the watched list.
    EXPECT_TRUE(Hint->DetachEditor(Ed.get()));
    EXPECT_FALSE(Hint->Active());
    EXPECT_FALSE(Hint->isVisible());
    EXPECT_TRUE(Hint->Editors().empty());
    Type("(");  // no longer watched
    EXPECT_FALSE(Hint->ActivationScheduled());
}

TEST_F(ParamHint, DestroyedEditorsAndHintsLeaveNoHandlers) {
    // Counts are compared with this starting value, so idle handlers registered elsewhere do not
    // disturb the test.
    const int before = IdleHandlerCount();
    Type("(");
    RunIdleHandlers();
    Type(",");
    Ed->CommandProcessor(ecLeft);
    EXPECT_EQ(IdleHandlerCount(), before + 2);  // the waiting request and the refresh
    // The editor dies first here, with both handlers still pending. They have to go with it, or
    // the next pass would work on a destroyed editor. Further down the hint dies first and the
    // editor lives on.
    Ed.reset();
    EXPECT_FALSE(Hint->Active());
    EXPECT_TRUE(Hint->Editors().empty());
    EXPECT_EQ(IdleHandlerCount(), before);
    RunIdleHandlers();

    auto ed = std::make_unique<TqxSynEdit>();
    Hint->AttachEditor(ed.get());
    ed->CommandProcessor(ecChar, "(");
    Hint.reset();
    EXPECT_EQ(IdleHandlerCount(), before);
    ed->CommandProcessor(ecChar, "(");  // the handler went with the hint
    EXPECT_EQ(IdleHandlerCount(), before);
}

TEST_F(ParamHint, PlacedAtTheCaretColumnPastTabsAndWideCharacters) {
    // The bytes are a tab at 0, two-byte characters at 1 and 3, and "x" at 5. The caret goes to 6,
    // and the parenthesis moves it to byte column 7.
    Ed->SetText("\t\xC3\xA9\xC3\xA9x");
    Ed->SetCaretPos(6);
    Type("(");
    RunIdleHandlers();
    RunIdleHandlers();
    ASSERT_TRUE(Hint->isVisible());
    ASSERT_EQ(Activated.size(), 1u);
    EXPECT_EQ(Activated[0].X, 8);  // byte column 7, 1-based
    EXPECT_EQ(Hint->geometry().left(), CaretLineTop().x());
    // A point inside a character goes to its start; one past the line's end lies further right.
    Hint->ShowAt(TPoint{3, 1});
    const long charStart = Ed->Sci(Sci::SCI_POINTXFROMPOSITION, 0, 1);
    EXPECT_EQ(Hint->geometry().left(), Ed->viewport()->mapToGlobal(QPoint(int(charStart), 0)).x());
    // The line holds 7 bytes, so X = 12 lies past its end.
    Hint->ShowAt(TPoint{12, 1});
    EXPECT_GT(Hint->geometry().left(), CaretLineTop().x());
}

TEST_F(ParamHint, MovedLeftAtTheScreensRightEdge) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect avail = screen->availableGeometry();
    // Only about 120 pixels remain to the right of the editor's left edge, while the hint is wider
    // than 200. It has to shift left until both right edges meet, without changing its height
    // above the caret line.
    Ed->move(avail.right() - 120, 300);
    QApplication::processEvents();
    Signatures = {"(a_rather_long_argument_name: string, another_long_argument_name: number)"};
    Type("(");
    RunIdleHandlers();
    RunIdleHandlers();
    ASSERT_TRUE(Hint->isVisible());
    EXPECT_GT(Hint->width(), 200);
    EXPECT_EQ(Hint->geometry().right(), avail.right());
    EXPECT_EQ(Hint->geometry().top() + Hint->height(), CaretLineTop().y() - 4);
}

TEST_F(ParamHint, BoldTextIsMeasuredWiderAndRowsWrap) {
    Hint->Lines = {"(alpha, beta)"};
    // Without a painter the call serves for its returned size, here under a width limit too large
    // to force a wrap.
    const QSize plain = Hint->DrawText(nullptr, 10000);
    Hint->Lines = {"(\\balpha\\*, beta)"};
    const QSize marked = Hint->DrawText(nullptr, 10000);
    EXPECT_EQ(marked.height(), plain.height());
    EXPECT_GT(marked.width(), plain.width());
    // A segment that does not fit starts a new row of the same line.
    const QSize narrow = Hint->DrawText(nullptr, plain.width() / 2);
    EXPECT_GT(narrow.height(), marked.height());
    Hint->Lines = {"(a)", "description"};
    EXPECT_GT(Hint->DrawText(nullptr, 10000).height(), marked.height());
}

TEST_F(ParamHint, PaintedInTheInfoColoursWithAFrame) {
    Type("(");
    RunIdleHandlers();
    RunIdleHandlers();
    ASSERT_TRUE(Hint->isVisible());
    const QImage image = Hint->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QPalette pal = QToolTip::palette();
    // Opposite corners show the frame colour, and the pixel one step inside the lower left corner
    // shows the background.
    EXPECT_EQ(image.pixelColor(0, 0), pal.color(QPalette::ToolTipText));
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), pal.color(QPalette::ToolTipText));
    EXPECT_EQ(image.pixelColor(1, image.height() - 2), pal.color(QPalette::ToolTipBase));
    bool hasText = false;
    // The scan stays 2 pixels away from the edges, so the frame cannot pass for text.
    for (int x = 2; x < image.width() - 2 && !hasText; ++x)
        for (int y = 2; y < image.height() - 2 && !hasText; ++y)
            hasText = image.pixelColor(x, y) != pal.color(QPalette::ToolTipBase);
    EXPECT_TRUE(hasText);
}

}  // namespace
}  // namespace orvik
