/*
 * Drives a shown editor control with simulated keys and mouse clicks and compares the carets, the
 * text and the editor options with what is expected. The MultiCaret tests start from the same six
 * lines set in SetUp, place the main caret, send input and read the result back from Scintilla's
 * selections through Carets(). The state of the multi-caret object (offset, anchor, mode) is
 * checked beside it, so both views have to agree. The focus test at the end builds its own window,
 * because it needs a second widget that can take the focus.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLayout>
#include <QtTest/QTest>

#include "editor/gui/carets/multi_caret.h"
#include "editor/gui/settings/editor_settings.h"
#include "editor/gui/source_editor/editor_control.h"

namespace orvik {
namespace {

using Sci = QsciScintillaBase;

class MultiCaret : public ::testing::Test {
protected:
    void SetUp() override {
        Ed.reset(CreateEditorControl(nullptr, alNone, true));
        Ed->HandleAppShortcuts = true;
        Ed->resize(400, 300);
        Ed->show();
        Ed->SetText("line0\nline1\nline2\nline3\nline4\nline5");
    }
    // "line:column" of every caret, the main one first.
    std::vector<std::string> Carets() const {
        std::vector<std::string> out;
        const long n = Ed->Sci(Sci::SCI_GETSELECTIONS), main = Ed->Sci(Sci::SCI_GETMAINSELECTION);
        // Starting at -1 puts the main caret first, and its own index is skipped later. With three
        // selections and main 2 the order is 2, 0, 1.
        for (long k = -1; k < n; ++k) {
            if (k == main) continue;
            const long pos = Ed->Sci(Sci::SCI_GETSELECTIONNCARET, k < 0 ? main : k);
            const long line = Ed->Sci(Sci::SCI_LINEFROMPOSITION, pos);
            out.push_back(std::to_string(line) + ":" + std::to_string(pos - Ed->Sci(Sci::SCI_POSITIONFROMLINE, line)));
        }
        return out;
    }
    QPoint PointOf(int pos) const {
        // Scintilla takes the position as the second argument here. The three pixels added to y
        // move the point from the top edge of the line into it, so that a click hits this line.
        return QPoint(int(Ed->Sci(Sci::SCI_POINTXFROMPOSITION, 0, pos)),
                      int(Ed->Sci(Sci::SCI_POINTYFROMPOSITION, 0, pos)) + 3);
    }
    std::unique_ptr<TqxSynEdit> Ed;
};

TEST_F(MultiCaret, KeyboardAddsAndRemovesCaretsBelow) {
    Ed->SetCaretPos(int(Ed->Sci(Sci::SCI_POSITIONFROMLINE, 1)) + 2);
    for (int i = 0; i < 3; ++i) QTest::keyClick(Ed.get(), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Carets(), (std::vector<std::string>{"1:2", "2:2", "3:2", "4:2"}));
    QTest::keyClick(Ed.get(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Carets(), (std::vector<std::string>{"1:2", "2:2", "3:2"}));
    // The offset is the signed distance in lines from the anchor to the far end of the column: 3 -
    // 1 = 2.
    EXPECT_EQ(Ed->MultiCaret().Offset(), 2);
    EXPECT_EQ(Ed->MultiCaret().ActiveMode(), mcmMoveAllCarets);
    // They move and type together.
    QTest::keyClick(Ed.get(), Qt::Key_Right);
    // Right took the carets from column 2 to 3, so the character lands between "n" and "e".
    QTest::keyClicks(Ed.get(), "#");
    EXPECT_EQ(Ed->GetText(), "line0\nlin#e1\nlin#e2\nlin#e3\nline4\nline5");
    // Up past the anchor removes the lowest, then adds above.
    QTest::keyClick(Ed.get(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(Ed.get(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(Ed.get(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Ed->MultiCaret().Offset(), -1);
    EXPECT_EQ(Ed->MultiCaret().ExtraCaretCount(), 1);
}

TEST_F(MultiCaret, NothingIsAddedBeyondTheLastLine) {
    Ed->SetCaretPos(int(Ed->Sci(Sci::SCI_POSITIONFROMLINE, 5)) + 1);
    QTest::keyClick(Ed.get(), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Carets(), (std::vector<std::string>{"5:1"}));
    // A refused caret must not leave the editor in a multi-caret mode.
    EXPECT_EQ(Ed->MultiCaret().ActiveMode(), mcmNoCarets);
    Ed->SetCaretPos(0);
    QTest::keyClick(Ed.get(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Carets(), (std::vector<std::string>{"0:0"}));
}

TEST_F(MultiCaret, AltClickTogglesACaret) {
    Ed->SetCaretPos(0);
    const int target = int(Ed->Sci(Sci::SCI_POSITIONFROMLINE, 3)) + 2;
    QTest::mouseClick(Ed->viewport(), Qt::LeftButton, Qt::AltModifier, PointOf(target));
    EXPECT_EQ(Carets(), (std::vector<std::string>{"0:0", "3:2"}));
    EXPECT_EQ(Ed->MultiCaret().Anchor().Line, 4);
    EXPECT_EQ(Ed->MultiCaret().Anchor().Col, 3);
    QTest::mouseClick(Ed->viewport(), Qt::LeftButton, Qt::AltModifier, PointOf(target));
    EXPECT_EQ(Carets(), (std::vector<std::string>{"0:0"}));
    EXPECT_EQ(Ed->MultiCaret().ActiveMode(), mcmNoCarets);
}

TEST_F(MultiCaret, EscRemovesCaretsAndTypesNothing) {
    std::vector<std::string> chars;
    // The handler records character commands, as the text alone cannot tell a consumed Esc from
    // one that reached the editor and changed nothing.
    Ed->RegisterCommandHandler([&](TSourceEditor&, TSynEditorCommand cmd, const std::string& ch) {
        if (cmd == ecChar) chars.push_back(ch);
    });
    Ed->SetCaretPos(0);
    QTest::keyClick(Ed.get(), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(Ed->MultiCaret().ExtraCaretCount(), 1);
    const std::string before = Ed->GetText();
    QTest::keyClick(Ed.get(), Qt::Key_Escape);
    EXPECT_EQ(Ed->MultiCaret().ExtraCaretCount(), 0);
    EXPECT_EQ(Ed->MultiCaret().ActiveMode(), mcmNoCarets);
    EXPECT_EQ(Ed->GetText(), before);
    EXPECT_TRUE(chars.empty()) << "the key was consumed";
    // Without carets Esc reaches the editor.
    QTest::keyClick(Ed.get(), Qt::Key_Escape);
    EXPECT_EQ(chars, (std::vector<std::string>{"\x1b"}));
    EXPECT_EQ(Ed->GetText(), before);
}

TEST_F(MultiCaret, CaretsAtTheLineEndsOfASelection) {
    Ed->Sci(Sci::SCI_SETSELECTION, Ed->Sci(Sci::SCI_POSITIONFROMLINE, 3) + 2, Ed->Sci(Sci::SCI_POSITIONFROMLINE, 1) + 1);
    Ed->MultiCaret().AddCaretsAtLineEnds();
    EXPECT_EQ(Carets(), (std::vector<std::string>{"1:5", "2:5", "3:5"}));
    QTest::keyClicks(Ed.get(), ";");
    EXPECT_EQ(Ed->GetText(), "line0\nline1;\nline2;\nline3;\nline4\nline5");
}

TEST_F(MultiCaret, TrailingSpaceTrimmingWhileCaretsExist) {
    const struct {
        bool before;
    } cases[] = {{false}, {true}};
    for (const auto& c : cases) {
        Ed->SetOption(eoTrimTrailingSpaces, c.before);
        Ed->SetCaretPos(0);
        QTest::keyClick(Ed.get(), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
        // The option is on while extra carets exist, whatever it was before; removing them puts
        // the earlier value back.
        EXPECT_TRUE(Ed->HasOption(eoTrimTrailingSpaces)) << c.before;
        QTest::keyClick(Ed.get(), Qt::Key_Escape);
        EXPECT_EQ(Ed->HasOption(eoTrimTrailingSpaces), c.before);
    }
    // What the carets typed as trailing spaces goes when they leave the lines.
    Ed->SetOption(eoTrimTrailingSpaces, false);
    Ed->Sci(Sci::SCI_SETSELECTION, Ed->Sci(Sci::SCI_POSITIONFROMLINE, 1), 0);
    Ed->MultiCaret().AddCaretsAtLineEnds();
    QTest::keyClicks(Ed.get(), "x  ");
    QTest::keyClick(Ed.get(), Qt::Key_Down);
    EXPECT_EQ(Ed->GetText(), "line0x\nline1x  \nline2\nline3\nline4\nline5") << "a caret is still on line 1";
    QTest::keyClick(Ed.get(), Qt::Key_Down);
    EXPECT_EQ(Ed->GetText(), "line0x\nline1x\nline2\nline3\nline4\nline5");
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

TEST_F(MultiCaret, KeyboardCaretsGrowFromAClickedAnchor) {
    Ed->SetCaretPos(0);
    const int clicked = int(Ed->Sci(Sci::SCI_POSITIONFROMLINE, 2)) + 1;
    QTest::mouseClick(Ed->viewport(), Qt::LeftButton, Qt::AltModifier, PointOf(clicked));
    QTest::keyClick(Ed.get(), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(Ed.get(), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Carets(), (std::vector<std::string>{"0:0", "2:1", "3:1", "4:1"}));
    // A caret toggled off inside the column: the reach is counted again from the anchor.
    QTest::mouseClick(Ed->viewport(), Qt::LeftButton, Qt::AltModifier,
                      PointOf(int(Ed->Sci(Sci::SCI_POSITIONFROMLINE, 4)) + 1));
    Ed->MultiCaret().UpdateAnchor();
    EXPECT_EQ(Ed->MultiCaret().Offset(), 1);
}

TEST(PersistentCaret, TheCaretStaysWhenTheFocusLeaves) {
    for (bool persistent : {false, true}) {
        QWidget window;
        TqxSynEdit* ed = CreateEditorControl(&window, alClient, true);
        auto* other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        // This relies on CreateEditorControl having given the window a layout.
        window.layout()->addWidget(other);
        ed->SetOption(eoPersistentCaret, persistent);
        window.show();
        QApplication::setActiveWindow(&window);
        ed->setFocus();
        // The wait ends when the window is active; a busy machine must not turn the check into a skip.
        if (!QTest::qWaitForWindowActive(&window, 30000) || QApplication::focusWidget() != ed)
            GTEST_SKIP() << "the platform gives no focus to the test window";
        EXPECT_EQ(ed->Sci(Sci::SCI_GETFOCUS), 1);
        other->setFocus();
        QCoreApplication::processEvents();
        // This is Scintilla's own focus flag, not Qt's: with the option on it stays 1 although
        // another widget has the focus.
        EXPECT_EQ(ed->Sci(Sci::SCI_GETFOCUS), persistent ? 1 : 0) << persistent;
    }
}

}  // namespace
}  // namespace orvik
